#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "core/utils/result.h"

// One product line of a transfer.
struct StockTransferItem {
    qint64 id = 0;
    qint64 productId = 0;
    QString productName;  // "Product #<id>" when the answer names none
    double quantity = 0;

    static Result<StockTransferItem> fromJson(const QJsonObject& json);
};

// A move of stock from one branch to another: created ("pending"), shipped by the source
// ("shipped"), received by the destination ("received"). Read-only: built from answers only.
struct StockTransfer {
    qint64 id = 0;
    qint64 sourceBranchId = 0;
    QString sourceBranchName;       // "Branch #<id>" when the answer names none
    qint64 destinationBranchId = 0;
    QString destinationBranchName;
    QString referenceNumber;
    QString status;
    std::optional<QString> note;
    QList<StockTransferItem> items;

    static Result<StockTransfer> fromJson(const QJsonObject& json);

    bool isFinished() const { return status == QLatin1String("received"); }
};
