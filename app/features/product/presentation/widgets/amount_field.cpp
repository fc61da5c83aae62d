#include "features/product/presentation/widgets/amount_field.h"

#include <QLineEdit>
#include <QRegularExpression>

#include <cmath>
#include "core/utils/currency_formatter.h"

namespace {

QString amountDigits(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

QString amountText(QString digits, bool negative)
{
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (digits.isEmpty() || digits == QLatin1String("00") || digits == QLatin1String("000"))
        return sign;
    qsizetype firstNonZero = 0;
    while (firstNonZero < digits.size() - 1 && digits.at(firstNonZero) == QLatin1Char('0'))
        ++firstNonZero;
    // Spaced like every other amount the app shows ("Rp 75.000").
    return sign + QStringLiteral("Rp ") + CurrencyFormatter::groupDigits(digits.mid(firstNonZero));
}

} // namespace

TextEditingValue AmountInputFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                        const TextEditingValue& newValue) const
{
    // The space after "Rp" is the field's own; any other space is refused.
    QString typed = newValue.text;
    if (const qsizetype rp = typed.indexOf(QStringLiteral("Rp ")); rp >= 0)
        typed.remove(rp + 2, 1);
    if (typed.contains(QLatin1Char(' ')))
        return oldValue;
    QString digits = amountDigits(newValue.text);
    // A decimal comma: the field holds whole rupiah, so "13.337,5" pasted or typed must not turn
    // into Rp 133.375. A whole amount written with one ("15.000,00", or "15,000" grouped the
    // English way) is taken as that amount; a fraction is refused and the previous text stays. A
    // comma typed at the end stays shown, so the digit refused after it is seen to be refused.
    // "Rp 15.000,-" says no cents: the tail goes.
    static const QRegularExpression noCents(QStringLiteral(",+-*$"));
    QString written = typed;
    bool trailingComma = false;
    if (const QRegularExpressionMatch tail = noCents.match(written); tail.hasMatch()) {
        trailingComma = !tail.captured().contains(QLatin1Char('-'));
        written.chop(tail.capturedLength());
    }
    trailingComma = trailingComma && !written.contains(QLatin1Char(','));
    if (written.contains(QLatin1Char(','))) {
        // Typed after the field's own comma: only a fraction can follow it.
        if (oldValue.text.endsWith(QLatin1Char(',')) && newValue.text.startsWith(oldValue.text))
            return oldValue;
        const std::optional<double> amount = CurrencyFormatter::parseAmount(written);
        if (!amount || !std::isfinite(*amount) || *amount != std::trunc(*amount))
            return oldValue;
        digits = QString::number(std::fabs(*amount), 'f', 0);
    }
    // Deleting the "." or the "p" at the end would change nothing: take the last digit with it.
    const QString& before = oldValue.text;
    if (!before.isEmpty() && newValue.text == before.left(before.size() - 1)) {
        const QChar removed = before.back();
        if (!(removed >= QLatin1Char('0') && removed <= QLatin1Char('9')) && removed != QLatin1Char(',')
            && !digits.isEmpty())
            digits.chop(1);
    }
    const bool negative = newValue.text.trimmed().startsWith(QLatin1Char('-'));
    QString text = amountText(digits, negative);
    if (trailingComma && text.contains(QLatin1String("Rp")))
        text.append(QLatin1Char(','));
    return TextEditingValue::collapsed(text, int(text.size()));
}

void AmountInputFormatter::attach(QLineEdit* field) const
{
    const AmountInputFormatter formatter = *this;
    // The text before the next edit: what the rule compares a deletion with.
    auto before = std::make_shared<QString>(field->text());
    auto editing = std::make_shared<bool>(false);
    QObject::connect(field, &QLineEdit::textEdited, field, [field, formatter, before, editing](const QString& text) {
        *editing = true;
        const TextEditingValue result = formatter.formatEditUpdate(
            TextEditingValue::collapsed(*before, int(before->size())), TextEditingValue::collapsed(text, field->cursorPosition()));
        if (result.text != text)
            field->setText(result.text);
        field->setCursorPosition(result.selectionExtent);
        *before = result.text;
        *editing = false;
    });
    QObject::connect(field, &QLineEdit::textChanged, field, [field, before, editing] {
        if (!*editing)
            *before = field->text();
    });
}

QString AmountInputFormatter::format(double amount)
{
    if (!std::isfinite(amount))
        amount = 0;
    // Rounded as every other amount on screen is, so 1.290 × 1,15 shows Rp 1.484 here as in the list.
    const double whole = CurrencyFormatter::roundToRupiah(std::fabs(amount));
    return amountText(QString::number(whole, 'f', 0), amount < 0 && whole > 0);
}

std::optional<double> AmountInputFormatter::read(const QString& text)
{
    const QString digits = amountDigits(text);
    if (digits.isEmpty())
        return std::nullopt;
    return CurrencyFormatter::parse(digits);
}
