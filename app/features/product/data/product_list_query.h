#pragma once

// Reads of the catalogue for the product lists: one page of rows at a time with only the columns
// a list shows, in id order, continuing after the last id seen (key-set paging), so that a filter
// change costs the first screen of rows, never the whole catalogue. Everything runs on the local
// database's worker; nothing here calls the server.

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/session/store_scope.h"
#include "core/utils/result.h"
#include "features/product/data/product_repository.h"
#include "features/product/models/product.h"

class AppDatabase;

// One row of a product list: what a card or a grid tile shows.
struct ProductListRow {
    qint64 id = 0;
    QString name;
    QString sku;
    double price = 0;
    std::optional<QString> imageUrl;
    std::optional<qint64> branchId;
    std::optional<QString> branchName;
    std::optional<QString> categoryName;
    QString productType;
    bool trackStock = true;
    std::optional<double> stockQuantity;

    bool operator==(const ProductListRow&) const = default;
};

struct ProductListPage {
    QList<ProductListRow> rows;
    bool complete = false;  // no row after the last one
};

class ProductListQuery {
public:
    explicit ProductListQuery(std::shared_ptr<AppDatabase> db);

    // The store whose products the reads return; without one, every store's.
    void setStoreScope(StoreScope scope) { m_storeScope = std::move(scope); }

    // Up to `limit` rows matching the filter whose id is above `afterId` (none: from the start),
    // ascending by id.
    QCoro::Task<Result<ProductListPage>> page(ProductFilter filter, std::optional<qint64> afterId, int limit);

    // The products of `ids` that the filter keeps, whole (branch and category names included), in
    // id order, the order of the lists.
    QCoro::Task<Result<QList<product::Product>>> productsWithIds(ProductFilter filter, QSet<qint64> ids);

    // One product, whole; none when it is not stored.
    QCoro::Task<Result<std::optional<product::Product>>> productById(qint64 id);

    AppDatabase& database() const { return *m_db; }

private:
    std::shared_ptr<AppDatabase> m_db;
    StoreScope m_storeScope;
};

extern const Provider<std::shared_ptr<ProductListQuery>> productListQueryProvider;

namespace product::detail {
// The page query's SQL and values (also timed by bench/bench_catalogue_list.cpp).
struct ProductPageQuery {
    QString sql;
    database::SqlParams params;
};
ProductPageQuery buildProductPage(const ProductFilter& filter, std::optional<qint64> afterId, int limit);
} // namespace product::detail
