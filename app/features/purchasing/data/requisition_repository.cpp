/*
 * Lists, creates, decides and fulfils goods requisitions on the back office, each as one
 * authorised request whose failure becomes display text. Listing and creating read the token
 * source directly; the status change and the fulfilment go through _getToken and answer a missing
 * token with a different text. Those two also take a KeyedWrite and note a failed exchange on it,
 * but only the fulfilment sends its key.
 */
#include "features/purchasing/data/requisition_repository.h"

#include <QJsonObject>
#include <QUrlQuery>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"

const Provider<std::shared_ptr<RequisitionRepository>> requisitionRepositoryProvider(
    "requisitionRepositoryProvider", [](Ref& ref) {
        return std::make_shared<RequisitionRepository>(ref.read(dioProvider), purchasing::tokenSourceOf(ref.container()));
    });

namespace {

// Used by the status change and the fulfilment; the other calls return noTokenText, "No token
// found". Code that compares the message has to know both.
QString requisitionAuthRequiredText()
{
    return QStringLiteral("Authentication required");
}

} // namespace

RequisitionRepository::RequisitionRepository(std::shared_ptr<HttpClient> client, purchasing::TokenSource token)
    : m_client(std::move(client)), m_token(std::move(token))
{
}

// Contains no await of its own: the token is read as soon as it is called, and awaiting it brings
// no network wait.
QCoro::Task<std::optional<QString>> RequisitionRepository::_getToken()
{
    const std::optional<QString> token = m_token();
    co_return token;
}

QCoro::Task<Result<RecordList<GoodsRequisition>>> RequisitionRepository::getRequisitions(std::optional<qint64> branchId,
                                                                                    std::optional<QString> status)
{
    const std::optional<QString> token = m_token();
    if (!token)
        co_return Err(purchasing::noTokenText());
    const QString path = QStringLiteral("/inventory/requisitions");
    // Each filter is tested for presence, not content. Branch 3 without a status gives branch_id=3
    // alone, while a status given as an empty string is still added to the query.
    QUrlQuery query;
    if (branchId)
        query.addQueryItem(QStringLiteral("branch_id"), QString::number(*branchId));
    if (status)
        query.addQueryItem(QStringLiteral("status"), *status);
    const RequestOptions options = purchasing::bearerOptions(*token);
    auto task = m_client->get(path, query, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(purchasing::failureText(answer.error(), "Failed to fetch requisitions"));
    // Reached only after a successful exchange; a body of the wrong shape still becomes an Err
    // inside readList.
    co_return purchasing::readList<GoodsRequisition>(answer->data, QStringLiteral("requisition list"));
}

QJsonObject RequisitionRepository::requisitionBody(qint64 branchId, const QJsonArray& items, const QString& note)
{
    // The note is always a string here, empty when there is none, unlike the status change, which
    // sends null for a missing one.
    return QJsonObject{
        {QStringLiteral("branch_id"), branchId},
        {QStringLiteral("note"), note},
        {QStringLiteral("items"), items},
    };
}

QCoro::Task<Result<bool>> RequisitionRepository::createRequisition(qint64 branchId, QJsonArray items, QString note,
                                                                   QString idempotencyKey)
{
    const std::optional<QString> token = m_token();
    if (!token)
        co_return Err(purchasing::noTokenText());
    const QString path = QStringLiteral("/inventory/requisitions");
    const QJsonValue data(requisitionBody(branchId, items, note));
    // The key comes from the caller and is not made here: a repeat is recognisable only if the
    // caller passes the same one again.
    const RequestOptions options = purchasing::bearerOptions(*token, idempotencyKey);
    auto task = m_client->post(path, data, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(purchasing::failureText(answer.error(), "Failed to create requisition"));
    co_return true;
}

QCoro::Task<Result<bool>> RequisitionRepository::updateRequisitionStatus(qint64 id, QString status,
                                                                         std::optional<QString> note, KeyedWrite write)
{
    auto tokenTask = _getToken();
    // The members are used after this await, so the repository has to be alive until the request
    // has been started.
    const std::optional<QString> token = co_await std::move(tokenTask);
    if (!token)
        co_return Err(requisitionAuthRequiredText());
    // The note key is present in both cases: no note goes as null, and an empty note goes as an
    // empty string, so the two stay distinct in the body.
    const QJsonObject body{
        {QStringLiteral("status"), status},
        {QStringLiteral("note"), note ? QJsonValue(*note) : QJsonValue(QJsonValue::Null)},
    };
    const QString path = QStringLiteral("/inventory/requisitions/%1/status").arg(id);
    const QJsonValue data(body);
    // No key is passed on, although the write may hold one; here the write only learns of a
    // failure.
    const RequestOptions options = purchasing::bearerOptions(*token);
    auto task = m_client->put(path, data, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        // Only a failed exchange is noted. The missing-token return above comes before any request
        // and leaves the write untouched.
        write.noteFailure(answer.error());
        co_return Err(purchasing::failureText(answer.error(), "Failed to update status"));
    }
    co_return true;
}

QCoro::Task<Result<bool>> RequisitionRepository::fulfillRequisition(qint64 id, qint64 sourceBranchId, KeyedWrite write)
{
    auto tokenTask = _getToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    if (!token)
        co_return Err(requisitionAuthRequiredText());
    // The requisition is named by the path, so the body carries only the branch the goods come
    // from.
    const QJsonObject body{{QStringLiteral("source_branch_id"), sourceBranchId}};
    const QString path = QStringLiteral("/inventory/requisitions/%1/fulfill").arg(id);
    const QJsonValue data(body);
    // Unlike the status change, this sends the write's key: a fulfilment repeated under the same
    // key can be told from a second one, which would mean another transfer.
    const RequestOptions options = purchasing::bearerOptions(*token, write.key);
    auto task = m_client->post(path, data, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(purchasing::failureText(answer.error(), "Failed to fulfill requisition"));
    }
    co_return true;
}
