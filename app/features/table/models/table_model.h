#pragma once

#include <QJsonObject>
#include <QString>

#include "core/utils/result.h"

// A table of a branch's floor map, as far as orders and held carts carry it. Immutable.
class TableModel {
public:
    TableModel() = default;
    TableModel(qint64 id, qint64 branchId, QString name) : m_id(id), m_branchId(branchId), m_name(std::move(name)) {}

    // id, branch_id (whole numbers) and name (text) are required.
    static Result<TableModel> fromJson(const QJsonObject& json);

    qint64 id() const { return m_id; }
    qint64 branchId() const { return m_branchId; }
    const QString& name() const { return m_name; }

    bool operator==(const TableModel&) const = default;

private:
    qint64 m_id = 0;
    qint64 m_branchId = 0;
    QString m_name;
};
