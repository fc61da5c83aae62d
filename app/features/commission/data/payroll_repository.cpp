/*
 * Talks to the HR endpoints for payroll, salary advances and commission tiers. Each operation
 * builds a path with a query or body, awaits the client and turns a failure into a text fit to
 * show. Payroll generation and payment and the list reads keep the server's own words out of that
 * text, while payroll deletion, advance requests and tier changes prefer them. Writes also pass
 * the failure to their KeyedWrite before it is reduced to text.
 */
#include "features/commission/data/payroll_repository.h"

#include <QJsonArray>
#include <QJsonObject>

#include "core/network/http_client.h"
#include "core/network/http_error_text.h"
#include "core/network/network_providers.h"
#include "core/utils/record_list.h"

const Provider<std::shared_ptr<PayrollRepository>> payrollRepositoryProvider(
    QStringLiteral("payrollRepositoryProvider"),
    [](Ref& ref) { return std::make_shared<PayrollRepository>(ref.watch(dioProvider)); });

namespace {

// What went wrong, in the client's words only: the server's own "error" is left out, for the
// operations whose texts never carry it.
QString prlTransportDescription(const HttpError& error)
{
    // Blanking the body leaves reason() nothing of the server's answer to quote; an error with no
    // response has nothing to blank.
    HttpError bare = error;
    if (bare.response)
        bare.response->data = QJsonValue();
    return http_error_text::reason(bare);
}

// The answer's "error" text when the server answered with a JSON object; `fixed` when it
// answered otherwise; `fixed: description` when no answer came.
QString prlServerErrorOr(const HttpError& error, const QString& fixed)
{
    // With "Failed to request advance" as `fixed`, the body {"error":"Limit reached"} gives just
    // "Limit reached", and an HTML error page gives the fixed text alone. When no answer came, the
    // fixed text is followed by a colon and the reason.
    if (error.kind == HttpError::Kind::BadResponse && error.response) {
        const QJsonValue message = error.response->data.toObject().value(QLatin1String("error"));
        if (error.response->data.isObject() && message.isString())
            return message.toString();
        return fixed;
    }
    return fixed + QStringLiteral(": ") + http_error_text::reason(error);
}

// One record that does not read is named in the list, never the reason the list fails.
template <class T>
Result<RecordList<T>> prlReadList(const QJsonValue& data, const QString& prefix)
{
    // `prefix` must end in a colon and a blank, as those two characters are cut off here: "Failed
    // to fetch payroll: " becomes "Failed to fetch payroll". The full prefix is used again where a
    // reason follows it.
    Result<RecordList<T>> list = readRecordAnswer<T>(data, prefix.chopped(2));
    if (!list)
        return Err(prefix + list.error());
    return list;
}

QString prlPayrollPath(qint64 id)
{
    return QStringLiteral("/hr/payroll/%1").arg(id);
}

QString prlTierPath(qint64 id)
{
    return QStringLiteral("/hr/commissions/tiers/%1").arg(id);
}

} // namespace

PayrollRepository::PayrollRepository(std::shared_ptr<HttpClient> client) : m_client(std::move(client)) {}

// Like the other operations, it takes its text by value: a coroutine outlives the call that
// started it, and a reference to the caller's string could dangle after the await.
QCoro::Task<Result<RecordList<Payroll>>> PayrollRepository::getPayrollSummary(QString month, int page)
{
    const QString prefix = QStringLiteral("Failed to fetch payroll: ");
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("month"), month);
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("limit"), QString::number(kPayrollPageSize));
    const QString path = QStringLiteral("/hr/payroll/summary");
    auto task = m_client->get(path, query);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(prefix + prlTransportDescription(answer.error()));
    co_return prlReadList<Payroll>(answer->data, prefix);
}

QCoro::Task<VoidResult> PayrollRepository::generatePayroll(QString month, QString startDate, QString endDate,
                                                           KeyedWrite write)
{
    const QJsonValue body(QJsonObject{{QStringLiteral("month"), month},
                                      {QStringLiteral("start_date"), startDate},
                                      {QStringLiteral("end_date"), endDate}});
    const QString path = QStringLiteral("/hr/payroll/generate");
    auto task = m_client->post(path, body, write.options());
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        // The caller receives only a text, so this is the last place where the structured error is
        // at hand for the write.
        write.noteFailure(answer.error());
        co_return Err(QStringLiteral("Failed to generate payroll: ") + prlTransportDescription(answer.error()));
    }
    co_return VoidResult();
}

QCoro::Task<VoidResult> PayrollRepository::payPayroll(qint64 id, KeyedWrite write)
{
    const QString path = prlPayrollPath(id) + QStringLiteral("/pay");
    // Payment has no body: the path names the payroll, and the options of the write go with the
    // request.
    auto task = m_client->post(path, std::nullopt, write.options());
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(QStringLiteral("Failed to pay payroll: ") + prlTransportDescription(answer.error()));
    }
    co_return VoidResult();
}

QCoro::Task<VoidResult> PayrollRepository::deletePayroll(qint64 id, KeyedWrite write)
{
    const QString path = prlPayrollPath(id);
    // The key of the write is not sent here, nor with the PUT requests below; the write only notes
    // a failure. HTTP defines PUT and DELETE as idempotent, so a repeat is meant to leave the same
    // state as one request.
    auto task = m_client->del(path);
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        const HttpError& error = answer.error();
        write.noteFailure(error);
        // Differs from prlServerErrorOr() in one case. An object with a text "error" gives that
        // text, and an object without one gives the fixed words alone, but an answer that is no
        // object gives the fixed words plus the reason, not the fixed words alone.
        if (error.kind == HttpError::Kind::BadResponse && error.response && error.response->data.isObject()) {
            const QJsonValue message = error.response->data.toObject().value(QLatin1String("error"));
            co_return Err(message.isString() ? message.toString() : QStringLiteral("Failed to delete payroll"));
        }
        co_return Err(QStringLiteral("Failed to delete payroll: ") + http_error_text::reason(error));
    }
    co_return VoidResult();
}

QCoro::Task<Result<RecordList<SalaryAdvance>>> PayrollRepository::getAllAdvances(QString status)
{
    const QString prefix = QStringLiteral("Failed to fetch advances: ");
    QUrlQuery query;
    // An empty status means no filter, so the parameter is left out rather than sent empty.
    if (!status.isEmpty())
        query.addQueryItem(QStringLiteral("status"), status);
    const QString path = QStringLiteral("/hr/advances");
    auto task = m_client->get(path, query);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(prefix + prlTransportDescription(answer.error()));
    co_return prlReadList<SalaryAdvance>(answer->data, prefix);
}

QCoro::Task<VoidResult> PayrollRepository::requestAdvance(double amount, QString reason, KeyedWrite write)
{
    const QJsonValue body(QJsonObject{{QStringLiteral("amount"), amount}, {QStringLiteral("reason"), reason}});
    const QString path = QStringLiteral("/hr/advances");
    auto task = m_client->post(path, body, write.options());
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        write.noteFailure(answer.error());
        // Here the server's own text, when it sends one, replaces the fixed words, so the person
        // asking sees why the advance was refused.
        co_return Err(prlServerErrorOr(answer.error(), QStringLiteral("Failed to request advance")));
    }
    co_return VoidResult();
}

QCoro::Task<VoidResult> PayrollRepository::handleAdvance(qint64 id, QString action,
                                                         std::optional<QString> rejectionReason, KeyedWrite write)
{
    // The reason is added only when one is given: an unset optional leaves the field out, while an
    // empty string is still sent as a field.
    QJsonObject object{{QStringLiteral("action"), action}};
    if (rejectionReason)
        object.insert(QStringLiteral("rejection_reason"), *rejectionReason);
    const QJsonValue body(object);
    const QString path = QStringLiteral("/hr/advances/%1/handle").arg(id);
    auto task = m_client->put(path, body);
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(prlServerErrorOr(answer.error(), QStringLiteral("Failed to handle advance")));
    }
    co_return VoidResult();
}

QCoro::Task<Result<RecordList<employee::CommissionTier>>> PayrollRepository::getCommissionTiers()
{
    const QString prefix = QStringLiteral("Failed to fetch commission tiers: ");
    const QString path = QStringLiteral("/hr/commissions/tiers");
    const QUrlQuery query;
    auto task = m_client->get(path, query);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(prefix + prlTransportDescription(answer.error()));
    co_return prlReadList<employee::CommissionTier>(answer->data, prefix);
}

namespace {

// The body is the tier's own JSON bytes, not a QJsonValue, so creating and updating go through
// request() with the method and path set here.
RequestOptions prlTierRequest(const QString& method, const QString& path, const employee::CommissionTier& tier)
{
    RequestOptions options;
    options.method = method;
    options.path = path;
    options.rawBody = tier.toJsonBytes();
    return options;
}

// A 2xx means the tier is stored whatever the body holds: one that does not read gives the tier
// as sent, not a failure that invites a second save.
Result<employee::CommissionTier> prlReadStoredTier(const HttpResult& answer, const QString& fixed,
                                                   const employee::CommissionTier& sent)
{
    // Only a failed request gives an error. A success with an empty body, or with an object that
    // is not a readable tier, returns `sent`, so the caller must pass the tier as it should appear
    // after saving.
    if (!answer)
        return Err(prlServerErrorOr(answer.error(), fixed));
    if (!answer->data.isObject())
        return sent;
    Result<employee::CommissionTier> tier = employee::CommissionTier::fromJson(answer->data.toObject());
    return tier ? tier : Result<employee::CommissionTier>(sent);
}

} // namespace

QCoro::Task<Result<employee::CommissionTier>> PayrollRepository::createCommissionTier(employee::CommissionTier tier,
                                                                                     KeyedWrite write)
{
    RequestOptions options = prlTierRequest(QStringLiteral("POST"), QStringLiteral("/hr/commissions/tiers"), tier);
    // request() takes its options complete, so the key is put on them here, where post() is given
    // write.options() instead.
    setRepeatKey(options, write.key);
    auto task = m_client->request(std::move(options));
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        write.noteFailure(answer.error());
    // The tier was only read while building the request, so it is still whole and can serve as the
    // fallback.
    co_return prlReadStoredTier(answer, QStringLiteral("Failed to create tier"), tier);
}

QCoro::Task<Result<employee::CommissionTier>> PayrollRepository::updateCommissionTier(qint64 id, employee::CommissionTier tier,
                                                                                     KeyedWrite write)
{
    RequestOptions options = prlTierRequest(QStringLiteral("PUT"), prlTierPath(id), tier);
    auto task = m_client->request(std::move(options));
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        write.noteFailure(answer.error());
    // Set after the request was built, so the body goes out as the caller gave it, while the
    // fallback carries the right id: updating id 7 with a tier whose id is 0 returns 7 even when
    // the answer has no body.
    tier.id = id;
    co_return prlReadStoredTier(answer, QStringLiteral("Failed to update tier"), tier);
}

QCoro::Task<VoidResult> PayrollRepository::deleteCommissionTier(qint64 id, KeyedWrite write)
{
    const QString path = prlTierPath(id);
    auto task = m_client->del(path);
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        write.noteFailure(answer.error());
        // A refusal shows the server's text if there is one, else the fixed words. Success carries
        // no value, and the body of the answer is not looked at.
        co_return Err(prlServerErrorOr(answer.error(), QStringLiteral("Failed to delete tier")));
    }
    co_return VoidResult();
}
