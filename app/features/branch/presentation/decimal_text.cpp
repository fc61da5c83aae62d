/*
 * Converts the decimal inputs of forms between text and double: typed text is checked, brought to
 * a point and parsed, while the display formats share one shortest-digits conversion and differ
 * only in what they add to it.
 */
#include "features/branch/presentation/decimal_text.h"

#include <QLocale>

#include "core/utils/currency_formatter.h"

#include <cmath>

std::optional<double> parseDecimalText(const QString& text)
{
    QString t = text.trimmed();
    // "1.234,5" holds two separators and is refused; a lone one is a decimal point, so "2.500"
    // reads as 2.5.
    if (t.isEmpty() || t.count(QLatin1Char('.')) + t.count(QLatin1Char(',')) > 1)
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    const double value = c.toDouble(t, &ok);
    // Qt also parses "inf" and "nan" successfully, hence the finite check.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString decimalTextPlain(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == 0)
        value = 0; // no "-0"
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString amountFieldText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Grouping gets bare digits; the sign returns last: -2500.5 gives "2.500", then "2.500,5",
    // then "-2.500,5".
    const QString plain = decimalTextPlain(std::fabs(value));
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    QString text = CurrencyFormatter::groupDigits(point < 0 ? plain : plain.left(point));
    if (point >= 0)
        text += QLatin1Char(',') + plain.mid(point + 1);
    return value < 0 && text != QLatin1String("0") ? QStringLiteral("-") + text : text;
}

QString decimalTextWithPoint(double value)
{
    QString text = decimalTextPlain(value);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}
