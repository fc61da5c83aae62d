#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "core/utils/result.h"

struct ShiftModelFields {
    qint64 id = 0;
    qint64 branchId = 0;
    qint64 userId = 0;
    QDateTime startTime{};
    std::optional<QDateTime> endTime{};
    double startCash = 0;
    double endCash = 0;
    double expectedCash = 0;
    double difference = 0;
    QString status = QStringLiteral("unknown");
    std::optional<QString> note{};

    bool operator==(const ShiftModelFields&) const = default;
};

// One cashier shift as the back office keeps it. Immutable.
class ShiftModel {
public:
    ShiftModel() = default;
    explicit ShiftModel(ShiftModelFields fields) : f_(std::move(fields)) {}

    // Ids are lenient (a numeric text is read, anything else is 0), start_cash too; the start
    // time, the closing figures and the status are strict and fail the whole record.
    static Result<ShiftModel> fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    const ShiftModelFields& fields() const { return f_; }
    qint64 id() const { return f_.id; }
    qint64 branchId() const { return f_.branchId; }
    qint64 userId() const { return f_.userId; }
    const QDateTime& startTime() const { return f_.startTime; }
    const std::optional<QDateTime>& endTime() const { return f_.endTime; }
    double startCash() const { return f_.startCash; }
    double endCash() const { return f_.endCash; }
    double expectedCash() const { return f_.expectedCash; }
    double difference() const { return f_.difference; }
    const QString& status() const { return f_.status; }
    const std::optional<QString>& note() const { return f_.note; }

    bool operator==(const ShiftModel&) const = default;

private:
    ShiftModelFields f_;
};
