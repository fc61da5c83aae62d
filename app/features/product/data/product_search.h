#pragma once

// The catalogue query of ProductRepository::getProducts as SQL text and bound values, so that it
// can also be timed as it is (bench/bench_products.cpp). The user's text is only ever bound.

#include <QList>
#include <QString>

#include <optional>

#include "core/database/sql_types.h"
#include "core/utils/result.h"
#include "features/product/models/product_rows.h"

struct ProductFilter;

namespace database {
class Transaction;
}

namespace product {

namespace detail {

struct ProductSearchQuery {
    QString sql;
    database::SqlParams params;
    // The most rows the statement can give (its LIMIT), when it has one.
    std::optional<qsizetype> rowLimit;
};

// "%" and "_" (and the escape character) in the search text match themselves.
QString likeContains(const QString& text);

// The search text's trigram index (a full-text table over name, SKU and description, kept in step
// with products by triggers). A term of fewer than three characters has no trigram and is matched
// by LIKE alone; a longer one is looked up in the index first and then matched by the same LIKE,
// so that the rows are exactly those LIKE alone would give (the index also folds the case of
// letters beyond ASCII, which LIKE does not).
inline constexpr const char* kProductSearchTable = "products_search";
bool searchUsesIndex(const ProductFilter& filter);
// A shorter search text is looked for in a narrow copy of the three texts, one row per product
// ("products_text": name, SKU and description in lower case, a line feed between them, kept in
// step by triggers), then matched by the same LIKE. Not for a text holding a line feed (it could
// span two of them) or a NUL.
inline constexpr const char* kProductTextTable = "products_text";
bool searchUsesShortTexts(const ProductFilter& filter);
// The search text as one full-text phrase (quoted, quotes doubled): every character literal.
QString searchPhrase(const QString& text);

enum class SearchIndexUse {
    None,      // LIKE alone (a handful of rows known by id)
    Subquery,  // products.id IN (the index's matches)
    Joined,    // the caller's FROM starts with the index table, joined to products on its rowid;
               // for a short text, with the table of short texts, joined to products on its id
};

ProductSearchQuery buildProductSearch(const ProductFilter& filter);
// The same search from the first id above afterId (none: from the start), in id order, for
// limit + 1 rows (the extra one tells whether another page follows).
ProductSearchQuery buildProductSearchPage(const ProductFilter& filter, std::optional<qint64> afterId, int limit);
// The filter's conditions joined with AND (empty without any), binding their values as ?N after
// those already in params.
QString buildProductWhere(const ProductFilter& filter, database::SqlParams& params,
                          SearchIndexUse index = SearchIndexUse::Subquery);
// "SELECT <the product columns> FROM products LEFT OUTER JOIN branches ... categories", without WHERE.
QString productSearchSelect();
// Runs on the database worker; every row becomes a product with its branch and category names.
Result<QList<Product>> runProductSearch(database::Transaction& tx, const ProductSearchQuery& query);
// The same rows held compactly, for reads of many (the whole catalogue, a broad search).
Result<ProductRows> runProductRows(database::Transaction& tx, const ProductSearchQuery& query);

} // namespace detail
} // namespace product
