#include "features/settings/presentation/printer_settings_screen.h"

#include "l10n/app_localizations.h"

namespace {
const L10nTable printerPlaceholderTexts({
    {"printerSettingsTitle", "Printer Settings", "Pengaturan Printer"},
});
}

PrinterSettingsScreen::PrinterSettingsScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(AppLocalizations::current().text("printerSettingsTitle"), parent), m_container(container)
{
    setObjectName(QStringLiteral("PrinterSettingsScreen"));
}
