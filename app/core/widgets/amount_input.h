#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "core/utils/currency_formatter.h"

class FormField;
class QLabel;
class QLineEdit;

// Every rupiah field of the app: typed and pasted texts are read alike, by the shared amount
// reading (CurrencyFormatter::parseAmount: dots group thousands, "25,000" grouped the English way
// is 25.000, "13.337,5" has a decimal comma). A whole amount is shown as "Rp 15.000" as it is
// typed; a text with a comma stays as typed until the field is left, then shows its amount. A text
// the reading refuses, a negative amount or one above maxAmount() stays as typed and the field
// says why: nothing is cut short or loses its sign.
class AmountInputFormatter {
public:
    // Without "Rp " in the field, where a label beside it shows the currency ("15.000").
    static AmountInputFormatter withoutSymbol();
    // Formats and tells only while `active` says so (a field that takes a rupiah amount or a
    // percentage by the type chosen beside it).
    AmountInputFormatter& onlyWhile(std::function<bool()> active);
    // Refuses a fraction of a rupiah, for a record that holds whole rupiah.
    AmountInputFormatter& wholeRupiah();

    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue) const;
    // Reformats the field on every user edit and when it is left; setText is left alone. Each
    // edit passes the refusal (empty when the text reads) to `onRefusal` and to the field's
    // accessible description. Lives as long as the field.
    void attach(QLineEdit* field, std::function<void(const QString&)> onRefusal = {}) const;
    // attach() for a form field: the refusal shows under it, and its validation fails on it.
    void attach(FormField* field) const;
    // attach() for a bare line edit: the refusal shows in a label placed under the field in its
    // layout (returned; hidden while the text reads). Call it once the field is in its layout.
    // A field in a row the screen rebuilds (or not placed yet) takes `Place::InField`: a warning
    // mark in the field, the reason as its tip and the field's tooltip.
    enum class Place { UnderField, InField };
    QLabel* attachWithReason(QLineEdit* field, Place place = Place::UnderField) const;

    // A stored amount as the field shows it, rounded to whole rupiah (15000.6 -> "Rp 15.001").
    static QString format(double amount);
    // The amount of the text; none when it is empty, refused, negative or too large.
    static std::optional<double> read(const QString& text, bool wholeRupiah = false);
    // Why the text is not an amount (current language); empty for an amount or an empty text.
    static QString refusal(const QString& text, bool wholeRupiah = false);
    // The largest amount a field takes: fifteen digits, which a double still holds to the rupiah.
    static constexpr double maxAmount() { return CurrencyFormatter::kMaxAmount; }
    // The refusal of an amount above maxAmount(), for a field with a reading of its own.
    static QString tooLargeText();

private:
    bool m_symbol = true;
    bool m_whole = false;
    std::function<bool()> m_active;
};
