#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// Shared pieces of the store and branch settings pages.
namespace settings_ui {

// A white rounded card: optional icon, bold title, grey subtitle, then `content()`.
class Card : public QWidget {
public:
    Card(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return m_content; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    QVBoxLayout* m_content;
};

// A tinted box with a bold title and one "• " line per entry.
QFrame* makeInfoBox(const QString& title, const QStringList& lines, QWidget* parent = nullptr);

// A thin horizontal rule.
QFrame* makeDivider(QWidget* parent = nullptr);

// Holds one child centred and at most `maxWidth` wide from the desktop breakpoint on; below it
// the child takes the full width.
class CentredColumn : public QWidget {
public:
    CentredColumn(QWidget* child, int maxWidth, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_child;
    int m_maxWidth;
};

// A message line under a number input, hidden until the input is checked.
QLabel* addFieldMessage(QLineEdit* edit);
// Checks the shown inputs: an empty text passes; one that is not a number gets "Enter a number"
// under it. Focuses the first refused input; true when none was refused.
bool validateNumberFields(const QList<QLineEdit*>& edits);
// Marks a number field as a rupiah amount: it is read by the shared amount reading (dots group
// thousands, "2.500" is 2500) instead of as a decimal number.
void markAmountField(QLineEdit* edit);
// Marks a number field as a percentage: it takes 0 to 100 only.
void markPercentField(QLineEdit* edit);
// The field's number: an amount field by CurrencyFormatter::parseAmount, any other one (rates,
// percentages, coordinates) with "." or "," as the decimal point. None when it does not read.
std::optional<double> fieldNumber(const QLineEdit* edit);

// A snack bar on the page's messenger (none shown when the page has none).
void showMessage(const QWidget* page, const QString& text, bool error = false);

} // namespace settings_ui
