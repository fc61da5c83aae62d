#pragma once

#include <QColor>
#include <QPixmap>

// The few line icons of the account screens, drawn so they look the same on every machine.
enum class ProfileIcon {
    Lock,
    Shield,
    ShieldCheck,
    ShieldWarning,
    Warning,
    CheckCircle,
    History,
    Delete,
    Camera,
    Qr,
    Calendar,
    Search,
    Info,
    Printer,
};

QPixmap profileIcon(ProfileIcon kind, const QColor& color, int size = 20);
// The icon on a round tint of its colour.
QPixmap profileIconBadge(ProfileIcon kind, const QColor& color, int size = 36);
