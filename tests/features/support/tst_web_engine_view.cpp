// The real web engine view, offscreen: a page served by the stand-in loads, its progress reaches
// 100, and a page's request for a device permission is refused; a page cannot take the view to a
// plain-http address, which is offered for the browser instead.

#include <QApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include "support/log_capture.h"
#include "support/stand_in_server.h"
#include "features/payment/presentation/xendit_payment_dialog.h"
#include "features/support/presentation/chat_web_view.h"
#include "features/support/presentation/web_view_module.h"

// Receives http addresses in place of the system browser, so the test can see exactly what a click
// handed over.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

// The engine's view as the app makes it: through its plug-in (found through QUORVEL_PLUGIN_DIR).
ChatWebView* engineView(QWidget* host)
{
    return webview::createEngineView(host);
}

// Searches the whole widget tree below the view. Null means that the view holds no engine, which
// is how the plug-in test tells the two kinds apart.
QWebEngineView* engineOf(ChatWebView* view)
{
    return view->widget()->findChild<QWebEngineView*>();
}

// Looks the button up by its object name, so that name must stay in step with the view's code.
QPushButton* openButton(ChatWebView* view)
{
    return view->widget()->findChild<QPushButton*>(QStringLiteral("openInBrowserButton"));
}

class TestWebEngineView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The invoice and chat pages' default views are the engine's once its plug-in is found.
    void theAppsPagesUseTheEnginesPlugin()
    {
        // No overrides here: both factories are the defaults the app would use.
        ProviderContainer container;
        QWidget host;
        for (const ChatWebViewFactory& factory :
             {container.read(chatWebViewFactoryProvider), container.read(paymentWebViewFactoryProvider)}) {
            ChatWebView* view = factory(&host);
            QVERIFY(view);
            QVERIFY(engineOf(view));
            QVERIFY(!qobject_cast<ExternalBrowserChatView*>(view));
        }
    }

    void loadsAStandInPageAndGrantsNoDevices()
    {
        QVERIFY(webview::engineAvailable());
        StandInServer server;
        QVERIFY(server.start());
        const QByteArray page =
            "<html><head><title>Bayar</title></head><body><p id='t'>Invoice inv-1</p>"
            "<script>navigator.geolocation.getCurrentPosition(function(){document.title='granted';},"
            " function(){document.title='refused';});</script>"
            "</body></html>";
        server.on("GET", "/web/inv-1", StandInAnswer::raw(200, page, "text/html; charset=utf-8"));

        QWidget host;
        host.resize(640, 480);
        ChatWebView* view = engineView(&host);
        QVERIFY(view);
        view->widget()->resize(640, 480);
        host.show();
        // The spies are attached before load(), or early signals would be missed.
        QSignalSpy stopped(view, &ChatWebView::loadStopped);
        QSignalSpy errors(view, &ChatWebView::loadError);
        QSignalSpy progress(view, &ChatWebView::progressChanged);
        view->load(QUrl(server.origin() + QStringLiteral("/web/inv-1")));
        // Either outcome ends the wait, so a failed load is reported by the next check at once and
        // not after the full 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1 || errors.count() > 0, 60000);
        QCOMPARE(errors.count(), 0);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().first().toInt(), 100);
        QCOMPARE(server.requestsTo("GET", "/web/inv-1").size(), 1);
        // The page asked for a device (the location): the request reached the view and was refused.
        QTRY_VERIFY_WITH_TIMEOUT(engineOf(view)->title() == QStringLiteral("refused")
                                     || engineOf(view)->title() == QStringLiteral("granted"),
                                 30000);
        // The page's script writes the outcome into its title, which starts as "Bayar". The wait
        // above accepts both answers, so a granted request fails here with a clear message and not
        // by timing out.
        QCOMPARE(engineOf(view)->title(), QStringLiteral("refused"));
        // The page's error callback also runs when no position can be found, so the title alone
        // would not prove a refusal. The counter shows that the view itself denied one request.
        QCOMPARE(view->property("deniedPermissionRequests").toInt(), 1);
    }

    void staysOffPlainHttpAndOffersItAfterAClick()
    {
        StandInServer server;
        QVERIFY(server.start());
        // A secret in the address stays out of the log.
        const QString away = server.origin() + QStringLiteral("/elsewhere?visitor_token=s3cr3t-abc");
        // Captures from before the load, so that the message about the blocked navigation is
        // included.
        LogCapture log("quorvel.webview");
        const QByteArray page = "<html><head><title>Bayar</title></head><body><script>"
                                "window.onload = function(){ document.title='moving'; location.href='"
                                + away.toUtf8() + "'; };</script></body></html>";
        server.on("GET", "/web/inv-2", StandInAnswer::raw(200, page, "text/html; charset=utf-8"));
        // The target really is served, so an empty request list below means that the view held
        // back and not that the page was missing.
        server.on("GET", "/elsewhere", StandInAnswer::raw(200, "<html><title>away</title></html>", "text/html"));

        QWidget host;
        host.resize(640, 480);
        ChatWebView* view = engineView(&host);
        QVERIFY(view);
        view->widget()->resize(640, 480);
        host.show();
        view->load(QUrl(server.origin() + QStringLiteral("/web/inv-2")));
        // The property gives an invalid address until the view makes an offer, so this waits for
        // the script's navigation to be stopped.
        QTRY_VERIFY_WITH_TIMEOUT(view->property("offeredUrl").toUrl().isValid(), 60000);
        // The offer keeps the full address, query included; only the log leaves the secret out.
        QCOMPARE(view->property("offeredUrl").toUrl(), QUrl(away));
        QVERIFY(openButton(view)->isVisible());
        QVERIFY(server.requestsTo("GET", "/elsewhere").isEmpty());
        QVERIFY(log.text().contains(QStringLiteral("Kept the page from leaving")));
        QVERIFY2(!log.text().contains(QStringLiteral("s3cr3t")), qPrintable(log.text()));
        // The blocked navigation leaves the first page in place.
        QCOMPARE(engineOf(view)->url(), QUrl(server.origin() + QStringLiteral("/web/inv-2")));

        UrlRecorder recorder;
        // The handler is needed only for the click. mouseClick delivers its events before it
        // returns, so the handler can be removed right after.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
        QTest::mouseClick(openButton(view), Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl(away)});
        QVERIFY(!openButton(view)->isVisible());
        // The click passes the address to the handler and does not load it in the view, so the
        // server still sees no request.
        QVERIFY(server.requestsTo("GET", "/elsewhere").isEmpty());
    }
};

// Written out in place of QTEST_MAIN because the process setup and the Chromium flags have to come
// before the QApplication is created.
int main(int argc, char** argv)
{
    webview::prepareProcess();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    QApplication app(argc, argv);
    TestWebEngineView test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_web_engine_view.moc"
