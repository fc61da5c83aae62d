#include "features/auth/presentation/force_sync_screen.h"

ForceSyncScreen::ForceSyncScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Sinkronisasi Diperlukan"), parent), m_container(container)
{
    setObjectName(QStringLiteral("ForceSyncScreen"));
}
