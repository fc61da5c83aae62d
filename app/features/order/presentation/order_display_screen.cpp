#include "features/order/presentation/order_display_screen.h"

OrderDisplayScreen::OrderDisplayScreen(ProviderContainer& container, qint64 branchId, const QString& branchName, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Layar Pesanan"), parent), m_container(container), m_branchId(branchId), m_branchName(branchName)
{
    setObjectName(QStringLiteral("OrderDisplayScreen"));
}
