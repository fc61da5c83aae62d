#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "features/purchasing/data/purchasing_api.h"
#include "features/purchasing/models/goods_requisition.h"

class HttpClient;

// Branches' requests for goods on the back office: listed, created, decided and fulfilled.
class RequisitionRepository {
public:
    RequisitionRepository(std::shared_ptr<HttpClient> client, purchasing::TokenSource token);

    // GET /inventory/requisitions with branch_id and status only when given.
    QCoro::Task<Result<RecordList<GoodsRequisition>>> getRequisitions(std::optional<qint64> branchId,
                                                                 std::optional<QString> status = std::nullopt);
    // POST /inventory/requisitions {branch_id, note, items}; a non-empty `idempotencyKey` goes as
    // the "Idempotency-Key" header.
    QCoro::Task<Result<bool>> createRequisition(qint64 branchId, QJsonArray items, QString note,
                                                QString idempotencyKey = {});
    // The body createRequisition sends.
    static QJsonObject requisitionBody(qint64 branchId, const QJsonArray& items, const QString& note);
    // PUT /inventory/requisitions/{id}/status {status, note}; note is null when none. `write` notes
    // a failure whose outcome is unknown.
    QCoro::Task<Result<bool>> updateRequisitionStatus(qint64 id, QString status, std::optional<QString> note,
                                                      KeyedWrite write = {});
    // POST /inventory/requisitions/{id}/fulfill {source_branch_id}; it makes a transfer, so it goes
    // under `write`'s key.
    QCoro::Task<Result<bool>> fulfillRequisition(qint64 id, qint64 sourceBranchId, KeyedWrite write = {});

private:
    QCoro::Task<std::optional<QString>> _getToken();

    std::shared_ptr<HttpClient> m_client;
    purchasing::TokenSource m_token;
};

extern const Provider<std::shared_ptr<RequisitionRepository>> requisitionRepositoryProvider;
