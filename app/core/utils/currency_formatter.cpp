#include "core/utils/currency_formatter.h"

#include <QRegularExpression>

#include <cmath>

std::optional<double> CurrencyFormatter::parseQuantity(const QString& text)
{
    const QString t = text.trimmed();
    // A comma is always the decimal separator: "4,337" is four and a bit on a scale, never four
    // thousand. Points group thousands only in whole groups of three after a first group of one
    // to three digits that is not 0 ("1.500", "1.250,5"); any other point starts the decimals
    // ("2.5", "0.125", "1.2345").
    static const QRegularExpression grouped(QStringLiteral(R"(^(-?)([1-9]\d{0,2}(?:\.\d{3})+)(?:,(\d+))?$)"));
    static const QRegularExpression plain(QStringLiteral(R"(^-?\d+(?:[.,]\d+)?$)"));
    QString number;
    if (const QRegularExpressionMatch g = grouped.match(t); g.hasMatch()) {
        number = g.captured(1) + g.captured(2).remove(QLatin1Char('.'));
        if (g.hasCaptured(3))
            number += QLatin1Char('.') + g.captured(3);
    } else if (plain.match(t).hasMatch()) {
        number = QString(t).replace(QLatin1Char(','), QLatin1Char('.'));
    } else {
        return std::nullopt;
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

QString CurrencyFormatter::groupDigits(const QString& digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out.append(QLatin1Char('.'));
        out.append(digits.at(i));
    }
    return out;
}

double CurrencyFormatter::roundToRupiah(double amount)
{
    if (std::fabs(amount) < 1e9)
        amount = std::round(amount * 1e6) / 1e6;
    // std::round takes halves away from zero.
    return std::round(amount);
}

QString CurrencyFormatter::format(double amount)
{
    if (!std::isfinite(amount))
        amount = 0;
    const double whole = roundToRupiah(std::fabs(amount));
    // A shortfall under half a rupiah shows as none, not "-Rp 0".
    const bool negative = amount < 0 && whole > 0;
    const QString digits = QString::number(whole, 'f', 0);
    return (negative ? QStringLiteral("-Rp ") : QStringLiteral("Rp ")) + groupDigits(digits);
}

double CurrencyFormatter::shownMagnitude(double amount)
{
    const double magnitude = std::abs(amount);
    if (magnitude == 0 || !std::isfinite(magnitude))
        return magnitude;
    const double digit = std::pow(10.0, std::floor(std::log10(magnitude)) - 2);
    return std::round(magnitude / digit) * digit;
}

std::optional<double> CurrencyFormatter::parseAmount(const QString& text)
{
    QString t;
    t.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            t.append(c);
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t.remove(0, 1);
    }
    if (t.startsWith(QLatin1String("rp"), Qt::CaseInsensitive)) {
        t.remove(0, 2);
        // "Rp-2.500" and "Rp.25.000" are written too.
        if (!negative && t.startsWith(QLatin1Char('-'))) {
            negative = true;
            t.remove(0, 1);
        }
        if (t.startsWith(QLatin1Char('.')))
            t.remove(0, 1);
    }
    // "Rp 15.000,-" (and ",--", ".-") says no cents.
    static const QRegularExpression noCents(QStringLiteral(R"([.,]-+$)"));
    if (const QRegularExpressionMatch tail = noCents.match(t); tail.hasMatch())
        t.chop(tail.capturedLength());
    // A comma or point followed by exactly three digits groups thousands, in Indonesian
    // ("25.000") and English ("25,000") writing alike: groups of three after a first group of one
    // to three, one separator throughout; the other separator may then start the decimals.
    static const QRegularExpression grouped(QStringLiteral(R"(^(\d{1,3})(([.,])\d{3}(?:\3\d{3})*)(?:([.,])(\d+))?$)"));
    // Plain digits, with decimals after a comma that are not three digits ("1250,75").
    static const QRegularExpression plainDigits(QStringLiteral(R"(^(\d+)(?:,(\d{1,2}|\d{4,}))?$)"));
    QString plain;
    if (const QRegularExpressionMatch g = grouped.match(t); g.hasMatch()) {
        if (g.hasCaptured(4) && g.captured(4) == g.captured(3))
            return std::nullopt;  // "1.250.5": no decimal separator of its own
        plain = g.captured(1) + g.captured(2).remove(g.captured(3));
        if (g.hasCaptured(5))
            plain += QLatin1Char('.') + g.captured(5);
    } else if (const QRegularExpressionMatch m = plainDigits.match(t); m.hasMatch()) {
        plain = m.captured(1);
        if (m.hasCaptured(2))
            plain += QLatin1Char('.') + m.captured(2);
    } else {
        return std::nullopt;
    }
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return negative ? -value : value;
}
