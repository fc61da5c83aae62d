#include <QJsonObject>
#include <QtTest>

#include "core/network/http_client.h"
#include "core/network/http_error_text.h"
#include "core/widgets/snack_bar.h"

namespace {

HttpError failure(HttpError::Kind kind, int status = 0, QJsonValue body = {})
{
    HttpError error;
    error.kind = kind;
    error.message = QStringLiteral("Connection refused");
    if (status) {
        HttpResponse response;
        response.statusCode = status;
        response.data = body;
        error.response = response;
        error.message = QStringLiteral("The server answered with status %1").arg(status);
    }
    return error;
}

const QString kOfflineId = QStringLiteral("Tidak dapat terhubung ke server. Periksa koneksi internet Anda.");
const QString kOfflineEn = QStringLiteral("Cannot reach the server. Check your internet connection.");

} // namespace

class TestHttpErrorText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void texts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("withFallback");   // httpErrorText(error, "Gagal masuk")
        QTest::addColumn<QString>("withPrefix");     // prefixedHttpErrorText("Offline update not supported: ", error)

        using K = HttpError::Kind;
        const QString prefix = QStringLiteral("Offline update not supported: ");
        QTest::newRow("refused") << int(K::ConnectionError) << 0 << QJsonValue() << "Gagal masuk: " + kOfflineId
                                 << prefix + kOfflineId;
        QTest::newRow("connect timeout") << int(K::ConnectionTimeout) << 0 << QJsonValue()
                                         << "Gagal masuk: " + kOfflineId << prefix + kOfflineId;
        QTest::newRow("stalled answer") << int(K::ReceiveTimeout) << 0 << QJsonValue() << "Gagal masuk: " + kOfflineId
                                        << prefix + kOfflineId;
        QTest::newRow("server error field")
            << int(K::BadResponse) << 401 << QJsonValue(QJsonObject{{"error", "Invalid credentials"}})
            << "Invalid credentials" << prefix + "Invalid credentials";
        QTest::newRow("server message field")
            << int(K::BadResponse) << 400 << QJsonValue(QJsonObject{{"message", "Password lama salah"}})
            << "Password lama salah" << prefix + "Password lama salah";
        QTest::newRow("error wins over message")
            << int(K::BadResponse) << 400 << QJsonValue(QJsonObject{{"message", "m"}, {"error", "e"}}) << "e"
            << prefix + "e";
        QTest::newRow("400 without words") << int(K::BadResponse) << 400 << QJsonValue() << "Gagal masuk"
                                           << prefix + "Permintaan ditolak oleh server.";
        QTest::newRow("500 html page") << int(K::BadResponse) << 502 << QJsonValue("<html>Bad gateway</html>")
                                       << "Gagal masuk" << prefix + "Server sedang bermasalah. Silakan coba lagi nanti.";
        QTest::newRow("blank error text") << int(K::BadResponse) << 400 << QJsonValue(QJsonObject{{"error", "  "}})
                                          << "Gagal masuk" << prefix + "Permintaan ditolak oleh server.";
    }

    void texts()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QJsonValue, body);
        QFETCH(QString, withFallback);
        QFETCH(QString, withPrefix);
        // A mounted message bar means the shown (Indonesian) table.
        QWidget host;
        ScaffoldMessenger messenger(&host);
        ScaffoldMessenger::setRoot(&messenger);
        const HttpError error = failure(HttpError::Kind(kind), status, body);
        QCOMPARE(httpErrorText(error, QStringLiteral("Gagal masuk")), withFallback);
        QCOMPARE(errorTextOf(error, QStringLiteral("Gagal masuk")), withFallback);
        const QString prefixed = prefixedHttpErrorText(QStringLiteral("Offline update not supported: "), error);
        QCOMPARE(prefixed, withPrefix);
        // Never the internal form.
        QVERIFY(!prefixed.contains(QLatin1String("HttpError")));
        QVERIFY(!prefixed.contains(QLatin1String("answered with status")));
        QVERIFY(!prefixed.contains(QLatin1String("Connection refused")));
        ScaffoldMessenger::setRoot(nullptr);
    }

    void englishWithoutAMessageBar()
    {
        const HttpError error = failure(HttpError::Kind::ConnectionError);
        QCOMPARE(httpErrorText(error, QStringLiteral("Login failed")), "Login failed: " + kOfflineEn);
        QCOMPARE(httpErrorText(error, QString()), kOfflineEn);
    }
};

QTEST_MAIN(TestHttpErrorText)
#include "tst_http_error_text.moc"
