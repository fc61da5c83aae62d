#include "features/product/presentation/widgets/amount_field.h"

#include <QLineEdit>

#include <cmath>
#include <memory>

#include "core/utils/currency_formatter.h"
#include "core/widgets/form_field.h"
#include "features/product/presentation/catalogue_texts.h"

namespace {

QString amountDigits(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

QString wholeText(const QString& digits)
{
    if (digits.isEmpty())
        return QString();
    qsizetype firstNonZero = 0;
    while (firstNonZero < digits.size() - 1 && digits.at(firstNonZero) == QLatin1Char('0'))
        ++firstNonZero;
    // Spaced like every other amount the app shows ("Rp 75.000").
    return QStringLiteral("Rp ") + CurrencyFormatter::groupDigits(digits.mid(firstNonZero));
}

// An amount as the field shows it once read: "Rp 25.000", "Rp 13.337,5".
QString shownAmount(double amount)
{
    const double whole = std::trunc(amount);
    QString text = wholeText(QString::number(whole, 'f', 0));
    if (amount != whole) {
        QString fraction = QString::number(amount - whole, 'f', 6);  // "0.500000"
        fraction = fraction.mid(fraction.indexOf(QLatin1Char('.')) + 1);
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        if (!fraction.isEmpty())
            text += QLatin1Char(',') + fraction;
    }
    return text;
}

// Only digits, grouping dots, "Rp" and blanks: what the field itself shows for a whole amount.
bool plainWhole(const QString& text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("Rp"), Qt::CaseInsensitive))
        t.remove(0, 2);
    for (const QChar c : t)
        if (!(c.isDigit() || c == QLatin1Char('.') || c.isSpace()))
            return false;
    return true;
}

// `after` is `before` with one character added: a key typed (or, swapped, one deleted), not a
// text pasted or replaced.
bool oneKeyTyped(const QString& before, const QString& after)
{
    if (after.size() != before.size() + 1)
        return false;
    qsizetype same = 0;
    while (same < before.size() && before.at(same) == after.at(same))
        ++same;
    return QStringView(after).mid(same + 1) == QStringView(before).mid(same);
}

std::optional<double> readAmount(const QString& text)
{
    const std::optional<double> amount = CurrencyFormatter::parseAmount(text);
    if (!amount || !std::isfinite(*amount) || *amount < 0)
        return std::nullopt;
    return amount;
}

} // namespace

QString AmountInputFormatter::refusal(const QString& text)
{
    // Nothing but the currency: nothing written yet.
    QString written = text.trimmed();
    if (written.startsWith(QLatin1String("Rp"), Qt::CaseInsensitive))
        written = written.mid(2).trimmed();
    if (written.isEmpty())
        return QString();
    const std::optional<double> amount = CurrencyFormatter::parseAmount(text);
    if (!amount || !std::isfinite(*amount))
        return catText("catAmountNotRead");
    if (*amount < 0)
        return catText("catAmountNegative");
    return QString();
}

TextEditingValue AmountInputFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                        const TextEditingValue& newValue) const
{
    const QString& before = oldValue.text;
    const QString& typed = newValue.text;
    if (typed.trimmed().isEmpty())
        return TextEditingValue::collapsed(QString(), 0);
    // A deletion in a whole amount the field grouped: the digits are grouped again, and deleting
    // the "." or the "p" at the end takes the last digit with it.
    if (typed.size() < before.size() && plainWhole(typed) && plainWhole(before) && !typed.contains(QLatin1Char('-'))) {
        QString digits = amountDigits(typed);
        const QChar removed = before.back();
        if (typed == before.left(before.size() - 1) && !removed.isDigit() && !digits.isEmpty())
            digits.chop(1);
        const QString text = wholeText(digits);
        return TextEditingValue::collapsed(text, int(text.size()));
    }
    // A digit added to a whole amount the field grouped: grouped again ("Rp 1.500" + "0").
    const bool grouped = !before.isEmpty() && before == wholeText(amountDigits(before));
    if (grouped && plainWhole(typed) && !typed.contains(QLatin1Char('-'))
        && amountDigits(typed).size() == amountDigits(before).size() + 1 && typed.size() == before.size() + 1) {
        const QString text = wholeText(amountDigits(typed));
        return TextEditingValue::collapsed(text, int(text.size()));
    }
    const std::optional<double> amount = readAmount(typed);
    // Typed one key at a time, a text with a comma is still being written ("25," then "25,000"):
    // it stays as typed. A whole amount without one is shown grouped; so is anything pasted that reads.
    const bool pasted = !oneKeyTyped(before, typed) && !oneKeyTyped(typed, before);
    if (amount && (pasted || (!typed.contains(QLatin1Char(',')) && *amount == std::trunc(*amount)))) {
        const QString text = shownAmount(*amount);
        return TextEditingValue::collapsed(text, int(text.size()));
    }
    return newValue;
}

void AmountInputFormatter::attach(QLineEdit* field, std::function<void(const QString&)> onRefusal) const
{
    const AmountInputFormatter formatter = *this;
    // The text before the next edit: what the rule compares a deletion with.
    auto before = std::make_shared<QString>(field->text());
    auto editing = std::make_shared<bool>(false);
    auto tell = [field, onRefusal](const QString& text) {
        const QString why = refusal(text);
        field->setAccessibleDescription(why);
        if (onRefusal)
            onRefusal(why);
    };
    QObject::connect(field, &QLineEdit::textEdited, field, [field, formatter, before, editing, tell](const QString& text) {
        *editing = true;
        const TextEditingValue result = formatter.formatEditUpdate(
            TextEditingValue::collapsed(*before, int(before->size())), TextEditingValue::collapsed(text, field->cursorPosition()));
        if (result.text != text) {
            field->setText(result.text);
            field->setCursorPosition(result.selectionExtent);
        }
        *before = result.text;
        *editing = false;
        tell(result.text);
    });
    QObject::connect(field, &QLineEdit::textChanged, field, [field, before, editing] {
        if (!*editing)
            *before = field->text();
    });
    // Left with an amount that reads: shown as read ("Rp 25,000" -> "Rp 25.000").
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, tell] {
        const QString text = field->text();
        if (const std::optional<double> amount = readAmount(text); amount && shownAmount(*amount) != text)
            field->setText(shownAmount(*amount));
        tell(field->text());
    });
}

void AmountInputFormatter::attach(FormField* field) const
{
    attach(field->lineEdit(), [field](const QString& why) { field->setError(why); });
    field->addValidator([](const QString& text) { return refusal(text); });
}

QString AmountInputFormatter::format(double amount)
{
    if (!std::isfinite(amount))
        amount = 0;
    // Rounded as every other amount on screen is, so 1.290 × 1,15 shows Rp 1.484 here as in the list.
    const double whole = CurrencyFormatter::roundToRupiah(std::fabs(amount));
    const QString text = wholeText(QString::number(whole, 'f', 0));
    return amount < 0 && whole > 0 ? QStringLiteral("-") + text : text;
}

std::optional<double> AmountInputFormatter::read(const QString& text)
{
    return readAmount(text);
}
