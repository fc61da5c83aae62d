#pragma once

#include <QJsonObject>
#include <QString>

#include "core/utils/result.h"

// One product's stock in one branch, as the server reports it. Immutable.
class InventoryItem {
public:
    InventoryItem() = default;
    // For a row of the caller's own making (e.g. a product the branch does not stock yet).
    InventoryItem(qint64 productId, QString productName, QString sku, double quantity, bool trackStock,
                  double averageCost, QString productType);

    // product_id must be a JSON integer; quantity and average_cost numbers when present; absent or
    // null keys take their defaults. Fails with a description of the first bad key.
    static Result<InventoryItem> fromJson(const QJsonObject& json);

    qint64 productId() const { return m_productId; }
    const QString& productName() const { return m_productName; }
    const QString& sku() const { return m_sku; }
    double quantity() const { return m_quantity; }
    // False: the stock is not counted (unlimited).
    bool trackStock() const { return m_trackStock; }
    // The branch's average cost price; only shown and exported.
    double averageCost() const { return m_averageCost; }
    // "finished_good", "raw_material" or "semi_finished" as the screens know them; others kept as sent.
    const QString& productType() const { return m_productType; }

    bool operator==(const InventoryItem&) const = default;

private:
    qint64 m_productId = 0;
    QString m_productName;
    QString m_sku;
    double m_quantity = 0;
    bool m_trackStock = true;
    double m_averageCost = 0;
    QString m_productType = QStringLiteral("finished_good");
};

// The three stock actions of InventoryRepository::updateStock and the stock they lead to.
namespace stock_action {
inline const QString add = QStringLiteral("add");
inline const QString remove = QStringLiteral("remove");
inline const QString set = QStringLiteral("set");
// The new stock after `action` with `value` on `current` ("set" and unknown words give the value).
double project(const QString& action, double current, double value);
} // namespace stock_action
