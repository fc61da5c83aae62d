#pragma once

#include <QColor>
#include <QString>

#include "core/widgets/snack_bar.h"
#include "l10n/app_localizations.h"

class QWidget;

// The colours and small helpers the administrator's screens share.
namespace admin_ui {

inline constexpr QRgb kIndigo = 0xFF3F51B5;
inline constexpr QRgb kPurple = 0xFF9C27B0;
inline constexpr QRgb kBlueGrey = 0xFF607D8B;
inline constexpr QRgb kGreen = 0xFF4CAF50;
inline constexpr QRgb kRed = 0xFFF44336;
inline constexpr QRgb kBlue = 0xFF2196F3;
inline constexpr QRgb kOrange = 0xFFFF9800;
inline constexpr QRgb kTeal = 0xFF009688;
inline constexpr QRgb kGrey = 0xFF9E9E9E;
inline constexpr QRgb kAmber = 0xFFFFC107;

inline const AppLocalizations& admTr()
{
    return AppLocalizations::current();
}

// A message bar over the window of `from`.
inline void showMessage(QWidget* from, const QString& text, SnackBarKind kind)
{
    if (auto* messenger = ScaffoldMessenger::of(from))
        messenger->showSnackBar(text, kind);
}

} // namespace admin_ui
