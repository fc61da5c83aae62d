#include "features/employee/presentation/leave_permit_screen.h"

LeavePermitScreen::LeavePermitScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Cuti & Izin"), parent), m_container(container)
{
    setObjectName(QStringLiteral("LeavePermitScreen"));
}
