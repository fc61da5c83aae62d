#pragma once

#include <QString>

class AppLocalizations;

// A text of the cart panel, its dialogs and its payment section, in the language shown.
QString cartPanelText(const char* key);
QString cartPanelText(const AppLocalizations& l10n, const char* key);
