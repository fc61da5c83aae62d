/*
 * Reads and writes a branch's tables and floors over HTTP and keeps a copy of them in the local
 * database. A list read asks the server first, mirrors the answer into the database, and falls
 * back to the stored rows when one of those steps fails. Creates and updates build a JSON body and
 * pass the pending request to storeTableAnswer, which serves both repositories and turns the
 * answer into a model and a local row. Deletes reach the server before the local row goes. The
 * getServer methods bypass the copy, so an edit can be compared with the server's current values.
 */
#include "features/table/data/table_repository.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/http_error_text.h"
#include "core/network/network_providers.h"
#include "core/utils/clock.h"

// The client and database come from the same two providers that floorRepositoryProvider uses,
// looked up when the builder runs.
const Provider<std::shared_ptr<TableRepository>> tableRepositoryProvider(
    QStringLiteral("tableRepositoryProvider"), [](Ref& ref) {
        return std::make_shared<TableRepository>(ref.read(dioProvider), ref.read(databaseProvider));
    });

const Provider<std::shared_ptr<FloorRepository>> floorRepositoryProvider(
    QStringLiteral("floorRepositoryProvider"), [](Ref& ref) {
        return std::make_shared<FloorRepository>(ref.read(dioProvider), ref.read(databaseProvider));
    });

namespace {

// Shared by getTables and getFloors. It goes in front of the database's error, so it is seen when
// both the server path and the local read have failed. The texts end in a colon and a space
// because the cause is appended directly.
const QString kTableListLoadFailed = QStringLiteral("Offline load failed: ");
const QString kTableCreateFailed = QStringLiteral("Offline creation not supported: ");
const QString kTableUpdateFailed = QStringLiteral("Offline update not supported: ");
const QString kTableDeleteFailed = QStringLiteral("Offline delete not supported: ");
const QString kFloorCreateFailed = QStringLiteral("Failed to create floor: ");
const QString kFloorUpdateFailed = QStringLiteral("Failed to update floor: ");
const QString kFloorDeleteFailed = QStringLiteral("Failed to delete floor: ");

RequestOptions tableAuthOptions(const QString& token)
{
    RequestOptions options;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    return options;
}

// Shared by the list mirror and by storeTableAnswer, which receives it as a function pointer, so
// its signature must stay in step with floorLocalRow. createdAt is assigned for a new record only;
// a list refresh or an update passes no creation time and sets just updatedAt.
RestaurantTablesCompanion tableLocalRow(const TableModel& t, const QDateTime& now, bool created)
{
    RestaurantTablesCompanion c{
        .id = t.id(),
        .branchId = t.branchId(),
        .name = t.name(),
        .section = t.section(),
        .capacity = t.capacity(),
        .isAvailable = t.isAvailable(),
        .posX = t.posX(),
        .posY = t.posY(),
        .width = t.width(),
        .height = t.height(),
        .shape = t.shape(),
        .rotation = t.rotation(),
        .type = t.type(),
        .floorId = t.floorId(),
        .updatedAt = now,
    };
    if (created)
        c.createdAt = now;
    return c;
}

// The floor counterpart of tableLocalRow, with the same parameter order because storeTableAnswer
// calls either one as makeRow(model, now, created).
FloorsCompanion floorLocalRow(const FloorModel& f, const QDateTime& now, bool created)
{
    FloorsCompanion c{.id = f.id(), .branchId = f.branchId(), .name = f.name(), .level = f.level(), .updatedAt = now};
    if (created)
        c.createdAt = now;
    return c;
}

// Position, size, shape and rotation may be null in the local table. The fallbacks are the
// defaults of TableFields, so a row without them reads like an item the server sent bare: at (0,
// 0), 60 by 60, a rectangle, not rotated. Keep the two sets of values equal, or the same item
// would look different offline.
TableModel tableFromLocalRow(const RestaurantTable& r)
{
    return TableModel(TableFields{
        .id = r.id(),
        .branchId = r.branchId(),
        .name = r.name(),
        .section = r.section(),
        .capacity = r.capacity(),
        .isAvailable = r.isAvailable(),
        .posX = r.posX().value_or(0),
        .posY = r.posY().value_or(0),
        .width = r.width().value_or(60),
        .height = r.height().value_or(60),
        .shape = r.shape().value_or(QStringLiteral("rectangle")),
        .rotation = r.rotation().value_or(0),
        .type = r.type(),
        .floorId = r.floorId(),
    });
}

// Guards the fromJson functions, which take a QJsonObject: QJsonValue::toObject() gives an empty
// object for an array or a text, and the error would then speak of missing fields instead of the
// wrong kind of answer.
template <class T, class Read>
Result<T> readTableObject(const QJsonValue& data, Read read)
{
    if (!data.isObject())
        return Err(QStringLiteral("the answer is not an object"));
    return read(data.toObject());
}

// The branch's rows replaced by the server's list in one transaction: upserts in list order, and
// rows the server no longer lists removed, so an item deleted elsewhere does not come back offline.
// A list with records that could not be read removes nothing: their local copies stay.
template <class Table, class Companion>
QCoro::Task<VoidResult> mirrorBranchRows(AppDatabase& db, const Table* table, qint64 branchId, QList<Companion> rows,
                               QList<qint64> ids, bool whole)
{
    // The rows and ids are moved into the lambda, so the work owns its data and does not depend on
    // the caller's lists. An Err returned from the lambda is how a failed step is reported to the
    // transaction.
    return db.transaction([table, branchId, rows = std::move(rows), ids = std::move(ids), whole](database::Transaction& tx) -> VoidResult {
        for (const Companion& row : rows) {
            const auto written = tx.insertOnConflictUpdate(*table, row);
            if (!written)
                return Err(written.error());
        }
        // whole is false when the answer held records that could not be read. Their ids are
        // missing from ids, so the delete below would take their local rows for items that were
        // removed on the server.
        if (!whole)
            return {};
        // The branch condition confines the removal to the list that was fetched; without it, the
        // rows of other branches would go too, as their ids are not in ids. Example: the copy
        // holds 1, 2 and 3 for this branch and the server lists 1 and 3, so 1 and 3 are upserted
        // and 2 is deleted.
        const auto removed = tx.deleteWhere(*table, table->branchId.eq(branchId) && table->id.notIn(ids));
        if (!removed)
            return Err(removed.error());
        return {};
    });
}

} // namespace

// Leaves out id, branch and floor, which travel separately. The initializers follow the
// declaration order of TableInput, as C++ requires of designated initializers: there capacity
// comes before section, while in TableFields it comes after.
TableInput TableInput::fromTable(const TableModel& t)
{
    return TableInput{.name = t.name(),
                      .capacity = t.capacity(),
                      .section = t.section(),
                      .isAvailable = t.isAvailable(),
                      .posX = t.posX(),
                      .posY = t.posY(),
                      .width = t.width(),
                      .height = t.height(),
                      .shape = t.shape(),
                      .rotation = t.rotation(),
                      .type = t.type()};
}

TableRepository::TableRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> database)
    : m_client(std::move(client)), m_db(std::move(database))
{
}

// Three outcomes lead to the local rows: a failed request, an answer that is not a readable list,
// and a failed mirror write. The cause of the fallback is not passed on; an Err from here means
// that the local read failed as well. The token is taken by value because the coroutine may resume
// after the caller's own string is gone.
QCoro::Task<Result<RecordList<TableModel>>> TableRepository::getTables(QString token, qint64 branchId)
{
    const QString path = QStringLiteral("/branches/%1/tables").arg(branchId);
    QCoro::Task<HttpResult> request = m_client->get(path, {}, tableAuthOptions(token));
    const HttpResult answer = co_await request;
    if (answer) {
        Result<RecordList<TableModel>> list = readRecordAnswer<TableModel>(answer->data, QStringLiteral("Tables"));
        if (list) {
            // One time for the whole list, so the rows of a refresh share the same updatedAt.
            const QDateTime now = appClock().now();
            QList<RestaurantTablesCompanion> rows;
            QList<qint64> ids;
            // std::as_const keeps the loop on the const iterators, so a list with shared data is
            // not detached and copied just to be read.
            for (const TableModel& t : std::as_const(*list)) {
                rows.append(tableLocalRow(t, now, false));
                ids.append(t.id());
            }
            // The last argument is the whole flag: a single unreadable record makes it false, and
            // nothing is removed from the copy in this refresh.
            QCoro::Task<VoidResult> writing = mirrorBranchRows<database::RestaurantTablesTable, RestaurantTablesCompanion>(
                *m_db, &m_db->restaurantTables(), branchId, std::move(rows), std::move(ids), list->unreadable.isEmpty());
            const VoidResult written = co_await writing;
            // The server's list is returned once it is stored. If the write failed, control drops
            // to the local read below.
            if (written)
                co_return list;
        }
    }
    const database::RestaurantTablesTable& table = m_db->restaurantTables();
    QCoro::Task<Result<QList<RestaurantTable>>> reading = m_db->select(table).where(table.branchId.eq(branchId)).get();
    const Result<QList<RestaurantTable>> rows = co_await reading;
    if (!rows)
        co_return Err(kTableListLoadFailed + rows.error());
    // A list built from local rows gets no entries in unreadable here, since each row converts
    // without a failing case.
    RecordList<TableModel> local;
    for (const RestaurantTable& row : *rows)
        local.append(tableFromLocalRow(row));
    co_return local;
}

namespace {

// The part common to create, update and edit bodies. floor_id is missing on purpose: newTableBody
// and editBody add it in each case, while updateTable leaves it out when the floor is kept.
QJsonObject tableRequestBody(const TableInput& in)
{
    QJsonObject body;
    body.insert(QStringLiteral("name"), in.name);
    body.insert(QStringLiteral("capacity"), in.capacity);
    // An absent section is sent as null, while an empty text stays an empty text. editBody
    // replaces this value, because there the two must count as equal.
    body.insert(QStringLiteral("section"), in.section ? QJsonValue(*in.section) : QJsonValue(QJsonValue::Null));
    body.insert(QStringLiteral("is_available"), in.isAvailable);
    body.insert(QStringLiteral("pos_x"), in.posX);
    body.insert(QStringLiteral("pos_y"), in.posY);
    body.insert(QStringLiteral("width"), in.width);
    body.insert(QStringLiteral("height"), in.height);
    body.insert(QStringLiteral("shape"), in.shape);
    body.insert(QStringLiteral("rotation"), in.rotation);
    body.insert(QStringLiteral("type"), in.type);
    return body;
}

// `sent`: what the request asked for (id 0 for a new record), the result when a 2xx carries no
// body at all.
template <class Model, class Companion, class Table, class MakeRow>
QCoro::Task<Result<Model>> storeTableAnswer(std::shared_ptr<AppDatabase> db, const Table* table,
                                       QCoro::Task<HttpResult> request, QString failure, bool created,
                                       MakeRow makeRow, Model sent)
{
    // The shared_ptr taken by value keeps the database alive over the awaits, even if the
    // repository that started the write is released meanwhile. table was obtained from that
    // database and relies on this too.
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(prefixedHttpErrorText(failure, answer.error()));
    // The server did the write (201 or 204 with nothing in it): reporting a failure would have the
    // same item created again. The local copy follows with the next list read.
    if (answer->body.trimmed().isEmpty())
        co_return sent;
    // A body that is not empty has to hold the complete record, because the model and the local
    // row are built from it and not from the values sent. Anything but an object, or an object
    // without its required fields, ends in an Err with the operation's prefix.
    Result<Model> model = readTableObject<Model>(answer->data, &Model::fromJson);
    if (!model)
        co_return Err(failure + model.error());
    // makeRow is tableLocalRow or floorLocalRow. created comes from the calling method, true for
    // createTable and createFloor, and decides whether the row gets a creation time.
    Companion row = makeRow(*model, appClock().now(), created);
    QCoro::Task<Result<qint64>> writing = db->insertOnConflictUpdate(*table, std::move(row));
    const Result<qint64> written = co_await writing;
    if (!written)
        co_return Err(failure + written.error());
    co_return model;
}

// Builds the result for an answer without a body out of the request's own values. Callers pass 0
// for an id or branch they do not know, so a 0 in the result means unknown and must not be used in
// a request path.
TableModel sentTable(qint64 id, qint64 branchId, const TableInput& in, std::optional<qint64> floorId)
{
    return TableModel(TableFields{.id = id,
                                  .branchId = branchId,
                                  .name = in.name,
                                  .section = in.section,
                                  .capacity = in.capacity,
                                  .isAvailable = in.isAvailable,
                                  .posX = in.posX,
                                  .posY = in.posY,
                                  .width = in.width,
                                  .height = in.height,
                                  .shape = in.shape,
                                  .rotation = in.rotation,
                                  .type = in.type,
                                  .floorId = floorId});
}

} // namespace

// Static and free of side effects, because the dialog calls it too, to derive the repeat key from
// exactly the body that createTable will post. A change made to the body in createTable instead of
// here would leave the key describing something else.
QJsonObject TableRepository::newTableBody(const TableInput& input, std::optional<qint64> floorId)
{
    QJsonObject body = tableRequestBody(input);
    // A new item carries no availability; the edit dialog likewise shows that switch for existing
    // tables only.
    body.remove(QStringLiteral("is_available"));
    // insert replaces the value already under the key, so an input placed at (120, 80) is still
    // posted as (0, 0).
    body.insert(QStringLiteral("pos_x"), 0.0);
    body.insert(QStringLiteral("pos_y"), 0.0);
    body.insert(QStringLiteral("floor_id"), floorId ? QJsonValue(*floorId) : QJsonValue(QJsonValue::Null));
    return body;
}

QCoro::Task<Result<TableModel>> TableRepository::createTable(QString token, qint64 branchId, TableInput input,
                                                             std::optional<qint64> floorId, KeyedWrite write)
{
    const QJsonObject body = newTableBody(input, floorId);
    RequestOptions options = tableAuthOptions(token);
    // The key is added to this request's own options, next to the Authorization header. A caller
    // that leaves out write passes a default KeyedWrite.
    setRepeatKey(options, write.key);
    const QString path = QStringLiteral("/branches/%1/tables").arg(branchId);
    // The body was built with position 0, so the copy used for the bodyless result is moved there
    // as well. Otherwise createTable could return a position that was never sent.
    TableInput placed = input;
    placed.posX = 0;
    placed.posY = 0;
    QCoro::Task<HttpResult> request = m_client->post(path, QJsonValue(body), options);
    // Model and Companion are named here because the compiler cannot deduce Companion from the
    // arguments; Table and MakeRow are deduced.
    co_return co_await storeTableAnswer<TableModel, RestaurantTablesCompanion>(m_db, &m_db->restaurantTables(), std::move(request),
                                                                          kTableCreateFailed, true, &tableLocalRow,
                                                                          sentTable(0, branchId, placed, floorId));
}

// Fetches the whole branch list and searches it for the id. Unlike getTables, it has no fallback
// and writes nothing to the local copy: a failed request or an unreadable answer is an Err,
// because a stale value would defeat the comparison made before an update. The errors carry no
// operation prefix.
QCoro::Task<Result<TableModel>> TableRepository::getServerTable(QString token, qint64 branchId, qint64 id)
{
    const QString path = QStringLiteral("/branches/%1/tables").arg(branchId);
    QCoro::Task<HttpResult> request = m_client->get(path, {}, tableAuthOptions(token));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(httpErrorText(answer.error(), QString()));
    const Result<RecordList<TableModel>> list = readRecordAnswer<TableModel>(answer->data, QStringLiteral("Tables"));
    if (!list)
        co_return Err(list.error());
    for (const TableModel& t : *list)
        if (t.id() == id)
            co_return t;
    co_return Err(QStringLiteral("the table is no longer at head office"));
}

// Both sides of an edit comparison go through this function, so they have the same keys and the
// same form. An item without a section gives an empty text, just as the dialog's untouched section
// field does; with null on one side, an unchanged field would count as an edit.
QJsonObject TableRepository::editBody(const TableInput& input, std::optional<qint64> floorId)
{
    QJsonObject body = tableRequestBody(input);
    body.insert(QStringLiteral("section"), input.section.value_or(QString()));
    body.insert(QStringLiteral("floor_id"), floorId ? QJsonValue(*floorId) : QJsonValue(QJsonValue::Null));
    return body;
}

// Feeds a stored item through the same path as form input, which keeps the two bodies comparable
// field by field.
QJsonObject TableRepository::editBody(const TableModel& table)
{
    return editBody(TableInput::fromTable(table), table.floorId());
}

// The reverse of editBody. A missing or wrongly typed value falls back to the default that
// TableInput gives the field, such as capacity 4 or a width of 60; name becomes empty and the
// position 0. The section always comes back set, possibly to an empty text, so the absent state
// does not survive the round trip.
std::pair<TableInput, std::optional<qint64>> TableRepository::fromEditBody(const QJsonObject& b)
{
    TableInput in;
    in.name = b.value(QLatin1String("name")).toString();
    in.capacity = b.value(QLatin1String("capacity")).toInteger(in.capacity);
    in.section = b.value(QLatin1String("section")).toString();
    in.isAvailable = b.value(QLatin1String("is_available")).toBool(in.isAvailable);
    in.posX = b.value(QLatin1String("pos_x")).toDouble();
    in.posY = b.value(QLatin1String("pos_y")).toDouble();
    in.width = b.value(QLatin1String("width")).toDouble(in.width);
    in.height = b.value(QLatin1String("height")).toDouble(in.height);
    in.shape = b.value(QLatin1String("shape")).toString(in.shape);
    in.rotation = b.value(QLatin1String("rotation")).toDouble();
    in.type = b.value(QLatin1String("type")).toString(in.type);
    const QJsonValue floor = b.value(QLatin1String("floor_id"));
    // A JSON number is the sole sign of a floor: 7 gives floor 7, while null and a missing key
    // both give nullopt, which is the ground.
    return {in, floor.isDouble() ? std::optional<qint64>(floor.toInteger()) : std::nullopt};
}

// Three floor cases: keepFloor() leaves the key out, to(nullopt) sends null and moves the item to
// the ground, and to(7) sends 7. The other fields are sent in full each time, so a caller must
// fill the whole input and not just the field it wants to change.
QCoro::Task<Result<TableModel>> TableRepository::updateTable(QString token, qint64 id, TableInput input,
                                                             FloorChange floor)
{
    QJsonObject body = tableRequestBody(input);
    if (!floor.keep)
        body.insert(QStringLiteral("floor_id"), floor.floorId ? QJsonValue(*floor.floorId) : QJsonValue(QJsonValue::Null));
    const QString path = QStringLiteral("/tables/%1").arg(id);
    // Branch and a kept floor are not sent: unknown here.
    TableModel sent = sentTable(id, 0, input, floor.keep ? std::nullopt : floor.floorId);
    QCoro::Task<HttpResult> request = m_client->put(path, QJsonValue(body), tableAuthOptions(token));
    // created is false, so the local row gets a new updatedAt but no createdAt.
    co_return co_await storeTableAnswer<TableModel, RestaurantTablesCompanion>(m_db, &m_db->restaurantTables(), std::move(request),
                                                                          kTableUpdateFailed, false, &tableLocalRow, std::move(sent));
}

// The server comes first: if it refuses or cannot be reached, the local row stays and the item
// remains visible offline.
QCoro::Task<Result<bool>> TableRepository::deleteTable(QString token, qint64 id)
{
    QCoro::Task<HttpResult> request = m_client->del(QStringLiteral("/tables/%1").arg(id), std::nullopt, tableAuthOptions(token));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(prefixedHttpErrorText(kTableDeleteFailed, answer.error()));
    const database::RestaurantTablesTable& table = m_db->restaurantTables();
    QCoro::Task<Result<qint64>> deleting = m_db->deleteWhere(table, table.id.eq(id));
    // The number of deleted rows is not looked at. An item that was never mirrored deletes zero
    // rows and still counts as success.
    const Result<qint64> deleted = co_await deleting;
    if (!deleted)
        co_return Err(kTableDeleteFailed + deleted.error());
    co_return true;
}

FloorRepository::FloorRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> database)
    : m_client(std::move(client)), m_db(std::move(database))
{
}

// Follows the same steps as getTables, with the same three ways into the local rows and the same
// protection for records that could not be read.
QCoro::Task<Result<RecordList<FloorModel>>> FloorRepository::getFloors(QString token, qint64 branchId)
{
    const QString path = QStringLiteral("/branches/%1/floors").arg(branchId);
    QCoro::Task<HttpResult> request = m_client->get(path, {}, tableAuthOptions(token));
    const HttpResult answer = co_await request;
    if (answer) {
        Result<RecordList<FloorModel>> list = readRecordAnswer<FloorModel>(answer->data, QStringLiteral("Floors"));
        if (list) {
            const QDateTime now = appClock().now();
            QList<FloorsCompanion> rows;
            QList<qint64> ids;
            for (const FloorModel& f : std::as_const(*list)) {
                rows.append(floorLocalRow(f, now, false));
                ids.append(f.id());
            }
            QCoro::Task<VoidResult> writing =
                mirrorBranchRows<database::FloorsTable, FloorsCompanion>(*m_db, &m_db->floors(), branchId, std::move(rows), std::move(ids),
                                                                         list->unreadable.isEmpty());
            const VoidResult written = co_await writing;
            if (written)
                co_return list;
        }
    }
    const database::FloorsTable& table = m_db->floors();
    // The sort applies to the local rows only; a list from the server is returned in the order it
    // came.
    QCoro::Task<Result<QList<Floor>>> reading =
        m_db->select(table).where(table.branchId.eq(branchId)).orderBy(table.level.asc()).get();
    const Result<QList<Floor>> rows = co_await reading;
    if (!rows)
        co_return Err(kTableListLoadFailed + rows.error());
    RecordList<FloorModel> local;
    for (const Floor& row : *rows)
        local.append(FloorModel(row.id(), row.branchId(), row.name(), row.level()));
    co_return local;
}

// Shared by create and update, so both send the complete pair. The branch is part of the path on
// create and is not sent on update.
QJsonObject FloorRepository::floorBody(const QString& name, qint64 level)
{
    QJsonObject body;
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("level"), level);
    return body;
}

// Works like createTable: the repeat key goes into the options, and storeTableAnswer does the rest
// with the floor types. Without a body in the answer, the result has id 0 and the given branch,
// name and level.
QCoro::Task<Result<FloorModel>> FloorRepository::createFloor(QString token, qint64 branchId, QString name, qint64 level,
                                                              KeyedWrite write)
{
    RequestOptions options = tableAuthOptions(token);
    setRepeatKey(options, write.key);
    QCoro::Task<HttpResult> request =
        m_client->post(QStringLiteral("/branches/%1/floors").arg(branchId), QJsonValue(floorBody(name, level)), options);
    co_return co_await storeTableAnswer<FloorModel, FloorsCompanion>(m_db, &m_db->floors(), std::move(request), kFloorCreateFailed,
                                                                true, &floorLocalRow, FloorModel(0, branchId, name, level));
}

// The branch is not a parameter, so the result for an answer without a body holds branch 0. With a
// body, the branch is the one the server states.
QCoro::Task<Result<FloorModel>> FloorRepository::updateFloor(QString token, qint64 id, QString name, qint64 level)
{
    QCoro::Task<HttpResult> request =
        m_client->put(QStringLiteral("/floors/%1").arg(id), QJsonValue(floorBody(name, level)), tableAuthOptions(token));
    co_return co_await storeTableAnswer<FloorModel, FloorsCompanion>(m_db, &m_db->floors(), std::move(request), kFloorUpdateFailed,
                                                                false, &floorLocalRow, FloorModel(id, 0, name, level));
}

// The floor counterpart of getServerTable: list request, search by id, and no use of the local
// copy even when the request fails.
QCoro::Task<Result<FloorModel>> FloorRepository::getServerFloor(QString token, qint64 branchId, qint64 id)
{
    const QString path = QStringLiteral("/branches/%1/floors").arg(branchId);
    QCoro::Task<HttpResult> request = m_client->get(path, {}, tableAuthOptions(token));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(httpErrorText(answer.error(), QString()));
    const Result<RecordList<FloorModel>> list = readRecordAnswer<FloorModel>(answer->data, QStringLiteral("Floors"));
    if (!list)
        co_return Err(list.error());
    for (const FloorModel& f : *list)
        if (f.id() == id)
            co_return f;
    co_return Err(QStringLiteral("the floor is no longer at head office"));
}

// Removes the local row after the server has agreed, and returns true even if there was no such
// row.
QCoro::Task<Result<bool>> FloorRepository::deleteFloor(QString token, qint64 id)
{
    QCoro::Task<HttpResult> request = m_client->del(QStringLiteral("/floors/%1").arg(id), std::nullopt, tableAuthOptions(token));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(prefixedHttpErrorText(kFloorDeleteFailed, answer.error()));
    const database::FloorsTable& table = m_db->floors();
    QCoro::Task<Result<qint64>> deleting = m_db->deleteWhere(table, table.id.eq(id));
    const Result<qint64> deleted = co_await deleting;
    if (!deleted)
        co_return Err(kFloorDeleteFailed + deleted.error());
    co_return true;
}
