#pragma once

#include <QString>

// The table feature's texts in the language the app shows.
QString tableText(const char* key);
