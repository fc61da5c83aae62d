#pragma once

#include <QString>

// A text of the reservation screens in the shown language.
QString reservationText(const char* key);
