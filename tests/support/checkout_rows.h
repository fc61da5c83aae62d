#pragma once

// The payment methods and rows a till's cart panel holds, for the checkout tests.

#include "features/order/models/order_payment.h"
#include "features/payment/models/payment_method.h"

namespace checkout_rows {

inline const PaymentMethod kCash(1, 1, QStringLiteral("Cash"), QStringLiteral("cash"), true);
inline const PaymentMethod kCard(2, 1, QStringLiteral("Debit"), QStringLiteral("card"), true);
inline const PaymentMethod kQris(3, 1, QStringLiteral("QRIS"), QStringLiteral("digital"), true);

inline order::OrderPayment row(const PaymentMethod& method, double amount = 0)
{
    order::OrderPaymentOptions o;
    o.paymentMethod = method;
    return order::OrderPayment(method.id(), amount, o);
}

} // namespace checkout_rows
