#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "features/inventory/data/inventory_item.h"

class HttpClient;

// The app's client of the back office's stock endpoints. Stock lives on the server only: nothing
// is cached or stored. Every call reads the access token when it starts and sends its own
// Authorization header; without a token it answers "No token found" and sends nothing. Failures
// are English texts: the server's "error" where the answer carries one, else the call's fixed text.
class InventoryRepository {
public:
    InventoryRepository(std::shared_ptr<HttpClient> client, ProviderContainer& container);

    // GET /inventory?branch_id=…[&search=…]; one bad row fails the whole list.
    QCoro::Task<Result<RecordList<InventoryItem>>> getInventory(qint64 branchId,
                                                           std::optional<QString> search = std::nullopt);
    // POST /inventory/update {branch_id, product_id, action, value[, note]}.
    QCoro::Task<Result<bool>> updateStock(QString action, qint64 branchId, qint64 productId, double value,
                                          std::optional<QString> note = std::nullopt, KeyedWrite write = {});
    // POST /inventory/bulk with the rows as they are; the answer object (a bulk import result).
    // A 2xx answer without "success_count" or "error_count" reads as every row sent taken.
    QCoro::Task<Result<QJsonObject>> bulkAdjustInventory(QJsonArray rows, KeyedWrite write = {});
    // POST /inventory/bom/bulk with the body as it is; the answer read as for bulkAdjustInventory.
    QCoro::Task<Result<QJsonObject>> bulkImportBOM(QJsonValue body, KeyedWrite write = {});

private:
    std::optional<QString> token() const;
    QCoro::Task<Result<QJsonObject>> postForObject(QString path, QJsonValue body, QString fixedText, KeyedWrite write);

    std::shared_ptr<HttpClient> m_client;
    ProviderContainer& m_container;
};

// The one InventoryRepository of the app (shared HTTP client, token from authTokenProvider).
extern const Provider<std::shared_ptr<InventoryRepository>> inventoryRepositoryProvider;
