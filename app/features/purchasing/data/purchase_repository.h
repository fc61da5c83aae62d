#pragma once

#include <QJsonArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "features/purchasing/data/purchasing_api.h"

class HttpClient;

// Goods received from a supplier into a branch: one request per receipt; the back office records
// it and adds the stock.
class PurchaseRepository {
public:
    PurchaseRepository(std::shared_ptr<HttpClient> client, purchasing::TokenSource token);

    // POST /purchase/receipts {supplier_id, branch_id, reference_no, note, items}; the answer's
    // body is not read.
    QCoro::Task<Result<bool>> receiveReceipt(qint64 branchId, QJsonArray items, QString note, QString referenceNo,
                                             qint64 supplierId);

private:
    std::shared_ptr<HttpClient> m_client;
    purchasing::TokenSource m_token;
};

extern const Provider<std::shared_ptr<PurchaseRepository>> purchaseRepositoryProvider;
