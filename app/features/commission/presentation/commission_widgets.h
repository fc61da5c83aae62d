#pragma once

#include <QColor>
#include <QDate>
#include <QDialog>
#include <QString>

#include <optional>
#include <utility>

class QCalendarWidget;
class QDateEdit;
class QFrame;
class QLabel;
class QWidget;

// Small pieces shared by the payroll, advance and tier screens.
namespace commission_ui {

// A white card with a thin border and rounded corners.
QFrame* card(QWidget* parent, const QString& objectName);
// A rounded pill: white text on `color` when filled, else `color` text on its light tint.
QLabel* pill(const QString& text, const QColor& color, QWidget* parent, bool filled = false);
// A round (or rounded-square) letter avatar on a tint of `color`.
QLabel* avatar(const QString& letter, const QColor& color, QWidget* parent, bool round = true);
// A label in the given size, weight and colour.
QLabel* text(const QString& text, int px, int weight, QRgb color, QWidget* parent);
// The same on one line, cut with "…" to the width it gets (the whole text then as its tooltip), so
// a long name never pushes a card's buttons out of a narrow window.
QLabel* elidedText(const QString& text, int px, int weight, QRgb color, QWidget* parent);

} // namespace commission_ui

// Picks a day (of the month wanted); resolves through showDialog.
class PayrollMonthDialog : public QDialog {
    Q_OBJECT
public:
    PayrollMonthDialog(const QString& helpText, QDate initial, QWidget* parent = nullptr);
    QDate selectedDate() const;
    QCalendarWidget* calendar() const { return m_calendar; }

private:
    QCalendarWidget* m_calendar;
};

// Picks a first and a last day; the last never before the first.
class PayrollRangeDialog : public QDialog {
    Q_OBJECT
public:
    PayrollRangeDialog(const QString& helpText, QDate first, QDate last, QWidget* parent = nullptr);
    std::pair<QDate, QDate> range() const;
    QDateEdit* firstEdit() const { return m_first; }
    QDateEdit* lastEdit() const { return m_last; }

private:
    QDateEdit* m_first;
    QDateEdit* m_last;
};
