#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

// The fixed colours of the app's one (light) theme.
namespace AppColors {
inline constexpr QRgb primary = 0xFF2BB390;
inline constexpr QRgb primaryDark = 0xFF239C7D;
inline constexpr QRgb secondary = 0xFFE07030;
inline constexpr QRgb surface = 0xFFFFFFFF;
inline constexpr QRgb error = 0xFFEF4444;
inline constexpr QRgb scaffoldBackground = 0xFFF9FAFB;
inline constexpr QRgb textPrimary = 0xFF111827;
inline constexpr QRgb textSecondary = 0xFF6B7280;
inline constexpr QRgb hint = 0xFF9CA3AF;
inline constexpr QRgb border = 0xFFE5E7EB;
} // namespace AppColors

// Sizes are logical pixels throughout.
struct AppThemeData {
    QPalette palette;
    QFont font;
    QString styleSheet;
};

class AppTheme {
public:
    static AppThemeData lightTheme();
    // Installs the theme's palette, font and style sheet on the application, and the dimmed
    // backdrop and focus return of every modal dialog.
    static void apply(QApplication& app);
    // The palette alone: enough for a window's first, empty frame, and it does not start the
    // font configuration as the font and style sheet do.
    static void applyPalette(QApplication& app);

    // "Inter" when the typeface is installed, else the default sans-serif family.
    static QString fontFamily();
    // The word-mark typeface: "Outfit" when installed, else the body typeface.
    static QString brandFontFamily();

    // The app's buttons: the plain QPushButton is the main action (brand fill); these mark the rest.
    // Buttons that are not the main action of a screen: flat, brand-coloured text.
    static void markTextButton(QWidget* button);
    // The other choice beside a main action (Cancel): white, outlined, dark text.
    static void markSecondaryButton(QWidget* button);
    // An action that destroys or signs out: red fill.
    static void markDangerButton(QWidget* button);
    // A button that shows a chosen value like an input field (a day, a store): white, outlined.
    static void markFieldButton(QWidget* button);
    // A label that names an input field (14 px regular grey).
    static void markFieldLabel(QWidget* label);
    // A drop-down panel (search lists): white, rounded, outlined, with roomy tinted rows.
    static void markPopup(QWidget* popup);
    // A colour as a style-sheet value ("#rrggbb").
    static QString colorName(QRgb rgb);
};

// A text style: typeface, size, weight and colour.
struct AppTextStyle {
    QFont font;
    QColor color;

    // Sets the widget's font and its text colour (WindowText and Text roles).
    void applyTo(QWidget* widget) const;
};

// The text styles, all in the body typeface; each call gives a fresh style.
class AppTypography {
public:
    static AppTextStyle displayLarge();
    static AppTextStyle displayMedium();
    static AppTextStyle bodyLarge();
    static AppTextStyle bodyMedium();
    static AppTextStyle bodySmall();
    static AppTextStyle button();
};
