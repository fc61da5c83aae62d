#pragma once

// The money rules of the cart's payment rows, shared by the panel's payment section.

#include <QList>
#include <QString>

#include <optional>

#include "features/order/models/order_payment.h"
#include "features/payment/models/payment_method.h"

namespace cart_payment {

QString methodTypeOf(const order::OrderPayment& row);

// The rounding the panel shows: rows present and every one of type "cash"; else 0.
double shownRounding(const QList<order::OrderPayment>& rows, double total);

// The rounding checkout settles with: 0 when a row is "digital" or "card", else down to whole
// hundreds (a "deposit" row alone, or no row, is rounded too).
double checkoutRounding(const QList<order::OrderPayment>& rows, double total);

// What "Remaining" writes into row `index`: the grand total checkout checks the split against,
// less the balance used and the other rows; never below 0.
double remainingFor(const QList<order::OrderPayment>& rows, int index, double total, double balanceAmount);

// Whether row `index` may offer `method`: a "deposit" method only with a customer; in split mode
// none that another row already uses.
bool isOfferedTo(const PaymentMethod& method, const QList<order::OrderPayment>& rows, int index, bool split,
                 bool customerSelected);

// The method of the row split mode adds: the first whose id differs from the first row's, else
// the first method.
std::optional<PaymentMethod> secondSplitMethod(const QList<PaymentMethod>& methods,
                                               const QList<order::OrderPayment>& rows);

// The method "Add Another Payment" adds: the first no row uses ("deposit" only with a customer).
std::optional<PaymentMethod> nextFreeMethod(const QList<PaymentMethod>& methods,
                                            const QList<order::OrderPayment>& rows, bool customerSelected);

// A typed amount: every "." and "," removed; what does not read as a number is 0.
double readAmountText(const QString& text);

// An amount as the amount fields show it: the money format without "Rp ".
QString amountFieldText(double amount);

} // namespace cart_payment
