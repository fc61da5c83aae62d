#include "features/employee/presentation/attendance_history_screen.h"

AttendanceHistoryScreen::AttendanceHistoryScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Riwayat Absensi"), parent), m_container(container)
{
    setObjectName(QStringLiteral("AttendanceHistoryScreen"));
}
