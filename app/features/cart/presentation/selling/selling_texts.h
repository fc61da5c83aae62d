#pragma once

#include <QString>

// The selling screen's language table (keys start with "sell").
QString sellText(const char* key);
