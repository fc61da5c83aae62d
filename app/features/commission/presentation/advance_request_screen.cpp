#include "features/commission/presentation/advance_request_screen.h"

AdvanceRequestScreen::AdvanceRequestScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Pengajuan Kasbon"), parent), m_container(container)
{
    setObjectName(QStringLiteral("AdvanceRequestScreen"));
}
