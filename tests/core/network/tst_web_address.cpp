#include <QtTest>

#include <QUrl>

#include "config/env.h"
#include "core/network/web_address.h"

namespace {

QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

class TestWebAddress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { g_previousHandler = qInstallMessageHandler(collectWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    // Passwords, tokens and the socket's bearer header go only where nobody on the way can read them.
    void apiAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://api.quorvel.id/api" << true;
        QTest::newRow("https, own port, upper-case scheme") << "HTTPS://api.example.co.id:8443/api" << true;
        QTest::newRow("http to a remote host") << "http://api.quorvel.id/api" << false;
        QTest::newRow("http on the LAN") << "http://192.168.1.10:8080/api" << false;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/api" << true;
        QTest::newRow("http to elsewhere in 127/8") << "http://127.10.20.30/api" << true;
        QTest::newRow("http to ::1") << "http://[::1]:8080/api" << true;
        QTest::newRow("http to ::1 written out") << "http://[0:0:0:0:0:0:0:1]/api" << true;
        QTest::newRow("http to 127.0.0.1 written short") << "http://127.1/api" << true;
        QTest::newRow("http to 127.0.0.1 in hex") << "http://0x7f.1/api" << true;
        QTest::newRow("http to 127.0.0.1 mapped into IPv6") << "http://[::ffff:7f00:1]/api" << true;
        QTest::newRow("http to 10.0.0.1 mapped into IPv6") << "http://[::ffff:10.0.0.1]/api" << false;
        QTest::newRow("http to ::2") << "http://[::2]/api" << false;
        QTest::newRow("http to a name of four numbers, one too large") << "http://127.0.0.300/api" << false;
        QTest::newRow("http to localhost") << "http://localhost:8080/api" << true;
        QTest::newRow("http to LOCALHOST") << "http://LOCALHOST/api" << true;
        QTest::newRow("a host that only starts like localhost") << "http://localhost.attacker.example/api" << false;
        QTest::newRow("a host that only starts like 127") << "http://127.0.0.1.attacker.example/api" << false;
        QTest::newRow("http to 0.0.0.0") << "http://0.0.0.0/api" << false;
        QTest::newRow("ws") << "ws://127.0.0.1/api" << false;
        QTest::newRow("ftp") << "ftp://api.quorvel.id/api" << false;
        QTest::newRow("file") << "file:///api" << false;
        QTest::newRow("no host") << "https:///api" << false;
        QTest::newRow("not an address") << "api.quorvel.id/api" << false;
        QTest::newRow("empty") << "" << false;
    }
    void apiAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        QCOMPARE(web_address::isSafeApiUrl(QUrl(address)), accepted);
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("builtIn");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QString>("warning");
        const QString builtIn = QStringLiteral("https://api.quorvel.id/api");
        QTest::newRow("nothing configured") << "" << builtIn << builtIn << "";
        QTest::newRow("https configured") << "https://staging.quorvel.id/api" << builtIn
                                          << "https://staging.quorvel.id/api" << "";
        QTest::newRow("the stand-in") << "http://127.0.0.1:41234/api" << builtIn << "http://127.0.0.1:41234/api" << "";
        QTest::newRow("http refused: the built-in address instead")
            << "http://user:secret@pos.example/api" << builtIn << builtIn
            << "API address refused: http://pos.example/api is not an https address (plain http is allowed only to "
               "this computer); using the built-in address https://api.quorvel.id/api instead";
        QTest::newRow("http refused, built-in refused too: nothing is sent")
            << "http://pos.example/api" << "http://api.example/api" << ""
            << "API address refused: http://pos.example/api is not an https address (plain http is allowed only to "
               "this computer); no request will be sent";
        QTest::newRow("built-in refused")
            << "" << "http://api.other.example/api" << ""
            << "API address refused: the built-in address http://api.other.example/api is not an https address; "
               "no request will be sent";
    }
    void resolve()
    {
        QFETCH(QString, configured);
        QFETCH(QString, builtIn);
        QFETCH(QString, used);
        QFETCH(QString, warning);
        g_warnings.clear();
        QCOMPARE(Env::resolveApiBaseUrl(configured, builtIn), used);
        QCOMPARE(g_warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
        // Said once, not at every request.
        QCOMPARE(Env::resolveApiBaseUrl(configured, builtIn), used);
        QCOMPARE(g_warnings.size(), warning.isEmpty() ? 0 : 1);
        QVERIFY(!g_warnings.join(QString()).contains(QLatin1String("secret")));
    }

    // Pictures the server names (logos, avatars) are fetched over the web only.
    void pictureAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("https") << "https://cdn.quorvel.id/logo.png" << true;
        QTest::newRow("http") << "http://cdn.quorvel.id/logo.png" << true;
        QTest::newRow("file") << "file:///home/kasir/.ssh/id_rsa" << false;
        QTest::newRow("ftp") << "ftp://cdn.quorvel.id/logo.png" << false;
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << false;
        QTest::newRow("qrc") << "qrc:/logo.png" << false;
        QTest::newRow("relative") << "/uploads/logo.png" << false;
    }
    void pictureAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, fetched);
        QCOMPARE(web_address::isWebUrl(QUrl(address)), fetched);
    }
};

QTEST_GUILESS_MAIN(TestWebAddress)
#include "tst_web_address.moc"
