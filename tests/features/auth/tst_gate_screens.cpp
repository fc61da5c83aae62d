/*
 * Drives the whole application window through the gates that can stand in front of the dashboard:
 * a disabled store, a forced synchronisation and the acceptance of terms. A test first seeds
 * providers and preferences in the fixture, then opens the window, because the first screen
 * follows from that state. Server answers are scripted by method and path and may be replaced
 * between two steps of a test. Clicks start asynchronous work, so outcomes are awaited with the
 * QTRY macros, while busy states are checked right after the click. The fixture and the window are
 * set up and taken down around each test and each data row.
 */
#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "features/auth/auth_fixture.h"
#include "features/auth/presentation/auth_widgets.h"
#include "features/auth/presentation/force_sync_screen.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/store_disabled_screen.h"
#include "features/auth/presentation/terms_acceptance_screen.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/sync/services/auto_sync_service.h"
#include "my_app.h"
#include "support/sign_out_answer.h"

namespace {

// The LL suffix keeps the arithmetic 64-bit: one hour is 3,600,000 ms.
constexpr qint64 kHourMs = 3600LL * 1000;

// As the answer to the profile request, this 403 keeps a signed-in user on the store gate or
// brings them back to it.
StandInAnswer storeInactive()
{
    return StandInAnswer::error(403, QStringLiteral("Store is inactive"));
}

// Adds the acceptance time so that the terms screen does not come up over the dashboard and get in
// the way of the other gates.
QJsonObject acceptedUserJson()
{
    QJsonObject user = testUserJson();
    user.insert("accepted_terms_at", "2026-01-01T08:00:00Z");
    return user;
}

} // namespace

class TestGateScreens : public QObject {
    Q_OBJECT

    AuthFixture f;
    // Null until show() has run, so current() and shown() may only be called after it.
    std::unique_ptr<MyApp> app;

    QWidget* current() const { return app->navigator()->currentWidget(); }
    template <class T>
    T* shown() const
    {
        // Gives null while another screen is on top, which lets QTRY_VERIFY poll this until the
        // navigation has happened.
        return qobject_cast<T*>(current());
    }
    void signIn()
    {
        f.signIn(QStringLiteral("a"), User::fromJson(acceptedUserJson()).value());
    }
    // The tests look up the gate screen straight after this call without waiting, so the first
    // screen has to be in place when it returns.
    void show()
    {
        app = std::make_unique<MyApp>(*f.container);
        app->resize(1280, 720);
        app->show();
    }
    // Signs in through the login screen on top.
    void signInOnTheLoginScreen()
    {
        auto* login = shown<LoginScreen>();
        // A failing QVERIFY returns from this helper only: the failure is recorded, but the
        // calling test goes on to its next step.
        QVERIFY(login);
        QTest::keyClicks(login->usernameField()->lineEdit(), "kasir");
        QTest::keyClicks(login->passwordField()->lineEdit(), "rahasia");
        QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return);
    }
    // Puts the last sync 25 hours, or 90,000,000 ms, before the fixture's clock, which is past the
    // offline limit. Must run before show() for the forced sync screen to come up first.
    void makeOffline() { f.prefs->setValue(QStringLiteral("last_online_sync"), f.clock->msSinceEpoch() - 25 * kHourMs); }

private Q_SLOTS:
    void init()
    {
        // A failure here makes Qt Test skip the test function itself.
        QVERIFY(f.setUp());
        qputenv("QUORVEL_API_BASE_URL", f.server->apiBaseUrl().toUtf8());
        // Defaults under which a login and a synchronisation succeed. A test that needs another
        // outcome registers the same method and path again.
        f.server->on("POST", "/api/auth/login",
                     StandInAnswer{200, QJsonObject{{"token", "t2"}, {"refresh_token", "r2"}}});
        f.server->on("GET", "/api/sync", StandInAnswer{200, QJsonObject{}});
        f.server->on("POST", "/api/sync", StandInAnswer{200, QJsonObject{}});
        f.server->on("GET", "/health", StandInAnswer{200, QJsonObject{{"status", "ok"}}});
    }
    void cleanup()
    {
        // The window goes first because it was built on the fixture's container.
        app.reset();
        f.tearDown();
    }

    // An empty message means that no snack bar may appear. A refusal stays silent while a profile
    // is loaded; without one, the failed profile request is reported.
    void storeStatusCheck_data()
    {
        QTest::addColumn<StandInAnswer>("me");
        QTest::addColumn<bool>("userLoaded");
        QTest::addColumn<bool>("leaves");
        QTest::addColumn<QString>("message");
        QTest::newRow("store accepted again") << StandInAnswer{200, acceptedUserJson()} << true << true << QString();
        QTest::newRow("still refused") << storeInactive() << true << false << QString();
        QTest::newRow("refused, no profile") << storeInactive() << false << false
                                             << QStringLiteral("Gagal mengambil profil: ");
    }
    void storeStatusCheck()
    {
        QFETCH(StandInAnswer, me);
        QFETCH(bool, userLoaded);
        QFETCH(bool, leaves);
        QFETCH(QString, message);
        signIn();
        // Drops only the loaded profile and keeps the rest of what signIn() set up.
        if (!userLoaded)
            setState(*f.container, currentUserProvider, std::optional<User>{});
        setState(*f.container, refreshTokenProvider, std::optional<QString>(QStringLiteral("r")));
        setState(*f.container, isStoreDisabledProvider, true);
        show();
        auto* screen = shown<StoreDisabledScreen>();
        QVERIFY(screen);
        // The held answer keeps the request open until releaseHeld(), so the busy state cannot end
        // before it has been checked.
        f.server->on("GET", "/api/auth/me", StandInAnswer::held(me));
        QTest::mouseClick(screen->checkButton(), Qt::LeftButton);
        // Busy while the check runs: disabled, with its busy label.
        QVERIFY(!screen->checkButton()->isEnabled());
        QCOMPARE(screen->checkButton()->accessibleName(), QStringLiteral("Mengecek..."));
        QTRY_COMPARE(f.server->heldCount(), 1);
        f.server->releaseHeld();
        if (leaves) {
            QTRY_VERIFY(shown<DashboardScreen>());
            QVERIFY(!f.container->read(isStoreDisabledProvider));
            // The checks below use the gate screen, which the dashboard has replaced in this case.
            return;
        }
        // The button coming back marks the end of the check, so the state after it can be compared
        // at once.
        QTRY_VERIFY(screen->checkButton()->isEnabled());
        QCOMPARE(current(), screen);
        QVERIFY(f.container->read(isStoreDisabledProvider));
        // Only the start of the text is compared, since more follows the colon.
        if (message.isEmpty())
            QVERIFY(snackText().isEmpty());
        else
            QVERIFY2(snackText().startsWith(message), qPrintable(snackText()));
    }

    // The store flag survives the log-out, so the profile answer after the next login decides: a
    // 403 brings the gate back, a 200 opens the dashboard.
    void returnToLoginThenSignInComesBackWhileTheStoreIsStillOff()
    {
        signIn();
        setState(*f.container, isStoreDisabledProvider, true);
        // Stores a token first, so that the empty storage checked later shows that the log-out
        // erased it.
        QCoro::waitFor(f.storage->write("auth_token", "a"));
        show();
        auto* screen = shown<StoreDisabledScreen>();
        QTest::mouseClick(screen->returnButton(), Qt::LeftButton);
        QVERIFY(confirmSignOut());
        QTRY_VERIFY(shown<LoginScreen>());
        QCOMPARE(app->navigator()->depth(), 1);
        QVERIFY(f.container->read(isStoreDisabledProvider)); // the log-out leaves the flag
        QVERIFY(!f.container->read(authTokenProvider));
        QVERIFY(f.storage->values().isEmpty());

        // The profile request is refused again: the signed-in user is back on the gate.
        f.server->on("GET", "/api/auth/me", storeInactive());
        signInOnTheLoginScreen();
        QTRY_VERIFY(shown<StoreDisabledScreen>());
        // The login request itself succeeded and its token is kept; only the profile was refused.
        QVERIFY(f.container->read(authTokenProvider));

        // Once the store is active, the status check leads to the main screen.
        f.server->on("GET", "/api/auth/me", StandInAnswer{200, acceptedUserJson()});
        // Looks the screen up again, because the earlier pointer belongs to the gate that the
        // login screen replaced.
        QTest::mouseClick(shown<StoreDisabledScreen>()->checkButton(), Qt::LeftButton);
        QTRY_VERIFY(shown<DashboardScreen>());
        QCOMPARE(app->navigator()->depth(), 1);
    }

    void signInWithTheStoreActiveAgainReachesTheMainScreen()
    {
        setState(*f.container, isStoreDisabledProvider, true);
        show();
        // Nobody is signed in here, so there is no sign-out question to answer before the login
        // screen shows.
        QTest::mouseClick(shown<StoreDisabledScreen>()->returnButton(), Qt::LeftButton);
        QTRY_VERIFY(shown<LoginScreen>());
        f.server->on("GET", "/api/auth/me", StandInAnswer{200, acceptedUserJson()});
        signInOnTheLoginScreen();
        QTRY_VERIFY(shown<DashboardScreen>());
        QCOMPARE(app->gate(), MyApp::Gate::Dashboard);
    }

    void forcedSyncSucceedsAndTheMainScreenReturns()
    {
        signIn();
        makeOffline();
        show();
        auto* screen = shown<ForceSyncScreen>();
        QVERIFY(screen);
        QTest::mouseClick(screen->syncButton(), Qt::LeftButton);
        QVERIFY(!screen->syncButton()->isEnabled());
        QTRY_VERIFY(shown<DashboardScreen>());
        QVERIFY(!f.container->read(isOfflineLimitExceededProvider));
        // The session starts a run by itself and the press asks for one too, yet together they
        // make a single request.
        QCOMPARE(f.server->requestsTo("GET", "/api/sync").size(), 1);
        // An exact match needs a fixture clock that does not move between the sync and this read.
        QCOMPARE(f.prefs->value("last_online_sync").toLongLong(), f.clock->msSinceEpoch());
        QVERIFY(snackText().isEmpty());
    }

    void forcedSyncFailureShowsTheMessage()
    {
        signIn();
        makeOffline();
        // Has to be in place before show(): the session's own run starts at once, and a success
        // would clear the gate.
        f.server->on("GET", "/api/sync", StandInAnswer::error(500, "down"));
        show();
        auto* screen = shown<ForceSyncScreen>();
        QTest::mouseClick(screen->syncButton(), Qt::LeftButton);
        QTRY_COMPARE(snackText(), QStringLiteral("Sinkronisasi gagal. Silakan periksa koneksi internet Anda."));
        QCOMPARE(ScaffoldMessenger::root()->currentSnackBar()->kind(), SnackBarKind::Error);
        QVERIFY(screen->syncButton()->isEnabled());
        QCOMPARE(current(), screen);
        QVERIFY(f.container->read(isOfflineLimitExceededProvider));
    }

    // The log-out leaves the offline flag, and a synchronisation needs a signed-in user: the
    // user signs in, comes back to this screen and clears the gate from here.
    void forcedSyncLogoutThenSignInThenSync()
    {
        signIn();
        makeOffline();
        // The run the session starts at once fails and ends before the log-out: one that ended
        // after it would clear the gate while the login screen shows.
        f.server->on("GET", "/api/sync", StandInAnswer::error(500, "down"));
        show();
        auto* sync = f.container->read(autoSyncServiceProvider).get();
        // Both halves are needed, since isSyncing() is also false before the run has begun.
        QTRY_VERIFY(!f.server->requestsTo("GET", "/api/sync").isEmpty() && !sync->isSyncing());
        QTest::mouseClick(shown<ForceSyncScreen>()->logoutButton(), Qt::LeftButton);
        QVERIFY(confirmSignOut());
        QTRY_VERIFY(shown<LoginScreen>());
        QVERIFY(!f.container->read(authTokenProvider));
        QVERIFY(f.container->read(isOfflineLimitExceededProvider));

        f.server->on("GET", "/api/auth/me", StandInAnswer{200, acceptedUserJson()});
        // Replaces the failure before the login, because the new session synchronises straight
        // away.
        f.server->on("GET", "/api/sync", StandInAnswer{200, QJsonObject{}});
        signInOnTheLoginScreen();
        // The session's first synchronisation run clears the gate by itself.
        QTRY_VERIFY(shown<DashboardScreen>());
        QVERIFY(f.container->read(currentUserProvider));
        QCOMPARE(app->navigator()->depth(), 1);
    }

    // The offline gate also shows without a session. The sync button then opens the login screen
    // instead of sending a request.
    void forcedSyncWithoutASessionLeadsToTheSignIn()
    {
        makeOffline();
        show();
        auto* screen = shown<ForceSyncScreen>();
        QVERIFY(screen);
        QTest::mouseClick(screen->syncButton(), Qt::LeftButton);
        QTRY_VERIFY(shown<LoginScreen>());
        QVERIFY(f.server->requestsTo("GET", "/api/sync").isEmpty());
    }

    void termsAcceptanceLetsTheUserThrough()
    {
        f.signIn(); // a user without a terms acceptance time
        show();
        QVERIFY(shown<DashboardScreen>());
        // The terms screen is a child of the dashboard, not a page of the navigator. It is looked
        // up once, so it must exist by now; only its visibility is awaited.
        auto* terms = current()->findChild<TermsAcceptanceScreen*>();
        QTRY_VERIFY(terms && terms->isVisible());
        QVERIFY(!terms->acceptButton()->isEnabled());
        f.server->on("POST", "/api/auth/terms", StandInAnswer::held(StandInAnswer{200, QJsonObject{}}));
        terms->consentBox()->setChecked(true);
        QVERIFY(terms->acceptButton()->isEnabled());
        QTest::mouseClick(terms->acceptButton(), Qt::LeftButton);
        // While it runs the box cannot change and the button is busy.
        QVERIFY(!terms->consentBox()->isEnabled());
        QVERIFY(!terms->acceptButton()->isEnabled());
        QTRY_COMPARE(f.server->heldCount(), 1);
        f.server->releaseHeld();
        // The answer's body is an empty object, so the acceptance time cannot come from it.
        QTRY_VERIFY(f.container->read(currentUserProvider)->acceptedTermsAt().has_value());
        // The lookup comes first because the screen may already be deleted; isVisible() is only
        // reached while a terms screen is still a child.
        QTRY_VERIFY(!current()->findChild<TermsAcceptanceScreen*>() || !terms->isVisible());
        QCOMPARE(f.server->requestsTo("POST", "/api/auth/terms").size(), 1);
        QVERIFY(f.server->requestsTo("POST", "/api/auth/terms").first().body.isEmpty());
    }

    void termsRefusalKeepsTheBoxTicked()
    {
        f.signIn();
        show();
        TermsAcceptanceScreen* terms = nullptr;
        // The assignment sits inside the macro so that each retry searches again.
        QTRY_VERIFY((terms = current()->findChild<TermsAcceptanceScreen*>()));
        // An HTML body holds no message to show, so the fixed text is expected.
        f.server->on("POST", "/api/auth/terms", StandInAnswer::raw(500, "<html/>", "text/html"));
        terms->consentBox()->setChecked(true);
        QTest::mouseClick(terms->acceptButton(), Qt::LeftButton);
        QTRY_COMPARE(snackText(), QStringLiteral("Failed to accept terms"));
        QVERIFY(terms->consentBox()->isChecked());
        QVERIFY(terms->consentBox()->isEnabled());
        QVERIFY(terms->acceptButton()->isEnabled());
        QVERIFY(!f.container->read(currentUserProvider)->acceptedTermsAt());

        // The documents open from the sentence.
        qputenv("QUORVEL_WEB_BASE_URL", "https://web.quorvel.test");
        // Emitting the signal stands for a click on the link. The web address is set only just
        // before, so it has to be read when the link opens.
        Q_EMIT terms->findChild<QLabel*>("consentText")->linkActivated("/privacy");
        QCOMPARE(f.launcher->launched, (QList<QUrl>{QUrl("https://web.quorvel.test/privacy")}));
    }
};

// Q_OBJECT in a .cpp file needs the .moc include below, or the class's meta-object code is missing
// at link time.
QTEST_MAIN(TestGateScreens)
#include "tst_gate_screens.moc"
