#include "features/auth/presentation/store_disabled_screen.h"

StoreDisabledScreen::StoreDisabledScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Akses Ditangguhkan"), parent), m_container(container)
{
    setObjectName(QStringLiteral("StoreDisabledScreen"));
}
