#include "features/table/models/table_model.h"

#include "features/auth/models/json_reader.h"

Result<TableModel> TableModel::fromJson(const QJsonObject& json)
{
    auth::detail::JsonReader r(json);
    const qint64 id = r.requiredInteger("id");
    const qint64 branchId = r.requiredInteger("branch_id");
    const QString name = r.requiredText("name");
    if (!r.ok())
        return Err(r.error());
    return TableModel(id, branchId, name);
}
