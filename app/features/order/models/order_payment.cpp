/*
 * Carries one payment between JSON and its immutable value. fromJson() and toJson() use the same
 * keys, so a key added to one belongs in the other as well. An optional that is empty is written
 * as null, and null is read back as empty. copyWith() changes a copy and leaves the original as it
 * was.
 */
#include "features/order/models/order_payment.h"

#include <QJsonValue>

#include "features/auth/models/json_reader.h"

namespace order {

namespace {

// number() returns a plain double and cannot say that nothing was there, so absent and null are
// caught first. A cash_received of 0 thus stays a known 0, while a missing one stays empty.
std::optional<double> orderPaymentOptionalNumber(auth::detail::JsonReader& r, const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return r.number(key);
}

QJsonValue orderPaymentNumberOrNull(const std::optional<double>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace

Result<OrderPayment> OrderPayment::fromJson(const QJsonObject& json)
{
    auth::detail::JsonReader r(json);
    OrderPaymentOptions o;
    o.id = r.optionalInteger("id");
    o.orderId = r.optionalInteger("order_id");
    o.transactionId = r.optionalText("transaction_id");
    // The id is read by itself and not taken from the attached payment_method record, and the two
    // are not compared here.
    const qint64 methodId = r.integerOr("payment_method_id", 0);
    if (const auto method = r.optionalObject("payment_method")) {
        auto parsed = PaymentMethod::fromJson(*method);
        if (parsed)
            o.paymentMethod = *parsed;
        else
            r.failNested("payment_method", parsed.error());
    }
    const double amount = r.number("amount");
    o.cashReceived = orderPaymentOptionalNumber(r, json, "cash_received");
    o.change = orderPaymentOptionalNumber(r, json, "change");
    o.xenditInvoiceId = r.optionalText("xendit_invoice_id");
    o.paymentChannel = r.optionalText("payment_channel");
    o.paymentReference = r.optionalText("payment_reference");
    o.paidAt = r.dateTime("paid_at");
    // Nothing read above counts until this passes: a field of the wrong kind leaves only a
    // placeholder in `o`, `methodId` or `amount`.
    if (!r.ok())
        return Err(r.error());
    return OrderPayment(methodId, amount, std::move(o));
}

QJsonObject OrderPayment::toJson() const
{
    using namespace auth::detail;
    QJsonObject j;
    j.insert(QStringLiteral("id"), integerOrNull(o_.id));
    j.insert(QStringLiteral("order_id"), integerOrNull(o_.orderId));
    j.insert(QStringLiteral("transaction_id"), textOrNull(o_.transactionId));
    j.insert(QStringLiteral("payment_method_id"), m_paymentMethodId);
    // The whole method record is nested, not just its id, because isBalancePayment() needs the
    // record's type after the payment is read back.
    j.insert(QStringLiteral("payment_method"),
             o_.paymentMethod ? QJsonValue(o_.paymentMethod->toJson()) : QJsonValue(QJsonValue::Null));
    j.insert(QStringLiteral("amount"), m_amount);
    j.insert(QStringLiteral("cash_received"), orderPaymentNumberOrNull(o_.cashReceived));
    j.insert(QStringLiteral("change"), orderPaymentNumberOrNull(o_.change));
    j.insert(QStringLiteral("xendit_invoice_id"), textOrNull(o_.xenditInvoiceId));
    j.insert(QStringLiteral("payment_channel"), textOrNull(o_.paymentChannel));
    j.insert(QStringLiteral("payment_reference"), textOrNull(o_.paymentReference));
    j.insert(QStringLiteral("paid_at"), dateTimeOrNull(o_.paidAt));
    return j;
}

// Presence decides, not the value: a change of 0 replaces the old one, while an empty optional
// keeps it. A value once set therefore cannot be cleared this way.
OrderPayment OrderPayment::copyWith(const OrderPaymentChanges& c) const
{
    OrderPayment p = *this;
    if (c.amount)
        p.m_amount = *c.amount;
    if (c.cashReceived)
        p.o_.cashReceived = c.cashReceived;
    if (c.change)
        p.o_.change = c.change;
    // The record and the id are replaced separately. A caller switching to another method has to
    // give both, or the payment keeps the old id beside the new record.
    if (c.paymentMethod)
        p.o_.paymentMethod = c.paymentMethod;
    if (c.paymentMethodId)
        p.m_paymentMethodId = *c.paymentMethodId;
    return p;
}

} // namespace order
