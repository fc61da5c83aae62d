#include "features/dashboard/presentation/dashboard_tab.h"

DashboardTab::DashboardTab(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Dashboard"), parent), m_container(container)
{
    setObjectName(QStringLiteral("DashboardTab"));
}
