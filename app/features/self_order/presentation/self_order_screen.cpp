/*
 * Lets customers order by themselves on a locked window: it loads the menu, fills one shared cart
 * and leads to the checkout. The first show enters kiosk mode, starts the idle timers and loads
 * tenants, categories and products in that order; chips then choose what the grid displays.
 * Sidebar, bottom bar, cart sheet and checkout work on the same m_cart, whose changed signal keeps
 * the bar current and drops a placed order. An application-wide event filter restarts the idle
 * timers and turns a window close into the password question. Coroutines check that the page and
 * the container still live after their waits.
 */
#include "features/self_order/presentation/self_order_screen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/database/app_database.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/providers/provider_container.h"
#include "core/services/network_image_cache.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/cart/presentation/selling/selection_sheets.h"
#include "features/order/data/order_repository.h"
#include "features/order/presentation/order_number_text.h"
#include "features/order/presentation/order_texts.h"
#include "features/product/data/category_repository.h"
#include "features/product/data/product_repository.h"
#include "features/self_order/presentation/checkout_dialog.h"
#include "features/self_order/presentation/kiosk_exit_dialog.h"
#include "features/self_order/presentation/kiosk_payment_dialog.h"
#include "features/self_order/presentation/kiosk_texts.h"
#include "features/self_order/services/kiosk_window_mode.h"

namespace {

// Background of the notice that sends the customer to the cashier, as opaque ARGB.
constexpr QRgb kKioskScreenOrange = 0xFFF59E0B;

// Pills are used for categories, the squarer form for tenants. The selected look is part of the
// style text and not a :checked rule, so a change of selection has to restyle the chip; the screen
// does that by rebuilding the row.
QString chipStyle(bool selected, bool pill)
{
    if (pill) {
        return selected ? QStringLiteral("QPushButton { background: #111827; color: white; border: none; border-radius: 24px;"
                                         " padding: 0 20px; font-weight: 600; }")
                        : QStringLiteral("QPushButton { background: white; color: #111827; border: 1px solid #E5E7EB;"
                                         " border-radius: 24px; padding: 0 20px; }");
    }
    const QString accent = AppTheme::colorName(kKioskAccent);
    // The tint 43,179,144 is kKioskAccent (2B, B3, 90 in hex) written out at 12 percent opacity.
    // It does not follow the constant, so a new accent has to be entered here too.
    return selected ? QStringLiteral("QPushButton { background: rgba(43,179,144,0.12); color: %1; border: 2px solid %1;"
                                     " border-radius: 12px; padding: 0 16px; font-weight: 700; }")
                          .arg(accent)
                    : QStringLiteral("QPushButton { background: white; color: #374151; border: 1px solid #E5E7EB;"
                                     " border-radius: 12px; padding: 0 16px; }");
}

// Builds an empty, horizontally scrolling row and returns the scroll area, which callers show or
// hide. The inner widget comes back through host, and its layout is where chips are added later.
QScrollArea* chipRow(QWidget* parent, QWidget** host, const QString& name)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(name);
    area->setAccessibleName(name);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A 48 pixel chip and the 4 pixel margins above and below take 56 of the 68 pixels; the other
    // 12 leave room for the horizontal scroll bar.
    area->setFixedHeight(kKioskTouch + 20);
    *host = new QWidget(area);
    auto* row = new QHBoxLayout(*host);
    row->setContentsMargins(24, 4, 24, 4);
    row->setSpacing(8);
    // This stretch stays the last item and pushes the chips to the left. The rebuild methods
    // insert at count() - 1 to keep it there.
    row->addStretch();
    area->setWidget(*host);
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return area;
}

void clearRow(QWidget* host, QList<QPushButton*>& chips)
{
    // Out of the row at once: the new chips take their places before the old ones are deleted.
    for (QPushButton* chip : chips) {
        chip->hide();
        host->layout()->removeWidget(chip);
        // Deleted later and not at once, because a rebuild usually runs inside the clicked signal
        // of one of these very chips, and the sender and its captured label or tenant must survive
        // until that call returns.
        chip->deleteLater();
    }
    chips.clear();
}

} // namespace

// Builds the whole page and connects the cart, but neither loads data nor touches the window. Both
// wait for the first show, when the page sits in its final window.
SelfOrderScreen::SelfOrderScreen(ProviderContainer& container, qint64 branchId, const QString& branchName, QWidget* parent)
    : QWidget(parent), m_container(container), m_branchId(branchId), m_branchName(branchName)
{
    setObjectName(QStringLiteral("SelfOrderScreen"));
    setWindowTitle(kioskText("kioskTitle"));
    setAccessibleName(kioskText("kioskTitle"));
    // No back control, and Escape or the back button do not leave: only the password does.
    PageHeader::setLeavable(this, false);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("SelfOrderScreen { background: %1; }").arg(AppTheme::colorName(AppColors::scaffoldBackground)));
    m_images = container.read(networkImageCacheProvider);

    m_body = new QHBoxLayout(this);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);

    auto* menu = new QWidget(this);
    menu->setObjectName(QStringLiteral("kioskMenuArea"));
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(menu, column);
    m_tenantRow = chipRow(menu, &m_tenantHost, kioskText("kioskTenants"));
    // Both chip rows start hidden, and their rebuild methods show them once there is something to
    // choose.
    m_tenantRow->hide();
    column->addWidget(m_tenantRow);
    m_categoryRow = chipRow(menu, &m_categoryHost, kioskText("kioskCategories"));
    m_categoryRow->hide();
    column->addWidget(m_categoryRow);

    auto* content = new QWidget(menu);
    m_content = new QStackedLayout(content);
    m_busy = makeBusyPage(kioskText("kioskLoading"));
    m_busy->setParent(content);
    // The task returned by _addToCart is dropped and the coroutine runs on by itself, which is why
    // it guards its own access to the page after waiting.
    m_grid = new ProductGrid(m_images, [this](const product::Product& p) { _addToCart(p); }, content);
    m_content->addWidget(m_busy);
    m_content->addWidget(m_grid);
    column->addWidget(content, 1);

    // The narrow layout's bar: the order so far and the way into it.
    m_bottomBar = new QFrame(menu);
    m_bottomBar->setObjectName(QStringLiteral("kioskBottomBar"));
    m_bottomBar->setAttribute(Qt::WA_StyledBackground);
    m_bottomBar->setStyleSheet(QStringLiteral("QFrame#kioskBottomBar { background: white; border-top: 1px solid #E5E7EB; }"));
    auto* bar = new QHBoxLayout(m_bottomBar);
    bar->setContentsMargins(24, 12, 24, 12);
    auto* texts = new QVBoxLayout;
    auto* mine = new QLabel(kioskText("kioskMyOrder"), m_bottomBar);
    mine->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    m_barTotal = new QLabel(m_bottomBar);
    m_barTotal->setObjectName(QStringLiteral("kioskBarTotal"));
    m_barTotal->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    texts->addWidget(mine);
    texts->addWidget(m_barTotal);
    bar->addLayout(texts);
    m_barCount = new QLabel(m_bottomBar);
    m_barCount->setObjectName(QStringLiteral("kioskBarCount"));
    m_barCount->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 10px; padding: 2px 10px;"
                                             " font-weight: 600;")
                                  .arg(AppTheme::colorName(kKioskAccent)));
    bar->addWidget(m_barCount);
    bar->addStretch();
    auto* view = new QPushButton(kioskText("kioskViewCart"), m_bottomBar);
    view->setObjectName(QStringLiteral("kioskViewCartButton"));
    view->setMinimumHeight(kKioskTouch + 4);
    view->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 14px;"
                                       " padding: 0 24px; font-weight: 700; }")
                            .arg(AppTheme::colorName(kKioskAccent)));
    connect(view, &QPushButton::clicked, this, [this] {
        // The sheet works on the same cart object as the sidebar, so nothing has to be copied back
        // when it closes.
        showCartBottomSheet(this, m_cart, m_images, [this] { _showCheckout(); }, [this] { _clearCart(); });
    });
    bar->addWidget(view);
    column->addWidget(m_bottomBar);

    m_sidebar = new CartSidebar(m_cart, m_images, [this] { _clearCart(); }, [this] { _showCheckout(); }, this);
    m_sidebar->setAttribute(Qt::WA_StyledBackground);
    m_sidebar->setStyleSheet(QStringLiteral("CartSidebar { background: #F3F4F6; border-left: 1px solid #E5E7EB; }"));
    // Exactly a quarter beside three quarters, whatever the panels would like.
    menu->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_sidebar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A quarter of a small till screen cannot hold the total and "Checkout": the panel keeps
    // this much and the menu takes the rest.
    m_sidebar->setMinimumWidth(kSidebarMinWidth);
    m_body->addWidget(menu, 3);
    m_body->addWidget(m_sidebar, 1);

    connect(&m_cart, &KioskCart::changed, this, &SelfOrderScreen::refreshBottomBar);
    // A placed order kept for a payment retry belongs to the cart it was made from. Once the cart
    // changes, also by being cleared, it no longer matches and must not be offered for payment
    // again.
    connect(&m_cart, &KioskCart::changed, this, [this] { forgetKioskPlacedOrder(m_container, m_placed); });
    // The store's or branch's taxes and fee price the order as the back office books it.
    m_cart.setUser(m_container.read(currentUserProvider));
    // Prices depend on the user's store and branch settings, so a later change of the user is
    // handed to the cart as well.
    m_container.listen(currentUserProvider, this, [this] { m_cart.setUser(m_container.read(currentUserProvider)); });
    refreshLoading();
    refreshBottomBar();
}

SelfOrderScreen::~SelfOrderScreen()
{
    *m_alive = false;
    // The filter sits on the application object and would otherwise go on seeing events while this
    // page is taken apart.
    qApp->removeEventFilter(this);
    if (m_idleWarn)
        m_idleWarn->cancel();
    if (m_idleReset)
        m_idleReset->cancel();
    // The warning is a child of the kiosk window and not of this page, so it would outlive the
    // page. If it was not created or is already gone, the pointer is null and the delete does
    // nothing.
    delete m_idleWarning.data();
    // Every way of closing the kiosk gives the window back.
    _exitKioskMode();
}

void SelfOrderScreen::buildHeader(QWidget* menu, QLayout* into)
{
    auto* header = new QWidget(menu);
    header->setObjectName(QStringLiteral("kioskHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 16, 16, 8);
    row->setSpacing(12);
    auto* icon = new QLabel(header);
    icon->setPixmap(appIconBadge(AppIcon::Store, QColor(kKioskAccent), 48));
    row->addWidget(icon);
    auto* names = new QVBoxLayout;
    // A long branch name is cut with "…" rather than clipped at the exit button.
    auto* branch = new ElidedLabel(header);
    branch->setFullText(m_branchName);
    branch->setObjectName(QStringLiteral("kioskBranchName"));
    branch->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700;"));
    auto* subtitle = new QLabel(kioskText("kioskTitle"), header);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    names->addWidget(branch);
    names->addWidget(subtitle);
    // The names take the spare width, while the exit button keeps its fixed touch size at the
    // right edge.
    row->addLayout(names, 1);
    m_exit = new QToolButton(header);
    m_exit->setObjectName(QStringLiteral("kioskExitButton"));
    m_exit->setIcon(appIcon(AppIcon::Close, QColor(AppColors::textSecondary), 28));
    m_exit->setIconSize(QSize(28, 28));
    m_exit->setFixedSize(kKioskTouch, kKioskTouch);
    m_exit->setToolTip(kioskText("kioskExitTooltip"));
    m_exit->setAccessibleName(kioskText("kioskExitTooltip"));
    m_exit->setAutoRaise(true);
    connect(m_exit, &QToolButton::clicked, this, [this] { _handleExit(); });
    row->addWidget(m_exit);
    into->addWidget(header);
}

void SelfOrderScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, for example after being hidden behind another page. Kiosk
    // mode, the filter and the loading must start once.
    if (m_started)
        return;
    m_started = true;
    _enterKioskMode();
    // Every touch or key anywhere in the app keeps the customer's order; none for a while gives
    // the kiosk back to the next customer. The window manager's close comes here too.
    qApp->installEventFilter(this);
    // Starts the idle timers without waiting for a first touch.
    noteActivity();
    _loadData();
    // Runs beside the menu loading: each of the two coroutines returns here at its first wait, so
    // a slow status check does not hold up the menu.
    _reportInterruptedPayment();
}

// The preference is read at each call, so a new value applies from the next touch. A stored 45
// gives 45000 ms; 10, or text that is no number, gives the default.
int SelfOrderScreen::idleTimeoutMs() const
{
    bool ok = false;
    const int seconds = m_container.read(preferencesProvider)->value(QLatin1String(kKioskIdlePreference)).toInt(&ok);
    // Less than half a minute would reset a customer still reading the menu.
    return (ok && seconds >= 30 ? seconds : kDefaultIdleSeconds) * 1000;
}

// The hidden warning is kept for reuse, so an existing object alone does not mean it shows;
// callers get null unless it is visible.
QWidget* SelfOrderScreen::idleWarning() const
{
    return m_idleWarning && m_idleWarning->isVisible() ? m_idleWarning.data() : nullptr;
}

// Input events are observed and passed on, so a touch that counts as activity still reaches its
// button. Just the close of the kiosk window is swallowed, and only while kiosk mode is on: after
// _exitKioskMode() the window closes normally.
bool SelfOrderScreen::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Close:
        // Alt+F4 or the window's close: a kiosk is left only through its password.
        if (m_kioskModeOn && watched == m_kioskWindow.data()) {
            event->ignore();
            // Pressing Alt+F4 repeatedly must not stack a second password dialog on the open one.
            if (!m_askingExit)
                _handleExit();
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
    case QEvent::Wheel:
        // Qt delivers input to the window object first and then to widgets, where an ignored event
        // also climbs to the parents. Non-widget receivers are skipped, and the repeats do no harm
        // because noteActivity() merely restarts the timers.
        if (watched->isWidgetType())
            noteActivity();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Tells whether there is something to reset: cart lines, a category other than the whole menu, a
// visible dialog or an open sheet. The idle warning is left out, or its own presence would count
// as a customer. An empty label is the state before the categories have loaded and counts as
// nothing chosen.
bool SelfOrderScreen::hasCustomerState() const
{
    if (!m_cart.lines().isEmpty())
        return true;
    if (!m_selectedLabel.isEmpty() && m_selectedLabel != kioskText("kioskAllMenu"))
        return true;
    const QWidget* top = m_kioskWindow ? m_kioskWindow.data() : window();
    for (const QDialog* dialog : top->findChildren<QDialog*>())
        if (dialog->isVisible() && dialog != m_idleWarning.data())
            return true;
    for (const ModalBottomSheet* sheet : top->findChildren<ModalBottomSheet*>())
        if (sheet->isVisible() && !sheet->isFinished())
            return true;
    return false;
}

// Hides the warning and restarts both timers from zero. The warning is due kIdleWarningMs before
// the reset, and the delay is held at 0 if the timeout were shorter than that. The timeout is read
// once, so both timers are based on the same value.
void SelfOrderScreen::noteActivity()
{
    hideIdleWarning();
    if (m_idleWarn)
        m_idleWarn->cancel();
    if (m_idleReset)
        m_idleReset->cancel();
    const int timeout = idleTimeoutMs();
    m_idleWarn = appClock().singleShot(std::max(0, timeout - kIdleWarningMs), this, [this] {
        const QWidget* top = m_kioskWindow ? m_kioskWindow.data() : window();
        // While a payment dialog is up no warning is shown; the reset timer keeps running and
        // decides for itself when it fires.
        for (const auto* paying : top->findChildren<self_order::KioskPaymentDialog*>())
            if (paying->isVisible())
                return;
        if (hasCustomerState())
            showIdleWarning();
    });
    m_idleReset = appClock().singleShot(timeout, this, [this] {
        // A customer paying on their phone touches nothing here, nor while the order goes out:
        // the payment has its own expiry, and the wait starts again after it.
        const QWidget* top = m_kioskWindow ? m_kioskWindow.data() : window();
        for (const auto* paying : top->findChildren<self_order::KioskPaymentDialog*>())
            if (paying->isVisible()) {
                // This replaces the timer whose callback is running, so the callback returns
                // straight after it.
                noteActivity();
                return;
            }
        for (const CheckoutDialog* checkout : top->findChildren<CheckoutDialog*>())
            if (checkout->isVisible() && checkout->isSubmitting()) {
                noteActivity();
                return;
            }
        // On an untouched kiosk nothing happens. In either case the timers are not started again
        // here: the next touch does that, so an idle kiosk rests.
        if (hasCustomerState())
            _returnToStart();
    });
}

// The notice is built on first use and then shown again. Its text names the full warning time and
// is not counted down.
void SelfOrderScreen::showIdleWarning()
{
    QWidget* top = m_kioskWindow ? m_kioskWindow.data() : window();
    // m_idleWarning becomes null by itself if the window deletes the notice, and the next warning
    // then builds a new one.
    if (!m_idleWarning) {
        // A window of its own, so it shows over the checkout and the payment dialogs too.
        auto* notice = new QDialog(top, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        notice->setObjectName(QStringLiteral("kioskIdleWarning"));
        notice->setModal(false);
        notice->setWindowTitle(kioskText("kioskIdleTitle"));
        notice->setAccessibleName(kioskText("kioskIdleTitle"));
        notice->setStyleSheet(QStringLiteral("QDialog#kioskIdleWarning { background: white; border: 2px solid %1; "
                                             "border-radius: 16px; }")
                                  .arg(AppTheme::colorName(kKioskAccent)));
        auto* layout = new QVBoxLayout(notice);
        layout->setContentsMargins(32, 24, 32, 24);
        auto* title = new QLabel(kioskText("kioskIdleTitle"), notice);
        title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700;"));
        title->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
        auto* text = new QLabel(kioskText("kioskIdleMessage").arg(kIdleWarningMs / 1000), notice);
        text->setObjectName(QStringLiteral("kioskIdleText"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        auto* stay = new QPushButton(kioskText("kioskIdleStay"), notice);
        stay->setObjectName(QStringLiteral("kioskIdleStay"));
        stay->setMinimumHeight(kKioskTouch);
        stay->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 14px;"
                                           " padding: 0 24px; font-weight: 700; }")
                                .arg(AppTheme::colorName(kKioskAccent)));
        // The press itself counts as a touch; the button only gives it a place.
        layout->addWidget(stay);
        m_idleWarning = notice;
    }
    // The size has to be settled before the move, which uses the notice's own centre. For a window
    // of 1000 by 800 at the origin and a notice of 400 by 200, the centres (499,399) and (199,99)
    // give the position (300,300).
    m_idleWarning->adjustSize();
    m_idleWarning->move(top->geometry().center() - m_idleWarning->rect().center());
    m_idleWarning->show();
    m_idleWarning->raise();
}

void SelfOrderScreen::hideIdleWarning()
{
    if (m_idleWarning)
        m_idleWarning->hide();
}

// Brings the page back to what the next customer should find: dialogs and sheets closed, cart
// empty, the whole menu chosen and scrolled to the top. The loaded menu and the chosen tenant stay
// as they are.
void SelfOrderScreen::_returnToStart()
{
    hideIdleWarning();
    // The newest first: a payment dialog goes before the checkout it stands on.
    QWidget* top = m_kioskWindow ? m_kioskWindow.data() : window();
    // The visible dialogs are collected first and turned round by prepending. Visibility is tested
    // again before each rejection, since closing one dialog may already have closed another.
    QList<QDialog*> open;
    for (QDialog* dialog : top->findChildren<QDialog*>())
        if (dialog->isVisible() && dialog != m_idleWarning.data())
            open.prepend(dialog);
    for (QDialog* dialog : std::as_const(open))
        if (dialog->isVisible())
            dialog->reject();
    // The unit choice and the cart sheet of a narrow kiosk are sheets, not dialogs.
    for (ModalBottomSheet* sheet : top->findChildren<ModalBottomSheet*>())
        if (sheet->isVisible() && !sheet->isFinished())
            sheet->dismiss();
    // Comes after the checkout has been closed, so the dialog does not see its cart emptied while
    // it is open.
    _clearCart();
    // Before the categories have loaded there are no chips to reset, and an unchanged choice needs
    // no rebuild.
    if (!m_labels.isEmpty() && m_selectedLabel != kioskText("kioskAllMenu"))
        selectCategory(kioskText("kioskAllMenu"));
    m_grid->view()->scrollToTop();
}

// A kiosk stopped (killed, a power cut) while a customer's QRIS payment was awaited leaves a
// note; the next opening says what became of that order, so staff can settle it with the customer.
QCoro::Task<> SelfOrderScreen::_reportInterruptedPayment()
{
    // Reads the stored note, asks for the order's status and shows the outcome in a snack bar. The
    // note is removed once an answer came, so a finished case is reported one time.
    const std::shared_ptr<Preferences> prefs = m_container.read(preferencesProvider);
    const QVariant stored = prefs->value(QLatin1String(kKioskPendingPaymentPreference));
    if (!stored.isValid())
        co_return;
    const QJsonObject note = QJsonDocument::fromJson(stored.toString().toUtf8()).object();
    const QString transactionId = note.value(QLatin1String("transaction_id")).toString();
    const std::optional<QString> token = m_container.read(authTokenProvider);
    // Text that is not valid JSON yields an empty object and so an empty id as well. Such a note
    // cannot be asked about and would come up at each opening, so it is dropped.
    if (transactionId.isEmpty()) {
        prefs->remove(QLatin1String(kKioskPendingPaymentPreference));
        co_return;
    }
    // Without a signed-in token the question cannot be asked; the note stays for a later opening.
    if (!token)
        co_return;
    QPointer<SelfOrderScreen> self(this);
    const std::shared_ptr<const bool> containerAlive = m_container.aliveFlag();
    std::shared_ptr<OrderRepository> orders = m_container.read(orderRepositoryProvider);
    auto asking = orders->checkOrderStatus(*token, transactionId);
    const std::optional<QString> status = co_await std::move(asking);
    // The page and the container can go away separately during the wait, and the lines below need
    // both.
    if (!self || !*containerAlive)
        co_return;
    const QString number = orderNumberText(transactionId);
    const QString total = CurrencyFormatter::format(note.value(QLatin1String("total")).toDouble());
    QString text;
    if (!status) {
        // Asked again at the next opening.
        text = kioskText("kioskInterruptedUnknown").arg(number, total);
    } else {
        prefs->remove(QLatin1String(kKioskPendingPaymentPreference));
        // Any status other than "paid" is reported as unpaid. The two-argument arg() fills both
        // places in one pass, so a percent sign inside the order number is not taken for a
        // placeholder.
        text = kioskText(*status == QLatin1String("paid") ? "kioskInterruptedPaid" : "kioskInterruptedUnpaid").arg(number, total);
    }
    SnackBarOptions options;
    options.text = text;
    // Half a minute, far longer than the 2 seconds of the customer notices, as staff have to
    // notice it and note the order.
    options.durationMs = 30000;
    options.actionLabel = kioskText("kioskOk");
    options.onAction = [] {};
    if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(options);
}

// Remembers the window it changes, because the page's own window() may be a different one when the
// mode is left. The flag is set last and arms both the close guard and the way back.
void SelfOrderScreen::_enterKioskMode()
{
    const std::shared_ptr<KioskWindowMode> mode = m_container.read(kioskWindowModeProvider);
    QWidget* top = window();
    m_kioskWindow = top;
    mode->setImmersiveSystemUi(top, true);
    mode->setFullScreen(top, true);
    mode->setTitleBarHidden(top, true);
    m_kioskModeOn = true;
}

void SelfOrderScreen::_exitKioskMode()
{
    // Both the password exit and the destructor come here; the flag makes the second call do
    // nothing. With the container gone the window service cannot be read, so the window is left
    // alone.
    if (!m_kioskModeOn || !*m_container.aliveFlag())
        return;
    m_kioskModeOn = false;
    const std::shared_ptr<KioskWindowMode> mode = m_container.read(kioskWindowModeProvider);
    // The window it was entered on: a page on its way out may already be off its stack.
    QWidget* top = m_kioskWindow ? m_kioskWindow.data() : window();
    mode->setImmersiveSystemUi(top, false);
    mode->setFullScreen(top, false);
    mode->setTitleBarHidden(top, false);
}

// In a food court the menu is read for the chosen tenant. Elsewhere, or when no tenant could be
// loaded, the kiosk's own branch is used.
qint64 SelfOrderScreen::_activeBranchId() const
{
    if (m_foodCourt && m_selectedTenant)
        return m_selectedTenant->id();
    return m_branchId;
}

// Compares category names with the chip's label, not ids. A product without a category therefore
// appears in the whole menu and under no chip.
QList<product::Product> SelfOrderScreen::_filteredProducts() const
{
    if (m_selectedLabel.isEmpty() || m_selectedLabel == kioskText("kioskAllMenu"))
        return m_products;
    QList<product::Product> out;
    for (const product::Product& p : m_products) {
        if (p.categoryName() && *p.categoryName() == m_selectedLabel)
            out.append(p);
    }
    return out;
}

// Loads in a fixed order, because the tenant decides which branch the categories and products are
// read for. It runs on the first show and again when another tenant is chosen, with the busy page
// covering the grid until the end.
QCoro::Task<> SelfOrderScreen::_loadData()
{
    const std::shared_ptr<const bool> guard = m_alive;
    const std::shared_ptr<const bool> containerAlive = m_container.aliveFlag();
    m_loading = true;
    refreshLoading();

    const std::optional<User>& user = m_container.read(currentUserProvider);
    // The user reference is read before the first wait and not used after it, so a change of the
    // user meanwhile does no harm.
    m_foodCourt = user && user->store() && user->store()->systemType() == QLatin1String("food_court");
    if (m_foodCourt) {
        std::shared_ptr<BranchRepository> branches = m_container.read(branchRepositoryProvider);
        QCoro::Task<Result<QList<Branch>>> reading = branches->getBranches();
        const Result<QList<Branch>> list = co_await std::move(reading);
        if (!*guard || !*containerAlive)
            co_return;
        if (!list) {
            // A failed tenant list does not stop the loading: with no tenant chosen, the kiosk's
            // own branch supplies the menu.
            qDebug().noquote() << "Failed to load tenants: " + list.error();
        } else {
            m_tenants = *list;
            // The first tenant is chosen just when none is yet, so a reload after a tap keeps the
            // customer's choice.
            if (!m_tenants.isEmpty() && !m_selectedTenant)
                m_selectedTenant = m_tenants.first();
        }
        rebuildTenantChips();
    }
    {
        QCoro::Task<> categories = _loadCategories(containerAlive);
        co_await std::move(categories);
        if (!*guard || !*containerAlive)
            co_return;
    }
    {
        QCoro::Task<> products = _loadProducts(containerAlive);
        co_await std::move(products);
        if (!*guard || !*containerAlive)
            co_return;
    }
    // Cleared even if categories or products could not be read, so the busy page gives way to the
    // grid with whatever is held.
    m_loading = false;
    refreshLoading();
    refreshGrid();
    emit loadFinished();
}

QCoro::Task<> SelfOrderScreen::_loadCategories(std::shared_ptr<const bool> containerAlive)
{
    const std::shared_ptr<const bool> guard = m_alive;
    std::shared_ptr<CategoryRepository> repo = m_container.read(categoryRepositoryProvider);
    QCoro::Task<Result<RecordList<product::Category>>> reading = repo->getCategories(_activeBranchId());
    const Result<QList<product::Category>> categories = co_await std::move(reading);
    // On an error the earlier labels and chips stay.
    if (!*guard || !*containerAlive || !categories)
        co_return;
    QStringList labels{kioskText("kioskAllMenu")};
    for (const product::Category& c : *categories)
        labels.append(c.name());
    m_labels = labels;
    // A choice that exists in the new list is kept; otherwise, as on the first load when the label
    // is empty, the whole menu is chosen. This has to happen before the chips are rebuilt, since
    // they draw their state from it.
    if (!m_labels.contains(m_selectedLabel))
        m_selectedLabel = kioskText("kioskAllMenu");
    rebuildCategoryChips();
}

// Reads the active branch's self-order products and adds their stock figures from the local
// database. If the product read fails, the earlier list stays.
QCoro::Task<> SelfOrderScreen::_loadProducts(std::shared_ptr<const bool> containerAlive)
{
    const std::shared_ptr<const bool> guard = m_alive;
    std::shared_ptr<ProductRepository> repo = m_container.read(productRepositoryProvider);
    ProductFilter filter;
    filter.branchId = _activeBranchId();
    filter.selfOrderOnly = true;
    QCoro::Task<Result<product::ProductRows>> reading = repo->getProducts(filter);
    const Result<product::ProductRows> products = co_await std::move(reading);
    if (!*guard || !*containerAlive || !products)
        co_return;
    // The catalogue's reads carry no stock figure: the rows' own figures are read once per load.
    QHash<qint64, double> stock;
    std::shared_ptr<AppDatabase> db = m_container.read(databaseProvider);
    QCoro::Task<Result<QList<database::QueryRow>>> stockTask =
        db->select(QStringLiteral("SELECT \"id\", \"stock_quantity\" FROM \"products\" WHERE \"stock_quantity\" IS NOT NULL"));
    const Result<QList<database::QueryRow>> rows = co_await std::move(stockTask);
    if (!*guard || !*containerAlive)
        co_return;
    // A failed stock read is tolerated: the products are then listed as the repository gave them.
    if (rows) {
        for (const database::QueryRow& row : *rows)
            stock.insert(row.value(0).toInt(), row.value(1).toDouble());
    }
    QList<product::Product> list;
    list.reserve(products->size());
    for (const product::Product p : *products) {
        const auto found = stock.constFind(p.id());
        // Rows without a figure were left out by the query, so a product missing from the hash is
        // passed on unchanged and not set to zero. With 3 stored for product 7, its copy gets a
        // stock quantity of 3.
        if (found == stock.constEnd()) {
            list.append(p);
            continue;
        }
        product::ProductFields f = p.fields();
        f.stockQuantity = found.value();
        list.append(product::Product(std::move(f)));
    }
    // Replaced in one step after the last wait, so the grid cannot be filled from a half-built
    // list.
    m_products = std::move(list);
}

// Refuses what a customer cannot order alone, then asks for the product's units and either opens
// the unit sheet or adds the product directly. The product is taken by value because the coroutine
// still needs it after the caller has returned.
QCoro::Task<> SelfOrderScreen::_addToCart(product::Product product)
{
    const std::shared_ptr<const bool> guard = m_alive;
    const std::shared_ptr<const bool> containerAlive = m_container.aliveFlag();
    if (kioskIsSoldOut(product)) {
        showSnack(kioskText("kioskSoldOut"), AppColors::error);
        co_return;
    }
    // Serial and batch numbers are not chosen on this screen, so these products are sent to the
    // cashier before any read is made.
    if (product.hasSerialNumber() || product.hasBatchNumber()) {
        showSnack(kioskText("kioskOrderAtCashier"), kKioskScreenOrange);
        co_return;
    }
    std::shared_ptr<ProductRepository> repo = m_container.read(productRepositoryProvider);
    QCoro::Task<Result<QList<ProductUnit>>> reading = repo->getProductUnits(product.id());
    const Result<QList<ProductUnit>> units = co_await std::move(reading);
    // The customer may have been taken to another page during the read; a sheet or a new cart line
    // would then come out of nowhere.
    if (!*guard || !*containerAlive || !isPageStillShown(this))
        co_return;
    // A failed read is treated like a product without units: it is added with no unit.
    if (units && !units->isEmpty()) {
        QPointer<SelfOrderScreen> self(this);
        showUnitSelectionSheet(
            this,
            [self, product](ProductUnit unit) {
                if (self)
                    self->_addItemToList(product, unit);
            },
            product, *units);
        co_return;
    }
    _addItemToList(product);
}

// One cart line stands for one product and unit pair. With 2 of product 5 and no unit in the cart,
// another without a unit makes 3, while the same product with a unit starts a line of its own. Two
// missing units compare as equal.
void SelfOrderScreen::_addItemToList(const product::Product& product, std::optional<ProductUnit> unit)
{
    QList<CartItem> lines = m_cart.lines();
    const std::optional<qint64> unitId = unit ? std::optional<qint64>(unit->id()) : std::nullopt;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].product().id() == product.id() && lines[i].unitId() == unitId) {
            CartItemChanges more;
            more.quantity = lines[i].quantity() + 1.0;
            lines[i] = lines[i].copyWith(more);
            // The edited copy goes back through setLines(), so the cart receives one complete new
            // list.
            m_cart.setLines(std::move(lines));
            return;
        }
    }
    lines.append(CartItem(product, 1.0, std::nullopt, std::nullopt, std::move(unit)));
    m_cart.setLines(std::move(lines));
}

void SelfOrderScreen::_clearCart()
{
    m_cart.setLines({});
}

// The success callback holds a guarded pointer because the dialog belongs to the window and may
// outlast this page. m_placed is handed in so that an order placed but not yet paid is found again
// when the checkout is reopened.
void SelfOrderScreen::_showCheckout()
{
    QPointer<SelfOrderScreen> self(this);
    auto* dialog = new CheckoutDialog(m_container, m_cart, m_branchId,
                                      [self] {
                                          if (!self)
                                              return;
                                          self->_clearCart();
                                          self->showSnack(kioskText("kioskOrderPlaced"), kKioskAccent);
                                      },
                                      m_placed, window());
    // The dialog reports success through its callback, so its result is not awaited.
    auto task = showDialog(dialog);
    Q_UNUSED(task);
}

// Asks for the password and leaves only when the dialog accepts. Both the exit button and a
// blocked window close lead here.
QCoro::Task<> SelfOrderScreen::_handleExit()
{
    QPointer<SelfOrderScreen> self(this);
    const std::shared_ptr<const bool> containerAlive = m_container.aliveFlag();
    const std::optional<User>& user = m_container.read(currentUserProvider);
    // With nobody signed in there is no account whose password could be checked, and asking would
    // lock the kiosk for good.
    if (!user) {
        _exitKioskMode();
        // Pops only when this page is on top, so a page lying above it is not removed by mistake.
        if (Navigator* nav = navigatorHolding(this); nav && nav->top() == this)
            nav->pop();
        co_return;
    }
    m_askingExit = true;
    // The failure state belongs to the page and not to the dialog, so closing and reopening the
    // dialog does not discard it.
    auto* dialog = new KioskExitDialog(m_container, user->username(), m_exitFailures, window());
    QCoro::Task<int> asking = showDialog(dialog);
    const int answer = co_await std::move(asking);
    // Reset after a cancel as well, or a later window close would no longer bring up the question.
    if (self)
        m_askingExit = false;
    if (!self || !*containerAlive || answer != QDialog::Accepted)
        co_return;
    // The window is restored while the page still stands in it; the destructor's later call then
    // finds nothing to do.
    _exitKioskMode();
    if (Navigator* nav = navigatorHolding(this); nav && nav->top() == this)
        nav->pop();
}

// Filters the products already held and reads nothing, so it answers at once and can be used while
// the menu is loading.
void SelfOrderScreen::selectCategory(const QString& label)
{
    m_selectedLabel = label;
    rebuildCategoryChips();
    refreshGrid();
}

// Changing the tenant reloads categories and products but leaves the cart alone, so lines from
// several tenants can stand in one order.
void SelfOrderScreen::selectTenant(const Branch& tenant)
{
    if (m_selectedTenant && m_selectedTenant->id() == tenant.id()) {
        // A checkable button has already toggled itself by the time its click arrives, so the chip
        // must be set back.
        rebuildTenantChips();  // a click on the chosen chip leaves it chosen
        return;
    }
    m_selectedTenant = tenant;
    rebuildTenantChips();
    _loadData();
}

void SelfOrderScreen::rebuildTenantChips()
{
    clearRow(m_tenantHost, m_tenantChips);
    const bool shown = m_foodCourt && !m_tenants.isEmpty();
    m_tenantRow->setVisible(shown);
    if (!shown)
        return;
    auto* row = static_cast<QHBoxLayout*>(m_tenantHost->layout());
    for (const Branch& tenant : m_tenants) {
        auto* chip = new QPushButton(tenant.name(), m_tenantHost);
        chip->setObjectName(QStringLiteral("kioskTenantChip"));
        chip->setMinimumHeight(kKioskTouch);
        chip->setCheckable(true);
        const bool selected = m_selectedTenant && m_selectedTenant->id() == tenant.id();
        chip->setChecked(selected);
        chip->setStyleSheet(chipStyle(selected, false));
        // The tenant is captured by value, since m_tenants can be replaced by a later load while
        // the chip exists.
        connect(chip, &QPushButton::clicked, this, [this, tenant] { selectTenant(tenant); });
        // In front of the closing stretch: with the stretch alone count() is 1 and the first chip
        // goes to 0, the next to 1.
        row->insertWidget(row->count() - 1, chip);
        m_tenantChips.append(chip);
    }
}

void SelfOrderScreen::rebuildCategoryChips()
{
    clearRow(m_categoryHost, m_categoryChips);
    // The label list starts with the whole-menu entry, so a single label means there is no
    // category to filter by and the row stays hidden.
    const bool shown = m_labels.size() >= 2;
    m_categoryRow->setVisible(shown);
    if (!shown)
        return;
    auto* row = static_cast<QHBoxLayout*>(m_categoryHost->layout());
    for (const QString& label : m_labels) {
        auto* chip = new QPushButton(label, m_categoryHost);
        chip->setObjectName(QStringLiteral("kioskCategoryChip"));
        chip->setMinimumHeight(kKioskTouch);
        chip->setCheckable(true);
        const bool selected = label == m_selectedLabel;
        chip->setChecked(selected);
        chip->setStyleSheet(chipStyle(selected, true));
        connect(chip, &QPushButton::clicked, this, [this, label] { selectCategory(label); });
        row->insertWidget(row->count() - 1, chip);
        m_categoryChips.append(chip);
    }
}

void SelfOrderScreen::refreshGrid()
{
    m_grid->setProducts(_filteredProducts());
}

// The cast gives both branches of the choice the same pointer type.
void SelfOrderScreen::refreshLoading()
{
    m_content->setCurrentWidget(m_loading ? m_busy : static_cast<QWidget*>(m_grid));
}

// Called for cart changes and for width changes, as both decide whether the bar shows: it needs a
// narrow page and at least one line in the cart.
void SelfOrderScreen::refreshBottomBar()
{
    m_barTotal->setText(CurrencyFormatter::format(m_cart.total()));
    m_barCount->setText(order_texts::decimalText(m_cart.itemCount()) + kioskText("kioskItems"));
    m_bottomBar->setVisible(!m_wide && !m_cart.lines().isEmpty());
}

void SelfOrderScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

// A page exactly kWideFrom wide already gets the sidebar. Below that the sidebar is hidden and the
// bottom bar leads to the cart instead, so the two are not shown together.
void SelfOrderScreen::applyWidth()
{
    m_wide = width() >= kWideFrom;
    m_sidebar->setVisible(m_wide);
    refreshBottomBar();
}

void SelfOrderScreen::showSnack(const QString& text, QRgb color)
{
    SnackBarOptions options;
    options.text = text;
    options.background = QColor(color);
    // The colour also decides the kind of message: the error colour makes it an error, other
    // colours make it information.
    options.kind = color == AppColors::error ? SnackBarKind::Error : SnackBarKind::Info;
    options.durationMs = 2000;
    if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(this)) {
        // The current message is removed first, so repeated taps on a sold-out product show the
        // newest notice at once and do not queue up behind older ones.
        messenger->hideCurrentSnackBar();
        messenger->showSnackBar(options);
    }
}
