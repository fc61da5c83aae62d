#pragma once

// The synchronisation protocol with the back office:
//   pullData(since): GET /sync?last_sync_time=<since, UTC>, then one transaction that writes the
//     changed categories, products (with units and wholesale tiers), stock, reservations and
//     serial/batch entries; one wrongly typed value stores nothing. "Sync Pull Successful".
//   pushData(): POST /sync with every offline sale (then their local rows are deleted), then the
//     unsynced reservations one request each. "Nothing to push" / "Synced and cleaned up N orders".
// Both give an error text on failure and never throw.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"

class AppDatabase;
class HttpClient;
class Preferences;

class SyncRepository {
public:
    // The preference that holds this installation's id (part of each sale's client id).
    static constexpr const char* kClientIdKey = "sync_client_id";

    SyncRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> db,
                   std::shared_ptr<Preferences> preferences);

    QCoro::Task<Result<QString>> pullData(QDateTime since);
    QCoro::Task<Result<QString>> pushData();

    // Stable id of one offline sale: the same local order always gives the same id, so the
    // server can drop an upload it has already taken (a retry after a lost answer).
    static QString clientOrderId(const QString& installationId, qint64 orderId, qint64 createdAtSecs);

private:
    QString installationId();

    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<AppDatabase> m_db;
    std::shared_ptr<Preferences> m_preferences;
};

extern const Provider<std::shared_ptr<SyncRepository>> syncRepositoryProvider;
