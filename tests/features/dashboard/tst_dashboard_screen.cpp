/*
 * Checks the main screen from outside: which destinations a role gets at which width, when the
 * shift gate holds the selling pages, and what the screen shows for a missing user, unaccepted
 * terms, kitchen orders, onboarding and refused uploads. Tests that need a window script the
 * server's answers, build a container, sign a user in and show a DashboardScreen, then click its
 * buttons or change provider state and look at the result. Answers arrive through the event loop,
 * so checks that depend on one wait for the provider or retry with the QTRY macros.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/terms_acceptance_screen.h"
#include "support/sign_out_answer.h"
#include "features/dashboard/main_screen_fixture.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/dashboard/presentation/navigation_items.h"
#include "features/kitchen/providers/kitchen_providers.h"
#include "features/onboarding/data/onboarding_provider.h"
#include "features/onboarding/presentation/setup_wizard_screen.h"
#include "features/product/data/product_repository.h"
#include "features/product/presentation/product_list_screen.h"
#include "features/settings/presentation/settings_hub.h"
#include "features/shift/data/shift_repository.h"
#include "features/shift/presentation/shift_management_screen.h"
#include "features/shift/providers/shift_providers.h"

namespace {

// Turns a navigation list into one string, so a test compares content and order at once: a narrow
// cashier gives "Pos,Cart,Settings".
QString destinations(const QList<NavigationItem>& items)
{
    // Indexed by the enum's number, so the order here has to follow that of Destination; a
    // destination added in the middle there must be added at the same place here.
    static const QStringList names{"Admin", "Dashboard", "Accounting", "Reports", "Pos", "Cart", "Kitchen", "Settings"};
    QStringList out;
    for (const auto& item : items)
        out << names.at(int(item.destination));
    return out.join(QLatin1Char(','));
}

// An open shift of user 7 in branch 3, the ids testUser() gives its users.
QJsonObject shiftJson()
{
    return QJsonObject{{"id", 5}, {"branch_id", 3}, {"user_id", 7}, {"start_time", "2026-01-01T08:00:00Z"},
                       {"start_cash", 100000}, {"status", "open"}};
}

// The page shown under the selected destination, unwrapped from the shift gate.
QString shownClass(DashboardScreen* screen)
{
    QWidget* content = screen->currentContent();
    return content ? QString::fromLatin1(content->metaObject()->className()) + QLatin1Char('#') + content->objectName()
                   : QString();
}

// Calls `seen` for each event of one type that reaches a widget.
class EventWatcher : public QObject {
public:
    // The target is watched but doesn't become the parent. A watcher can therefore live on a
    // test's stack, and Qt drops the filter when it is destroyed.
    EventWatcher(QObject* target, QEvent::Type type, std::function<void()> seen) : m_type(type), m_seen(std::move(seen))
    {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A filter runs before the widget handles the event, so `m_seen` sees the state from just
        // before, for example, a paint.
        if (event->type() == m_type)
            m_seen();
        // Passing the event on leaves the widget working as it would unwatched.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

} // namespace

// Fixture and server are new for each test function and for each data row, so request counts start
// at zero and no scripted answer carries over.
class TestDashboardScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<MainScreenFixture> f;

    // Kitchen orders and onboarding stay quiet unless a test scripts them.
    std::vector<Override> quietOverrides()
    {
        // Without the first override the setup wizard could cover the screen; without the second
        // the kitchen feed would not be a fixed one. A test that wants either to act builds its
        // own list instead of adding to this one.
        std::vector<Override> o;
        o.push_back(needsOnboardingProvider.overrideWithValue(false));
        o.push_back(fixedKitchenFeed());
        return o;
    }

    // A cashier of a branch whose shifts are on, at home in a window of `size`, once the gate has
    // read the shift.
    DashboardScreen* cashierBehindTheGate(QSize size)
    {
        // The answer for the current shift has to be scripted before this helper is called,
        // because the read happens inside it.
        f->makeContainer(quietOverrides());
        TestUserOptions o;
        o.branchShift = true;
        f->signIn(testUser(QStringLiteral("cashier"), o));
        f->makeWindow(size.width(), size.height());
        auto* screen = f->showHome(new DashboardScreen(*f->container));
        // Runs the event loop until the read has finished, so callers can look at the gate's
        // decision straight away.
        QCoro::waitFor(readFuture(*f->container, currentShiftProvider));
        return screen;
    }

private Q_SLOTS:
    void init() { f = std::make_unique<MainScreenFixture>(); }
    void cleanup() { f.reset(); }

    void destinationsByRoleAndWidth_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("kitchenDisplay");
        QTest::addColumn<QString>("expected");
        // For an owner, neither the width nor the branch's kitchen display changes the list, as
        // this row and the next show.
        QTest::newRow("owner wide") << "owner" << true << false << "Dashboard,Accounting,Reports,Pos,Settings";
        QTest::newRow("owner narrow") << "owner" << false << true << "Dashboard,Accounting,Reports,Pos,Settings";
        QTest::newRow("manager") << "manager" << true << true << "Dashboard,Pos,Settings";
        QTest::newRow("finance") << "finance" << true << false << "Dashboard,Accounting,Reports,Settings";
        QTest::newRow("accounting") << "accounting" << false << false << "Dashboard,Accounting,Reports,Settings";
        // Cart is a destination of its own only for a narrow cashier; the wide list goes without
        // it. Kitchen depends on the branch's switch instead, at either width.
        QTest::newRow("cashier narrow") << "cashier" << false << false << "Pos,Cart,Settings";
        QTest::newRow("cashier narrow with kitchen") << "cashier" << false << true << "Pos,Cart,Kitchen,Settings";
        QTest::newRow("cashier wide with kitchen") << "cashier" << true << true << "Pos,Kitchen,Settings";
        // For this role the display switch decides between a kitchen page and nothing but
        // Settings.
        QTest::newRow("kitchen display off") << "kitchen" << true << false << "Settings";
        QTest::newRow("kitchen display on") << "kitchen" << true << true << "Kitchen,Settings";
        QTest::newRow("hr") << "hr" << true << true << "Settings";
        QTest::newRow("platform admin") << "super_admin" << true << false << "Admin,Settings";
        // Role names are matched exactly: "Owner" is no known role and gets only what everyone
        // gets.
        QTest::newRow("role in other case") << "Owner" << true << true << "Settings";
    }
    void destinationsByRoleAndWidth()
    {
        QFETCH(QString, role);
        QFETCH(bool, desktop);
        QFETCH(bool, kitchenDisplay);
        QFETCH(QString, expected);
        TestUserOptions o;
        o.kitchenDisplay = kitchenDisplay;
        // The list is worked out from the user and the width class alone, so no container or
        // window is needed.
        QCOMPARE(destinations(getNavigationItems(testUser(role, o), desktop)), expected);
    }

    void kitchenWordingFollowsTheStoreKind()
    {
        TestUserOptions o;
        o.kitchenDisplay = true;
        o.systemType = QStringLiteral("laundry");
        auto items = getNavigationItems(testUser(QStringLiteral("kitchen"), o), true);
        QCOMPARE(items.first().label, QStringLiteral("Proses Pesanan"));
        QCOMPARE(items.first().icon, AppIcon::Laundry);
        // Compares addresses: the item carries the provider itself, which the screen can follow,
        // and not a count taken when the list was built.
        QVERIFY(items.first().badgeProvider == &kitchenOrderCountProvider);
        // With no store there is no store kind to go by, and the general wording returns.
        o.hasStore = false;
        items = getNavigationItems(testUser(QStringLiteral("kitchen"), o), true);
        QCOMPARE(items.first().label, QStringLiteral("Dapur"));
        // No user means an empty list, without even Settings.
        QVERIFY(getNavigationItems(std::nullopt, true).isEmpty());
    }

    // A cashier's Cart comes and goes with the width class; rail from 1,100 px, bar below.
    void cashierLayoutFollowsTheWidth()
    {
        f->makeContainer(quietOverrides());
        f->signIn(testUser(QStringLiteral("cashier")));
        // One pixel below the limit, to pin the exact width at which the layout changes.
        f->makeWindow(1099, 700);
        auto* screen = f->showHome(new DashboardScreen(*f->container));
        QCOMPARE(destinations(screen->navigationItems()), QStringLiteral("Pos,Cart,Settings"));
        QVERIFY(!screen->isDesktopLayout());
        QCOMPARE(screen->navigationBar()->objectName(), QStringLiteral("bottomNavigationBar"));
        QCOMPARE(screen->navigationButtons().size(), 3);
        QCOMPARE(screen->navigationButtons().at(1)->text(), QStringLiteral("Keranjang"));

        // Settings is third of three; in the wide list of two its index is out of range, so the
        // selection falls back to the first destination.
        screen->navigationButtons().at(2)->click();
        QCOMPARE(screen->selectedIndex(), 2);
        QVERIFY(qobject_cast<SettingsHub*>(screen->currentContent()));
        f->resize(1100, 700);
        QVERIFY(screen->isDesktopLayout());
        QCOMPARE(destinations(screen->navigationItems()), QStringLiteral("Pos,Settings"));
        QCOMPARE(screen->navigationBar()->objectName(), QStringLiteral("navigationRail"));
        QCOMPARE(screen->selectedIndex(), 0);
        // The cashier's shift switches are off by default here, so the selling screen shows
        // without a gate and no shift answer is scripted.
        QVERIFY(qobject_cast<ProductListScreen*>(screen->currentContent()));

        // An index inside the new list is kept as it is, whatever destination it now names.
        f->resize(900, 700);
        QCOMPARE(screen->selectedIndex(), 0);
        // At 900 px index 1 is Cart in "Pos,Cart,Settings". At 1280 px the list is "Pos,Settings",
        // so the kept index 1 now opens Settings.
        screen->navigationButtons().at(1)->click();
        f->resize(1280, 700);
        QCOMPARE(screen->selectedIndex(), 1);
        QCOMPARE(destinations(screen->navigationItems()).split(',').at(1), QStringLiteral("Settings"));
    }

    void singleDestinationHasNoRailOrBar()
    {
        f->makeContainer(quietOverrides());
        // This role has Settings alone, and with nothing to switch between the screen builds no
        // navigation at all: navigationBar() is null.
        f->signIn(testUser(QStringLiteral("hr")));
        f->makeWindow(1280, 720);
        auto* screen = f->showHome(new DashboardScreen(*f->container));
        QCOMPARE(screen->view(), DashboardScreen::View::Main);
        QVERIFY(!screen->navigationBar());
        QVERIFY(qobject_cast<SettingsHub*>(screen->currentContent()));
    }

    void shiftGate_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("systemType");
        QTest::addColumn<bool>("storeShift");
        QTest::addColumn<bool>("branchShift");
        QTest::addColumn<bool>("held");
        // `held` is the expected outcome. Outside a food court the branch's switch decides and the
        // store's is ignored, which is why the next row turns the store's on and still expects no
        // gate.
        QTest::newRow("cashier, branch switch on") << "cashier" << "retail" << false << true << true;
        QTest::newRow("cashier, switches off") << "cashier" << "retail" << true << false << false;
        QTest::newRow("food court: the store's switch holds") << "cashier" << "food_court" << true << false << true;
        QTest::newRow("food court: the branch's is ignored") << "cashier" << "food_court" << false << true << false;
        // Both switches are on in the last two rows, so only the role can be what keeps the gate
        // open.
        QTest::newRow("owner is never held") << "owner" << "retail" << true << true << false;
        QTest::newRow("manager is never held") << "manager" << "food_court" << true << true << false;
    }
    void shiftGate()
    {
        QFETCH(QString, role);
        QFETCH(QString, systemType);
        QFETCH(bool, storeShift);
        QFETCH(bool, branchShift);
        QFETCH(bool, held);
        // A null shift is the server's way of saying that none is open.
        f->server->on("GET", "/api/shifts/current", StandInAnswer{200, QJsonObject{{"shift", QJsonValue()}}});
        f->makeContainer(quietOverrides());
        TestUserOptions o;
        o.systemType = systemType;
        o.storeShift = storeShift;
        o.branchShift = branchShift;
        f->signIn(testUser(role, o));
        f->makeWindow(1000, 700);
        auto* screen = f->showHome(new DashboardScreen(*f->container));
        // Buttons stand in the same order as the items, so an item's index finds its button. The
        // place of Pos differs by role: index 0 for the cashier, 3 for the owner, 1 for the
        // manager.
        const auto& items = screen->navigationItems();
        for (int i = 0; i < items.size(); ++i)
            if (items[i].destination == Destination::Pos)
                screen->navigationButtons().at(i)->click();
        if (held) {
            // The gate can say that a shift is required only once the server's answer is in.
            QCoro::waitFor(readFuture(*f->container, currentShiftProvider));
            QCOMPARE(screen->currentContent()->objectName(), QStringLiteral("shiftRequiredView"));
        } else {
            QVERIFY(qobject_cast<ProductListScreen*>(screen->currentContent()));
        }
        // The question is asked only of those the gate can hold.
        QCOMPARE(f->server->requestsTo("GET", "/api/shifts/current").size(), held ? 1 : 0);
    }

    // Narrow cashier without a shift: POS and Cart are both held; "Start Shift" opens the shift
    // screen and, once a shift is open there, the selling screen appears on return.
    void startShiftOpensTheGate()
    {
        f->server->on("GET", "/api/shifts/current", StandInAnswer{200, QJsonObject{{"shift", QJsonValue()}}});
        // Narrow on purpose, so that Cart exists as a second held destination at index 1.
        auto* screen = cashierBehindTheGate(QSize(800, 600));
        QCOMPARE(screen->currentContent()->objectName(), QStringLiteral("shiftRequiredView"));
        screen->navigationButtons().at(1)->click();
        QCOMPARE(screen->currentContent()->objectName(), QStringLiteral("shiftRequiredView"));
        screen->navigationButtons().at(0)->click();

        auto* start = screen->currentContent()->findChild<QPushButton*>("startShiftButton");
        QVERIFY(start);
        QCOMPARE(start->text(), QStringLiteral("Mulai Shift"));
        start->click();
        QVERIFY(qobject_cast<ShiftManagementScreen*>(f->navigator->top()));

        // What the shift screen does after opening one.
        f->server->on("GET", "/api/shifts/current", StandInAnswer{200, QJsonObject{{"shift", shiftJson()}}});
        f->container->invalidate(currentShiftProvider);
        // Waiting here means the shift is known before the return, so the checks after pop() need
        // no retry.
        QCoro::waitFor(readFuture(*f->container, currentShiftProvider));
        f->navigator->pop();
        QCOMPARE(f->navigator->top(), screen);
        // Pos was selected before the shift screen opened, and the selection survives the trip.
        QCOMPARE(screen->selectedIndex(), 0);
        QVERIFY(qobject_cast<ProductListScreen*>(screen->currentContent()));
    }

    // A shift closed on another device holds the till again: the shift screen's read, the selling
    // screen entered again, and offline the local mirror each bring the gate back.
    void shiftClosedElsewhereHoldsTheTill_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the shift screen reads no shift") << "shift screen";
        QTest::newRow("the selling screen entered again") << "enter";
        QTest::newRow("offline, the mirror closed") << "offline";
    }
    void shiftClosedElsewhereHoldsTheTill()
    {
        QFETCH(QString, how);
        bool open = true;
        // Asks `open` at each request, so flipping the variable changes the next answer without
        // scripting the route again. The screen learns nothing of the flip until something reads
        // the shift.
        f->server->on("GET", "/api/shifts/current", [&open](const RecordedRequest&) {
            return StandInAnswer{200, QJsonObject{{"shift", open ? QJsonValue(shiftJson()) : QJsonValue()}}};
        });
        auto* screen = cashierBehindTheGate(QSize(1280, 720));
        QTRY_VERIFY(qobject_cast<ProductListScreen*>(screen->currentContent()));
        // Goes to Settings first, because Pos is already selected and a click on it alone would
        // not be entering it again. Looks both up by destination, so it doesn't depend on their
        // places.
        const auto enterSelling = [screen] {
            const auto& items = screen->navigationItems();
            for (int i = 0; i < items.size(); ++i)
                if (items[i].destination == Destination::Settings)
                    screen->navigationButtons().at(i)->click();
            for (int i = 0; i < items.size(); ++i)
                if (items[i].destination == Destination::Pos)
                    screen->navigationButtons().at(i)->click();
        };

        open = false;
        if (how == QLatin1String("shift screen")) {
            f->navigator->push(new ShiftManagementScreen(*f->container));
            // The first request came from the gate when the screen was shown; the second is the
            // shift screen's own.
            QTRY_COMPARE(f->server->requestsTo("GET", "/api/shifts/current").size(), 2);
            // A request that has reached the server is not yet an answer the screen has taken in.
            // Returning before that would leave the gate with the old shift.
            QTRY_COMPARE(static_cast<ShiftManagementScreen*>(f->navigator->top())->shownView(), 1);
            f->navigator->pop();
        } else if (how == QLatin1String("enter")) {
            enterSelling();
        } else {
            // The back office out of reach; the mirror's open row closed meanwhile (by an answer
            // read elsewhere). Entering again, the gate follows the mirror.
            f->server.reset();
            const auto repository = f->container->read(shiftRepositoryProvider);
            // 7 is the id testUser() gives the cashier, so this closes the row kept for the user
            // who is signed in.
            QVERIFY(QCoro::waitFor(repository->closeLocalOpenShifts(7, std::nullopt)));
            enterSelling();
        }
        QTRY_COMPARE(screen->currentContent()->objectName(), QStringLiteral("shiftRequiredView"));
        // The provider has to agree with the view: the shift is gone from the shared state too,
        // not merely hidden on this screen.
        QVERIFY(!f->container->read(currentShiftProvider).value());

        if (how == QLatin1String("enter")) {
            // Opened again elsewhere: entering lets the cashier sell again.
            open = true;
            // Entering reads the shift in both directions: it brought the gate back above, and it
            // lifts it here.
            enterSelling();
            QTRY_VERIFY(qobject_cast<ProductListScreen*>(screen->currentContent()));
        }
    }

    void unreadableShiftShowsTheError()
    {
        QJsonObject bad = shiftJson();
        // A string where the reader wants a number; the other fields stay valid, so the error can
        // only name this one.
        bad.insert("end_cash", "50000");
        f->server->on("GET", "/api/shifts/current", StandInAnswer{200, QJsonObject{{"shift", bad}}});
        auto* screen = cashierBehindTheGate(QSize(1280, 720));
        // The content is a plain label here, neither the gate nor the selling screen: a shift that
        // can't be read counts neither as open nor as missing.
        auto* label = qobject_cast<QLabel*>(screen->currentContent());
        QVERIFY(label);
        QVERIFY2(label->text().startsWith(QStringLiteral("Kesalahan: end_cash")), qPrintable(label->text()));
    }

    void noUserGivesTheForcedLogoutView()
    {
        f->makeContainer(quietOverrides());
        // A token without a user, the condition in which the screen can offer nothing but signing
        // out.
        f->signIn(std::nullopt);
        // signIn() leaves storage alone, so the token is stored here; otherwise the last check of
        // this test would pass without anything having been removed.
        QCoro::waitFor(f->storage->write(QStringLiteral("auth_token"), QStringLiteral("token-1")));
        f->makeWindow(1280, 720);
        auto* screen = f->showHome(new DashboardScreen(*f->container));
        QCOMPARE(screen->view(), DashboardScreen::View::ForcedLogout);
        // The chip may be absent or merely hidden; either will do, as long as the user doesn't see
        // it.
        QVERIFY(!screen->findChild<QAbstractButton*>("serverStatusChip") ||
                !screen->findChild<QAbstractButton*>("serverStatusChip")->isVisible());
        auto* logout = screen->findChild<QPushButton*>("forcedLogoutButton");
        QVERIFY(logout && logout->isVisible());
        QCOMPARE(logout->text(), QStringLiteral("Logout"));
        logout->click();
        // The click alone doesn't sign out; the question it raises has to be answered first.
        QVERIFY(confirmSignOut());
        QTRY_VERIFY(qobject_cast<LoginScreen*>(f->navigator->top()));
        // Login is the only page left on the stack, so there is no way back into the signed-in
        // screen.
        QCOMPARE(f->navigator->depth(), 1);
        // Both copies of the token must go: the one in provider state, which the running app uses,
        // and the stored one, which would outlast it.
        QVERIFY(!f->container->read(authTokenProvider));
        QVERIFY(!QCoro::waitFor(f->storage->read(QStringLiteral("auth_token"))));
    }

    void termsGateShowsOnlyTheTermsScreen()
    {
        f->makeContainer(quietOverrides());
        TestUserOptions o;
        o.acceptedTerms = false;
        f->signIn(testUser(QStringLiteral("owner"), o));
        f->makeWindow(1280, 720);
        auto* screen = f->showHome(new DashboardScreen(*f->container));
        QCOMPARE(screen->view(), DashboardScreen::View::Terms);
        auto* terms = screen->findChild<TermsAcceptanceScreen*>();
        QVERIFY(terms && terms->isVisible());
        auto* chip = screen->findChild<QAbstractButton*>("serverStatusChip");
        QVERIFY(!chip || !chip->isVisible());

        // The same user with the terms accepted. The existing screen follows the provider and
        // changes its view; it is not built again.
        f->signIn(testUser(QStringLiteral("owner")));
        QCOMPARE(screen->view(), DashboardScreen::View::Main);
        QCOMPARE(screen->navigationButtons().size(), 5);
    }

    void kitchenBadgeShowsOpenCheckouts()
    {
        auto subOrder = [](qint64 id, const QString& transaction, const QString& kitchenStatus) {
            OrderFields o;
            o.id = id;
            o.branchId = 3;
            o.transactionId = transaction;
            o.status = QStringLiteral("paid");
            o.kitchenStatus = kitchenStatus;
            return OrderModel(o);
        };
        // Two sub-orders belong to T1 and one to T2. The badge counts transactions that still have
        // work to do: T1 counts once for its pending and cooking parts, T2 is ready and doesn't
        // count, so the badge says 1 and not 2 or 3.
        const QList<OrderModel> orders{subOrder(1, "T1", "pending"), subOrder(2, "T1", "cooking"), subOrder(3, "T2", "ready")};
        // Lists its overrides itself, because quietOverrides() already brings a kitchen feed and
        // the provider would be overridden twice.
        f->makeContainer({needsOnboardingProvider.overrideWithValue(false), fixedKitchenFeed(orders)});
        TestUserOptions o;
        o.kitchenDisplay = true;
        f->signIn(testUser(QStringLiteral("kitchen"), o));
        f->makeWindow(1280, 720);
        auto* screen = f->showHome(new DashboardScreen(*f->container));
        auto* badge = screen->navigationButtons().at(0)->findChild<QLabel*>("navBadge");
        QVERIFY(badge);
        // The count reaches the badge through the event loop, so it may not be there in the first
        // frame.
        QTRY_VERIFY(badge->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("1"));
        // The number is part of the accessible name, so a screen reader is told it as well.
        QCOMPARE(screen->navigationButtons().at(0)->accessibleName(), QStringLiteral("Dapur (1)"));
    }

    void kitchenBadgeHiddenAtZero()
    {
        f->makeContainer(quietOverrides());
        TestUserOptions o;
        o.kitchenDisplay = true;
        f->signIn(testUser(QStringLiteral("kitchen"), o));
        f->makeWindow(1280, 720);
        auto* screen = f->showHome(new DashboardScreen(*f->container));
        QCoreApplication::processEvents();
        // The label exists even at zero and is only hidden, so this looks at its visibility and
        // not at whether it is found.
        QVERIFY(!screen->navigationButtons().at(0)->findChild<QLabel*>("navBadge")->isVisible());
    }

    void statusChipChecksTheServerOnTap_data()
    {
        QTest::addColumn<int>("healthStatus");
        QTest::addColumn<QString>("after");
        QTest::newRow("server answers") << 200 << "Daring (Online)";
        QTest::newRow("server fails") << 503 << "Luring (Offline)";
    }
    void statusChipChecksTheServerOnTap()
    {
        QFETCH(int, healthStatus);
        QFETCH(QString, after);
        f->server->on("GET", "/health", StandInAnswer{healthStatus, QJsonObject{}});
        f->makeContainer(quietOverrides());
        f->signIn(testUser(QStringLiteral("owner")));
        f->makeWindow(1280, 720);
        auto* screen = f->showHome(new DashboardScreen(*f->container));
        auto* chip = screen->findChild<QAbstractButton*>("serverStatusChip");
        QVERIFY(chip && chip->isVisible());
        // Before any check has been made the chip says offline.
        QCOMPARE(chip->text(), QStringLiteral("Luring (Offline)"));
        chip->click();
        QCOMPARE(f->messenger->currentText(), QStringLiteral("Memeriksa status server..."));
        // The message lives by the fake clock, so it is gone at once after this step and no real
        // time passes.
        f->clock->advance(1000);
        QVERIFY(f->messenger->currentText().isEmpty());
        // In the 503 row the chip reads the same before and after, so this count is what proves
        // that the tap asked the server.
        QTRY_COMPARE(f->server->requestsTo("GET", "/health").size(), 1);
        QTRY_COMPARE(chip->text(), after);
    }

    void updateCheckRunsOnceAfterTheFirstFrame()
    {
        f->makeContainer(quietOverrides());
        f->signIn(testUser(QStringLiteral("owner")));
        f->makeWindow(1280, 720);
        // The check (a network request) waits until the screen's first frame is painted.
        auto* screen = new DashboardScreen(*f->container);
        // -1 stands for no paint seen yet. The first paint stores the number of checks made by
        // then, and later paints leave it alone.
        int checksAtFirstPaint = -1;
        // Installed before showHome(), which already processes events and can paint the first
        // frame.
        EventWatcher paints(screen, QEvent::Paint, [&] {
            if (checksAtFirstPaint < 0)
                checksAtFirstPaint = f->updateChecks;
        });
        f->showHome(screen);
        QTRY_COMPARE(f->updateChecks, 1);
        // Zero at the first paint and one afterwards gives the order: frame first, then the check.
        QCOMPARE(checksAtFirstPaint, 0);
        QVERIFY(!f->lastUpdateCheckManual);
        // Hiding, showing and a change of user are occasions on which a careless trigger would run
        // the check again; the count must stay at 1.
        screen->hide();
        screen->show();
        f->signIn(testUser(QStringLiteral("manager")));
        QCoreApplication::processEvents();
        QCOMPARE(f->updateChecks, 1);
    }

    void wizardOpensWhenOnboardingIsNeeded_data()
    {
        QTest::addColumn<bool>("needed");
        QTest::newRow("needed") << true;
        QTest::newRow("not needed") << false;
    }
    void wizardOpensWhenOnboardingIsNeeded()
    {
        QFETCH(bool, needed);
        f->makeContainer({fixedKitchenFeed(),
                          needsOnboardingProvider.overrideWith([needed](Ref&) -> QCoro::Task<Result<bool>> {
                              // Copied into the coroutine before it first suspends. Captures
                              // belong to the lambda object, which may be gone by the time the
                              // coroutine resumes, while its locals live on.
                              const bool answer = needed;
                              // Suspends even though there is nothing to wait for, so the answer
                              // arrives later through the event loop, as a real one would, and the
                              // screen must react to a late result.
                              co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                              co_return answer;
                          })});
        f->signIn(testUser(QStringLiteral("owner")));
        f->makeWindow(1280, 720);
        auto* screen = f->showHome(new DashboardScreen(*f->container));
        QCoro::waitFor(readFuture(*f->container, needsOnboardingProvider));
        // Gives the screen its turn to act on the answer before the wizard is looked for.
        QCoreApplication::processEvents();
        auto* wizard = screen->findChild<SetupWizardScreen*>();
        // A wizard that was never created and one that is hidden both count as not open.
        QCOMPARE(bool(wizard && wizard->isVisible()), needed);
    }

    // Catalogue changes the server refused: those kept from an earlier run when the main screen
    // comes up, and each one a synchronisation run meets while it is shown.
    void refusedUploadsAreToldOnTheMainScreen()
    {
        f->makeContainer(quietOverrides());
        auto db = f->container->read(databaseProvider);
        // Has to be in the database before the screen is built, because kept refusals are told
        // when it comes up. The row is an unsynced product with its refusal text beside it.
        QVERIFY(QCoro::waitFor(db->execute(QStringLiteral(
            "INSERT INTO products (id, store_id, name, sku, price, category_id, is_synced, upload_error) "
            "VALUES (-5, 1, 'Kopi Susu', 'K1', 18000, 1, 0, 'SKU already exists')"))));
        f->signIn(testUser(QStringLiteral("cashier")));
        f->makeWindow(1280, 720);
        f->showHome(new DashboardScreen(*f->container));
        QTRY_VERIFY(f->messenger->currentText().contains(QStringLiteral("\u201CKopi Susu\u201D: SKU already exists")));
        QCOMPARE(f->messenger->currentSnackBar()->kind(), SnackBarKind::Error);

        auto products = f->container->read(productRepositoryProvider);
        // Emitting the repository's own signal stands in for a synchronisation run. The message is
        // checked on the next line without a retry, so the screen has to handle the signal
        // directly.
        Q_EMIT products->uploadRefused(-9, QStringLiteral("Es Teh"), QStringLiteral("Price must be positive"));
        QVERIFY(f->messenger->currentText().contains(QStringLiteral("\u201CEs Teh\u201D: Price must be positive")));
        // The newer refusal takes the place of the one on show.
        QVERIFY(!f->messenger->currentText().contains(QStringLiteral("Kopi Susu")));
        f->screenshot(QStringLiteral("main_upload_refused_1280x720"));
        f->resize(800, 600);
        f->screenshot(QStringLiteral("main_upload_refused_800x600"));
    }

    // The main screen at the sizes the tills run at.
    void screenshots()
    {
        // With no shift open, the cashier's picture below shows the gate and not the selling
        // screen.
        f->server->on("GET", "/api/shifts/current", StandInAnswer{200, QJsonObject{{"shift", QJsonValue()}}});
        f->makeContainer(quietOverrides());
        TestUserOptions owner;
        owner.username = QStringLiteral("owner");
        owner.fullName = QStringLiteral("Budi Santoso");
        f->signIn(testUser(QStringLiteral("owner"), owner));
        f->makeWindow(1280, 720);
        auto* screen = f->showHome(new DashboardScreen(*f->container));
        f->screenshot(QStringLiteral("main_owner_1280x720"));
        // Settings is the last destination for both the owner and the cashier, so last() finds it
        // in either list.
        screen->navigationButtons().last()->click();
        f->screenshot(QStringLiteral("main_owner_settings_1280x720"));

        TestUserOptions cashier;
        cashier.branchShift = true;
        cashier.kitchenDisplay = true;
        // Changes the user under the same screen, which must swap the owner's destinations for the
        // cashier's. At 800 px with the kitchen display on these are Pos, Cart, Kitchen and
        // Settings.
        f->signIn(testUser(QStringLiteral("cashier"), cashier));
        f->resize(800, 600);
        screen->navigationButtons().first()->click();
        // Waits for the shift first; otherwise the picture could catch the page before the gate
        // has decided.
        QCoro::waitFor(readFuture(*f->container, currentShiftProvider));
        f->screenshot(QStringLiteral("main_cashier_800x600"));
        screen->navigationButtons().last()->click();
        f->screenshot(QStringLiteral("main_cashier_settings_800x600"));
    }
};

QTEST_MAIN(TestDashboardScreen)
#include "tst_dashboard_screen.moc"
