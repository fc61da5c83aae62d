#include <QtTest>

#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "core/utils/clock.h"
#include "core/widgets/form_field.h"
#include "features/profile/presentation/edit_profile_screen.h"
#include "features/profile/presentation/image_picker.h"
#include "features/profile/presentation/spinner_button.h"
#include "features/profile/screen_test_host.h"

namespace {

// The id 7 has to match the /api/users/7 path in puts() and in the scripted answers. Passing
// std::nullopt builds the account without an email, for which the verification panel is shown from
// the start. A field counts as changed when it differs from the values given here.
User owner(std::optional<QString> email = QStringLiteral("owner@toko.id"))
{
    return User({.id = 7,
                 .username = QStringLiteral("pemilik"),
                 .fullName = QStringLiteral("Budi Santoso"),
                 .email = email,
                 .role = QStringLiteral("owner")});
}

// Builds the reply body for a PUT or for /api/auth/me, with the snake_case keys the server uses.
// The id and role stay those of owner(), so a reply differs from the signed-in user only in the
// three arguments.
QJsonObject savedUser(const QString& username, const QString& fullName, const QString& email)
{
    return QJsonObject{{"id", 7}, {"username", username}, {"full_name", fullName}, {"email", email}, {"role", "owner"}};
}

} // namespace

// Qt Test calls init before and cleanup after each test function and each data row, so no row sees
// the requests of another. The helpers sit outside the private slots because Qt Test would run
// them as tests there.
class TestEditProfileScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenTestHost> host;
    // Deletes the folder when the test object is destroyed, so the picture in it lasts for the
    // whole run.
    QTemporaryDir dir;
    // Path of the PNG written once by initTestCase. It is both what the picker returns and what
    // pickedPicture() is compared with.
    QString picture;
    // The answer of the replaced picker, where nullopt means the user cancelled. It is not used up
    // by a pick: a second click returns the same path until the test changes it.
    std::optional<QString> nextPick;

    // Goes through push, which processes pending events once before the pointer comes back. After
    // a successful save the screen has been popped, so the tests stop using the pointer once the
    // depth is 1 again.
    EditProfileScreen* open()
    {
        return host->push(new EditProfileScreen(*host->container));
    }
    // findChild matches the object name, so the names passed in have to equal those the screen
    // sets. A name without a match yields null.
    FormField* field(EditProfileScreen* screen, const char* name)
    {
        return screen->findChild<FormField*>(QString::fromLatin1(name));
    }
    // Replaces the whole text in one step. QLineEdit::setText emits textChanged but not
    // textEdited, so a handler connected only to textEdited would not notice these changes.
    void setField(EditProfileScreen* screen, const char* name, const QString& text)
    {
        field(screen, name)->lineEdit()->setText(text);
    }
    QPushButton* saveButton(EditProfileScreen* screen)
    {
        return screen->findChild<QPushButton*>(QStringLiteral("saveProfileButton"));
    }
    // findChild also returns hidden widgets, so a code can be entered whether or not the panel is
    // on view.
    QLineEdit* codeInput(EditProfileScreen* screen) { return screen->findChild<QLineEdit*>(QStringLiteral("otpInput")); }
    // Reads the server's record afresh at each call, which is what lets QTRY_COMPARE poll it. A
    // recorded PUT does not mean that the screen has handled the answer yet, so tests go on to
    // wait for isSaving() or the depth.
    QList<RecordedRequest> puts() { return host->server->requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/users/7")); }
    // Requests for a verification code, whether they came from the code button or from a save that
    // lacked the code.
    QList<RecordedRequest> otpRequests()
    {
        return host->server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/request-change-otp"));
    }

private Q_SLOTS:
    // Runs once, before the first test. When a check fails here Qt Test runs none of the test
    // functions, so no upload test starts without its picture.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        picture = dir.filePath(QStringLiteral("me.png"));
        // A properly encoded image of 900 by 600 pixels rather than an arbitrary file with a .png
        // name, so code that decodes it gets a valid picture.
        QImage image(900, 600, QImage::Format_RGB32);
        image.fill(QColor(0x2B, 0xB3, 0x90));
        QVERIFY(image.save(picture));
    }
    void init()
    {
        // Set before the host exists, so the container and the screens start out under the fake
        // clock.
        setAppClock(std::make_shared<FakeClock>());
        nextPick.reset();
        host = std::make_unique<ScreenTestHost>();
        // Opens no dialog and ignores the parent widget. The body has no co_await, so it runs to
        // its end without waiting for anything. The captured this stays valid because cleanup
        // destroys the host, and the container in it, before the test object goes.
        ImagePicker picker = [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            // Copied when the picker is called, so a value assigned after init still takes effect.
            const auto picked = nextPick;
            co_return picked;
        };
        // start returns false when the server cannot be started, and QVERIFY then leaves init
        // before anyone is signed in.
        QVERIFY(host->start({imagePickerProvider.overrideWithValue(picker)}));
        // Has to come before open(), since the screen fills its fields from the signed-in user.
        host->signIn(owner());
    }
    void cleanup()
    {
        // The host's destructor takes down the window, the container and the server in turn; the
        // clock is withdrawn only after that.
        host.reset();
        setAppClock(nullptr);
    }

    void opensWithTheSignedInUsersValues()
    {
        auto* screen = open();
        QCOMPARE(field(screen, "fullNameField")->text(), QStringLiteral("Budi Santoso"));
        QCOMPARE(field(screen, "usernameField")->text(), QStringLiteral("pemilik"));
        QCOMPARE(field(screen, "emailField")->text(), QStringLiteral("owner@toko.id"));
        QCOMPARE(field(screen, "fullNameField")->label()->text(), QStringLiteral("Nama Lengkap Pemilik"));
        // Nothing differs from the stored user yet, so no code is needed.
        QVERIFY(!screen->isVerificationPanelShown());
        QCOMPARE(saveButton(screen)->text(), QStringLiteral("SIMPAN PERUBAHAN"));
        ScreenTestHost::screenshot(host->window.get(), QStringLiteral("edit_profile"));
    }

    void savingWithoutAnyChangeClosesAndSendsNothing()
    {
        auto* screen = open();
        QCOMPARE(host->navigator->top(), screen);
        QTest::mouseClick(saveButton(screen), Qt::LeftButton);
        // Depth 1 is the window's first page alone, so the screen has been popped. The empty
        // request list then shows that it closed without a PUT.
        QTRY_COMPARE(host->navigator->depth(), 1);
        QVERIFY(host->server->requests().isEmpty());
    }

    void emptyFieldsShowTheirMessages_data()
    {
        // The names are kept as QByteArray because field() and setField() take a const char*, and
        // constData() stays valid as long as the fetched value does.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("message");
        // One field is blanked per row while the other two keep their stored values, so a message
        // can be traced to that field's own rule.
        QTest::newRow("full name") << QByteArray("fullNameField") << "Wajib diisi";
        QTest::newRow("username") << QByteArray("usernameField") << "Wajib diisi";
        QTest::newRow("email") << QByteArray("emailField") << "Email wajib diisi";
    }
    void emptyFieldsShowTheirMessages()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, message);
        auto* screen = open();
        setField(screen, name.constData(), QString());
        QTest::mouseClick(saveButton(screen), Qt::LeftButton);
        // Compared without a wait: validation has to finish within the click itself, before
        // anything is sent.
        QCOMPARE(field(screen, name.constData())->errorText(), message);
        QCOMPARE(host->navigator->top(), screen);
        QVERIFY(host->server->requests().isEmpty());
    }

    void aChangedNameSavesWithoutACodeAndTrimmed()
    {
        host->server->on(QStringLiteral("PUT"), QStringLiteral("/api/users/7"),
                         StandInAnswer{200, savedUser(QStringLiteral("pemilik"), QStringLiteral("Budi S."), QStringLiteral("owner@toko.id"))});
        auto* screen = open();
        setField(screen, "fullNameField", QStringLiteral("  Budi S.  "));
        // Typing the username away and back hides the panel again.
        setField(screen, "usernameField", QStringLiteral("pemilik2"));
        QVERIFY(screen->isVerificationPanelShown());
        // With the outer blanks the raw text still differs from the stored username, so the panel
        // hides only when the comparison is made on trimmed text.
        setField(screen, "usernameField", QStringLiteral(" pemilik "));
        QVERIFY(!screen->isVerificationPanelShown());
        QTest::mouseClick(saveButton(screen), Qt::LeftButton);
        QTRY_COMPARE(host->navigator->depth(), 1);
        QCOMPARE(puts().size(), 1);
        // The whole object is compared, so an otp or avatar_url key would fail the test, and the
        // unchanged username and email have to be present. The parentheses stop the macro from
        // splitting the braces at their commas.
        QCOMPARE(puts().first().jsonObject(),
                 (QJsonObject{{"username", "pemilik"}, {"full_name", "Budi S."}, {"email", "owner@toko.id"}}));
        QCOMPARE(host->snackText(), QStringLiteral("Profil berhasil diperbarui"));
        // The container's user has to carry the new name as well, since other screens read the
        // user from there.
        QCOMPARE(host->container->read(currentUserProvider)->fullName(), std::optional<QString>(QStringLiteral("Budi S.")));
        QVERIFY(otpRequests().isEmpty());
    }

    void aNewEmailWithoutACodeAsksForOneOnce()
    {
        host->server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/request-change-otp"),
                         StandInAnswer{200, QJsonObject{{"message", "Kode dikirim ke owner@toko.id"}}});
        auto* screen = open();
        setField(screen, "emailField", QStringLiteral("baru@toko.id"));
        QVERIFY(screen->isVerificationPanelShown());
        auto* codeButton = qobject_cast<SpinnerButton*>(screen->findChild<QPushButton*>(QStringLiteral("sendCodeButton")));
        QCOMPARE(codeButton->label(), QStringLiteral("Kirim Kode"));
        ScreenTestHost::screenshot(host->window.get(), QStringLiteral("edit_profile_verification"));

        // No code has been typed, so this save asks the server for one instead of sending the PUT.
        // The notice is checked straight after the click, because the server's reply replaces it a
        // moment later.
        QTest::mouseClick(saveButton(screen), Qt::LeftButton);
        QCOMPARE(host->snackText(), QStringLiteral("Perubahan Username/Email memerlukan kode verifikasi (OTP)."));
        QTRY_VERIFY(screen->isCodeSent());
        QCOMPARE(otpRequests().size(), 1);
        // A body without any bytes and an empty JSON object are both accepted, as the request has
        // nothing to say.
        QVERIFY(otpRequests().first().body.isEmpty() || otpRequests().first().jsonObject().isEmpty());
        QCOMPARE(host->snackText(), QStringLiteral("Kode dikirim ke owner@toko.id"));
        QCOMPARE(codeButton->label(), QStringLiteral("Kirim Ulang"));

        // The code is still missing, so the notice comes back, but one has already been sent and
        // the count has to stay at 1.
        QTest::mouseClick(saveButton(screen), Qt::LeftButton);
        QCOMPARE(host->snackText(), QStringLiteral("Perubahan Username/Email memerlukan kode verifikasi (OTP)."));
        // Lets queued work run first; without it the count could be read before an unwanted second
        // request had a chance to leave.
        QCoreApplication::processEvents();
        QCOMPARE(otpRequests().size(), 1);
        QVERIFY(puts().isEmpty());
        QCOMPARE(host->navigator->top(), screen);
    }

    void aFailedCodeRequestKeepsTheLabel()
    {
        host->server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/request-change-otp"),
                         StandInAnswer::error(429, QStringLiteral("Terlalu banyak permintaan")));
        auto* screen = open();
        setField(screen, "usernameField", QStringLiteral("pemilik2"));
        auto* codeButton = qobject_cast<SpinnerButton*>(screen->findChild<QPushButton*>(QStringLiteral("sendCodeButton")));
        QTest::mouseClick(codeButton, Qt::LeftButton);
        QTRY_COMPARE(host->snackText(), QStringLiteral("Terlalu banyak permintaan"));
        // Waited for apart from the message, which alone does not show that the request has ended.
        QTRY_VERIFY(!screen->isRequestingCode());
        // Since the code never went out, the label has to stay at its first wording and not change
        // to the one for sending again.
        QVERIFY(!screen->isCodeSent());
        QCOMPARE(codeButton->label(), QStringLiteral("Kirim Kode"));
    }

    void aNewEmailWithItsCodeCarriesTheCode()
    {
        host->server->on(QStringLiteral("PUT"), QStringLiteral("/api/users/7"),
                         StandInAnswer{200, savedUser(QStringLiteral("pemilik"), QStringLiteral("Budi Santoso"), QStringLiteral("baru@toko.id"))});
        auto* screen = open();
        // Both the email and the code carry outer blanks, and the body below expects them without.
        setField(screen, "emailField", QStringLiteral(" baru@toko.id "));
        codeInput(screen)->setText(QStringLiteral(" 482913 "));
        QTest::mouseClick(saveButton(screen), Qt::LeftButton);
        QTRY_COMPARE(puts().size(), 1);
        // The otp key joins the three profile keys because the email differs from the stored one.
        // As the code is already typed, the screen has no reason to ask for another.
        QCOMPARE(puts().first().jsonObject(), (QJsonObject{{"username", "pemilik"},
                                                           {"full_name", "Budi Santoso"},
                                                           {"email", "baru@toko.id"},
                                                           {"otp", "482913"}}));
        QTRY_COMPARE(host->navigator->depth(), 1);
        QCOMPARE(host->container->read(currentUserProvider)->email(), std::optional<QString>(QStringLiteral("baru@toko.id")));
        QVERIFY(otpRequests().isEmpty());
    }

    // A new email with its code whose answer was lost (a gateway time-out): when the profile the
    // back office now holds carries the change, it was saved; when it does not, the failure is
    // said and the screen stays with everything typed.
    void aLostAnswerIsJudgedByTheProfileHeld_data()
    {
        // Whether the change took effect on the server although the PUT was answered with 504.
        QTest::addColumn<bool>("acted");
        QTest::newRow("stored before the answer was lost") << true;
        QTest::newRow("not stored") << false;
    }
    void aLostAnswerIsJudgedByTheProfileHeld()
    {
        QFETCH(bool, acted);
        host->server->on(QStringLiteral("PUT"), QStringLiteral("/api/users/7"), StandInAnswer::error(504, QStringLiteral("Gateway Timeout")));
        // The PUT fails alike in both rows, so the email in this reply is the one thing that
        // decides between success and failure.
        host->server->on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"),
                         StandInAnswer{200, savedUser(QStringLiteral("pemilik"), QStringLiteral("Budi Santoso"),
                                                      acted ? QStringLiteral("baru@toko.id") : QStringLiteral("owner@toko.id"))});
        auto* screen = open();
        setField(screen, "emailField", QStringLiteral("baru@toko.id"));
        codeInput(screen)->setText(QStringLiteral("482913"));
        QTest::mouseClick(saveButton(screen), Qt::LeftButton);
        QTRY_COMPARE(puts().size(), 1);
        if (acted) {
            QTRY_COMPARE(host->navigator->depth(), 1);
            QCOMPARE(host->snackText(), QStringLiteral("Profil berhasil diperbarui"));
            QCOMPARE(host->container->read(currentUserProvider)->email(), std::optional<QString>(QStringLiteral("baru@toko.id")));
        } else {
            // The profile read back still has the old email, so the PUT's own error is shown and
            // the typed email stays in its field.
            QTRY_COMPARE(host->snackText(), QStringLiteral("Gateway Timeout"));
            QCOMPARE(host->navigator->top(), screen);
            QCOMPARE(field(screen, "emailField")->text(), QStringLiteral("baru@toko.id"));
            QCOMPARE(host->container->read(currentUserProvider)->email(), std::optional<QString>(QStringLiteral("owner@toko.id")));
        }
        // Holds for both rows: the screen looks the profile up and does not send the change a
        // second time.
        QCOMPARE(puts().size(), 1);
    }

    void aRefusedCodeKeepsTheScreenOpenWithEverythingTyped()
    {
        host->server->on(QStringLiteral("PUT"), QStringLiteral("/api/users/7"), StandInAnswer::error(400, QStringLiteral("OTP tidak valid")));
        auto* screen = open();
        setField(screen, "usernameField", QStringLiteral("bos"));
        codeInput(screen)->setText(QStringLiteral("000000"));
        QTest::mouseClick(saveButton(screen), Qt::LeftButton);
        QTRY_COMPARE(host->snackText(), QStringLiteral("OTP tidak valid"));
        // The message can appear while the save is still winding up, so the button is checked only
        // after isSaving() has turned false.
        QTRY_VERIFY(!screen->isSaving());
        QVERIFY(saveButton(screen)->isEnabled());
        QCOMPARE(host->navigator->top(), screen);
        QCOMPARE(field(screen, "usernameField")->text(), QStringLiteral("bos"));
        QCOMPARE(codeInput(screen)->text(), QStringLiteral("000000"));
    }

    void aUserWithoutEmailAlwaysSeesTheVerificationPanel()
    {
        // Signs in over the user set by init, before the screen is opened. Nothing is typed in
        // this test, so the panel can only come from the missing email.
        host->signIn(owner(std::nullopt));
        auto* screen = open();
        QCOMPARE(field(screen, "emailField")->text(), QString());
        QVERIFY(screen->isVerificationPanelShown());
    }

    void aPickedPictureIsUploadedAndItsAddressSent()
    {
        host->server->on(QStringLiteral("POST"), QStringLiteral("/api/upload"),
                         StandInAnswer{200, QJsonObject{{"url", "https://cdn.toko.id/a/me.jpg"}}});
        host->server->on(QStringLiteral("PUT"), QStringLiteral("/api/users/7"),
                         StandInAnswer{200, savedUser(QStringLiteral("pemilik"), QStringLiteral("Budi Santoso"), QStringLiteral("owner@toko.id"))});
        auto* screen = open();
        nextPick = picture;
        QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("pickImageButton")), Qt::LeftButton);
        // The pick comes back through a coroutine, so saving has to wait until the screen holds
        // the path.
        QTRY_COMPARE(screen->pickedPicture(), std::optional<QString>(picture));
        QTest::mouseClick(saveButton(screen), Qt::LeftButton);
        QTRY_COMPARE(puts().size(), 1);
        // Read after the PUT has been recorded. The PUT carries the address from the upload's
        // reply, so the upload must be complete by then.
        const auto uploads = host->server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/upload"));
        QCOMPARE(uploads.size(), 1);
        // Just the start is compared, because a multipart content type goes on with a boundary.
        QVERIFY(uploads.first().header(QStringLiteral("Content-Type")).startsWith(QStringLiteral("multipart/form-data")));
        QVERIFY(uploads.first().body.contains("name=\"image\""));
        QCOMPARE(puts().first().jsonObject().value(QStringLiteral("avatar_url")).toString(),
                 QStringLiteral("https://cdn.toko.id/a/me.jpg"));
        // A new picture alone leaves username and email as stored, so no code is involved.
        QVERIFY(!puts().first().jsonObject().contains(QStringLiteral("otp")));
        QTRY_COMPARE(host->navigator->depth(), 1);
    }

    void aFailedUploadSendsNoProfile()
    {
        // The error body is HTML and holds no message to pass on, so the screen has to fall back
        // on its own text.
        host->server->on(QStringLiteral("POST"), QStringLiteral("/api/upload"), StandInAnswer::raw(500, "<html>oops</html>", "text/html"));
        auto* screen = open();
        nextPick = picture;
        QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("pickImageButton")), Qt::LeftButton);
        QTRY_VERIFY(screen->pickedPicture());
        QTest::mouseClick(saveButton(screen), Qt::LeftButton);
        QTRY_COMPARE(host->snackText(), QStringLiteral("Gagal mengupload foto"));
        QTRY_VERIFY(!screen->isSaving());
        // Read once the save has ended, so an empty list means it stopped at the upload and no PUT
        // is still on its way.
        QVERIFY(puts().isEmpty());
        QCOMPARE(host->navigator->top(), screen);
    }

    // A save that fails after the picture went up (a refused code) is retried with the address
    // already given, so the back office keeps one copy; a picture picked anew goes up anew.
    void aRetriedSaveSendsTheUploadedPictureOnce()
    {
        int stored = 0;
        // Numbers the address of each upload: the first gives me-1.jpg, the second me-2.jpg, so a
        // PUT shows which upload its address came from. The counter is captured by reference, so
        // no upload may arrive after this function returns.
        host->server->on(QStringLiteral("POST"), QStringLiteral("/api/upload"), [&stored](const RecordedRequest&) {
            ++stored;
            return StandInAnswer{200, QJsonObject{{"url", QStringLiteral("https://cdn.toko.id/a/me-%1.jpg").arg(stored)}}};
        });
        host->server->on(QStringLiteral("PUT"), QStringLiteral("/api/users/7"), StandInAnswer::error(400, QStringLiteral("OTP tidak valid")));
        auto* screen = open();
        nextPick = picture;
        QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("pickImageButton")), Qt::LeftButton);
        QTRY_VERIFY(screen->pickedPicture());
        setField(screen, "usernameField", QStringLiteral("bos"));
        codeInput(screen)->setText(QStringLiteral("000000"));
        // Both attempts are refused, giving 1 and then 2 recorded PUTs. Waiting for isSaving()
        // keeps the second click from landing on a save still under way.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QTest::mouseClick(saveButton(screen), Qt::LeftButton);
            QTRY_COMPARE(puts().size(), attempt);
            QTRY_VERIFY(!screen->isSaving());
            QCOMPARE(puts().last().jsonObject().value(QStringLiteral("avatar_url")).toString(), QStringLiteral("https://cdn.toko.id/a/me-1.jpg"));
        }
        QCOMPARE(stored, 1);
        QCOMPARE(host->navigator->top(), screen);

        // Registering the same method and path again replaces the refusal, so the third PUT
        // succeeds.
        host->server->on(QStringLiteral("PUT"), QStringLiteral("/api/users/7"),
                         StandInAnswer{200, savedUser(QStringLiteral("bos"), QStringLiteral("Budi Santoso"), QStringLiteral("owner@toko.id"))});
        // nextPick still holds the same path. Picking it again has to count as a new picture even
        // though the file is the same one.
        QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("pickImageButton")), Qt::LeftButton);
        // pickedPicture() already has this value, so there is no change to wait for; one round of
        // events lets the pick finish.
        QCoreApplication::processEvents();
        codeInput(screen)->setText(QStringLiteral("482913"));
        QTest::mouseClick(saveButton(screen), Qt::LeftButton);
        // Two refused PUTs and one accepted make three, against two uploads.
        QTRY_COMPARE(puts().size(), 3);
        QCOMPARE(stored, 2);
        QCOMPARE(puts().last().jsonObject().value(QStringLiteral("avatar_url")).toString(), QStringLiteral("https://cdn.toko.id/a/me-2.jpg"));
        QTRY_COMPARE(host->navigator->depth(), 1);
    }

    void cancellingThePickerChangesNothing()
    {
        auto* screen = open();
        // init left nextPick empty, so this click acts as a cancelled choice. The save that
        // follows has nothing to send and closes the screen.
        QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("pickImageButton")), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(!screen->pickedPicture());
        QTest::mouseClick(saveButton(screen), Qt::LeftButton);
        QTRY_COMPARE(host->navigator->depth(), 1);
        QVERIFY(host->server->requests().isEmpty());
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included below
// it.
QTEST_MAIN(TestEditProfileScreen)
#include "tst_edit_profile_screen.moc"
