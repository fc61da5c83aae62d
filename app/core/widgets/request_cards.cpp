/*
 * Builds the shared parts of the request screens and carries the asynchronous steps between a
 * screen and its form. A screen calls showState() to pick the visible page, and refills its list
 * with clearCards(), addCard() for each card, then endCards(). For a form, showRequestForm() waits
 * on the bottom sheet, awaitFormSending() waits on the request, and closeFormSheet() ends the
 * sheet with the value that makes showRequestForm() run its follow-up. The request_card functions
 * make the frame, pill and buttons placed in those cards.
 */
#include "core/widgets/request_cards.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/page_header.h"

// The order of the three addWidget() calls fixes the page indexes showState() relies on: 0
// spinner, 1 empty view, 2 cards.
RequestListBody::RequestListBody(AppIcon emptyIcon, const QString& emptyText, QWidget* parent) : QStackedWidget(parent)
{
    addWidget(makeBusyPage(QStringLiteral("Loading")));

    auto* empty = new QWidget();
    empty->setObjectName(QStringLiteral("emptyView"));
    m_emptyColumn = new QVBoxLayout(empty);
    m_emptyColumn->addStretch();
    auto* icon = new QLabel(empty);
    icon->setPixmap(appIconPixmap(emptyIcon, QColor(AppColors::hint), 64));
    icon->setAlignment(Qt::AlignCenter);
    m_emptyColumn->addWidget(icon);
    auto* text = new QLabel(emptyText, empty);
    text->setAlignment(Qt::AlignCenter);
    m_emptyColumn->addWidget(text);
    m_emptyColumn->addStretch();
    addWidget(empty);

    // makeCardColumn() sets m_cardsHost and m_cards through its reference parameters, so both are
    // valid from here on.
    addWidget(makeCardColumn(m_cardsHost, m_cards));
}

QScrollArea* makeCardColumn(QWidget*& host, QVBoxLayout*& cards)
{
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    host = new QWidget();
    cards = new QVBoxLayout(host);
    cards->setContentsMargins(16, 12, 16, 12);
    cards->setSpacing(10);
    scroll->setWidget(host);
    return scroll;
}

void RequestListBody::addToEmptyView(QWidget* widget)
{
    // The last item is the closing stretch, so count() - 1 inserts just before it. With stretch,
    // icon, text, stretch the count is 4 and the first widget goes in at 3; the next goes in at 4,
    // below the first.
    m_emptyColumn->insertWidget(m_emptyColumn->count() - 1, widget, 0, Qt::AlignCenter);
}

void RequestListBody::showState(bool loading, bool empty)
{
    // Loading wins over empty: showState(true, true) gives index 0, so a list not yet fetched is
    // not announced as empty.
    setCurrentIndex(loading ? 0 : (empty ? 1 : 2));
}

void RequestListBody::clearCards()
{
    clearLayout(m_cards);
}

void RequestListBody::addCard(QWidget* card)
{
    m_cards->addWidget(card);
}

void RequestListBody::endCards()
{
    // The stretch takes the spare height, so a few cards stay at the top at their own size. It is
    // a layout item like the cards: without clearCards() first, later cards would land below it.
    m_cards->addStretch(1);
}

void clearLayout(QLayout* layout)
{
    // takeAt(0) hands over ownership of the item and returns null once the layout is empty, which
    // ends the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once because deleteLater() only acts later, and the old card would
            // otherwise stay visible beside its replacements. The delay also lets a button inside
            // a card trigger the reload that removes it.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// title and then are taken by value, so the coroutine keeps its own copies while the sheet is
// open. The raw screen pointer is not used after the wait; self tells whether it still exists.
QCoro::Task<> showRequestForm(QWidget* screen, QWidget* form, QString title, std::function<QCoro::Task<>()> then)
{
    QPointer<QWidget> self(screen);
    BottomSheetOptions options;
    options.title = title;
    auto showing = showModalBottomSheet(screen, form, options);
    const QVariant result = co_await std::move(showing);
    // Only a result of true, as closeFormSheet() gives, runs the follow-up; a sheet closed with
    // another result or none skips it.
    if (self && result == QVariant(true))
        co_await then();
}

QCoro::Task<bool> awaitFormSending(QWidget* form, std::shared_ptr<const bool> alive, QCoro::Task<VoidResult> sending,
                                   std::function<void()> done)
{
    QPointer<QWidget> self(form);
    const VoidResult sent = co_await std::move(sending);
    // The form may have been closed while the request ran, so this check must come before done(),
    // which may touch its widgets.
    if (!self || !*alive)
        co_return false;
    // Runs before the outcome is examined, so the form leaves its busy state on failure too and
    // the user can try again.
    done();
    if (!sent) {
        showSnackBar(sent.error(), SnackBarKind::Error);
        co_return false;
    }
    co_return true;
}

void closeFormSheet(QWidget* form)
{
    if (ModalBottomSheet* sheet = ModalBottomSheet::of(form))
        sheet->closeWith(true);
}

QToolButton* addRefreshAction(QWidget* screen, const QString& text, std::function<void()> refresh)
{
    PageHeader* header = PageHeader::of(screen);
    auto* button = new QToolButton(header);
    button->setIcon(appIcon(AppIcon::Refresh, QColor(AppColors::textPrimary)));
    button->setAutoRaise(true);
    button->setToolTip(text + QStringLiteral(" (F5)"));
    button->setAccessibleName(text);
    // With screen as the context object, both connections end when the screen is destroyed, and
    // refresh is not called after that.
    QObject::connect(button, &QToolButton::clicked, screen, refresh);
    header->addAction(button);
    auto* key = new QShortcut(QKeySequence::Refresh, screen);
    QObject::connect(key, &QShortcut::activated, screen, refresh);
    return button;
}

QPushButton* addBottomAction(QBoxLayout* page, const QIcon& icon, const QString& text, QWidget* screen)
{
    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(16, 8, 16, 16);
    bottom->addStretch(1);
    auto* button = new QPushButton(icon, text, screen);
    bottom->addWidget(button);
    page->addLayout(bottom);
    return button;
}

namespace request_card {

// The frame becomes a child of host but is not put in a layout here; the caller still has to add
// it, for instance with addCard().
Card create(QWidget* host, const QString& objectName, qint64 id)
{
    Card card;
    card.frame = new QFrame(host);
    styleFrame(card.frame, objectName);
    card.frame->setProperty("requestId", id);
    card.column = new QVBoxLayout(card.frame);
    card.column->setContentsMargins(14, 12, 14, 12);
    return card;
}

void addDivider(const Card& card)
{
    auto* divider = new QFrame(card.frame);
    divider->setFrameShape(QFrame::HLine);
    card.column->addWidget(divider);
}

void addButtonRow(const Card& card, QPushButton* left, QPushButton* right)
{
    // Created without a parent: addLayout() takes ownership and makes the buttons children of the
    // card's frame. Equal stretch factors share the width.
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(left, 1);
    buttons->addWidget(right, 1);
    card.column->addLayout(buttons);
}

QLabel* formTitle(const QString& text, QWidget* form)
{
    auto* title = new QLabel(text, form);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setBold(true);
    title->setFont(font);
    return title;
}

void styleFrame(QWidget* card, const QString& objectName)
{
    card->setObjectName(objectName);
    // The #name selector keeps the border and background off the labels and buttons inside the
    // card. It matches through the object name set above, so the two must stay the same.
    card->setStyleSheet(QStringLiteral("#%1 { background: #FFFFFF; border: 1px solid %2; border-radius: 12px; }")
                            .arg(objectName, AppTheme::colorName(AppColors::border)));
}

// The comparison is case-sensitive: "approved" gives green, while "Approved" falls through to
// orange. Pass the raw status, not the upper-case text statusPill() displays.
QString statusColor(const QString& status)
{
    if (status == QLatin1String("approved"))
        return QStringLiteral("#16A34A");
    if (status == QLatin1String("rejected"))
        return QStringLiteral("#DC2626");
    return QStringLiteral("#EA580C");
}

QLabel* statusPill(const QString& status, const QString& color, QWidget* parent)
{
    auto* pill = new QLabel(status.toUpper(), parent);
    pill->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 10px; padding: 2px 10px; font-weight: 600;")
                            .arg(color));
    return pill;
}

QPushButton* rejectButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("rejectButton"));
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: #DC2626; background: white; border: 1px solid #DC2626; border-radius: 8px; padding: 6px; }"));
    return button;
}

QPushButton* approveButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("approveButton"));
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #16A34A; border: none; border-radius: 8px; padding: 6px; }"
                                         "QPushButton:disabled { background: #86EFAC; }"));
    return button;
}

} // namespace request_card
