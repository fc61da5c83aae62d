// The page tour against the demo back office, signed in with each demo account: every page the
// owner and the two cashiers reach must open without an error message, as the demo is what a
// prospective owner sees first.
#include "features/settings/page_tour.h"

#include "core/network/http_client.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/models/user.h"
#include "support/demo_back_office.h"

#include <qcoro/qcorotask.h>

class TestPageTourDemo : public QObject {
    Q_OBJECT
    std::unique_ptr<MainScreenFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<MainScreenFixture>(); }
    void cleanup() { f.reset(); }

    void everyDemoPageOpensWithoutAnError_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::newRow("owner") << QStringLiteral("owner") << QStringLiteral("owner123");
        QTest::newRow("shop cashier") << QStringLiteral("kasir") << QStringLiteral("kasir123");
        QTest::newRow("restaurant cashier") << QStringLiteral("resto") << QStringLiteral("resto123");
    }
    void everyDemoPageOpensWithoutAnError()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        f->server->enableDemoData();
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        const HttpResult login = QCoro::waitFor(
            client.post(QStringLiteral("/auth/login"), QJsonValue(QJsonObject{{"username", username}, {"password", password}})));
        QVERIFY(login);
        const QString token = login->data.toObject().value("token").toString();
        QVERIFY(!token.isEmpty());
        RequestOptions withToken;
        withToken.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
        const HttpResult me = QCoro::waitFor(client.get(QStringLiteral("/auth/me"), {}, withToken));
        QVERIFY(me);
        const Result<User> user = User::fromJson(me->data.toObject());
        QVERIFY(user);

        page_tour::makeTourContainer(*f);
        f->signIn(*user, token);
        // Online, as a till beside its back office: the pages ask the server, not only the local copy.
        f->container->read(serverStatusProvider).start();
        QTRY_VERIFY(f->container->read(serverStatusProvider).isReachable());
        QStringList errors;
        QString page = QStringLiteral("main");
        f->makeWindow(1280, 720);
        QObject::connect(f->server.get(), &StandInServer::requestAnswered, f->server.get(),
                         [&](const RecordedRequest& request, int status) {
                             if (status >= 400)
                                 errors << QStringLiteral("%1: %2 %3 answered %4").arg(page, request.method, request.path).arg(status);
                         });
        // Error bars come and go between checks: each is caught as it is shown.
        QObject::connect(f->messenger, &ScaffoldMessenger::snackBarShown, f->messenger, [&](const QString& text) {
            const SnackBar* bar = f->messenger->currentSnackBar();
            if (bar && bar->kind() == SnackBarKind::Error)
                errors << QStringLiteral("%1: message \"%2\"").arg(page, text);
        });
        page_tour::walkPages(*f, username, QSize(1280, 720), [&](const QString& name) { page = name; });
        errors.removeDuplicates();
        QVERIFY2(errors.isEmpty(), qPrintable(QStringLiteral("\n") + errors.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestPageTourDemo)
#include "tst_page_tour_demo.moc"
