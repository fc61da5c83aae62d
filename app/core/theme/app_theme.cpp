#include "core/theme/app_theme.h"

#include <QApplication>
#include <QColor>
#include <QFontDatabase>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace {

QColor rgb(QRgb value)
{
    return QColor::fromRgba(value);
}

QString css(QRgb value)
{
    return rgb(value).name(QColor::HexRgb).toUpper();
}

QFont interFont(int pixelSize, QFont::Weight weight)
{
    QFont font(AppTheme::fontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

AppTextStyle style(int pixelSize, QFont::Weight weight, QRgb color)
{
    return {interFont(pixelSize, weight), rgb(color)};
}

QString buildStyleSheet()
{
    const QString family = AppTheme::fontFamily();
    QString s = QStringLiteral(R"(
QPushButton {
    background-color: %primary;
    color: #FFFFFF;
    border: none;
    border-radius: 8px;
    padding: 12px 24px;
    font-family: "%family";
    font-size: 14px;
    font-weight: 600;
}
QPushButton:hover { background-color: %primaryDark; }
QPushButton:pressed { background-color: %primaryDark; }
QPushButton:disabled { background-color: %border; color: %hint; }
QPushButton:flat, QPushButton[textButton="true"] {
    background-color: transparent;
    color: %primary;
    padding: 8px 12px;
}
QPushButton:flat:disabled, QPushButton[textButton="true"]:disabled { color: %hint; }
QLineEdit, QTextEdit, QPlainTextEdit {
    background-color: #FFFFFF;
    color: %text;
    border: 1px solid %border;
    border-radius: 8px;
    padding: 15px;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus {
    border: 2px solid %primary;
    padding: 14px;
}
QComboBox, QAbstractSpinBox, QDateEdit, QTimeEdit {
    background-color: #FFFFFF;
    color: %text;
    border: 1px solid %border;
    border-radius: 8px;
    padding: 8px 12px;
}
QComboBox:focus, QAbstractSpinBox:focus {
    border: 2px solid %primary;
    padding: 7px 11px;
}
QLabel[fieldLabel="true"] {
    color: %secondaryText;
    font-size: 14px;
    font-weight: 400;
}
QToolBar, QWidget#AppBar {
    background-color: #FFFFFF;
    color: %text;
    border: none;
}
)");
    // Padding 15 plus the 1-pixel border gives the 16 of the design; focus keeps the size.
    s.replace(QLatin1String("%primaryDark"), css(AppColors::primaryDark));
    s.replace(QLatin1String("%primary"), css(AppColors::primary));
    s.replace(QLatin1String("%border"), css(AppColors::border));
    s.replace(QLatin1String("%hint"), css(AppColors::hint));
    s.replace(QLatin1String("%secondaryText"), css(AppColors::textSecondary));
    s.replace(QLatin1String("%text"), css(AppColors::textPrimary));
    s.replace(QLatin1String("%family"), family);
    return s;
}

QPalette buildPalette()
{
    QPalette p;
    const QColor text = rgb(AppColors::textPrimary);
    p.setColor(QPalette::Window, rgb(AppColors::scaffoldBackground));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, rgb(AppColors::surface));
    p.setColor(QPalette::AlternateBase, rgb(AppColors::scaffoldBackground));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, rgb(AppColors::surface));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, rgb(AppColors::primary));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, rgb(AppColors::hint));
    p.setColor(QPalette::Link, rgb(AppColors::primary));
    p.setColor(QPalette::LinkVisited, rgb(AppColors::primaryDark));
    p.setColor(QPalette::BrightText, rgb(AppColors::error));
    p.setColor(QPalette::ToolTipBase, text);
    p.setColor(QPalette::ToolTipText, Qt::white);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, rgb(AppColors::hint));
    return p;
}

} // namespace

QString AppTheme::fontFamily()
{
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Inter"))
        ? QStringLiteral("Inter")
        : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return family;
}

QString AppTheme::brandFontFamily()
{
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Outfit"))
        ? QStringLiteral("Outfit")
        : fontFamily();
    return family;
}

AppThemeData AppTheme::lightTheme()
{
    return {buildPalette(), interFont(14, QFont::Normal), buildStyleSheet()};
}

void AppTheme::apply(QApplication& app)
{
    const AppThemeData theme = lightTheme();
    app.setPalette(theme.palette);
    app.setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
}

namespace {

// Property selectors of the style sheet are matched at polish time.
void setStyleProperty(QWidget* widget, const char* name)
{
    widget->setProperty(name, true);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

QString AppTheme::colorName(QRgb rgb)
{
    return QColor(rgb).name();
}

void AppTheme::markTextButton(QWidget* button)
{
    setStyleProperty(button, "textButton");
}

void AppTheme::markFieldLabel(QWidget* label)
{
    setStyleProperty(label, "fieldLabel");
}

void AppTextStyle::applyTo(QWidget* widget) const
{
    widget->setFont(font);
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

AppTextStyle AppTypography::displayLarge()
{
    return style(32, QFont::Bold, AppColors::textPrimary);
}

AppTextStyle AppTypography::displayMedium()
{
    return style(24, QFont::Bold, AppColors::textPrimary);
}

AppTextStyle AppTypography::bodyLarge()
{
    return style(16, QFont::Normal, AppColors::textPrimary);
}

AppTextStyle AppTypography::bodyMedium()
{
    return style(14, QFont::Normal, AppColors::textSecondary);
}

AppTextStyle AppTypography::bodySmall()
{
    return style(12, QFont::Normal, AppColors::textSecondary);
}

AppTextStyle AppTypography::button()
{
    return style(14, QFont::DemiBold, AppColors::surface);
}
