/*
 * Draws the customer display from provider state. The constructor builds two stacked pages once, a
 * welcome page and a cart page, with a warning strip above both, then ties rebuild() to the cart,
 * the user, the token, the session issue and the socket's opened and closed signals. Whichever of
 * them fires, rebuild() runs from the top: warning and store line first, then the choice of page,
 * then, for a cart with items, fresh line rows and amount rows. The row and amount accessors
 * search the live widgets by object name, so those names are part of the contract with their
 * callers.
 */
#include "features/cfd/presentation/cfd_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

#include "core/providers/provider_container.h"
#include "core/services/web_socket_service.h"
#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/elided_label.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/data/cart_fees.h"
#include "features/cart/presentation/cart_panel_texts.h"
#include "features/cfd/providers/cfd_provider.h"
#include "l10n/app_localizations.h"

namespace {

constexpr QRgb kCfdTeal = 0xFF00897B;

// Each row is a key, its English text and its Indonesian text. "cfd_welcome" and
// "cfd_not_connected" end in a blank because a store name or a reason is appended to them
// directly.
const L10nTable cfdTextTable({
    {"cfd_welcome", "Welcome to ", "Selamat Datang di "},
    {"cfd_scanning", "Scanning your items...", "Memindai item Anda..."},
    {"cfd_order_details", "Order Details", "Detail Pesanan"},
    {"cfd_subtotal", "Subtotal", "Subtotal"},
    {"cfd_tax", "Tax", "Pajak"},
    {"cfd_total", "Total", "Total"},
    {"cfd_not_connected", "Customer display not connected: ", "Tampilan pelanggan belum tersambung: "},
    {"cfd_no_session", "no cashier is signed in on this computer", "belum ada kasir yang masuk di komputer ini"},
    {"cfd_no_branch", "the signed-in user has no branch", "pengguna yang masuk tidak memiliki cabang"},
    {"cfd_connecting", "connecting to the server…", "menghubungkan ke server…"},
    {"cfd_connection_lost", "the connection to the server was lost, reconnecting…",
     "koneksi ke server terputus, menyambung kembali…"},
});

QString cfdText(const char* key)
{
    // Looked up at the moment of the call: a label keeps the text it was given until something
    // sets it again.
    return AppLocalizations::current().text(key);
}

// Whole quantities show no decimals and others show one, rounded: 3.0 gives "3", 1.5 gives "1.5"
// and 1.26 gives "1.3".
QString cfdQuantity(double quantity)
{
    if (std::floor(quantity) == quantity)
        return QString::number(qint64(quantity));
    return QString::number(quantity, 'f', 1);
}

void clearLayout(QVBoxLayout* layout)
{
    // takeAt(0) removes the first entry and moves the rest up, so index 0 is asked for until it
    // returns null. A stretch has no widget, and deleting the null pointer does nothing. The
    // widgets are deleted at once rather than with deleteLater(), so a search by object name right
    // after a rebuild cannot find old rows beside the new ones.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

CfdScreen::CfdScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("CfdScreen"));
    // The page's name where the settings open it as a page (the --cfd window shows no header).
    setWindowTitle(QStringLiteral("Quorvel CFD"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Without a session or a connection no cart can arrive, nor a change of the one shown: the
    // display says so above whichever page it shows rather than pass an old cart off as current.
    m_notConnected = new QLabel(this);
    m_notConnected->setObjectName(QStringLiteral("cfdNotConnected"));
    m_notConnected->setAlignment(Qt::AlignCenter);
    m_notConnected->setWordWrap(true);
    // The selector names this one object, so the colours and the padding apply to the strip alone.
    m_notConnected->setStyleSheet(QStringLiteral("QLabel#cfdNotConnected { color: #B71C1C; background: #FFEBEE; "
                                                 "font-size: 14pt; padding: 12px; }"));
    layout->addWidget(m_notConnected);
    m_pages = new QStackedWidget(this);
    // The pages take all the height the strip leaves, and the whole of it while the strip is
    // hidden.
    layout->addWidget(m_pages, 1);

    // 0: welcome
    auto* welcome = new QWidget(m_pages);
    welcome->setObjectName(QStringLiteral("cfdWelcome"));
    welcome->setStyleSheet(QStringLiteral("QWidget#cfdWelcome { background: white; }"));
    auto* welcomeLayout = new QVBoxLayout(welcome);
    welcomeLayout->addStretch(1);
    auto* basket = new QLabel(welcome);
    basket->setPixmap(appIconPixmap(AppIcon::Cart, QColor(kCfdTeal), 120));
    welcomeLayout->addWidget(basket, 0, Qt::AlignHCenter);
    m_welcomeStore = new QLabel(welcome);
    m_welcomeStore->setObjectName(QStringLiteral("cfdWelcomeText"));
    m_welcomeStore->setAlignment(Qt::AlignCenter);
    // Broken to the width it gets (a long word inside itself), never widening the window.
    m_welcomeStore->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_welcomeStore->setStyleSheet(QStringLiteral("color: %1; font-size: 32pt; font-weight: bold;").arg(QColor(kCfdTeal).name()));
    // The width the text must fit is known only once the layout has run, and it changes with the
    // window, so eventFilter() refits the text on each resize of the label.
    m_welcomeStore->installEventFilter(this);
    welcomeLayout->addWidget(m_welcomeStore);
    auto* scanning = new QLabel(cfdText("cfd_scanning"), welcome);
    scanning->setAlignment(Qt::AlignCenter);
    scanning->setStyleSheet(QStringLiteral("color: #757575; font-size: 16pt;"));
    welcomeLayout->addWidget(scanning);
    welcomeLayout->addStretch(1);
    // Added first and so index 0; showsWelcome() and rebuild() depend on this order, with the cart
    // page as index 1.
    m_pages->addWidget(welcome);

    // 1: the cart
    auto* cart = new QWidget(m_pages);
    cart->setObjectName(QStringLiteral("cfdCart"));
    cart->setStyleSheet(QStringLiteral("QWidget#cfdCart { background: #F5F5F5; }"));
    auto* cartRow = new QHBoxLayout(cart);
    cartRow->setContentsMargins(0, 0, 0, 0);
    cartRow->setSpacing(0);
    auto* left = new QWidget(cart);
    // The width hint of the order column is ignored, so long product names cannot push the window
    // wider: this side takes what the totals column leaves.
    left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(32, 32, 32, 32);
    auto* heading = new QLabel(cfdText("cfd_order_details"), left);
    heading->setStyleSheet(QStringLiteral("font-size: 28pt; font-weight: bold; color: #212121;"));
    leftLayout->addWidget(heading);
    auto* scroll = new QScrollArea(left);
    // The inner widget follows the width of the viewport. With the sideways bar switched off, this
    // is what makes long names shrink to fit instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_lines = new QWidget(scroll);
    m_linesLayout = new QVBoxLayout(m_lines);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    // A short cart keeps its lines together at the top instead of spreading them over the height.
    m_linesLayout->setAlignment(Qt::AlignTop);
    scroll->setWidget(m_lines);
    leftLayout->addWidget(scroll, 1);
    cartRow->addWidget(left, 1);
    m_totals = new QWidget(cart);
    m_totals->setObjectName(QStringLiteral("cfdTotals"));
    // At least 400 wide, and wider when a large total needs it: the amounts are never cut.
    m_totals->setMinimumWidth(400);
    m_totals->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_totals->setStyleSheet(QStringLiteral("QWidget#cfdTotals { background: white; }"));
    m_totalsLayout = new QVBoxLayout(m_totals);
    m_totalsLayout->setContentsMargins(32, 32, 32, 32);
    cartRow->addWidget(m_totals);
    m_pages->addWidget(cart);

    // The cart decides the page and the rows, the user gives the store name and the branch, and
    // the token and the issue feed the warning. They can change separately, so each has its own
    // subscription to the same redraw.
    m_container.listen(cfdProvider, this, [this] { rebuild(); });
    m_container.listen(currentUserProvider, this, [this] { rebuild(); });
    m_container.listen(authTokenProvider, this, [this] { rebuild(); });
    m_container.listen(cfdSessionIssueProvider, this, [this] { rebuild(); });
    // The same provider and path that CfdNotifier reads. The messages are the notifier's concern;
    // the screen uses the socket only to tell whether it is open.
    m_socket = m_container.read(webSocketServiceProvider(QStringLiteral("/ws/cfd")));
    connect(m_socket.get(), &WebSocketService::opened, this, [this] {
        // Stays true from the first opened signal seen here, so that a later closed socket reads
        // as a lost connection and not as a first attempt. It must be set before rebuild(), which
        // reads it through connectionIssue().
        m_wasOpen = true;
        rebuild();
    });
    connect(m_socket.get(), &WebSocketService::closed, this, [this] { rebuild(); });
    // The first drawing. Until it runs, the strip is an empty coloured bar and the store line has
    // no text.
    rebuild();
}

bool CfdScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Fitting sets a new text from inside the resize, but the label's width hint is ignored, so
    // the text cannot change the width it was measured for. The event is then passed on, not
    // swallowed, and the label still handles its own resize.
    if (watched == m_welcomeStore && event->type() == QEvent::Resize)
        fitWelcome();
    return QWidget::eventFilter(watched, event);
}

void CfdScreen::fitWelcome()
{
    // A style sheet font takes effect only when the widget is polished. Without this, the first
    // measurement would use the default font instead of the 32pt bold one and break the line in
    // the wrong place.
    m_welcomeStore->ensurePolished();
    const int room = m_welcomeStore->contentsRect().width();
    // Before the first layout there may be no width to fit; the whole text is set then, and the
    // resize that follows fits it.
    const QString shown = room > 0 ? twoLinesElided(m_welcomeFull, m_welcomeStore->font(), room) : m_welcomeFull;
    m_welcomeStore->setText(shown);
    // simplified() turns a line break into a plain blank, so "Welcome to\nMain Store" counts as
    // equal to the full text and gets no tooltip. Only a text that differs in more than its
    // spacing gets the full one as tooltip.
    m_welcomeStore->setToolTip(shown.simplified() != m_welcomeFull.simplified() ? m_welcomeFull : QString());
}

QString CfdScreen::welcomeText() const
{
    return m_welcomeFull;
}

bool CfdScreen::showsWelcome() const
{
    return m_pages->currentIndex() == 0;
}

// Matches direct children of the lines widget by name, which leaves out the dividers between the
// rows and the labels inside them.
QList<QWidget*> CfdScreen::lineRows() const
{
    return m_lines->findChildren<QWidget*>(QStringLiteral("cfdLine"), Qt::FindDirectChildrenOnly);
}

// `rowName` is the name given to _buildTotalRow(), such as "totalRow". An empty result means that
// no such row exists, which is how a discount or charge that was left out can be told from one
// that is shown.
QString CfdScreen::amountText(const QString& rowName) const
{
    const QWidget* row = m_totals->findChild<QWidget*>(rowName);
    if (!row)
        return {};
    const auto* value = row->findChild<QLabel*>(QStringLiteral("amount"));
    return value ? value->text() : QString();
}

// The row is a child of the totals widget from the start, but the caller still has to add it to
// the layout. The row's own name tells the rows apart, while the value label is called "amount" in
// each of them, the pair amountText() searches for. `amount` is formatted with its sign, so a
// deduction must come in negative.
QWidget* CfdScreen::_buildTotalRow(const QString& name, const QString& label, double amount, bool emphasised)
{
    auto* row = new QWidget(m_totals);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    auto* caption = new QLabel(label, row);
    auto* value = new QLabel(CurrencyFormatter::format(amount), row);
    value->setObjectName(QStringLiteral("amount"));
    const QString style = emphasised ? QStringLiteral("font-size: 26pt; font-weight: bold; color: %1;").arg(QColor(kCfdTeal).name())
                                     : QStringLiteral("font-size: 16pt; color: #424242;");
    caption->setStyleSheet(style);
    value->setStyleSheet(style);
    layout->addWidget(caption);
    layout->addStretch(1);
    layout->addWidget(value);
    return row;
}

QString CfdScreen::notConnectedText() const
{
    // isHidden() reports whether the strip itself was hidden. isVisible() would also be false
    // while the window is not shown, and a real warning would then read as none.
    return m_notConnected->isHidden() ? QString() : m_notConnected->text();
}

// The reasons are tested from cause to effect: with no token there is no signed-in user to look
// at, and a user without a branch explains more than a closed socket does. The first match wins,
// and an empty text means connected.
QString CfdScreen::connectionIssue() const
{
    if (!m_container.read(authTokenProvider)) {
        const QString issue = m_container.read(cfdSessionIssueProvider);
        return issue.isEmpty() ? cfdText("cfd_no_session") : issue;
    }
    const std::optional<User>& user = m_container.read(currentUserProvider);
    // A token whose user has not been read yet is not a missing branch; that case goes on to the
    // socket test.
    if (user && !user->branchId())
        return cfdText("cfd_no_branch");
    if (!m_socket->isOpen())
        return cfdText(m_wasOpen ? "cfd_connection_lost" : "cfd_connecting");
    return {};
}

// Safe to call at any time and in any order of events, since it reads the present state and keeps
// nothing from the call before except the widgets it replaces.
void CfdScreen::rebuild()
{
    const QString issue = connectionIssue();
    m_notConnected->setText(issue.isEmpty() ? QString() : cfdText("cfd_not_connected") + issue);
    m_notConnected->setHidden(issue.isEmpty());
    const CfdState& state = m_container.read(cfdProvider).state();
    const std::optional<User>& user = m_container.read(currentUserProvider);
    const QString storeName = user && user->store() ? user->store()->name() : QStringLiteral("Quorvel POS");
    m_welcomeFull = cfdText("cfd_welcome") + storeName;
    // The label may show the line broken or cut, so assistive tools get the whole text here.
    m_welcomeStore->setAccessibleName(m_welcomeFull);
    // Needs m_welcomeFull as set just above, because it fits that text and not the one now in the
    // label.
    fitWelcome();
    // The warning and the store line are already up to date at this point, so leaving early still
    // gives a correct welcome page. The rows of the last cart stay built behind it until the next
    // cart with items replaces them.
    if (state.items.isEmpty()) {
        m_pages->setCurrentIndex(0);
        return;
    }
    m_pages->setCurrentIndex(1);

    // The rows are made anew for each state, with no matching of old lines to new ones.
    clearLayout(m_linesLayout);
    for (qsizetype i = 0; i < state.items.size(); ++i) {
        const CartItem& item = state.items.at(i);
        // Dividers go between lines only: three items give two dividers, and a single item gives
        // none.
        if (i > 0) {
            auto* divider = new QFrame(m_lines);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
            m_linesLayout->addWidget(divider);
        }
        auto* row = new QWidget(m_lines);
        row->setObjectName(QStringLiteral("cfdLine"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 8, 0, 8);
        auto* names = new QVBoxLayout;
        // Cut to the room left beside the amount; the whole name is its tooltip and accessible name.
        auto* name = new ElidedLabel(row);
        name->setFullText(item.product().name());
        name->setObjectName(QStringLiteral("lineName"));
        name->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: bold; color: #212121;"));
        names->addWidget(name);
        if (item.selectedUnit()) {
            // Cut like the name: a long unit name must not push the amounts of every line away.
            auto* unit = new ElidedLabel(row);
            unit->setFullText(item.selectedUnit()->unitName());
            unit->setObjectName(QStringLiteral("lineUnit"));
            unit->setStyleSheet(QStringLiteral("color: #757575; font-size: 14pt;"));
            names->addWidget(unit);
        }
        // The names take all the spare width, which keeps the quantity and the amount at the right
        // edge.
        rowLayout->addLayout(names, 1);
        auto* quantity = new QLabel(QStringLiteral("x") + cfdQuantity(item.quantity()), row);
        quantity->setObjectName(QStringLiteral("lineQuantity"));
        quantity->setStyleSheet(QStringLiteral("font-size: 18pt; color: #424242;"));
        rowLayout->addWidget(quantity);
        // The gap gives way first on a narrow display, before the amount is cut.
        rowLayout->addSpacerItem(new QSpacerItem(48, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
        auto* total = new QLabel(CurrencyFormatter::format(item.total()), row);
        total->setObjectName(QStringLiteral("lineTotal"));
        total->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: bold; color: #212121;"));
        rowLayout->addWidget(total);
        m_linesLayout->addWidget(row);
    }

    clearLayout(m_totalsLayout);
    // The leading stretch takes the free height and pushes the amounts to the bottom of the
    // column.
    m_totalsLayout->addStretch(1);
    auto* rule = new QFrame(m_totals);
    rule->setFrameShape(QFrame::HLine);
    m_totalsLayout->addWidget(rule);
    m_totalsLayout->addWidget(_buildTotalRow(QStringLiteral("subtotalRow"), cfdText("cfd_subtotal"), state.subtotal, false));
    // What the cart panel shows under its subtotal, with the same names and rates.
    if (state.membershipDiscount > 0)
        m_totalsLayout->addWidget(_buildTotalRow(QStringLiteral("memberDiscountRow"), cartPanelText("cartMemberDiscount"),
                                                 -state.membershipDiscount, false));
    // Discounts arrive as positive amounts and are shown as deductions: 5000 is passed on as
    // -5000. Zero gives no row.
    if (state.promotionDiscount > 0)
        m_totalsLayout->addWidget(_buildTotalRow(QStringLiteral("promoDiscountRow"), cartPanelText("cartPromoDiscount"),
                                                 -state.promotionDiscount, false));
    // Only the charges that the message splits out are copied; cartChargeRows() turns them into
    // named rows. The plain tax row further down is a fallback: with taxPpn 1100 and tax 1100 it
    // is left out, as the tax already has its row, but with both kinds at 0 and tax 1100 it
    // appears.
    CartFees charges;
    charges.taxPpn = state.taxPpn;
    charges.taxPb1 = state.taxPb1;
    charges.serviceFee = state.serviceFee;
    for (const CartChargeRow& charge : cartChargeRows(charges, user))
        m_totalsLayout->addWidget(_buildTotalRow(charge.name, charge.label, charge.amount, false));
    // A till that names no tax kind sends the sum alone.
    if (state.tax > 0 && state.taxPpn <= 0 && state.taxPb1 <= 0)
        m_totalsLayout->addWidget(_buildTotalRow(QStringLiteral("taxRow"), cfdText("cfd_tax"), state.tax, false));
    // Tested against zero and not for being positive, because rounding is normally a deduction:
    // -50 must get its row.
    if (state.rounding != 0)
        m_totalsLayout->addWidget(_buildTotalRow(QStringLiteral("summaryRounding"), cartPanelText("cartRounding"),
                                                 state.rounding, false));
    auto* thick = new QFrame(m_totals);
    thick->setFixedHeight(3);
    thick->setStyleSheet(QStringLiteral("background: %1;").arg(QColor(kCfdTeal).name()));
    m_totalsLayout->addWidget(thick);
    // The total is shown as the till sent it and is not added up again here, so it cannot drift
    // from the cashier's figure.
    m_totalsLayout->addWidget(_buildTotalRow(QStringLiteral("totalRow"), cfdText("cfd_total"), state.total, true));
}
