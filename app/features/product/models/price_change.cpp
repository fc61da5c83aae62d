/*
 * Reads one price change from the server's JSON, with its embedded product and creator, and works
 * out the price it is compared with and the text of its effective time. The reader goes on through
 * the remaining keys after a failure, filling in placeholders; the first message recorded wins,
 * and the test before the return keeps a half-filled object from getting out.
 */
#include "features/product/models/price_change.h"

#include <QJsonValue>

#include "core/utils/iso_dates.h"
#include "features/product/models/json_values.h"

namespace product {
namespace {

QString priceChangeMissingKey(const char* key)
{
    return QStringLiteral("type error: \"%1\" is required").arg(QLatin1String(key));
}

} // namespace

Result<PriceChange> PriceChange::fromJson(const QJsonObject& json)
{
    QString error;
    auto value = [&json](const char* key) { return json.value(QLatin1String(key)); };
    // Hands the value back even when it is missing: the typed reader then sees null, returns
    // nothing and adds no second message.
    auto required = [&](const char* key) {
        const QJsonValue v = value(key);
        if ((v.isNull() || v.isUndefined()) && error.isEmpty())
            error = priceChangeMissingKey(key);
        return v;
    };
    auto date = [&](const char* key) -> QDateTime {
        const auto text = json::textOrNull(required(key), key, error);
        if (!text)
            return {};
        const auto parsed = readIsoDateTime(*text);
        if (!parsed && error.isEmpty())
            error = QStringLiteral("format error: \"%1\" is not a date: %2").arg(QLatin1String(key), *text);
        return parsed.value_or(QDateTime());
    };

    PriceChange c;
    c.m_id = json::integerOrNull(required("id"), "id", error).value_or(0);
    // Not kept, but a record without it is malformed.
    json::integerOrNull(required("product_id"), "product_id", error);
    const QJsonValue product = value("product");
    if (product.isObject()) {
        auto p = Product::fromJson(product.toObject());
        // The product's own error is taken over only when no earlier key has failed.
        if (!p && error.isEmpty())
            error = p.error();
        else if (p)
            c.m_product = *p;
    } else if (!product.isNull() && !product.isUndefined() && error.isEmpty()) {
        error = QStringLiteral("type error: \"product\" must be an object");
    }
    c.m_newPrice = json::numberOrNull(required("new_price"), "new_price", error).value_or(0);
    // Not required: a change without an old price is valid, and referencePrice then falls back on
    // the product.
    c.m_oldPrice = json::numberOrNull(value("old_price"), "old_price", error);
    c.m_effectiveAt = date("effective_at");
    c.m_status = json::textOrNull(required("status"), "status", error).value_or(QString());
    const QJsonValue creator = value("created_by");
    if (creator.isObject()) {
        auto u = User::fromJson(creator.toObject());
        if (!u && error.isEmpty())
            error = u.error();
        else if (u)
            c.m_createdBy = *u;
    } else if (!creator.isNull() && !creator.isUndefined() && error.isEmpty()) {
        error = QStringLiteral("type error: \"created_by\" must be an object");
    }
    c.m_createdAt = date("created_at");
    if (!error.isEmpty())
        return Err(error);
    return c;
}

double PriceChange::referencePrice() const
{
    // Once a change is applied, the product may already carry the new price. With old 10, new 12
    // and the product at 12, the reference is 10 and isRise is true; the product's price would
    // make it false.
    if (m_status == QLatin1String("applied") && m_oldPrice)
        return *m_oldPrice;
    return m_product ? m_product->price() : 0.0;
}

// Only hour and minute are kept of the time, so 14:30:45.120 becomes 14:30:00.000, cut and not
// rounded. A value held in UTC would be written with its UTC clock, so convert it to local time
// before the call.
QString effectiveAtText(const QDateTime& localTime)
{
    // Written from the wall-clock fields, never converted: the back office reads it as local time.
    return localTime.date().toString(Qt::ISODate) + QLatin1Char('T')
        + QTime(localTime.time().hour(), localTime.time().minute()).toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace product
