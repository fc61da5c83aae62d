#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "features/purchasing/data/purchasing_api.h"
#include "features/purchasing/models/stock_transfer.h"

class HttpClient;

// Goods received from a supplier into a branch: one request per receipt; the back office records
// it and adds the stock.
class PurchaseRepository {
public:
    PurchaseRepository(std::shared_ptr<HttpClient> client, purchasing::TokenSource token);

    // POST /purchase/receipts {supplier_id, branch_id, reference_no, note, items}; the answer's
    // body is not read. A non-empty `idempotencyKey` goes as the "Idempotency-Key" header: the
    // caller sends a repeat of the same receipt under the same key.
    QCoro::Task<Result<bool>> receiveReceipt(qint64 branchId, QJsonArray items, QString note, QString referenceNo,
                                             qint64 supplierId, QString idempotencyKey = {});
    // The body receiveReceipt sends.
    static QJsonObject receiptBody(qint64 branchId, const QJsonArray& items, const QString& note,
                                   const QString& referenceNo, qint64 supplierId);

private:
    std::shared_ptr<HttpClient> m_client;
    purchasing::TokenSource m_token;
};

extern const Provider<std::shared_ptr<PurchaseRepository>> purchaseRepositoryProvider;

// Stock transfers between branches: listed whole, created, shipped and received by command; the
// back office moves the stock.
class TransferRepository {
public:
    TransferRepository(std::shared_ptr<HttpClient> client, purchasing::TokenSource token);

    // GET /transfers, every transfer the back office gives this user.
    QCoro::Task<Result<RecordList<StockTransfer>>> getTransfers();
    // POST /transfers {source_branch_id, destination_branch_id, note, items}; the answer's body is
    // not read. A non-empty `idempotencyKey` goes as the "Idempotency-Key" header.
    QCoro::Task<Result<bool>> createTransfer(qint64 sourceBranchId, qint64 destinationBranchId, QJsonArray items,
                                             QString note, QString idempotencyKey = {});
    // The body createTransfer sends.
    static QJsonObject transferBody(qint64 sourceBranchId, qint64 destinationBranchId, const QJsonArray& items,
                                    const QString& note);
    // PUT /transfers/{id}/ship; `write` notes a failure that the back office may still have acted on.
    QCoro::Task<Result<bool>> shipTransfer(qint64 id, KeyedWrite write = {});
    // PUT /transfers/{id}/receive, noted the same way.
    QCoro::Task<Result<bool>> receiveTransfer(qint64 id, KeyedWrite write = {});

private:
    QCoro::Task<Result<bool>> command(QString path, const char* fixedText, KeyedWrite write);

    std::shared_ptr<HttpClient> m_client;
    purchasing::TokenSource m_token;
};

extern const Provider<std::shared_ptr<TransferRepository>> transferRepositoryProvider;
