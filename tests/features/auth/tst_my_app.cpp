/*
 * Tests the application's root window, from its pure decisions up to a full start. The first tests
 * feed table rows to static or free functions for the arguments, the languages, the window size
 * and the choice of gate. Next, a MyApp built on a ProviderContainer with in-memory storage shows
 * how changes of token and store state replace the home page and close whatever lies over it. The
 * last two tests run the real start-up against a test server and reach the result through
 * quorvel::rootView() and quorvel::appContainer(). That state is global, so each of their rows
 * finishes with quorvel::shutdownApp() before the next one starts.
 */
#include <QtTest>

#include <QAbstractScrollArea>
#include <QJsonObject>
#include <QLineEdit>
#include <QGuiApplication>
#include <QScreen>

#include <qcoro/qcorotask.h>

#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_scroll_behavior.h"
#include "core/widgets/navigator.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cfd/presentation/cfd_screen.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "l10n/app_localizations.h"
#include "my_app.h"
#include "startup/app_startup.h"
#include "support/app_start.h"
#include "support/stand_in_server.h"

class TestMyApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An argument counts only as a whole and in its exact case, at whatever position: "--cfd" is
    // found as the third of three, while "--CFD", "--cfd=1" and "-cx" are not taken for it.
    void cfdArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("cfd");
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("--cfd after others") << QStringList{"--verbose", "x", "--cfd"} << true;
        QTest::newRow("-c alone") << QStringList{"-c"} << true;
        QTest::newRow("upper case") << QStringList{"--CFD"} << false;
        QTest::newRow("value joined") << QStringList{"--cfd=1"} << false;
        QTest::newRow("joined short") << QStringList{"-cx"} << false;
    }
    void cfdArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, cfd);
        QCOMPARE(quorvel::isCfdModeArgument(arguments), cfd);
    }

    // A country suffix does not matter: "en_US" is supported through its language, and loading
    // "id_ID" gives the table named "id".
    void languageTables()
    {
        QVERIFY(AppLocalizationsDelegate::isSupported(QStringLiteral("en_US")));
        QVERIFY(AppLocalizationsDelegate::isSupported(QStringLiteral("id")));
        QVERIFY(!AppLocalizationsDelegate::isSupported(QStringLiteral("fr")));
        QCOMPARE(AppLocalizationsDelegate::load(QStringLiteral("id_ID")).localeName(), QStringLiteral("id"));
        QVERIFY(!AppLocalizationsDelegate::shouldReload());
        // Without a message bar, repository messages are English; the shown table is Indonesian.
        QCOMPARE(AppLocalizations::forMessages().text("authSessionExpired"), QStringLiteral("Session expired. Please login again."));
        QCOMPARE(AppLocalizations::current().text("authSessionExpired"), QStringLiteral("Sesi berakhir. Silakan login kembali."));
    }

    // Each side is the smaller of the default 1280x720 and the available area, taken separately.
    // On 1024x728 the width drops to 1024 while the height stays 720; with a task bar at the left,
    // the 1232 left over becomes the width.
    void windowOpensInsideTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("size");
        QTest::newRow("full HD") << QRect(0, 0, 1920, 1040) << QSize(1280, 720);
        QTest::newRow("1024x768 till") << QRect(0, 0, 1024, 728) << QSize(1024, 720);
        QTest::newRow("1280x800, task bar at the left") << QRect(48, 0, 1232, 800) << QSize(1232, 720);
        // A default QRect is 0 wide and 0 high, so taking the smaller side here would give a
        // window of no size. The full default is expected instead.
        QTest::newRow("no screen known") << QRect() << QSize(1280, 720);
    }
    void windowOpensInsideTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QSize, size);
        QCOMPARE(quorvel::initialWindowSize(available), size);
    }

    // The rows fix the order in which conditions win: customer display, disabled store, offline
    // without a token, then sign-in or dashboard by token. Each of the first two rows also sets
    // conditions of lower rank, so swapping two checks in chooseGate makes a row fail. Gates
    // travel as int, and a failure prints them as numbers.
    void gatePriority_data()
    {
        QTest::addColumn<bool>("cfd");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("token");
        QTest::addColumn<int>("gate");
        using G = MyApp::Gate;
        QTest::newRow("cfd beats everything") << true << true << true << false << int(G::Cfd);
        QTest::newRow("disabled beats offline") << false << true << true << true << int(G::StoreDisabled);
        QTest::newRow("offline without token") << false << false << true << false << int(G::ForceSync);
        QTest::newRow("signed out") << false << false << false << false << int(G::Login);
        QTest::newRow("signed in") << false << false << false << true << int(G::Dashboard);
    }
    void gatePriority()
    {
        QFETCH(bool, cfd);
        QFETCH(bool, disabled);
        QFETCH(bool, offline);
        QFETCH(bool, token);
        QFETCH(int, gate);
        QCOMPARE(int(MyApp::chooseGate(cfd, disabled, offline, token)), gate);
    }

    // Drives one window through sign-in, sign-out and a disabled store. The steps build on each
    // other: each depth check counts from the pages the step before left behind.
    void homeFollowsTheTokenAndCfdRouteOnlyWhenSignedIn()
    {
        // Declared before the window that is built on it: locals are destroyed in reverse order,
        // so the container outlives the app.
        ProviderContainer container({
            secureStorageProvider.overrideWithValue(std::make_shared<MemorySecureStorage>()),
            preferencesProvider.overrideWithValue(std::make_shared<MemoryPreferences>()),
        });
        // The token is in place before MyApp is constructed, so the dashboard is the very first
        // home, with no change of state needed.
        setState(container, authTokenProvider, std::optional<QString>(QStringLiteral("t")));
        MyApp app(container);
        QVERIFY(qobject_cast<DashboardScreen*>(app.navigator()->home()));
        QCOMPARE(app.windowTitle(), QStringLiteral("Quorvel POS"));
        app.navigator()->pushNamed(QStringLiteral("/cfd"));
        QCOMPARE(app.navigator()->depth(), 2);
        QVERIFY(qobject_cast<CfdScreen*>(app.navigator()->currentWidget()));
        // A route name that is not known pushes nothing, so the depth stays at 2.
        app.navigator()->pushNamed(QStringLiteral("/other"));
        QCOMPARE(app.navigator()->depth(), 2);
        // Takes the customer display off again, so that the plain page pushed next brings the
        // depth back to 2 and not to 3.
        app.navigator()->pop();

        // The session ends while a page is open over the dashboard: the sign-in shows, not the page.
        app.navigator()->push(new QWidget);
        QCOMPARE(app.navigator()->depth(), 2);
        setState(container, authTokenProvider, std::optional<QString>{});
        QVERIFY(qobject_cast<LoginScreen*>(app.navigator()->home()));
        QCOMPARE(app.navigator()->depth(), 1);
        QVERIFY(qobject_cast<LoginScreen*>(app.navigator()->currentWidget()));

        // So with a gate: a page open when the store is disabled does not hide the gate's screen.
        setState(container, authTokenProvider, std::optional<QString>(QStringLiteral("t2")));
        QVERIFY(qobject_cast<DashboardScreen*>(app.navigator()->home()));
        app.navigator()->push(new QWidget);
        setState(container, isStoreDisabledProvider, true);
        QCOMPARE(app.gate(), MyApp::Gate::StoreDisabled);
        QCOMPARE(app.navigator()->depth(), 1);
        const int depth = app.navigator()->depth();
        // The token "t2" is still set, so it is the gate and not a lost session that refuses the
        // route here.
        app.navigator()->pushNamed(QStringLiteral("/cfd"));
        QCOMPARE(app.navigator()->depth(), depth);
    }

    // The window comes up empty, in the theme's colours, and its first page is built after that
    // frame; a window that is never drawn (started out of sight) still gets its page.
    void windowIsUpBeforeItsFirstPage_data()
    {
        QTest::addColumn<bool>("drawn");
        QTest::newRow("drawn") << true;
        QTest::newRow("never drawn") << false;
    }
    void windowIsUpBeforeItsFirstPage()
    {
        QFETCH(bool, drawn);
        StandInServer server;
        QVERIFY(server.start());
        // Installed on the application, the filter sees the events of every object, so it picks
        // out paint events sent to the root. On the first one it notes whether a home page already
        // exists and which background colour is in force. Until the root exists it lets everything
        // through.
        struct FrameWatch : QObject {
            bool drawn = true;
            bool painted = false;
            bool pageAtFirstFrame = false;
            QColor background;
            bool eventFilter(QObject* watched, QEvent* e) override
            {
                MyApp* root = quorvel::rootView();
                if (e->type() != QEvent::Paint || !root || watched != root)
                    return false;
                if (!painted) {
                    painted = true;
                    pageAtFirstFrame = root->navigator()->home() != nullptr;
                    background = root->palette().color(QPalette::Window);
                }
                // Returning true stops the event. With drawn false the root never gets to paint,
                // yet the attempt has been noted above, so the later check of painted holds for
                // both rows.
                return !drawn;
            }
        } watch;
        watch.drawn = drawn;
        qApp->installEventFilter(&watch);
        startAppAgainst(server);
        // From here on paints reach the root again, so the checks of visibility and focus run on
        // an ordinary window in both rows.
        qApp->removeEventFilter(&watch);
        MyApp* root = quorvel::rootView();
        QVERIFY(root);
        QVERIFY(root->started());
        auto* login = qobject_cast<LoginScreen*>(root->navigator()->home());
        QVERIFY(login);
        QCOMPARE(root->windowTitle(), QStringLiteral("Quorvel POS"));
        QTRY_VERIFY(login->isVisible());
        // Keyboard first: the user name takes the typing without a click.
        QTRY_VERIFY(login->findChild<QLineEdit*>() && login->findChild<QLineEdit*>()->hasFocus());
        QVERIFY(watch.painted);
        // The order of frame and page matters only when a frame was really drawn; the other row
        // just has to end up with its sign-in page.
        if (drawn) {
            QVERIFY(!watch.pageAtFirstFrame);
            // Compared as rgba values because QColor equality also looks at how a colour is
            // specified, not only at the colour itself.
            QCOMPARE(watch.background.rgba(), AppTheme::lightTheme().palette.color(QPalette::Window).rgba());
        }
        quorvel::shutdownApp();
    }

    // Covers the three ways a start can end. A stored token leads to the dashboard, no token to
    // the sign-in, and "-c" to the customer display, the one screen on which no visible list may
    // be draggable.
    void startUpRestoresTheStoredSession_data()
    {
        QTest::addColumn<bool>("storedToken");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("dragScrolls");
        QTest::newRow("stored session") << true << QStringList{} << QStringLiteral("DashboardScreen") << true;
        QTest::newRow("no token") << false << QStringList{} << QStringLiteral("LoginScreen") << true;
        QTest::newRow("customer display") << false << QStringList{"-c"} << QStringLiteral("CfdScreen") << false;
    }
    void startUpRestoresTheStoredSession()
    {
        QFETCH(bool, storedToken);
        QFETCH(QStringList, arguments);
        QFETCH(QString, screen);
        QFETCH(bool, dragScrolls);
        StandInServer server;
        QVERIFY(server.start());
        server.on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"),
                  StandInAnswer{200, QJsonObject{{QStringLiteral("id"), 1},
                                                       {QStringLiteral("username"), QStringLiteral("owner")},
                                                       {QStringLiteral("role"), QStringLiteral("owner")}}});
        auto storage = std::make_shared<MemorySecureStorage>();
        // The write is a coroutine, so it is waited for: the token has to be stored before the
        // start-up reads the storage.
        if (storedToken)
            QCoro::waitFor(storage->write(QStringLiteral("auth_token"), QStringLiteral("stored")));
        startAppAgainst(server, arguments, storage);
        MyApp* root = quorvel::rootView();
        QVERIFY(root);
        QVERIFY(root->isVisible());
        // The expected screen comes from the table as text, so the class name is compared instead
        // of using a cast.
        QCOMPARE(QString::fromLatin1(root->navigator()->home()->metaObject()->className()), screen);
        // The window fits the screen it opens on, and a tall page does not push it past it.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(root->width() <= available.width() && root->height() <= available.height(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(root->width()).arg(root->height())
                                .arg(available.width()).arg(available.height())));
        auto* tall = new QWidget();
        // Asks for 200 pixels more than the screen offers, for example 1240 on an available height
        // of 1040. If the page's minimum height were passed on to the window, the window would
        // outgrow the screen once the events are processed.
        tall->setMinimumHeight(available.height() + 200);
        root->navigator()->push(tall);
        QCoreApplication::processEvents();
        QVERIFY2(root->height() <= available.height(), qPrintable(QString::number(root->height())));
        root->navigator()->pop();
        // The signed-in (and signing-in) app's lists can be dragged with the mouse.
        QCoreApplication::processEvents();
        // Hidden scroll areas are left out, as findChildren also returns those. One visible area
        // with the behaviour is enough for the rows that expect dragging; the customer display
        // must have none.
        int dragging = 0;
        for (QAbstractScrollArea* area : root->findChildren<QAbstractScrollArea*>())
            dragging += (area->isVisible() && AppScrollBehavior::isApplied(area)) ? 1 : 0;
        QCOMPARE(dragging > 0, dragScrolls);
        // A restored session has its user loaded by the time the start returns, and the profile
        // was asked for exactly once.
        if (storedToken) {
            QVERIFY(quorvel::appContainer()->read(currentUserProvider));
            QCOMPARE(server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/auth/me")).size(), 1);
        }
        quorvel::shutdownApp();
    }
};

// Creates the QApplication that the widgets need and runs each slot, once per row where it has a
// table. The .moc include below is needed because a class with Q_OBJECT is defined in a source
// file.
QTEST_MAIN(TestMyApp)
#include "tst_my_app.moc"
