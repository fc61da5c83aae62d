#include "features/shift/presentation/shift_management_screen.h"

ShiftManagementScreen::ShiftManagementScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Manajemen Shift"), parent), m_container(container)
{
    setObjectName(QStringLiteral("ShiftManagementScreen"));
}
