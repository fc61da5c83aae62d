#include "core/widgets/amount_input.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QAction>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>

#include <cmath>
#include <memory>

#include "core/utils/currency_formatter.h"
#include "core/widgets/form_field.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable amountTexts({
    {"amountNotRead", "Not an amount: write e.g. 25.000 or 25.000,50", "Bukan jumlah: tulis misalnya 25.000 atau 25.000,50"},
    {"amountNegative", "The amount cannot be negative", "Jumlah tidak boleh negatif"},
    {"amountNotWhole", "Whole rupiah only, without sen", "Hanya rupiah bulat, tanpa sen"},
    {"amountTooLarge", "The amount is too large (at most %1)", "Jumlah terlalu besar (paling banyak %1)"},
});

QString amountText(const char* key)
{
    return AppLocalizations::current().text(key);
}

QString amountDigits(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

QString wholeText(const QString& digits, bool symbol = true)
{
    if (digits.isEmpty())
        return QString();
    qsizetype firstNonZero = 0;
    while (firstNonZero < digits.size() - 1 && digits.at(firstNonZero) == QLatin1Char('0'))
        ++firstNonZero;
    // Spaced like every other amount the app shows ("Rp 75.000").
    const QString grouped = CurrencyFormatter::groupDigits(digits.mid(firstNonZero));
    return symbol ? QStringLiteral("Rp ") + grouped : grouped;
}

// An amount as the field shows it once read: "Rp 25.000", "Rp 13.337,5".
QString shownAmount(double amount, bool symbol = true)
{
    const double whole = std::trunc(amount);
    QString text = wholeText(QString::number(whole, 'f', 0), symbol);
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
    if (!amount || !std::isfinite(*amount) || *amount < 0 || *amount > AmountInputFormatter::maxAmount())
        return std::nullopt;
    return amount;
}

// Puts `label` right under `field` in whichever layout of `layout`'s tree holds the field.
bool placeUnder(QLayout* layout, QWidget* field, QWidget* label)
{
    if (!layout)
        return false;
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        int row = -1;
        QFormLayout::ItemRole role {};
        form->getWidgetPosition(field, &row, &role);
        if (row >= 0) {
            form->insertRow(row + 1, QString(), label);
            return true;
        }
    } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        const int index = box->indexOf(field);
        if (index >= 0) {
            // Beside other widgets in a row, the reason goes under the whole row instead.
            if (box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft)
                return false;
            box->insertWidget(index + 1, label);
            return true;
        }
    } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        const int index = grid->indexOf(field);
        if (index >= 0) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            // The cell below holds the reason; a taken cell gets it beside the field instead.
            QLayoutItem* below = grid->itemAtPosition(row + rowSpan, column);
            if (!below) {
                grid->addWidget(label, row + rowSpan, column, 1, columnSpan);
                return true;
            }
            return false;
        }
    }
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        QLayout* child = item ? item->layout() : nullptr;
        if (!child)
            continue;
        if (placeUnder(child, field, label))
            return true;
        // The field sits in a row of this layout: the reason goes under that row.
        if (child->indexOf(field) >= 0) {
            if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
                box->insertWidget(i + 1, label);
                return true;
            }
            if (auto* form = qobject_cast<QFormLayout*>(layout)) {
                int row = -1;
                QFormLayout::ItemRole role {};
                form->getLayoutPosition(child, &row, &role);
                if (row >= 0) {
                    form->insertRow(row + 1, QString(), label);
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

QString AmountInputFormatter::refusal(const QString& text, bool wholeRupiah)
{
    // Nothing but the currency: nothing written yet.
    QString written = text.trimmed();
    if (written.startsWith(QLatin1String("Rp"), Qt::CaseInsensitive))
        written = written.mid(2).trimmed();
    if (written.isEmpty())
        return QString();
    const std::optional<double> amount = CurrencyFormatter::parseAmount(text);
    if (!amount || !std::isfinite(*amount))
        return amountText("amountNotRead");
    if (*amount < 0)
        return amountText("amountNegative");
    if (*amount > maxAmount())
        return tooLargeText();
    if (wholeRupiah && *amount != std::trunc(*amount))
        return amountText("amountNotWhole");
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
        const QString text = wholeText(digits, m_symbol);
        return TextEditingValue::collapsed(text, int(text.size()));
    }
    // A digit added to a whole amount the field grouped: grouped again ("Rp 1.500" + "0").
    const bool grouped = !before.isEmpty() && before == wholeText(amountDigits(before), m_symbol);
    if (grouped && plainWhole(typed) && !typed.contains(QLatin1Char('-'))
        && amountDigits(typed).size() == amountDigits(before).size() + 1 && typed.size() == before.size() + 1) {
        const QString text = wholeText(amountDigits(typed), m_symbol);
        return TextEditingValue::collapsed(text, int(text.size()));
    }
    const std::optional<double> amount = readAmount(typed);
    // Typed one key at a time, a text with a comma is still being written ("25," then "25,000"):
    // it stays as typed. A whole amount without one is shown grouped; so is anything pasted that reads.
    const bool pasted = !oneKeyTyped(before, typed) && !oneKeyTyped(typed, before);
    if (amount && (pasted || (!typed.contains(QLatin1Char(',')) && *amount == std::trunc(*amount)))) {
        const QString text = shownAmount(*amount, m_symbol);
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
    const std::function<bool()> active = m_active;
    const bool whole = m_whole;
    auto tell = [field, onRefusal, whole](const QString& text) {
        const QString why = refusal(text, whole);
        field->setAccessibleDescription(why);
        if (onRefusal)
            onRefusal(why);
    };
    QObject::connect(field, &QLineEdit::textEdited, field, [field, formatter, before, editing, tell, active](const QString& text) {
        if (active && !active()) {
            *before = text;
            return;
        }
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
    // A text set by the screen (cleared, filled from a record) is told too: a reason for the
    // text it replaced does not stay.
    QObject::connect(field, &QLineEdit::textChanged, field, [field, before, editing, tell, active] {
        if (*editing)
            return;
        *before = field->text();
        if (!active || active())
            tell(field->text());
    });
    // Left with an amount that reads: shown as read ("Rp 25,000" -> "Rp 25.000"). The amount is the
    // same, so nobody is told: the field may be left because its window is being torn down, and
    // the screen around it must not run on a half-destroyed owner.
    const bool symbol = m_symbol;
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, before, active, symbol] {
        if (active && !active())
            return;
        const QString text = field->text();
        const std::optional<double> amount = readAmount(text);
        if (!amount || shownAmount(*amount, symbol) == text)
            return;
        const QSignalBlocker quiet(field);
        field->setText(shownAmount(*amount, symbol));
        *before = field->text();
    });
}

void AmountInputFormatter::attach(FormField* field) const
{
    attach(field->lineEdit(), [field](const QString& why) { field->setError(why); });
    field->addValidator([active = m_active, whole = m_whole](const QString& text) {
        return active && !active() ? QString() : refusal(text, whole);
    });
}

QString AmountInputFormatter::tooLargeText()
{
    return amountText("amountTooLarge").arg(CurrencyFormatter::format(maxAmount()));
}

AmountInputFormatter AmountInputFormatter::withoutSymbol()
{
    AmountInputFormatter formatter;
    formatter.m_symbol = false;
    return formatter;
}

AmountInputFormatter& AmountInputFormatter::wholeRupiah()
{
    m_whole = true;
    return *this;
}

AmountInputFormatter& AmountInputFormatter::onlyWhile(std::function<bool()> active)
{
    m_active = std::move(active);
    return *this;
}

QLabel* AmountInputFormatter::attachWithReason(QLineEdit* field, Place place) const
{
    auto* reason = new QLabel(field->parentWidget());
    reason->setObjectName(QStringLiteral("amountRefusal"));
    reason->setWordWrap(true);
    reason->setStyleSheet(QStringLiteral("color: #EF4444;"));
    reason->setVisible(false);
    // Under the field, or under the box that holds it (a field beside its icon).
    bool placed = false;
    QWidget* target = field;
    // Never beyond the field's window (a dialog's field must not land in the screen below it).
    for (int depth = 0; place == Place::UnderField && depth < 3 && !placed && !target->isWindow() && target->parentWidget();
         ++depth) {
        QWidget* holder = target->parentWidget();
        placed = placeUnder(holder->layout(), target, reason);
        target = holder;
    }
    // No layout to join (a row the screen places later): a warning mark in the field, with the
    // reason as its tip.
    QAction* mark = nullptr;
    if (!placed) {
        reason->setParent(field);
        reason->hide();
        mark = field->addAction(field->style()->standardIcon(QStyle::SP_MessageBoxWarning), QLineEdit::TrailingPosition);
        mark->setObjectName(QStringLiteral("amountRefusalMark"));
        mark->setVisible(false);
    }
    attach(field, [field, reason, mark](const QString& why) {
        reason->setText(why);
        if (mark) {
            mark->setToolTip(why);
            mark->setVisible(!why.isEmpty());
        } else {
            reason->setVisible(!why.isEmpty());
        }
        field->setToolTip(why);
    });
    return reason;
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

std::optional<double> AmountInputFormatter::read(const QString& text, bool wholeRupiah)
{
    const std::optional<double> amount = readAmount(text);
    if (amount && wholeRupiah && *amount != std::trunc(*amount))
        return std::nullopt;
    return amount;
}
