#pragma once

#include <QString>

#include <optional>

// Decimal inputs of the branch and store forms. Cashiers type "11,5" as often as "11.5", so both
// are read as the decimal point; what is shown is the stored value, never rounded.

// The number in a typed text: blanks around it allowed, "." or "," as the decimal separator (one
// separator at most). Anything else, including an empty text, is not a number.
std::optional<double> parseDecimalText(const QString& text);

// The shortest text that reads back as the same value, always with a decimal point: 11 -> "11.0",
// -6.2088 -> "-6.2088".
QString decimalTextWithPoint(double value);

// The same without the ".0" of whole numbers: 11 -> "11", 11.5 -> "11.5".
QString decimalTextPlain(double value);

// A rupiah amount as its field shows it, read back by CurrencyFormatter::parseAmount: thousands
// grouped with ".", decimals after a comma (2500 -> "2.500", 2500.5 -> "2.500,5").
QString amountFieldText(double value);
