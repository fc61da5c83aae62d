/*
 * Prices a cart line, derives changed copies of it and carries it to JSON and back. Amounts all
 * start from unitPrice: total multiplies it by the quantity, and cartTotalOf adds up the totals.
 * The change methods work on a copy that keeps the line id, drop its cached JSON text and keep the
 * tier flag in step with the override price. The JSON holds neither the line id nor the tier flag,
 * so a line read back has a new id and its override price counts as typed.
 */
#include "features/cart/models/cart_item.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>

#include <atomic>
#include <functional>

#include "features/auth/models/json_reader.h"
#include "features/product/models/json_values.h"

namespace {

// Starts at 1, so 0 stays the id of default-constructed lines. Relaxed order is enough because the
// ids only have to be unique.
std::atomic<quint64> cartItemNextLineId{1};

template <class T>
size_t cartItemHashOf(const std::optional<T>& v)
{
    return v ? qHash(*v) : 0;
}

} // namespace

CartItem::CartItem(product::Product product, double quantity, std::optional<QString> serialNumber,
                   std::optional<QString> batchNumber, std::optional<ProductUnit> selectedUnit,
                   std::optional<double> overridePrice, std::optional<QString> note)
    : m_product(std::move(product)),
      m_quantity(quantity),
      m_serialNumber(std::move(serialNumber)),
      m_batchNumber(std::move(batchNumber)),
      m_selectedUnit(std::move(selectedUnit)),
      m_overridePrice(overridePrice),
      m_note(std::move(note)),
      m_lineId(cartItemNextLineId.fetch_add(1, std::memory_order_relaxed))
{
}

double CartItem::conversionFactor() const
{
    return m_selectedUnit ? m_selectedUnit->conversionFactor() : 1.0;
}

std::optional<qint64> CartItem::unitId() const
{
    return m_selectedUnit ? std::optional<qint64>(m_selectedUnit->id()) : std::nullopt;
}

// An override is already the price of one sale unit, so the factor is not applied to it. With a
// product at 5,000 and a unit of factor 12, the result is 60,000, or 55,000 if the unit has that
// price of its own.
double CartItem::unitPrice() const
{
    if (m_overridePrice)
        return *m_overridePrice;
    if (m_selectedUnit)
        return m_selectedUnit->price().value_or(m_product.price() * m_selectedUnit->conversionFactor());
    return m_product.price();
}

double CartItem::total() const
{
    const double t = unitPrice() * m_quantity;
    // Written as t > 0 so that NaN, which fails every comparison, also becomes 0.
    return t > 0 ? t : 0.0;
}

CartItem CartItem::copyWith(const CartItemChanges& changes) const
{
    CartItem c = *this;
    // The copy shares the cached text of the old line; without the reset jsonText would go on
    // returning the values from before the change.
    c.m_jsonText.reset();
    if (changes.quantity)
        c.m_quantity = *changes.quantity;
    // An absent change means "keep", so this method cannot clear a unit or a note; an override
    // price is cleared by withoutOverridePrice.
    if (changes.selectedUnit)
        c.m_selectedUnit = changes.selectedUnit;
    if (changes.overridePrice) {
        c.m_overridePrice = changes.overridePrice;
        // Also turns a tier price into a typed one, so hasTypedPrice holds from here on.
        c.m_tierPrice = false;
    }
    if (changes.note)
        c.m_note = changes.note;
    return c;
}

CartItem CartItem::withTierPrice(double price) const
{
    CartItem c = *this;
    c.m_jsonText.reset();
    c.m_overridePrice = price;
    c.m_tierPrice = true;
    return c;
}

CartItem CartItem::withoutOverridePrice() const
{
    CartItem c = *this;
    c.m_jsonText.reset();
    c.m_overridePrice.reset();
    c.m_tierPrice = false;
    return c;
}

QJsonObject CartItem::toJson() const
{
    using product::json::orNull;
    QJsonObject o;
    o.insert(QStringLiteral("product"), m_product.toJson());
    o.insert(QStringLiteral("quantity"), m_quantity);
    o.insert(QStringLiteral("serialNumber"), orNull(m_serialNumber));
    o.insert(QStringLiteral("batchNumber"), orNull(m_batchNumber));
    if (m_selectedUnit) {
        QJsonObject u;
        u.insert(QStringLiteral("id"), m_selectedUnit->id());
        u.insert(QStringLiteral("productId"), m_selectedUnit->productId());
        u.insert(QStringLiteral("unitName"), m_selectedUnit->unitName());
        u.insert(QStringLiteral("conversionFactor"), m_selectedUnit->conversionFactor());
        u.insert(QStringLiteral("barcode"), orNull(m_selectedUnit->barcode()));
        u.insert(QStringLiteral("price"), orNull(m_selectedUnit->price()));
        o.insert(QStringLiteral("selectedUnit"), u);
    } else {
        o.insert(QStringLiteral("selectedUnit"), QJsonValue(QJsonValue::Null));
    }
    o.insert(QStringLiteral("overridePrice"), orNull(m_overridePrice));
    o.insert(QStringLiteral("note"), orNull(m_note));
    return o;
}

const QByteArray& CartItem::jsonText() const
{
    // Encoded on the first call. Copies made after it share the buffer, while copies made earlier
    // encode their own. The returned reference holds only while a line still owns that buffer.
    if (!m_jsonText)
        m_jsonText = std::make_shared<const QByteArray>(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
    return *m_jsonText;
}

Result<CartItem> CartItem::fromJson(const QJsonObject& json)
{
    const QJsonValue productValue = json.value(QLatin1String("product"));
    if (!productValue.isObject())
        return Err(QStringLiteral("Invalid \"product\": expected an object"));
    auto product = product::Product::fromJson(productValue.toObject());
    if (!product)
        return Err(product.error());

    // Failures of the reader are collected in r and looked at once, before the line is built.
    auth::detail::JsonReader r(json);
    const double quantity = r.number("quantity");
    const std::optional<QString> serial = r.optionalText("serialNumber");
    const std::optional<QString> batch = r.optionalText("batchNumber");
    const std::optional<QString> note = r.optionalText("note");
    std::optional<double> overridePrice;
    const QJsonValue overrideValue = json.value(QLatin1String("overridePrice"));
    // A price of another type, such as the text "5000", is an error: skipping it would silently
    // charge the list price.
    if (overrideValue.isDouble())
        overridePrice = overrideValue.toDouble();
    else if (!overrideValue.isNull() && !overrideValue.isUndefined())
        return Err(QStringLiteral("Invalid \"overridePrice\": expected a number or null"));

    std::optional<ProductUnit> unit;
    if (const std::optional<QJsonObject> u = r.optionalObject("selectedUnit")) {
        auth::detail::JsonReader ur(*u);
        ProductUnit::Data d;
        d.id = ur.requiredInteger("id");
        d.productId = ur.requiredInteger("productId");
        d.unitName = ur.requiredText("unitName");
        const QJsonValue factor = u->value(QLatin1String("conversionFactor"));
        // A missing or non-numeric factor counts as 1, unlike the id, productId and unitName,
        // whose absence fails the read.
        d.conversionFactor = factor.isDouble() ? factor.toDouble() : 1.0;
        d.barcode = ur.optionalText("barcode");
        const QJsonValue price = u->value(QLatin1String("price"));
        if (price.isDouble())
            d.price = price.toDouble();
        // toJson does not write the creation time, so the moment of reading stands in; equality
        // ignores it, as units compare by id.
        d.createdAt = QDateTime::currentDateTime();
        // The error moves to the outer reader, so the half-filled unit built next never leaves
        // this function.
        if (!ur.ok())
            r.failNested("selectedUnit", ur.error());
        unit = ProductUnit(std::move(d));
    }
    if (!r.ok())
        return Err(r.error());
    CartItem item(std::move(*product), quantity, serial, batch, unit, overridePrice, note);
    return item;
}

bool CartItem::operator==(const CartItem& other) const
{
    // Line id and tier flag are left out, so two separately added lines with the same content are
    // equal; use lineId to tell them apart.
    return m_product.id() == other.m_product.id() && m_quantity == other.m_quantity
           && m_serialNumber == other.m_serialNumber && m_batchNumber == other.m_batchNumber
           && unitId() == other.unitId() && m_overridePrice == other.m_overridePrice && m_note == other.m_note;
}

size_t CartItem::hashCode() const
{
    // Must cover no field that operator== ignores, or equal lines would hash differently. Equal
    // serial and batch numbers cancel out under XOR, which costs only a collision.
    return qHash(m_product.id()) ^ qHash(m_quantity) ^ cartItemHashOf(m_serialNumber) ^ cartItemHashOf(m_batchNumber)
           ^ cartItemHashOf(unitId()) ^ cartItemHashOf(m_overridePrice) ^ cartItemHashOf(m_note);
}

double cartTotalOf(const QList<CartItem>& lines)
{
    double sum = 0;
    // Each total is already held at 0 or above, so a line of -2,000 takes nothing off the others.
    // An empty cart gives 0.
    for (const CartItem& line : lines)
        sum += line.total();
    return sum;
}
