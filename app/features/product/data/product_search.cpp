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
        if (index != SearchIndexUse::None && searchUsesIndex(filter)) {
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

Result<QList<Product>> runProductSearch(database::Transaction& tx, const ProductSearchQuery& query)
{
    auto rows = tx.select(query.sql, query.params);
    if (!rows)
        return Err(rows.error());
    // Read by position (the select lists the columns): the catalogue can be tens of thousands of
    // rows, and looking each value up by name costs more than the query itself.
    enum { Id, StoreId, BranchId, Name, Sku, Price, ImageUrl, CategoryId, Description, TrackStock, ProductType,
           HasSerialNumber, HasBatchNumber, IsWeighable, BranchName, CategoryName, UploadError, ClientId, ColumnCount };
    static const char* const required[ColumnCount] = {"id", "store_id", nullptr, "name", "sku", "price", nullptr,
                                                      "category_id", nullptr, "track_stock", "product_type",
                                                      "has_serial_number", "has_batch_number", "is_weighable"};
    auto text = [](const database::SqlValue& v) {
        return v.isNull() ? std::optional<QString>() : std::optional<QString>(v.toText());
    };
    QList<Product> out;
    out.reserve(rows->size());
    for (const database::QueryRow& r : *rows) {
        const QList<database::SqlValue>& v = r.values();
        if (v.size() != ColumnCount)
            return Err(QStringLiteral("The catalogue query returned %1 columns, %2 expected").arg(v.size()).arg(int(ColumnCount)));
        for (int c = 0; c < ColumnCount; ++c) {
            if (required[c] && v[c].isNull())
                return Err(QStringLiteral("products.%1 is null in row %2").arg(QLatin1String(required[c])).arg(v[Id].toInt()));
        }
        out.append(Product(ProductFields{
            .id = v[Id].toInt(),
            .storeId = v[StoreId].toInt(),
            .branchId = v[BranchId].isNull() ? std::nullopt : std::optional<qint64>(v[BranchId].toInt()),
            .name = v[Name].toText(),
            .sku = v[Sku].toText(),
            .price = v[Price].toDouble(),
            .imageUrl = text(v[ImageUrl]),
            .categoryId = v[CategoryId].toInt(),
            .description = text(v[Description]),
            .branchName = text(v[BranchName]),
            .categoryName = text(v[CategoryName]),
            .trackStock = v[TrackStock].toBool(),
            .stockQuantity = std::nullopt,
            .productType = v[ProductType].toText(),
            .hasSerialNumber = v[HasSerialNumber].toBool(),
            .hasBatchNumber = v[HasBatchNumber].toBool(),
            .isWeighable = v[IsWeighable].toBool(),
            .uploadError = text(v[UploadError]),
            .clientId = text(v[ClientId]),
        }));
    }
    return out;
}

} // namespace product::detail
