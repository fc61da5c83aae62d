/*
 * Turns the kitchen feed into two columns of large order numbers on a dark board. The constructor
 * builds the widgets once and listens to the kitchen and current-user providers; from then on
 * rebuild() picks one of three stacked pages (loading, error, columns) and refills both grids from
 * scratch. Sub-orders are grouped by checkout before a column is chosen, so one tile stands for a
 * whole checkout. The chime is decided apart from the tiles, by comparing the ready sub-order ids
 * with the set that m_lastReady kept from the run before.
 */
#include "features/order/presentation/order_display_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "features/auth/providers/auth_providers.h"
#include "features/kitchen/providers/kitchen_providers.h"
#include "features/kitchen/services/notification_sound.h"
#include "features/order/presentation/order_number_text.h"
#include "l10n/app_localizations.h"

namespace {

// Each row is key, English, Indonesian. Nothing below uses the object by name: texts are fetched
// by key through AppLocalizations, so a key renamed here must be renamed at its callers too.
const L10nTable orderDisplayTexts({
    {"order_display_preparing", "PREPARING", "MENYIAPKAN"},
    {"order_display_ready", "READY FOR PICKUP", "SIAP DIAMBIL"},
    {"order_display_none", "No orders", "Tidak ada pesanan"},
    {"order_display_close", "Close", "Tutup"},
    {"order_display_offline", "Offline - the list may be out of date", "Offline - daftar mungkin tidak terbaru"},
});

QString displayText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// Both statuses mean the kitchen is not done; one such sub-order is enough to keep its whole
// checkout in the preparing column.
bool isOpenKitchenStatus(const QString& s)
{
    return s == QLatin1String("pending") || s == QLatin1String("cooking");
}

// An order number on its tile: 48 pt when it fits, smaller when the column is too narrow for
// two such tiles side by side, so the whole number is always seen.
class OrderNumberTile : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Measures from 48 pt each time, not from the current size, so a tile that once shrank grows
    // back when the column widens.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        QFont f = font();
        f.setPointSize(48);
        // 16 pixels stay free beside the text, and the floor of 1 keeps the scale below positive
        // on a tile narrower than that.
        const int room = std::max(1, contentsRect().width() - 16);
        const int needed = QFontMetrics(f).horizontalAdvance(text());
        // Text width grows roughly in step with the point size, so the ratio gives the size that
        // fits: with 150 pixels of room and 200 needed, 48 becomes 36 pt. At 8 pt the shrinking
        // stops.
        if (needed > room)
            f.setPointSizeF(std::max(8.0, 48.0 * room / needed));
        // A new font makes the layout run again, so an unchanged size is left alone; otherwise a
        // resize could keep causing the next one.
        if (f != font())
            setFont(f);
    }
};

// takeAt() hands over only the layout item, and its widget is a separate object, so both are
// deleted. They go at once rather than through deleteLater(), so old tiles never lie under the new
// ones.
void clearGrid(QGridLayout* grid)
{
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

OrderDisplayScreen::OrderDisplayScreen(ProviderContainer& container, qint64 branchId, const QString& branchName,
                                       QWidget* parent)
    : QWidget(parent), m_container(container), m_branchId(branchId), m_branchName(branchName)
{
    // The style sheet below selects on this name, which keeps the background on the board itself
    // instead of passing it on to the child widgets.
    setObjectName(QStringLiteral("OrderDisplayScreen"));
    setWindowTitle(branchName);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QWidget#OrderDisplayScreen { background: #212121; }"));
    // The provider yields a factory; calling it gives the player this board keeps. _playSound()
    // copes with a null one.
    m_sound = m_container.read(notificationSoundFactoryProvider)();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("orderDisplayBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#orderDisplayBar { background: black; } QLabel { color: white; }"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 8, 8, 8);
    barRow->addSpacing(32);
    // A long branch name is cut, so it never widens the board past the screen and pushes the
    // ready column and the close button out of sight.
    auto* title = new ElidedLabel(bar);
    title->setFullText(branchName);
    title->setObjectName(QStringLiteral("orderDisplayTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: bold;"));
    barRow->addWidget(title, 1);
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("closeBoard"));
    close->setIcon(appIcon(AppIcon::Close, Qt::white));
    close->setAccessibleName(displayText("order_display_close"));
    close->setToolTip(displayText("order_display_close"));
    close->setStyleSheet(QStringLiteral("border: none;"));
    // The board pops only while it is the top page, as a pop at any other moment would take off a
    // different page. Without a Navigator it closes like a plain window.
    connect(close, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this); nav && nav->top() == this)
            nav->pop();
        else
            this->close();
    });
    barRow->addWidget(close);
    layout->addWidget(bar);
    // Customers must not wait on a number the board can no longer update.
    m_offline = new QLabel(displayText("order_display_offline"), this);
    m_offline->setObjectName(QStringLiteral("orderDisplayOffline"));
    m_offline->setAlignment(Qt::AlignCenter);
    m_offline->setStyleSheet(QStringLiteral("QLabel#orderDisplayOffline { color: white; background: #B71C1C; "
                                            "font-size: 14pt; padding: 6px; }"));
    m_offline->hide();
    layout->addWidget(m_offline);

    // rebuild() picks these pages by number, so the order of the addWidget() calls must hold: 0 is
    // the spinner, 1 the error text, 2 the columns.
    m_body = new QStackedWidget(this);
    auto* loading = new QWidget(m_body);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    // A range of 0 to 0 turns the bar into an endless busy indicator.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(loading);
    m_error = new QLabel(m_body);
    m_error->setObjectName(QStringLiteral("orderDisplayError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #EF5350; font-size: 16pt;"));
    m_body->addWidget(m_error);

    auto* columns = new QWidget(m_body);
    auto* columnsRow = new QHBoxLayout(columns);
    columnsRow->setContentsMargins(0, 0, 0, 0);
    columnsRow->setSpacing(0);
    // Builds one column and hands its grid and empty label back through the two pointers. The
    // scroll area and the label have the same stretch; _buildColumn() shows one of them at a time,
    // and that one takes all the height below the heading.
    auto makeColumn = [&](bool ready, QGridLayout** grid, QLabel** empty) {
        auto* column = new QFrame(columns);
        column->setObjectName(ready ? QStringLiteral("readyColumn") : QStringLiteral("preparingColumn"));
        column->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; }")
                                  .arg(column->objectName(), ready ? QStringLiteral("#1B1B1B") : QStringLiteral("#2E2E2E")));
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(24, 24, 24, 24);
        auto* heading = new QLabel(displayText(ready ? "order_display_ready" : "order_display_preparing"), column);
        QFont font = heading->font();
        font.setFamilies({QStringLiteral("Inter"), font.family()});
        font.setPointSize(32);
        font.setWeight(QFont::Black);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        heading->setFont(font);
        heading->setAlignment(Qt::AlignCenter);
        heading->setStyleSheet(QStringLiteral("color: %1;").arg(ready ? QStringLiteral("#00E676") : QStringLiteral("white")));
        columnLayout->addWidget(heading);
        auto* rule = new QFrame(column);
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background: rgba(255,255,255,40);"));
        columnLayout->addWidget(rule);
        auto* scroll = new QScrollArea(column);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setStyleSheet(QStringLiteral("background: transparent;"));
        // _buildColumn() climbs from this widget through the viewport to the scroll area, so
        // another layer in between would make it hide the wrong widget.
        auto* tiles = new QWidget(scroll);
        *grid = new QGridLayout(tiles);
        (*grid)->setSpacing(16);
        (*grid)->setAlignment(Qt::AlignTop);
        scroll->setWidget(tiles);
        columnLayout->addWidget(scroll, 1);
        *empty = new QLabel(displayText("order_display_none"), column);
        (*empty)->setObjectName(ready ? QStringLiteral("readyEmpty") : QStringLiteral("preparingEmpty"));
        (*empty)->setAlignment(Qt::AlignCenter);
        (*empty)->setStyleSheet(QStringLiteral("color: rgba(255,255,255,120); font-size: 24pt;"));
        columnLayout->addWidget(*empty, 1);
        columnsRow->addWidget(column, 1);
    };
    makeColumn(false, &m_preparingGrid, &m_preparingEmpty);
    makeColumn(true, &m_readyGrid, &m_readyEmpty);
    m_body->addWidget(columns);
    layout->addWidget(m_body, 1);

    m_container.listen(kitchenProvider, this, [this] { rebuild(); });
    // The user matters here because a food-court store lifts the branch filter in rebuild().
    m_container.listen(currentUserProvider, this, [this] { rebuild(); });
    rebuild();
}

OrderDisplayScreen::~OrderDisplayScreen() = default;

QString OrderDisplayScreen::_getDisplayNumber(const OrderModel& order)
{
    // The kiosk ticket's form, so a customer can match the two.
    if (order.transactionId().isEmpty())
        return QString::number(order.id());
    return orderNumberText(order.transactionId());
}

// Groups the sub-orders by checkout, then tests each group against the column asked for. A
// checkout with one sub-order ready and one cooking is listed as preparing only; once the second
// is ready too, it moves to the ready column.
QStringList OrderDisplayScreen::_getTransactionsByStatus(const QList<OrderModel>& orders, const QStringList& statuses)
{
    // QHash keeps no order, so the keys are also listed as they are first met; that becomes the
    // order of the tiles.
    QList<QString> keys;
    QHash<QString, QList<OrderModel>> groups;
    for (const OrderModel& o : orders) {
        // Dropped before grouping, so a cancelled or served sub-order cannot hold its checkout
        // back, and a checkout made up only of these gets no tile.
        if (o.kitchenStatus() == QLatin1String("cancelled") || o.kitchenStatus() == QLatin1String("served"))
            continue;
        const QString key = kitchenTransactionKey(o);
        if (!groups.contains(key))
            keys.append(key);
        groups[key].append(o);
    }
    const bool openColumn = statuses.contains(QStringLiteral("pending")) || statuses.contains(QStringLiteral("cooking"));
    const bool readyColumn = statuses.contains(QStringLiteral("ready"));
    QStringList out;
    for (const QString& key : keys) {
        const QList<OrderModel>& members = groups[key];
        bool anyOpen = false;
        bool anyReady = false;
        for (const OrderModel& o : members) {
            anyOpen = anyOpen || isOpenKitchenStatus(o.kitchenStatus());
            anyReady = anyReady || o.kitchenStatus() == QLatin1String("ready");
        }
        bool belongs = false;
        // The open statuses win if a caller asks for both kinds at once, and a list with none of
        // the three statuses gives an empty result.
        if (openColumn)
            belongs = anyOpen;
        else if (readyColumn)
            belongs = !anyOpen && anyReady;
        // A group comes into being only when an order is appended to it, so first() always has an
        // element.
        if (belongs)
            out.append(_getDisplayNumber(members.first()));
    }
    return out;
}

QString OrderDisplayScreen::offlineText() const
{
    // isHidden() rather than isVisible(): the latter is also false while the board itself is off
    // screen, which would make a shown warning read as empty.
    return m_offline->isHidden() ? QString() : m_offline->text();
}

void OrderDisplayScreen::rebuild()
{
    KitchenNotifier& feed = m_container.read(kitchenProvider);
    // The signal connection follows the notifier object, which the provider may replace. Without
    // this comparison each rebuild would add one more connection. m_followed turns null when its
    // notifier is destroyed, so disconnect() is not called on a dead object.
    if (m_followed != &feed) {
        if (m_followed)
            m_followed->disconnect(this);
        m_followed = &feed;
        connect(&feed, &KitchenNotifier::connectionChanged, this, [this] { rebuild(); });
    }
    const KitchenFeedState& state = feed.state();
    // Set before the early returns, so the warning is right on each page. It needs a list that can
    // be out of date; without one it stays hidden.
    m_offline->setVisible(state.hasValue() && !feed.isLive());
    // Loading and error return before the number lists and m_lastReady change, so an order that
    // turned ready in the meantime still counts as new afterwards.
    if (state.isLoading()) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (state.hasError()) {
        m_error->setText(QStringLiteral("Error: ") + state.error());
        m_body->setCurrentIndex(1);
        return;
    }
    const std::optional<User>& user = m_container.read(currentUserProvider);
    // A food court shows the sub-orders of all branches; otherwise, and also without a user or
    // store, only those of m_branchId pass.
    const bool foodCourt = user && user->store() && user->store()->isFoodcourt();
    QList<OrderModel> shown;
    for (const OrderModel& o : state.value())
        if (foodCourt || o.branchId() == m_branchId)
            shown.append(o);
    m_preparing = _getTransactionsByStatus(shown, {QStringLiteral("pending"), QStringLiteral("cooking")});
    m_ready = _getTransactionsByStatus(shown, {QStringLiteral("ready")});
    _buildColumn(m_preparingGrid, m_preparingEmpty, m_preparing, false);
    _buildColumn(m_readyGrid, m_readyEmpty, m_ready, true);
    m_body->setCurrentIndex(2);
    // After the page is drawn, as the chime follows what customers see.
    QPointer<OrderDisplayScreen> self(this);
    // The list is captured by value, so the check works on what this run showed even if the feed
    // has moved on by then.
    QTimer::singleShot(0, this, [self, shown] {
        if (self)
            self->_checkAndPlaySound(shown);
    });
}

void OrderDisplayScreen::_buildColumn(QGridLayout* grid, QLabel* empty, const QStringList& numbers, bool ready)
{
    clearGrid(grid);
    empty->setVisible(numbers.isEmpty());
    QWidget* host = grid->parentWidget();
    // tiles -> viewport -> scroll area: hidden while the column is empty, so the text is centred.
    if (QWidget* scroll = host->parentWidget() ? host->parentWidget()->parentWidget() : nullptr)
        scroll->setVisible(!numbers.isEmpty());
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        auto* tile = new OrderNumberTile(numbers.at(i), host);
        // Two tiles share the column's width, whatever the number's length.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tile->setObjectName(ready ? QStringLiteral("readyTile") : QStringLiteral("preparingTile"));
        tile->setAlignment(Qt::AlignCenter);
        QFont font = tile->font();
        font.setFamilies({QStringLiteral("Inter"), font.family()});
        // Only the starting size; the tile's own resize handling may lower it.
        font.setPointSize(48);
        font.setBold(true);
        tile->setFont(font);
        tile->setMinimumHeight(96);
        tile->setStyleSheet(ready ? QStringLiteral("QLabel { color: #00E676; background: rgba(0,230,118,30);"
                                                   " border: 2px solid rgba(0,230,118,128); border-radius: 12px; }")
                                  : QStringLiteral("QLabel { color: white; background: rgba(255,255,255,20); border-radius: 12px; }"));
        // Filled row by row, two to a row: index 0 lands in row 0, column 0, and index 3 in row 1,
        // column 1.
        grid->addWidget(tile, int(i / 2), int(i % 2));
    }
}

void OrderDisplayScreen::_checkAndPlaySound(const QList<OrderModel>& shown)
{
    QSet<qint64> readyNow;
    // A sub-order without a transaction id can have a tile but takes no part in the chime.
    for (const OrderModel& o : shown)
        if (o.kitchenStatus() == QLatin1String("ready") && !o.transactionId().isEmpty())
            readyNow.insert(o.id());
    bool joined = false;
    for (qint64 id : std::as_const(readyNow))
        if (!m_lastReady.contains(id)) {
            joined = true;
            break;
        }
    // From {7} to {7, 9} it sounds, from {7, 9} to {9} it does not. An empty earlier set stays
    // silent, so the first list after opening makes no noise.
    if (joined && !m_lastReady.isEmpty())
        _playSound();
    // Replaced rather than merged, so an order that leaves the ready state and returns counts as
    // new again.
    m_lastReady = readyNow;
}

void OrderDisplayScreen::_playSound()
{
    if (m_sound)
        m_sound->play();
}
