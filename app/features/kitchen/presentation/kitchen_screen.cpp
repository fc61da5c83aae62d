/*
 * Shows kitchen orders as a grid of cards, one for each checkout, with buttons that move a
 * sub-order to its next status. rebuild() is the centre: it reads the user and the order feed,
 * picks the loading, error, empty or board page, groups the orders with
 * kitchen_board::buildBoard() and builds widgets just for cards whose content has changed.
 * placeCards() then lays the cards out and fitCardWidths() sizes them. A tap on a status button
 * goes to the feed, and the new status comes back through the feed. m_cards holds the widgets and
 * m_order their sequence.
 */
#include "features/kitchen/presentation/kitchen_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/providers/provider_container.h"
#include "core/utils/clock.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/kitchen/presentation/kitchen_texts.h"
#include "features/kitchen/presentation/printer_selection_dialog.h"
#include "features/kitchen/providers/kitchen_providers.h"
#include "features/kitchen/services/kitchen_printer_service.h"
#include "l10n/app_localizations.h"

namespace {

constexpr QRgb kBoardBackground = 0xFF1E272C;
constexpr QRgb kBoardBar = 0xFF263238;
constexpr QRgb kToneCooking = 0xFFF57C00;
constexpr QRgb kToneDone = 0xFF2E7D32;
constexpr QRgb kToneWaiting = 0xFF546E7A;
constexpr QRgb kLateRed = 0xFFE53935;
constexpr QRgb kLateLight = 0xFFFF8A80;
constexpr int kCardMinWidth = 350;
constexpr int kBoardGap = 16;

QString boardText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// Kitchen staff and managers tied to a branch see that branch's sub-orders; other users, and those
// two without a branch, see the sub-orders of any branch in the feed. A true answer also proves
// that the user and the branch id are present, which buildBoard() relies on.
bool seesOwnBranchOnly(const std::optional<User>& user)
{
    return user && (user->isKitchen() || user->isManager()) && user->branchId();
}

// Sorts the sub-orders within a cashier's card: ready, then cooking, then the rest, which share
// rank 1 so that creation time decides among them.
int statusRank(const QString& kitchenStatus)
{
    if (kitchenStatus == QLatin1String("ready"))
        return 3;
    if (kitchenStatus == QLatin1String("cooking"))
        return 2;
    return 1;
}

// Whether a sub-order is listed in the given mode. A cancelled one (a voided sale) is in neither:
// nothing is left to cook, and its button would send it back to "pending".
bool onBoard(const OrderModel& order, bool history)
{
    if (order.kitchenStatus() == QLatin1String("cancelled"))
        return false;
    // Delivered sub-orders make up the history; other statuses, unknown ones included, stay on the
    // active board.
    return (order.kitchenStatus() == QLatin1String("delivered")) == history;
}

bool isLaundryUser(const std::optional<User>& user)
{
    return user && user->store() && user->store()->isLaundry();
}

// Text that may wrap inside a word: a long run without spaces (a name or note typed without
// them) would otherwise widen its card past the board.
QString wrappableText(const QString& text)
{
    constexpr int kLongRun = 12;
    QString out;
    out.reserve(text.size() * 2);
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        // From the 13th character of a run without spaces, a zero-width space goes in front as an
        // invisible place to break: a 15-letter word gets three, before its last three letters. A
        // low surrogate is passed over, since a break there would split one character into two
        // broken halves.
        if (run > kLongRun && !c.isLowSurrogate())
            out += QChar(0x200B);
        out += c;
    }
    return out;
}

} // namespace

namespace kitchen_board {

// Filters by mode, sorts, groups by transaction key, sorts the groups and then narrows them to
// what this user sees. Narrowing comes last so that members keeps a checkout's sub-orders from
// other branches, which the card's header colour and age use, while shown holds those that get a
// section on the card.
QList<KitchenCheckout> buildBoard(const QList<OrderModel>& feed, bool history, const std::optional<User>& user)
{
    QList<OrderModel> kept;
    for (const OrderModel& o : feed)
        if (onBoard(o, history))
            kept.append(o);
    const bool byRank = user && user->isCashier() && !history;
    // The first member matters later: its creation time places the whole card and gives the age on
    // it. Take a cooking sub-order created at 10:00 and a pending one created at 10:05. For a
    // cashier the cooking one leads and the card counts from 10:00; for other users the newer one
    // leads and it counts from 10:05.
    std::stable_sort(kept.begin(), kept.end(), [byRank](const OrderModel& a, const OrderModel& b) {
        if (byRank) {
            const int ra = statusRank(a.kitchenStatus());
            const int rb = statusRank(b.kitchenStatus());
            if (ra != rb)
                return ra > rb;
        }
        return a.createdAt() > b.createdAt();
    });
    QList<KitchenCheckout> groups;
    QHash<QString, qsizetype> index;
    for (const OrderModel& o : kept) {
        const QString key = kitchenTransactionKey(o);
        auto it = index.find(key);
        if (it == index.end()) {
            index.insert(key, groups.size());
            groups.append(KitchenCheckout{key, {o}, {}});
        } else {
            groups[*it].members.append(o);
        }
    }
    // Puts the cards in order of their first member, newest first. For a cashier this overrides
    // the rank between cards, which then counts inside a card and between cards of the same time.
    std::stable_sort(groups.begin(), groups.end(), [](const KitchenCheckout& a, const KitchenCheckout& b) {
        return a.members.first().createdAt() > b.members.first().createdAt();
    });
    const bool ownBranch = seesOwnBranchOnly(user);
    const qint64 branch = ownBranch ? *user->branchId() : 0;
    QList<KitchenCheckout> out;
    for (KitchenCheckout& g : groups) {
        for (const OrderModel& o : g.members)
            if (!ownBranch || o.branchId() == branch)
                g.shown.append(o);
        // A checkout without a sub-order for this user is left out, so shown has at least one
        // entry on every card; buildCard() takes its first without a check.
        if (!g.shown.isEmpty())
            out.append(std::move(g));
    }
    return out;
}

// The 32 is the board's left and right margins of 16. A width of 1100 gives 1068 / 350 = 3
// columns, while a width under 382 would give 0 and is raised to 1.
int columnCount(int width)
{
    return std::max(1, (width - 32) / kCardMinWidth);
}

// One sub-order being cooked decides the colour at once. Done needs each sub-order to be ready or
// delivered, so ready with pending is Waiting. An empty list comes out as Done, but a checkout
// from buildBoard() has at least one member.
HeaderTone headerTone(const QList<OrderModel>& members)
{
    bool allDone = true;
    for (const OrderModel& o : members) {
        if (o.kitchenStatus() == QLatin1String("cooking"))
            return HeaderTone::Cooking;
        if (o.kitchenStatus() != QLatin1String("ready") && o.kitchenStatus() != QLatin1String("delivered"))
            allDone = false;
    }
    return allDone ? HeaderTone::Done : HeaderTone::Waiting;
}

// Gives the button's wording for a kitchen and for a laundry, its colour and the status a tap asks
// for. The statuses form a ring: pending, cooking, ready, delivered and back to pending.
StatusAction actionFor(const QString& kitchenStatus)
{
    if (kitchenStatus == QLatin1String("pending"))
        return {"kitchen_start_cooking", "kitchen_start_processing", 0xFF1E88E5, QStringLiteral("cooking")};
    if (kitchenStatus == QLatin1String("cooking"))
        return {"kitchen_mark_ready", "kitchen_finish_processing", 0xFFF57C00, QStringLiteral("ready")};
    if (kitchenStatus == QLatin1String("ready"))
        return {"kitchen_deliver", "kitchen_mark_picked_up", 0xFF43A047, QStringLiteral("delivered")};
    if (kitchenStatus == QLatin1String("delivered"))
        return {"kitchen_revert", "kitchen_revert", 0xFF757575, QStringLiteral("pending")};
    return {"kitchen_start_cooking", "kitchen_start_processing", 0xFF1E88E5, QStringLiteral("pending")};
}

// Decides whether the status button is enabled. Cashiers can follow the board but not change it,
// and local orders are closed to everyone here. A user with a branch may move that branch's orders
// and those with branch id 0; other users without a branch may move the orders of any branch.
bool canAdvance(const std::optional<User>& user, const OrderModel& order)
{
    if (!user || user->isCashier() || isLocalKitchenOrder(order))
        return false;
    return !user->branchId() || order.branchId() == 0 || order.branchId() == *user->branchId();
}

} // namespace kitchen_board

// The stack's pages must be added in the order loading, error, empty, board, because rebuild()
// switches between them by the indexes 0 to 3. The listeners and the first rebuild() come last, as
// rebuild() writes to the widgets created above.
KitchenScreen::KitchenScreen(ProviderContainer& container, const Branch& branch, QWidget* parent)
    : QWidget(parent), m_container(container), m_branch(branch)
{
    setObjectName(QStringLiteral("KitchenScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#KitchenScreen, QWidget#kitchenBoardCanvas, QScrollArea#kitchenBoard { background: %1; }")
                      .arg(QColor(kBoardBackground).name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("kitchenTitleBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#kitchenTitleBar { background: %1; } QLabel { color: white; }"
                                      "QToolButton { border: none; padding: 6px; }")
                           .arg(QColor(kBoardBar).name()));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 8, 8, 8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("kitchenTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold;"));
    titles->addWidget(m_title);
    m_status = new QLabel(bar);
    m_status->setObjectName(QStringLiteral("kitchenStatus"));
    titles->addWidget(m_status);
    barRow->addLayout(titles, 1);
    m_historyButton = new QToolButton(bar);
    m_historyButton->setObjectName(QStringLiteral("historyToggle"));
    connect(m_historyButton, &QToolButton::clicked, this, [this] { setHistory(!m_history); });
    barRow->addWidget(m_historyButton);
    auto* printer = new QToolButton(bar);
    printer->setObjectName(QStringLiteral("printerSettings"));
    printer->setIcon(appIcon(AppIcon::Printer, Qt::white));
    printer->setToolTip(boardText("kitchen_printer_settings"));
    printer->setAccessibleName(boardText("kitchen_printer_settings"));
    connect(printer, &QToolButton::clicked, this, [this] { openPrinterSettings(); });
    barRow->addWidget(printer);
    layout->addWidget(bar);

    m_body = new QStackedWidget(this);
    // 0: loading
    auto* loading = new QWidget(m_body);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    spinner->setAccessibleName(boardText("kitchen_connecting"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(loading);
    // 1: error
    m_error = new QLabel(m_body);
    m_error->setObjectName(QStringLiteral("kitchenError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: white; font-size: 13pt;"));
    m_body->addWidget(m_error);
    // 2: empty
    auto* empty = new QWidget(m_body);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto* emptyIcon = new QLabel(empty);
    emptyIcon->setPixmap(appIconPixmap(AppIcon::Kitchen, QColor(0xFF90A4AE), 72));
    emptyLayout->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    m_emptyTitle = new QLabel(empty);
    m_emptyTitle->setObjectName(QStringLiteral("kitchenEmptyTitle"));
    m_emptyTitle->setStyleSheet(QStringLiteral("color: #CFD8DC; font-size: 16pt;"));
    emptyLayout->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    m_emptyHint = new QLabel(empty);
    m_emptyHint->setStyleSheet(QStringLiteral("color: #90A4AE;"));
    emptyLayout->addWidget(m_emptyHint, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_body->addWidget(empty);
    // 3: the board
    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("kitchenBoard"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_board = new QWidget(m_scroll);
    m_board->setObjectName(QStringLiteral("kitchenBoardCanvas"));
    m_grid = new QGridLayout(m_board);
    m_grid->setContentsMargins(kBoardGap, kBoardGap, kBoardGap, kBoardGap);
    m_grid->setSpacing(kBoardGap);
    m_grid->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(m_board);
    // The viewport gets narrower when the vertical scroll bar appears, without a resize of the
    // screen itself, so its own resize events are watched to fit the cards again.
    m_scroll->viewport()->installEventFilter(this);
    m_body->addWidget(m_scroll);
    layout->addWidget(m_body, 1);

    m_container.listen(kitchenProvider, this, [this] { rebuild(); });
    m_container.listen(currentUserProvider, this, [this] { rebuild(); });
    rebuild();
}

KitchenScreen::~KitchenScreen() = default;

void KitchenScreen::setHistory(bool history)
{
    if (m_history == history)
        return;
    // A checkout can have a card in both modes under one key, with its delivered sub-orders in the
    // history and the others on the active board. The member ids in the card's signature then
    // differ, so rebuild() makes a new card.
    m_history = history;
    rebuild();
}

QList<QWidget*> KitchenScreen::cards() const
{
    QList<QWidget*> out;
    for (const QString& key : m_order)
        if (const auto it = m_cards.find(key); it != m_cards.end())
            out.append(it->widget);
    return out;
}

void KitchenScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int columns = kitchen_board::columnCount(event->size().width());
    // Cards change places just when the number of columns does. Smaller width changes reach them
    // through the viewport's resize in eventFilter().
    if (columns != m_columns) {
        m_columns = columns;
        placeCards();
    }
}

bool KitchenScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitCardWidths();
    return QWidget::eventFilter(watched, event);
}

// Every card is one column wide, as the board allows: a card laid out at its own width would
// take its height for that width and cut its wrapped lines, or push the next column off screen.
void KitchenScreen::fitCardWidths()
{
    const int columns = std::max(1, m_columns);
    // Takes off the two outer margins and the gaps between columns. A viewport of 1100 with 3
    // columns leaves 1100 - 32 - 32 = 1036, so a card is 345 wide.
    const int width = std::max(1, (m_scroll->viewport()->width() - 2 * kBoardGap - (columns - 1) * kBoardGap) / columns);
    for (const QString& key : std::as_const(m_order)) {
        QWidget* card = m_cards.value(key).widget;
        // setFixedWidth() sets the maximum too, so an equal maximum marks a card already fitted.
        // Its height then still holds, because changed content arrives as a new widget.
        if (!card || card->maximumWidth() == width)
            continue;
        card->setFixedWidth(width);
        // The grid gives a row the height of its cards' natural width; wrapped lines need more.
        if (QLayout* layout = card->layout(); layout && layout->hasHeightForWidth())
            card->setFixedHeight(layout->totalHeightForWidth(width));
    }
}

// Runs after a change of feed, user, connection or mode and brings the whole screen in line with
// them. While the feed is loading or has failed it returns early and leaves the cards as they are
// behind the other page, ready for reuse when the board comes back.
void KitchenScreen::rebuild()
{
    const std::optional<User> user = m_container.read(currentUserProvider);
    const bool laundry = isLaundryUser(user);
    m_title->setText(laundry ? boardText("kitchen_title_laundry") : boardText("kitchen_title") + m_branch.name());
    m_historyButton->setIcon(appIcon(m_history ? AppIcon::History : AppIcon::EventNote, Qt::white));
    const QString historyTip = boardText(m_history ? "kitchen_showing_history" : "kitchen_showing_active");
    m_historyButton->setToolTip(historyTip);
    m_historyButton->setAccessibleName(historyTip);

    KitchenNotifier& feed = m_container.read(kitchenProvider);
    followFeed(feed);
    const KitchenFeedState& state = feed.state();
    if (state.isLoading()) {
        m_status->setText(boardText("kitchen_connecting"));
        m_status->setStyleSheet(QStringLiteral("color: #FFA726;"));
        m_body->setCurrentIndex(0);
        return;
    }
    if (state.hasError()) {
        m_status->setText(boardText("kitchen_status_error"));
        m_status->setStyleSheet(QStringLiteral("color: #EF5350;"));
        m_error->setText(boardText("kitchen_error_prefix") + state.error());
        m_body->setCurrentIndex(1);
        return;
    }
    // "Connected" only while changes arrive as they happen: the list read from the back office
    // and the socket open.
    if (feed.isOffline()) {
        m_status->setText(boardText("kitchen_offline"));
        m_status->setStyleSheet(QStringLiteral("color: #EF5350;"));
    } else if (!feed.isLive()) {
        m_status->setText(boardText("kitchen_connecting"));
        m_status->setStyleSheet(QStringLiteral("color: #FFA726;"));
    } else {
        m_status->setText(boardText("kitchen_connected"));
        m_status->setStyleSheet(QStringLiteral("color: #66BB6A;"));
    }

    bool anyLeft = false;
    for (const OrderModel& o : state.value())
        if (onBoard(o, m_history)) {
            anyLeft = true;
            break;
        }
    if (!anyLeft) {
        m_emptyTitle->setText(boardText(m_history ? "kitchen_no_delivered" : "kitchen_no_active"));
        m_emptyHint->setText(m_history ? QString() : boardText("kitchen_waiting"));
        m_emptyHint->setVisible(!m_history);
        m_body->setCurrentIndex(2);
    } else {
        m_body->setCurrentIndex(3);
    }

    const QList<KitchenCheckout> board = anyLeft ? kitchen_board::buildBoard(state.value(), m_history, user)
                                                 : QList<KitchenCheckout>{};
    // The age enters the signature in whole minutes, here as a negative number: for an order
    // created 125 seconds ago, -125 / 60 gives -2, in step with the "2m" on the card. The age and
    // the late mark are thus renewed by the first rebuild() after the minute changes.
    const QDateTime now = appClock().now();
    QHash<QString, Card> kept;
    QList<QString> order;
    for (const KitchenCheckout& checkout : board) {
        // What the card draws: members, statuses, lines, age, who looks and in which mode.
        QStringList parts{QString::number(now.secsTo(checkout.members.first().createdAt()) / 60),
                          AppLocalizations::current().localeName(), laundry ? QStringLiteral("L") : QString(),
                          user ? user->role() : QString(),
                          user && user->branchId() ? QString::number(*user->branchId()) : QString()};
        for (const OrderModel& o : checkout.members)
            parts << QString::number(o.id()) << o.kitchenStatus();
        for (const OrderModel& o : checkout.shown) {
            parts << QString::number(o.id()) << o.transactionId() << o.orderType()
                  << (o.table() ? o.table()->name() : QString()) << (o.branch() ? o.branch()->name() : QString());
            for (const OrderItemModel& item : o.items())
                parts << QString::number(item.quantity()) << (item.product() ? item.product()->name() : QString())
                      << item.note().value_or(QString());
        }
        // The separator keeps neighbouring values apart; joined without it, 1 and 23 would read
        // the same as 12 and 3. A value that buildCard() or buildSection() newly draws has to be
        // added to the parts, or an old card could stay on screen after that value changes.
        const QString signature = parts.join(QChar(0x1f));
        // Taking the card out of m_cards leaves there, after the loop, just the cards whose
        // checkout is no longer on the board. A new key gives an empty Card, which leads to a
        // build.
        Card card = m_cards.take(checkout.key);
        if (!card.widget || card.signature != signature) {
            delete card.widget;
            card.widget = buildCard(checkout, user, laundry);
            card.signature = signature;
            ++m_cardsBuilt;
        }
        kept.insert(checkout.key, card);
        order.append(checkout.key);
    }
    // These widgets are deleted before the map is replaced, as otherwise they would stay children
    // of the board with nothing in the map pointing to them.
    for (auto it = m_cards.begin(); it != m_cards.end(); ++it)
        delete it->widget;
    m_cards = kept;
    m_order = order;
    placeCards();
}

void KitchenScreen::placeCards()
{
    // Deletes the layout items and not the card widgets, which stay children of the board and are
    // placed again below.
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    const int columns = std::max(1, m_columns);
    // A QGridLayout remembers columns it has used, so after a change from 3 columns to 2 the third
    // gets its stretch set back to 0 and claims no share of the width.
    for (int c = 0; c < 8; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    int i = 0;
    for (const QString& key : m_order) {
        QWidget* card = m_cards.value(key).widget;
        if (!card)
            continue;
        m_grid->addWidget(card, i / columns, i % columns, Qt::AlignTop);
        card->show();
        ++i;
    }
    fitCardWidths();
}

// Draws the checkout as it stands now; a later change replaces the whole widget through rebuild().
// The header colour, the age and the service line come from members, so they can reflect a
// sub-order of another branch, while the number, the docket and the sections come from shown.
QWidget* KitchenScreen::buildCard(const KitchenCheckout& checkout, const std::optional<User>& user, bool laundry)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    const OrderModel& first = checkout.members.first();
    const qint64 ageMinutes = first.createdAt().secsTo(appClock().now()) / 60;
    // Whole minutes are compared, so a checkout turns late at 16 full minutes: 959 seconds gives
    // 15 and 960 gives 16.
    const bool late = ageMinutes > 15;
    QRgb tone = kToneWaiting;
    switch (kitchen_board::headerTone(checkout.members)) {
    case kitchen_board::HeaderTone::Cooking: tone = kToneCooking; break;
    case kitchen_board::HeaderTone::Done: tone = kToneDone; break;
    case kitchen_board::HeaderTone::Waiting: tone = kToneWaiting; break;
    }

    auto* card = new QFrame(m_board);
    card->setObjectName(QStringLiteral("kitchenCard"));
    card->setProperty("transactionKey", checkout.key);
    card->setProperty("late", late);
    card->setProperty("headerColour", QColor(tone).name());
    card->setStyleSheet(QStringLiteral("QFrame#kitchenCard { background: white; border-radius: 8px; border: %1; }")
                            .arg(late ? QStringLiteral("2px solid ") + QColor(kLateRed).name() : QStringLiteral("none")));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(4);

    auto* header = new QFrame(card);
    header->setObjectName(QStringLiteral("kitchenCardHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#kitchenCardHeader { background: %1; border-top-left-radius: 8px;"
                                         " border-top-right-radius: 8px; } QLabel { color: white; }")
                              .arg(QColor(tone).name()));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 6, 6, 6);
    const QString count = QString::number(checkout.shown.size());
    auto* headerText = new QLabel(QStringLiteral("Trx ") + kitchen_texts::kitchenShortKey(checkout.shown.first().transactionId())
                                      + QStringLiteral(" (") + count + l10n.text("kitchen_items_suffix"),
                                  header);
    headerText->setObjectName(QStringLiteral("cardHeaderText"));
    headerText->setStyleSheet(QStringLiteral("font-weight: bold;"));
    headerRow->addWidget(headerText, 1);
    const QColor clockColour = late ? QColor(kLateLight) : QColor(Qt::white);
    auto* clock = new QLabel(header);
    clock->setPixmap(appIconPixmap(AppIcon::Clock, clockColour, 16));
    headerRow->addWidget(clock);
    auto* age = new QLabel(QString::number(ageMinutes) + QLatin1Char('m'), header);
    age->setObjectName(QStringLiteral("cardAge"));
    age->setStyleSheet(QStringLiteral("color: %1;").arg(clockColour.name()));
    headerRow->addWidget(age);
    auto* print = new QToolButton(header);
    print->setObjectName(QStringLiteral("printDocket"));
    print->setIcon(appIcon(AppIcon::Printer, Qt::white, 18));
    print->setToolTip(l10n.text("kitchen_print_docket"));
    print->setAccessibleName(l10n.text("kitchen_print_docket"));
    print->setStyleSheet(QStringLiteral("border: none;"));
    // The click handler keeps its own copy of the list, because checkout belongs to the rebuild()
    // that made the card and is gone by the time of a click. The docket thus gets the sub-orders
    // the card shows.
    const QList<OrderModel> shown = checkout.shown;
    connect(print, &QToolButton::clicked, this, [this, shown, laundry] { (void)printCard(shown, laundry); });
    headerRow->addWidget(print);
    layout->addWidget(header);

    // A laundry uses the same order types under other names: dine_in is a drop-off, and anything
    // else counts as a pick-up.
    const bool dineIn = first.orderType() == QLatin1String("dine_in");
    QString service;
    AppIcon serviceIcon = AppIcon::Cart;
    if (dineIn) {
        if (laundry) {
            service = l10n.text("order_type_drop_off");
            serviceIcon = AppIcon::Laundry;
        } else {
            service = first.table() ? first.table()->name() : l10n.text("kitchen_table_unknown");
            serviceIcon = AppIcon::Table;
        }
    } else {
        service = l10n.text(laundry ? "order_type_pick_up" : "order_type_take_away");
        serviceIcon = laundry ? AppIcon::Store : AppIcon::Cart;
    }
    auto* serviceRow = new QHBoxLayout;
    serviceRow->setContentsMargins(12, 2, 12, 2);
    auto* serviceIconLabel = new QLabel(card);
    serviceIconLabel->setPixmap(appIconPixmap(serviceIcon, QColor(AppColors::textSecondary), 18));
    serviceRow->addWidget(serviceIconLabel);
    // A long table name wraps: on a card of fixed width it would otherwise be clipped.
    auto* serviceLabel = new QLabel(wrappableText(service), card);
    serviceLabel->setObjectName(QStringLiteral("cardService"));
    serviceLabel->setAccessibleName(service);
    serviceLabel->setWordWrap(true);
    serviceLabel->setStyleSheet(QStringLiteral("font-weight: bold; color: #37474F;"));
    serviceRow->addWidget(serviceLabel, 1);
    layout->addLayout(serviceRow);

    for (qsizetype i = 0; i < checkout.shown.size(); ++i) {
        if (i > 0) {
            auto* divider = new QFrame(card);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
            layout->addWidget(divider);
        }
        layout->addWidget(buildSection(checkout.shown.at(i), user, laundry, card));
    }
    return card;
}

// Draws one sub-order: its branch when known, a row for each item and the button for the next
// status. With a button in each section, the sub-orders of one checkout can move on separately.
QWidget* KitchenScreen::buildSection(const OrderModel& order, const std::optional<User>& user, bool laundry, QWidget* parent)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("kitchenSection"));
    section->setProperty("orderId", order.id());
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(4);
    if (order.branch()) {
        auto* tenant = new QLabel(QStringLiteral("🏪 ") + wrappableText(order.branch()->name()), section);
        tenant->setObjectName(QStringLiteral("sectionBranch"));
        tenant->setAccessibleName(order.branch()->name());
        tenant->setWordWrap(true);
        tenant->setStyleSheet(QStringLiteral("color: #607D8B; font-size: 9pt;"));
        layout->addWidget(tenant);
    }
    for (const OrderItemModel& item : order.items()) {
        auto* row = new QHBoxLayout;
        auto* qty = new QLabel(kitchen_texts::quantityText(item.quantity()), section);
        qty->setObjectName(QStringLiteral("itemQuantity"));
        qty->setStyleSheet(QStringLiteral("background: #ECEFF1; border-radius: 4px; padding: 2px 6px; font-weight: bold;"));
        row->addWidget(qty, 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        const QString productName = item.product() ? item.product()->name() : l10n.text("kitchen_unknown");
        auto* name = new QLabel(wrappableText(productName), section);
        name->setAccessibleName(productName);
        name->setObjectName(QStringLiteral("itemName"));
        name->setWordWrap(true);
        name->setStyleSheet(QStringLiteral("color: #212121; font-size: 11pt;"));
        lines->addWidget(name);
        if (item.note() && !item.note()->isEmpty()) {
            auto* note = new QLabel(QStringLiteral("✎ ") + wrappableText(*item.note()), section);
            note->setAccessibleName(*item.note());
            note->setObjectName(QStringLiteral("itemNote"));
            note->setWordWrap(true);
            note->setStyleSheet(QStringLiteral("background: #FFF3E0; color: #E65100; border: 1px solid #FFB74D;"
                                               " border-radius: 4px; padding: 2px 4px;"));
            lines->addWidget(note);
        }
        row->addLayout(lines, 1);
        layout->addLayout(row);
    }
    const kitchen_board::StatusAction action = kitchen_board::actionFor(order.kitchenStatus());
    auto* button = new QPushButton(l10n.text(laundry ? action.laundryLabelKey : action.labelKey).toUpper(), section);
    button->setObjectName(QStringLiteral("statusAction"));
    const bool enabled = kitchen_board::canAdvance(user, order);
    button->setEnabled(enabled);
    if (isLocalKitchenOrder(order))
        button->setToolTip(l10n.text(order.transactionId().startsWith(QLatin1String("LOCAL-")) ? "kitchen_local_order"
                                                                                               : "kitchen_device_copy"));
    button->setProperty("nextStatus", action.next);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; border: none;"
                                         " border-radius: 4px; padding: 8px; } QPushButton:disabled { background: #BDBDBD; }")
                              .arg(QColor(action.colour).name()));
    const qint64 id = order.id();
    const QString next = action.next;
    // The notifier is read at the time of the tap, and what updateStatus() returns is dropped. A
    // change shows on the card through the feed, and a failed one is reported through the signal
    // that followFeed() connects.
    connect(button, &QPushButton::clicked, this, [this, id, next] {
        (void)m_container.read(kitchenProvider).updateStatus(id, next);
    });
    layout->addWidget(button);
    return section;
}

// A status change the back office does not show after reading its list again is said, never
// dropped; the card already shows what the back office holds.
void KitchenScreen::followFeed(KitchenNotifier& feed)
{
    // rebuild() calls this on each pass; without the test the connections would pile up, and one
    // failed change would be reported several times.
    if (m_followed == &feed)
        return;
    m_followed = &feed;
    connect(&feed, &KitchenNotifier::connectionChanged, this, [this] { rebuild(); });
    // The message and its retry action can outlast the notifier, so they hold a guarded pointer,
    // which turns null when the notifier is deleted.
    QPointer<KitchenNotifier> followed(&feed);
    connect(&feed, &KitchenNotifier::statusChangeFailed, this,
            [this, followed](qint64 orderId, const QString& error, const QString& status) {
        // A laundry has no kitchen: its board speaks of the order.
        const char* key = isLaundryUser(m_container.read(currentUserProvider)) ? "kitchen_status_not_changed_laundry"
                                                                                : "kitchen_status_not_changed";
        ScaffoldMessenger* messenger = ScaffoldMessenger::of(this);
        if (!messenger)
            return;
        // Offered again until the cook dismisses it: the tap must not be lost with the message.
        SnackBarOptions options;
        options.text = boardText(key).arg(error);
        options.kind = SnackBarKind::Error;
        options.durationMs = 15000;
        options.actionLabel = boardText("kitchen_try_again");
        // Sends the same status for the same order again; if that fails too, the signal brings the
        // message back with a new retry.
        options.onAction = [followed, orderId, status] {
            if (followed)
                followed->updateStatus(orderId, status);
        };
        messenger->showSnackBar(options);
    });
}

// The list is taken by value, so it lives in the coroutine and survives a rebuild() that deletes
// the card during printing. A returned text says what refused the docket; no value means there is
// nothing to report.
QCoro::Task<> KitchenScreen::printCard(QList<OrderModel> shown, bool laundry)
{
    QPointer<KitchenScreen> self(this);
    std::shared_ptr<KitchenPrinterService> printer = m_container.read(kitchenPrinterProvider);
    auto printing = printer->printDocket(std::move(shown), AppLocalizations::current(), laundry, this);
    const std::optional<QString> refusedBy = co_await std::move(printing);
    // The screen may have been closed during printing, so self is tested before this is used
    // again.
    if (!self || !refusedBy)
        co_return;
    if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(boardText("kitchen_docket_not_printed").arg(*refusedBy), SnackBarKind::Error);
}

// The dialog gets the printer service from the same provider as printCard(). The result of
// showDialog() is dropped, as the screen draws nothing that depends on the printer choice.
void KitchenScreen::openPrinterSettings()
{
    auto* dialog = new PrinterSelectionDialog(m_container.read(kitchenPrinterProvider), this);
    (void)showDialog(dialog);
}
