#pragma once

// The catalogue's data access, local first: every read answers from the local database; writes go
// to the local tables first and then to the server; what the server has not taken yet is uploaded
// by syncPendingProducts at the start of each synchronisation run.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/database/app_database.g.h"
#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/session/store_scope.h"
#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "features/product/models/price_change.h"
#include "features/product/models/product.h"
#include "features/product/models/product_rows.h"

class AppDatabase;
class HttpClient;
class CategoryRepository;

// getProducts' filters; every absent one adds nothing. All given ones must hold.
struct ProductFilter {
    std::optional<qint64> storeId{};       // the store's products only (set by the repository)
    std::optional<qint64> branchId{};      // the branch's products and those of every branch
    std::optional<qint64> categoryId{};
    std::optional<QString> productType{};
    std::optional<QString> search{};       // in name, SKU or description; case-insensitive (ASCII), literal
    std::optional<QString> nameOrSku{};    // besides: in name or SKU, as the search reads (a picker's own text)
    std::optional<double> minPrice{};
    std::optional<double> maxPrice{};
    std::optional<bool> selfOrderOnly{};   // true: no open-price products, none with units or tiers
    std::optional<bool> sellableOnly{};    // true: finished goods and open-price products (the till's grid)
    std::optional<bool> trackedOnly{};     // true: products whose stock is counted (the stock screens)
};

// One page of getProductsPage: whole products in id order.
struct ProductPage {
    QList<product::Product> products;
    bool complete = false;  // no product after the last one
};

// A sales unit as the editor, the import and the wizard describe it.
struct ProductUnitInput {
    std::optional<qint64> id{};            // an existing unit's id (updateProduct)
    QString unitName{};
    double conversionFactor = 1;           // base units in one such unit
    std::optional<double> price{};         // the unit's own price
};

// A wholesale tier: the unit price from minQuantity base units on.
struct WholesalePriceInput {
    std::optional<qint64> id{};
    double minQuantity = 0;
    double price = 0;
};

struct CreateProductOptions {
    std::optional<qint64> branchId{};
    bool trackStock = true;
    QString productType = QStringLiteral("finished_good");
    bool hasSerialNumber = false;
    bool hasBatchNumber = false;
    bool isWeighable = false;
    std::optional<QList<ProductUnitInput>> units{};             // none: "units": null
    std::optional<QList<WholesalePriceInput>> wholesalePrices{};
};

struct UpdateProductOptions {
    // The product's client id as the caller read it: a product made here that was uploaded while
    // the caller held it now stands under the server's id, and the edit goes there.
    std::optional<QString> clientId{};
    QString productType = QStringLiteral("finished_good");
    bool hasSerialNumber = false;
    bool hasBatchNumber = false;
    bool isWeighable = false;
    std::optional<QList<ProductUnitInput>> units{};             // none: the local units stay
    std::optional<QList<WholesalePriceInput>> wholesalePrices{};
    // What the editor opened with (ProductRepository::editContent). Given, only the fields that
    // differ from it are the user's change; every other field keeps what the till holds now,
    // which a refresh may have brought while the editor was open.
    std::optional<QJsonObject> startedFrom{};
    // Head office values the user was shown and chose to replace (body key -> that value): the
    // edit counts as begun from them, so the upload does not hold them against it.
    QJsonObject overwrites{};
};

// A field both the user and head office changed since an editor opened.
struct EditConflict {
    QString key;        // product body key
    QJsonValue theirs;  // head office's value now (or the till's copy when the server cannot be asked)
    QJsonValue mine;    // the user's

    bool operator==(const EditConflict&) const = default;
};

struct RefreshFilter {
    std::optional<QString> search{};
    std::optional<double> minPrice{};
    std::optional<double> maxPrice{};
};

class ProductRepository : public QObject {
    Q_OBJECT
public:
    // categories: uploaded before the products in syncPendingProducts (may be null).
    ProductRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> db,
                      std::shared_ptr<CategoryRepository> categories = nullptr, QObject* parent = nullptr);
    ~ProductRepository() override;

    // The store whose products the reads return and whose pending products are uploaded; without
    // one, every store's.
    void setStoreScope(StoreScope scope);

    // ---- Local reads

    // Every product the filter keeps, held compactly (see ProductRows), in no given order.
    QCoro::Task<Result<product::ProductRows>> getProducts(ProductFilter filter = {});
    // getProducts a page at a time: up to `limit` products with an id above `afterId` (none: from
    // the start), ascending by id, for lists that build only the rows they show.
    QCoro::Task<Result<ProductPage>> getProductsPage(ProductFilter filter, std::optional<qint64> afterId, int limit);
    QCoro::Task<Result<QList<ProductUnit>>> getProductUnits(qint64 productId);
    // Ascending by minimum quantity.
    QCoro::Task<Result<QList<WholesalePrice>>> getWholesalePrices(qint64 productId);
    // The units and the tiers of several products (a page of a list, the lines of an order) in one
    // read each: product id -> its rows (tiers ascending by minimum quantity); a product without
    // any is absent.
    QCoro::Task<Result<QHash<qint64, QList<ProductUnit>>>> getProductUnitsFor(QList<qint64> productIds);
    QCoro::Task<Result<QHash<qint64, QList<WholesalePrice>>>> getWholesalePricesFor(QList<qint64> productIds);
    // The one product with exactly this SKU; none when there is none or more than one.
    QCoro::Task<std::optional<product::Product>> getProductBySku(QString sku);
    // A product of the signed-in store other than the one edited (`exceptId`, or `exceptClientId`
    // once its upload gave it the back office's id) that already holds `code` as its SKU or as the
    // barcode of one of its units; none when the code is free (or empty).
    QCoro::Task<std::optional<product::Product>> productHoldingCode(QString code, std::optional<qint64> exceptId,
                                                                    std::optional<QString> exceptClientId = std::nullopt);

    // ---- Writes

    // Stored locally first (negative temporary id, unsynced), then posted. Succeeds with the local
    // product when the server cannot be reached; fails with the server's error text when the server
    // refuses it, and then nothing of it is kept.
    QCoro::Task<Result<product::Product>> createProduct(QString name, QString sku, qint64 categoryId,
                                                        std::optional<QString> imageUrl,
                                                        std::optional<QString> description, double price,
                                                        CreateProductOptions options = {});
    // Written locally (unsynced), then PUT; a 404 posts it as new. A refusal by the server puts the
    // local copy back as it was and fails with the server's text.
    QCoro::Task<Result<product::Product>> updateProduct(qint64 id, QString name, QString sku, qint64 categoryId,
                                                        std::optional<QString> imageUrl, double price,
                                                        std::optional<QString> description,
                                                        std::optional<qint64> branchId, bool trackStock,
                                                        UpdateProductOptions options = {});
    // The values an editor compares, as a product body without ids (units and tiers in a fixed
    // order): taken when it opens, and again from its fields when it saves.
    static QJsonObject editContent(const product::ProductFields& values, const QList<ProductUnitInput>& units,
                                   const QList<WholesalePriceInput>& tiers);
    // The fields the user changed (mine against startedFrom) that head office changed too since,
    // to another value: its record when the server answers, else the till's copy.
    QCoro::Task<Result<QList<EditConflict>>> editConflicts(qint64 id, QJsonObject startedFrom, QJsonObject mine);
    // Drops a change the server refused (upload_error) and takes the server's copy at once: a
    // product made here goes; one the server holds gets the server's values (read from it unless
    // the row holds them already).
    QCoro::Task<VoidResult> discardRefusedChange(qint64 id);
    // Needs the server; the local row goes only once the server has deleted the product.
    QCoro::Task<VoidResult> deleteProduct(qint64 id);

    // Uploads the offline categories, then every unsynced product, one by one; a failure of one is
    // logged and the next is tried. Throws std::runtime_error only when the pending rows cannot be
    // read. A product the server refuses keeps the refusal with its row (upload_error, also across
    // restarts) and is not sent again until it is edited (see uploadRefused). Units and tiers take
    // the ids of the server's answer when it carries them.
    QCoro::Task<> syncPendingProducts();

    // ---- Server

    // Fetches the catalogue and stores it with categories, branches, units and tiers. The answer
    // is read off the UI thread and written in slices of products (each its own short transaction),
    // so a sale or a scan runs between them. Never fails to the caller (errors go to the debug log);
    // rows waiting for upload are left as they are.
    QCoro::Task<> fetchAndStoreProducts(std::optional<qint64> branchId, RefreshFilter filter = {});
    // The same fetch and store, telling the caller what happened: the error text of the request,
    // of the answer or of the store, or success (also when the answer holds no product).
    QCoro::Task<VoidResult> refreshProducts(std::optional<qint64> branchId, RefreshFilter filter = {});
    // Products per write of a refresh, and a hook called after each (tests).
    void setRefreshSlice(int products);
    void setRefreshHook(std::function<void(int slice)> hook);

    // Available serial numbers and batches of a product at a branch: from the server, cached
    // locally under the server's ids; from the cache when the server cannot be reached.
    QCoro::Task<Result<QList<product::SerialBatchInfo>>> getTrackingInfo(qint64 branchId, qint64 productId);

    // ---- Price changes (server only; the local prices follow the server's price updates)

    // In the server's order; one record that does not read fails the whole list.
    QCoro::Task<Result<RecordList<product::PriceChange>>> getPriceChanges();
    // The server's ids of these products, in their order. A product made on this device is
    // uploaded first (with everything waiting before it); one the server does not hold yet fails
    // the whole list with a text naming it.
    QCoro::Task<Result<QList<qint64>>> serverIdsFor(QList<product::Product> products);
    // No effective time: the change applies at once. The time is sent as local wall-clock time.
    // A local (negative) id is never sent: the change fails without a request. `write` carries the
    // dialog's repeat key: a second press after a lost answer schedules nothing twice.
    QCoro::Task<VoidResult> createPriceChange(QList<qint64> productIds, std::optional<QDateTime> effectiveAt,
                                              double newPrice, KeyedWrite write = {});
    // The body createPriceChange sends.
    static QJsonObject priceChangeBody(const QList<qint64>& productIds, std::optional<QDateTime> effectiveAt,
                                       double newPrice);
    // POST /products/price-changes/{id}/cancel; `write` notes a failure whose outcome is unknown.
    QCoro::Task<VoidResult> cancelPriceChange(qint64 id, KeyedWrite write = {});

Q_SIGNALS:
    // The server refused an upload of a pending product (a 4xx answer); also kept locally.
    void uploadRefused(qint64 productId, const QString& name, const QString& error);
    // An edit was sent without some of its changes: the server had changed these fields (product
    // body keys) since the edit began, and its values stay.
    void changesNotSent(qint64 productId, const QString& name, const QStringList& keys);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The one ProductRepository (shared HTTP client, local database, category uploads).
extern const Provider<std::shared_ptr<ProductRepository>> productRepositoryProvider;
