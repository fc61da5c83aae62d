#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "core/utils/currency_formatter.h"

class FormField;
class QLineEdit;

// The catalogue's money fields: typed and pasted texts are read alike, by the shared amount
// reading (CurrencyFormatter::parseAmount: dots group thousands, "25,000" grouped the English way
// is 25.000, "13.337,5" has a decimal comma). A whole amount is shown as "Rp 15.000" as it is
// typed; a text with a comma stays as typed until the field is left, then shows its amount. A text
// the reading refuses, or a negative amount, stays as typed and the field says why: nothing is cut
// short or loses its sign.
class AmountInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue) const;
    // Reformats the field on every user edit and when it is left; setText is left alone. Each
    // edit passes the refusal (empty when the text reads) to `onRefusal` and to the field's
    // accessible description. Lives as long as the field.
    void attach(QLineEdit* field, std::function<void(const QString&)> onRefusal = {}) const;
    // attach() for a form field: the refusal shows under it, and its validation fails on it.
    void attach(FormField* field) const;

    // A stored amount as the field shows it, rounded to whole rupiah (15000.6 -> "Rp 15.001").
    static QString format(double amount);
    // The amount of the text; none when it is empty, refused or negative.
    static std::optional<double> read(const QString& text);
    // Why the text is not an amount (current language); empty for an amount or an empty text.
    static QString refusal(const QString& text);
};
