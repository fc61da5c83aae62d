#pragma once

#include <tuple>

#include <QString>
#include <QWidget>

class ProviderContainer;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

// The Indonesian short form of a figure: "1,5 jt", "250 rb", "2 M" (no currency sign).
QString compactIdNumber(double value);

// The first tab of the books: net income, the four balance figures, revenue against expenses.
class AccountingDashboard : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Error, Summary };
    explicit AccountingDashboard(ProviderContainer& container, QWidget* parent = nullptr);

    View view() const { return m_view; }
    // Bar parts as shown: green, red and grey weights.
    int revenueWeight() const { return m_weights[0]; }
    int expenseWeight() const { return m_weights[1]; }
    int greyWeight() const { return m_weights[2]; }

private:
    void rebuild();
    QWidget* buildSummary();

    ProviderContainer& m_container;
    View m_view = View::Loading;
    bool m_shown = false;
    int m_weights[3] = {0, 0, 0};
    QStackedWidget* m_stack = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_summary = nullptr;
};

class ElidedLabel;
class QFrame;
class QPushButton;
class QVBoxLayout;

// Small pieces shared by the accounting pages.
namespace accounting_ui {
QLabel* text(const QString& value, int px, int weight, QRgb color, QWidget* parent);
// The same for a name of any length: one line cut with "…", the whole name in its tooltip.
ElidedLabel* elidedText(const QString& value, int px, int weight, QRgb color, QWidget* parent);
QFrame* card(QWidget* parent, const QString& objectName, QRgb background = 0xFFFFFFFF);
// A centred message page: an optional icon, a title, a line and an optional button.
QWidget* messagePage(QWidget* parent, const QString& objectName, const QString& title, const QString& line,
                     QLabel** titleLabel = nullptr, QLabel** lineLabel = nullptr);
// A list's four faces in one stack: busy, the failure text, the empty message, the scrolled list.
// Gives the stack, the failure label, the list's host and the list's column.
std::tuple<QStackedWidget*, QLabel*, QWidget*, QVBoxLayout*> listStack(QWidget* parent, const QString& busyName, const QString& errorName, const QString& emptyName,
                    const QString& emptyTitle, const QString& emptyLine);
QString colorName(QRgb rgb);
void showSnack(QWidget* where, const QString& text, bool error, bool success = false);
// Shows `text` on the failure page `page` of `stack`.
void showFailurePage(QLabel* label, QStackedWidget* stack, int page, const QString& text);
// A load that failed: its error after `prefix` on the failure page. False when it did not fail.
template <class Loaded>
bool showFailure(const Loaded& value, const QString& prefix, QLabel* label, QStackedWidget* stack, int page)
{
    if (!value.hasError())
        return false;
    showFailurePage(label, stack, page, prefix + value.error());
    return true;
}
} // namespace accounting_ui
