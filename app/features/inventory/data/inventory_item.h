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

// Stock quantities as the screens show them.
namespace stock_quantity {
// The quantity without the hair that binary arithmetic leaves on decimals: a figure within a
// billionth (relative) of a whole number is that whole number (2.3 - 0.3 gives 1.9999999999999998).
double settled(double quantity);
// The whole units shown for a quantity: the settled quantity cut towards zero.
qint64 wholeUnits(double quantity);
} // namespace stock_quantity
