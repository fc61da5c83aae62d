#pragma once

#include <QString>

class AppLocalizations;

// Texts of the kitchen display, its dockets and the printer chooser (keys "kitchen_...").
namespace kitchen_texts {

QString text(const AppLocalizations& l10n, const char* key);
// The first 8 characters of a checkout's key, as they stand (the kitchen's own short form).
QString kitchenShortKey(const QString& key);
// A quantity that always shows a fractional part: 2 -> "2.0", 1.5 -> "1.5".
QString quantityText(double quantity);

} // namespace kitchen_texts
