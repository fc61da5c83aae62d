#pragma once

// Small pieces the purchasing screens repeat.

#include <QColor>
#include <QString>

#include "core/widgets/app_icons.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace purchasing_ui {

constexpr QRgb kGreen = 0xFF10B981;
constexpr QRgb kBrand = 0xFF2BB390;
constexpr QRgb kRed = 0xFFE53935;
constexpr QRgb kOrange = 0xFFF57C00;
constexpr QRgb kBlue = 0xFF1E88E5;
constexpr QRgb kGrey = 0xFF9E9E9E;

QFrame* divider(QWidget* parent);
// A full-width filled button; `busyText` is what screen readers hear while it waits.
QPushButton* filledButton(const QString& text, QRgb color, QWidget* parent);
// Shows a filled button as waiting (disabled, "…") or as it was.
void setButtonBusy(QPushButton* button, bool busy, const QString& text);
// A line edit with a leading icon, its label as buddy and accessible name.
QLineEdit* iconField(const QString& label, AppIcon icon, QWidget* parent, QLabel** labelOut = nullptr);
// A centred text page (errors in red).
QLabel* centredText(QWidget* parent, bool error = false);
// A small grey icon followed by dark grey text.
QWidget* infoRow(AppIcon icon, const QString& text, QWidget* parent);
QString boldStyle();

// The shared stock elements, reached through one place.
QWidget* card(QWidget* child, int padding, QWidget* parent = nullptr);
QWidget* statusPill(const QString& text, const QColor& color, AppIcon icon, QWidget* parent = nullptr);
QWidget* sectionHeader(const QString& title, const QString& subtitle = QString(), QWidget* trailing = nullptr,
                       QWidget* parent = nullptr);
QWidget* sheetHandle(QWidget* parent = nullptr);

} // namespace purchasing_ui

inline QFrame* purchasingDivider(QWidget* parent)
{
    return purchasing_ui::divider(parent);
}
