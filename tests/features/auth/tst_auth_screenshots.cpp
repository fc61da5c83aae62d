/*
 * Renders the pages around signing in to PNG files and checks on the way that each full-window
 * picture has the requested size and that visible buttons stay within its width. init() builds a
 * new fixture for every test and publishes its server's address in the environment; pages and app
 * then share the fixture's container. Data rows supply screen and window size to shoot(), which
 * opens the app, pushes the page and grabs the window. The two-factor dialog appears only after an
 * exchange with the server, so that test types a login itself and grabs the dialog alone.
 */
#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>

#include "core/theme/app_theme.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "features/auth/auth_fixture.h"
#include "features/auth/presentation/auth_widgets.h"
#include "features/auth/presentation/force_sync_screen.h"
#include "features/auth/presentation/forgot_password_screen.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/register_screen.h"
#include "features/auth/presentation/reset_password_screen.h"
#include "features/auth/presentation/store_disabled_screen.h"
#include "features/auth/presentation/terms_acceptance_screen.h"
#include "my_app.h"

// Writes pictures of the sign-in screens for a person to look at (into $QUORVEL_TEST_OUTPUT).
class TestAuthScreenshots : public QObject {
    Q_OBJECT

    AuthFixture f;
    QString outputDir;

    // A null page keeps the page that a newly built app opens with, which is how the login
    // pictures are made. A failed check returns from this helper only, not from the calling test,
    // so callers do nothing after it.
    void shoot(QWidget* page, const QSize& size, const QString& name)
    {
        std::unique_ptr<MyApp> app = std::make_unique<MyApp>(*f.container);
        app->resize(size);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        if (page)
            app->navigator()->push(page);
        // Let every entrance animation finish on the fake clock.
        f.clock->advance(1000);
        // Moving the fake clock takes no real time, so the events it leaves queued are handled
        // here, before the window is grabbed.
        QCoreApplication::processEvents();
        const QImage image = app->grab().toImage();
        // A grabbed image is measured in device pixels, so this holds only at a scale factor of 1
        // and when the window system grants the requested size.
        QCOMPARE(image.size(), size);
        const QString path = QDir(outputDir).filePath(name + QStringLiteral(".png"));
        QVERIFY2(image.save(path), qPrintable(path));
        // Nothing is cut off to the right: every visible button fits inside the window.
        for (QPushButton* button : app->findChildren<QPushButton*>()) {
            // Buttons on a hidden page or under a hidden parent count as not visible too, so pages
            // covered by the pushed one are left out.
            if (!button->isVisible())
                continue;
            // A button's position is relative to its parent, so it is mapped to the window first.
            // QRect::right() is left + width - 1: a button at 700 that is 100 wide ends at 799,
            // inside a window 800 wide.
            const QRect r(button->mapTo(app.get(), QPoint(0, 0)), button->size());
            QVERIFY2(r.right() <= size.width() && r.left() >= 0, qPrintable(name + ": " + button->objectName()));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        outputDir = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
        if (outputDir.isEmpty())
            outputDir = QDir::temp().filePath(QStringLiteral("quorvel-test-output"));
        QVERIFY(QDir().mkpath(outputDir));
    }
    void init()
    {
        // The fixture must be set up first, because the server's address is read from it for the
        // environment variable.
        QVERIFY(f.setUp());
        qputenv("QUORVEL_API_BASE_URL", f.server->apiBaseUrl().toUtf8());
    }
    void cleanup() { f.tearDown(); }

    void loginScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("800x600") << QSize(800, 600);
    }
    void loginScreen()
    {
        QFETCH(QSize, size);
        shoot(nullptr, size, QStringLiteral("login_%1x%2").arg(size.width()).arg(size.height()));
    }

    void twoFactorPrompt()
    {
        f.server->on("POST", "/api/auth/login", StandInAnswer::error(403, "2FA code required"));
        MyApp app(*f.container);
        app.resize(1280, 720);
        app.show();
        auto* login = qobject_cast<LoginScreen*>(app.navigator()->currentWidget());
        QTest::keyClicks(login->usernameField()->lineEdit(), "kasir");
        QTest::keyClicks(login->passwordField()->lineEdit(), "rahasia");
        QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return);
        // The dialog opens only once the 403 answer has come back, so the test polls for it
        // instead of checking once.
        QTRY_VERIFY(activeDialog());
        QDialog* dialog = activeDialog();
        // The digits go to whichever widget has the focus, so this relies on the dialog focusing
        // its code input when it opens.
        QTest::keyClicks(QApplication::focusWidget(), "1234");
        const QImage image = dialog->grab().toImage();
        QVERIFY(image.save(QDir(outputDir).filePath(QStringLiteral("auth_two_factor_dialog.png"))));
        dialog->reject();
    }

    void otherScreens_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("size");
        // Six screens in two sizes give twelve rows. A name added here needs its own branch in
        // otherScreens(), where an unmatched name ends up as the terms page.
        for (const char* screen : {"register", "forgot", "reset", "storeDisabled", "forceSync", "terms"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 wide").arg(screen))) << QString::fromLatin1(screen) << QSize(1280, 720);
            QTest::newRow(qPrintable(QStringLiteral("%1 narrow").arg(screen))) << QString::fromLatin1(screen) << QSize(800, 600);
        }
    }
    void otherScreens()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        QWidget* page = nullptr;
        if (screen == "register")
            page = new RegisterScreen(*f.container);
        else if (screen == "forgot")
            page = new ForgotPasswordScreen(*f.container);
        else if (screen == "reset")
            page = new ResetPasswordScreen(*f.container);
        else if (screen == "storeDisabled")
            page = new StoreDisabledScreen(*f.container);
        else if (screen == "forceSync")
            page = new ForceSyncScreen(*f.container);
        else
            page = new TermsAcceptanceScreen(*f.container);
        shoot(page, size, QStringLiteral("auth_%1_%2x%3").arg(screen).arg(size.width()).arg(size.height()));
    }
};

QTEST_MAIN(TestAuthScreenshots)
#include "tst_auth_screenshots.moc"
