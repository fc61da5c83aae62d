#include "features/product/data/product_search.h"

#include <QStringList>

#include "core/database/app_database.h"
#include "features/product/data/product_repository.h"
#include "features/product/models/product.h"

namespace product::detail {

QString likeContains(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('%');
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    escaped += QLatin1Char('%');
    return escaped;
}

bool searchUsesIndex(const ProductFilter& filter)
{
    if (!filter.search)
        return false;
    // Characters, not UTF-16 units: the trigrams are made of code points.
    qsizetype characters = 0;
    for (const QChar c : *filter.search) {
        if (!c.isLowSurrogate())
            ++characters;
    }
    return characters >= 3;
}

bool searchUsesShortTexts(const ProductFilter& filter)
{
    return filter.search && !filter.search->isEmpty() && !searchUsesIndex(filter)
        && !filter.search->contains(QLatin1Char('\n')) && !filter.search->contains(QChar(0));
}

QString searchPhrase(const QString& text)
{
    QString phrase = text;
    phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + phrase + QLatin1Char('"');
}

QString buildProductWhere(const ProductFilter& filter, database::SqlParams& params, SearchIndexUse index)
{
    QStringList where;
    auto bind = [&params](database::SqlValue v) {
        params.append(std::move(v));
        return QStringLiteral("?%1").arg(params.size());
    };

    if (filter.selfOrderOnly.value_or(false)) {
        where << QStringLiteral("\"products\".\"product_type\" <> ") + bind(QStringLiteral("open_price"));
        // Products sold in one unit at one price only: no sales unit, no wholesale tier. The id
        // lists are built once per query; a correlated subquery would scan both tables per product
        // (neither has an index on product_id).
        where << QStringLiteral("\"products\".\"id\" NOT IN (SELECT \"product_id\" FROM \"product_units\")");
        where << QStringLiteral("\"products\".\"id\" NOT IN (SELECT \"product_id\" FROM \"wholesale_prices\")");
    }
    if (filter.storeId)
        where << QStringLiteral("\"products\".\"store_id\" = ") + bind(*filter.storeId);
    if (filter.branchId) {
        const QString b = bind(*filter.branchId);
        where << QStringLiteral("(\"products\".\"branch_id\" = %1 OR \"products\".\"branch_id\" IS NULL)").arg(b);
    }
    if (filter.categoryId)
        where << QStringLiteral("\"products\".\"category_id\" = ") + bind(*filter.categoryId);
    if (filter.productType)
        where << QStringLiteral("\"products\".\"product_type\" = ") + bind(*filter.productType);
    if (filter.sellableOnly.value_or(false))
        where << QStringLiteral("\"products\".\"product_type\" IN ('finished_good', 'open_price')");
    if (filter.search && !filter.search->isEmpty()) {
        if (index == SearchIndexUse::Joined && searchUsesShortTexts(filter)) {
            // lower() and LIKE both fold ASCII letters only.
            where << QStringLiteral("instr(\"%1\".\"text\", lower(%2)) > 0")
                         .arg(QLatin1String(kProductTextTable), bind(*filter.search));
        } else if (index != SearchIndexUse::None && searchUsesIndex(filter)) {
            const QString table = QLatin1String(kProductSearchTable);
            const QString phrase = bind(searchPhrase(*filter.search));
            if (index == SearchIndexUse::Joined)
                where << QStringLiteral("\"%1\" MATCH %2").arg(table, phrase);
            else
                where << QStringLiteral("\"products\".\"id\" IN (SELECT \"rowid\" FROM \"%1\" WHERE \"%1\" MATCH %2)")
                             .arg(table, phrase);
        }
        const QString s = bind(likeContains(*filter.search));
        where << QStringLiteral("(\"products\".\"name\" LIKE %1 ESCAPE '\\' OR \"products\".\"sku\" LIKE %1 ESCAPE '\\' "
                                "OR \"products\".\"description\" LIKE %1 ESCAPE '\\')")
                     .arg(s);
    }
    if (filter.nameOrSku && !filter.nameOrSku->isEmpty()) {
        const QString s = bind(likeContains(*filter.nameOrSku));
        where << QStringLiteral("(\"products\".\"name\" LIKE %1 ESCAPE '\\' OR \"products\".\"sku\" LIKE %1 ESCAPE '\\')").arg(s);
    }
    if (filter.trackedOnly.value_or(false))
        where << QStringLiteral("\"products\".\"track_stock\" = 1");
    if (filter.minPrice)
        where << QStringLiteral("\"products\".\"price\" >= ") + bind(*filter.minPrice);
    if (filter.maxPrice)
        where << QStringLiteral("\"products\".\"price\" <= ") + bind(*filter.maxPrice);
    return where.join(QStringLiteral(" AND "));
}

QString productSearchSelect()
{
    // Exactly the columns a product is made of, in the order runProductSearch reads them.
    return QStringLiteral("SELECT \"products\".\"id\", \"products\".\"store_id\", \"products\".\"branch_id\", "
                           "\"products\".\"name\", \"products\".\"sku\", \"products\".\"price\", \"products\".\"image_url\", "
                           "\"products\".\"category_id\", \"products\".\"description\", \"products\".\"track_stock\", "
                           "\"products\".\"product_type\", \"products\".\"has_serial_number\", "
                           "\"products\".\"has_batch_number\", \"products\".\"is_weighable\", "
                           "\"branches\".\"name\", \"categories\".\"name\", \"products\".\"upload_error\", \"products\".\"client_id\" FROM \"products\" "
                           "LEFT OUTER JOIN \"branches\" ON \"branches\".\"id\" = \"products\".\"branch_id\" "
                           "LEFT OUTER JOIN \"categories\" ON \"categories\".\"id\" = \"products\".\"category_id\"");
}

ProductSearchQuery buildProductSearch(const ProductFilter& filter)
{
    ProductSearchQuery q;
    const QString where = buildProductWhere(filter, q.params);
    q.sql = productSearchSelect();
    if (!where.isEmpty())
        q.sql += QStringLiteral(" WHERE ") + where;
    return q;
}

ProductSearchQuery buildProductSearchPage(const ProductFilter& filter, std::optional<qint64> afterId, int limit)
{
    ProductSearchQuery q;
    QString where = buildProductWhere(filter, q.params);
    if (afterId) {
        q.params.append(*afterId);
        const QString after = QStringLiteral("\"products\".\"id\" > ?%1").arg(q.params.size());
        where = where.isEmpty() ? after : where + QStringLiteral(" AND ") + after;
    }
    q.sql = productSearchSelect();
    if (!where.isEmpty())
        q.sql += QStringLiteral(" WHERE ") + where;
    q.params.append(qint64(limit) + 1);
    q.sql += QStringLiteral(" ORDER BY \"products\".\"id\" LIMIT ?%1").arg(q.params.size());
    q.rowLimit = qsizetype(limit) + 1;
    return q;
}

namespace search_columns {

// The columns of productSearchSelect, read by position, and the ones that may not be null.
enum { Id, StoreId, BranchId, Name, Sku, Price, ImageUrl, CategoryId, Description, TrackStock, ProductType,
       HasSerialNumber, HasBatchNumber, IsWeighable, BranchName, CategoryName, UploadError, ClientId, ColumnCount };
const char* const kRequired[ColumnCount] = {"id", "store_id", nullptr, "name", "sku", "price", nullptr,
                                            "category_id", nullptr, "track_stock", "product_type",
                                            "has_serial_number", "has_batch_number", "is_weighable"};

} // namespace search_columns

namespace {

// Why a row of the search cannot be a product ("" when it can).
QString rowFault(const database::RowView& v)
{
    using namespace search_columns;
    if (v.size() != ColumnCount)
        return QStringLiteral("The catalogue query returned %1 columns, %2 expected").arg(v.size()).arg(int(ColumnCount));
    for (int c = 0; c < ColumnCount; ++c)
        if (kRequired[c] && v.isNull(c))
            return QStringLiteral("products.%1 is null in row %2").arg(QLatin1String(kRequired[c])).arg(v.toInt(Id));
    return QString();
}

// The most rows the search can give: its limit, else the table's count.
Result<qint64> rowsToReserve(database::Transaction& tx, const ProductSearchQuery& query)
{
    qint64 most = query.rowLimit.value_or(-1);
    if (most >= 0)
        return most;
    if (auto r = tx.selectEach(QStringLiteral("SELECT count(*) FROM \"products\""), {},
                               [&most](const database::RowView& v) {
                                   most = v.toInt(0);
                                   return false;
                               });
        !r)
        return Err(r.error());
    return most;
}

} // namespace

Result<QList<Product>> runProductSearch(database::Transaction& tx, const ProductSearchQuery& query)
{
    using namespace search_columns;
    // Each row becomes a product while the statement steps, read by position (the select lists
    // the columns): a broad search is tens of thousands of rows, and an intermediate copy of every
    // value costs more than the query itself.
    QList<Product> out;
    // A product is a few hundred bytes held in place: a list grown row by row moves every row
    // and touches fresh memory at each step, several times the cost of the query for a search
    // that most products match. No search returns more rows than the table holds; the memory
    // reserved and never reached is never touched (moving a large result to a tighter list cost
    // as much as the growth), and a list that used less than a quarter of it is trimmed below.
    const Result<qint64> most = rowsToReserve(tx, query);
    if (!most)
        return Err(most.error());
    out.reserve(qsizetype(std::max<qint64>(0, *most)));
    QString fault;
    auto each = [&out, &fault](const database::RowView& v) {
        fault = rowFault(v);
        if (!fault.isEmpty())
            return false;
        out.emplaceBack(ProductFields{
            .id = v.toInt(Id),
            .storeId = v.toInt(StoreId),
            .branchId = v.isNull(BranchId) ? std::nullopt : std::optional<qint64>(v.toInt(BranchId)),
            .name = v.toText(Name),
            .sku = v.toText(Sku),
            .price = v.toDouble(Price),
            .imageUrl = v.optionalText(ImageUrl),
            .categoryId = v.toInt(CategoryId),
            .description = v.optionalText(Description),
            .branchName = v.optionalText(BranchName),
            .categoryName = v.optionalText(CategoryName),
            .trackStock = v.toInt(TrackStock) != 0,
            .stockQuantity = std::nullopt,
            .productType = v.toText(ProductType),
            .hasSerialNumber = v.toInt(HasSerialNumber) != 0,
            .hasBatchNumber = v.toInt(HasBatchNumber) != 0,
            .isWeighable = v.toInt(IsWeighable) != 0,
            .uploadError = v.optionalText(UploadError),
            .clientId = v.optionalText(ClientId),
        });
        return true;
    };
    if (auto r = tx.selectEach(query.sql, query.params, each); !r)
        return Err(r.error());
    if (!fault.isEmpty())
        return Err(fault);
    if (out.size() < out.capacity() / 4)
        out.squeeze();
    return out;
}

Result<ProductRows> runProductRows(database::Transaction& tx, const ProductSearchQuery& query)
{
    using namespace search_columns;
    // The same columns as runProductSearch, kept as the statement gives them: the texts' bytes are
    // copied, never turned into strings, and each branch's, category's and type's text once.
    ProductRows::Builder out;
    const Result<qint64> most = rowsToReserve(tx, query);
    if (!most)
        return Err(most.error());
    out.reserve(qsizetype(std::max<qint64>(0, *most)));
    QString fault;
    auto each = [&out, &fault](const database::RowView& v) {
        fault = rowFault(v);
        if (!fault.isEmpty())
            return false;
        const ProductRows::Numbers numbers{
            .id = v.toInt(Id),
            .storeId = v.toInt(StoreId),
            .branchId = v.isNull(BranchId) ? std::nullopt : std::optional<qint64>(v.toInt(BranchId)),
            .price = v.toDouble(Price),
            .categoryId = v.toInt(CategoryId),
            .trackStock = v.toInt(TrackStock) != 0,
            .hasSerialNumber = v.toInt(HasSerialNumber) != 0,
            .hasBatchNumber = v.toInt(HasBatchNumber) != 0,
            .isWeighable = v.toInt(IsWeighable) != 0,
        };
        const std::optional<QByteArrayView> texts[ProductRows::TextCount] = {
            v.utf8(Name),         v.utf8(Sku),         v.utf8(ImageUrl),    v.utf8(Description), v.utf8(BranchName),
            v.utf8(CategoryName), v.utf8(ProductType), v.utf8(UploadError), v.utf8(ClientId),
        };
        out.append(numbers, texts);
        return true;
    };
    if (auto r = tx.selectEach(query.sql, query.params, each); !r)
        return Err(r.error());
    if (!fault.isEmpty())
        return Err(fault);
    return out.take();
}

} // namespace product::detail
