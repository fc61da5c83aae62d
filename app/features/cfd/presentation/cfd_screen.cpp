#include "features/cfd/presentation/cfd_screen.h"

CfdScreen::CfdScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Quorvel CFD"), parent), m_container(container)
{
    setObjectName(QStringLiteral("CfdScreen"));
}
