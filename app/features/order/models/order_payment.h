#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "core/utils/result.h"
#include "features/payment/models/payment_method.h"

namespace order {

// OrderPayment's optional values.
struct OrderPaymentOptions {
    std::optional<qint64> id{};
    std::optional<qint64> orderId{};
    std::optional<QString> transactionId{};
    std::optional<PaymentMethod> paymentMethod{};
    std::optional<double> cashReceived{};
    std::optional<double> change{};
    std::optional<QString> xenditInvoiceId{};
    std::optional<QString> paymentChannel{};
    std::optional<QString> paymentReference{};
    std::optional<QDateTime> paidAt{};
};

// What copyWith may replace; an absent value keeps the old one.
struct OrderPaymentChanges {
    std::optional<double> amount{};
    std::optional<double> cashReceived{};
    std::optional<double> change{};
    std::optional<PaymentMethod> paymentMethod{};
    std::optional<qint64> paymentMethodId{};
};

// One payment of an order: a payment row of the cart, or one the back office returns. Immutable.
class OrderPayment {
public:
    OrderPayment() = default;
    OrderPayment(qint64 paymentMethodId, double amount, OrderPaymentOptions options = {})
        : m_paymentMethodId(paymentMethodId), m_amount(amount), o_(std::move(options))
    {
    }

    // Strict kinds; absent or null keys take their defaults (method id 0, amount 0, others none).
    static Result<OrderPayment> fromJson(const QJsonObject& json);
    // All twelve keys, nulls included.
    QJsonObject toJson() const;

    OrderPayment copyWith(const OrderPaymentChanges& changes) const;

    const std::optional<qint64>& id() const { return o_.id; }
    const std::optional<qint64>& orderId() const { return o_.orderId; }
    const std::optional<QString>& transactionId() const { return o_.transactionId; }
    qint64 paymentMethodId() const { return m_paymentMethodId; }
    const std::optional<PaymentMethod>& paymentMethod() const { return o_.paymentMethod; }
    double amount() const { return m_amount; }
    const std::optional<double>& cashReceived() const { return o_.cashReceived; }
    const std::optional<double>& change() const { return o_.change; }
    const std::optional<QString>& xenditInvoiceId() const { return o_.xenditInvoiceId; }
    const std::optional<QString>& paymentChannel() const { return o_.paymentChannel; }
    const std::optional<QString>& paymentReference() const { return o_.paymentReference; }
    const std::optional<QDateTime>& paidAt() const { return o_.paidAt; }

    // Paid through a gateway invoice.
    bool isXenditPayment() const { return o_.xenditInvoiceId && !o_.xenditInvoiceId->isEmpty(); }
    // Paid from the customer's balance: only known when the method record is attached.
    bool isBalancePayment() const
    {
        return o_.paymentMethod && o_.paymentMethod->type() == QLatin1String("deposit");
    }

private:
    qint64 m_paymentMethodId = 0;
    double m_amount = 0;
    OrderPaymentOptions o_;
};

} // namespace order
