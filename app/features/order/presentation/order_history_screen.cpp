#include "features/order/presentation/order_history_screen.h"

OrderHistoryScreen::OrderHistoryScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Riwayat Transaksi"), parent), m_container(container)
{
    setObjectName(QStringLiteral("OrderHistoryScreen"));
}
