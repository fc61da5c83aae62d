#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "core/utils/result.h"
#include "features/auth/models/user.h"
#include "features/product/models/product.h"

namespace product {

// One scheduled or applied price change as the back office keeps it. The app creates changes and
// cancels pending ones; the status is only ever moved on by the server.
class PriceChange {
public:
    // Strict: a missing required key, a value of the wrong kind or a date that does not parse
    // fails with the key's name.
    static Result<PriceChange> fromJson(const QJsonObject& json);

    qint64 id() const { return m_id; }
    const std::optional<Product>& product() const { return m_product; }
    double newPrice() const { return m_newPrice; }
    const std::optional<double>& oldPrice() const { return m_oldPrice; }
    const QDateTime& effectiveAt() const { return m_effectiveAt; }
    const QString& status() const { return m_status; }
    const std::optional<User>& createdBy() const { return m_createdBy; }
    const QDateTime& createdAt() const { return m_createdAt; }

    bool isPending() const { return m_status == QLatin1String("pending"); }
    // The price the new one is compared with: the old price of an applied change, else the
    // product's current price, 0 without a product.
    double referencePrice() const;
    bool isRise() const { return m_newPrice > referencePrice(); }

private:
    qint64 m_id = 0;
    std::optional<Product> m_product;
    double m_newPrice = 0;
    std::optional<double> m_oldPrice;
    QDateTime m_effectiveAt;
    QString m_status;
    std::optional<User> m_createdBy;
    QDateTime m_createdAt;
};

// The effective time as the back office reads it: the local wall-clock time without a zone,
// seconds and milliseconds zero (2025-03-01T14:30:00.000).
QString effectiveAtText(const QDateTime& localTime);

} // namespace product
