/*
 * Turns JSON objects from the server into table and floor records. A JsonReader collects problems
 * while the fields are read, and one check at the end decides between a record and an error.
 */
#include "features/table/models/table_model.h"

#include <QJsonValue>

#include "features/auth/models/json_reader.h"

namespace {

// Absent and null are settled before the reader sees them, so a width of null gives 60; any other
// value goes to the reader, whose verdict shows up in ok().
double numberOr(auth::detail::JsonReader& r, const QJsonObject& json, const char* key, double fallback)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    return r.number(key);
}

} // namespace

Result<TableModel> TableModel::fromJson(const QJsonObject& json)
{
    auth::detail::JsonReader r(json);
    TableFields f;
    f.id = r.requiredInteger("id");
    f.branchId = r.requiredInteger("branch_id");
    f.name = r.requiredText("name");
    f.section = r.optionalText("section");
    f.capacity = r.integerOr("capacity", 4);
    f.isAvailable = r.flag("is_available", true);
    f.posX = numberOr(r, json, "pos_x", 0);
    f.posY = numberOr(r, json, "pos_y", 0);
    f.width = numberOr(r, json, "width", 60);
    f.height = numberOr(r, json, "height", 60);
    f.shape = r.textOr("shape", QStringLiteral("rectangle"));
    f.rotation = numberOr(r, json, "rotation", 0);
    f.type = r.textOr("type", QStringLiteral("table"));
    f.floorId = r.optionalInteger("floor_id");
    // Until this check passes, f may hold placeholder values from failed reads, so no record is
    // built earlier.
    if (!r.ok())
        return Err(r.error());
    return TableModel(std::move(f));
}

Result<FloorModel> FloorModel::fromJson(const QJsonObject& json)
{
    auth::detail::JsonReader r(json);
    const qint64 id = r.requiredInteger("id");
    const qint64 branchId = r.requiredInteger("branch_id");
    const QString name = r.requiredText("name");
    const qint64 level = r.integerOr("level", 0);
    if (!r.ok())
        return Err(r.error());
    return FloorModel(id, branchId, name, level);
}
