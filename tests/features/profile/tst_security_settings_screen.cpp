#include <QtTest>

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/utils/clock.h"
#include "features/auth/presentation/login_screen.h"
#include "features/profile/presentation/qr_code_view.h"
#include "features/profile/presentation/security_logs_screen.h"
#include "features/profile/presentation/security_settings_screen.h"
#include "features/profile/presentation/spinner_button.h"
#include "features/profile/presentation/two_factor_setup_dialog.h"
#include "features/profile/screen_test_host.h"
#include "support/log_capture.h"

namespace {

// The secret parameter in kProvisioning repeats this text as a literal. Change both together, or
// the log check that searches for kSecret no longer covers the copy inside the provisioning text.
const QString kSecret = QStringLiteral("JBFHX9CSUMMI2IFV");
const QString kProvisioning =
    QStringLiteral("otpauth://totp/Quorvel:kasir?secret=JBFHX9CSUMMI2IFV&issuer=Quorvel");

// Signed in by init() before each test. The id 7 is the same one the profile answers use where
// they carry an id.
User cashier()
{
    return User({.id = 7, .username = QStringLiteral("kasir"), .role = QStringLiteral("cashier")});
}

QString post() { return QStringLiteral("POST"); }

// What zbar reads from a picture of the widget.
QString decodeWithZbar(QWidget* widget)
{
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    // The reason is returned as if it were decoded text, so the caller's comparison fails and
    // prints it as the actual value.
    if (zbar.isEmpty())
        return QStringLiteral("<zbarimg is not installed (Debian package zbar-tools)>");
    // Removes the directory and the picture when it goes out of scope, so it has to outlive the
    // zbarimg run.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    // grab() renders what the widget paints, so the check covers the drawn code and not just the
    // text handed to the widget.
    widget->grab().toImage().save(file);
    QProcess process;
    // With --raw the output is the bare content without the symbology prefix, which would break an
    // exact comparison; -q leaves out the statistics.
    process.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    process.waitForFinished(30000);
    // zbarimg ends its output with a line break, which trimmed() takes off. If the program did not
    // start, the result is empty and the caller's comparison fails.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after each data row.
// A slot whose name ends in _data fills the table for the slot it is named after. The helpers stay
// outside the slots section so that they are not run as tests.
class TestSecuritySettingsScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenTestHost> host;

    // Pushes the screen and returns once its profile fetch is over. The default argument answers
    // with an empty object, which the screen reads as two-factor off; pass is_2fa_enabled to start
    // from a given state.
    SecuritySettingsScreen* open(const QJsonObject& me = {})
    {
        host->server->on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), StandInAnswer{200, me});
        auto* screen = host->push(new SecuritySettingsScreen(*host->container));
        // A wait that runs out is a failure here, not a silent start on a half-loaded screen.
        if (!QTest::qWaitFor([screen] { return screen->hasFetchedProfile(); }, 30000))
            QTest::qFail("the profile was not fetched", __FILE__, __LINE__);
        // qFail records the failure but does not leave the function, so the caller still gets the
        // screen.
        return screen;
    }
    template <class T>
    T* child(QObject* parent, const char* name)
    {
        // Searches the whole subtree and gives null when no T has that object name. Renaming an
        // object in the screen or its dialogs therefore breaks the lookups in these tests.
        return parent->findChild<T*>(QString::fromLatin1(name));
    }
    void type(SecuritySettingsScreen* screen, const char* input, const QString& text)
    {
        auto* edit = child<QLineEdit>(screen, input);
        // QVERIFY returns from the function it stands in. Here that ends type() and marks the test
        // as failed, while the calling test runs on.
        QVERIFY(edit);
        // Replaces the whole content in one step, without key events. Tests that need real typing
        // use keyClicks instead.
        edit->setText(text);
    }
    // One button serves both directions: it starts the set-up while two-factor is off and the
    // switch-off while it is on. Its label tells which.
    QPushButton* twoFactorButton(SecuritySettingsScreen* screen) { return child<QPushButton>(screen, "twoFactorButton"); }

private Q_SLOTS:
    void init()
    {
        // Put in place before the host, so that whatever the host creates already finds the fake
        // clock.
        setAppClock(std::make_shared<FakeClock>());
        host = std::make_unique<ScreenTestHost>();
        // A failure in init() makes Qt Test skip the test itself, so no test runs against a server
        // that did not start.
        QVERIFY(host->start());
        host->signIn(cashier());
    }
    void cleanup()
    {
        // Reverse order of init(): the host and its screens go while the fake clock is still
        // installed.
        host.reset();
        setAppClock(nullptr);
    }

    // Only an explicit true in a successful answer counts as on. A missing key, a null and a
    // failed fetch all have to end up as off.
    void twoFactorStateComesFromTheProfile_data()
    {
        QTest::addColumn<QJsonObject>("me");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << QJsonObject{{"is_2fa_enabled", true}} << 200 << true;
        QTest::newRow("key missing") << QJsonObject{{"id", 7}} << 200 << false;
        QTest::newRow("null") << QJsonObject{{"is_2fa_enabled", QJsonValue::Null}} << 200 << false;
        QTest::newRow("fetch failed") << QJsonObject{{"error", "boom"}} << 500 << false;
    }
    void twoFactorStateComesFromTheProfile()
    {
        QFETCH(QJsonObject, me);
        QFETCH(int, status);
        QFETCH(bool, on);
        // Scripted here and not through open(), which answers with status 200 only; the last row
        // needs a 500.
        host->server->on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), StandInAnswer{status, me});
        auto* screen = host->push(new SecuritySettingsScreen(*host->container));
        // The flag means the fetch is over, not that it succeeded: the 500 row has to get past
        // this wait too.
        QTRY_VERIFY(screen->hasFetchedProfile());
        QCOMPARE(screen->isTwoFactorEnabled(), on);
        auto* button = qobject_cast<SpinnerButton*>(twoFactorButton(screen));
        QCOMPARE(button->label(), on ? QStringLiteral("Nonaktifkan 2FA") : QStringLiteral("Siapkan Otentikasi Dua Faktor"));
        QCOMPARE(child<QLabel>(screen, "twoFactorStatus")->text(),
                 on ? QStringLiteral("2FA Aktif") : QStringLiteral("2FA Dinonaktifkan"));
        // Holds for the failed fetch as well: the screen falls back to off without telling the
        // user.
        QVERIFY(host->snackText().isEmpty());
        // first() needs at least one recorded request, which the wait above ensures. The token
        // belongs to the user signed in by init().
        QCOMPARE(host->server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/auth/me")).first().header(QStringLiteral("Authorization")),
                 QStringLiteral("Bearer access-1"));
        // The name depends only on the on/off state, so the three rows that end as off share one
        // picture name.
        ScreenTestHost::screenshot(host->window.get(), on ? QStringLiteral("security_settings_2fa_on")
                                                          : QStringLiteral("security_settings_2fa_off"));
    }

    // The screen compares the two new passwords itself, so a mismatch has to stop before any
    // request. No answer is scripted for the change because none should be needed.
    void differentPasswordsSendNothing()
    {
        auto* screen = open();
        type(screen, "currentPasswordInput", QStringLiteral("old"));
        type(screen, "newPasswordInput", QStringLiteral("secret-1"));
        type(screen, "confirmNewPasswordInput", QStringLiteral("secret-2"));
        QTest::mouseClick(child<QPushButton>(screen, "updatePasswordButton"), Qt::LeftButton);
        // Read straight after the click without polling: the refusal is local and does not wait
        // for the network.
        QCOMPARE(host->snackText(), QStringLiteral("Password tidak cocok"));
        // fromRgba() takes 0xAARRGGBB: alpha FF is opaque, then red EF, green 44 and blue 44, the
        // red used for failures.
        QCOMPARE(host->snackBar()->background(), QColor::fromRgba(0xFFEF4444));
        QVERIFY(host->server->requestsTo(post(), QStringLiteral("/api/auth/change-password")).isEmpty());
    }

    // The empty row gets past the local comparison because both new inputs are equal, and it pins
    // down that the screen leaves judging empty passwords to the server. In the refused row the
    // message is the screen's own prefix followed by the server's error text.
    void changingThePassword_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("accepted") << "old" << "new-secret" << 200 << "Password berhasil diperbarui";
        QTest::newRow("three empty inputs are sent as they are") << "" << "" << 200 << "Password berhasil diperbarui";
        QTest::newRow("refused: the server's words")
            << "old" << "new-secret" << 400 << "Gagal memperbarui password: Wrong password";
    }
    void changingThePassword()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(int, status);
        QFETCH(QString, message);
        auto* screen = open();
        const StandInAnswer answer = status == 200 ? StandInAnswer{200, QJsonObject{{"message", "ok"}}}
                                                   : StandInAnswer::error(status, QStringLiteral("Wrong password"));
        // A held answer keeps the request open until releaseHeld(). Without it the reply could
        // arrive before the locked button is checked.
        host->server->on(post(), QStringLiteral("/api/auth/change-password"), StandInAnswer::held(answer));
        type(screen, "currentPasswordInput", current);
        type(screen, "newPasswordInput", next);
        // Same text as the new password, so the local mismatch check does not get in the way.
        type(screen, "confirmNewPasswordInput", next);
        auto* button = child<QPushButton>(screen, "updatePasswordButton");
        QTest::mouseClick(button, Qt::LeftButton);
        // Waits until the request has arrived at the server, so the checks below run while it is
        // in flight.
        QTRY_COMPARE(host->server->heldCount(), 1);
        // While it runs the button is locked.
        QVERIFY(!button->isEnabled());
        QVERIFY(screen->isPasswordBusy());
        // A click on the locked button must do nothing; the count of one request further down
        // proves it.
        QTest::mouseClick(button, Qt::LeftButton);
        host->server->releaseHeld();
        QTRY_VERIFY(!screen->isPasswordBusy());
        QVERIFY(button->isEnabled());
        QCOMPARE(host->snackText(), message);
        QCOMPARE(host->snackBar()->background(), QColor::fromRgba(status == 200 ? 0xFF10B981 : 0xFFEF4444));
        const auto sent = host->server->requestsTo(post(), QStringLiteral("/api/auth/change-password"));
        QCOMPARE(sent.size(), 1);
        // The whole body is compared, so the confirmation input must not be sent along.
        QCOMPARE(sent.first().jsonObject(), (QJsonObject{{"current_password", current}, {"new_password", next}}));
        const bool cleared = status == 200;
        // The inputs are emptied on success only. In the refused row cleared is false and current
        // is "old", so the expected value is false and the text must still be there; in the empty
        // row it is true either way.
        QCOMPARE(child<QLineEdit>(screen, "currentPasswordInput")->text().isEmpty(), cleared || current.isEmpty());
        QCOMPARE(child<QLineEdit>(screen, "confirmNewPasswordInput")->text().isEmpty(), cleared || next.isEmpty());
    }

    // A gateway gives up after the back office changed the password: neither that answer nor the
    // refusal of a retry with the old password may leave the user believing the old one holds.
    void aPasswordChangeWithoutAnAnswerMayHaveGoneThrough()
    {
        const QString maybe = QStringLiteral("Perubahan mungkin sudah tersimpan: coba password baru.");
        auto* screen = open();
        // Plays the password stored on the server. The handler holds its own copy of the shared
        // pointer, so it stays valid after this function returns, and the test can read what was
        // stored.
        auto password = std::make_shared<QString>(QStringLiteral("old-secret"));
        host->server->on(post(), QStringLiteral("/api/auth/change-password"), [password](const RecordedRequest& request) {
            const QJsonObject body = request.jsonObject();
            // The first request carries the stored password, so it is replaced by "new-secret" and
            // the 504 hides that. The second still sends "old-secret", which no longer matches,
            // and gets the 400.
            if (body.value(QStringLiteral("current_password")).toString() != *password)
                return StandInAnswer::error(400, QStringLiteral("Current password is incorrect"));
            *password = body.value(QStringLiteral("new_password")).toString();
            return StandInAnswer::raw(504, "<html>Gateway Time-out</html>", "text/html");
        });
        type(screen, "currentPasswordInput", QStringLiteral("old-secret"));
        type(screen, "newPasswordInput", QStringLiteral("new-secret"));
        type(screen, "confirmNewPasswordInput", QStringLiteral("new-secret"));
        auto* button = child<QPushButton>(screen, "updatePasswordButton");
        QTest::mouseClick(button, Qt::LeftButton);
        // Waiting for the recorded request first keeps the busy check below from passing before
        // the request was even made.
        QTRY_COMPARE(host->server->requestsTo(post(), QStringLiteral("/api/auth/change-password")).size(), 1);
        QTRY_VERIFY(!screen->isPasswordBusy());
        QCOMPARE(*password, QStringLiteral("new-secret"));
        // Only the start and the end are compared, since the part between them describes the
        // gateway failure and is not fixed by this test.
        QVERIFY2(host->snackText().startsWith(QStringLiteral("Gagal memperbarui password: ")), qPrintable(host->snackText()));
        QVERIFY2(host->snackText().endsWith(maybe), qPrintable(host->snackText()));
        // The inputs are kept after the lost answer, so the next click repeats the same pair of
        // passwords without any typing.
        QCOMPARE(child<QLineEdit>(screen, "currentPasswordInput")->text(), QStringLiteral("old-secret"));

        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(host->server->requestsTo(post(), QStringLiteral("/api/auth/change-password")).size(), 2);
        QTRY_VERIFY(!screen->isPasswordBusy());
        QVERIFY2(host->snackText().startsWith(QStringLiteral("Gagal memperbarui password: Current password is incorrect")),
                 qPrintable(host->snackText()));
        // The hint must survive a clear refusal when it follows a lost answer. After a plain
        // refusal it must be absent, as the exact message in changingThePassword shows.
        QVERIFY2(host->snackText().endsWith(maybe), qPrintable(host->snackText()));
    }

    void settingUpTwoFactorShowsAScannableCodeAndKeepsSecretsOutOfTheLog()
    {
        // Starts capturing before the first request, so the profile fetch, the generate call and
        // the verify call all fall within it.
        LogCapture log("quorvel.http");
        auto* screen = open(QJsonObject{{"is_2fa_enabled", false}});
        host->server->on(post(), QStringLiteral("/api/auth/2fa/generate"),
                         StandInAnswer{200, QJsonObject{{"secret", kSecret}, {"url", kProvisioning}}});
        host->server->on(post(), QStringLiteral("/api/auth/2fa/verify"), StandInAnswer{200, QJsonObject{{"message", "ok"}}});
        QTest::mouseClick(twoFactorButton(screen), Qt::LeftButton);
        // The dialog appears only after the generate answer has come in, hence the polling. It can
        // be found this way because it is a descendant of the screen.
        QTRY_VERIFY(screen->findChild<TwoFactorSetupDialog*>());
        auto* dialog = screen->findChild<TwoFactorSetupDialog*>();
        QTRY_VERIFY(dialog->isVisible());
        // The busy state covers the generate request only; it must be over while the dialog waits
        // for a code.
        QVERIFY(!screen->isTwoFactorBusy());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Siapkan Otentikasi Dua Faktor"));
        QCOMPARE(dialog->width(), 400);
        QCOMPARE(dialog->qrCode()->size(), QSize(200, 200));
        // The painted code has to give back the server's text character for character, as an
        // authenticator app would read it.
        QCOMPARE(decodeWithZbar(dialog->qrCode()), kProvisioning);
        QCOMPARE(child<QLabel>(dialog, "twoFactorSecret")->text(), kSecret);
        QVERIFY(child<QLabel>(dialog, "twoFactorSecret")->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(dialog->codeInput()->maxLength(), 6);
        QCOMPARE(dialog->codeInput()->echoMode(), QLineEdit::Normal);
        // The code input must have the focus as soon as the dialog is open, so that the user can
        // type at once.
        QCOMPARE(QApplication::focusWidget(), dialog->codeInput());
        ScreenTestHost::screenshot(dialog, QStringLiteral("two_factor_setup_dialog"));

        QTest::keyClicks(dialog->codeInput(), QStringLiteral("123456"));
        QTest::mouseClick(child<QPushButton>(dialog, "twoFactorVerifyButton"), Qt::LeftButton);
        // The state turns on only after the verify answer, so by then the request read below has
        // been recorded.
        QTRY_VERIFY(screen->isTwoFactorEnabled());
        QCOMPARE(host->server->requestsTo(post(), QStringLiteral("/api/auth/2fa/verify")).first().jsonObject(),
                 (QJsonObject{{"code", "123456"}}));
        QCOMPARE(host->snackText(), QStringLiteral("2FA Berhasil Diaktifkan"));
        QCOMPARE(qobject_cast<SpinnerButton*>(twoFactorButton(screen))->label(), QStringLiteral("Nonaktifkan 2FA"));

        const QString written = log.text();
        // Comes before the negative checks because an empty capture would pass all of them without
        // proving anything.
        QVERIFY2(written.contains(QStringLiteral("/auth/2fa/generate")), "the exchange was logged");
        QVERIFY2(!written.contains(kSecret), qPrintable(written));
        // Catches the provisioning text even if it is logged shortened or without the secret in
        // it.
        QVERIFY2(!written.contains(QStringLiteral("otpauth")), qPrintable(written));
        QVERIFY2(!written.contains(QStringLiteral("123456")), qPrintable(written));
    }

    // The back office switches two-factor sign-in on or off, but the answer is lost on the way:
    // the card shows the state as it now stands, not the one before the request.
    void aTwoFactorSwitchWithoutAnAnswerShowsTheStateAsItStands()
    {
        // Stands for the server's own two-factor state. The handlers share it, so a change made by
        // verify or disable shows up in the next profile answer.
        auto enabled = std::make_shared<bool>(false);
        auto* screen = open();
        // Set after open(), which scripts a fixed profile for the same path; this handler takes
        // its place for later fetches. The first fetch read an empty object as off, which agrees
        // with enabled being false.
        host->server->on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), [enabled](const RecordedRequest&) {
            return StandInAnswer{200, QJsonObject{{"id", 7}, {"is_2fa_enabled", *enabled}}};
        });
        host->server->on(post(), QStringLiteral("/api/auth/2fa/generate"),
                         StandInAnswer{200, QJsonObject{{"secret", kSecret}, {"url", kProvisioning}}});
        // Switches the state and then hides that behind a 504, like a gateway that gives up after
        // the work was done.
        host->server->on(post(), QStringLiteral("/api/auth/2fa/verify"), [enabled](const RecordedRequest&) {
            *enabled = true;
            return StandInAnswer::raw(504, "<html>Gateway Time-out</html>", "text/html");
        });
        host->server->on(post(), QStringLiteral("/api/auth/2fa/disable"), [enabled](const RecordedRequest&) {
            *enabled = false;
            return StandInAnswer::raw(504, "<html>Gateway Time-out</html>", "text/html");
        });

        QTest::mouseClick(twoFactorButton(screen), Qt::LeftButton);
        QTRY_VERIFY(screen->findChild<TwoFactorSetupDialog*>());
        auto* dialog = screen->findChild<TwoFactorSetupDialog*>();
        QTest::keyClicks(dialog->codeInput(), QStringLiteral("123456"));
        QTest::mouseClick(child<QPushButton>(dialog, "twoFactorVerifyButton"), Qt::LeftButton);
        QTRY_COMPARE(host->server->requestsTo(post(), QStringLiteral("/api/auth/2fa/verify")).size(), 1);
        // The state is read right after this wait without polling, so the busy flag must not clear
        // before the screen has caught up with the server.
        QTRY_VERIFY(!screen->isTwoFactorBusy());
        QVERIFY2(host->snackText().startsWith(QStringLiteral("Kode Tidak Valid: ")), qPrintable(host->snackText()));
        // The snack bar reports a failure, yet the card shows on: of the scripted answers only the
        // profile carries the new state.
        QVERIFY(screen->isTwoFactorEnabled());
        QCOMPARE(child<QLabel>(screen, "twoFactorStatus")->text(), QStringLiteral("2FA Aktif"));

        // With the state now on, the same button asks for the password and switches two-factor
        // off.
        QTest::mouseClick(twoFactorButton(screen), Qt::LeftButton);
        QTRY_VERIFY(screen->findChild<QDialog*>(QStringLiteral("securityConfirmDialog")));
        auto* confirm = screen->findChild<QDialog*>(QStringLiteral("securityConfirmDialog"));
        child<QLineEdit>(confirm, "confirmPasswordInput")->setText(QStringLiteral("my password"));
        QTest::mouseClick(child<QPushButton>(confirm, "confirmButton"), Qt::LeftButton);
        QTRY_COMPARE(host->server->requestsTo(post(), QStringLiteral("/api/auth/2fa/disable")).size(), 1);
        QTRY_VERIFY(!screen->isTwoFactorBusy());
        QVERIFY2(host->snackText().startsWith(QStringLiteral("Gagal menonaktifkan 2FA: ")), qPrintable(host->snackText()));
        QVERIFY(!screen->isTwoFactorEnabled());
        QCOMPARE(child<QLabel>(screen, "twoFactorStatus")->text(), QStringLiteral("2FA Dinonaktifkan"));
    }

    void cancellingTheSetUpSendsNothingMore()
    {
        auto* screen = open();
        host->server->on(post(), QStringLiteral("/api/auth/2fa/generate"),
                         StandInAnswer{200, QJsonObject{{"secret", kSecret}, {"url", kProvisioning}}});
        QTest::mouseClick(twoFactorButton(screen), Qt::LeftButton);
        QTRY_VERIFY(screen->findChild<TwoFactorSetupDialog*>());
        auto* dialog = screen->findChild<TwoFactorSetupDialog*>();
        // A half-typed code makes sure that cancelling drops the input and does not submit it.
        QTest::keyClicks(dialog->codeInput(), QStringLiteral("12"));
        QTest::mouseClick(child<QPushButton>(dialog, "twoFactorCancelButton"), Qt::LeftButton);
        // Polled because a closed dialog can still be found under the screen until it is deleted.
        QTRY_VERIFY(!screen->findChild<TwoFactorSetupDialog*>());
        QVERIFY(host->server->requestsTo(post(), QStringLiteral("/api/auth/2fa/verify")).isEmpty());
        QVERIFY(!screen->isTwoFactorEnabled());
    }

    void aRefusedCodeClosesTheDialogAndTheNextTryStartsAfresh()
    {
        auto* screen = open();
        host->server->on(post(), QStringLiteral("/api/auth/2fa/generate"),
                         StandInAnswer{200, QJsonObject{{"secret", kSecret}, {"url", kProvisioning}}});
        host->server->on(post(), QStringLiteral("/api/auth/2fa/verify"), StandInAnswer::error(400, QStringLiteral("Invalid code")));
        QTest::mouseClick(twoFactorButton(screen), Qt::LeftButton);
        QTRY_VERIFY(screen->findChild<TwoFactorSetupDialog*>());
        // "Verify & Enable" with nothing typed sends an empty code.
        QTest::mouseClick(child<QPushButton>(screen->findChild<TwoFactorSetupDialog*>(), "twoFactorVerifyButton"),
                          Qt::LeftButton);
        QTRY_COMPARE(host->server->requestsTo(post(), QStringLiteral("/api/auth/2fa/verify")).size(), 1);
        QTRY_VERIFY(!screen->isTwoFactorBusy());
        // The code check is left to the server: an empty input goes out as an empty string and is
        // not held back locally.
        QCOMPARE(host->server->requestsTo(post(), QStringLiteral("/api/auth/2fa/verify")).first().jsonObject(),
                 (QJsonObject{{"code", ""}}));
        QCOMPARE(host->snackText(), QStringLiteral("Kode Tidak Valid: Invalid code"));
        QVERIFY(!screen->isTwoFactorEnabled());
        // The first dialog has to be gone before the second try, or the last lookup below could
        // find the old one.
        QTRY_VERIFY(!screen->findChild<TwoFactorSetupDialog*>());

        QTest::mouseClick(twoFactorButton(screen), Qt::LeftButton);
        // A second generate request shows that the retry asks for a new secret and does not reuse
        // the refused one.
        QTRY_COMPARE(host->server->requestsTo(post(), QStringLiteral("/api/auth/2fa/generate")).size(), 2);
        QTRY_VERIFY(screen->findChild<TwoFactorSetupDialog*>());
    }

    // A 200 answer is not enough: without the url field there is nothing to draw as a code, so the
    // screen must report a failure and open no dialog.
    void aSetUpAnswerWithoutTheProvisioningTextFails()
    {
        auto* screen = open();
        host->server->on(post(), QStringLiteral("/api/auth/2fa/generate"), StandInAnswer{200, QJsonObject{{"secret", kSecret}}});
        QTest::mouseClick(twoFactorButton(screen), Qt::LeftButton);
        QTRY_VERIFY(host->snackText().startsWith(QStringLiteral("Gagal menghasilkan 2FA: ")));
        QVERIFY(!screen->findChild<TwoFactorSetupDialog*>());
        QVERIFY(!screen->isTwoFactorBusy());
    }

    // Status 0 marks the rows in which the user backs out: no answer is scripted, no request may
    // be sent and the snack bar stays empty.
    void switchingTwoFactorOff_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stillOn");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancel") << "cancel" << 0 << true << "";
        QTest::newRow("escape") << "escape" << 0 << true << "";
        QTest::newRow("confirmed") << "confirm" << 200 << false << "Dinonaktifkan";
        QTest::newRow("refused") << "confirm" << 401 << true
                                 << "Gagal menonaktifkan 2FA: Wrong password";
    }
    void switchingTwoFactorOff()
    {
        QFETCH(QString, choice);
        QFETCH(int, status);
        QFETCH(bool, stillOn);
        QFETCH(QString, message);
        auto* screen = open(QJsonObject{{"is_2fa_enabled", true}});
        QVERIFY(screen->isTwoFactorEnabled());
        if (status)
            host->server->on(post(), QStringLiteral("/api/auth/2fa/disable"),
                             status == 200 ? StandInAnswer{200, QJsonObject{}} : StandInAnswer::error(status, QStringLiteral("Wrong password")));
        QTest::mouseClick(twoFactorButton(screen), Qt::LeftButton);
        QTRY_VERIFY(screen->findChild<QDialog*>(QStringLiteral("securityConfirmDialog")));
        auto* dialog = screen->findChild<QDialog*>(QStringLiteral("securityConfirmDialog"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Nonaktifkan 2FA?"));
        QVERIFY(dialog->maximumWidth() <= 400);
        auto* password = child<QLineEdit>(dialog, "confirmPasswordInput");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // Filled in for every row, so the cancel and escape rows also show that a typed password
        // is not sent.
        password->setText(QStringLiteral("my password"));
        if (choice == QLatin1String("cancel"))
            QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        else if (choice == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(child<QPushButton>(dialog, "confirmButton"), Qt::LeftButton);
        // Waits for the request before the closing and busy checks, which could otherwise pass too
        // early. Rows with status 0 have no request to wait for.
        if (status)
            QTRY_COMPARE(host->server->requestsTo(post(), QStringLiteral("/api/auth/2fa/disable")).size(), 1);
        QTRY_VERIFY(!screen->findChild<QDialog*>(QStringLiteral("securityConfirmDialog")));
        QTRY_VERIFY(!screen->isTwoFactorBusy());
        // A refusal leaves two-factor on: with 401 the expected value is true, and only the row
        // answered with 200 ends as off.
        QCOMPARE(screen->isTwoFactorEnabled(), stillOn);
        QCOMPARE(host->snackText(), message);
        if (status) {
            QCOMPARE(host->server->requestsTo(post(), QStringLiteral("/api/auth/2fa/disable")).first().jsonObject(),
                     (QJsonObject{{"password", "my password"}}));
        } else {
            QVERIFY(host->server->requestsTo(post(), QStringLiteral("/api/auth/2fa/disable")).isEmpty());
        }
    }

    void deletingTheAccountLeavesOnlyTheLoginScreen()
    {
        auto* screen = open();
        // Held so that the progress dialog can be examined while the deletion is still running.
        host->server->on(QStringLiteral("DELETE"), QStringLiteral("/api/auth/me"), StandInAnswer::held(StandInAnswer{200, QJsonObject{}}));
        QTest::mouseClick(child<QPushButton>(screen, "deleteAccountButton"), Qt::LeftButton);
        QTRY_VERIFY(screen->findChild<QDialog*>(QStringLiteral("securityConfirmDialog")));
        auto* dialog = screen->findChild<QDialog*>(QStringLiteral("securityConfirmDialog"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Hapus Akun?"));
        QCOMPARE(child<QPushButton>(dialog, "confirmButton")->text(), QStringLiteral("Hapus Selamanya"));
        QTest::mouseClick(child<QPushButton>(dialog, "confirmButton"), Qt::LeftButton);
        QTRY_COMPARE(host->server->heldCount(), 1);
        auto* progress = screen->findChild<QDialog*>(QStringLiteral("blockingProgressDialog"));
        QVERIFY(progress && progress->isVisible());
        // Escape closes a QDialog by default. This one has to ignore it, so the user cannot get
        // back to the screen in the middle of a deletion.
        QTest::keyClick(progress, Qt::Key_Escape);
        QVERIFY(progress->isVisible());

        host->server->releaseHeld();
        QTRY_VERIFY(qobject_cast<LoginScreen*>(host->navigator->top()));
        // A depth of one means there is no signed-in screen left to go back to. The settings
        // screen is off the stack from here on, so the remaining checks go through host and not
        // through screen.
        QCOMPARE(host->navigator->depth(), 1);
        QCOMPARE(host->snackText(), QStringLiteral("Akun berhasil dihapus"));
        // Both the token and the user must be cleared; the refused deletion below checks that both
        // are kept.
        QVERIFY(!host->container->read(authTokenProvider));
        QVERIFY(!host->container->read(currentUserProvider));
    }

    void aRefusedDeletionKeepsTheUserSignedIn()
    {
        auto* screen = open();
        host->server->on(QStringLiteral("DELETE"), QStringLiteral("/api/auth/me"),
                         StandInAnswer::error(409, QStringLiteral("Store still has open orders")));
        QTest::mouseClick(child<QPushButton>(screen, "deleteAccountButton"), Qt::LeftButton);
        QTRY_VERIFY(screen->findChild<QDialog*>(QStringLiteral("securityConfirmDialog")));
        QTest::mouseClick(child<QPushButton>(screen->findChild<QDialog*>(QStringLiteral("securityConfirmDialog")), "confirmButton"),
                          Qt::LeftButton);
        // Here the server's words are shown alone, without a prefix of the screen's own as in the
        // password and two-factor failures.
        QTRY_COMPARE(host->snackText(), QStringLiteral("Store still has open orders"));
        QTRY_VERIFY(!screen->findChild<QDialog*>(QStringLiteral("blockingProgressDialog")));
        // The same screen object must still be on top, not a new one in its place.
        QCOMPARE(host->navigator->top(), screen);
        QVERIFY(host->container->read(authTokenProvider));
        QVERIFY(host->container->read(currentUserProvider));
    }

    // Escape on the confirmation dialog counts as a no, so the account stays and no DELETE request
    // goes out.
    void cancellingTheDeletionSendsNothing()
    {
        auto* screen = open();
        QTest::mouseClick(child<QPushButton>(screen, "deleteAccountButton"), Qt::LeftButton);
        QTRY_VERIFY(screen->findChild<QDialog*>(QStringLiteral("securityConfirmDialog")));
        QTest::keyClick(screen->findChild<QDialog*>(QStringLiteral("securityConfirmDialog")), Qt::Key_Escape);
        QTRY_VERIFY(!screen->findChild<QDialog*>(QStringLiteral("securityConfirmDialog")));
        QVERIFY(host->server->requestsTo(QStringLiteral("DELETE"), QStringLiteral("/api/auth/me")).isEmpty());
    }

    void theLogButtonOpensTheSecurityLog()
    {
        auto* screen = open();
        // Scripted before the click because the log screen loads its entries as soon as it opens.
        // An empty list with a total of 0 is enough, as only the navigation and the single request
        // matter here.
        host->server->on(QStringLiteral("GET"), QStringLiteral("/api/admin/security/logs"),
                         StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}, {"meta", QJsonObject{{"total", 0}}}}});
        QTest::mouseClick(child<QPushButton>(screen, "securityLogsButton"), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<SecurityLogsScreen*>(host->navigator->top()));
        auto* logs = qobject_cast<SecurityLogsScreen*>(host->navigator->top());
        QTRY_COMPARE(host->server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/admin/security/logs")).size(), 1);
        // Lets the load finish, so the test does not end with a request still running.
        QTRY_VERIFY(!logs->isLoading());
    }
};

// Generates main() with an application object, which the widgets need. The moc include below is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestSecuritySettingsScreen)
#include "tst_security_settings_screen.moc"
