#include "features/printer/models/print_requests.h"

#include "core/utils/currency_formatter.h"
#include "features/order/presentation/order_number_text.h"

#include <QLocale>

#include <cmath>

#include "l10n/app_localizations.h"

namespace receipt_text {

bool isIndonesian(const AppLocalizations* localizations)
{
    const AppLocalizations& l10n = localizations ? *localizations : AppLocalizations::current();
    return l10n.localeName() == QLatin1String("id");
}

QString formatPrice(double amount)
{
    // Money fields take 15 digits; a figure beyond them (or no number at all) is a fault upstream
    // and is not printed, since a clamped figure would be a wrong amount on paper.
    if (!std::isfinite(amount) || std::fabs(amount) > kLargestPrice)
        return QStringLiteral("Rp ###");
    // Rounded as the screens round it, so a true half with a binary tail prints as they show it.
    const qint64 whole = qint64(CurrencyFormatter::roundToRupiah(amount));
    QString digits = QString::number(whole < 0 ? -whole : whole);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return QStringLiteral("Rp ") + (whole < 0 ? QStringLiteral("-") : QString()) + digits;
}

QString formatDate(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString formatQuantity(double quantity)
{
    // Fixed notation: 100000 is 100000.0 on paper, never 1e+05. Weights added up carry a binary
    // tail (0.1 + 0.2 kg): 15 significant digits, as the screens show it, drop it.
    if (std::isfinite(quantity))
        quantity = QString::number(quantity, 'g', 15).toDouble();
    QString text = QString::number(quantity, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

QString orderTypeText(bool isDineIn, bool isLaundry, bool indonesian)
{
    if (isLaundry)
        return isDineIn ? pick(indonesian, "Drop Off / Antar", "Drop Off") : pick(indonesian, "Pick Up / Ambil", "Pick Up");
    return isDineIn ? pick(indonesian, "Makan di Tempat", "Dine In") : pick(indonesian, "Bawa Pulang", "Take Away");
}

double changeGiven(const OrderModel& order, double cashReceived)
{
    bool recorded = false;
    double change = 0;
    for (const order::OrderPayment& payment : order.payments()) {
        if (payment.change()) {
            recorded = true;
            change += *payment.change();
        }
    }
    return recorded ? change : cashReceived - order.totalAmount();
}

QString shortTransaction(const OrderModel& order)
{
    return order.transactionId().isEmpty() ? QString::number(order.id()) : order.transactionId().left(8);
}

QString kioskNumber(const QString& transactionId)
{
    return orderNumberText(transactionId);
}

} // namespace receipt_text
