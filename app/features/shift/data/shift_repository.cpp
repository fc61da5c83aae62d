#include "features/shift/data/shift_repository.h"

#include <QDebug>
#include <QJsonValue>
#include <QUrlQuery>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/utils/clock.h"
#include "features/shift/providers/shift_providers.h"

const Provider<std::shared_ptr<ShiftRepository>> shiftRepositoryProvider("shiftRepositoryProvider", [](Ref& ref) {
    auto repository = std::make_shared<ShiftRepository>(ref.read(databaseProvider), ref.read(dioProvider));
    // The main screen's gate follows every answer that shows no open shift, not only its own read.
    ProviderContainer* container = &ref.container();
    repository->setNoOpenShiftListener([container, alive = container->aliveFlag()] {
        if (*alive)
            noteNoOpenShift(*container);
    });
    return repository;
});

namespace {

RequestOptions shiftBearer(const QString& token)
{
    RequestOptions options;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    return options;
}

// The answer's "error" text when its body is an object carrying one, else the fallback.
QString shiftErrorText(const HttpError& error, const QString& fallback)
{
    if (error.response && error.response->data.isObject()) {
        const QJsonValue text = error.response->data.toObject().value(QStringLiteral("error"));
        if (text.isString())
            return text.toString();
    }
    return fallback;
}

// No answer at all, or the back office (or the gateway in front of it) failing: the server is
// out of reach. A 4xx is an answer about this user and is taken as it stands.
bool isUnreachable(const HttpError& error)
{
    return !error.response || error.isOffline() || error.statusCode() >= 500;
}

// The shift a 2xx answer carries; none (logged) when its body is not a readable shift record.
std::optional<ShiftModel> confirmedShift(const HttpResponse& answer, const char* what)
{
    if (!answer.data.isObject()) {
        qWarning().noquote() << QStringLiteral("The shift %1 answer is not a JSON object").arg(QLatin1String(what));
        return std::nullopt;
    }
    Result<ShiftModel> shift = ShiftModel::fromJson(answer.data.toObject());
    if (!shift) {
        qWarning().noquote() << QStringLiteral("The shift %1 answer is unreadable: ").arg(QLatin1String(what)) + shift.error();
        return std::nullopt;
    }
    return std::move(*shift);
}

ShiftModel shiftOfRow(const database::Shift& row)
{
    ShiftModelFields f;
    f.id = row.id();
    f.branchId = row.branchId();
    f.userId = row.userId();
    f.startTime = row.startTime();
    f.endTime = row.endTime();
    f.startCash = row.startCash();
    f.endCash = row.endCash();
    f.expectedCash = row.expectedCash();
    f.difference = row.difference();
    f.status = row.status();
    f.note = row.note();
    return ShiftModel(std::move(f));
}

} // namespace

ShiftRepository::ShiftRepository(std::shared_ptr<AppDatabase> db, std::shared_ptr<HttpClient> client)
    : m_db(std::move(db)), m_client(std::move(client))
{
}

QCoro::Task<VoidResult> ShiftRepository::mirror(ShiftModel shift)
{
    database::ShiftsCompanion row;
    row.id = shift.id();
    row.branchId = shift.branchId();
    row.userId = shift.userId();
    row.startTime = shift.startTime();
    row.startCash = shift.startCash();
    row.status = shift.status();
    row.note = shift.note();
    // A row of the same id is replaced whole: its closing columns go back to their defaults.
    QCoro::Task<Result<qint64>> writing = m_db->insert(m_db->shifts(), row, database::InsertMode::InsertOrReplace);
    const Result<qint64> written = co_await std::move(writing);
    if (!written)
        co_return Err(written.error());
    co_return VoidResult{};
}

QCoro::Task<VoidResult> ShiftRepository::closeLocalOpenShifts(qint64 userId, std::optional<qint64> exceptId)
{
    const auto& s = m_db->shifts();
    database::ShiftsCompanion closed;
    closed.status = QStringLiteral("closed");
    closed.endTime = appClock().now();
    database::Expr which = s.userId.eq(userId) && s.status.eq(QStringLiteral("open"));
    if (exceptId)
        which = which && s.id.ne(*exceptId);
    QCoro::Task<Result<qint64>> updating = m_db->update(s, closed, which);
    const Result<qint64> updated = co_await std::move(updating);
    if (!updated)
        co_return Err(updated.error());
    co_return VoidResult{};
}

QCoro::Task<Result<std::optional<ShiftModel>>> ShiftRepository::localOpenShift(qint64 userId)
{
    const auto& s = m_db->shifts();
    QCoro::Task<Result<std::optional<database::Shift>>> reading =
        m_db->select(s)
            .where(s.userId.eq(userId) && s.status.eq(QStringLiteral("open")))
            .orderBy({s.startTime.desc(), s.id.desc()})
            .limit(1)
            .getSingleOrNull();
    const Result<std::optional<database::Shift>> row = co_await std::move(reading);
    if (!row)
        co_return Err(row.error());
    if (!*row)
        co_return std::optional<ShiftModel>{};
    co_return std::optional<ShiftModel>(shiftOfRow(**row));
}

QCoro::Task<Result<std::optional<QJsonObject>>> ShiftRepository::getCurrentShift(QString token,
                                                                                 std::optional<qint64> userId)
{
    std::shared_ptr<HttpClient> client = m_client;
    QCoro::Task<HttpResult> request = client->get(QStringLiteral("/shifts/current"), QUrlQuery(), shiftBearer(token));
    const HttpResult answer = co_await std::move(request);
    if (!answer) {
        const HttpError& error = answer.error();
        if (userId && isUnreachable(error)) {
            QCoro::Task<Result<std::optional<ShiftModel>>> looking = localOpenShift(*userId);
            const Result<std::optional<ShiftModel>> local = co_await std::move(looking);
            if (!local)
                co_return Err(QStringLiteral("Network failed and local check failed: ") + local.error());
            if (*local)
                co_return std::optional<QJsonObject>(QJsonObject{{QStringLiteral("shift"), (*local)->toJson()}});
        }
        co_return Err(shiftErrorText(error, QStringLiteral("Failed to get current shift (Offline)")));
    }
    const bool noBody = answer->body.trimmed().isEmpty();
    if (!noBody && !answer->data.isObject())
        co_return Err(QStringLiteral("The current shift answer is not a JSON object"));
    const QJsonObject body = noBody ? QJsonObject() : answer->data.toObject();
    const QJsonValue shift = body.value(QStringLiteral("shift"));
    // No shift in the answer (null, no key, no body at all) reads as "none open" everywhere, so the
    // mirror closes the user's rows too: offline, the gate must not sell on a shift closed here.
    if (!shift.isObject() && userId) {
        // The back office knows no open shift of this user (closed on another till, say): the
        // mirror must not keep one open for the offline gate.
        QCoro::Task<VoidResult> closing = closeLocalOpenShifts(*userId, std::nullopt);
        const VoidResult closed = co_await std::move(closing);
        if (!closed)
            qWarning().noquote() << "Closing the mirrored shifts failed: " + closed.error();
        if (m_noOpenShift)
            m_noOpenShift();
    }
    if (shift.isObject()) {
        // The mirror is a convenience: a record it cannot read or write leaves the answer as it is.
        const Result<ShiftModel> model = ShiftModel::fromJson(shift.toObject());
        if (model) {
            QCoro::Task<VoidResult> storing = mirror(*model);
            const VoidResult stored = co_await std::move(storing);
            if (!stored)
                qWarning().noquote() << "Shift mirror write failed: " + stored.error();
            // Any other shift of the user still open here was closed elsewhere.
            QCoro::Task<VoidResult> closing = closeLocalOpenShifts(model->userId(), model->id());
            const VoidResult closed = co_await std::move(closing);
            if (!closed)
                qWarning().noquote() << "Closing the mirrored shifts failed: " + closed.error();
        }
    }
    if (noBody)
        co_return std::optional<QJsonObject>{};
    co_return std::optional<QJsonObject>(body);
}

QCoro::Task<Result<std::optional<ShiftModel>>> ShiftRepository::startShift(QString token, double startCash,
                                                                          QString note)
{
    std::shared_ptr<HttpClient> client = m_client;
    const QJsonValue payload(QJsonObject{{QStringLiteral("start_cash"), startCash}, {QStringLiteral("note"), note}});
    QCoro::Task<HttpResult> request = client->post(QStringLiteral("/shifts/start"), payload, shiftBearer(token));
    const HttpResult answer = co_await std::move(request);
    if (!answer)
        co_return Err(shiftErrorText(answer.error(), QStringLiteral("Failed to start shift")));
    // The back office opened it: a record this till cannot read or store changes nothing of that.
    const std::optional<ShiftModel> shift = confirmedShift(*answer, "start");
    if (!shift)
        co_return std::optional<ShiftModel>{};
    QCoro::Task<VoidResult> storing = mirror(*shift);
    const VoidResult stored = co_await std::move(storing);
    if (!stored)
        qWarning().noquote() << "Shift mirror write after opening failed: " + stored.error();
    co_return shift;
}

QCoro::Task<Result<std::optional<ShiftModel>>> ShiftRepository::endShift(QString token, double endCash, QString note)
{
    std::shared_ptr<HttpClient> client = m_client;
    const QJsonValue payload(QJsonObject{{QStringLiteral("end_cash"), endCash}, {QStringLiteral("note"), note}});
    QCoro::Task<HttpResult> request = client->post(QStringLiteral("/shifts/end"), payload, shiftBearer(token));
    const HttpResult answer = co_await std::move(request);
    if (!answer)
        co_return Err(shiftErrorText(answer.error(), QStringLiteral("Failed to end shift")));
    const std::optional<ShiftModel> shift = confirmedShift(*answer, "end");
    if (!shift)
        co_return std::optional<ShiftModel>{};
    database::ShiftsCompanion closed;
    closed.endTime = shift->endTime();
    closed.endCash = shift->endCash();
    closed.expectedCash = shift->expectedCash();
    closed.difference = shift->difference();
    closed.status = shift->status();
    closed.note = shift->note();
    const auto& s = m_db->shifts();
    QCoro::Task<Result<qint64>> updating = m_db->update(s, closed, s.id.eq(shift->id()));
    const Result<qint64> updated = co_await std::move(updating);
    // The back office closed the shift; only the local mirror lags, and the next read mends it.
    if (!updated)
        qWarning().noquote() << "Shift mirror update after closing failed: " + updated.error();
    co_return shift;
}
