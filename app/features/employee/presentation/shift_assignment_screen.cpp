#include "features/employee/presentation/shift_assignment_screen.h"

ShiftAssignmentScreen::ShiftAssignmentScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Penjadwalan Shift"), parent), m_container(container)
{
    setObjectName(QStringLiteral("ShiftAssignmentScreen"));
}
