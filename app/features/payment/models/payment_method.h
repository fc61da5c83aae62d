#pragma once

#include <QJsonObject>
#include <QString>

#include "core/utils/result.h"

// A store's payment method ("cash", "card", "digital", "deposit"). Immutable.
class PaymentMethod {
public:
    PaymentMethod() = default;
    PaymentMethod(qint64 id, qint64 storeId, QString name, QString type, bool isEnabled)
        : m_id(id), m_storeId(storeId), m_name(std::move(name)), m_type(std::move(type)), m_isEnabled(isEnabled)
    {
    }

    // Strict: all five keys must be present with their JSON kind; other keys are ignored.
    static Result<PaymentMethod> fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    qint64 id() const { return m_id; }
    qint64 storeId() const { return m_storeId; }
    const QString& name() const { return m_name; }
    const QString& type() const { return m_type; }
    bool isEnabled() const { return m_isEnabled; }

    bool operator==(const PaymentMethod&) const = default;

private:
    qint64 m_id = 0;
    qint64 m_storeId = 0;
    QString m_name;
    QString m_type;
    bool m_isEnabled = false;
};
