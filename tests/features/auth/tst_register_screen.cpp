/*
 * Tests the registration screen inside a real application window, with a test server for the
 * requests and a recording launcher for the links. Static rules such as password strength come
 * from tables and are checked on the live screen too. The other tests fill the form, submit it and
 * follow the answer: a message alone leads back to the sign-in, a token opens the dashboard, and a
 * refusal leaves everything in place. Consent is a separate step after fillValid(), so a test that
 * expects a request has to tick the box itself. The application and the fixture are built anew for
 * every row.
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
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/register_screen.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "my_app.h"

class TestRegisterScreen : public QObject {
    Q_OBJECT

    AuthFixture f;
    std::unique_ptr<MyApp> app;

    // An empty record selects the constructor without one, so by default the screen opens as a
    // plain registration.
    RegisterScreen* open(const QJsonObject& record = {})
    {
        auto* screen = record.isEmpty() ? new RegisterScreen(*f.container) : new RegisterScreen(*f.container, record);
        app->navigator()->push(screen);
        return screen;
    }
    // Types values that pass every field rule but leaves the consent box alone. Key presses add to
    // what is already in a field, so this is meant for a freshly opened, empty form.
    void fillValid(RegisterScreen* s)
    {
        QTest::keyClicks(s->storeNameField()->lineEdit(), "Toko Satu");
        QTest::keyClicks(s->fullNameField()->lineEdit(), "Budi Santoso");
        QTest::keyClicks(s->usernameField()->lineEdit(), "budi01");
        QTest::keyClicks(s->emailField()->lineEdit(), "budi@toko.id");
        QTest::keyClicks(s->passwordField()->lineEdit(), "Rahasia1!");
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.setUp());
        qputenv("QUORVEL_API_BASE_URL", f.server->apiBaseUrl().toUtf8());
        // The links to the terms and the privacy page are built from this address, so the expected
        // URLs further down depend on it.
        qputenv("QUORVEL_WEB_BASE_URL", "https://web.quorvel.test");
        app = std::make_unique<MyApp>(*f.container);
        app->resize(1280, 800);
        app->show();
    }
    void cleanup()
    {
        // The application goes first, because it uses the container that the fixture is about to
        // release.
        app.reset();
        f.tearDown();
    }

    // The score moves in steps of 0.2. "Abcdef1" has 0.6; an eighth character makes it 0.8, and an
    // added "!" makes it 1.0. Labels change at 0.4 and 0.8, so 0.4 and 0.6 share "Sedang". Only
    // listed symbols count: a double quote raises the score, but "_-+=~" adds nothing.
    void passwordStrength_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<double>("strength");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << "" << 0.0 << "";
        QTest::newRow("three lower-case") << "abc" << 0.2 << "Lemah";
        QTest::newRow("eight lower-case") << "abcdefgh" << 0.4 << "Sedang";
        QTest::newRow("seven with upper and digit") << "Abcdef1" << 0.6 << "Sedang";
        QTest::newRow("four tests") << "Abcdefg1" << 0.8 << "Kuat";
        QTest::newRow("all five") << "Abcdefg1!" << 1.0 << "Kuat";
        QTest::newRow("double quote counts") << "a\"" << 0.4 << "Sedang";
        QTest::newRow("unlisted symbol") << "a_-+=~" << 0.2 << "Lemah";
        QTest::newRow("non-ascii upper") << "Ä" << 0.2 << "Lemah";
    }
    void passwordStrength()
    {
        QFETCH(QString, password);
        QFETCH(double, strength);
        QFETCH(QString, label);
        // qFuzzyCompare is unreliable when one side is 0, which is what the empty row expects.
        // Adding 1 to both sides avoids that.
        QVERIFY(qFuzzyCompare(1 + RegisterScreen::passwordStrength(password), 1 + strength));
        // Typed into the screen: the label and the meter follow every change.
        auto* screen = open();
        // One more character, then erased: the emptied field is a change too.
        screen->passwordField()->lineEdit()->setText(password + "x");
        // QLineEdit emits textChanged only when the text differs. For the empty row, setting "" on
        // an untouched field would signal nothing and leave the meter untested.
        screen->passwordField()->lineEdit()->setText(password);
        QCOMPARE(screen->strengthLabelText(), label);
        QVERIFY(qFuzzyCompare(1 + screen->strength(), 1 + strength));
    }

    // The e-mail rule is loose here: "x@y" passes because the at sign is enough. User names take
    // ASCII letters and digits only, so "budé" is refused just like a dot or a space.
    void fieldRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("store name empty") << "store" << "" << "Silakan masukkan nama toko";
        QTest::newRow("username empty") << "username" << "" << "Silakan masukkan username";
        QTest::newRow("username with dot") << "username" << "budi.s" << "Username must only contain letters and numbers";
        QTest::newRow("username with space") << "username" << "budi s" << "Username must only contain letters and numbers";
        QTest::newRow("username with underscore") << "username" << "budi_s" << "Username must only contain letters and numbers";
        QTest::newRow("username non-ascii") << "username" << "budé" << "Username must only contain letters and numbers";
        QTest::newRow("username letters digits") << "username" << "Budi2024" << "";
        QTest::newRow("email empty") << "email" << "" << "Silakan masukkan email";
        QTest::newRow("email without at") << "email" << "budi.toko.id" << "Silakan masukkan email yang valid";
        QTest::newRow("email any at") << "email" << "x@y" << "";
        QTest::newRow("password empty") << "password" << "" << "Silakan masukkan password";
    }
    void fieldRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        auto* screen = open();
        fillValid(screen);
        // Any name not listed falls through to the password field, which is how the "password" row
        // gets there. A new row for another field needs its own branch, or it would silently test
        // the password.
        FormField* target = field == "store"      ? screen->storeNameField()
                            : field == "username" ? screen->usernameField()
                            : field == "email"    ? screen->emailField()
                                                  : screen->passwordField();
        // Replaces one value in a form that is otherwise valid, so a message can only come from
        // the rule under test.
        target->lineEdit()->setText(value);
        QTest::mouseClick(screen->registerButton(), Qt::LeftButton);
        QCOMPARE(target->errorText(), message);
        // Consent is never given in this test, so an accepted value is judged by its empty message
        // alone and nothing is said about requests.
        if (!message.isEmpty())
            QVERIFY(f.server->requests().isEmpty());
    }

    // With every field valid, the unticked box alone stops the form. The notice is there as soon
    // as the click returns, so no waiting is needed.
    void consentIsRequired()
    {
        auto* screen = open();
        fillValid(screen);
        QTest::mouseClick(screen->registerButton(), Qt::LeftButton);
        QCOMPARE(snackText(), QStringLiteral("Terima Syarat"));
        QCOMPARE(ScaffoldMessenger::root()->currentSnackBar()->kind(), SnackBarKind::Error);
        QCoreApplication::processEvents();
        QVERIFY(f.server->requests().isEmpty());
        // The sentence's links open the documents and leave the box alone.
        auto* sentence = screen->findChild<QLabel*>("consentText");
        // Emitting the label's signal stands for a click on the link, without having to know where
        // the link is drawn.
        Q_EMIT sentence->linkActivated("/terms");
        Q_EMIT sentence->linkActivated("/privacy");
        QCOMPARE(f.launcher->launched, (QList<QUrl>{QUrl("https://web.quorvel.test/terms"),
                                                    QUrl("https://web.quorvel.test/privacy")}));
        QVERIFY(!screen->consentBox()->isChecked());
        // From here the launcher reports failure, and the notice has to name the full address that
        // could not be opened.
        f.launcher->refuse = true;
        Q_EMIT sentence->linkActivated("/terms");
        QCOMPARE(snackText(), QStringLiteral("Could not launch https://web.quorvel.test/terms"));
    }

    void messageAnswerReturnsToLoginWithoutASession()
    {
        f.server->on("POST", "/api/auth/register",
                     StandInAnswer{200, QJsonObject{{"message", "Registrasi berhasil. Silakan verifikasi email Anda sebelum masuk ke aplikasi."}}});
        auto* screen = open();
        fillValid(screen);
        screen->consentBox()->setChecked(true);
        QTest::mouseClick(screen->registerButton(), Qt::LeftButton);
        // A long text with dots is still only a message: no token, no session.
        QTRY_COMPARE(app->navigator()->depth(), 1);
        QVERIFY(qobject_cast<LoginScreen*>(app->navigator()->currentWidget()));
        QCOMPARE(snackText(), QStringLiteral("Registrasi berhasil. Silakan verifikasi email Anda sebelum masuk ke aplikasi."));
        QVERIFY(!f.container->read(authTokenProvider));
        // Compares the whole object, so an extra or absent key fails too. Without a Google sign-up
        // the token key is still sent, as null.
        QCOMPARE(f.server->requests().first().jsonObject(),
                 (QJsonObject{{"store_name", "Toko Satu"}, {"username", "budi01"}, {"password", "Rahasia1!"},
                              {"full_name", "Budi Santoso"}, {"email", "budi@toko.id"},
                              {"google_token", QJsonValue::Null}, {"accepted_terms", true}}));
    }

    // The dashboard must be the only page left: at depth 1 there is no way back to the form.
    void tokenAnswerOpensTheMainScreenForGood()
    {
        f.server->on("POST", "/api/auth/register",
                     StandInAnswer{200, QJsonObject{{"token", "t-new"}, {"refresh_token", "r-new"}, {"user", testUserJson(11, "budi01")}}});
        auto* screen = open();
        fillValid(screen);
        screen->consentBox()->setChecked(true);
        QTest::keyClick(screen->passwordField()->lineEdit(), Qt::Key_Return); // Enter submits
        QTRY_VERIFY(qobject_cast<DashboardScreen*>(app->navigator()->currentWidget()));
        QCOMPARE(app->navigator()->depth(), 1);
        QCOMPARE(snackText(), QStringLiteral("Registration successful"));
        // The user comes from the registration answer itself, which is why no request for the
        // profile may follow.
        QCOMPARE(f.container->read(currentUserProvider)->id(), 11);
        QVERIFY(f.server->requestsTo("GET", "/api/auth/me").isEmpty());
    }

    void refusalKeepsEveryValue()
    {
        f.server->on("POST", "/api/auth/register", StandInAnswer::error(409, "Username sudah digunakan"));
        auto* screen = open();
        fillValid(screen);
        screen->consentBox()->setChecked(true);
        QTest::mouseClick(screen->registerButton(), Qt::LeftButton);
        QTRY_COMPARE(snackText(), QStringLiteral("Username sudah digunakan"));
        // Compares the pointer, so a fresh screen filled with the same values would not pass.
        QCOMPARE(app->navigator()->currentWidget(), screen);
        QVERIFY(screen->consentBox()->isChecked());
        QCOMPARE(screen->usernameField()->text(), QStringLiteral("budi01"));
        QVERIFY(screen->registerButton()->isEnabled());
    }

    void googleRecordFillsTheForm()
    {
        f.server->on("POST", "/api/auth/register", StandInAnswer::error(400, "x"));
        auto* screen = open(QJsonObject{{"email", "toko1@gmail.com"}, {"full_name", "Sari"}, {"google_token", "g-123"}});
        QCOMPARE(screen->emailField()->text(), QStringLiteral("toko1@gmail.com"));
        QVERIFY(screen->emailField()->lineEdit()->isReadOnly());
        QCOMPARE(screen->usernameField()->text(), QStringLiteral("toko1"));
        QCOMPARE(screen->fullNameField()->text(), QStringLiteral("Sari"));
        QVERIFY(screen->storeNameField()->text().isEmpty());
        QVERIFY(screen->passwordField()->text().isEmpty());
        QTest::keyClicks(screen->storeNameField()->lineEdit(), "Toko");
        // Two characters are enough to submit: the strength meter only informs, and the form
        // refuses nothing but an empty password.
        QTest::keyClicks(screen->passwordField()->lineEdit(), "pw");
        screen->consentBox()->setChecked(true);
        QTest::mouseClick(screen->registerButton(), Qt::LeftButton);
        // Only what was sent matters here; the 400 answer just ends the exchange without leaving
        // the screen.
        QTRY_COMPARE(f.server->requests().size(), 1);
        QCOMPARE(f.server->requests().first().jsonObject().value("google_token").toString(), QStringLiteral("g-123"));
    }

    // The link takes the screen off the stack at once, so the depth falls from 2 to 1 without
    // waiting.
    void loginLinkCloses()
    {
        auto* screen = open();
        QTest::mouseClick(screen->findChild<QPushButton*>("loginLink"), Qt::LeftButton);
        QCOMPARE(app->navigator()->depth(), 1);
    }
};

QTEST_MAIN(TestRegisterScreen)
#include "tst_register_screen.moc"
