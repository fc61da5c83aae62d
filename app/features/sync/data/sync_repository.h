#pragma once

// The synchronisation protocol with the back office:
//   pullData(since): GET /sync?last_sync_time=<since, UTC>; the answer is read, checked and planned
//     on a pool thread; its net effect is staged in temporary tables in short jobs (other
//     statements run in between), then the changed categories, products (with units and wholesale
//     tiers), stock, reservations and serial/batch entries are written from them in short jobs
//     too, so a sale never waits for the whole write. Every value is checked before the first
//     write: one wrongly typed value stores nothing. A database failure part-way leaves the
//     slices already written (the server's own rows); the next run writes them all again.
//     "Sync Pull Successful".
//   pushData(): POST /sync with the offline sales the signed-in user made in their store (then
//     their local rows stay as copies of sales the back office took, as an online sale's do,
//     marked with when it took them), except those selling a product the server has not accepted
//     yet (heldBackSales); another user's sales wait for that user's own session, since the back
//     office books an upload to whoever sends it. A sale the back office turns down (named in a
//     2xx's "rejected" list, or found by sending one at a time after a 4xx that names none) is set
//     aside with its reason; the others go on. Then the unsynced reservations one request each,
//     each with its stable client id.
//     "Nothing to push" / "Synced and cleaned up N orders".
// Both give an error text on failure and never throw.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/database/sql_types.h"
#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "features/order/data/settled_sale.h"

class AppDatabase;
class HttpClient;
class Preferences;
class UnsentSales;

class SyncRepository {
public:
    // A sale the last push kept back: it sells products the server has not accepted yet, or the
    // server turned it down (`refusal`, its reason; the sale is set aside and not sent again).
    struct HeldBackSale {
        qint64 orderId = 0;
        QStringList productNames;
        std::optional<QString> refusal;
    };

    // The preference that holds this installation's id (part of each sale's client id).
    static constexpr const char* kClientIdKey = "sync_client_id";

    using MakerSource = std::function<SaleMaker()>;

    // signedIn: the signed-in user with their store and branch, read at the start of a push and
    // again just before its request leaves.
    // unsent: the sales whose order request is still in flight, which the push leaves alone.
    SyncRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> db,
                   std::shared_ptr<Preferences> preferences, MakerSource signedIn = {},
                   std::shared_ptr<UnsentSales> unsent = {});

    QCoro::Task<Result<QString>> pullData(QDateTime since);
    QCoro::Task<Result<QString>> pushData();

    // Stable id of one offline sale: the same local order always gives the same id, so the
    // server can drop an upload it has already taken (a retry after a lost answer).
    static QString clientOrderId(const QString& installationId, qint64 orderId, qint64 createdAtSecs);

    // The client id that reservations stored before client ids were kept with the row were sent
    // with; only such a row uses it (a local id is handed out again, so it is not unique for ever).
    static QString clientReservationId(const QString& installationId, qint64 localId, qint64 createdAtSecs);

    // The offline sales `maker`'s session uploads: those its user made in its store, and those
    // stored before the till recorded who made a sale when they belong to its branch. A WHERE
    // condition over `orders` and its parameters.
    static QString salesOfSql();
    // The same rule over any table with user_id, store_id and branch_id (reservations made here
    // too), with salesOfParams.
    static QString madeBySql();
    static database::SqlParams salesOfParams(const SaleMaker& maker);

    // This installation's id (made and stored on first use).
    static QString installationIdOf(Preferences* preferences);

    // The sales the last pushData kept back, in stored order (empty when none).
    const QList<HeldBackSale>& heldBackSales() const { return m_heldBack; }

    // The state container is going: a pull that is reading its answer off the UI thread waits
    // for that to end and then stops, instead of writing on after everything it belongs to has
    // gone (its wake-up would otherwise be a queued event that may never be delivered). True
    // when a pull was stopped.
    bool endWorkInFlight();

    // Tests: runs on the planning thread before a pull's answer is read (to hold it there).
    void setPlanningHook(std::function<void()> hook) { m_planningHook = std::move(hook); }
    // Rows a pull stages, compares or writes per database job before it lets other statements run.
    void setStagingSlice(qsizetype rows) { m_stagingSlice = rows; }
    // Tests: runs on the UI thread after each job that stages, compares or writes a slice (its
    // number, from 0).
    void setStagingHook(std::function<void(int)> hook) { m_stagingHook = std::move(hook); }
    // Tests: runs on the UI thread after each job that fills the search index after a large
    // first pull, but the last (its number, from 0). The jobs fill a quarter slice of products each.
    void setIndexingHook(std::function<void(int)> hook) { m_indexingHook = std::move(hook); }

private:
    QString installationId();

    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<AppDatabase> m_db;
    std::shared_ptr<Preferences> m_preferences;
    MakerSource m_signedIn;
    std::shared_ptr<UnsentSales> m_unsent;
    std::function<void()> m_planningHook;
    std::function<void(int)> m_stagingHook;
    std::function<void(int)> m_indexingHook;
    qsizetype m_stagingSlice = 10000;
    std::shared_ptr<bool> m_pullRunning = std::make_shared<bool>(false);
    struct Planning;
    std::weak_ptr<Planning> m_planning; // the running pull's, while it reads its answer
    QList<HeldBackSale> m_heldBack;
};

extern const Provider<std::shared_ptr<SyncRepository>> syncRepositoryProvider;
