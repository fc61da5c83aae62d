#include <QtTest>

#include <QDesktopServices>
#include <QPushButton>
#include <QToolButton>

#include "core/utils/clock.h"
#include "features/profile/screen_test_host.h"
#include "features/support/presentation/chat_web_view.h"
#include "features/support/presentation/support_chat_screen.h"

namespace {

class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

class TestSupportChatScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenTestHost> host;
    FakeChatWebView* fake = nullptr;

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
        setAppClock(std::make_shared<FakeClock>());
        host = std::make_unique<ScreenTestHost>();
        ChatWebViewFactory factory = [](QWidget* parent) -> ChatWebView* { return new FakeChatWebView(parent); };
        QVERIFY(host->start({chatWebViewFactoryProvider.overrideWithValue(factory)}));
        host->prefs->setValue(QStringLiteral("support_chat_url"), QStringLiteral("https://chat.example.test/quorvel"));
    }
    void cleanup()
    {
        host.reset();
        setAppClock(nullptr);
    }

    void opensTheConfiguredPageAndShowsConnecting()
    {
        auto* screen = open();
        QVERIFY(fake);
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
        QVERIFY(host->snackText().isEmpty());
    }

    void refreshReloadsOnlyOnceTheViewReportedItself()
    {
        auto* screen = open();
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
        host->container = std::make_unique<ProviderContainer>(
            std::vector<Override>{preferencesProvider.overrideWithValue(host->prefs)});
        auto* screen = host->push(new SupportChatScreen(*host->container));
        QVERIFY(qobject_cast<ExternalBrowserChatView*>(screen->webView()));
        QCOMPARE(opened.urls, QList<QUrl>{QUrl(QStringLiteral("https://chat.example.test/quorvel"))});
        QCOMPARE(host->snackText(), QStringLiteral("Obrolan dukungan dibuka di browser"));
        QVERIFY(!screen->isLoading());
        QVERIFY(!screen->isConnectingOverlayShown());
        QTRY_VERIFY(screen->hasController());
        QTest::mouseClick(refresh(screen), Qt::LeftButton);
        QCOMPARE(opened.urls.size(), 2);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
};

QTEST_MAIN(TestSupportChatScreen)
#include "tst_support_chat_screen.moc"
