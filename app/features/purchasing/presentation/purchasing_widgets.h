#pragma once

// Small pieces the purchasing screens repeat.

#include <QColor>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QStackedWidget>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/utils/record_list.h"
#include "core/utils/result.h"

#include "core/widgets/app_icons.h"
#include "core/widgets/snack_bar.h"
#include "features/purchasing/presentation/product_choice.h"

class QFrame;
class QJsonArray;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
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
// A three-line text field under its label (its buddy and accessible name), both added to `column`.
QPlainTextEdit* textArea(const QString& label, const QString& hint, const QString& objectName, QVBoxLayout* column,
                         QWidget* parent);
// The close control of a sheet: dismisses the bottom sheet around `sheet`; `name` is heard.
QToolButton* sheetCloseButton(QWidget* sheet, const QString& objectName, const QString& name);
// A centred text page (errors in red).
QLabel* centredText(QWidget* parent, bool error = false);
// A small grey icon followed by dark grey text; with `cut`, one line cut with "…" to the room the
// row gets, so a long address never widens its card.
QWidget* infoRow(AppIcon icon, const QString& text, QWidget* parent, bool cut = false);
QString boldStyle();
// A sheet's bold title font, a fifth larger than `font` whether that is sized in points or pixels.
QFont sheetTitleFont(QFont font);
// A snack bar on the screen around `anchor`, when it has one.
void snack(QWidget* anchor, const QString& text, SnackBarKind kind = SnackBarKind::Info);
// An icon action in the page header of `screen`; `name` is its tooltip and accessible name.
QToolButton* addHeaderAction(QWidget* screen, AppIcon icon, const QString& name, const QString& objectName,
                             std::function<void()> onClick);

// A new-lines sheet (requisition, transfer).
// Asks `chooser` for a product over `sheet` and appends it to `lines` as one unit, its name under
// `nameKey`. True when a line was added and the sheet is still there.
QCoro::Task<bool> addChosenProduct(QWidget* sheet, std::shared_ptr<const bool> alive, const PurchasingProductChooser& chooser,
                                   QJsonArray& lines, QString nameKey);
// The delete button of line `index`: drops it from `lines`, then runs `rebuild` on `sheet` once the
// click is over (the button is among what a rebuild replaces).
QPushButton* removeLineButton(QJsonArray& lines, qsizetype index, const QString& objectName, QWidget* sheet,
                              std::function<void()> rebuild, QWidget* parent);
// Whether the sheet around `content` has closed (false outside one).
bool sheetClosed(const QWidget* content);
// A sheet's save came back: false when the sheet was closed meanwhile, or when it failed (then
// `busy` ends, `button` shows `buttonText` again and the error is said).
bool saveCameBack(QWidget* sheet, const std::optional<QString>& error, QPushButton* button, const QString& buttonText,
                  bool& busy);
template <class T>
bool saveCameBack(QWidget* sheet, const Result<T>& result, QPushButton* button, const QString& buttonText, bool& busy)
{
    const std::optional<QString> error = result ? std::nullopt : std::optional<QString>(result.error());
    return saveCameBack(sheet, error, button, buttonText, busy);
}
// Shows `content` in a bottom sheet over `screen` at most `maxWidth` wide. True when it closed with
// true (a change was made) and the screen is still there.
QCoro::Task<bool> showChangeSheet(QWidget* screen, QWidget* content, int maxWidth);
// Closes the sheet around `sheet` with true (the screen reads its list again) and says `text` on
// the screen under it.
void closeSheetSaying(QWidget* sheet, const QString& text, SnackBarKind kind = SnackBarKind::Success);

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
    // An empty face of one centred text, named `emptyName`.
    ListPage(const QString& loadingText, const QString& errorName, const QString& emptyName, const QString& emptyText,
             QMargins listMargins, QWidget* parent = nullptr);

    View view() const { return m_view; }
    QString errorText() const;
    QList<QWidget*> cards() const { return m_cards; }
    // The parent a card is built on.
    QWidget* listPage() const { return m_listPage; }
    QScrollArea* scroll() const { return m_scroll; }
    // What the line calls a record ("pemasok", ...).
    void setUnreadableNoun(const QString& noun) { m_noun = noun; }

    void showLoading() { showView(View::Loading); }
    // Shows one load's outcome: its failure, nothing found, or a card per item (kept in `items`).
    template <class T, class Build>
    void fill(const Result<RecordList<T>>& result, QList<T>& items, Build build)
    {
        clearCards();
        items.clear();
        if (!result) {
            showUnreadable({});
            showError(result.error());
            return;
        }
        items = *result;
        showUnreadable(result->unreadable);
        for (const T& item : std::as_const(items))
            addCard(build(item));
        // Records that could not be read are named on the list page, even with none read.
        showView(items.isEmpty() && result->unreadable.isEmpty() ? View::Empty : View::List);
    }
    // Shows the spinner, awaits one load and shows its outcome (only the items `keep` takes, when
    // given). False when the page or the app went, or a later load began, meanwhile.
    template <class T, class Build>
    QCoro::Task<bool> load(std::shared_ptr<const bool> alive, QCoro::Task<Result<RecordList<T>>> loading, QList<T>& items,
                           Build build, std::function<bool(const T&)> keep = {})
    {
        const int generation = ++m_generation;
        showLoading();
        QPointer<ListPage> self(this);
        Result<RecordList<T>> result = co_await std::move(loading);
        if (!*alive || !self || generation != m_generation)
            co_return false;
        if (result && keep)
            result->removeIf([&keep](const T& item) { return !keep(item); });
        fill(result, items, build);
        co_return true;
    }

private:
    void showView(View view);
    void showError(const QString& text);
    void clearCards();
    void addCard(QWidget* card);
    void showUnreadable(const UnreadableRecords& unreadable);

    QLabel* m_error = nullptr;
    QLabel* m_unreadable = nullptr;
    QString m_noun = QStringLiteral("data");
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listPage = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QList<QWidget*> m_cards;
    View m_view = View::Loading;
    int m_generation = 0;
};

} // namespace purchasing_ui

inline QFrame* purchasingDivider(QWidget* parent)
{
    return purchasing_ui::divider(parent);
}
