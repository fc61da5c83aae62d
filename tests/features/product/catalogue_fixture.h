#pragma once

#include "support/test_await.h"

#include "support/sqlite_shell.h"

// The catalogue tests' world: a database file in a temporary folder, the stand-in back office
// behind the shared HTTP client (or an address where nothing listens), a fake clock, fake
// connectivity and lifecycle, and one container holding the repositories.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/database/app_database.h"
#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/connectivity.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/providers/provider_container.h"
#include "core/utils/clock.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/product/data/category_repository.h"
#include "features/product/data/product_repository.h"
#include "support/stand_in_server.h"

// Nothing listens here: every request fails with a connection error at once.
inline const QString kUnreachable = QStringLiteral("http://127.0.0.1:1/api");

struct CatalogueFixture {
    QTemporaryDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<StandInServer> server = std::make_unique<StandInServer>();
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<FakeConnectivityMonitor> connectivity = std::make_shared<FakeConnectivityMonitor>();
    std::shared_ptr<FakeAppLifecycle> lifecycle = std::make_shared<FakeAppLifecycle>();
    std::unique_ptr<ProviderContainer> container;

    bool start()
    {
        setAppClock(clock);
        if (!dir.isValid() || !server->start())
            return false;
        db = std::make_shared<AppDatabase>(dbPath());
        useServer(true);
        return true;
    }

    // A new container whose shared client talks to the stand-in (online) or to nobody; with the
    // authorisation interceptor when signed requests are wanted (the demo back office).
    void useServer(bool online, bool withAuth = false, std::vector<Override> extra = {})
    {
        // The old container ends its requests and statements in flight as it goes.
        container.reset();
        const QString base = online ? server->apiBaseUrl() : kUnreachable;
        std::vector<Override> overrides{
            databaseProvider.overrideWithValue(db),
            preferencesProvider.overrideWithValue(std::make_shared<MemoryPreferences>()),
            secureStorageProvider.overrideWithValue(std::make_shared<MemorySecureStorage>()),
            connectivityProvider.overrideWithValue(connectivity),
            appLifecycleProvider.overrideWithValue(lifecycle),
            dioProvider.overrideWith([base, withAuth](Ref& ref) {
                auto client = std::make_shared<HttpClient>(HttpClient::jsonOptions(base));
                if (withAuth)
                    client->addInterceptor(ref.read(authInterceptorProvider));
                return client;
            }),
        };
        for (auto& o : extra)
            overrides.push_back(std::move(o));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    void stop()
    {
        container.reset();
        db.reset();
        server.reset();
        setAppClock(nullptr);
    }

    ProductRepository& products() { return *container->read(productRepositoryProvider); }
    CategoryRepository& categories() { return *container->read(categoryRepositoryProvider); }

    QString dbPath() const { return dir.filePath(QStringLiteral("db.sqlite")); }

    // The sqlite3 shell's view of the file, rows as "a|b" lines.
    QString shell(const QString& sql) const { return shellValue(dbPath(), sql); }

    // Runs statements in our own connection (the file is created on first use).
    bool exec(const QString& sql, database::SqlParams params = {})
    {
        const auto r = await(db->execute(sql, std::move(params)));
        if (!r)
            qWarning().noquote() << "exec failed:" << r.error();
        return bool(r);
    }

    bool addProduct(qint64 id, const QString& name, const QString& sku, double price = 1000,
                    std::optional<qint64> branchId = std::nullopt, qint64 categoryId = 1,
                    const QString& type = QStringLiteral("finished_good"), bool synced = true,
                    std::optional<QString> description = std::nullopt)
    {
        ProductsCompanion row{.id = id,
                              .storeId = qint64(1),
                              .branchId = branchId,
                              .name = name,
                              .sku = sku,
                              .price = price,
                              .categoryId = categoryId,
                              .description = description,
                              .isSynced = synced,
                              .productType = type};
        const auto r = await(db->insert(db->products(), row));
        return bool(r);
    }

    // The back office holds the stored product as it stands now (without units or tiers): an
    // edit is laid over the record read when it is sent, and is held when none can be read.
    void serveRecordOf(qint64 id)
    {
        QJsonObject record = QJsonDocument::fromJson(shell(QStringLiteral(
            "SELECT json_object('id', id, 'store_id', store_id, 'branch_id', branch_id, 'name', name, 'sku', sku, "
            "'price', price, 'category_id', category_id, 'image_url', image_url, 'description', description, "
            "'track_stock', track_stock, 'product_type', product_type, 'has_serial_number', has_serial_number, "
            "'has_batch_number', has_batch_number, 'is_weighable', is_weighable) FROM products WHERE id = %1").arg(id))
                                                                 .toUtf8()).object();
        for (const char* flag : {"track_stock", "has_serial_number", "has_batch_number", "is_weighable"})
            record.insert(QLatin1String(flag), record.value(QLatin1String(flag)).toInt() != 0);
        server->on("GET", QStringLiteral("/api/products/%1").arg(id), StandInAnswer{200, record});
    }
};

// The SKUs of a product list, sorted: what a read returned, whatever its order.
template <class Products>
QStringList skusOf(const Products& products)
{
    QStringList skus;
    for (const auto& p : products)
        skus << p.sku();
    skus.sort();
    return skus;
}

// A JSON value from compact text, for readable tables of answers.
inline QJsonValue jsonOf(const char* text)
{
    const QByteArray wrapped = QByteArray("[") + text + "]";
    return QJsonDocument::fromJson(wrapped).array().at(0);
}
