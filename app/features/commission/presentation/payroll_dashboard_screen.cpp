#include "features/commission/presentation/payroll_dashboard_screen.h"

PayrollDashboardScreen::PayrollDashboardScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Dashboard Payroll"), parent), m_container(container)
{
    setObjectName(QStringLiteral("PayrollDashboardScreen"));
}
