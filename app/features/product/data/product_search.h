#pragma once

// The catalogue query of ProductRepository::getProducts as SQL text and bound values, so that it
// can also be timed as it is (bench/bench_products.cpp). The user's text is only ever bound.

#include <QList>
#include <QString>

#include "core/database/sql_types.h"
#include "core/utils/result.h"

struct ProductFilter;

namespace database {
class Transaction;
}

namespace product {
class Product;

namespace detail {

struct ProductSearchQuery {
    QString sql;
    database::SqlParams params;
};

// "%" and "_" (and the escape character) in the search text match themselves.
QString likeContains(const QString& text);

ProductSearchQuery buildProductSearch(const ProductFilter& filter);
// The filter's conditions joined with AND (empty without any), binding their values as ?N after
// those already in params.
QString buildProductWhere(const ProductFilter& filter, database::SqlParams& params);
// "SELECT <the product columns> FROM products LEFT OUTER JOIN branches ... categories", without WHERE.
QString productSearchSelect();
// Runs on the database worker; every row becomes a product with its branch and category names.
Result<QList<Product>> runProductSearch(database::Transaction& tx, const ProductSearchQuery& query);

} // namespace detail
} // namespace product
