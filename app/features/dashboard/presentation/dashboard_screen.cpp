/*
 * Shows the main screen of the signed-in user and decides between three views: the terms, a
 * sign-out view when no destination is available, and the main view with its navigation and pages.
 * rebuild() is the centre: it reads the user, derives the destinations and brings pages, buttons
 * and subscriptions in line with them, again on a change of user or width class. The list of
 * destinations, the buttons (when there are any) and the content stack share one index order, on
 * which selection and badges rely. Shift, kitchen count and server status arrive through listeners
 * that update the existing widgets without a rebuild.
 */
#include "features/dashboard/presentation/dashboard_screen.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/services/server_status.h"
#include "core/theme/app_theme.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/first_paint.h"
#include "core/widgets/navigator.h"
#include "core/widgets/responsive_layout.h"
#include "core/widgets/snack_bar.h"
#include "features/accounting/presentation/accounting_screen.h"
#include "features/admin/presentation/admin_dashboard_screen.h"
#include "features/auth/models/user.h"
#include "features/auth/presentation/terms_acceptance_screen.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/effective_settings.h"
#include "features/cart/presentation/cart_screen.h"
#include "features/dashboard/presentation/dashboard_tab.h"
#include "features/dashboard/presentation/screen_support.h"
#include "features/auth/presentation/sign_out_question.h"
#include "features/kitchen/presentation/kitchen_screen.h"
#include "features/kitchen/providers/kitchen_providers.h"
#include "features/onboarding/data/onboarding_provider.h"
#include "features/onboarding/presentation/setup_wizard_screen.h"
#include "features/product/presentation/product_list_screen.h"
#include "features/product/providers/upload_refusal_provider.h"
#include "features/product/providers/product_sync_provider.h"
#include "features/reports/presentation/reports_screen.h"
#include "features/settings/presentation/settings_hub.h"
#include "features/shift/presentation/shift_management_screen.h"
#include "features/shift/providers/shift_providers.h"
#include "l10n/app_localizations.h"

namespace {

// Each row holds the key, the English text and the Indonesian text. The text of dashboardError
// ends in a space because the message is appended directly to it.
const L10nTable dashboardTexts({
    {"dashboardTitle", "Quorvel POS", "Quorvel POS"},
    {"dashboardOnline", "Online", "Daring (Online)"},
    {"dashboardOffline", "Offline", "Luring (Offline)"},
    {"dashboardCheckingServer", "Checking server status...", "Memeriksa status server..."},
    {"dashboardShiftRequired", "Shift Required", "Shift Diperlukan"},
    {"dashboardShiftRequiredText", "You must open a shift to access the POS",
     "Anda harus membuka shift untuk mengakses POS"},
    {"dashboardStartShift", "Start Shift", "Mulai Shift"},
    {"dashboardError", "Error: ", "Kesalahan: "},
    {"dashboardSessionError", "Session Error or No Access", "Kesalahan Sesi atau Tidak Ada Akses"},
    {"dashboardLogout", "Logout", "Logout"},
    {"dashboardLoading", "Loading", "Memuat"},
});

// Gives the text in the language current at the call. A widget that stores it keeps that wording
// until something sets it again.
QString tx(const char* key)
{
    return AppLocalizations::current().text(key);
}

constexpr QRgb kOnline = 0xFF10B981;
constexpr QRgb kOffline = 0xFFEF4444;

// The connection pill: a coloured dot and the state's word on a pale tint of the same colour.
class StatusChip : public QAbstractButton {
public:
    // Starts as offline; updateStatusChip() puts in the real state once the main view is built.
    explicit StatusChip(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("serverStatusChip"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setOnline(false);
    }
    void setOnline(bool online)
    {
        m_online = online;
        setText(tx(online ? "dashboardOnline" : "dashboardOffline"));
        setAccessibleName(QAbstractButton::text());
        // The two words differ in width, so the layout has to ask sizeHint() again. The repaint is
        // requested separately because the colour changes as well.
        updateGeometry();
        update();
    }
    bool isOnline() const { return m_online; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(chipFont());
        // Margin 12, dot 8 and gap 6 put the text at x = 26, the same position paintEvent() uses.
        // A word 40 pixels wide gives a chip of 78. Change both places together, or the text is
        // cut.
        return {12 + 8 + 6 + fm.horizontalAdvance(QAbstractButton::text()) + 12, fm.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = QColor::fromRgba(m_online ? kOnline : kOffline);
        QColor fill = color;
        fill.setAlphaF(0.1);
        QColor border = color;
        // paintEvent() draws the whole button itself, so no focus frame comes from the style; the
        // stronger border is the only sign of keyboard focus.
        border.setAlphaF(hasFocus() ? 1.0 : 0.5);
        // The half-pixel inset puts the one-pixel border on whole pixels and keeps its outer half
        // from being cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(12, height() / 2.0 - 4, 8, 8));
        p.setPen(color);
        p.setFont(chipFont());
        p.drawText(QRect(26, 0, width() - 26 - 8, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QAbstractButton::text());
    }

private:
    // Shared by sizeHint() and paintEvent(), so the text is measured in the font it is drawn with.
    static QFont chipFont()
    {
        QFont f(AppTheme::fontFamily());
        f.setPointSize(12);
        f.setBold(true);
        return f;
    }
    bool m_online = false;
};

// A destination button of the rail or the bottom bar, with an optional count badge.
class NavButton : public QToolButton {
public:
    // Keeps the icon's identifier and not a finished icon, since applySelection() draws it again
    // in another colour.
    NavButton(const NavigationItem& item, bool rail, QWidget* parent) : QToolButton(parent), m_icon(item.icon)
    {
        setObjectName(QStringLiteral("navButton"));
        setText(item.label);
        setAccessibleName(item.label);
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setCheckable(true);
        // Buttons under the same parent uncheck one another, and a click on the checked one leaves
        // it checked. This covers only the checked state; colours and weight come from
        // applySelection().
        setAutoExclusive(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setIconSize(QSize(24, 24));
        // Rail buttons have one fixed size, while those in the bottom bar share its width evenly
        // and only their height is fixed.
        if (rail) {
            setFixedSize(88, 68);
        } else {
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            setFixedHeight(64);
        }
        m_badge = new QLabel(this);
        m_badge->setObjectName(QStringLiteral("navBadge"));
        m_badge->setAlignment(Qt::AlignCenter);
        m_badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 9px;"
                                              " font-size: 11px; font-weight: 700; padding: 0 5px; }")
                                   .arg(QColor::fromRgba(AppColors::error).name()));
        m_badge->setFixedHeight(18);
        m_badge->hide();
        applySelection(false);
    }
    // Sets state, icon and style together. The icon is created in a single colour, so a style
    // sheet alone could not recolour it.
    void applySelection(bool selected)
    {
        setChecked(selected);
        const QColor color = QColor::fromRgba(selected ? AppColors::primary : AppColors::textSecondary);
        setIcon(appIcon(m_icon, color, 24));
        setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 12px; background: %1; color: %2;"
                                     " font-size: 12px; font-weight: %3; padding: 6px 2px; }"
                                     " QToolButton:focus { border: 2px solid %4; }"
                                     " QToolButton:hover { background: %5; }")
                          .arg(selected ? QStringLiteral("rgba(43,179,144,0.14)") : QStringLiteral("transparent"),
                               color.name(), selected ? QStringLiteral("700") : QStringLiteral("500"),
                               QColor::fromRgba(AppColors::primary).name(),
                               selected ? QStringLiteral("rgba(43,179,144,0.20)") : QStringLiteral("#F3F4F6")));
    }
    // A count of 0 hides the badge. The count also goes into the accessible name, as in "Label
    // (3)", and disappears from it again at 0.
    void setBadge(int count)
    {
        m_badge->setText(QString::number(count));
        m_badge->setVisible(count > 0);
        m_badge->adjustSize();
        // With the height of 18 and the radius of 9, one digit shows as a circle and a longer
        // number widens it to a pill.
        m_badge->setMinimumWidth(18);
        placeBadge();
        setAccessibleName(count > 0 ? QStringLiteral("%1 (%2)").arg(text()).arg(count) : text());
    }
    QLabel* badge() const { return m_badge; }

protected:
    // The badge is placed by hand and not by a layout, so it has to follow every change of width,
    // which matters for the stretching buttons of the bottom bar.
    void resizeEvent(QResizeEvent* event) override
    {
        QToolButton::resizeEvent(event);
        placeBadge();
    }

private:
    void placeBadge()
    {
        // At the top right of the icon.
        const int iconRight = width() / 2 + 12;
        // For a rail button of width 88 the centred icon of 24 ends at 56, so the badge starts at
        // 50 and overlaps the icon by 6 pixels.
        m_badge->move(iconRight - 6, 4);
        m_badge->raise();
    }
    AppIcon m_icon;
    QLabel* m_badge;
};

QLabel* centredLabel(const QString& s, QWidget* parent, int pixelSize, bool bold, QRgb color = AppColors::textPrimary)
{
    auto* label = new QLabel(s, parent);
    // The gate's error view puts a provider's message into such a label; as plain text, any markup
    // in it is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: %2; color: %3;")
                             .arg(pixelSize)
                             .arg(bold ? 700 : 400)
                             .arg(QColor::fromRgba(color).name()));
    return label;
}

} // namespace

// One destination's place in the content stack. Destinations behind the shift gate show the
// loading, error or shift-required view until the cashier has an open shift; the screen itself
// is created the first time it may be shown and kept across rebuilds.
class DashboardScreen::DestinationPage : public QStackedWidget {
public:
    enum class Gate { Open, Loading, Error, NoShift };

    // Only stores the two factories. No view exists until setGate() is called, so a page costs
    // little while its gate is closed.
    DestinationPage(Destination destination, std::function<QWidget*()> make, std::function<QWidget*()> makeShiftView,
                    QWidget* parent)
        : QStackedWidget(parent), m_destination(destination), m_make(std::move(make)),
          m_makeShiftView(std::move(makeShiftView))
    {
        setObjectName(QStringLiteral("destinationPage"));
    }
    Destination destination() const { return m_destination; }
    // The branch a kitchen page was made for; syncPages() compares it with the user's branch. It
    // stays empty for the other destinations.
    std::optional<qint64> branchId;

    // Each view is created on first need and then kept, so a change of gate only switches the
    // current widget. A shift that ends hides the screen without destroying it, and its state is
    // there again when a shift is opened.
    void setGate(Gate gate, const QString& error = QString())
    {
        switch (gate) {
        case Gate::Open:
            if (!m_screen) {
                m_screen = m_make();
                // The stack becomes the parent and thereby the owner of what the factory returned.
                addWidget(m_screen);
            }
            setCurrentWidget(m_screen);
            break;
        case Gate::Loading:
            if (!m_loading) {
                m_loading = new QWidget(this);
                m_loading->setObjectName(QStringLiteral("shiftLoadingView"));
                auto* l = new QVBoxLayout(m_loading);
                auto* bar = new QProgressBar(m_loading);
                // Equal limits of 0 turn the bar into a busy indicator without a percentage.
                bar->setRange(0, 0);
                bar->setTextVisible(false);
                bar->setFixedWidth(160);
                bar->setAccessibleName(tx("dashboardLoading"));
                l->addStretch();
                l->addWidget(bar, 0, Qt::AlignCenter);
                l->addStretch();
                addWidget(m_loading);
            }
            setCurrentWidget(m_loading);
            break;
        case Gate::Error:
            if (!m_error) {
                m_error = centredLabel(QString(), this, 16, false, AppColors::error);
                m_error->setObjectName(QStringLiteral("shiftErrorView"));
                addWidget(m_error);
            }
            // Set on every call, since the label is reused and a later error may read differently.
            m_error->setText(tx("dashboardError") + error);
            setCurrentWidget(m_error);
            break;
        case Gate::NoShift:
            if (!m_shiftView) {
                m_shiftView = m_makeShiftView();
                addWidget(m_shiftView);
            }
            setCurrentWidget(m_shiftView);
            break;
        }
    }
    QWidget* screen() const { return m_screen; }

private:
    Destination m_destination;
    std::function<QWidget*()> m_make;
    std::function<QWidget*()> m_makeShiftView;
    // The four views are null until their gate first applies, and setGate() uses that to decide
    // whether to build. They are children of this stack and go with it.
    QWidget* m_screen = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_shiftView = nullptr;
};

DashboardScreen::DashboardScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("DashboardScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_views = new QStackedWidget(this);
    layout->addWidget(m_views);

    // The server's price announcements are heard for as long as someone is signed in (this
    // screen exists exactly then); the listener checks the token on every announcement.
    (void)m_container.read(productSyncProvider);
    m_container.listen(currentUserProvider, this, [this] { rebuild(); });
    m_container.listen(serverStatusProvider, this, [this] { updateStatusChip(); });
    m_container.listen(needsOnboardingProvider, this, [this] { onOnboardingChanged(); });
    m_desktop = ResponsiveLayout::isDesktop(this);
    rebuild();
    // A value known at once (no request needed) arrived before the listener: look at it once
    // the screen is up.
    QMetaObject::invokeMethod(this, [this] { onOnboardingChanged(); }, Qt::QueuedConnection);
}

DashboardScreen::~DashboardScreen() = default;

// Two stacks lie inside each other: the content stack holds the pages, and a page holds its screen
// or the view of its gate. The cast relies on syncPages() adding nothing but DestinationPage
// objects to the content stack.
QWidget* DashboardScreen::currentContent() const
{
    if (m_view != View::Main || !m_contentStack)
        return nullptr;
    auto* page = static_cast<DestinationPage*>(m_contentStack->currentWidget());
    return page ? page->currentWidget() : nullptr;
}

// A resize within one width class costs only a comparison. Crossing the limit runs rebuild(),
// which stores the new class in m_desktop, so the next event does not rebuild again.
void DashboardScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The destinations and the hub's tiles depend on the width class.
    if (ResponsiveLayout::isDesktop(this) != m_desktop)
        rebuild();
}

void DashboardScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The width class may have been different when the constructor looked at it, before the screen
    // was shown, so it is compared again here.
    if (ResponsiveLayout::isDesktop(this) != m_desktop)
        rebuild();
    if (m_updateCheckScheduled)
        return;
    // Set before the check is queued, so that later show events, for example on returning to this
    // screen, do not ask for updates again.
    m_updateCheckScheduled = true;
    // After the first frame: queued behind the paint of the newly shown screen.
    runAfterNextPaint(this, [this] {
        // The provider may hold no check at all, hence the test before the call.
        const AppUpdateCheck check = m_container.read(appUpdateCheckProvider);
        if (check)
            check(this, false);
    });
}

QList<NavigationItem> DashboardScreen::_getNavigationItems(const std::optional<User>& user, bool isDesktop) const
{
    return getNavigationItems(user, isDesktop);
}

// Switches the outer stack. View::Main needs m_main to exist already, which rebuild() sees to
// before it calls this.
void DashboardScreen::showView(View view)
{
    // m_viewBuilt lets the first call through even when m_view already equals the requested view
    // and nothing is on display yet.
    if (m_viewBuilt && view == m_view)
        return;
    m_viewBuilt = true;
    m_view = view;
    // The change can be set off by an action inside the view being left, so its deletion waits for
    // the event loop instead of happening within its own handler.
    if (view != View::Terms && m_termsView)
        m_termsView->deleteLater();
    if (view != View::ForcedLogout && m_forcedLogoutView)
        m_forcedLogoutView->deleteLater();
    switch (view) {
    case View::Terms:
        if (!m_termsView) {
            m_termsView = new TermsAcceptanceScreen(m_container);
            m_views->addWidget(m_termsView);
        }
        m_views->setCurrentWidget(m_termsView);
        break;
    case View::ForcedLogout:
        if (!m_forcedLogoutView) {
            m_forcedLogoutView = _buildForceLogoutView();
            m_views->addWidget(m_forcedLogoutView);
        }
        m_views->setCurrentWidget(m_forcedLogoutView);
        break;
    case View::Main:
        m_views->setCurrentWidget(m_main);
        break;
    }
}

// Runs as often as needed: the frame of the main view is built once, while destinations,
// navigation and subscriptions are worked out anew each time. The checks go from terms to an empty
// list to the main view, and the first that applies ends the run.
void DashboardScreen::rebuild()
{
    const std::optional<User> user = m_container.read(currentUserProvider);
    m_desktop = ResponsiveLayout::isDesktop(this);

    // Terms gate: nothing else of the screen while the signed-in user has not accepted them.
    if (user && !user->acceptedTermsAt()) {
        // Neither shift nor kitchen count has anything to update while the terms are shown, so
        // both listeners are dropped; reaching the main view subscribes again where needed.
        subscribeShift(false);
        subscribeBadge(false);
        showView(View::Terms);
        return;
    }

    m_items = _getNavigationItems(user, m_desktop);
    // The new list may be shorter: index 6 in a list of four destinations falls back to the first
    // one.
    if (m_selectedIndex >= m_items.size())
        m_selectedIndex = 0;
    // The code after this block dereferences user, so getNavigationItems() has to return an empty
    // list when nobody is signed in.
    if (m_items.isEmpty()) {
        subscribeShift(false);
        subscribeBadge(false);
        showView(View::ForcedLogout);
        return;
    }

    if (!m_main) {
        m_main = new QWidget;
        m_main->setObjectName(QStringLiteral("dashboardMain"));
        auto* column = new QVBoxLayout(m_main);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        auto* bar = new QFrame(m_main);
        bar->setObjectName(QStringLiteral("AppBar"));
        // The selector names this one frame. A QLabel is a QFrame too, so a general rule would
        // draw the border under the title as well.
        bar->setStyleSheet(QStringLiteral("QFrame#AppBar { background: white; border-bottom: 1px solid %1; }")
                               .arg(QColor::fromRgba(AppColors::border).name()));
        bar->setFixedHeight(56);
        auto* barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(16, 0, 16, 0);
        auto* title = new QLabel(tx("dashboardTitle"), bar);
        title->setObjectName(QStringLiteral("dashboardTitle"));
        title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700; color: %1;")
                                 .arg(QColor::fromRgba(AppColors::textPrimary).name()));
        barRow->addWidget(title);
        barRow->addStretch();
        m_chip = _buildStatusIndicator();
        barRow->addWidget(m_chip);
        column->addWidget(bar);

        auto* body = new QHBoxLayout;
        body->setContentsMargins(0, 0, 0, 0);
        body->setSpacing(0);
        // The two hosts are fixed places in the layout. buildNavigation() shows one or neither of
        // them and swaps the bar inside, so the content stack next to them is left alone.
        m_railHost = new QWidget(m_main);
        m_railHost->setObjectName(QStringLiteral("railHost"));
        new QVBoxLayout(m_railHost);
        m_railHost->layout()->setContentsMargins(0, 0, 0, 0);
        m_divider = new QFrame(m_main);
        m_divider->setFixedWidth(1);
        m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgba(AppColors::border).name()));
        m_contentStack = new QStackedWidget(m_main);
        m_contentStack->setObjectName(QStringLiteral("dashboardContent"));
        body->addWidget(m_railHost);
        body->addWidget(m_divider);
        body->addWidget(m_contentStack, 1);
        column->addLayout(body, 1);

        m_bottomHost = new QWidget(m_main);
        m_bottomHost->setObjectName(QStringLiteral("bottomBarHost"));
        new QVBoxLayout(m_bottomHost);
        m_bottomHost->layout()->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_bottomHost);
        m_views->addWidget(m_main);
        // The listener reports only changes, so the new chip needs the current status once by
        // hand.
        updateStatusChip();
    }

    syncPages(*user);
    if (m_desktop)
        _buildDesktopLayout(m_items);
    else
        _buildMobileLayout(m_items);
    // Listens only when the user needs a shift and some listed destination depends on it. The
    // handle m_shiftListen also tells updateShiftGates() and _onItemTapped() whether the gate
    // applies at all.
    subscribeShift(isShiftRequired(*user) && std::any_of(m_items.begin(), m_items.end(),
                                                         [](const NavigationItem& i) { return i.needsShift; }));
    subscribeBadge(std::any_of(m_items.begin(), m_items.end(),
                               [](const NavigationItem& i) { return i.badgeProvider != nullptr; }));
    updateShiftGates();
    // buildNavigation() has just made new buttons without a count, so the current one is put on
    // them here.
    updateBadges();
    // Read before showView() changes m_view, otherwise it would always be false.
    const bool fromGate = m_view != View::Main;
    showView(View::Main);
    // The buttons are new and the stack was reordered, so the selection is applied again. For a
    // destination behind the gate this also rereads the shift.
    _onItemTapped(m_selectedIndex);
    watchUploadRefusals();
    // The wizard's value may have arrived while the terms screen stood here: look at it now.
    if (fromGate)
        QMetaObject::invokeMethod(this, [this] { onOnboardingChanged(); }, Qt::QueuedConnection);
}

// Keeps the pages of destinations still listed (their screens keep their state), drops the rest
// and always builds the hub afresh, since it follows the current user.
void DashboardScreen::syncPages(const User& user)
{
    QList<Destination> listed;
    for (const auto& item : m_items)
        listed.append(item.destination);
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        // A kitchen page is tied to its branch: one made for branch 3 is dropped when the user now
        // belongs to branch 5. Two empty values count as equal, so a user without a branch keeps
        // the page.
        const bool keep = it.value() && listed.contains(it.key()) && it.key() != Destination::Settings &&
            !(it.key() == Destination::Kitchen && it.value()->branchId != (user.branch() ? std::optional<qint64>(user.branch()->id()) : std::nullopt));
        if (!keep) {
            if (it.value()) {
                // removeWidget() only takes the page out of the stack and does not delete it,
                // hence the separate deleteLater().
                m_contentStack->removeWidget(it.value());
                it.value()->deleteLater();
            }
            // erase() returns the next entry, which is why the loop header does not advance the
            // iterator.
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& item : m_items) {
        if (m_pages.contains(item.destination))
            continue;
        // item and user are copied into the factory because it may run much later, when the gate
        // first opens and the loop variable and the caller's user are gone. A page that is kept
        // therefore goes on using the user it was made with.
        auto* page = new DestinationPage(
            item.destination, [this, item, user] { return createScreen(item, user); },
            [this] { return _buildShiftRequiredView(); }, m_contentStack);
        if (item.destination == Destination::Kitchen && user.branch())
            page->branchId = user.branch()->id();
        m_contentStack->addWidget(page);
        m_pages.insert(item.destination, page);
    }
    // Stack order follows the list, so the selected index maps onto the stack directly.
    for (int i = 0; i < m_items.size(); ++i) {
        DestinationPage* page = m_pages.value(m_items[i].destination);
        // Taking out the current page makes the stack choose another one, so the selection has to
        // be set again afterwards; rebuild() does that through _onItemTapped().
        m_contentStack->removeWidget(page);
        m_contentStack->insertWidget(i, page);
    }
}

// Called by a DestinationPage at most once, when its gate first opens; the returned widget has no
// parent until the page adds it.
QWidget* DashboardScreen::createScreen(const NavigationItem& item, const User& user)
{
    switch (item.destination) {
    case Destination::Admin: return new AdminDashboardScreen(m_container);
    case Destination::Dashboard: return new DashboardTab(m_container);
    case Destination::Accounting: return new AccountingScreen(m_container);
    case Destination::Reports: return new reports::ReportsScreen(m_container);
    case Destination::Pos: return new ProductListScreen(m_container);
    case Destination::Cart: return new CartScreen(m_container);
    // A user without a branch gets a default-constructed one, so the screen receives a value in
    // either case.
    case Destination::Kitchen: return new KitchenScreen(m_container, user.branch().value_or(Branch()));
    case Destination::Settings: return _buildSettingsTab();
    }
    // Reached only by a value outside the listed destinations. Without a default label, a compiler
    // can warn when a new destination is missing from the switch.
    return new QWidget;
}

QWidget* DashboardScreen::_buildSettingsTab()
{
    // Reads user and width class when the hub is created. It does not follow later changes, so
    // syncPages() replaces its page on every rebuild.
    return new SettingsHub(m_container, m_container.read(currentUserProvider), m_desktop);
}

void DashboardScreen::_buildDesktopLayout(const QList<NavigationItem>& items)
{
    buildNavigation(items, true);
}

void DashboardScreen::_buildMobileLayout(const QList<NavigationItem>& items)
{
    buildNavigation(items, false);
}

void DashboardScreen::buildNavigation(const QList<NavigationItem>& items, bool rail)
{
    if (m_nav) {
        // deleteLater() leaves the old bar alive until the event loop runs; hiding it keeps it
        // from showing next to the new one.
        m_nav->hide();
        m_nav->deleteLater();
        m_nav = nullptr;
    }
    // The buttons are children of the old bar and die with it, so the pointers to them must not
    // stay in the list.
    m_navButtons.clear();
    // A single destination fills the body without a rail or bar.
    const bool show = items.size() >= 2;
    m_railHost->setVisible(show && rail);
    m_divider->setVisible(show && rail);
    m_bottomHost->setVisible(show && !rail);
    // With a single destination m_navButtons stays empty, and the loops over it have to cope with
    // fewer buttons than items.
    if (!show)
        return;

    auto* nav = new QFrame;
    nav->setObjectName(rail ? QStringLiteral("navigationRail") : QStringLiteral("bottomNavigationBar"));
    nav->setAccessibleName(tx("dashboardTitle"));
    nav->setStyleSheet(rail ? QStringLiteral("QFrame#navigationRail { background: white; }")
                            : QStringLiteral("QFrame#bottomNavigationBar { background: white; border-top: 1px solid %1; }")
                                  .arg(QColor::fromRgba(AppColors::border).name()));
    // The cast gives both arms of the conditional a common pointer type.
    QBoxLayout* layout = rail ? static_cast<QBoxLayout*>(new QVBoxLayout(nav)) : new QHBoxLayout(nav);
    layout->setContentsMargins(rail ? 6 : 8, rail ? 12 : 4, rail ? 6 : 8, rail ? 12 : 4);
    layout->setSpacing(rail ? 8 : 4);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new NavButton(items[i], rail, nav);
        m_navButtons.append(button);
        layout->addWidget(button);
        // The index is captured by value. It stays right because the buttons are made anew
        // whenever the list of destinations is.
        connect(button, &QAbstractButton::clicked, this, [this, i] { _onItemTapped(i); });
    }
    if (rail)
        layout->addStretch();
    (rail ? m_railHost : m_bottomHost)->layout()->addWidget(nav);
    m_nav = nav;
}

// Serves both a click and the reselection at the end of rebuild(). An index outside the list
// changes nothing.
void DashboardScreen::_onItemTapped(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_selectedIndex = index;
    // Every button is restyled, since the one that loses the selection has to change its icon
    // colour and background too.
    for (int i = 0; i < m_navButtons.size(); ++i)
        static_cast<NavButton*>(m_navButtons[i])->applySelection(i == index);
    m_contentStack->setCurrentIndex(index);
    // The shift may have been closed on another device since it was read: entering a page behind
    // the gate asks again (offline, the local mirror answers).
    if (m_shiftListen && m_items[index].needsShift) {
        // The result is not awaited: the page opens at once with the gate as last known, and a
        // change of currentShiftProvider reaches it through the listener and updateShiftGates().
        auto recheck = recheckCurrentShift(m_container);
        Q_UNUSED(recheck);
    }
}

// Can be called repeatedly with the same wish: the stored handle prevents a second listener, and
// clearing it after unlisten() allows a later subscription.
void DashboardScreen::subscribeShift(bool wanted)
{
    if (wanted && !m_shiftListen)
        m_shiftListen = m_container.listen(currentShiftProvider, this, [this] { updateShiftGates(); });
    else if (!wanted && m_shiftListen) {
        m_container.unlisten(currentShiftProvider, *m_shiftListen);
        m_shiftListen.reset();
    }
}

// Works like subscribeShift(), with m_badgeListen as the handle for the kitchen count.
void DashboardScreen::subscribeBadge(bool wanted)
{
    if (wanted && !m_badgeListen)
        m_badgeListen = m_container.listen(kitchenOrderCountProvider, this, [this] { updateBadges(); });
    else if (!wanted && m_badgeListen) {
        m_container.unlisten(kitchenOrderCountProvider, *m_badgeListen);
        m_badgeListen.reset();
    }
}

void DashboardScreen::updateShiftGates()
{
    if (m_view == View::Terms && m_viewBuilt)
        return;
    const std::optional<User> user = m_container.read(currentUserProvider);
    if (!user)
        return;
    using Gate = DestinationPage::Gate;
    Gate gate = Gate::Open;
    QString error;
    // Without a subscription or a need for a shift the gate stays open, and the shift provider is
    // not read.
    if (m_shiftListen && isShiftRequired(*user)) {
        const auto& shift = m_container.read(currentShiftProvider);
        // Loading and error are ruled out before value() is looked at. An empty value then means
        // that no shift is open, which is a regular state and not an error.
        if (shift.isLoading())
            gate = Gate::Loading;
        else if (shift.hasError())
            gate = Gate::Error, error = shift.error();
        else
            gate = shift.value() ? Gate::Open : Gate::NoShift;
    }
    // One gate serves all destinations that need a shift; the others always get Open. Open creates
    // the screen, so those others have theirs from this call on, even before they are first
    // selected.
    for (const auto& item : m_items) {
        DestinationPage* page = m_pages.value(item.destination);
        if (!page)
            continue;
        page->setGate(item.needsShift ? gate : Gate::Open, error);
    }
}

void DashboardScreen::updateBadges()
{
    // Without a subscription no listed destination carries a badge, so the count is not read.
    if (!m_badgeListen)
        return;
    const int count = m_container.read(kitchenOrderCountProvider);
    // Bounded by both lists, since there are no buttons when only one destination is shown.
    for (int i = 0; i < m_items.size() && i < m_navButtons.size(); ++i)
        if (m_items[i].badgeProvider)
            static_cast<NavButton*>(m_navButtons[i])->setBadge(count);
}

QWidget* DashboardScreen::_buildStatusIndicator()
{
    // Created without a parent; adding it to the app bar's layout makes the bar its owner.
    auto* chip = new StatusChip(nullptr);
    connect(chip, &QAbstractButton::clicked, this, [this] { checkServerStatus(); });
    return chip;
}

void DashboardScreen::updateStatusChip()
{
    // The status can change while the terms or the sign-out view is up and no chip has been built
    // yet, hence the test.
    if (auto* chip = static_cast<StatusChip*>(m_chip))
        chip->setOnline(m_container.read(serverStatusProvider).state());
}

// Nothing after the await touches this screen, so it needs no guard against being closed
// meanwhile, unlike forcedLogout().
QCoro::Task<> DashboardScreen::checkServerStatus()
{
    SnackBarOptions options;
    options.text = tx("dashboardCheckingServer");
    options.durationMs = 1000;
    if (auto* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(options);
    // The chip follows the notifier's new value through its listener.
    co_await m_container.read(serverStatusProvider).checkHealth();
}

// Made by each gated page for itself when it first has no open shift, since a widget can sit in
// only one stack.
QWidget* DashboardScreen::_buildShiftRequiredView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("shiftRequiredView"));
    auto* column = new QVBoxLayout(view);
    column->setSpacing(12);
    column->addStretch();
    auto* icon = new QLabel(view);
    icon->setPixmap(appIconPixmap(AppIcon::Clock, QColor::fromRgba(AppColors::secondary), 72));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addWidget(centredLabel(tx("dashboardShiftRequired"), view, 22, true));
    column->addWidget(centredLabel(tx("dashboardShiftRequiredText"), view, 15, false, AppColors::textSecondary));
    auto* start = new QPushButton(appIcon(AppIcon::Play, Qt::white, 18), tx("dashboardStartShift"), view);
    start->setObjectName(QStringLiteral("startShiftButton"));
    start->setCursor(Qt::PointingHandCursor);
    start->setDefault(true);
    column->addSpacing(8);
    column->addWidget(start, 0, Qt::AlignCenter);
    column->addStretch();
    // Only opens the shift screen. Nothing is done on return, because an opened shift arrives
    // through the listener, which then switches the gate.
    connect(start, &QPushButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this))
            nav->push(new ShiftManagementScreen(m_container));
    });
    view->setAccessibleName(tx("dashboardShiftRequired"));
    return view;
}

// Shown when the user has no destination at all. There is no navigation in this state, so the
// button is the way out.
QWidget* DashboardScreen::_buildForceLogoutView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("forcedLogoutView"));
    auto* column = new QVBoxLayout(view);
    column->setSpacing(16);
    column->addStretch();
    column->addWidget(centredLabel(tx("dashboardSessionError"), view, 18, true));
    auto* logout = new QPushButton(tx("dashboardLogout"), view);
    logout->setObjectName(QStringLiteral("forcedLogoutButton"));
    logout->setDefault(true);
    column->addWidget(logout, 0, Qt::AlignCenter);
    column->addStretch();
    connect(logout, &QPushButton::clicked, this, [this] { forcedLogout(); });
    return view;
}

QCoro::Task<> DashboardScreen::forcedLogout()
{
    // The screen can be destroyed while the question is open. The pointer is tested before
    // m_container is used again, because that is a member of this screen.
    const QPointer<QWidget> self(this);
    const bool leave = co_await askToSignOut(m_container, this);
    if (!leave || !self)
        co_return;
    co_await logoutToLoginScreen(m_container, self);
}

// Called by the listener and also queued from the constructor and rebuild(), so it has to cope
// with several calls for the same value.
void DashboardScreen::onOnboardingChanged()
{
    const auto& value = m_container.read(needsOnboardingProvider);
    // A value that is still loading or has failed opens nothing; the listener calls again when it
    // changes.
    if (!value.hasValue() || !value.value())
        return;
    // The wizard waits while the terms are shown, and rebuild() looks again after that. An open
    // wizard or another page on top also holds it back, so no second one appears.
    if (m_view == View::Terms || m_wizard || !isPageStillShown(this))
        return;
    openSetupWizard();
}

QCoro::Task<> DashboardScreen::openSetupWizard()
{
    QPointer<DashboardScreen> self(this);
    auto* wizard = new SetupWizardScreen(m_container, this);
    // Stored before the await, so that calls arriving while the dialog is open see it and do not
    // open another.
    m_wizard = wizard;
    co_await showDialog(wizard);
    // The dialog may outlive this screen, so the member is reached only through the tested
    // pointer.
    if (self)
        self->m_wizard = nullptr;
}

// Catalogue changes the server refused: the ones kept from earlier runs once the main screen is
// up, then each one a synchronisation run meets.
void DashboardScreen::watchUploadRefusals()
{
    // rebuild() comes here on every run. Without the flag each one would connect again, and a
    // single refusal would show several messages.
    if (m_watchingRefusals)
        return;
    m_watchingRefusals = true;
    auto watcher = m_container.read(uploadRefusalWatcherProvider);
    // Connected before the stored refusals are requested, so one that arrives during that read is
    // still shown. Passing this screen as context ends the connection when it is destroyed.
    connect(watcher.get(), &UploadRefusalWatcher::refused, this, [this](const UploadRefusal& refusal) {
        if (auto* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(SnackBarOptions{.text = uploadRefusalMessage({refusal}),
                                                    .kind = SnackBarKind::Error,
                                                    .durationMs = 10000});
    });
    // The text comes ready from the watcher and is shown as it is, while a refusal is first worded
    // by uploadRefusalMessage().
    connect(watcher.get(), &UploadRefusalWatcher::notSent, this, [this](const QString& message) {
        if (auto* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(SnackBarOptions{.text = message, .kind = SnackBarKind::Error, .durationMs = 10000});
    });
    showStoredUploadRefusals();
}

QCoro::Task<> DashboardScreen::showStoredUploadRefusals()
{
    QPointer<DashboardScreen> self(this);
    auto watcher = m_container.read(uploadRefusalWatcherProvider);
    auto task = watcher->stored();
    const QList<UploadRefusal> refusals = co_await std::move(task);
    // Looked at after the await, when the screen may be gone or may have changed to the terms or
    // the sign-out view. An empty list shows no message.
    if (!self || refusals.isEmpty() || self->m_view != View::Main)
        co_return;
    // All stored refusals go into one message, so they do not queue up one after another.
    if (auto* messenger = ScaffoldMessenger::of(self))
        messenger->showSnackBar(SnackBarOptions{.text = uploadRefusalMessage(refusals),
                                                .kind = SnackBarKind::Error,
                                                .durationMs = 10000});
}
