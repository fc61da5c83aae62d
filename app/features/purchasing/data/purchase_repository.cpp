#include "features/purchasing/data/purchase_repository.h"

#include <QJsonObject>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"

const Provider<std::shared_ptr<PurchaseRepository>> purchaseRepositoryProvider(
    "purchaseRepositoryProvider", [](Ref& ref) {
        return std::make_shared<PurchaseRepository>(ref.read(dioProvider), purchasing::tokenSourceOf(ref.container()));
    });

PurchaseRepository::PurchaseRepository(std::shared_ptr<HttpClient> client, purchasing::TokenSource token)
    : m_client(std::move(client)), m_token(std::move(token))
{
}

QCoro::Task<Result<bool>> PurchaseRepository::receiveReceipt(qint64 branchId, QJsonArray items, QString note,
                                                             QString referenceNo, qint64 supplierId)
{
    const std::optional<QString> token = m_token();
    if (!token)
        co_return Err(purchasing::noTokenText());
    const QJsonObject body{
        {QStringLiteral("supplier_id"), supplierId},
        {QStringLiteral("branch_id"), branchId},
        {QStringLiteral("reference_no"), referenceNo},
        {QStringLiteral("note"), note},
        {QStringLiteral("items"), items},
    };
    const QString path = QStringLiteral("/purchase/receipts");
    const QJsonValue data(body);
    const RequestOptions options = purchasing::bearerOptions(*token);
    auto task = m_client->post(path, data, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(purchasing::failureText(answer.error(), "Failed to receive receipt"));
    co_return true;
}
