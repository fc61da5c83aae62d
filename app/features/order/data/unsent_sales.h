#pragma once

// What this till has sold that a copy of the back office's figures does not include yet. A copy
// (a serial or batch entry, a promotion's uses, a customer's balance) carries the mark taken as
// the request that brought it left (mark()); a sale counts against it while it is stored and not
// uploaded, while its request is in flight, or when the back office booked it (its booked_mark)
// after that copy was taken. Every check the till makes alone (a customer's deposit left, a
// serial still for sale, a batch's quantity left, a promo code's uses) subtracts what this
// answers; a shift's figures add the sales not uploaded yet.
//
// A sale whose request is in flight belongs to that request: the upload leaves it alone until
// the request is answered (or the till restarts, which empties the in-flight set).

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <memory>
#include <mutex>
#include <optional>

#include "core/database/sql_types.h"
#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "features/product/models/product.h"

class AppDatabase;
class Preferences;
namespace database {
class Transaction;
}

class UnsentSales {
public:
    explicit UnsentSales(std::shared_ptr<AppDatabase> db);

    // The in-flight set. hold() is called inside the transaction that writes the copy (on the
    // database's thread), so a read queued after that write already sees it held.
    void hold(qint64 localOrderId);
    void release(qint64 localOrderId);
    bool isHeld(qint64 localOrderId) const;
    // The held ids as a JSON array text (a parameter for json_each).
    QString heldJson() const;

    // A WHERE condition over `orders` (one parameter: heldJson()): sold here, not uploaded.
    static QString unsentSql();

    // A new mark: later than every mark handed out before in this process, and not earlier than
    // the clock's milliseconds (so marks stored by an earlier run stay earlier). Taken as a copy's
    // request leaves and as the back office's acceptance of a sale arrives.
    static qint64 mark();

    // The part of this customer's deposit taken by the sales a balance copied at `copyMark` does
    // not include.
    QCoro::Task<Result<double>> depositTaken(qint64 customerId, qint64 copyMark);
    // The serial numbers of this product that the till's copy of them at this branch still offers
    // but this till sold.
    QCoro::Task<Result<QSet<QString>>> serialsSold(qint64 branchId, qint64 productId);
    // The quantity (in the product's base unit) of each batch of this product that this till sold
    // since its copy of that batch at this branch was taken.
    QCoro::Task<Result<QHash<QString, double>>> batchQuantities(qint64 branchId, qint64 productId);
    // What is left of each batch of this product at this branch as the till sees it: its last copy
    // of the batch's quantity less the sales that copy does not include. A batch the till keeps no
    // copy of is absent (its quantity is unknown here).
    QCoro::Task<Result<QHash<QString, double>>> batchesLeft(qint64 branchId, qint64 productId);
    // The serials and batches on offer (as just copied to this branch's entries) less what the
    // sales the copy does not include took: a serial sold is gone, a batch keeps what is left of
    // it (none when nothing is).
    QCoro::Task<Result<QList<product::SerialBatchInfo>>> stillOnOffer(qint64 branchId, qint64 productId,
                                                                      QList<product::SerialBatchInfo> entries);
    // products.stock_quantity of this branch's products (those named; all when none are) brought
    // in line: the stock row's quantity less the sales its copy does not include (base units);
    // null without a stock row. Runs inside `tx`; heldJson is the in-flight set.
    static VoidResult refreshStock(database::Transaction& tx, const QString& heldJson, qint64 branchId,
                                   const QList<qint64>& productIds = {});
    QCoro::Task<VoidResult> refreshStock(qint64 branchId, QList<qint64> productIds = {});

    // How many sales that a promotion copied at `copyMark` does not include use it.
    QCoro::Task<Result<int>> promotionUses(qint64 promotionId, qint64 copyMark);

    // The unsent sales one user made since a time (a shift's).
    struct ShiftWork {
        int sales = 0;
        double total = 0;  // what they charged
        double cash = 0;   // their cash rows (what stays in the drawer)
        bool operator==(const ShiftWork&) const = default;
    };
    QCoro::Task<Result<ShiftWork>> shiftWork(qint64 userId, QDateTime since);

    // The in-flight set, shared with the database thread.
    struct Held {
        mutable std::mutex mutex;
        QSet<qint64> ids;
        QString json() const;
    };

    // Sales whose request was under way when the till stopped (a kill, a crash): the cashier never
    // saw their outcome. Kept in the preferences from the copy's write until the answer came.
    static constexpr const char* kInFlightKey = "sales_in_flight";
    static void noteInFlight(Preferences* preferences, qint64 localOrderId, std::optional<qint64> userId);
    static void clearInFlight(Preferences* preferences, qint64 localOrderId);
    // The ones `userId` made (and those that name no user), taken out of the list: told once.
    static QList<qint64> takeUnseen(Preferences* preferences, qint64 userId);
    // The sales of other users stored here and waiting for their own sign-in to go up.
    QCoro::Task<Result<int>> othersWaiting(qint64 userId);

private:
    // One statement whose first parameter is the in-flight set as it stands when it runs.
    QCoro::Task<Result<QList<database::QueryRow>>> selectUnsent(QString sql, database::SqlParams params);

    std::shared_ptr<AppDatabase> m_db;
    std::shared_ptr<Held> m_held = std::make_shared<Held>();
};

extern const Provider<std::shared_ptr<UnsentSales>> unsentSalesProvider;
