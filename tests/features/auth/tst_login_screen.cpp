/*
 * Works the login form by keyboard and mouse against a scripted server and checks what is sent,
 * what is shown and which screen follows. A fresh fixture and window are built before each test,
 * with nobody signed in, and a test can rebuild them when it needs a scripted Google account. The
 * form's widgets are reached through the screen on top, so the helpers that use them work only
 * while the login screen shows. Failures are read from the snack bar, and the server's recorded
 * requests show what really went out. A successful login is followed by a profile request before
 * the dashboard appears.
 */
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>

#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/responsive_layout.h"
#include "features/auth/auth_fixture.h"
#include "features/auth/presentation/auth_widgets.h"
#include "features/auth/presentation/forgot_password_screen.h"
#include "features/auth/presentation/login_screen.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/dashboard/presentation/screen_support.h"
#include "my_app.h"

namespace {

const QString kLogin = QStringLiteral("/api/auth/login");

// Signs in "kasir"/"rahasia"; asks for a code first when `code` is set.
StandInServer::Handler loginHandler(const QString& code = QString())
{
    // Captures the code by value, because the handler runs long after this function has returned.
    return [code](const RecordedRequest& request) {
        const QJsonObject body = request.jsonObject();
        // The credentials are checked on each request, so the one that carries the code must
        // repeat them.
        if (body.value("username").toString() != "kasir" || body.value("password").toString() != "rahasia")
            return StandInAnswer::error(401, "Username atau password salah");
        if (!code.isEmpty()) {
            // A missing field and an empty one differ: with the code 123456, a body without
            // totp_code is asked for it, while an empty totp_code is refused as wrong.
            if (!body.contains("totp_code"))
                return StandInAnswer::error(401, "2FA code required");
            if (body.value("totp_code").toString() != code)
                return StandInAnswer::error(401, "Kode 2FA salah");
        }
        return StandInAnswer{200, QJsonObject{{"token", "t-kasir"}, {"refresh_token", "r-kasir"}}};
    };
}

} // namespace

class TestLoginScreen : public QObject {
    Q_OBJECT

    AuthFixture f;
    std::unique_ptr<MyApp> app;

    // Null once another screen is on top. After such a change a new login screen may exist, so the
    // result should not be kept across one.
    LoginScreen* login() const { return qobject_cast<LoginScreen*>(app->navigator()->currentWidget()); }
    // Null when the form has no button of that name, which a test uses to show that a link is
    // absent. Dereferences login(), so the login screen must be on top.
    QPushButton* button(const char* name) const { return login()->findChild<QPushButton*>(QLatin1String(name)); }
    // Types key by key and clears nothing first, so the text is added to whatever the fields
    // already hold.
    void fillForm(const QString& username, const QString& password)
    {
        QTest::keyClicks(login()->usernameField()->lineEdit(), username);
        QTest::keyClicks(login()->passwordField()->lineEdit(), password);
    }
    // Asks for both the gate value and the page on top, since either alone would not show that the
    // two agree.
    bool onDashboard() const
    {
        return app->gate() == MyApp::Gate::Dashboard
            && qobject_cast<DashboardScreen*>(app->navigator()->currentWidget());
    }
    int loginRequests() const { return f.server->requestsTo("POST", kLogin).size(); }

    // Takes down the previous window and fixture before building new ones. On the first run
    // neither exists yet, so tearDown() has to cope with a fixture that was never set up.
    void start(bool scriptedGoogle = false)
    {
        app.reset();
        f.tearDown();
        // Under init() a failure here skips the test. When a test calls start() itself, only
        // start() is left and the test goes on.
        QVERIFY(f.setUp(scriptedGoogle));
        // The update check after the first frame asks the stand-in, never the real host.
        qputenv("QUORVEL_API_BASE_URL", f.server->apiBaseUrl().toUtf8());
        // Answers the profile request that follows a login; without it no sign-in here would reach
        // the dashboard.
        f.server->on("GET", "/api/auth/me", StandInAnswer{200, testUserJson()});
        app = std::make_unique<MyApp>(*f.container);
        app->resize(1280, 720);
        app->show();
        // The focus checks need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        QVERIFY(login());
    }

private Q_SLOTS:
    void init() { start(); }
    void cleanup()
    {
        // A test that stops early can leave a dialog open. It is rejected while the window still
        // exists.
        if (QDialog* dialog = activeDialog())
            dialog->reject();
        app.reset();
        f.tearDown();
    }

    void twoFactorCodeIsAskedForThenTheMainScreenShows()
    {
        f.server->on("POST", kLogin, loginHandler(QStringLiteral("123456")));
        fillForm("kasir", "rahasia");
        QTest::mouseClick(button("loginButton"), Qt::LeftButton);
        // The first request carries no code, and its 401 is what opens the dialog.
        QTRY_VERIFY(activeDialog());
        QDialog* dialog = activeDialog();
        QCOMPARE(dialog->objectName(), QStringLiteral("twoFactorDialog"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Otentikasi Dua Faktor"));
        auto* code = dialog->findChild<QLineEdit*>("twoFactorCode");
        QVERIFY(code->hasFocus());
        QCOMPARE(code->maxLength(), 6);
        QCOMPARE(code->placeholderText(), QStringLiteral("000000"));
        QTest::keyClicks(code, "123456");
        QTest::mouseClick(dialog->findChild<QPushButton*>("verifyButton"), Qt::LeftButton);

        QTRY_VERIFY(onDashboard());
        const auto sent = f.server->requestsTo("POST", kLogin);
        // Two requests make one sign-in: the first without the field, the second with the same
        // credentials and the code.
        QCOMPARE(sent.size(), 2);
        QVERIFY(!sent[0].jsonObject().contains("totp_code"));
        QCOMPARE(sent[1].jsonObject().value("totp_code").toString(), QStringLiteral("123456"));
        // The token must be both in the running session and in storage.
        QCOMPARE(f.container->read(authTokenProvider), std::optional<QString>(QStringLiteral("t-kasir")));
        QCOMPARE(f.storage->values().value("auth_token"), QStringLiteral("t-kasir"));
        // Nothing of the sign-in is left to go back to.
        QCOMPARE(app->navigator()->depth(), 1);
    }

    void twoFactorCancelKeepsTheForm()
    {
        f.server->on("POST", kLogin, loginHandler(QStringLiteral("123456")));
        fillForm("kasir", "rahasia");
        QTest::keyClick(login()->passwordField()->lineEdit(), Qt::Key_Return); // Enter submits
        QTRY_VERIFY(activeDialog());
        QTest::mouseClick(activeDialog()->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        QTRY_VERIFY(!activeDialog());
        // Cancelling ends the attempt, so no request with a code follows the first one.
        QCOMPARE(loginRequests(), 1);
        QCOMPARE(login()->usernameField()->text(), QStringLiteral("kasir"));
        QCOMPARE(login()->passwordField()->text(), QStringLiteral("rahasia"));
        QCOMPARE(app->gate(), MyApp::Gate::Login);
    }

    void twoFactorEnterWithoutTypingSendsAnEmptyCodeAndAWrongCodeIsShown()
    {
        f.server->on("POST", kLogin, loginHandler(QStringLiteral("123456")));
        fillForm("kasir", "rahasia");
        QTest::mouseClick(button("loginButton"), Qt::LeftButton);
        QTRY_VERIFY(activeDialog());
        // Return in the code field submits the dialog even when nothing was typed.
        QTest::keyClick(activeDialog()->findChild<QLineEdit*>("twoFactorCode"), Qt::Key_Return);
        QTRY_COMPARE(loginRequests(), 2);
        const QJsonObject second = f.server->requestsTo("POST", kLogin).last().jsonObject();
        // The field must be present though empty; leaving it out would only make the server ask
        // for the code again.
        QVERIFY(second.contains("totp_code"));
        QCOMPARE(second.value("totp_code").toString(), QString());
        QTRY_COMPARE(snackText(), QStringLiteral("Kode 2FA salah"));
        QCOMPARE(ScaffoldMessenger::root()->currentSnackBar()->kind(), SnackBarKind::Error);
        // A wrong code does not ask again: the dialog is gone and the login form is back in use.
        QVERIFY(!activeDialog());
        QCOMPARE(app->gate(), MyApp::Gate::Login);
    }

    // Wording found in the answer is shown as it is. An HTML page, or JSON with nothing but a
    // number, falls back to the general text.
    void refusedSignInShowsTheAnswerText_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("server error text") << StandInAnswer::error(400, "Akun dinonaktifkan")
                                           << QStringLiteral("Akun dinonaktifkan");
        QTest::newRow("html error page") << StandInAnswer::raw(502, "<html><body>Bad Gateway</body></html>", "text/html")
                                         << QStringLiteral("Gagal masuk");
        QTest::newRow("json with a message") << StandInAnswer{500, QJsonObject{{"message", "Server sibuk"}}}
                                             << QStringLiteral("Server sibuk");
        QTest::newRow("json without words") << StandInAnswer{500, QJsonObject{{"code", 7}}}
                                            << QStringLiteral("Gagal masuk");
    }
    void refusedSignInShowsTheAnswerText()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(QString, shown);
        // Registered directly instead of through loginHandler(), so the typed credentials have no
        // effect on the answer.
        f.server->on("POST", kLogin, answer);
        // The trailing space is there to be found again in the recorded request; a trimmed name
        // would fail the comparison below.
        fillForm("kasir ", "rahasia");
        QTest::mouseClick(button("loginButton"), Qt::LeftButton);
        QTRY_COMPARE(snackText(), shown);
        // The value is in ARGB order: alpha FF is opaque, then red 239, green 68, blue 68.
        QCOMPARE(ScaffoldMessenger::root()->currentSnackBar()->background(), QColor::fromRgba(0xFFEF4444));
        // Sent exactly as typed.
        QCOMPARE(f.server->requestsTo("POST", kLogin).first().jsonObject().value("username").toString(),
                 QStringLiteral("kasir "));
        QVERIFY(!f.container->read(authTokenProvider));
        QCOMPARE(app->gate(), MyApp::Gate::Login);
    }

    // An empty message column means that the field must show no error, so each field is judged on
    // its own.
    void emptyFieldsAreRefusedWithoutARequest_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("usernameMessage");
        QTest::addColumn<QString>("passwordMessage");
        QTest::newRow("both empty") << "" << "" << "Silakan masukkan username" << "Silakan masukkan password";
        QTest::newRow("no password") << "kasir" << "" << "" << "Silakan masukkan password";
        QTest::newRow("no username") << "" << "x" << "Silakan masukkan username" << "";
    }
    void emptyFieldsAreRefusedWithoutARequest()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, usernameMessage);
        QFETCH(QString, passwordMessage);
        fillForm(username, password);
        QTest::mouseClick(button("loginButton"), Qt::LeftButton);
        // Compared without waiting, because the form is validated within the click itself.
        QCOMPARE(login()->usernameField()->errorText(), usernameMessage);
        QCOMPARE(login()->passwordField()->errorText(), passwordMessage);
        // Lets anything the click may have queued run first, so that the count of zero means
        // something.
        QCoreApplication::processEvents();
        QCOMPARE(loginRequests(), 0);
    }

    // The login button stays active while a request runs, unlike the sync and terms buttons, so a
    // second press sends a request of its own.
    void twoQuickPressesSendTwoRequests()
    {
        f.server->on("POST", kLogin, StandInAnswer::error(400, "Salah"));
        fillForm("kasir", "rahasia");
        QTest::mouseClick(button("loginButton"), Qt::LeftButton);
        QTest::mouseClick(button("loginButton"), Qt::LeftButton);
        QTRY_COMPARE(loginRequests(), 2);
        QTRY_COMPARE(snackText(), QStringLiteral("Salah"));
    }

    void keyboardMovesThroughTheForm()
    {
        login()->usernameField()->lineEdit()->setFocus();
        // Return in the user name only moves on to the password; Return in the password field is
        // what submits.
        QTest::keyClick(login()->usernameField()->lineEdit(), Qt::Key_Return);
        QVERIFY(login()->passwordField()->lineEdit()->hasFocus());
        // Each key goes to whichever widget has the focus, so every step starts from the result of
        // the one before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button("loginButton"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button("googleButton"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button("forgotPasswordLink"));
        // The password is hidden until the eye is pressed.
        QLineEdit* password = login()->passwordField()->lineEdit();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // The eye is an action inside the line edit, not a button, so it is looked up as a child
        // of the field.
        auto* eye = password->findChild<QAction*>("togglePassword");
        QVERIFY(eye);
        eye->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        eye->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
    }

    void googleSignInEndsWithTheMissingFacilityText()
    {
        QVERIFY(!button("registerLink"));
        QTest::mouseClick(button("googleButton"), Qt::LeftButton);
        QTRY_COMPARE(snackText(), QStringLiteral("Masuk dengan Google tidak tersedia di perangkat ini"));
        QCOMPARE(ScaffoldMessenger::root()->currentSnackBar()->kind(), SnackBarKind::Error);
        // Covers the Google route as well as the password login: the attempt ends on the device.
        QVERIFY(f.server->requests().isEmpty());
    }

    void googleRegisterRequiredShowsTheOrangeNotice()
    {
        // init() has already built a fixture without the scripted account, so it is built again
        // with one. The outcome must be set afterwards, on the new fixture.
        start(true);
        f.google->outcome = std::optional<GoogleAccount>(GoogleAccount{"baru@toko.id", QStringLiteral("gid")});
        // The status is 200 but there is no token, so this is neither a failed request nor a
        // sign-in.
        f.server->on("POST", "/api/auth/google",
                     StandInAnswer{200, QJsonObject{{"status", "register_required"}, {"email", "baru@toko.id"},
                                                    {"full_name", "Baru"}, {"google_token", "g"}}});
        QTest::mouseClick(button("googleButton"), Qt::LeftButton);
        QTRY_COMPARE(snackText(), QStringLiteral("Account not found. Please register via Mobile App or Web."));
        // Opaque orange: red 255, green 152, blue 0, unlike the red of an error.
        QCOMPARE(ScaffoldMessenger::root()->currentSnackBar()->background(), QColor::fromRgba(0xFFFF9800));
        QCOMPARE(app->navigator()->depth(), 1);

        // The notice leaves the form usable, so a second press with a token in the answer signs
        // in.
        f.server->on("POST", "/api/auth/google", StandInAnswer{200, QJsonObject{{"token", "g-token"}}});
        QTest::mouseClick(button("googleButton"), Qt::LeftButton);
        QTRY_VERIFY(onDashboard());
    }

    void resizingKeepsTheTypedValues()
    {
        fillForm("kasir", "rahasia");
        ResponsiveLayout* responsive = login()->page()->responsive();
        // A width of 1280 gives the desktop layout and 800 the mobile one.
        QVERIFY(responsive->showsDesktop());
        app->resize(800, 600);
        QTRY_VERIFY(!responsive->showsDesktop());
        // The same fields move from one layout to the other, which is why the typed text survives.
        QVERIFY(responsive->mobile()->isAncestorOf(login()->usernameField()));
        QCOMPARE(login()->usernameField()->text(), QStringLiteral("kasir"));
        QCOMPARE(login()->passwordField()->text(), QStringLiteral("rahasia"));
        // Qt hides a widget when it gets a new parent, so a moved field has to be shown again.
        QVERIFY(login()->usernameField()->isVisible());
        app->resize(1280, 720);
        QTRY_VERIFY(responsive->showsDesktop());
        QVERIFY(responsive->desktop()->isAncestorOf(login()->passwordField()));
        QCOMPARE(login()->passwordField()->text(), QStringLiteral("rahasia"));
    }

    void signingInOfflineSaysTheServerCannotBeReached()
    {
        // A cashier must not think the password is wrong.
        f.server.reset();
        // The server is already gone at this point, so the request finds nothing to connect to.
        // cleanup() later calls tearDown() with f.server null.
        fillForm("kasir", "rahasia");
        QTest::mouseClick(button("loginButton"), Qt::LeftButton);
        QTRY_COMPARE(snackText(),
                     QStringLiteral("Gagal masuk: Tidak dapat terhubung ke server. Periksa koneksi internet Anda."));
        QCOMPARE(ScaffoldMessenger::root()->currentSnackBar()->kind(), SnackBarKind::Error);
    }

    void theUserNameHasTheFocusWheneverTheScreenShows()
    {
        QLineEdit* username = login()->usernameField()->lineEdit();
        // QWidget::focusWidget() gives the focus child within this window, so it does not depend
        // on the window being the active one.
        QCOMPARE(app->focusWidget(), username);

        // A resize across the layout switch leaves the focus where the user put it.
        QLineEdit* password = login()->passwordField()->lineEdit();
        password->setFocus();
        // Moving a focused field hides it for a moment and costs it the focus, so the layout
        // switch has to give it back.
        app->resize(800, 600);
        QTRY_VERIFY(!login()->page()->responsive()->showsDesktop());
        QCOMPARE(app->focusWidget(), password);
        app->resize(1280, 720);
        QTRY_VERIFY(login()->page()->responsive()->showsDesktop());
        QCOMPARE(app->focusWidget(), password);

        // Back from the password-reset flow.
        QTest::mouseClick(button("forgotPasswordLink"), Qt::LeftButton);
        QVERIFY(qobject_cast<ForgotPasswordScreen*>(app->navigator()->currentWidget()));
        QVERIFY(app->focusWidget() && app->navigator()->currentWidget()->isAncestorOf(app->focusWidget()));
        // The predicate accepts no page, so everything above the first is popped. The login screen
        // at the bottom must remain, as the next check reads it.
        app->navigator()->popUntil([](QWidget*) { return false; });
        QCOMPARE(app->focusWidget(), login()->usernameField()->lineEdit());

        // After signing out.
        f.server->on("POST", kLogin, loginHandler());
        // Without a code in the handler, the password alone is enough and no dialog opens.
        fillForm("kasir", "rahasia");
        QTest::mouseClick(button("loginButton"), Qt::LeftButton);
        QTRY_VERIFY(onDashboard());
        QWidget* dashboard = app->navigator()->currentWidget();
        logoutToLoginScreen(*f.container, dashboard);
        QTRY_VERIFY(login());
        // Reads the field anew, because the pointer taken at the start belongs to the screen that
        // the dashboard replaced.
        QCOMPARE(app->focusWidget(), login()->usernameField()->lineEdit());
    }

    void forgotPasswordLinkOpensTheResetFlow()
    {
        QTest::mouseClick(button("forgotPasswordLink"), Qt::LeftButton);
        // The reset screen is pushed on top and the login screen stays beneath it, so there is a
        // way back.
        QCOMPARE(app->navigator()->depth(), 2);
        QVERIFY(qobject_cast<ForgotPasswordScreen*>(app->navigator()->currentWidget()));
    }
};

// Defines main(), so this file cannot be linked into one program with another test that does the
// same.
QTEST_MAIN(TestLoginScreen)
#include "tst_login_screen.moc"
