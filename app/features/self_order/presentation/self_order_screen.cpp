#include "features/self_order/presentation/self_order_screen.h"

SelfOrderScreen::SelfOrderScreen(ProviderContainer& container, qint64 branchId, const QString& branchName, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Kiosk Mandiri"), parent), m_container(container), m_branchId(branchId), m_branchName(branchName)
{
    setObjectName(QStringLiteral("SelfOrderScreen"));
}
