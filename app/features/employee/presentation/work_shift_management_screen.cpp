#include "features/employee/presentation/work_shift_management_screen.h"

WorkShiftManagementScreen::WorkShiftManagementScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Master Shift Kerja"), parent), m_container(container)
{
    setObjectName(QStringLiteral("WorkShiftManagementScreen"));
}
