#pragma once

// The money rules of the cart's payment rows, shared by the panel's payment section.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "features/order/models/order_payment.h"
#include "features/payment/models/payment_method.h"

namespace cart_payment {

QString methodTypeOf(const order::OrderPayment& row);

// How a row's method type is found (by default from the row's own method).
using RowType = std::function<QString(const order::OrderPayment&)>;

// The one rounding rule of a sale, for the panel, the split box and checkout alike: down to whole
// hundreds of rupiah unless a row is "card" or "digital" (cash, deposit and the balance alone are
// rounded). Never positive, above -100.
double saleRounding(const QList<order::OrderPayment>& rows, double total, const RowType& typeOf = {});
// What the customer owes: the fee total plus that rounding.
double grandTotal(const QList<order::OrderPayment>& rows, double total, const RowType& typeOf = {});
// The customer's balance used, held to what the customer owes (never below 0).
double cappedBalance(double wanted, const QList<order::OrderPayment>& rows, double total, const RowType& typeOf = {});
// The first row's amount outside split mode: the rest after the balance, never negative.
double firstRowAmount(const QList<order::OrderPayment>& rows, double total, double balanceAmount,
                      const RowType& typeOf = {});

// What "Remaining" writes into row `index`: the grand total checkout checks the split against,
// less the balance used and the other rows; never below 0.
double remainingFor(const QList<order::OrderPayment>& rows, int index, double total, double balanceAmount,
                    const RowType& typeOf = {});

// Whether split rows paying `paid` (the balance included) settle `grandTotal`: within 0.01, or the
// same whole rupiah as both show. The amount fields take whole rupiah, so a total with a fraction
// of one (a tax on an odd price) could never be met by typing what the panel shows.
bool splitSettles(double paid, double grandTotal);
// The rows that settle: the hair between the typed rows and `grandTotal` goes to the last row
// that can take it, a card row before a gateway row before a cash row (a cash row's amount is
// the cash taken).
QList<order::OrderPayment> splitRowsMeeting(QList<order::OrderPayment> rows, double paid, double grandTotal,
                                            const RowType& typeOf = {});

// Whether row `index` may offer `method`: a "deposit" method only with a customer; in split mode
// none that another row already uses, save the row's own.
bool isOfferedTo(const PaymentMethod& method, const QList<order::OrderPayment>& rows, int index, bool split,
                 bool customerSelected);

// The method of the row split mode adds: the first whose id differs from the first row's, else
// the first method.
std::optional<PaymentMethod> secondSplitMethod(const QList<PaymentMethod>& methods,
                                               const QList<order::OrderPayment>& rows);

// The method "Add Another Payment" adds: the first no row uses ("deposit" only with a customer).
std::optional<PaymentMethod> nextFreeMethod(const QList<PaymentMethod>& methods,
                                            const QList<order::OrderPayment>& rows, bool customerSelected);

// A typed amount by the shared amount reading; what it refuses (its field says why) is 0.
double readAmountText(const QString& text);

// An amount as the amount fields show it: the money format without "Rp ".
QString amountFieldText(double amount);

} // namespace cart_payment
