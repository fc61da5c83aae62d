#include "features/commission/presentation/advance_management_screen.h"

AdvanceManagementScreen::AdvanceManagementScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Kelola Kasbon"), parent), m_container(container)
{
    setObjectName(QStringLiteral("AdvanceManagementScreen"));
}
