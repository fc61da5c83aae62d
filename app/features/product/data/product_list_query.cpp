#include "features/product/data/product_list_query.h"

#include <QStringList>

#include <algorithm>

#include "core/database/app_database.h"
#include "features/product/data/product_search.h"

const Provider<std::shared_ptr<ProductListQuery>> productListQueryProvider(
    QStringLiteral("productListQueryProvider"),
    [](Ref& ref) {
        auto query = std::make_shared<ProductListQuery>(ref.read(databaseProvider));
        query->setStoreScope(sessionStoreScope(ref.container()));
        return query;
    });

namespace product::detail {

ProductPageQuery buildProductPage(const ProductFilter& filter, std::optional<qint64> afterId, int limit)
{
    ProductPageQuery q;
    // A search the trigram index can answer walks the index's matches in rowid order and stops
    // at the page's end; walking products instead would test every row for a rare text.
    // A shorter one walks the narrow table of short texts the same way.
    const bool indexed = searchUsesIndex(filter);
    const bool shortTexts = searchUsesShortTexts(filter);
    const QString key = indexed      ? QStringLiteral("\"%1\".\"rowid\"").arg(QLatin1String(kProductSearchTable))
                        : shortTexts ? QStringLiteral("\"%1\".\"id\"").arg(QLatin1String(kProductTextTable))
                                     : QStringLiteral("\"products\".\"id\"");
    QString where = buildProductWhere(filter, q.params, indexed || shortTexts ? SearchIndexUse::Joined : SearchIndexUse::None);
    if (afterId) {
        q.params.append(*afterId);
        const QString after = QStringLiteral("%1 > ?%2").arg(key).arg(q.params.size());
        where = where.isEmpty() ? after : where + QStringLiteral(" AND ") + after;
    }
    // Only the columns a list shows; products.id is the rowid, so the order and the key-set
    // condition walk the table (or the index's matches) without sorting, and LIMIT stops the walk
    // at the page's end.
    q.sql = QStringLiteral("SELECT \"products\".\"id\", \"products\".\"name\", \"products\".\"sku\", "
                           "\"products\".\"price\", \"products\".\"image_url\", \"products\".\"branch_id\", "
                           "\"branches\".\"name\", \"categories\".\"name\", \"products\".\"product_type\", "
                           "\"products\".\"track_stock\", \"products\".\"stock_quantity\" FROM ");
    if (indexed)
        q.sql += QStringLiteral("\"%1\" CROSS JOIN \"products\" ON \"products\".\"id\" = \"%1\".\"rowid\" ")
                     .arg(QLatin1String(kProductSearchTable));
    else if (shortTexts)
        q.sql += QStringLiteral("\"%1\" CROSS JOIN \"products\" ON \"products\".\"id\" = \"%1\".\"id\" ")
                     .arg(QLatin1String(kProductTextTable));
    else
        q.sql += QStringLiteral("\"products\" ");
    q.sql += QStringLiteral("LEFT OUTER JOIN \"branches\" ON \"branches\".\"id\" = \"products\".\"branch_id\" "
                            "LEFT OUTER JOIN \"categories\" ON \"categories\".\"id\" = \"products\".\"category_id\"");
    if (!where.isEmpty())
        q.sql += QStringLiteral(" WHERE ") + where;
    // One row beyond the page tells whether another page follows.
    q.params.append(qint64(limit) + 1);
    q.sql += QStringLiteral(" ORDER BY %1 LIMIT ?%2").arg(key).arg(q.params.size());
    return q;
}

} // namespace product::detail

namespace {

Result<ProductListPage> runProductPage(database::Transaction& tx, const product::detail::ProductPageQuery& query, int limit)
{
    ProductListPage page;
    int seen = 0;
    auto each = [&page, &seen, limit](const database::RowView& v) {
        if (++seen > limit)
            return false;  // the row beyond the page: another page follows
        ProductListRow row;
        row.id = v.toInt(0);
        row.name = v.toText(1);
        row.sku = v.toText(2);
        row.price = v.toDouble(3);
        row.imageUrl = v.optionalText(4);
        row.branchId = v.isNull(5) ? std::nullopt : std::optional<qint64>(v.toInt(5));
        row.branchName = v.optionalText(6);
        row.categoryName = v.optionalText(7);
        row.productType = v.toText(8);
        row.trackStock = v.isNull(9) || v.toInt(9) != 0;
        row.stockQuantity = v.isNull(10) ? std::nullopt : std::optional<double>(v.toDouble(10));
        page.rows.append(std::move(row));
        return true;
    };
    if (auto r = tx.selectEach(query.sql, query.params, each); !r)
        return Err(r.error());
    page.complete = seen <= limit;
    return page;
}

// The ids as bound values: "?n, ?n+1, ..." after those already in params.
QString productIdMarks(const QSet<qint64>& ids, database::SqlParams& params)
{
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    QStringList marks;
    marks.reserve(sorted.size());
    for (qint64 id : sorted) {
        params.append(id);
        marks << QStringLiteral("?%1").arg(params.size());
    }
    return marks.join(QStringLiteral(", "));
}

} // namespace

ProductListQuery::ProductListQuery(std::shared_ptr<AppDatabase> db) : m_db(std::move(db)) {}

QCoro::Task<Result<ProductListPage>> ProductListQuery::page(ProductFilter filter, std::optional<qint64> afterId, int limit)
{
    filter.storeId = scopedStore(m_storeScope);
    limit = std::max(1, limit);
    std::function<Result<ProductListPage>(database::Transaction&)> body =
        [query = product::detail::buildProductPage(filter, afterId, limit), limit](database::Transaction& tx) {
            return runProductPage(tx, query, limit);
        };
    auto task = m_db->run<ProductListPage>(std::move(body));
    auto page = co_await std::move(task);
    co_return page;
}

QCoro::Task<Result<QList<product::Product>>> ProductListQuery::productsWithIds(ProductFilter filter, QSet<qint64> ids)
{
    if (ids.isEmpty())
        co_return QList<product::Product>();
    filter.storeId = scopedStore(m_storeScope);
    product::detail::ProductSearchQuery query;
    // A few rows known by id: LIKE on them costs less than reading the index's matches.
    QString where = product::detail::buildProductWhere(filter, query.params, product::detail::SearchIndexUse::None);
    const QString in = QStringLiteral("\"products\".\"id\" IN (%1)").arg(productIdMarks(ids, query.params));
    where = where.isEmpty() ? in : where + QStringLiteral(" AND ") + in;
    query.sql = product::detail::productSearchSelect() + QStringLiteral(" WHERE ") + where
                + QStringLiteral(" ORDER BY \"products\".\"id\"");
    query.rowLimit = ids.size();
    std::function<Result<QList<product::Product>>(database::Transaction&)> body = [query](database::Transaction& tx) {
        return product::detail::runProductSearch(tx, query);
    };
    auto task = m_db->run<QList<product::Product>>(std::move(body));
    auto products = co_await std::move(task);
    co_return products;
}

QCoro::Task<Result<std::optional<product::Product>>> ProductListQuery::productById(qint64 id)
{
    QSet<qint64> ids;
    ids.insert(id);
    auto task = productsWithIds(ProductFilter{}, ids);
    auto products = co_await std::move(task);
    if (!products)
        co_return Err(products.error());
    if (products->isEmpty())
        co_return std::optional<product::Product>();
    co_return std::optional<product::Product>(products->first());
}
