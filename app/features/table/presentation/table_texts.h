#pragma once

#include <QString>

// The table feature's texts in the language the app shows.
QString tableText(const char* key);
// A field of an item's or floor's edit body by its label, for the question about a clash.
QString tableFieldLabel(const QString& key);
