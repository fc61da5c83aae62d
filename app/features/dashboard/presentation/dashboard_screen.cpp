#include "features/dashboard/presentation/dashboard_screen.h"

DashboardScreen::DashboardScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Quorvel POS"), parent), m_container(container)
{
    setObjectName(QStringLiteral("DashboardScreen"));
}
