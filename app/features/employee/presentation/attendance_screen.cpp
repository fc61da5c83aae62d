#include "features/employee/presentation/attendance_screen.h"

AttendanceScreen::AttendanceScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Absensi Foto"), parent), m_container(container)
{
    setObjectName(QStringLiteral("AttendanceScreen"));
}
