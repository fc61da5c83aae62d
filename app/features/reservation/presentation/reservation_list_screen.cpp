#include "features/reservation/presentation/reservation_list_screen.h"

ReservationListScreen::ReservationListScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Reservasi"), parent), m_container(container)
{
    setObjectName(QStringLiteral("ReservationListScreen"));
}
