#include "features/commission/presentation/commission_settings_screen.h"

CommissionSettingsScreen::CommissionSettingsScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Pengaturan Komisi"), parent), m_container(container)
{
    setObjectName(QStringLiteral("CommissionSettingsScreen"));
}
