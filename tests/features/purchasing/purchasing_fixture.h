#pragma once

// Shared by the purchasing tests: the stand-in back office, a container whose client carries the
// app's interceptors, a temporary database (the branch list falls back to it), a signed-in user
// and a window with a page stack and a message bar.

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/database/app_database.h"
#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/request_log.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "features/auth/providers/auth_providers.h"
#include "features/product/models/product.h"
#include "features/store/settings_test_host.h"
#include "support/stand_in_server.h"

struct PurchasingFixture {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<StandInServer> server;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<SettingsTestHost> host;

    static User userOf(const QString& role, std::optional<qint64> branchId)
    {
        return User(UserFields{.id = 5,
                               .username = role,
                               .role = role,
                               .storeId = 1,
                               .branchId = branchId,
                               .store = auth::Store(auth::StoreFields{.id = 1, .name = "Toko Maju", .systemType = "retail"})});
    }

    void setUp(std::vector<Override> extra = {})
    {
        dir = std::make_unique<QTemporaryDir>();
        server = std::make_unique<StandInServer>();
        QVERIFY(server->start());
        const QString base = server->apiBaseUrl();
        const QString dbPath = dir->filePath(QStringLiteral("app.db"));
        std::vector<Override> overrides{
            secureStorageProvider.overrideWithValue(std::make_shared<MemorySecureStorage>()),
            preferencesProvider.overrideWithValue(std::make_shared<MemoryPreferences>()),
            databaseProvider.overrideWith([dbPath](Ref&) { return std::make_shared<AppDatabase>(dbPath); }),
            dioProvider.overrideWith([base](Ref& ref) {
                auto client = std::make_shared<HttpClient>(HttpClient::jsonOptions(base));
                client->addInterceptor(ref.read(authInterceptorProvider));
                client->addInterceptor(std::make_shared<RequestLogInterceptor>());
                return client;
            }),
        };
        for (auto& o : extra)
            overrides.push_back(std::move(o));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        setState(*container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        host = std::make_unique<SettingsTestHost>();
    }

    void tearDown()
    {
        host.reset();
        container.reset();
        server.reset();
        dir.reset();
    }

    void signIn(const QString& role = QStringLiteral("manager"), std::optional<qint64> branchId = 1)
    {
        setState(*container, currentUserProvider, std::optional<User>(userOf(role, branchId)));
    }

    void signOut() { setState(*container, authTokenProvider, std::optional<QString>()); }

    template <class Screen>
    Screen* push(Screen* screen)
    {
        host->nav->push(screen);
        QCoreApplication::processEvents();
        return screen;
    }

    QString snack() const { return host->snackText(); }
};

// A product chooser that always gives product `id`, named `name`.
template <class Sheet>
void alwaysChoose(Sheet* sheet, qint64 id, const QString& name = QString())
{
    product::ProductFields fields;
    fields.id = id;
    fields.name = name;
    const product::Product chosen(fields);
    sheet->setProductChooser([chosen](QWidget*) -> QCoro::Task<std::optional<product::Product>> {
        const product::Product copy = chosen;
        co_return copy;
    });
}

// A back office that keys creates by their "Idempotency-Key": it stores the first request, then
// its answer is lost (a gateway's 504 page); a repeat under a key it has seen stores nothing.
struct LostFirstAnswer {
    QSet<QString> keys;
    int stored = 0;

    StandInServer::Handler handler()
    {
        return [this](const RecordedRequest& request) {
            const QString key = request.header(QStringLiteral("Idempotency-Key"));
            if (!key.isEmpty() && keys.contains(key))
                return StandInAnswer{200, QJsonObject{{"id", stored}}};
            keys.insert(key);
            ++stored;
            return stored == 1 ? StandInAnswer::raw(504, "<html>Gateway Time-out</html>", "text/html")
                               : StandInAnswer{201, QJsonObject{{"id", stored}}};
        };
    }
};

// Runs a task to its end on the event loop and gives its value.
template <class T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto run = [](QCoro::Task<T> t, std::optional<T>& o) -> QCoro::Task<> { o = co_await std::move(t); };
    run(std::move(task), out);
    settle([&] { return out.has_value(); });
    return std::move(*out);
}
