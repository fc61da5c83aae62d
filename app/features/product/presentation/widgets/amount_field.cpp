#include "features/product/presentation/widgets/amount_field.h"

#include <QLineEdit>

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
    // Deleting the "." or the "p" at the end would change nothing: take the last digit with it.
    const QString& before = oldValue.text;
    if (!before.isEmpty() && newValue.text == before.left(before.size() - 1)) {
        const QChar removed = before.back();
        if (!(removed >= QLatin1Char('0') && removed <= QLatin1Char('9')) && !digits.isEmpty())
            digits.chop(1);
    }
    const bool negative = newValue.text.trimmed().startsWith(QLatin1Char('-'));
    const QString text = amountText(digits, negative);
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
    const double whole = std::round(std::fabs(amount));
    return amountText(QString::number(whole, 'f', 0), amount < 0 && whole > 0);
}

std::optional<double> AmountInputFormatter::read(const QString& text)
{
    const QString digits = amountDigits(text);
    if (digits.isEmpty())
        return std::nullopt;
    return CurrencyFormatter::parse(digits);
}
