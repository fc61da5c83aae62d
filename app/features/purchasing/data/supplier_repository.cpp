/*
 * Lists, creates, updates and deletes suppliers on the back office with one authorised request
 * each. Creating and updating send the whole record and return the stored one as the answer gives
 * it, falling back to the record that was sent when the answer cannot be read. The three writes
 * note a failed exchange on their KeyedWrite before returning the error text; creating and
 * updating also send its key, deleting does not.
 */
#include "features/purchasing/data/supplier_repository.h"

#include <QJsonArray>
#include <QUrlQuery>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"

const Provider<std::shared_ptr<SupplierRepository>> supplierRepositoryProvider(
    "supplierRepositoryProvider", [](Ref& ref) {
        return std::make_shared<SupplierRepository>(ref.read(dioProvider), purchasing::tokenSourceOf(ref.container()));
    });

namespace {

// The saved supplier from a 2xx answer. The back office has stored it whatever the body holds: an
// empty or unreadable body gives the record as sent, not an error that invites a second save.
Supplier supplierFromAnswer(const QJsonValue& data, const Supplier& sent)
{
    // Covers an absent body, null, a list or plain text: anything but an object returns the sent
    // record.
    if (!data.isObject())
        return sent;
    auto supplier = Supplier::fromJson(data.toObject());
    // An object that does not parse is treated like no object. After a create, the returned record
    // then keeps the id the caller gave it, not one assigned by the back office.
    return supplier ? *supplier : sent;
}

QString supplierPath(qint64 id)
{
    // Shared by update and delete, so supplier 7 is /suppliers/7 in both.
    return QStringLiteral("/suppliers/%1").arg(id);
}

} // namespace

SupplierRepository::SupplierRepository(std::shared_ptr<HttpClient> client, purchasing::TokenSource token)
    : m_client(std::move(client)), m_token(std::move(token))
{
}

QCoro::Task<Result<RecordList<Supplier>>> SupplierRepository::getSuppliers(QString search)
{
    const std::optional<QString> token = m_token();
    if (!token)
        co_return Err(purchasing::noTokenText());
    const QString path = QStringLiteral("/suppliers");
    QUrlQuery query;
    // An empty search is left out of the query, so the request then carries no filter. Any other
    // text goes as typed, with spaces at its ends kept.
    if (!search.isEmpty())
        query.addQueryItem(QStringLiteral("search"), search);
    const RequestOptions options = purchasing::bearerOptions(*token);
    auto task = m_client->get(path, query, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(purchasing::failureText(answer.error(), "Failed to fetch suppliers"));
    co_return purchasing::readList<Supplier>(answer->data, QStringLiteral("supplier list"));
}

// The supplier is taken by value because it is needed again after the await, as the fallback for
// an unreadable answer.
QCoro::Task<Result<Supplier>> SupplierRepository::createSupplier(Supplier supplier, KeyedWrite write)
{
    const std::optional<QString> token = m_token();
    if (!token)
        co_return Err(purchasing::noTokenText());
    const QString path = QStringLiteral("/suppliers");
    const QJsonValue body(supplier.toJson());
    // A write made by default is accepted too; the request then goes with whatever key that write
    // holds.
    const RequestOptions options = purchasing::bearerOptions(*token, write.key);
    auto task = m_client->post(path, body, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        // The write hears of the failure before the caller gets the text. A missing token is not
        // noted, since no request was made.
        write.noteFailure(answer.error());
        co_return Err(purchasing::failureText(answer.error(), "Failed to create supplier"));
    }
    co_return supplierFromAnswer(answer->data, supplier);
}

QCoro::Task<Result<Supplier>> SupplierRepository::updateSupplier(Supplier supplier, KeyedWrite write)
{
    const std::optional<QString> token = m_token();
    if (!token)
        co_return Err(purchasing::noTokenText());
    // The id comes from the record itself, so the caller must pass a supplier that already carries
    // its back office id.
    const QString path = supplierPath(supplier.id());
    const QJsonValue body(supplier.toJson());
    const RequestOptions options = purchasing::bearerOptions(*token, write.key);
    auto task = m_client->put(path, body, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(purchasing::failureText(answer.error(), "Failed to update supplier"));
    }
    // The caller gets the record from the answer, which may differ from what was sent; a screen
    // should show this one and not its own copy.
    co_return supplierFromAnswer(answer->data, supplier);
}

QCoro::Task<Result<bool>> SupplierRepository::deleteSupplier(qint64 id, KeyedWrite write)
{
    const std::optional<QString> token = m_token();
    if (!token)
        co_return Err(purchasing::noTokenText());
    const QString path = supplierPath(id);
    const std::optional<QJsonValue> noBody;
    // Sent without the write's key; the path alone says which supplier is meant.
    const RequestOptions options = purchasing::bearerOptions(*token);
    auto task = m_client->del(path, noBody, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(purchasing::failureText(answer.error(), "Failed to delete supplier"));
    }
    // The answer's body is not looked at: a successful exchange is enough to report the supplier
    // as deleted.
    co_return true;
}
