/*
 * Sends supplier receipts and stock transfers to the back office over the shared HTTP client. The
 * calls follow one path: read the token, give up before any request when there is none, build
 * path, body and bearer options, await the answer, and turn a failed exchange into display text.
 * Receipts and new transfers take a repeat key from the caller as a plain string, while shipping
 * and receiving go through one shared PUT helper that notes failures on the KeyedWrite it is
 * given.
 */
#include "features/purchasing/data/purchase_repository.h"

#include <QJsonObject>
#include <QUrlQuery>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"

const Provider<std::shared_ptr<PurchaseRepository>> purchaseRepositoryProvider(
    "purchaseRepositoryProvider", [](Ref& ref) {
        // The client is read, not watched, so this provider does not rebuild through it. The token
        // source asks the container at each call, which lets one repository serve successive
        // sign-ins.
        return std::make_shared<PurchaseRepository>(ref.read(dioProvider), purchasing::tokenSourceOf(ref.container()));
    });

PurchaseRepository::PurchaseRepository(std::shared_ptr<HttpClient> client, purchasing::TokenSource token)
    : m_client(std::move(client)), m_token(std::move(token))
{
}

QJsonObject PurchaseRepository::receiptBody(qint64 branchId, const QJsonArray& items, const QString& note,
                                            const QString& referenceNo, qint64 supplierId)
{
    // All five fields are present whatever their content: an empty note or reference goes as an
    // empty string, not as a missing key.
    return QJsonObject{
        {QStringLiteral("supplier_id"), supplierId},
        {QStringLiteral("branch_id"), branchId},
        {QStringLiteral("reference_no"), referenceNo},
        {QStringLiteral("note"), note},
        {QStringLiteral("items"), items},
    };
}

QCoro::Task<Result<bool>> PurchaseRepository::receiveReceipt(qint64 branchId, QJsonArray items, QString note,
                                                             QString referenceNo, qint64 supplierId,
                                                             QString idempotencyKey)
{
    // The token is copied once, before the request. A sign-out or renewal while the answer is
    // awaited does not alter the request already under way.
    const std::optional<QString> token = m_token();
    if (!token)
        co_return Err(purchasing::noTokenText());
    const QString path = QStringLiteral("/purchase/receipts");
    const QJsonValue data(receiptBody(branchId, items, note, referenceNo, supplierId));
    const RequestOptions options = purchasing::bearerOptions(*token, idempotencyKey);
    // Path, body and options are named locals of the coroutine, so they stay alive in its frame
    // until the answer has come.
    auto task = m_client->post(path, data, options);
    const HttpResult answer = co_await std::move(task);
    // The failure is reported only through the returned text; there is no KeyedWrite here, so
    // keeping the key for a repeat is up to the caller.
    if (!answer)
        co_return Err(purchasing::failureText(answer.error(), "Failed to receive receipt"));
    // Success is the only value returned; failures come back as Err, so callers test the Result
    // and not the bool in it.
    co_return true;
}

// ---- TransferRepository

const Provider<std::shared_ptr<TransferRepository>> transferRepositoryProvider(
    "transferRepositoryProvider", [](Ref& ref) {
        return std::make_shared<TransferRepository>(ref.read(dioProvider), purchasing::tokenSourceOf(ref.container()));
    });

TransferRepository::TransferRepository(std::shared_ptr<HttpClient> client, purchasing::TokenSource token)
    : m_client(std::move(client)), m_token(std::move(token))
{
}

QCoro::Task<Result<RecordList<StockTransfer>>> TransferRepository::getTransfers()
{
    const std::optional<QString> token = m_token();
    if (!token)
        co_return Err(purchasing::noTokenText());
    const QString path = QStringLiteral("/transfers");
    const QUrlQuery query;
    const RequestOptions options = purchasing::bearerOptions(*token);
    auto task = m_client->get(path, query, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(purchasing::failureText(answer.error(), "Failed to fetch transfers"));
    // A successful exchange can still end in an error here: a body that is not a list gives
    // "Error: the transfer list answer is not a list", while an absent one reads as no transfers.
    co_return purchasing::readList<StockTransfer>(answer->data, QStringLiteral("transfer list"));
}

QJsonObject TransferRepository::transferBody(qint64 sourceBranchId, qint64 destinationBranchId,
                                             const QJsonArray& items, const QString& note)
{
    return QJsonObject{
        {QStringLiteral("source_branch_id"), sourceBranchId},
        {QStringLiteral("destination_branch_id"), destinationBranchId},
        {QStringLiteral("note"), note},
        {QStringLiteral("items"), items},
    };
}

QCoro::Task<Result<bool>> TransferRepository::createTransfer(qint64 sourceBranchId, qint64 destinationBranchId,
                                                             QJsonArray items, QString note, QString idempotencyKey)
{
    const std::optional<QString> token = m_token();
    if (!token)
        co_return Err(purchasing::noTokenText());
    const QString path = QStringLiteral("/transfers");
    const QJsonValue data(transferBody(sourceBranchId, destinationBranchId, items, note));
    // An empty key, the default, leaves the request without the header, so nothing marks a repeat
    // as the same transfer.
    const RequestOptions options = purchasing::bearerOptions(*token, idempotencyKey);
    auto task = m_client->post(path, data, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(purchasing::failureText(answer.error(), "Failed to create transfer"));
    co_return true;
}

// The shared body of shipTransfer and receiveTransfer. fixedText is a bare pointer that is read
// after the await, so it must outlive the request; the string literals both callers pass do.
QCoro::Task<Result<bool>> TransferRepository::command(QString path, const char* fixedText, KeyedWrite write)
{
    const std::optional<QString> token = m_token();
    // Nothing has been sent at this point, so the outcome is certain and the write is not told of
    // a failure.
    if (!token)
        co_return Err(purchasing::noTokenText());
    // An empty optional stands for no body at all, which differs from a QJsonValue holding JSON
    // null.
    const std::optional<QJsonValue> noBody;
    // The write's key is not sent with these commands; the write serves only to note a failure.
    const RequestOptions options = purchasing::bearerOptions(*token);
    auto task = m_client->put(path, noBody, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        // Noted before the error is returned, so a caller that receives the Err finds the write
        // already informed.
        write.noteFailure(answer.error());
        co_return Err(purchasing::failureText(answer.error(), fixedText));
    }
    co_return true;
}

QCoro::Task<Result<bool>> TransferRepository::shipTransfer(qint64 id, KeyedWrite write)
{
    // Transfer 42 goes to /transfers/42/ship. The helper's result is passed on unchanged,
    // including its missing-token text.
    auto task = command(QStringLiteral("/transfers/%1/ship").arg(id), "Failed to ship transfer", std::move(write));
    const Result<bool> result = co_await std::move(task);
    co_return result;
}

QCoro::Task<Result<bool>> TransferRepository::receiveTransfer(qint64 id, KeyedWrite write)
{
    auto task = command(QStringLiteral("/transfers/%1/receive").arg(id), "Failed to receive transfer", std::move(write));
    const Result<bool> result = co_await std::move(task);
    co_return result;
}
