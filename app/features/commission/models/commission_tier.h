#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "core/utils/result.h"

namespace employee {

// A named sales threshold with its commission percentage (5.0 means 5 %), kept on the back office.
struct CommissionTier {
    qint64 id = 0;  // 0: not stored yet
    QString name;
    double minSales = 0;
    double commissionPercentage = 0;

    static Result<CommissionTier> fromJson(const QJsonObject& json);
    // "name", "min_sales", "commission_percentage"; the id travels in the path.
    QJsonObject toJson() const;
    // toJson as sent: both numbers written as decimals (5 as 5.0), as the back office reads them.
    QByteArray toJsonBytes() const;

    bool operator==(const CommissionTier&) const = default;
};

} // namespace employee
