#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "core/utils/result.h"

// One requested product.
struct RequisitionItem {
    qint64 id = 0;
    qint64 productId = 0;
    QString productName;  // "Product #<id>" when the answer names none
    double quantity = 0;

    static Result<RequisitionItem> fromJson(const QJsonObject& json);
};

// A branch's request for goods. It waits for the owner's decision, is approved or rejected, and
// an approved one is canceled or fulfilled from another branch. Read-only.
struct GoodsRequisition {
    // The word the app uses for a requisition awaiting the decision when it asks for one.
    static constexpr const char* kAwaitingStatus = "pending";

    qint64 id = 0;
    qint64 branchId = 0;
    QString branchName;       // "Branch #<id>" when the answer names none
    QString referenceNumber;  // "#<id>" when the answer has none
    QString status;
    std::optional<QString> note;
    QDateTime createdAt;
    QList<RequisitionItem> items;

    static Result<GoodsRequisition> fromJson(const QJsonObject& json);

    // Waiting for the owner: back offices name this state "pending" or "requested".
    static bool isAwaitingStatus(const QString& status);
    bool isAwaitingDecision() const { return isAwaitingStatus(status); }
};
