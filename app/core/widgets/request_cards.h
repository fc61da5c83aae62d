#pragma once

// The pieces of the request screens (leave, shift swaps, work shifts): a page body that shows a
// spinner, an empty view or a column of cards; the refresh action; the bottom action; and the card
// frame, status pill and decision buttons every request card carries.

#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "core/widgets/snack_bar.h"

class QBoxLayout;
class QFrame;
class QHBoxLayout;
class QIcon;
class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
enum class AppIcon;

class RequestListBody : public QStackedWidget {
public:
    RequestListBody(AppIcon emptyIcon, const QString& emptyText, QWidget* parent = nullptr);

    // Adds a widget to the empty view, centred below its text.
    void addToEmptyView(QWidget* widget);
    // Shows the spinner, the empty view or the cards.
    void showState(bool loading, bool empty);
    // The parent of the cards.
    QWidget* cardsHost() const { return m_cardsHost; }
    // Drops the cards shown; then addCard() each card and endCards().
    void clearCards();
    void addCard(QWidget* card);
    void endCards();

private:
    QVBoxLayout* m_emptyColumn = nullptr;
    QWidget* m_cardsHost = nullptr;
    QVBoxLayout* m_cards = nullptr;
};

// A frameless scroll area holding a column of cards (the list pages' card spacing); the column's
// host and layout are handed back for the cards.
QScrollArea* makeCardColumn(QWidget*& host, QVBoxLayout*& cards);

// Hides and drops every item of `layout` (widgets go once control returns to the event loop).
void clearLayout(QLayout* layout);

// A refresh button in the page header of `screen`, with F5 doing the same.
QToolButton* addRefreshAction(QWidget* screen, const QString& text, std::function<void()> refresh);
// The page's main action, at the right of a bar below the body.
QPushButton* addBottomAction(QBoxLayout* page, const QIcon& icon, const QString& text, QWidget* screen);

// Awaits a request list for `screen`; a failure is said in a snack bar and keeps what is shown.
// The list, or nothing when it failed or the screen (or the app) went meanwhile.
template <class T>
QCoro::Task<std::optional<RecordList<T>>> fetchRequestList(QPointer<QWidget> screen, std::shared_ptr<const bool> alive,
                                                           QCoro::Task<Result<RecordList<T>>> loading)
{
    const Result<RecordList<T>> list = co_await std::move(loading);
    if (!screen || !*alive)
        co_return std::nullopt;
    if (!list) {
        showSnackBar(list.error(), SnackBarKind::Error);
        co_return std::nullopt;
    }
    std::optional<RecordList<T>> found(*list);
    co_return found;
}

// Opens `form` in a bottom sheet titled `title`; when the form closes it with success and the
// screen is still there, awaits `then` (a reload).
QCoro::Task<> showRequestForm(QWidget* screen, QWidget* form, QString title, std::function<QCoro::Task<>()> then);

// Awaits what a request form sent: when it returns `done` runs (the form leaves its busy state)
// and a failure is said in a snack bar. True when it was taken and the form is still there.
QCoro::Task<bool> awaitFormSending(QWidget* form, std::shared_ptr<const bool> alive, QCoro::Task<VoidResult> sending,
                                   std::function<void()> done);
// Closes the bottom sheet around `form` with success.
void closeFormSheet(QWidget* form);

namespace request_card {

// A card of the list and the column that holds its content.
struct Card {
    QFrame* frame = nullptr;
    QVBoxLayout* column = nullptr;
};

// A framed card on `host` named `objectName` that carries the request's id as "requestId".
Card create(QWidget* host, const QString& objectName, qint64 id);
// A thin line across the card.
void addDivider(const Card& card);
// Two buttons side by side, the same width, at the foot of the card.
void addButtonRow(const Card& card, QPushButton* left, QPushButton* right);
// The bold heading of a request form.
QLabel* formTitle(const QString& text, QWidget* form);

// Gives `card` its name and the white rounded frame of a request card.
void styleFrame(QWidget* card, const QString& objectName);
// The colour of a request's status: green approved, red rejected, orange for the rest (pending).
QString statusColor(const QString& status);
// The upper-case status in a coloured pill.
QLabel* statusPill(const QString& status, const QString& color, QWidget* parent);
QPushButton* rejectButton(const QString& text, QWidget* parent);
QPushButton* approveButton(const QString& text, QWidget* parent);

} // namespace request_card
