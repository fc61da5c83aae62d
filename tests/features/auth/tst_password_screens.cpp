/*
 * Tests the forgotten-password and reset screens inside a real application window that talks to a
 * test server. AuthFixture supplies the server and the container, and each test pushes its screen
 * over the sign-in page, which stays at the bottom of the navigator. Input goes in as key presses
 * and clicks; results are read from field errors, dialogs, snack bars and the requests the server
 * recorded. One test walks the whole path from asking for a code to being back at the sign-in,
 * while the others check validation and refused answers. init() and cleanup() run around every
 * table row, so no row sees another's requests or pages.
 */
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "features/auth/auth_fixture.h"
#include "features/auth/presentation/auth_widgets.h"
#include "features/auth/presentation/forgot_password_screen.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/reset_password_screen.h"
#include "l10n/app_localizations.h"
#include "my_app.h"

class TestPasswordScreens : public QObject {
    Q_OBJECT

    AuthFixture f;
    // Built on the fixture's container, so it must be gone before the fixture is torn down;
    // cleanup() keeps that order.
    std::unique_ptr<MyApp> app;

    Navigator* nav() const { return app->navigator(); }
    template <class T>
    T* top() const
    {
        return qobject_cast<T*>(nav()->currentWidget());
    }
    // Leaves the navigator at depth 2, with the sign-in below and the new screen on top.
    ForgotPasswordScreen* openForgot()
    {
        auto* screen = new ForgotPasswordScreen(*f.container);
        nav()->push(screen);
        return screen;
    }
    ResetPasswordScreen* openReset()
    {
        auto* screen = new ResetPasswordScreen(*f.container);
        nav()->push(screen);
        return screen;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.setUp());
        // Set before the application is constructed, so that whatever reads the address from then
        // on finds this test's server.
        qputenv("QUORVEL_API_BASE_URL", f.server->apiBaseUrl().toUtf8());
        app = std::make_unique<MyApp>(*f.container);
        app->resize(1000, 700);
        app->show();
    }
    void cleanup()
    {
        // A dialog can still be open when a test stops early. done() ends it even where Escape and
        // close() are ignored, as with the success dialog, and processing events lets the dialog
        // go before the next one is looked for.
        while (QDialog* dialog = activeDialog()) {
            dialog->done(QDialog::Accepted);
            QCoreApplication::processEvents();
        }
        app.reset();
        f.tearDown();
    }

    // The last label takes two to four letters: "info" passes, "abcde" and "c" do not. Before the
    // at sign, dots, hyphens and underscores are allowed but a plus is not. The whole text has to
    // match, so a space at either end is refused and not trimmed.
    void emailPattern_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("dots and hyphens") << "a.b-c@d.co" << true;
        QTest::newRow("four-letter label") << "kasir@toko.info" << true;
        QTest::newRow("sub-domains") << "a_b@mail.toko.co.id" << true;
        QTest::newRow("five-letter last label") << "a@b.abcde" << false;
        QTest::newRow("plus in local part") << "a+b@c.de" << false;
        QTest::newRow("leading space") << " a@b.co" << false;
        QTest::newRow("trailing space") << "a@b.co " << false;
        QTest::newRow("one-letter last label") << "a@b.c" << false;
        QTest::newRow("no at") << "ab.co" << false;
        QTest::newRow("no dot after at") << "a@bco" << false;
        QTest::newRow("non-ascii letter") << "é@b.co" << false;
        // The first line alone would be a valid address. The row fails if the pattern's anchors
        // are allowed to match at line breaks.
        QTest::newRow("second line") << "a@b.co\nx@y.zz" << false;
    }
    void emailPattern()
    {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(ForgotPasswordScreen::isValidEmail(email), valid);
    }

    // An empty field and a malformed address get different messages, so the check for empty has to
    // come first.
    void forgotValidatesOnSubmitOnly_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << "Email wajib diisi";
        QTest::newRow("five-letter label") << "a@b.abcde" << "Format email tidak valid";
        QTest::newRow("plus sign") << "a+b@c.de" << "Format email tidak valid";
    }
    void forgotValidatesOnSubmitOnly()
    {
        QFETCH(QString, email);
        QFETCH(QString, message);
        auto* screen = openForgot();
        QTest::keyClicks(screen->emailField()->lineEdit(), email);
        QVERIFY(screen->emailField()->errorText().isEmpty()); // not while typing
        QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
        QCOMPARE(screen->emailField()->errorText(), message);
        // Gives a request that was wrongly started the chance to go out before the server's list
        // is checked.
        QCoreApplication::processEvents();
        QVERIFY(f.server->requests().isEmpty());
    }

    // Follows one user through both screens. The first answer is held back so that the busy state
    // lasts long enough to be examined; it is released only after the extra presses.
    void forgotThenResetThenBackToLogin()
    {
        f.server->on("POST", "/api/auth/forgot-password",
                     StandInAnswer::held(StandInAnswer{200, QJsonObject{{"message", "Kode reset telah dikirim"}}}));
        // The empty object carries no message, so the second dialog has to fall back to its fixed
        // text, while the first one shows the text sent by the server.
        f.server->on("POST", "/api/auth/reset-password", StandInAnswer{200, QJsonObject{}});

        auto* forgot = openForgot();
        QTest::keyClicks(forgot->emailField()->lineEdit(), "a.b-c@d.co");
        QTest::keyClick(forgot->emailField()->lineEdit(), Qt::Key_Return); // Enter submits
        // Waits until the request has reached the server and is being held there; from then on the
        // screen is certainly waiting for its answer.
        QTRY_COMPARE(f.server->heldCount(), 1);
        // Busy: disabled, so pressing again sends nothing.
        QVERIFY(!forgot->submitButton()->isEnabled());
        QTest::mouseClick(forgot->submitButton(), Qt::LeftButton);
        QTest::keyClick(forgot->emailField()->lineEdit(), Qt::Key_Return);
        f.server->releaseHeld();
        QTRY_VERIFY(activeDialog());
        // Still one request after a second click and a second Enter, so both ways of submitting
        // are blocked while busy.
        QCOMPARE(f.server->requestsTo("POST", "/api/auth/forgot-password").size(), 1);
        QCOMPARE(f.server->requests().first().jsonObject(), (QJsonObject{{"email", "a.b-c@d.co"}}));
        QVERIFY(forgot->submitButton()->isEnabled());

        QDialog* dialog = activeDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Email Terkirim!"));
        QCOMPARE(dialog->findChild<QLabel*>("successMessage")->text(), QStringLiteral("Kode reset telah dikirim"));
        // Neither Escape nor closing leaves it; only its button does.
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        QCoreApplication::processEvents();
        QCOMPARE(activeDialog(), dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>("successButton"), Qt::LeftButton);
        QTRY_VERIFY(top<ResetPasswordScreen>());
        // The reset screen replaced the forgot screen: below it is the sign-in.
        QCOMPARE(nav()->depth(), 2);
        QVERIFY(qobject_cast<LoginScreen*>(nav()->pageAt(0)));

        auto* reset = top<ResetPasswordScreen>();
        QTest::keyClicks(reset->tokenField()->lineEdit(), "RST-42");
        QTest::keyClicks(reset->passwordField()->lineEdit(), "rahasia");
        QTest::keyClicks(reset->confirmField()->lineEdit(), "rahasia");
        QTest::keyClick(reset->confirmField()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(activeDialog());
        // The confirmation is compared on the screen only; the body holds just the token and the
        // new password.
        QCOMPARE(f.server->requestsTo("POST", "/api/auth/reset-password").first().jsonObject(),
                 (QJsonObject{{"token", "RST-42"}, {"password", "rahasia"}}));
        dialog = activeDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Berhasil"));
        QCOMPARE(dialog->findChild<QLabel*>("successMessage")->text(), QStringLiteral("Password reset successful"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("successButton"), Qt::LeftButton);
        // Confirming the second dialog also closes the reset screen, which leaves the sign-in
        // alone on the stack.
        QTRY_COMPARE(nav()->depth(), 1);
        QVERIFY(top<LoginScreen>());
    }

    void resetValidation_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QStringList>("messages"); // token, password, confirmation
        QTest::newRow("all empty") << "" << "" << ""
                                   << QStringList{"Token wajib diisi", "Password wajib diisi", "Konfirmasi password wajib diisi"};
        // Five characters are one short of the minimum. The confirmation is equal, so only the
        // password field complains.
        QTest::newRow("five characters") << "t" << "12345" << "12345" << QStringList{"", "Minimal 6 karakter", ""};
        QTest::newRow("exactly six") << "t" << "123456" << "123456" << QStringList{"", "", ""};
        QTest::newRow("case differs") << "t" << "Rahasia" << "rahasia" << QStringList{"", "", "Password tidak cocok"};
        // An empty confirmation differs from the password as well, but the message for a required
        // field wins over the one for a mismatch.
        QTest::newRow("confirm empty") << "t" << "rahasia" << "" << QStringList{"", "", "Konfirmasi password wajib diisi"};
    }
    void resetValidation()
    {
        QFETCH(QString, token);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QStringList, messages);
        f.server->on("POST", "/api/auth/reset-password", StandInAnswer{200, QJsonObject{{"message", "ok"}}});
        auto* reset = openReset();
        QTest::keyClicks(reset->tokenField()->lineEdit(), token);
        QTest::keyClicks(reset->passwordField()->lineEdit(), password);
        QTest::keyClicks(reset->confirmField()->lineEdit(), confirm);
        QTest::mouseClick(reset->submitButton(), Qt::LeftButton);
        QCOMPARE(reset->tokenField()->errorText(), messages[0]);
        QCOMPARE(reset->passwordField()->errorText(), messages[1]);
        QCOMPARE(reset->confirmField()->errorText(), messages[2]);
        // A row with three empty messages counts as valid and must send exactly one request. A
        // single message is enough to keep the form from sending anything.
        const bool valid = messages.join(QString()).isEmpty();
        if (valid)
            QTRY_COMPARE(f.server->requestsTo("POST", "/api/auth/reset-password").size(), 1);
        else
            QVERIFY(f.server->requests().isEmpty());
    }

    // Pins one entry of the English table that holds Indonesian text, beside another that is
    // English. Code that shows the confirmation message gets the same words in both languages.
    void englishConfirmationMessageIsIndonesian()
    {
        QCOMPARE(AppLocalizations::lookup("en").text("authConfirmRequired"),
                 QStringLiteral("Konfirmasi password wajib diisi"));
        QCOMPARE(AppLocalizations::lookup("en").text("authMinSixChars"), QStringLiteral("Minimum 6 characters"));
    }

    void oneFlagShowsBothPasswords()
    {
        auto* reset = openReset();
        QCOMPARE(reset->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(reset->confirmField()->lineEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(reset->tokenField()->lineEdit()->echoMode(), QLineEdit::Normal);
        // Triggering the action does what a click on the icon does. It belongs to the password
        // field, yet the confirmation field has to change with it.
        reset->passwordField()->lineEdit()->findChild<QAction*>("togglePassword")->trigger();
        QCOMPARE(reset->passwordField()->lineEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(reset->confirmField()->lineEdit()->echoMode(), QLineEdit::Normal);
    }

    // After a refusal the form must be usable as it stands. The second press below relies on this:
    // it submits the kept values without typing anything again.
    void refusedResetKeepsTheFields()
    {
        f.server->on("POST", "/api/auth/reset-password", StandInAnswer::error(400, "Token kedaluwarsa"));
        auto* reset = openReset();
        QTest::keyClicks(reset->tokenField()->lineEdit(), "old");
        QTest::keyClicks(reset->passwordField()->lineEdit(), "rahasia");
        QTest::keyClicks(reset->confirmField()->lineEdit(), "rahasia");
        QTest::mouseClick(reset->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(snackText(), QStringLiteral("Token kedaluwarsa"));
        QCOMPARE(ScaffoldMessenger::root()->currentSnackBar()->kind(), SnackBarKind::Error);
        QVERIFY(!activeDialog());
        QVERIFY(reset->submitButton()->isEnabled());
        QCOMPARE(reset->tokenField()->text(), QStringLiteral("old"));
        QCOMPARE(reset->confirmField()->text(), QStringLiteral("rahasia"));

        // A page instead of JSON: the fixed text.
        f.server->on("POST", "/api/auth/reset-password", StandInAnswer::raw(502, "<html/>", "text/html"));
        QTest::mouseClick(reset->submitButton(), Qt::LeftButton);
        // The body is HTML and offers no message to read, so the snack bar changes from the
        // server's words to the fixed English text.
        QTRY_COMPARE(snackText(), QStringLiteral("Failed to reset password"));
    }
};

QTEST_MAIN(TestPasswordScreens)
#include "tst_password_screens.moc"
