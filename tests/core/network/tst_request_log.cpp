#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QtTest>

#include <cstdio>

#include <qcoro/qcorotask.h>

#include "core/network/http_client.h"
#include "core/network/json_text.h"
#include "core/network/request_log.h"
#include "support/log_capture.h"
#include "support/stand_in_server.h"

namespace {

// JSON written with single quotes, to keep the tables readable.
QJsonValue json(const char* text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text).replace('\'', '"'));
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

// Stands in for the session's bearer header, which the log must never show.
class BearerInterceptor : public Interceptor {
public:
    QString token;
    QCoro::Task<std::optional<HttpResult>> onRequest(RequestOptions& options) override
    {
        if (!token.isEmpty())
            options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
        co_return std::nullopt;
    }
};

// Forces the "quorvel.http" debug output on or off and collects what any category writes.
bool g_httpLogOn = false;
QStringList g_written;
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void forceHttpLog(QLoggingCategory* category)
{
    if (g_previousFilter)
        g_previousFilter(category);
    if (qstrcmp(category->categoryName(), "quorvel.http") == 0)
        category->setEnabled(QtDebugMsg, g_httpLogOn);
}

void collectAll(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_written << message;
}

} // namespace

class TestRequestLog : public QObject {
    Q_OBJECT

private slots:
    void maskJson_data()
    {
        QTest::addColumn<QJsonValue>("input");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isRequest");
        QTest::addColumn<QJsonValue>("expected");

        QTest::newRow("sign-in request")
            << json("{'username':'kasir','password':'kasir123','totp_code':'123456'}") << "/api/auth/login" << true
            << json("{'username':'kasir','password':'***','totp_code':'***'}");
        QTest::newRow("tokens in answers, at any depth")
            << json("{'token':'t1','refresh_token':'r1','user':{'username':'kasir','google_token':'g','store':{'name':'Toko','xendit_payout_account_number':'0123','xendit_payout_account_name':'Budi','xendit_payout_bank_code':'BCA'}}}")
            << "/api/auth/login" << false
            << json("{'token':'***','refresh_token':'***','user':{'username':'kasir','google_token':'***','store':{'name':'Toko','xendit_payout_account_number':'***','xendit_payout_account_name':'***','xendit_payout_bank_code':'***'}}}");
        QTest::newRow("key parts without regard to case, inside arrays")
            << json("[{'AccessToken':'a','Client_SECRET':'b','newPassword':{'x':1},'qty':2,'otp':'9'}]")
            << "/api/things" << true
            << json("[{'AccessToken':'***','Client_SECRET':'***','newPassword':'***','qty':2,'otp':'***'}]");
        QTest::newRow("payout verification token") << json("{'payout_verification_token':'pv','name':'x'}")
                                                    << "/api/store" << true
                                                    << json("{'payout_verification_token':'***','name':'x'}");
        QTest::newRow("two-factor confirmation code") << json("{'code':'123456'}") << "/api/auth/2fa/verify" << true
                                                      << json("{'code':'***'}");
        QTest::newRow("two-factor switch-off, full URL with slash")
            << json("{'code':'1','password':'p'}") << "http://h:1/api/auth/2fa/disable/" << true
            << json("{'code':'***','password':'***'}");
        QTest::newRow("payout security code") << json("{'code':'A1B2C3'}")
                                              << "/api/store/payment/payout-security/verify" << true
                                              << json("{'code':'***'}");
        QTest::newRow("a promotion code stays") << json("{'code':'PROMO10'}") << "/api/promotions" << true
                                                << json("{'code':'PROMO10'}");
        QTest::newRow("code in an answer stays") << json("{'code':'ok'}") << "/api/auth/2fa/verify" << false
                                                 << json("{'code':'ok'}");
        QTest::newRow("two-factor set-up answer")
            << json("{'secret':'JBSWY3DP','url':'otpauth://totp/Q:kasir?secret=JBSWY3DP'}") << "/api/auth/2fa/generate"
            << false << json("{'secret':'***','url':'***'}");
        QTest::newRow("other urls stay") << json("{'url':'http://cdn/x.jpg'}") << "/api/upload" << false
                                         << json("{'url':'http://cdn/x.jpg'}");
        QTest::newRow("null stays null") << json("{'refresh_token':null}") << "/api/auth/refresh" << false
                                         << json("{'refresh_token':null}");
    }

    void maskJson()
    {
        QFETCH(QJsonValue, input);
        QFETCH(QString, path);
        QFETCH(bool, isRequest);
        QFETCH(QJsonValue, expected);
        QCOMPARE(maskJsonForLog(input, path, isRequest), expected);
        // The same rules on a body that was not decoded, read as text.
        QCOMPARE(maskBodyForLog(encodeJson(input), path, isRequest), QString::fromUtf8(encodeJson(expected)));
    }

    // A large body costs only what the line shows, and wherever the cut falls no secret shows.
    void largeBodiesAreCutWithoutShowingASecret_data()
    {
        QTest::addColumn<int>("padding");
        QTest::addColumn<bool>("decoded");
        for (const int padding : {15950, 15975, 15985, 15990, 15995, 16000, 16010}) {
            QTest::addRow("decoded, %d", padding) << padding << true;
            QTest::addRow("as text, %d", padding) << padding << false;
        }
    }
    void largeBodiesAreCutWithoutShowingASecret()
    {
        QFETCH(int, padding);
        QFETCH(bool, decoded);
        QJsonArray rest;
        for (int i = 0; i < 20000; ++i)
            rest.append(QJsonObject{{"id", i}, {"password", "pw-" + QString::number(i)}});
        const QJsonObject body{{"a", QString(padding, 'x')}, {"b_token", "S3CR3T-VALUE-XYZ"}, {"c", rest}};
        HttpResponse response;
        response.statusCode = 200;
        response.request.baseUrl = "http://h/api";
        response.request.path = "/sync";
        response.body = encodeJson(body);
        if (decoded)
            response.data = body;
        const QString text = RequestLogInterceptor::formatResponse(response);
        QVERIFY2(text.size() < 16500, qPrintable(QString::number(text.size())));
        for (const char* secret : {"S3CR3T", "S3C", "pw-"})
            QVERIFY2(!text.contains(secret), secret);
        QVERIFY2(text.endsWith(QStringLiteral("[cut, %1 bytes in all]").arg(response.body.size())), qPrintable(text.right(80)));
    }

    void otherChannelsAreMasked()
    {
        RequestOptions options;
        options.method = "POST";
        options.baseUrl = "http://user:pw@h:1/api";
        options.path = "/reset";
        options.query.addQueryItem("reset_token", "abc123");
        options.query.addQueryItem("page", "2");
        options.headers.set("authorization", "Bearer t0ken");
        options.headers.set("Cookie", "sid=s3ss");
        options.rawBody = QByteArray("password=hunter2");
        const QString text = RequestLogInterceptor::formatRequest(options);
        QVERIFY2(text.contains("reset_token=***") && text.contains("page=2"), qPrintable(text));
        QVERIFY(text.contains("authorization: ***"));
        QVERIFY(text.contains("<16 bytes, not JSON>"));
        for (const char* secret : {"abc123", "t0ken", "s3ss", "hunter2", ":pw@"})
            QVERIFY2(!text.contains(secret), secret);

        RequestOptions upload;
        upload.method = "POST";
        upload.baseUrl = "http://h/api";
        upload.path = "/upload";
        upload.multipart = MultipartForm{{{"password", "p4ss"}, {"kind", "avatar"}},
                                         {MultipartFile{"image", "/home/kasir/private/me.jpg", {}, {}}}};
        const QString uploadText = RequestLogInterceptor::formatRequest(upload);
        QVERIFY2(uploadText.contains("password=***") && uploadText.contains("image=<file me.jpg>"), qPrintable(uploadText));
        QVERIFY(!uploadText.contains("p4ss") && !uploadText.contains("/home/kasir"));
    }

    // The whole road: a sign-in, a profile request with the bearer token and a refused sign-in, as
    // the debug log receives them.
    void signInLogHidesSecrets()
    {
        StandInServer server;
        server.enableDemoData();
        QVERIFY(server.start());
        HttpClient client(HttpClient::jsonOptions(server.apiBaseUrl()));
        auto bearer = std::make_shared<BearerInterceptor>();
        client.addInterceptor(bearer);
        client.addInterceptor(std::make_shared<RequestLogInterceptor>());

        LogCapture capture("quorvel.http");
        auto login = client.post("/auth/login", QJsonObject{{"username", "kasir"}, {"password", "kasir123"}});
        const HttpResult signedIn = QCoro::waitFor(login);
        QVERIFY(signedIn.has_value());
        const QString token = signedIn->data.toObject().value("token").toString();
        const QString refresh = signedIn->data.toObject().value("refresh_token").toString();
        QVERIFY(!token.isEmpty() && !refresh.isEmpty());

        bearer->token = token;
        auto me = client.get("/auth/me");
        QVERIFY(QCoro::waitFor(me).has_value());
        bearer->token.clear();
        auto refused = client.post("/auth/login", QJsonObject{{"username", "kasir"}, {"password", "wrong-pass"}});
        QVERIFY(!QCoro::waitFor(refused).has_value());

        const QStringList messages = capture.messages();
        QCOMPARE(messages.size(), 6);  // three requests, two answers, one failure
        const QString text = capture.text();
        for (const QString& expected : {
                 QStringLiteral("uri: %1/auth/login").arg(server.apiBaseUrl()),
                 QStringLiteral("method: POST"),
                 QStringLiteral("\"password\":\"***\",\"username\":\"kasir\""),
                 QStringLiteral("\"refresh_token\":\"***\",\"token\":\"***\""),
                 QStringLiteral("Authorization: ***"),
                 QStringLiteral("statusCode: 200"),
                 QStringLiteral("*** HttpError ***"),
                 QStringLiteral("statusCode: 401"),
                 QStringLiteral("{\"error\":\"Invalid credentials\"}"),
             }) {
            QVERIFY2(text.contains(expected), qPrintable(expected + "\n---\n" + text));
        }
        for (const QString& secret : {QStringLiteral("kasir123"), QStringLiteral("wrong-pass"), token, refresh,
                                      QStringLiteral("Bearer")}) {
            QVERIFY2(!text.contains(secret), qPrintable(secret));
        }
    }

    // A release build writes no request log unless its category is switched on; a debug build
    // writes it by default. Asked of a fresh process without any logging rules.
    void releaseBuildsKeepTheLogOff()
    {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        env.remove(QStringLiteral("QT_LOGGING_CONF"));
        probe.setProcessEnvironment(env);
        probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--probe-http-log")});
        QVERIFY(probe.waitForFinished(30000));
#ifdef QT_NO_DEBUG
        QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("off"));
#else
        QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("on"));
#endif
    }

    void theCategoryAloneGatesTheLog_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void theCategoryAloneGatesTheLog()
    {
        QFETCH(bool, on);
        StandInServer server;
        QVERIFY(server.start());
        server.on("POST", "/api/customers", StandInAnswer{200, QJsonObject{{"email", "budi@example.id"}}});
        HttpClient client(HttpClient::jsonOptions(server.apiBaseUrl()));
        client.addInterceptor(std::make_shared<RequestLogInterceptor>());

        g_httpLogOn = on;
        g_written.clear();
        g_previousFilter = QLoggingCategory::installFilter(forceHttpLog);
        g_previousHandler = qInstallMessageHandler(collectAll);
        auto request = client.post("/customers", QJsonObject{{"phone", "0812-555-0101"}});
        const HttpResult answer = QCoro::waitFor(request);
        qInstallMessageHandler(g_previousHandler);
        QLoggingCategory::installFilter(g_previousFilter);
        QVERIFY(answer);

        const QString text = g_written.join('\n');
        QCOMPARE(text.contains("0812-555-0101"), on);
        QCOMPARE(text.contains("budi@example.id"), on);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The probe of releaseBuildsKeepTheLogOff: the category's state under no rules at all.
    if (app.arguments().contains(QStringLiteral("--probe-http-log"))) {
        std::fputs(lcHttp().isDebugEnabled() ? "on\n" : "off\n", stdout);
        return 0;
    }
    TestRequestLog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_request_log.moc"
