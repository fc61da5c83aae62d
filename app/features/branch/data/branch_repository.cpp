/*
 * Loads and changes branches through the server and mirrors the results in a local table. A list
 * load tries the server first, upserts what it got and returns it; if the request, the shape of
 * the answer or the local write fails, it reads the local table instead and marks the result as a
 * local copy. Writes have no such fallback: they go to the server first, and the table is touched
 * only after it has accepted. Create and both updates share storeAnswer(), which turns the reply
 * into a row and a returned branch. Errors travel as text with a prefix for each operation.
 */
#include "features/branch/data/branch_repository.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/http_error_text.h"
#include "core/network/network_providers.h"
#include "core/utils/clock.h"

const Provider<std::shared_ptr<BranchRepository>> branchRepositoryProvider(
    QStringLiteral("branchRepositoryProvider"), [](Ref& ref) {
        auto repository = std::make_shared<BranchRepository>(ref.read(dioProvider), ref.read(databaseProvider));
        // The scope is set before the repository is handed out, so that its first local read is
        // already limited to the signed-in store.
        repository->setStoreScope(sessionStoreScope(ref.container()));
        return repository;
    });

namespace {

// These prefixes mark the operation, not the cause: the create prefix, for instance, also precedes
// a refusal by the server. The load prefix is used only when the local read fails.
const QString kLoadFailed = QStringLiteral("Offline load failed: ");
const QString kCreateFailed = QStringLiteral("Offline creation not supported for Branches yet: ");
const QString kUpdateFailed = QStringLiteral("Offline update not supported: ");
const QString kDeleteFailed = QStringLiteral("Offline delete not supported: ");
const QString kVerifyFailed = QStringLiteral("Verification failed: ");

// The local row of a branch; created_at only for a branch just created.
BranchesCompanion toCompanion(const Branch& b, const QDateTime& now, bool created)
{
    BranchesCompanion c{
        .id = b.id(),
        .storeId = b.storeId(),
        .name = b.name(),
        .address = b.address(),
        .phone = b.phone(),
        .taxPpn = b.taxPpn(),
        .isPpnEnabled = b.isPpnEnabled(),
        .taxPb1 = b.taxPb1(),
        .isPb1Enabled = b.isPb1Enabled(),
        .serviceFee = b.serviceFee(),
        .isServiceFeeEnabled = b.isServiceFeeEnabled(),
        .isTableManagementEnabled = b.isTableManagementEnabled(),
        .isShiftEnabled = b.isShiftEnabled(),
        .isKitchenDisplayEnabled = b.isKitchenDisplayEnabled(),
        .isCommissionOverride = b.isCommissionOverride(),
        .commissionRate = b.commissionRate(),
        .email = b.email(),
        .isEmailVerified = b.isEmailVerified(),
        .updatedAt = now,
        .mapAreaSize = b.mapAreaSize(),
        .mapGridSize = b.mapGridSize(),
        .latitude = b.latitude(),
        .longitude = b.longitude(),
        .attendanceRadius = b.attendanceRadius(),
    };
    // For list loads and updates createdAt is left unset here, because the time of this write is
    // not when the branch was made.
    if (created)
        c.createdAt = now;
    return c;
}

// Columns that may be empty in the row get the same fallbacks as BranchFields: switches off, map
// 2000 by 20, position and radius 0.
Branch fromRow(const Branche& r)
{
    return Branch(BranchFields{
        .id = r.id(),
        .storeId = r.storeId(),
        .name = r.name(),
        .address = r.address(),
        .phone = r.phone(),
        .taxPpn = r.taxPpn(),
        .isPpnEnabled = r.isPpnEnabled(),
        .taxPb1 = r.taxPb1(),
        .isPb1Enabled = r.isPb1Enabled(),
        .serviceFee = r.serviceFee(),
        .isServiceFeeEnabled = r.isServiceFeeEnabled(),
        .isTableManagementEnabled = r.isTableManagementEnabled().value_or(false),
        .isShiftEnabled = r.isShiftEnabled().value_or(false),
        .isKitchenDisplayEnabled = r.isKitchenDisplayEnabled().value_or(false),
        .isCommissionOverride = r.isCommissionOverride(),
        .commissionRate = r.commissionRate(),
        .email = r.email(),
        .isEmailVerified = r.isEmailVerified(),
        .mapAreaSize = r.mapAreaSize().value_or(2000),
        .mapGridSize = r.mapGridSize().value_or(20),
        .latitude = r.latitude().value_or(0),
        .longitude = r.longitude().value_or(0),
        .attendanceRadius = r.attendanceRadius().value_or(0),
    });
}

// The answer must be one branch object; anything else is a failed exchange, not a branch 0.
Result<Branch> branchFromAnswer(const HttpResponse& response)
{
    // The text carries no prefix, since the caller puts its own in front.
    if (!response.data.isObject())
        return Err(QStringLiteral("the answer is not a branch object"));
    return Branch::fromJson(response.data.toObject());
}

// One transaction of upserts. Not a coroutine itself: the rows move into the job, so no copy
// lives in a coroutine frame.
QCoro::Task<VoidResult> upsert(AppDatabase& db, QList<BranchesCompanion> rows)
{
    // The job keeps a pointer into the database object, so the caller must keep the database alive
    // until the task finishes.
    const database::BranchesTable* table = &db.branches();
    return db.transaction([table, rows = std::move(rows)](database::Transaction& tx) -> VoidResult {
        for (const BranchesCompanion& row : rows) {
            const auto written = tx.insertOnConflictUpdate(*table, row);
            // The first row that fails ends the job with its error, and the rows after it are not
            // tried.
            if (!written)
                return Err(written.error());
        }
        return {};
    });
}

// A 2xx whose body names no branch (empty, or an object without an id) still means the server
// took the write: calling it a failure would invite a second create.
bool answerNamesABranch(const HttpResponse& response)
{
    // The id must be a JSON number above 0: {"id": 7} passes, while {"id": "7"}, {"id": 0} and
    // {"id": 7.5} do not, the last because toInteger falls back to 0 for a fraction.
    return response.data.isObject() && response.data.toObject().value(QLatin1String("id")).isDouble()
           && response.data.toObject().value(QLatin1String("id")).toInteger(0) > 0;
}

// What was sent, as the branch the caller gets back when the answer does not say.
Branch sentBranch(qint64 id, const BranchInput& in)
{
    // Empty text becomes an absent value, the reverse of BranchInput::fromBranch, which turns an
    // absent value into empty text.
    const auto optionalText = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
    return Branch(BranchFields{
        .id = id,
        .name = in.name,
        .address = optionalText(in.address),
        .phone = optionalText(in.phone),
        .taxPpn = in.taxPpn,
        .isPpnEnabled = in.isPpnEnabled,
        .taxPb1 = in.taxPb1,
        .isPb1Enabled = in.isPb1Enabled,
        .serviceFee = in.serviceFee,
        .isServiceFeeEnabled = in.isServiceFeeEnabled,
        .isTableManagementEnabled = in.isTableManagementEnabled,
        .isShiftEnabled = in.isShiftEnabled,
        .isKitchenDisplayEnabled = in.isKitchenDisplayEnabled,
        .isCommissionOverride = in.isCommissionOverride,
        .commissionRate = in.commissionRate,
        .email = optionalText(in.email),
        .mapAreaSize = in.mapAreaSize,
        .mapGridSize = in.mapGridSize,
        .latitude = in.latitude,
        .longitude = in.longitude,
        .attendanceRadius = in.attendanceRadius,
    });
}

// The branch a create or update answered with, written to the local table; every failure is
// prefixed with `failure`. With `sent`, a 2xx that names no branch is a success: `sent` comes
// back and the local row waits for the next list load rather than take a made-up branch.
QCoro::Task<Result<Branch>> storeAnswer(std::shared_ptr<AppDatabase> db, QCoro::Task<HttpResult> request,
                                        QString failure, bool created, std::optional<Branch> sent = std::nullopt)
{
    // The database pointer is a parameter held by value, so it stays valid in this coroutine
    // across each wait.
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(prefixedHttpErrorText(failure, answer.error()));
    // This test comes before parsing, because parsing never fails on an object: {} would turn into
    // a branch with id 0 named "Unknown".
    if (sent && !answerNamesABranch(*answer))
        co_return *sent;
    Result<Branch> branch = branchFromAnswer(*answer);
    if (!branch)
        co_return Err(failure + branch.error());
    QList<BranchesCompanion> rows;
    // The row is built from the server's answer rather than from what was sent, so values the
    // server adjusted are the ones kept.
    rows.append(toCompanion(*branch, appClock().now(), created));
    QCoro::Task<VoidResult> writing = upsert(*db, std::move(rows));
    const VoidResult written = co_await writing;
    if (!written)
        co_return Err(failure + written.error());
    co_return branch;
}

} // namespace

// The id, the store and the verified mark are left behind, as they are not part of what a form
// sends. Absent address, phone and email become empty text.
BranchInput BranchInput::fromBranch(const Branch& b)
{
    return BranchInput{
        .name = b.name(),
        .address = b.address().value_or(QString()),
        .phone = b.phone().value_or(QString()),
        .email = b.email().value_or(QString()),
        .taxPpn = b.taxPpn(),
        .isPpnEnabled = b.isPpnEnabled(),
        .taxPb1 = b.taxPb1(),
        .isPb1Enabled = b.isPb1Enabled(),
        .serviceFee = b.serviceFee(),
        .isServiceFeeEnabled = b.isServiceFeeEnabled(),
        .isTableManagementEnabled = b.isTableManagementEnabled(),
        .isShiftEnabled = b.isShiftEnabled(),
        .isKitchenDisplayEnabled = b.isKitchenDisplayEnabled(),
        .isCommissionOverride = b.isCommissionOverride(),
        .commissionRate = b.commissionRate(),
        .mapAreaSize = b.mapAreaSize(),
        .mapGridSize = b.mapGridSize(),
        .latitude = b.latitude(),
        .longitude = b.longitude(),
        .attendanceRadius = b.attendanceRadius(),
    };
}

// Cleared text goes out as "" and not as null. No id is included; an update names its branch in
// the path.
QJsonObject BranchInput::toJson() const
{
    // QJsonObject keeps its keys sorted; the order only matters to readers of the log.
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("address"), address},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("email"), email},
        {QStringLiteral("tax_ppn"), taxPpn},
        {QStringLiteral("is_ppn_enabled"), isPpnEnabled},
        {QStringLiteral("tax_pb1"), taxPb1},
        {QStringLiteral("is_pb1_enabled"), isPb1Enabled},
        {QStringLiteral("service_fee"), serviceFee},
        {QStringLiteral("is_service_fee_enabled"), isServiceFeeEnabled},
        {QStringLiteral("is_table_management_enabled"), isTableManagementEnabled},
        {QStringLiteral("is_shift_enabled"), isShiftEnabled},
        {QStringLiteral("is_kitchen_display_enabled"), isKitchenDisplayEnabled},
        {QStringLiteral("is_commission_override"), isCommissionOverride},
        {QStringLiteral("commission_rate"), commissionRate},
        {QStringLiteral("map_area_size"), mapAreaSize},
        {QStringLiteral("map_grid_size"), mapGridSize},
        {QStringLiteral("latitude"), latitude},
        {QStringLiteral("longitude"), longitude},
        {QStringLiteral("attendance_radius"), attendanceRadius},
    };
}

// Restores an input from JSON, field by field, over a default one.
BranchInput BranchInput::fromJson(const QJsonObject& o)
{
    BranchInput in;
    // Each helper passes the field's current value as the fallback, so a missing key or a value of
    // the wrong type leaves the default alone. A map_area_size of "3000", being text, changes
    // nothing.
    const auto text = [&](const char* key, QString& to) { to = o.value(QLatin1String(key)).toString(to); };
    const auto number = [&](const char* key, double& to) { to = o.value(QLatin1String(key)).toDouble(to); };
    const auto flag = [&](const char* key, bool& to) { to = o.value(QLatin1String(key)).toBool(to); };
    text("name", in.name);
    text("address", in.address);
    text("phone", in.phone);
    text("email", in.email);
    number("tax_ppn", in.taxPpn);
    flag("is_ppn_enabled", in.isPpnEnabled);
    number("tax_pb1", in.taxPb1);
    flag("is_pb1_enabled", in.isPb1Enabled);
    number("service_fee", in.serviceFee);
    flag("is_service_fee_enabled", in.isServiceFeeEnabled);
    flag("is_table_management_enabled", in.isTableManagementEnabled);
    flag("is_shift_enabled", in.isShiftEnabled);
    flag("is_kitchen_display_enabled", in.isKitchenDisplayEnabled);
    flag("is_commission_override", in.isCommissionOverride);
    number("commission_rate", in.commissionRate);
    number("map_area_size", in.mapAreaSize);
    number("map_grid_size", in.mapGridSize);
    number("latitude", in.latitude);
    number("longitude", in.longitude);
    number("attendance_radius", in.attendanceRadius);
    return in;
}

BranchRepository::BranchRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> database)
    : m_client(std::move(client)), m_db(std::move(database))
{
}

// Drops the marks that tell where the list came from; callers that must know use loadBranches().
QCoro::Task<Result<QList<Branch>>> BranchRepository::getBranches()
{
    BranchListLoad load = co_await loadBranches();
    co_return std::move(load.branches);
}

QCoro::Task<BranchListLoad> BranchRepository::loadBranches()
{
    BranchListLoad load;
    QCoro::Task<HttpResult> request = m_client->get(QString::fromLatin1("/branches"));
    const HttpResult answer = co_await request;
    if (answer) {
        QList<Branch> branches;
        // toArray() gives an empty array for anything that is not one, so the type is checked
        // separately. A real [] is a valid answer and returns an empty list without looking at the
        // local table.
        bool wellFormed = answer->data.isArray();
        const QJsonArray items = answer->data.toArray();
        for (const QJsonValue& item : items) {
            if (!item.isObject()) {
                // One item that is not an object rejects the whole answer, so a partial list is
                // neither stored nor returned.
                wellFormed = false;
                break;
            }
            branches.append(Branch::fromJson(item.toObject()));
        }
        if (wellFormed) {
            // One time is taken for the whole batch, so its rows share the same updatedAt.
            const QDateTime now = appClock().now();
            QList<BranchesCompanion> rows;
            rows.reserve(branches.size());
            for (const Branch& b : std::as_const(branches))
                rows.append(toCompanion(b, now, false));
            QCoro::Task<VoidResult> writing = upsert(*m_db, std::move(rows));
            const VoidResult written = co_await writing;
            // Only a stored list is returned as the server's. If the write failed, control falls
            // through to the local read.
            if (written) {
                load.branches = std::move(branches);
                co_return load;
            }
        }
    } else {
        // Set from the kind of error, so that a caller can tell a lost connection from a failed
        // request. Both still go on to the local copy.
        load.serverUnreachable = answer.error().isOffline();
    }

    // Marked before the read, so it holds even when the read fails and the load carries an error.
    load.fromLocalCopy = true;
    // The copy keeps the branches of every store signed in here: the signed-in store's only.
    const database::BranchesTable& table = m_db->branches();
    auto select = m_db->select(table);
    if (const std::optional<qint64> store = scopedStore(m_storeScope))
        select.where(table.storeId.eq(*store));
    QCoro::Task<Result<QList<Branche>>> reading = select.get();
    const Result<QList<Branche>> rows = co_await reading;
    if (!rows) {
        load.branches = Err(kLoadFailed + rows.error());
        co_return load;
    }
    QList<Branch> local;
    local.reserve(rows->size());
    for (const Branche& row : *rows)
        local.append(fromRow(row));
    load.branches = std::move(local);
    co_return load;
}

// Finds the branch by loading the full list and searching it, so a successful call also refreshes
// the local rows of all the branches received.
QCoro::Task<Result<Branch>> BranchRepository::getServerBranch(qint64 id)
{
    QCoro::Task<BranchListLoad> loading = loadBranches();
    const BranchListLoad load = co_await loading;
    // An error here means that the server's list and the local read both failed.
    if (!load.branches)
        co_return Err(load.branches.error());
    // A local copy is refused even if it holds the id, because it cannot show what the server has
    // now.
    if (load.fromLocalCopy)
        co_return Err(QStringLiteral("head office cannot be reached"));
    for (const Branch& b : *load.branches)
        if (b.id() == id)
            co_return b;
    co_return Err(QStringLiteral("the branch is no longer at head office"));
}

QCoro::Task<Result<Branch>> BranchRepository::createBranch(BranchInput input, KeyedWrite write)
{
    // New branches start with the standard map whatever the caller passed: 3000 by 50 goes out as
    // 2000 by 20. This is set before the body is built, so the body and the fallback branch below
    // agree.
    input.mapAreaSize = 2000;
    input.mapGridSize = 20;
    const QJsonValue body(input.toJson());
    QCoro::Task<HttpResult> request = m_client->post(QString::fromLatin1("/branches"), body, write.options());
    // The id is the server's to assign, so a caller gets id 0 back when the answer names no
    // branch.
    co_return co_await storeAnswer(m_db, std::move(request), kCreateFailed, true, sentBranch(0, input));
}

QCoro::Task<Result<Branch>> BranchRepository::updateBranch(qint64 id, BranchInput input)
{
    const QJsonValue body(input.toJson());
    const QString path = QString::fromLatin1("/branches/%1").arg(id);
    QCoro::Task<HttpResult> request = m_client->put(path, body);
    // Here the id is known, so the fallback branch carries it even when the answer is empty.
    co_return co_await storeAnswer(m_db, std::move(request), kUpdateFailed, false, sentBranch(id, input));
}

// Sends only the two map keys, leaving the other settings out of the request.
QCoro::Task<Result<Branch>> BranchRepository::updateMapSize(qint64 id, double mapAreaSize, double mapGridSize)
{
    QJsonObject object;
    object.insert(QStringLiteral("map_area_size"), mapAreaSize);
    object.insert(QStringLiteral("map_grid_size"), mapGridSize);
    const QJsonValue body(object);
    const QString path = QString::fromLatin1("/branches/%1").arg(id);
    QCoro::Task<HttpResult> request = m_client->put(path, body);
    // No fallback branch is given, since two numbers cannot describe a whole one; an answer that
    // is not an object is therefore a failure.
    co_return co_await storeAnswer(m_db, std::move(request), kUpdateFailed, false);
}

QCoro::Task<Result<bool>> BranchRepository::deleteBranch(qint64 id, KeyedWrite write)
{
    const QString path = QString::fromLatin1("/branches/%1").arg(id);
    QCoro::Task<HttpResult> request = m_client->del(path);
    const HttpResult answer = co_await request;
    if (!answer) {
        // The failure is reported to the write before returning, and the local row stays, so the
        // branch still appears in local loads.
        write.noteFailure(answer.error());
        co_return Err(prefixedHttpErrorText(kDeleteFailed, answer.error()));
    }
    const database::BranchesTable& table = m_db->branches();
    // The local row goes only after the server has agreed. The number of deleted rows is not
    // examined, so a branch that was never stored locally also ends in true.
    QCoro::Task<Result<qint64>> deleting = m_db->deleteWhere(table, table.id.eq(id));
    const Result<qint64> deleted = co_await deleting;
    if (!deleted)
        co_return Err(kDeleteFailed + deleted.error());
    co_return true;
}

// Success depends on the request alone and the answer's body is not read. The local row is not
// touched here; its verified mark changes when a later answer containing the branch is stored.
QCoro::Task<Result<bool>> BranchRepository::verifyEmail(QString code)
{
    QJsonObject object;
    object.insert(QStringLiteral("token"), code);
    const QJsonValue body(object);
    QCoro::Task<HttpResult> request = m_client->post(QString::fromLatin1("/branches/verify-email"), body);
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(prefixedHttpErrorText(kVerifyFailed, answer.error()));
    co_return true;
}
