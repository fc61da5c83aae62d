#pragma once

#include <QString>

#include <optional>

// Rupiah amounts as shown: "Rp 1.500", "-Rp 2.500"; whole rupiah, halves rounded away from zero.
class CurrencyFormatter {
public:
    static QString format(double amount);
    // `amount` rounded to whole rupiah, halves away from zero, after snapping the binary tail of
    // decimal arithmetic (2.3 x 25 = 57.4999...) to a millionth so a true half rounds as on paper.
    static double roundToRupiah(double amount);
    // An amount as imported cells hold it: a "." or "," followed by exactly three digits groups
    // thousands (Indonesian and English writing alike), the other one starts the decimals, a
    // lone "," before other than three digits too; "Rp" and blanks are ignored, a leading minus
    // is kept ("Rp 25.000" and "Rp 25,000" -> 25000, "1.250,5" and "1,250.5" -> 1250.5,
    // "-Rp 2.500" -> -2500, "Rp 15.000,-" -> 15000). None when the text is empty or is not such an amount ("25.5",
    // "abc", "1,2,3", "1.250,000.5").
    static std::optional<double> parseAmount(const QString& text);
    // The largest amount the app takes, typed or imported: fifteen digits, which a double still
    // holds to the rupiah.
    static constexpr double kMaxAmount = 999'999'999'999'999.0;
    // A quantity as typed or held in sheets: a comma always starts the decimals ("1,5", "4,337"),
    // points group thousands in whole groups of three ("1.500" fifteen hundred, "1.250,5"), any
    // other point starts the decimals ("2.5", "0.125"). None for anything else ("1,250.5",
    // "1.250.5", "Rp 5", "1e3").
    static std::optional<double> parseQuantity(const QString& text);
    // Digits grouped by threes with "." ("1500000" -> "1.500.000"); the digits are taken as given.
    static QString groupDigits(const QString& digits);
    // The size of `amount` rounded to three significant digits, as short forms show it: the unit
    // follows these, so 999.999 reads "1 jt", not "1.000 rb".
    static double shownMagnitude(double amount);
};

// A field's text with its selection (base and extent offsets, equal for a collapsed caret).
struct TextEditingValue {
    QString text;
    int selectionBase = -1;
    int selectionExtent = -1;

    static TextEditingValue collapsed(const QString& text, int offset) { return {text, offset, offset}; }
    bool operator==(const TextEditingValue&) const = default;
};
