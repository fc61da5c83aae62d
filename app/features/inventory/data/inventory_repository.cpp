/*
 * Sends the stock requests to the back office and turns its answers into results the screens can
 * use. Each operation first needs the access token, then builds its request, awaits the client,
 * and maps a failure to one line of text. The writes also carry a repeat key and report a failed
 * request back to the KeyedWrite they were given. Both bulk operations share one POST routine,
 * which gives its callers an answer object with counts even when the server sent none.
 */
#include "features/inventory/data/inventory_repository.h"

#include <QUrlQuery>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/utils/record_list_async.h"
#include "features/auth/providers/auth_providers.h"

const Provider<std::shared_ptr<InventoryRepository>> inventoryRepositoryProvider(
    QStringLiteral("inventoryRepositoryProvider"),
    [](Ref& ref) { return std::make_shared<InventoryRepository>(ref.read(dioProvider), ref.container()); });

namespace {

const QString kNoToken = QStringLiteral("No token found");

RequestOptions stockRequest(const QString& method, const QString& path, const QString& token)
{
    RequestOptions options;
    options.method = method;
    options.path = path;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    return options;
}

// The failing answer's "error" text, else the operation's fixed text.
QString stockErrorText(const HttpError& error, const QString& fixed)
{
    // A failure may carry no response at all, or one whose body is no object; both end at the
    // fixed text, as does an "error" that is not a string.
    if (error.response && error.response->data.isObject()) {
        const QJsonValue text = error.response->data.toObject().value(QStringLiteral("error"));
        if (text.isString())
            return text.toString();
    }
    return fixed;
}

} // namespace

// The container is kept by reference, so it must outlive the repository.
InventoryRepository::InventoryRepository(std::shared_ptr<HttpClient> client, ProviderContainer& container)
    : m_client(std::move(client)), m_container(container)
{
}

std::optional<QString> InventoryRepository::token() const
{
    return m_container.read(authTokenProvider);
}

// The parameters are taken by value on purpose of the coroutine: its frame then owns them, where
// references to a caller's temporaries could dangle once it suspends.
QCoro::Task<Result<RecordList<InventoryItem>>> InventoryRepository::getInventory(qint64 branchId,
                                                                           std::optional<QString> search)
{
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kNoToken);
    RequestOptions options = stockRequest(QStringLiteral("GET"), QStringLiteral("/inventory"), *bearer);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("branch_id"), QString::number(branchId));
    // The client percent-encodes every value: a search of "kopi & susu" stays one value.
    if (search && !search->isEmpty())
        query.addQueryItem(QStringLiteral("search"), *search);
    options.query = query;
    auto request = m_client->request(std::move(options));
    const HttpResult answer = co_await std::move(request);
    if (!answer)
        co_return Err(stockErrorText(answer.error(), QStringLiteral("Failed to fetch inventory")));
    // One row that does not read is named in the list, never the reason the list fails.
    auto reading = readRecordAnswerOffUi<InventoryItem>(answer->data, QStringLiteral("Inventory"), AbsentList::IsEmpty);
    Result<RecordList<InventoryItem>> items = co_await std::move(reading);
    // "Error: " marks an answer that arrived but could not be read as a list; a failed request
    // above gives its text without that prefix.
    if (!items)
        co_return Err(QStringLiteral("Error: ") + items.error());
    co_return items;
}

QCoro::Task<Result<bool>> InventoryRepository::updateStock(QString action, qint64 branchId, qint64 productId,
                                                          double value, std::optional<QString> note, KeyedWrite write)
{
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kNoToken);
    QJsonObject body{{QStringLiteral("branch_id"), branchId},
                     {QStringLiteral("product_id"), productId},
                     {QStringLiteral("action"), action},
                     {QStringLiteral("value"), value}};
    // Without a note the key is left out of the body; an empty note is still sent, as "".
    if (note)
        body.insert(QStringLiteral("note"), *note);
    RequestOptions options = stockRequest(QStringLiteral("POST"), QStringLiteral("/inventory/update"), *bearer);
    options.data = QJsonValue(body);
    // The key must be set before the options are moved into the client on the next line.
    setRepeatKey(options, write.key);
    auto request = m_client->request(std::move(options));
    const HttpResult answer = co_await std::move(request);
    if (!answer) {
        // The write is told here, while the HttpError is still at hand: the caller gets only a
        // text and could no longer tell what kind of failure it was.
        write.noteFailure(answer.error());
        co_return Err(stockErrorText(answer.error(), QStringLiteral("Failed to update stock")));
    }
    // The answer's body is not read, so the new stock does not come back from this call; a caller
    // that needs the server's figure has to fetch the list again.
    co_return true;
}

QCoro::Task<Result<QJsonObject>> InventoryRepository::bulkAdjustInventory(QJsonArray rows, KeyedWrite write)
{
    auto task = postForObject(QStringLiteral("/inventory/bulk"), QJsonValue(rows),
                              QStringLiteral("Failed to bulk update stock"), write);
    co_return co_await std::move(task);
}

QCoro::Task<Result<QJsonObject>> InventoryRepository::bulkImportBOM(QJsonValue body, KeyedWrite write)
{
    auto task =
        postForObject(QStringLiteral("/inventory/bom/bulk"), body, QStringLiteral("Failed to import BOM"), write);
    co_return co_await std::move(task);
}

// Both bulk calls come through here and differ only in path, body and fixed text. The body is
// copied into the request, so it is still there afterwards for counting the rows sent.
QCoro::Task<Result<QJsonObject>> InventoryRepository::postForObject(QString path, QJsonValue body, QString fixedText,
                                                                   KeyedWrite write)
{
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kNoToken);
    RequestOptions options = stockRequest(QStringLiteral("POST"), path, *bearer);
    options.data = body;
    setRepeatKey(options, write.key);
    auto request = m_client->request(std::move(options));
    const HttpResult answer = co_await std::move(request);
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(stockErrorText(answer.error(), fixedText));
    }
    // A 2xx means the back office took the rows. An answer without counts is read as every row
    // taken: calling it a failure would invite a second import, and "add" rows would add twice.
    const QJsonObject result = answer->data.toObject();
    // One of the two counts is enough for the answer to pass through unchanged, so a caller must
    // be ready for the other one to be absent.
    if (result.contains(QStringLiteral("success_count")) || result.contains(QStringLiteral("error_count")))
        co_return result;
    // An array of 12 rows is reported as 12 successes. A body that is not an array has no row
    // count to take, and gives 0.
    const qsizetype sent = body.isArray() ? body.toArray().size() : 0;
    co_return QJsonObject{{QStringLiteral("success_count"), sent},
                          {QStringLiteral("error_count"), 0},
                          {QStringLiteral("errors"), result.value(QStringLiteral("errors")).toArray()}};
}
