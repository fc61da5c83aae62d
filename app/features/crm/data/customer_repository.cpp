/*
 * Turns calls on customers, deposits, points and membership levels into HTTP requests and reads
 * the JSON answers into model objects. Each method builds its request, awaits the client, and
 * returns either an error text from _handleError or what the crmRead helpers make of the body.
 * Reads fail on a body of the wrong shape, while writes treat any accepted request as done, even
 * when its body does not read. Writes also carry a KeyedWrite, whose options go out with the
 * request and which is told of a failure before the error is returned. The only state a repository
 * holds is its client.
 */
#include "features/crm/data/customer_repository.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include "core/network/http_client.h"
#include "core/network/http_error_text.h"
#include "core/network/network_providers.h"
#include "core/utils/record_list.h"
#include "features/order/data/unsent_sales.h"

// The lambda runs when the provider builds its value, so dioProvider is not read during static
// initialisation. The extern declaration in the header gives this const object external linkage;
// without it the definition would be local to this file.
const Provider<std::shared_ptr<CustomerRepository>> customerRepositoryProvider(
    "customerRepositoryProvider", [](Ref& ref) { return std::make_shared<CustomerRepository>(ref.read(dioProvider)); });

const Provider<std::shared_ptr<MembershipRepository>> membershipRepositoryProvider(
    "membershipRepositoryProvider",
    [](Ref& ref) { return std::make_shared<MembershipRepository>(ref.read(dioProvider)); });

QString CustomerRepository::_handleError(const HttpError& error)
{
    return http_error_text::reason(error);
}

QString MembershipRepository::_handleError(const HttpError& error)
{
    return http_error_text::reason(error);
}

namespace {

// Reads every element with T::fromJson; one that does not read is left out and logged by name,
// never the reason the whole list fails.
template <class T>
Result<RecordList<T>> crmReadList(const QJsonValue& value, const char* what)
{
    // AbsentList::IsEmpty makes a missing list an empty result, so the error below is left for a
    // value that is present but is no list. That error replaces the reader's own text with one
    // naming the list.
    Result<RecordList<T>> out = readRecordAnswer<T>(value, QLatin1String(what), AbsentList::IsEmpty);
    if (!out)
        return Err(QStringLiteral("%1: expected a list").arg(QLatin1String(what)));
    return out;
}

// The "data" list of an answer object.
template <class T>
Result<RecordList<T>> crmReadDataList(const QJsonValue& body, const char* what)
{
    // The body has to be an object, but its "data" may be missing: {} gives an empty list, while a
    // bare array is an error.
    if (!body.isObject())
        return Err(QStringLiteral("%1: expected an object").arg(QLatin1String(what)));
    return crmReadList<T>(body.toObject().value(QStringLiteral("data")), what);
}

// Unlike the list helpers, this one has no partial result: a body that is no object, or one
// T::fromJson refuses, gives an error. The write methods turn that error into a success without a
// record.
template <class T>
Result<T> crmReadObject(const QJsonValue& body, const char* what)
{
    if (!body.isObject())
        return Err(QStringLiteral("%1: expected an object").arg(QLatin1String(what)));
    return T::fromJson(body.toObject());
}

// The level a 2xx answer saved. The back office has stored it whatever the body holds: an empty
// or unreadable body gives the level as sent, not an error that invites a second save.
MembershipLevel savedLevel(const QJsonValue& body, const MembershipLevel& sent)
{
    Result<MembershipLevel> read = crmReadObject<MembershipLevel>(body, "membership level");
    return read ? *read : sent;
}

QString customerPath(qint64 id, const char* tail)
{
    // The tail goes into the path unescaped, so pass fixed path segments only. For id 42 and
    // "topup" the path is /customers/42/topup.
    return QStringLiteral("/customers/%1/%2").arg(id).arg(QLatin1String(tail));
}

} // namespace

CustomerRepository::CustomerRepository(std::shared_ptr<HttpClient> client) : m_client(std::move(client)) {}

QCoro::Task<Result<RecordList<Customer>>> CustomerRepository::getCustomers(int limit, std::optional<QString> search, int page)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("search"), search.value_or(QString()));
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    // The balances are the back office's as of no earlier than this mark.
    const qint64 copyMark = UnsentSales::mark();
    // The mark above has to be taken before this request leaves. Taken after the answer, it would
    // claim the balances are newer than the moment the back office read them.
    auto task = m_client->get(QStringLiteral("/customers"), query);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(_handleError(answer.error()));
    Result<RecordList<Customer>> list = crmReadDataList<Customer>(answer->data, "customers");
    if (list) {
        // withCopyMark returns a marked customer rather than changing this one, so the result is
        // assigned back through the reference.
        for (Customer& customer : *list)
            customer = customer.withCopyMark(copyMark);
    }
    co_return list;
}

QCoro::Task<Result<QList<Customer>>> CustomerRepository::getAllCustomers(int pageSize, std::optional<QString> search,
                                                                          std::function<void(qsizetype)> progress)
{
    // Pages are gathered here and returned only once the loop ends normally. An error on any page
    // drops what was read before it, so a caller never takes part of the list for the whole.
    QList<Customer> all;
    std::optional<qint64> previousFirst;
    for (int page = 1;; ++page) {
        auto task = getCustomers(pageSize, search, page);
        const Result<RecordList<Customer>> rows = co_await std::move(task);
        if (!rows)
            co_return Err(rows.error());
        // A back office that ignores the page would send the same rows again.
        if (!rows->isEmpty() && previousFirst && rows->first().id() == *previousFirst)
            break;
        // An empty page leaves the earlier id in place, so the repeat check compares with the last
        // page that had a readable customer.
        if (!rows->isEmpty())
            previousFirst = rows->first().id();
        all.append(*rows);
        // With a page size of 100, a page of 98 customers and 2 unreadable records is full and the
        // next page is asked for. A page of 60 ends the loop, and so does the empty third page
        // when there are exactly 200 customers.
        if (progress)
            progress(all.size());
        // A record left out unread still counts towards the page.
        if (rows->size() + rows->unreadable.size() < pageSize)
            break;
    }
    co_return all;
}

// The result has three outcomes: an error, a stored customer, or success with an empty optional.
// Callers must test the Result for failure and the optional separately, since an empty optional
// still means the customer exists. Parameters are taken by value because the coroutine uses them
// after it has suspended.
QCoro::Task<Result<std::optional<Customer>>> CustomerRepository::createCustomer(Customer customer, KeyedWrite write)
{
    std::optional<QJsonValue> body(QJsonValue(customer.toJson()));
    const qint64 copyMark = UnsentSales::mark();
    auto task = m_client->post(QStringLiteral("/customers"), body, write.options());
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        // Only a failed request is noted. An accepted one whose body does not read has a known
        // outcome and skips this.
        write.noteFailure(answer.error());
        co_return Err(_handleError(answer.error()));
    }
    // A 2xx means the customer is stored whatever the body holds: calling it a failure would
    // invite a second press and a second customer.
    Result<Customer> created = crmReadObject<Customer>(answer->data, "customer");
    if (!created)
        co_return std::optional<Customer>();
    co_return std::optional<Customer>(created->withCopyMark(copyMark));
}

QCoro::Task<Result<BulkImportResult>> CustomerRepository::bulkImportCustomers(QList<Customer> customers,
                                                                           KeyedWrite write)
{
    QJsonArray rows;
    for (const Customer& c : customers)
        rows.append(c.toJson());
    // Counted before the array is moved into the body; the fallback below needs this number after
    // the answer.
    const int sent = int(rows.size());
    std::optional<QJsonValue> body(QJsonValue(std::move(rows)));
    auto task = m_client->post(QStringLiteral("/customers/bulk"), body, write.options());
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(_handleError(answer.error()));
    }
    // A 2xx means the back office took the rows. Without counts that read, every row sent counts
    // as imported: a failure here would invite a second import of the same customers.
    const QJsonObject object = answer->data.toObject();
    // Ends true only when at least one count is present and no present count is malformed.
    // {"success_count": 8} alone is enough, while {"success_count": 8, "error_count": "2"} resets
    // it to false and discards the 8 as well. A body that is no object reads as an empty one and
    // leaves it false.
    bool counted = false;
    for (const char* key : {"success_count", "error_count"}) {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isNull() || v.isUndefined())
            continue;
        // toInteger gives 0 for a number that is not whole, so 2.5 is compared with 0 and
        // rejected, while 0 itself passes.
        if (!v.isDouble() || v.toDouble() != double(v.toInteger())) {
            counted = false;
            break;
        }
        counted = true;
    }
    if (!counted) {
        // The answer is still read first, so whatever else fromJson takes from it is kept; only
        // the two counts are overwritten.
        BulkImportResult taken = BulkImportResult::fromJson(object);
        taken.successCount = sent;
        taken.errorCount = 0;
        co_return taken;
    }
    co_return BulkImportResult::fromJson(object);
}

QCoro::Task<Result<QList<CustomerDeposit>>> CustomerRepository::getDepositHistory(qint64 customerId)
{
    auto task = m_client->get(customerPath(customerId, "deposits"));
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(_handleError(answer.error()));
    co_return crmReadDataList<CustomerDeposit>(answer->data, "deposits");
}

QCoro::Task<Result<std::optional<Customer>>> CustomerRepository::topUpDeposit(qint64 customerId, QString note,
                                                                             double amount, KeyedWrite write)
{
    std::optional<QJsonValue> body(QJsonValue(QJsonObject{{QStringLiteral("amount"), amount}, {QStringLiteral("note"), note}}));
    // Taken before the post, as in getCustomers, because the answer carries a balance too.
    const qint64 copyMark = UnsentSales::mark();
    auto task = m_client->post(customerPath(customerId, "topup"), body, write.options());
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(_handleError(answer.error()));
    }
    // A 2xx means the money is on the balance, whatever the body holds: calling it a failure
    // would invite a second top-up.
    Result<Customer> updated = crmReadObject<Customer>(answer->data, "customer");
    // The empty optional tells the caller that the money was added but the new balance is unknown,
    // so the balance shown needs to be fetched again.
    if (!updated)
        co_return std::optional<Customer>();
    co_return std::optional<Customer>(updated->withCopyMark(copyMark));
}

MembershipRepository::MembershipRepository(std::shared_ptr<HttpClient> client) : m_client(std::move(client)) {}

QCoro::Task<Result<QList<MembershipPointLog>>> MembershipRepository::getPointHistory(qint64 customerId)
{
    auto task = m_client->get(customerPath(customerId, "points"));
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(_handleError(answer.error()));
    // The body goes to crmReadList directly, since this answer is the array itself and not an
    // object with "data".
    co_return crmReadList<MembershipPointLog>(answer->data, "points");
}

QCoro::Task<VoidResult> MembershipRepository::adjustPoints(qint64 customerId, QString type, QString note, double points,
                                                           KeyedWrite write)
{
    // The points and the type are sent as given; nothing here checks the sign of one against the
    // other.
    std::optional<QJsonValue> body(QJsonValue(QJsonObject{
        {QStringLiteral("points"), points}, {QStringLiteral("type"), type}, {QStringLiteral("note"), note}}));
    auto task = m_client->post(customerPath(customerId, "adjust-points"), body, write.options());
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(_handleError(answer.error()));
    }
    co_return VoidResult();
}

QCoro::Task<Result<QList<MembershipLevel>>> MembershipRepository::getMembershipLevels()
{
    auto task = m_client->get(QStringLiteral("/membership/levels"));
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(_handleError(answer.error()));
    co_return crmReadList<MembershipLevel>(answer->data, "membership levels");
}

QCoro::Task<Result<MembershipLevel>> MembershipRepository::createLevel(MembershipLevel level, KeyedWrite write)
{
    std::optional<QJsonValue> body(QJsonValue(level.toJson()));
    auto task = m_client->post(QStringLiteral("/membership/levels"), body, write.options());
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(_handleError(answer.error()));
    }
    // savedLevel may hand back the caller's own level, so anything the back office fills in on
    // saving can be missing from the result.
    co_return savedLevel(answer->data, level);
}

QCoro::Task<Result<MembershipLevel>> MembershipRepository::updateLevel(qint64 id, MembershipLevel level, KeyedWrite write)
{
    // The level to change is picked by the id in the path, whatever the level object itself holds.
    std::optional<QJsonValue> body(QJsonValue(level.toJson()));
    auto task = m_client->put(QStringLiteral("/membership/levels/%1").arg(id), body, write.options());
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(_handleError(answer.error()));
    }
    co_return savedLevel(answer->data, level);
}

QCoro::Task<VoidResult> MembershipRepository::deleteLevel(qint64 id, KeyedWrite write)
{
    // The delete has no body, so nullopt fills that argument and the write's options still go
    // along.
    auto task = m_client->del(QStringLiteral("/membership/levels/%1").arg(id), std::nullopt, write.options());
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(_handleError(answer.error()));
    }
    co_return VoidResult();
}
