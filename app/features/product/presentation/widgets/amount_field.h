#pragma once

#include <QString>

#include <optional>

#include "core/utils/currency_formatter.h"

class QLineEdit;

// The product editor's money fields: whole rupiah shown as "Rp 15.000" (a leading "-" shows
// "-Rp 15.000"); read back by keeping the digits only, so the sign is dropped.
class AmountInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue) const;
    // Reformats the field on every user edit; setText is left alone. Lives as long as the field.
    void attach(QLineEdit* field) const;

    // A stored amount as the field shows it, rounded to whole rupiah (15000.6 -> "Rp 15.001").
    static QString format(double amount);
    // The digits of the text as a number; none without any digit.
    static std::optional<double> read(const QString& text);
};
