/*
 * Decides what the customer owes after rounding, how payment rows share that sum, and which
 * methods a row may use. saleRounding is the base: grandTotal adds it to the fee total, and the
 * balance cap, the first row's amount and the "Remaining" amount are worked out from grandTotal.
 * The functions keep no state; the caller passes the rows, the fee total and, if it likes, its own
 * way to find a row's type. The same typeOf should go to related calls, or one sale could be
 * rounded in one place and not in another.
 */
#include "features/cart/presentation/cart_payment_rules.h"

#include <algorithm>
#include <cmath>

#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "features/cart/data/cart_fees.h"

namespace cart_payment {

// A row without a method gives an empty type, which counts neither as card nor as digital, so it
// does not stop the rounding.
QString methodTypeOf(const order::OrderPayment& row)
{
    return row.paymentMethod() ? row.paymentMethod()->type() : QString();
}

// One card or digital row is enough to switch rounding off for the whole sale. With cash alone a
// total of 12,345 gets -45, and with no rows at all the total is rounded too.
double saleRounding(const QList<order::OrderPayment>& rows, double total, const RowType& typeOf)
{
    // An empty std::function would throw when called, so the row's own method stands in for it.
    const RowType type = typeOf ? typeOf : RowType(methodTypeOf);
    const bool unrounded = std::any_of(rows.begin(), rows.end(), [&type](const order::OrderPayment& r) {
        const QString t = type(r);
        return t == QLatin1String("digital") || t == QLatin1String("card");
    });
    return unrounded ? 0 : cashRoundingAdjustment(total);
}

double grandTotal(const QList<order::OrderPayment>& rows, double total, const RowType& typeOf)
{
    return total + saleRounding(rows, total, typeOf);
}

// The upper bound is applied first and 0 last: 50,000 wanted against 30,000 owed gives 30,000, and
// a negative wish gives 0.
double cappedBalance(double wanted, const QList<order::OrderPayment>& rows, double total, const RowType& typeOf)
{
    const double grand = grandTotal(rows, total, typeOf);
    return std::max(0.0, std::min(wanted, grand));
}

double firstRowAmount(const QList<order::OrderPayment>& rows, double total, double balanceAmount, const RowType& typeOf)
{
    return std::max(0.0, grandTotal(rows, total, typeOf) - balanceAmount);
}

// The row's own amount is left out of the sum, so asking twice gives the same answer. With 100,000
// owed, 20,000 from the balance and 30,000 in other rows, the row gets 50,000.
double remainingFor(const QList<order::OrderPayment>& rows, int index, double total, double balanceAmount,
                    const RowType& typeOf)
{
    double others = 0;
    for (int i = 0; i < rows.size(); ++i)
        if (i != index)
            others += rows[i].amount();
    const double rest = grandTotal(rows, total, typeOf) - balanceAmount - others;
    return rest > 0 ? rest : 0;
}

// 10,000 paid settles 10,000.40 by the whole-rupiah test. The 0.01 test covers two sums that lie
// close together on either side of a half, such as 10.499 and 10.501.
bool splitSettles(double paid, double grandTotal)
{
    return std::abs(paid - grandTotal) <= 0.01 || std::round(paid) == std::round(grandTotal);
}

QList<order::OrderPayment> splitRowsMeeting(QList<order::OrderPayment> rows, double paid, double grandTotal,
                                            const RowType& typeOf)
{
    // Positive when the rows fall short, negative when they pay too much.
    const double hair = grandTotal - paid;
    if (hair == 0 || rows.isEmpty())
        return rows;
    // A card row first; then a gateway row (its invoice takes the amount as it is); a cash row last.
    const auto rank = [&typeOf](const order::OrderPayment& row) {
        // Types other than cash and digital share rank 0 with card, a deposit or an unknown type
        // included.
        const QString type = typeOf ? typeOf(row) : methodTypeOf(row);
        return type == QLatin1String("cash") ? 2 : type == QLatin1String("digital") ? 1 : 0;
    };
    int taker = -1;
    // Ranks are tried from 0 to 2, and within a rank from the last row back. A row that a negative
    // hair would push below 0 is passed over; if none can take it, the rows go back unchanged.
    for (int wanted = 0; wanted <= 2 && taker < 0; ++wanted)
        for (int i = rows.size() - 1; i >= 0 && taker < 0; --i)
            if (rank(rows[i]) == wanted && rows[i].amount() + hair >= 0)
                taker = i;
    if (taker >= 0)
        rows[taker] = rows[taker].copyWith({.amount = rows[taker].amount() + hair});
    return rows;
}

bool isOfferedTo(const PaymentMethod& method, const QList<order::OrderPayment>& rows, int index, bool split,
                 bool customerSelected)
{
    // This comes before the row's own method is considered, so a deposit is refused without a
    // customer even to the row that already uses it.
    if (method.type() == QLatin1String("deposit") && !customerSelected)
        return false;
    // A row is always offered the method it will send (a store with one method splits it).
    if (!split || (index >= 0 && index < rows.size() && rows[index].paymentMethodId() == method.id()))
        return true;
    for (int i = 0; i < rows.size(); ++i)
        if (i != index && rows[i].paymentMethodId() == method.id())
            return false;
    return true;
}

std::optional<PaymentMethod> secondSplitMethod(const QList<PaymentMethod>& methods,
                                               const QList<order::OrderPayment>& rows)
{
    for (const PaymentMethod& m : methods)
        if (rows.isEmpty() || m.id() != rows.first().paymentMethodId())
            return m;
    if (!methods.isEmpty())
        return methods.first();
    return std::nullopt;
}

// No result means that each method is in use or is a deposit without a customer; the panel then
// shows a message and adds no row.
std::optional<PaymentMethod> nextFreeMethod(const QList<PaymentMethod>& methods,
                                            const QList<order::OrderPayment>& rows, bool customerSelected)
{
    for (const PaymentMethod& m : methods) {
        if (m.type() == QLatin1String("deposit") && !customerSelected)
            continue;
        const bool used = std::any_of(rows.begin(), rows.end(),
                                      [&m](const order::OrderPayment& r) { return r.paymentMethodId() == m.id(); });
        if (!used)
            return m;
    }
    return std::nullopt;
}

double readAmountText(const QString& text)
{
    return AmountInputFormatter::read(text).value_or(0);
}

QString amountFieldText(double amount)
{
    QString text = CurrencyFormatter::format(amount);
    text.remove(QStringLiteral("Rp "));
    return text;
}

} // namespace cart_payment
