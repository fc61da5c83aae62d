#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "features/table/models/table_model.h"

class AppDatabase;
class HttpClient;

// What createTable and updateTable send besides the ids.
struct TableInput {
    QString name{};
    qint64 capacity = 4;
    std::optional<QString> section{};
    bool isAvailable = true;
    double posX = 0;
    double posY = 0;
    double width = 60;
    double height = 60;
    QString shape = QStringLiteral("rectangle");
    double rotation = 0;
    QString type = QStringLiteral("table");

    // Every value as the item holds it.
    static TableInput fromTable(const TableModel& table);
};

// The floor an update gives an item: kept as the server has it ("floor_id" left out, as after a
// drag on the map), or set, none being the ground ("floor_id": null).
struct FloorChange {
    bool keep = true;
    std::optional<qint64> floorId{};

    static FloorChange keepFloor() { return {}; }
    static FloorChange to(std::optional<qint64> floorId) { return {false, floorId}; }
};

// A branch's floor-map items over the back office, with the local table restaurant_tables as the
// copy read when a list request fails. Writes are online only. The caller passes the access token;
// every request carries it as its own Authorization header. Failures come back as fixed English
// texts that name the operation. A create or update answered 2xx without a body succeeds with the
// values sent (id 0 for a new record) and writes nothing locally.
class TableRepository {
public:
    TableRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> database);

    // GET /branches/{id}/tables, mirrored locally (items the server no longer lists are dropped
    // from the copy); the local rows of the branch when that fails.
    QCoro::Task<Result<RecordList<TableModel>>> getTables(QString token, qint64 branchId);
    // POST /branches/{id}/tables; a new item always starts at (0, 0). floor_id is sent also when null.
    // `write` carries the form's repeat key: a second press after a lost answer makes no second item.
    QCoro::Task<Result<TableModel>> createTable(QString token, qint64 branchId, TableInput input,
                                                std::optional<qint64> floorId, KeyedWrite write = {});
    // The body createTable sends.
    static QJsonObject newTableBody(const TableInput& input, std::optional<qint64> floorId);
    // The item as head office holds it now (GET /branches/{id}/tables, never the local copy).
    QCoro::Task<Result<TableModel>> getServerTable(QString token, qint64 branchId, qint64 id);
    // An item's values as an edit compares them: the update body with "floor_id" and an absent
    // section as an empty text.
    static QJsonObject editBody(const TableModel& table);
    static QJsonObject editBody(const TableInput& input, std::optional<qint64> floorId);
    // The input and floor of an edit body.
    static std::pair<TableInput, std::optional<qint64>> fromEditBody(const QJsonObject& body);
    // PUT /tables/{id}; "floor_id" as the change says (left out when the floor is kept).
    QCoro::Task<Result<TableModel>> updateTable(QString token, qint64 id, TableInput input,
                                                FloorChange floor = FloorChange::keepFloor());
    // DELETE /tables/{id}, then the local row.
    QCoro::Task<Result<bool>> deleteTable(QString token, qint64 id);

private:
    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<AppDatabase> m_db;
};

// A branch's floors, kept like the items: server first, the local table floors as the fallback.
class FloorRepository {
public:
    FloorRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> database);

    // GET /branches/{id}/floors in the server's order; offline, the local rows sorted by level.
    QCoro::Task<Result<RecordList<FloorModel>>> getFloors(QString token, qint64 branchId);
    QCoro::Task<Result<FloorModel>> createFloor(QString token, qint64 branchId, QString name, qint64 level,
                                                KeyedWrite write = {});
    // The body createFloor and updateFloor send.
    static QJsonObject floorBody(const QString& name, qint64 level);
    QCoro::Task<Result<FloorModel>> updateFloor(QString token, qint64 id, QString name, qint64 level);
    // The floor as head office holds it now (never the local copy).
    QCoro::Task<Result<FloorModel>> getServerFloor(QString token, qint64 branchId, qint64 id);
    // DELETE /floors/{id}, then the local row. Items are not touched: callers refuse to delete a
    // floor that still carries items (see FloorManagementDialog).
    QCoro::Task<Result<bool>> deleteFloor(QString token, qint64 id);

private:
    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<AppDatabase> m_db;
};

extern const Provider<std::shared_ptr<TableRepository>> tableRepositoryProvider;
extern const Provider<std::shared_ptr<FloorRepository>> floorRepositoryProvider;
