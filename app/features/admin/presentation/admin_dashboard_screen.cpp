#include "features/admin/presentation/admin_dashboard_screen.h"

AdminDashboardScreen::AdminDashboardScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Admin"), parent), m_container(container)
{
    setObjectName(QStringLiteral("AdminDashboardScreen"));
}
