#pragma once

#include <QString>

#include "features/printer/models/print_requests.h"

class AppLocalizations;
class ProviderContainer;
class QWidget;
struct SnackBarOptions;

// What the cashier reads after a print: "Printer belum diatur", the printer's error, or that the
// receipt went out. `ticket` words it for the kiosk's order ticket.
QString printOutcomeText(const PrintOutcome& outcome, const AppLocalizations& l10n, bool ticket = false);
// The label of the way to the printer settings.
QString printerSettingsActionText(const AppLocalizations& l10n);

// Opens the printer settings from `from`: pushed on its navigator when `from` is a page, or in a
// window of its own over a dialog (a modal dialog keeps the pages behind it out of reach).
void openPrinterSettings(ProviderContainer& container, QWidget* from);

// A message bar for the outcome, with the way to the printer settings when they are the cure.
SnackBarOptions printOutcomeSnackBar(ProviderContainer& container, QWidget* from, const PrintOutcome& outcome,
                                     bool ticket = false);
