#pragma once

// Small pieces the purchasing screens repeat.

#include <QColor>
#include <QList>
#include <QMargins>
#include <QStackedWidget>
#include <QString>

#include "core/utils/result.h"

#include "core/widgets/app_icons.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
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

// A line sheet (a requisition's or a transfer's lines): `prefix` names its parts ("requisition"
// gives "requisitionDetailClose", "requisitionLineName" and so on).
// The titles column, headed by the reference in large type; the caller adds what goes under it.
QVBoxLayout* lineSheetTitles(const QString& reference, QWidget* sheet);
// Below the titles: the close control, a divider, the "Items (n)" heading and the scrolled lines.
// The lines' column comes back empty, for the caller's rows and closing stretch.
QVBoxLayout* lineSheetBody(QWidget* sheet, QVBoxLayout* column, QVBoxLayout* titles, const QString& prefix, qsizetype count,
                           int spacing);
// One product line of such a sheet: cube badge, name, product id and quantity.
QWidget* productLine(const QString& name, qint64 productId, double quantity, QRgb badge, const QString& nameStyle,
                     const QString& prefix, QWidget* list);

// A list screen's body: a busy page while loading, the failure text, the screen's own empty face,
// or the cards of what one load found.
class ListPage : public QStackedWidget {
public:
    enum class View { Loading, Error, Empty, List };

    // `errorName` names the failure label; the page takes `empty`.
    ListPage(const QString& loadingText, const QString& errorName, QWidget* empty, QMargins listMargins,
             QWidget* parent = nullptr);

    View view() const { return m_view; }
    QString errorText() const;
    QList<QWidget*> cards() const { return m_cards; }
    // The parent a card is built on.
    QWidget* listPage() const { return m_listPage; }
    QScrollArea* scroll() const { return m_scroll; }

    void showLoading() { showView(View::Loading); }
    // Shows one load's outcome: its failure, nothing found, or a card per item (kept in `items`).
    template <class T, class Build>
    void fill(const Result<QList<T>>& result, QList<T>& items, Build build)
    {
        clearCards();
        items.clear();
        if (!result) {
            showError(result.error());
            return;
        }
        items = *result;
        for (const T& item : std::as_const(items))
            addCard(build(item));
        showView(items.isEmpty() ? View::Empty : View::List);
    }

private:
    void showView(View view);
    void showError(const QString& text);
    void clearCards();
    void addCard(QWidget* card);

    QLabel* m_error = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listPage = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QList<QWidget*> m_cards;
    View m_view = View::Loading;
};

} // namespace purchasing_ui

inline QFrame* purchasingDivider(QWidget* parent)
{
    return purchasing_ui::divider(parent);
}
