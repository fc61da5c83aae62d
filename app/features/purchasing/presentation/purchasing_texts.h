#pragma once

#include <QString>

// A text of the purchasing screens in the shown language ("%1".. filled by the caller).
QString purchasingText(const char* key);
