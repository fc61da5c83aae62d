#pragma once

#include <QString>

// The kiosk's language table (keys start with "kiosk").
QString kioskText(const char* key);
// The kiosk's accent (the opaque brand green).
inline constexpr unsigned kKioskAccent = 0xFF2BB390;
// Touch targets are never smaller than this.
inline constexpr int kKioskTouch = 48;
