#include "features/employee/presentation/shift_change_screen.h"

ShiftChangeScreen::ShiftChangeScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Tukar Shift"), parent), m_container(container)
{
    setObjectName(QStringLiteral("ShiftChangeScreen"));
}
