/*
 * Finds free negative ids for local records and moves references from one id to another. Both work
 * through the caller's transaction, so their reads see its earlier writes and their updates are
 * undone with it.
 */
#include "core/database/local_ids.h"

#include <limits>

#include "core/database/app_database.g.h"
#include "core/database/query.h"

namespace database {

namespace {

QString usedNegatives(const QStringList& columns)
{
    QStringList parts;
    for (const QString& column : columns) {
        const auto dot = column.indexOf(QLatin1Char('.'));
        // For "orders.id" the part before the dot is the table and the rest the column.
        parts << QStringLiteral("SELECT \"%1\" AS v FROM \"%2\" WHERE \"%1\" < 0").arg(column.mid(dot + 1), column.left(dot));
    }
    return parts.join(QStringLiteral(" UNION "));
}

} // namespace

Result<qint64> unusedNegativeId(Transaction& tx, qint64 candidate, const QStringList& columns)
{
    if (candidate >= 0)
        candidate = -1;
    auto rows = tx.select(QStringLiteral("SELECT MIN(v) FROM (%1)").arg(usedNegatives(columns)));
    if (!rows)
        return Err(rows.error());
    const SqlValue lowest = rows->isEmpty() ? SqlValue() : rows->first().value(0);
    // MIN over no rows gives NULL, so the candidate stands. With -7 as the lowest, -9 is kept and
    // -3 becomes -8.
    if (lowest.isNull() || candidate < lowest.toInt())
        return candidate;
    if (lowest.toInt() > std::numeric_limits<qint64>::min())
        return lowest.toInt() - 1;
    // Nothing is left below: the highest negative id that is free.
    auto gap = tx.select(QStringLiteral("WITH used(v) AS (%1) "
                                        "SELECT -1 WHERE -1 NOT IN (SELECT v FROM used) "
                                        "UNION ALL SELECT * FROM (SELECT v - 1 FROM used "
                                        "WHERE v > -9223372036854775807 - 1 AND v - 1 NOT IN (SELECT v FROM used) "
                                        "ORDER BY v DESC LIMIT 1) LIMIT 1")
                             .arg(usedNegatives(columns)));
    // The query prefers -1. With -1, -2 and the minimum in use, it skips -2 and returns -3.
    if (!gap)
        return Err(gap.error());
    if (gap->isEmpty())
        return Err(QStringLiteral("No temporary id is free"));
    return gap->first().value(0).toInt();
}

VoidResult repointReferences(Transaction& tx, const TableInfo& parent, qint64 from, qint64 to)
{
    if (from == to)
        return {};
    const QString reference = QStringLiteral("REFERENCES %1 (id)").arg(parent.name());
    for (const TableInfo* table : allTableInfos()) {
        for (const ColumnInfo& column : *table) {
            // The whole constraint text must match exactly; a column declared with anything more
            // is passed over.
            if (QLatin1String(column.constraint) != reference)
                continue;
            auto r = tx.execute(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE \"%2\" = ?")
                                    .arg(table->name(), QLatin1String(column.sqlName)),
                                {to, from});
            if (!r)
                return Err(r.error());
        }
    }
    return {};
}

} // namespace database
