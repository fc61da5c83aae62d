#pragma once

#include <QString>

// The stock screens' texts in the shown language (the inventory table of the app's texts).
QString inventoryText(const char* key);
