#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

#include "core/database/app_database.g.h"
#include "core/utils/result.h"
#include "features/product/models/product.h"

// What copyWith may replace; an absent value keeps the line's own.
struct CartItemChanges {
    std::optional<double> quantity{};
    std::optional<ProductUnit> selectedUnit{};
    std::optional<double> overridePrice{};  // given here it counts as a price typed by the cashier
    std::optional<QString> note{};
};

// One line of the cashier's cart. Immutable; compared by value (product and unit by id only).
class CartItem {
public:
    CartItem() = default;
    CartItem(product::Product product, double quantity, std::optional<QString> serialNumber = std::nullopt,
             std::optional<QString> batchNumber = std::nullopt, std::optional<ProductUnit> selectedUnit = std::nullopt,
             std::optional<double> overridePrice = std::nullopt, std::optional<QString> note = std::nullopt);

    const product::Product& product() const { return m_product; }
    double quantity() const { return m_quantity; }
    const std::optional<QString>& serialNumber() const { return m_serialNumber; }
    const std::optional<QString>& batchNumber() const { return m_batchNumber; }
    const std::optional<ProductUnit>& selectedUnit() const { return m_selectedUnit; }
    const std::optional<double>& overridePrice() const { return m_overridePrice; }
    const std::optional<QString>& note() const { return m_note; }

    // The same line through every change made by the cart (copies keep it; a new line gets a new
    // one). Lets an operation find a line that an earlier queued operation has changed.
    quint64 lineId() const { return m_lineId; }

    // The override price came from the wholesale tiers (and follows them), not from the cashier.
    bool isTierPrice() const { return m_tierPrice; }
    // The override price was typed at the till: it stays whatever the quantity.
    bool hasTypedPrice() const { return m_overridePrice.has_value() && !m_tierPrice; }

    // Base units in one sale unit of this line (1 without a unit).
    double conversionFactor() const;
    std::optional<qint64> unitId() const;
    // Override price; else the unit's own price; else the product's price times the unit's factor;
    // else (no unit) the product's price.
    double unitPrice() const;
    // unitPrice × quantity; never below 0.
    double total() const;

    CartItem copyWith(const CartItemChanges& changes) const;

    // The wholesale re-pricing's own changes: a tier price, or back to the list price.
    CartItem withTierPrice(double price) const;
    CartItem withoutOverridePrice() const;

    QJsonObject toJson() const;
    // toJson as compact text, encoded once per line value and shared by its copies.
    const QByteArray& jsonText() const;
    // The customer display's reader; `product` and, when present, the unit's id, productId and
    // unitName are required.
    static Result<CartItem> fromJson(const QJsonObject& json);

    bool operator==(const CartItem& other) const;
    size_t hashCode() const;

private:
    product::Product m_product;
    double m_quantity = 0;
    std::optional<QString> m_serialNumber;
    std::optional<QString> m_batchNumber;
    std::optional<ProductUnit> m_selectedUnit;
    std::optional<double> m_overridePrice;
    std::optional<QString> m_note;
    bool m_tierPrice = false;
    quint64 m_lineId = 0;
    mutable std::shared_ptr<const QByteArray> m_jsonText;
};

inline size_t qHash(const CartItem& item, size_t seed = 0)
{
    return item.hashCode() ^ seed;
}

// The sum of the lines' totals.
double cartTotalOf(const QList<CartItem>& lines);
