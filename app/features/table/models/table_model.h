#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include "core/utils/result.h"

// Every field of a floor-map item; the defaults are those of an item the server sent bare.
struct TableFields {
    qint64 id = 0;
    qint64 branchId = 0;
    QString name{};
    std::optional<QString> section{};
    qint64 capacity = 4;
    bool isAvailable = true;
    double posX = 0;
    double posY = 0;
    double width = 60;
    double height = 60;
    QString shape = QStringLiteral("rectangle");
    double rotation = 0;
    QString type = QStringLiteral("table");
    std::optional<qint64> floorId{};

    bool operator==(const TableFields&) const = default;
};

// One item of a branch's floor map: a table, a wall or a door. Lengths are map units, the
// position is the top-left corner of the unrotated box, rotation is degrees about its centre
// (clockwise on screen). Immutable: a moved item is a new record (copyWith).
class TableModel {
public:
    TableModel() = default;
    TableModel(qint64 id, qint64 branchId, QString name)
        : f_{.id = id, .branchId = branchId, .name = std::move(name)}
    {
    }
    explicit TableModel(TableFields fields) : f_(std::move(fields)) {}

    // id, branch_id (whole numbers) and name (text) are required; a value of the wrong kind fails
    // the whole read, absent or null optional values take their defaults.
    static Result<TableModel> fromJson(const QJsonObject& json);

    const TableFields& fields() const { return f_; }
    qint64 id() const { return f_.id; }
    qint64 branchId() const { return f_.branchId; }
    const QString& name() const { return f_.name; }
    const std::optional<QString>& section() const { return f_.section; }
    qint64 capacity() const { return f_.capacity; }
    bool isAvailable() const { return f_.isAvailable; }
    double posX() const { return f_.posX; }
    double posY() const { return f_.posY; }
    double width() const { return f_.width; }
    double height() const { return f_.height; }
    const QString& shape() const { return f_.shape; }
    double rotation() const { return f_.rotation; }
    const QString& type() const { return f_.type; }
    std::optional<qint64> floorId() const { return f_.floorId; }

    bool isTable() const { return f_.type == QLatin1String("table"); }
    bool isCircle() const { return f_.shape == QLatin1String("circle"); }

    TableModel copyWith(double posX, double posY) const
    {
        TableFields f = f_;
        f.posX = posX;
        f.posY = posY;
        return TableModel(std::move(f));
    }

    bool operator==(const TableModel&) const = default;

private:
    TableFields f_;
};

// One floor of a branch's map; `level` orders the floors.
class FloorModel {
public:
    FloorModel() = default;
    FloorModel(qint64 id, qint64 branchId, QString name, qint64 level = 0)
        : m_id(id), m_branchId(branchId), m_name(std::move(name)), m_level(level)
    {
    }

    static Result<FloorModel> fromJson(const QJsonObject& json);

    qint64 id() const { return m_id; }
    qint64 branchId() const { return m_branchId; }
    const QString& name() const { return m_name; }
    qint64 level() const { return m_level; }

    bool operator==(const FloorModel&) const = default;

private:
    qint64 m_id = 0;
    qint64 m_branchId = 0;
    QString m_name;
    qint64 m_level = 0;
};
