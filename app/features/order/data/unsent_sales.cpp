/*
 * Works out what this till's own sales have used up that a copy from the back office may not show
 * yet: deposits, serials, batches, stock and promotion uses, and also a shift's takings. A sale
 * counts while it is unsent or in the in-flight set or, where a copy mark is compared, when it was
 * booked after that copy; void sales are left out. hold and release change the in-flight set,
 * which selectUnsent passes to its queries as JSON. A separate list in Preferences notes in-flight
 * sales by user, for takeUnseen to hand out.
 */
#include "features/order/data/unsent_sales.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <functional>

#include "core/database/app_database.h"
#include "core/platform/preferences.h"
#include "core/utils/clock.h"

const Provider<std::shared_ptr<UnsentSales>> unsentSalesProvider(
    QStringLiteral("unsentSalesProvider"),
    [](Ref& ref) { return std::make_shared<UnsentSales>(ref.read(databaseProvider)); });

namespace {

// The sales of unsentSql, joined as "o".
QString unsentOrdersAs(const char* alias)
{
    // Holds one placeholder, which selectUnsent fills with the in-flight set as the first
    // parameter, so no other placeholder may stand before this text in a statement.
    return QStringLiteral("(%1.\"synced_at\" IS NULL OR %1.\"id\" IN (SELECT value FROM json_each(?)))")
        .arg(QString::fromLatin1(alias));
}

// The sales of unsentOrdersAs and those the back office booked after a copy taken at the mark
// `copyMark` (an SQL expression). Its first parameter is the in-flight set.
QString notInCopyAs(const char* alias, const QString& copyMark)
{
    // For a copy at mark 1000, a sale booked at 1200 counts and one booked at 1000 does not. A
    // copy without a mark compares as 0, so sales with a positive booked mark count. A sent sale
    // that is not in flight and has no booked mark is left out, because comparing NULL gives NULL.
    return QStringLiteral("(%1.\"synced_at\" IS NULL OR %1.\"id\" IN (SELECT value FROM json_each(?)) "
                          "OR %1.\"booked_mark\" > ifnull(%2, 0))")
        .arg(QString::fromLatin1(alias), copyMark);
}

// A stored payment row paid in cash: its method says so; a row from before methods were kept
// with it is cash when it carries the cash received.
const char* kCashRow =
    "(CASE WHEN json_valid(p.\"payment_method\") THEN json_extract(p.\"payment_method\", '$.type') = 'cash' "
    "ELSE p.\"cash_received\" IS NOT NULL END)";

} // namespace

UnsentSales::UnsentSales(std::shared_ptr<AppDatabase> db) : m_db(std::move(db)) {}

// Marks grow strictly within one run of the program, even when two calls fall in the same
// millisecond or the clock steps back: after 5000, a clock at 4990 gives 5001 and a clock at 5200
// gives 5200. Comparing booked marks with copy marks relies on that order.
qint64 UnsentSales::mark()
{
    static std::atomic<qint64> last{0};
    const qint64 now = appClock().msSinceEpoch();
    qint64 seen = last.load();
    qint64 next = 0;
    do {
        // A failed exchange loads the newer value into seen, so next is worked out again and two
        // threads cannot get the same mark.
        next = std::max(seen + 1, now);
    } while (!last.compare_exchange_weak(seen, next));
    return next;
}

// The ids form a set, not a count: holding a sale twice takes one release to undo.
void UnsentSales::hold(qint64 localOrderId)
{
    const std::lock_guard lock(m_held->mutex);
    m_held->ids.insert(localOrderId);
}

void UnsentSales::release(qint64 localOrderId)
{
    const std::lock_guard lock(m_held->mutex);
    m_held->ids.remove(localOrderId);
}

bool UnsentSales::isHeld(qint64 localOrderId) const
{
    const std::lock_guard lock(m_held->mutex);
    return m_held->ids.contains(localOrderId);
}

QString UnsentSales::heldJson() const
{
    return m_held->json();
}

// Ids 12 and 7 give [7,12]. An empty set gives [], for which json_each yields no rows, so just the
// other parts of the condition apply.
QString UnsentSales::Held::json() const
{
    const std::lock_guard lock(mutex);
    QList<qint64> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList out;
    for (const qint64 id : sorted)
        out.append(QString::number(id));
    return QLatin1Char('[') + out.join(QLatin1Char(',')) + QLatin1Char(']');
}

// params holds the values after the in-flight set, in the order their placeholders appear in sql;
// the set itself is put in front here.
QCoro::Task<Result<QList<database::QueryRow>>> UnsentSales::selectUnsent(QString sql, database::SqlParams params)
{
    // Read where the statement runs: a copy written (and held) just before is seen as held.
    std::function<Result<QList<database::QueryRow>>(database::Transaction&)> body =
        [held = m_held, sql = std::move(sql), params = std::move(params)](database::Transaction& tx) mutable {
            params.prepend(held->json());
            return tx.select(sql, params);
        };
    QCoro::Task<Result<QList<database::QueryRow>>> reading = m_db->run<QList<database::QueryRow>>(std::move(body));
    co_return co_await std::move(reading);
}

// The condition of unsentOrdersAs for a statement that names orders without an alias. The caller
// binds heldJson() to its placeholder, and the two texts have to change together.
QString UnsentSales::unsentSql()
{
    return QStringLiteral("(\"synced_at\" IS NULL OR \"id\" IN (SELECT value FROM json_each(?)))");
}

// With a customer copy at mark 1000, an unsent sale using 20 of the deposit and one booked at 1200
// using 5 give 25, while one booked at 900 is taken as already in the copied balance.
QCoro::Task<Result<double>> UnsentSales::depositTaken(qint64 customerId, qint64 copyMark)
{
    const QString sql = QStringLiteral("SELECT total(o.\"balance_amount\") FROM \"orders\" AS o WHERE %1 "
                                       "AND o.\"customer_id\" = ? AND o.\"use_balance\" = 1 AND o.\"status\" <> 'void'")
                            .arg(notInCopyAs("o", QStringLiteral("?")));
    QCoro::Task<Result<QList<database::QueryRow>>> reading = selectUnsent(sql, {copyMark, customerId});
    const auto rows = co_await std::move(reading);
    if (!rows)
        co_return Err(rows.error());
    co_return rows->isEmpty() ? 0.0 : rows->first().value(0).toDouble();
}

// A serial is sold when a sale is missing from the newest copy of its entry, hence max. branchId
// picks the tracking entries to compare with and is bound before productId, as its placeholder
// lies inside the condition.
QCoro::Task<Result<QSet<QString>>> UnsentSales::serialsSold(qint64 branchId, qint64 productId)
{
    // Each serial against its own entry's copy (none: every sale booked counts).
    const QString copied = QStringLiteral("(SELECT max(t.\"copy_mark\") FROM \"serial_batch_tracking\" AS t "
                                          "WHERE t.\"product_id\" = i.\"product_id\" AND t.\"branch_id\" = ? "
                                          "AND t.\"serial_number\" = i.\"serial_number\")");
    const QString sql = QStringLiteral("SELECT DISTINCT i.\"serial_number\" FROM \"order_items\" AS i "
                                       "JOIN \"orders\" AS o ON o.\"id\" = i.\"order_id\" WHERE %1 "
                                       "AND i.\"product_id\" = ? AND i.\"serial_number\" IS NOT NULL AND o.\"status\" <> 'void'")
                            .arg(notInCopyAs("o", copied));
    QCoro::Task<Result<QList<database::QueryRow>>> reading = selectUnsent(sql, {branchId, productId});
    const auto rows = co_await std::move(reading);
    if (!rows)
        co_return Err(rows.error());
    QSet<QString> out;
    for (const database::QueryRow& row : *rows)
        out.insert(row.value(0).toText());
    co_return out;
}

// With entries of one batch copied at 1000 and 1500, a sale booked at 1200 counts, since min picks
// 1000. Quantities come out in base units: 2 of a unit with factor 12 make 24, and a line with no
// matching unit row uses 1.
QCoro::Task<Result<QHash<QString, double>>> UnsentSales::batchQuantities(qint64 branchId, qint64 productId)
{
    // Against the batch's oldest entry here: a sale one of its copies may lack still counts.
    const QString copied = QStringLiteral("(SELECT min(ifnull(t.\"copy_mark\", 0)) FROM \"serial_batch_tracking\" AS t "
                                          "WHERE t.\"product_id\" = i.\"product_id\" AND t.\"branch_id\" = ? "
                                          "AND t.\"batch_number\" = i.\"batch_number\" AND t.\"serial_number\" IS NULL)");
    // A line sold in a larger unit takes its conversion factor of the base unit.
    const QString sql =
        QStringLiteral("SELECT i.\"batch_number\", total(i.\"quantity\" * coalesce(u.\"conversion_factor\", 1)) "
                       "FROM \"order_items\" AS i JOIN \"orders\" AS o ON o.\"id\" = i.\"order_id\" "
                       "LEFT JOIN \"product_units\" AS u ON u.\"id\" = i.\"product_unit_id\" WHERE %1 "
                       "AND i.\"product_id\" = ? AND i.\"batch_number\" IS NOT NULL AND o.\"status\" <> 'void' "
                       "GROUP BY i.\"batch_number\"")
            .arg(notInCopyAs("o", copied));
    QCoro::Task<Result<QList<database::QueryRow>>> reading = selectUnsent(sql, {branchId, productId});
    const auto rows = co_await std::move(reading);
    if (!rows)
        co_return Err(rows.error());
    QHash<QString, double> out;
    for (const database::QueryRow& row : *rows)
        out.insert(row.value(0).toText(), row.value(1).toDouble());
    co_return out;
}

// Lists the batches of the copy less what batchQuantities finds sold; a batch sold but absent from
// the copy is not added. The result is not floored: 10 copied and 4 sold leave 6, while 3 copied
// and 4 sold leave -1.
QCoro::Task<Result<QHash<QString, double>>> UnsentSales::batchesLeft(qint64 branchId, qint64 productId)
{
    QCoro::Task<Result<QList<database::QueryRow>>> readingCopy = m_db->select(
        QStringLiteral("SELECT \"batch_number\", total(\"quantity\") FROM \"serial_batch_tracking\" "
                       "WHERE \"product_id\" = ? AND \"branch_id\" = ? AND \"batch_number\" IS NOT NULL "
                       "AND \"serial_number\" IS NULL GROUP BY \"batch_number\""),
        {productId, branchId});
    const auto copy = co_await std::move(readingCopy);
    if (!copy)
        co_return Err(copy.error());
    QHash<QString, double> out;
    if (copy->isEmpty())
        co_return out;
    for (const database::QueryRow& row : *copy)
        out.insert(row.value(0).toText(), row.value(1).toDouble());
    QCoro::Task<Result<QHash<QString, double>>> readingSold = batchQuantities(branchId, productId);
    const Result<QHash<QString, double>> sold = co_await std::move(readingSold);
    if (!sold)
        co_return Err(sold.error());
    // A batch with no counted sales is missing from sold, and value() then gives 0.
    for (auto it = out.begin(); it != out.end(); ++it)
        it.value() -= sold->value(it.key());
    co_return out;
}

// Keeps the order of entries. A sold serial drops its entry, a batch entry without a serial loses
// its sold quantity, and the rest pass through unchanged, among them a batch with no counted sale,
// whatever its quantity.
QCoro::Task<Result<QList<product::SerialBatchInfo>>> UnsentSales::stillOnOffer(qint64 branchId, qint64 productId,
                                                                              QList<product::SerialBatchInfo> entries)
{
    QCoro::Task<Result<QSet<QString>>> readingSerials = serialsSold(branchId, productId);
    const Result<QSet<QString>> serials = co_await std::move(readingSerials);
    if (!serials)
        co_return Err(serials.error());
    QCoro::Task<Result<QHash<QString, double>>> readingBatches = batchQuantities(branchId, productId);
    const Result<QHash<QString, double>> batches = co_await std::move(readingBatches);
    if (!batches)
        co_return Err(batches.error());
    QList<product::SerialBatchInfo> out;
    for (const product::SerialBatchInfo& entry : entries) {
        if (entry.serialNumber() && serials->contains(*entry.serialNumber()))
            continue;
        if (entry.batchNumber() && !entry.serialNumber() && batches->contains(*entry.batchNumber())) {
            product::SerialBatchInfoFields left = entry.fields();
            left.quantity -= batches->value(*entry.batchNumber());
            // Subtracting fractional quantities can leave a remainder such as 0.0000000000001,
            // which would otherwise keep an empty batch on offer.
            if (left.quantity <= 1e-9)
                continue;
            out.append(product::SerialBatchInfo(left));
            continue;
        }
        out.append(entry);
    }
    co_return out;
}

// Sets stock_quantity in two statements within the caller's transaction: products with an
// inventory row in this branch get that figure less the sales it does not show yet, and products
// without one become unknown.
VoidResult UnsentSales::refreshStock(database::Transaction& tx, const QString& heldJson, qint64 branchId,
                                     const QList<qint64>& productIds)
{
    QStringList ids;
    for (const qint64 id : productIds)
        ids.append(QString::number(id));
    const QString named = QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']');
    // ?1 branch, ?2 in-flight set, ?3 the products (an empty list: all).
    const QString which = QStringLiteral("(json_array_length(?3) = 0 OR %1 IN (SELECT value FROM json_each(?3)))");
    // Each sale is weighed against the mark of its product's own inventory row, as rows may have
    // been copied at different times. The join leaves out products without such a row.
    const QString sold =
        QStringLiteral("SELECT i.\"product_id\" AS pid, total(i.\"quantity\" * coalesce(u.\"conversion_factor\", 1)) AS q "
                       "FROM \"order_items\" AS i JOIN \"orders\" AS o ON o.\"id\" = i.\"order_id\" "
                       "JOIN \"inventory\" AS c ON c.\"product_id\" = i.\"product_id\" AND c.\"branch_id\" = ?1 "
                       "LEFT JOIN \"product_units\" AS u ON u.\"id\" = i.\"product_unit_id\" "
                       "WHERE o.\"branch_id\" = ?1 AND o.\"status\" <> 'void' AND %1 "
                       "AND (o.\"synced_at\" IS NULL OR o.\"id\" IN (SELECT value FROM json_each(?2)) "
                       "OR o.\"booked_mark\" > ifnull(c.\"copy_mark\", 0)) GROUP BY i.\"product_id\"")
            .arg(which.arg(QStringLiteral("i.\"product_id\"")));
    // Stock of 10, with one unsent unit of factor 6 and one piece booked after the copy, becomes
    // 3. IS NOT also compares NULL, so a product whose stock was unknown is updated, and rows that
    // already hold the figure are not written.
    const QString update =
        QStringLiteral("UPDATE \"products\" SET \"stock_quantity\" = s.\"left\" FROM "
                       "(SELECT c.\"product_id\" AS pid, c.\"quantity\" - ifnull(sold.q, 0) AS \"left\" FROM \"inventory\" AS c "
                       "LEFT JOIN (%1) AS sold ON sold.pid = c.\"product_id\" WHERE c.\"branch_id\" = ?1 AND %2) AS s "
                       "WHERE \"products\".\"id\" = s.pid AND \"products\".\"stock_quantity\" IS NOT s.\"left\"")
            .arg(sold, which.arg(QStringLiteral("c.\"product_id\"")));
    if (auto r = tx.execute(update, {branchId, heldJson, named}); !r)
        return Err(r.error());
    // No stock row of this branch: not known here, so never shown as sold out. The branch's rows are
    // listed once (a lookup per product would scan the stock table for each: minutes at 100,000).
    const QString unknown =
        QStringLiteral("UPDATE \"products\" SET \"stock_quantity\" = NULL WHERE \"stock_quantity\" IS NOT NULL AND %1 "
                       "AND \"products\".\"id\" NOT IN (SELECT c.\"product_id\" FROM \"inventory\" AS c "
                       "WHERE c.\"branch_id\" = ?1)")
            .arg(which.arg(QStringLiteral("\"products\".\"id\"")));
    // This statement does not use ?2, but its highest placeholder is ?3, so it is bound with the
    // same three values in the same order.
    if (auto r = tx.execute(unknown, {branchId, heldJson, named}); !r)
        return Err(r.error());
    return {};
}

// Opens its own transaction and reads the in-flight set inside it. Code that already has a
// transaction uses the other overload.
QCoro::Task<VoidResult> UnsentSales::refreshStock(qint64 branchId, QList<qint64> productIds)
{
    std::function<VoidResult(database::Transaction&)> body = [held = m_held, branchId, productIds](database::Transaction& tx) {
        return refreshStock(tx, held->json(), branchId, productIds);
    };
    QCoro::Task<VoidResult> writing = m_db->transaction(std::move(body));
    co_return co_await std::move(writing);
}

// A sale is one use, however many lines it has. copyMark keeps uses booked before the copy from
// being counted again.
QCoro::Task<Result<int>> UnsentSales::promotionUses(qint64 promotionId, qint64 copyMark)
{
    const QString sql = QStringLiteral("SELECT count(*) FROM \"orders\" AS o WHERE %1 AND o.\"promotion_id\" = ? "
                                       "AND o.\"status\" <> 'void'")
                            .arg(notInCopyAs("o", QStringLiteral("?")));
    QCoro::Task<Result<QList<database::QueryRow>>> reading = selectUnsent(sql, {copyMark, promotionId});
    const auto rows = co_await std::move(reading);
    if (!rows)
        co_return Err(rows.error());
    co_return rows->isEmpty() ? 0 : int(rows->first().value(0).toInt());
}

// Compares with no copy, so a booked sale counts here just while it is in flight. Times are
// compared in whole seconds, and a sale made in the very second of since is included.
QCoro::Task<Result<UnsentSales::ShiftWork>> UnsentSales::shiftWork(qint64 userId, QDateTime since)
{
    // Cash adds the amounts of cash payments, not the cash received: 50 handed over for 42 counts
    // as 42. A join instead of the subquery would count a sale with two payments twice. kCashRow
    // stands ahead of the in-flight placeholder, so it must hold none of its own.
    const QString sql =
        QStringLiteral("SELECT count(*), total(o.\"total_amount\"), "
                       "total((SELECT total(p.\"amount\") FROM \"order_payments\" AS p WHERE p.\"order_id\" = o.\"id\" AND %2)) "
                       "FROM \"orders\" AS o WHERE %1 AND o.\"user_id\" = ? AND o.\"created_at\" >= ? "
                       "AND o.\"status\" <> 'void'")
            .arg(unsentOrdersAs("o"), QString::fromLatin1(kCashRow));
    QCoro::Task<Result<QList<database::QueryRow>>> reading = selectUnsent(sql, {userId, since.toSecsSinceEpoch()});
    const auto rows = co_await std::move(reading);
    if (!rows)
        co_return Err(rows.error());
    ShiftWork out;
    if (!rows->isEmpty()) {
        out.sales = int(rows->first().value(0).toInt());
        out.total = rows->first().value(1).toDouble();
        out.cash = rows->first().value(2).toDouble();
    }
    co_return out;
}

namespace {

// "id:user" per sale ("id:" when the sale names no user).
QStringList inFlightEntries(Preferences* preferences)
{
    return preferences ? preferences->value(QString::fromLatin1(UnsentSales::kInFlightKey)).toStringList() : QStringList();
}

// preferences must not be null here; the callers check it first.
void storeInFlight(Preferences* preferences, const QStringList& entries)
{
    if (entries.isEmpty())
        preferences->remove(QString::fromLatin1(UnsentSales::kInFlightKey));
    else
        preferences->setValue(QString::fromLatin1(UnsentSales::kInFlightKey), entries);
}

} // namespace

// Writes 42:7 for sale 42 of user 7, and 42: when no user is known. Repeats are not filtered out,
// but clearInFlight removes them together.
void UnsentSales::noteInFlight(Preferences* preferences, qint64 localOrderId, std::optional<qint64> userId)
{
    if (!preferences)
        return;
    QStringList entries = inFlightEntries(preferences);
    entries.append(QString::number(localOrderId) + QLatin1Char(':') + (userId ? QString::number(*userId) : QString()));
    storeInFlight(preferences, entries);
}

void UnsentSales::clearInFlight(Preferences* preferences, qint64 localOrderId)
{
    if (!preferences)
        return;
    QStringList entries = inFlightEntries(preferences);
    // The colon belongs to the prefix so that clearing sale 4 leaves 42:7 alone.
    const QString prefix = QString::number(localOrderId) + QLatin1Char(':');
    if (entries.removeIf([&](const QString& e) { return e.startsWith(prefix); }) > 0)
        storeInFlight(preferences, entries);
}

// Takes the entries it returns off the list, so a second call does not return them again. From
// 12:7, 13: and 14:9, user 7 gets 12 and 13, while 14:9 stays for user 9.
QList<qint64> UnsentSales::takeUnseen(Preferences* preferences, qint64 userId)
{
    QList<qint64> out;
    if (!preferences)
        return out;
    QStringList kept;
    const QStringList entries = inFlightEntries(preferences);
    for (const QString& entry : entries) {
        const QString id = entry.section(QLatin1Char(':'), 0, 0);
        const QString user = entry.section(QLatin1Char(':'), 1, 1);
        if (user.isEmpty() || user == QString::number(userId))
            out.append(id.toLongLong());
        else
            kept.append(entry);
    }
    if (kept.size() != entries.size())
        storeInFlight(preferences, kept);
    return out;
}

// Sales with an upload_error and sales naming no user are not counted. The in-flight set plays no
// part, so this goes to the database without selectUnsent.
QCoro::Task<Result<int>> UnsentSales::othersWaiting(qint64 userId)
{
    QCoro::Task<Result<QList<database::QueryRow>>> reading = m_db->select(
        QStringLiteral("SELECT count(*) FROM \"orders\" WHERE \"synced_at\" IS NULL AND \"user_id\" IS NOT NULL "
                       "AND \"user_id\" <> ? AND \"status\" <> 'void' AND \"upload_error\" IS NULL"),
        {userId});
    const auto rows = co_await std::move(reading);
    if (!rows)
        co_return Err(rows.error());
    co_return rows->isEmpty() ? 0 : int(rows->first().value(0).toInt());
}
