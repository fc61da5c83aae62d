#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/utils/record_list.h"
#include "core/utils/result.h"

class HttpClient;

// One material line of a recipe.
struct BOMComponent {
    qint64 id = 0;
    qint64 componentProductId = 0;
    std::optional<QString> name;  // "name" of the nested "component_product"
    double quantityNeeded = 0;

    static Result<BOMComponent> fromJson(const QJsonObject& json);
    bool operator==(const BOMComponent&) const = default;
};

// A recipe: how much of which materials one run that yields `quantity` of the product needs.
struct BillOfMaterials {
    qint64 id = 0;
    qint64 productId = 0;                 // "product_id", else "finished_product_id"
    std::optional<QString> productName;
    double quantity = 1;                  // "quantity", else "yield_quantity"
    QList<BOMComponent> components;

    static Result<BillOfMaterials> fromJson(const QJsonObject& json);
};

// A branch's order to make a quantity of a finished product; "pending" is the only open status.
struct ProductionOrder {
    qint64 id = 0;
    qint64 branchId = 0;
    qint64 productId = 0;
    double quantity = 0;
    QString status;
    QString referenceNumber;              // "PRD-" and the id when the server sends none
    std::optional<QString> note;
    std::optional<QDateTime> createdAt;   // with the zone it states
    std::optional<QString> productName;   // "name" of the nested "product"

    bool isPending() const { return status == QLatin1String("pending"); }
    static Result<ProductionOrder> fromJson(const QJsonObject& json);
};

// The client of the back office's production API. Nothing is stored; every call reads the token
// at its start and sends its own Authorization header ("No token found" without one).
class ProductionRepository {
public:
    ProductionRepository(std::shared_ptr<HttpClient> client, ProviderContainer& container);

    QCoro::Task<Result<RecordList<BillOfMaterials>>> getBOMs();
    // components: {product_id, name, quantity} objects as the recipe form builds them. Any 2xx is
    // a save: an answer that does not read as a recipe gives the recipe as sent (id 0).
    QCoro::Task<Result<BillOfMaterials>> createBOM(QJsonArray components, qint64 productId, double quantity,
                                                   KeyedWrite write = {});
    QCoro::Task<Result<RecordList<ProductionOrder>>> getProductionOrders(qint64 branchId);
    QCoro::Task<Result<bool>> createProductionOrder(qint64 branchId, std::optional<QString> note, qint64 productId,
                                                    double quantity, KeyedWrite write = {});
    // `write` carries no key (a completed order is not completed twice); it notes a lost answer.
    QCoro::Task<Result<bool>> completeProductionOrder(qint64 orderId, KeyedWrite write = {});

private:
    std::shared_ptr<HttpClient> m_client;
    ProviderContainer& m_container;
};

extern const Provider<std::shared_ptr<ProductionRepository>> productionRepositoryProvider;
