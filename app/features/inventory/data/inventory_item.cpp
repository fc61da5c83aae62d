/*
 * Turns a stock row of the back office into an InventoryItem and does the arithmetic on its
 * quantities. Reading goes key by key and stops at the first one of a wrong kind, so an item
 * exists only when the whole row was readable. The quantity helpers keep no state: they work out
 * the stock an action leads to, and strip binary rounding residue before a figure is cut to whole
 * units.
 */
#include "features/inventory/data/inventory_item.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

InventoryItem::InventoryItem(qint64 productId, QString productName, QString sku, double quantity, bool trackStock,
                             double averageCost, QString productType)
    : m_productId(productId), m_productName(std::move(productName)), m_sku(std::move(sku)), m_quantity(quantity),
      m_trackStock(trackStock), m_averageCost(averageCost), m_productType(std::move(productType))
{
}

namespace {

bool isWholeNumber(const QJsonValue& v)
{
    if (!v.isDouble())
        return false;
    // 9.007199254740992e15 is 2^53, from where a double can no longer hold every integer: 2^53 + 1
    // would arrive as 2^53. The bound therefore excludes 2^53 itself, and an id that passes
    // converts to qint64 exactly.
    const double d = v.toDouble();
    return std::isfinite(d) && std::trunc(d) == d && std::abs(d) < 9.007199254740992e15;
}

Result<double> numberOr(const QJsonObject& json, const char* key, double fallback)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    // A number sent as text, such as "5", is an error and does not fall back: only an absent or
    // null key takes the default.
    if (!v.isDouble())
        return Err(QStringLiteral("%1 is not a number").arg(QLatin1String(key)));
    return v.toDouble();
}

Result<QString> textOr(const QJsonObject& json, const char* key, const QString& fallback)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isString())
        return Err(QStringLiteral("%1 is not a text").arg(QLatin1String(key)));
    return v.toString();
}

} // namespace

Result<InventoryItem> InventoryItem::fromJson(const QJsonObject& json)
{
    const QJsonValue id = json.value(QStringLiteral("product_id"));
    if (!isWholeNumber(id))
        return Err(QStringLiteral("product_id is missing or not an integer"));
    const Result<QString> name = textOr(json, "product_name", QString());
    if (!name)
        return Err(name.error());
    const Result<QString> sku = textOr(json, "sku", QString());
    if (!sku)
        return Err(sku.error());
    const Result<double> quantity = numberOr(json, "quantity", 0);
    if (!quantity)
        return Err(quantity.error());
    const Result<double> cost = numberOr(json, "average_cost", 0);
    if (!cost)
        return Err(cost.error());
    const QJsonValue track = json.value(QStringLiteral("track_stock"));
    if (!track.isUndefined() && !track.isNull() && !track.isBool())
        return Err(QStringLiteral("track_stock is not a truth value"));
    const Result<QString> type = textOr(json, "product_type", QStringLiteral("finished_good"));
    if (!type)
        return Err(type.error());
    return InventoryItem(qint64(id.toDouble()), *name, *sku, *quantity, track.isBool() ? track.toBool() : true, *cost,
                         *type);
}

// Nothing is clamped here: removing 5 from a stock of 3 gives -2.
double stock_action::project(const QString& action, double current, double value)
{
    if (action == add)
        return current + value;
    if (action == remove)
        return current - value;
    return value;
}

double stock_quantity::settled(double quantity)
{
    if (!std::isfinite(quantity))
        return quantity;
    const double whole = std::round(quantity);
    // The tolerance grows with the figure but does not shrink below 1e-9. At 1000000 it is 0.001,
    // so 1000000.0005 settles to 1000000, while 0.001 stays as it is.
    return std::abs(quantity - whole) <= 1e-9 * std::max(1.0, std::abs(quantity)) ? whole : quantity;
}

qint64 stock_quantity::wholeUnits(double quantity)
{
    // Settling has to come before the cut: 1.9999999999999998 settles to 2 and shows 2, where a
    // bare trunc would give 1. A real fraction is still dropped, so 2.7 gives 2 and -2.7 gives -2.
    return qint64(std::trunc(settled(quantity)));
}
