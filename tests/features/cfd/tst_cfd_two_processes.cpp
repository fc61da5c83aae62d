// Two real app instances against one stand-in back office: the cashier's and, started with
// --cfd, the customer display. Each runs the app's own start-up in a child process of this test;
// the stand-in relays /ws/cfd between them. The cashier's window has the focus throughout.

#include <QtTest>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>

#include "core/database/app_database.h"
#include "core/platform/app_paths.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/services/web_socket_service.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/providers/cart_provider.h"
#include "features/cfd/providers/cfd_provider.h"
#include "my_app.h"
#include "startup/app_startup.h"
#include "support/stand_in_server.h"

namespace {

void say(const QString& line)
{
    std::cout << line.toStdString() << std::endl;
}

// ---- A child: one app instance. Arguments: role, API base URL, token, data folder, and the
// documents folder when it is not QUORVEL_DOCUMENTS_DIR's.
int runChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString role = args.value(2);
    qputenv("QUORVEL_API_BASE_URL", args.value(3).toUtf8());
    const QString token = args.value(4);
    const QString folder = args.value(5);
    if (!args.value(6).isEmpty())
        setDocumentsDirectory(args.value(6));
    auto storage = std::make_shared<MemorySecureStorage>();
    QCoro::waitFor(storage->write(QStringLiteral("auth_token"), token));
    const QString dbPath = folder + QStringLiteral("/db.sqlite");
    const QString iniPath = folder + QStringLiteral("/prefs.ini");
    std::vector<Override> overrides{
        secureStorageProvider.overrideWithValue(storage),
        preferencesProvider.overrideWith([iniPath](Ref&) -> std::shared_ptr<Preferences> {
            return std::make_shared<SettingsPreferences>(iniPath);
        }),
        databaseProvider.overrideWith([dbPath](Ref&) { return std::make_shared<AppDatabase>(dbPath); }),
    };
    const bool display = role == QLatin1String("display");
    const QStringList appArguments = display ? QStringList{QStringLiteral("--cfd")} : QStringList{};
    QCoro::waitFor(quorvel::startApp(appArguments, std::move(overrides)));
    ProviderContainer& c = *quorvel::appContainer();
    auto socket = c.read(webSocketServiceProvider(QStringLiteral("/ws/cfd")));
    auto announceReady = [socket] {
        if (socket->isOpen())
            say(QStringLiteral("ready"));
    };
    QObject::connect(socket.get(), &WebSocketService::opened, &app, announceReady);
    if (display) {
        if (quorvel::rootView()->gate() != MyApp::Gate::Cfd)
            say(QStringLiteral("not a display"));
        c.listen(cfdProvider, &app, [&c] {
            const CfdState& s = c.read(cfdProvider).state();
            say(QStringLiteral("cart %1 %2").arg(s.items.size()).arg(qint64(s.total)));
        });
        // Why it has no session of its own, and the user it got from the till.
        c.listen(cfdSessionIssueProvider, &app, [&c] { say(QStringLiteral("issue ") + c.read(cfdSessionIssueProvider)); });
        if (!c.read(cfdSessionIssueProvider).isEmpty())
            say(QStringLiteral("issue ") + c.read(cfdSessionIssueProvider));
        c.listen(currentUserProvider, &app, [&c] {
            if (c.read(currentUserProvider))
                say(QStringLiteral("user ") + c.read(currentUserProvider)->username());
        });
    } else {
        // The cashier works in the focused window; the display is another, unfocused one.
        quorvel::rootView()->activateWindow();
        quorvel::rootView()->raise();
    }
    announceReady();

    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        const QString line = QString::fromUtf8(in.readLine()).trimmed();
        if (line.isEmpty() || line == QLatin1String("quit")) {
            quorvel::shutdownApp();
            app.quit();
            return;
        }
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.value(0) == QLatin1String("add")) {
            const int n = parts.value(1).toInt();
            product::ProductFields p;
            p.id = n;
            p.name = QStringLiteral("Produk %1").arg(n);
            p.sku = QStringLiteral("SKU%1").arg(n);
            p.price = 1000.0 * n;
            (void)c.read(cartProvider).addToCart(product::Product(p));
        } else if (parts.value(0) == QLatin1String("clear")) {
            c.read(cartProvider).clearCart();
        }
    });
    return app.exec();
}

} // namespace

class TestCfdTwoProcesses : public QObject {
    Q_OBJECT

    struct Instance {
        std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
        QStringList lines;
        QByteArray pending;

        void start(const QString& role, const QString& base, const QString& token, const QString& folder,
                   const QString& documents = {})
        {
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QObject::connect(process.get(), &QProcess::readyReadStandardOutput, process.get(), [this] {
                pending += process->readAllStandardOutput();
                qsizetype end;
                while ((end = pending.indexOf('\n')) >= 0) {
                    lines.append(QString::fromUtf8(pending.left(end)).trimmed());
                    pending.remove(0, end + 1);
                }
            });
            process->start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--cfd-child"), role, base, token, folder, documents});
        }
        void send(const QString& command) { process->write((command + QLatin1Char('\n')).toUtf8()); }
        ~Instance()
        {
            if (process->state() != QProcess::NotRunning) {
                send(QStringLiteral("quit"));
                if (!process->waitForFinished(20000))
                    process->kill();
            }
        }
    };

    static QString signIn(StandInServer& server, const QString& username, const QString& password)
    {
        QNetworkAccessManager net;
        QNetworkRequest request(QUrl(server.apiBaseUrl() + QStringLiteral("/auth/login")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = net.post(request, QJsonDocument(QJsonObject{{"username", username}, {"password", password}}).toJson());
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(10000);
        const QString token = QJsonDocument::fromJson(reply->readAll()).object().value("token").toString();
        reply->deleteLater();
        return token;
    }

private Q_SLOTS:
    // Two tills of one branch, each on its own documents folder, and the customer display started
    // with --cfd on the first till's folder: the display follows that till's cart only, whatever
    // the other till rings up, and leaves the database it shares with its till to the till (it
    // never synchronises).
    void displayFollowsItsOwnTillsCart()
    {
        StandInServer server;
        QVERIFY(server.start());
        server.enableDemoData();
        QTemporaryDir tillDir, otherDir;
        // One token per instance, as each device signs in; both cashiers work the shop.
        const QString cashierToken = signIn(server, "kasir", "kasir123");
        const QString displayToken = signIn(server, "kasir", "kasir123");
        const QString otherToken = signIn(server, "owner", "owner123");
        QVERIFY(!cashierToken.isEmpty() && !displayToken.isEmpty() && !otherToken.isEmpty());

        Instance display;
        display.start(QStringLiteral("display"), server.apiBaseUrl(), displayToken, tillDir.path(), tillDir.path());
        Instance cashier;
        cashier.start(QStringLiteral("cashier"), server.apiBaseUrl(), cashierToken, tillDir.path(), tillDir.path());
        Instance other;
        other.start(QStringLiteral("cashier"), server.apiBaseUrl(), otherToken, otherDir.path(), otherDir.path());
        for (Instance* instance : {&display, &cashier, &other})
            QTRY_VERIFY_WITH_TIMEOUT(instance->lines.contains(QStringLiteral("ready")), 60000);
        QVERIFY(!display.lines.contains(QStringLiteral("not a display")));
        QTRY_COMPARE_WITH_TIMEOUT(server.openSocketCount(QStringLiteral("/ws/cfd")), 3, 10000);
        QSignalSpy relayed(&server, &StandInServer::webSocketMessageReceived);
        const auto sentTotal = [&relayed](double total) {
            for (const QList<QVariant>& message : std::as_const(relayed)) {
                const QJsonObject m = QJsonDocument::fromJson(message.at(1).toString().toUtf8()).object();
                if (m.value("data").toObject().value("total").toDouble() == total)
                    return true;
            }
            return false;
        };

        // Three changes of the cart: two products, then one more of the first; the other till
        // rings up its own sale in between.
        const QList<std::pair<QString, QString>> steps{{"add 2", "cart 1 2000"}, {"add 5", "cart 2 7000"},
                                                        {"add 2", "cart 2 9000"}, {"clear", "cart 0 0"}};
        // Order and content only; the till's side of the speed (the change and its display
        // message) is bench_cart's matter.
        for (const auto& [command, expected] : steps) {
            cashier.send(command);
            QTRY_VERIFY2_WITH_TIMEOUT(display.lines.contains(expected), qPrintable(display.lines.join(" | ")), 30000);
            if (command == QLatin1String("add 5")) {
                // Relayed to the display before the cashier's next change is.
                other.send(QStringLiteral("add 11"));
                QTRY_VERIFY_WITH_TIMEOUT(sentTotal(11000), 30000);
            }
        }
        QVERIFY2(!display.lines.contains(QStringLiteral("cart 1 11000")), qPrintable(display.lines.join(" | ")));

        // The till synchronised its database; the display, on the same folder, never did.
        QTRY_VERIFY_WITH_TIMEOUT(!server.requestsTo("GET", "/api/sync").isEmpty(), 30000);
        for (const RecordedRequest& request : server.requests()) {
            if (!request.path.startsWith(QLatin1String("/api/sync")) && !request.path.startsWith(QLatin1String("/api/products")))
                continue;
            QVERIFY2(request.header(QStringLiteral("Authorization")) != QStringLiteral("Bearer ") + displayToken,
                     qPrintable(request.method + QLatin1Char(' ') + request.path));
        }
    }

    // Where no key store answers, the display has no session of its own: it says it is not
    // connected and why, then takes the till's session over the local handoff (no file holds it)
    // and follows the cart.
    void displayWithoutAKeyStoreTakesTheTillsSession()
    {
        StandInServer server;
        QVERIFY(server.start());
        server.enableDemoData();
        QTemporaryDir shared, cashierDir, displayDir;
        // Both instances are of one till: one documents folder, so one handoff socket.
        qputenv("QUORVEL_DOCUMENTS_DIR", shared.path().toUtf8());
        const auto unset = qScopeGuard([] { qunsetenv("QUORVEL_DOCUMENTS_DIR"); });
        QNetworkAccessManager net;
        QNetworkRequest request(QUrl(server.apiBaseUrl() + QStringLiteral("/auth/login")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = net.post(request, QJsonDocument(QJsonObject{{"username", "kasir"}, {"password", "kasir123"}}).toJson());
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        const QString token = QJsonDocument::fromJson(reply->readAll()).object().value("token").toString();
        reply->deleteLater();
        QVERIFY(!token.isEmpty());

        Instance display;
        display.start(QStringLiteral("display"), server.apiBaseUrl(), QString(), displayDir.path());
        QTRY_VERIFY2_WITH_TIMEOUT(display.lines.contains(QStringLiteral("issue aplikasi kasir di komputer ini belum berjalan")),
                                  qPrintable(display.lines.join(" | ")), 60000);
        QVERIFY(!display.lines.contains(QStringLiteral("ready")));

        Instance cashier;
        cashier.start(QStringLiteral("cashier"), server.apiBaseUrl(), token, cashierDir.path());
        QTRY_VERIFY_WITH_TIMEOUT(cashier.lines.contains(QStringLiteral("ready")), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(display.lines.contains(QStringLiteral("user kasir")), qPrintable(display.lines.join(" | ")), 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(display.lines.contains(QStringLiteral("ready")), qPrintable(display.lines.join(" | ")), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(server.openSocketCount(QStringLiteral("/ws/cfd")), 2, 10000);
        cashier.send(QStringLiteral("add 3"));
        QTRY_VERIFY2_WITH_TIMEOUT(display.lines.contains(QStringLiteral("cart 1 3000")), qPrintable(display.lines.join(" | ")), 30000);

        // The token went over the socket only: no file the two wrote holds it.
        for (const QString& folder : {shared.path(), cashierDir.path(), displayDir.path()}) {
            QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                QVERIFY2(!file.readAll().contains(token.toUtf8()), qPrintable(file.fileName()));
            }
        }
    }

};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--cfd-child") == 0)
        return runChild(argc, argv);
    QApplication app(argc, argv);
    TestCfdTwoProcesses test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cfd_two_processes.moc"
