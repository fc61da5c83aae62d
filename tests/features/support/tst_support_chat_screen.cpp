/*
 * Drives the support chat screen through a fake web view and checks what it shows while a page
 * loads, fails, is refused or is handed to the system browser. Before each test a fresh host is
 * started with a factory that yields the fake, and an https address is stored; open() then pushes
 * the screen and keeps the fake, so that a test can play load events into it. Tests of the browser
 * path swap in a container without that factory and catch opened addresses with a QDesktopServices
 * handler. Handlers, environment variables and the app clock outlive a test unless they are put
 * back.
 */
#include <QtTest>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "core/utils/clock.h"
#include "features/profile/screen_test_host.h"
#include "features/support/presentation/chat_web_view.h"
#include "features/support/presentation/support_chat_screen.h"
#include "support/log_capture.h"

namespace {

// Takes the system browser's place. QDesktopServices calls the slot by its name, "open", so a
// rename compiles but breaks the tests.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // Appends without merging duplicates, so opening the same address twice counts as two.
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

class TestSupportChatScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenTestHost> host;
    // Not owned here. It is set only by open(), so a test that pushes a screen itself must not use
    // it.
    FakeChatWebView* fake = nullptr;

    // The address is already loaded when this returns, so the preference and the environment have
    // to be set before the call.
    SupportChatScreen* open()
    {
        auto* screen = host->push(new SupportChatScreen(*host->container));
        fake = qobject_cast<FakeChatWebView*>(screen->webView());
        return screen;
    }
    QToolButton* refresh(SupportChatScreen* screen) { return screen->findChild<QToolButton*>(QStringLiteral("refreshButton")); }

private Q_SLOTS:
    void init()
    {
        // The clock is swapped before the host is built, so that nothing the host starts reads the
        // real one.
        setAppClock(std::make_shared<FakeClock>());
        host = std::make_unique<ScreenTestHost>();
        ChatWebViewFactory factory = [](QWidget* parent) -> ChatWebView* { return new FakeChatWebView(parent); };
        QVERIFY(host->start({chatWebViewFactoryProvider.overrideWithValue(factory)}));
        host->prefs->setValue(QStringLiteral("support_chat_url"), QStringLiteral("https://chat.example.test/quorvel"));
    }
    void cleanup()
    {
        // The host goes first, while the fake clock it ran with is still installed.
        host.reset();
        setAppClock(nullptr);
    }

    void opensTheConfiguredPageAndShowsConnecting()
    {
        auto* screen = open();
        QVERIFY(fake);
        // Compares the whole list, so a second load of the same address fails too.
        QCOMPARE(fake->loads(), QList<QUrl>{QUrl(QStringLiteral("https://chat.example.test/quorvel"))});
        QVERIFY(screen->isLoading());
        QVERIFY(screen->isProgressBarShown());
        QVERIFY(screen->isConnectingOverlayShown());
        QCOMPARE(refresh(screen)->toolTip(), QStringLiteral("Refresh"));
        ScreenTestHost::screenshot(host->window.get(), QStringLiteral("support_chat_connecting"));
    }

    void progressEventsDriveTheIndicators()
    {
        auto* screen = open();
        fake->playLoadStarted();
        fake->playProgress(5);
        // The view reports whole percents and the screen a fraction: 5 becomes 0.05. The overlay
        // is still up at 5 and gone at 40; the exact point between them is not pinned here.
        QCOMPARE(screen->progress(), 0.05);
        QVERIFY(screen->isConnectingOverlayShown());
        fake->playProgress(40);
        QVERIFY(!screen->isConnectingOverlayShown());
        QVERIFY(screen->isProgressBarShown());
        // 100 % ends loading before the stop event arrives.
        fake->playProgress(100);
        QVERIFY(!screen->isLoading());
        QVERIFY(!screen->isProgressBarShown());
        QVERIFY(!screen->isConnectingOverlayShown());
        // The late stop event must change nothing: progress stays at 1.0 and the bar stays hidden.
        fake->playLoadStopped();
        QCOMPARE(screen->progress(), 1.0);
        QVERIFY(!screen->isProgressBarShown());
    }

    void aLoadErrorStopsTheOverlay()
    {
        auto* screen = open();
        fake->playLoadStarted();
        fake->playLoadError(QStringLiteral("net::ERR_NAME_NOT_RESOLVED"));
        QVERIFY(!screen->isLoading());
        QVERIFY(!screen->isConnectingOverlayShown());
        QVERIFY(screen->isProgressBarShown());  // progress below 1.0
        // A failed load is not announced in a snack bar.
        QVERIFY(host->snackText().isEmpty());
    }

    void refreshReloadsOnlyOnceTheViewReportedItself()
    {
        auto* screen = open();
        // The fake has not played its created event yet, so the screen has no controller and the
        // click is dropped. The same click after playCreated() reloads once.
        QTest::mouseClick(refresh(screen), Qt::LeftButton);
        QCOMPARE(fake->reloadCount(), 0);
        fake->playCreated();
        QVERIFY(screen->hasController());
        QTest::mouseClick(refresh(screen), Qt::LeftButton);
        QCOMPARE(fake->reloadCount(), 1);
    }

    void withoutABrowserEngineThePageOpensInTheBrowser()
    {
        OpenedUrls opened;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
        // The app's own view: no engine in this build.
        host->container.reset();
        // Only the preferences are overridden, so the view factory falls back to its default. The
        // address stored in init() still applies, because the same host->prefs is passed on.
        host->container = std::make_unique<ProviderContainer>(
            std::vector<Override>{preferencesProvider.overrideWithValue(host->prefs)});
        auto* screen = host->push(new SupportChatScreen(*host->container));
        QVERIFY(qobject_cast<ExternalBrowserChatView*>(screen->webView()));
        QCOMPARE(opened.urls, QList<QUrl>{QUrl(QStringLiteral("https://chat.example.test/quorvel"))});
        QCOMPARE(host->snackText(), QStringLiteral("Obrolan dukungan dibuka di browser"));
        QVERIFY(!screen->isLoading());
        QVERIFY(!screen->isConnectingOverlayShown());
        // The controller turns up only after the event loop has run; a click before that would be
        // lost.
        QTRY_VERIFY(screen->hasController());
        QTest::mouseClick(refresh(screen), Qt::LeftButton);
        // One opening from the first load and one from the refresh.
        QCOMPARE(opened.urls.size(), 2);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    // A chat address may carry the visitor's key or token in its query: the log names the page
    // but never the secret, whether the page opens in the browser or is refused.
    void aSecretInTheChatAddressStaysOutOfTheLog_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("category");
        // The category names the log to capture, and it differs by outcome: an opened page is
        // logged under quorvel.support, a refused one under default.
        QTest::newRow("opened in the browser") << "https://chat.example.test/quorvel?visitor_token=s3cr3t-visitor"
                                               << QByteArray("quorvel.support");
        QTest::newRow("refused") << "http://chat.example.test/quorvel?visitor_token=s3cr3t-visitor" << QByteArray("default");
    }
    void aSecretInTheChatAddressStaysOutOfTheLog()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, category);
        OpenedUrls opened;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
        host->prefs->setValue(QStringLiteral("support_chat_url"), address);
        host->container.reset();
        host->container = std::make_unique<ProviderContainer>(
            std::vector<Override>{preferencesProvider.overrideWithValue(host->prefs)});
        QString written;
        {
            // The capture has to be in place before the push, since the address is logged while
            // the screen comes up. The text is copied out before the capture ends.
            LogCapture log(category.constData());
            host->push(new SupportChatScreen(*host->container));
            written = log.text();
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // Without this check an empty log would pass the next one.
        QVERIFY2(written.contains(QStringLiteral("chat.example.test/quorvel")), qPrintable(written));
        QVERIFY2(!written.contains(QStringLiteral("s3cr3t-visitor")), qPrintable(written));
    }

    // The address is a preference or an environment value anyone at the till can set: only https
    // is loaded in the view or handed to the system browser.
    void anAddressThatIsNotHttpsIsNeverOpened_data()
    {
        QTest::addColumn<QString>("preference");
        QTest::addColumn<QString>("environment");
        QTest::newRow("plain http") << "http://chat.example.test/quorvel" << "";
        QTest::newRow("local file") << "file:///etc/passwd" << "";
        QTest::newRow("script") << "javascript:alert(1)" << "";
        QTest::newRow("no scheme") << "chat.example.test/quorvel" << "";
        // The scheme is right but the host is empty, so a check of the scheme alone would let this
        // one through.
        QTest::newRow("https without host") << "https:///quorvel" << "";
        // The empty preference replaces the address from init(), which leaves the environment
        // value as the only one given.
        QTest::newRow("from the environment") << "" << "http://chat.example.test/quorvel";
    }
    void anAddressThatIsNotHttpsIsNeverOpened()
    {
        QFETCH(QString, preference);
        QFETCH(QString, environment);
        host->prefs->setValue(QStringLiteral("support_chat_url"), preference);
        qputenv("QUORVEL_SUPPORT_CHAT_URL", environment.toUtf8());
        auto* screen = open();
        // Unset before the checks, because a failing QVERIFY returns at once and would leave the
        // variable set for later tests.
        qunsetenv("QUORVEL_SUPPORT_CHAT_URL");
        QVERIFY(fake->loads().isEmpty());
        QVERIFY(screen->refusedNotice());
        QCOMPARE(screen->refusedNotice()->text(),
                 QStringLiteral("Alamat obrolan dukungan tidak aman (https) dan tidak dibuka."));
        QVERIFY(!screen->isLoading());
        QVERIFY(!screen->isConnectingOverlayShown());
        // A view that reports itself normally makes refresh work; with a refused address there is
        // no page to reload, so the button must stay disabled.
        fake->playCreated();
        QVERIFY(!refresh(screen)->isEnabled());

        // Without the engine: nothing reaches the system either.
        OpenedUrls opened;
        // Covers https as well as the refused schemes, so that an address repaired to https and
        // then opened would also be recorded.
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "open");
        host->container.reset();
        host->container = std::make_unique<ProviderContainer>(
            std::vector<Override>{preferencesProvider.overrideWithValue(host->prefs)});
        qputenv("QUORVEL_SUPPORT_CHAT_URL", environment.toUtf8());
        host->push(new SupportChatScreen(*host->container));
        qunsetenv("QUORVEL_SUPPORT_CHAT_URL");
        // Runs queued events first, so that an opening put off to the event loop is caught as
        // well.
        QCoreApplication::processEvents();
        QVERIFY(opened.urls.isEmpty());
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // Where a page may take the view: the page given and https pages stay in it; other web
    // addresses are offered for the browser; anything else is refused.
    void navigationDecisions_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<int>("decision");
        const int allow = int(WebNavigation::Allow), offer = int(WebNavigation::OfferInBrowser),
                  refuse = int(WebNavigation::Refuse);
        QTest::newRow("another https origin") << "https://bank.example.test/3ds" << true << allow;
        QTest::newRow("the page given") << "http://127.0.0.1:8080/web/inv-1" << true << allow;
        // Differs from the loaded page only in its fragment, which does not make it another page.
        QTest::newRow("the page given, anchor") << "http://127.0.0.1:8080/web/inv-1#paid" << true << allow;
        QTest::newRow("plain http") << "http://evil.example.test/" << true << offer;
        // Host and port match but the path does not: the exception is for the page, not for its
        // whole origin.
        QTest::newRow("http on the same host") << "http://127.0.0.1:8080/other" << true << offer;
        QTest::newRow("local file") << "file:///etc/passwd" << true << refuse;
        QTest::newRow("custom scheme") << "ms-settings:network" << true << refuse;
        QTest::newRow("data") << "data:text/html,hi" << true << refuse;
        // The same kind of address is offered for the browser in the main frame; inside a frame it
        // is let through.
        QTest::newRow("frame") << "http://ads.example.test/" << false << allow;
    }
    void navigationDecisions()
    {
        QFETCH(QString, target);
        QFETCH(bool, mainFrame);
        QFETCH(int, decision);
        // The loaded page is itself plain http, so the rows that allow it show that the given page
        // is exempt from the https rule.
        const QUrl loaded(QStringLiteral("http://127.0.0.1:8080/web/inv-1"));
        QCOMPARE(int(webNavigationDecision(QUrl(target), loaded, mainFrame)), decision);
    }
};

// The classes with Q_OBJECT live in this source file, so their generated moc code has to be
// included after them.
QTEST_MAIN(TestSupportChatScreen)
#include "tst_support_chat_screen.moc"
