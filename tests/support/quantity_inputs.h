#pragma once

#include <QList>
#include <QString>

#include <cmath>

#include "support/amount_inputs.h"

// The texts owners type and paste into a quantity field: a comma always starts the decimals,
// points group thousands only in whole groups of three, any other point starts the decimals.
struct QuantityInput {
    const char* name;
    const char* text;
    double quantity; // -1: refused
};

inline const QList<QuantityInput>& quantityInputs()
{
    static const QList<QuantityInput> inputs{
        {"thousands grouped", "1.500", 1500},
        {"a thousand", "1.000", 1000},
        {"decimal comma", "1,5", 1.5},
        {"comma before three digits", "4,337", 4.337},
        {"grouped with decimals", "1.250,5", 1250.5},
        {"decimal point", "2.5", 2.5},
        {"plain", "12", 12},
        {"english grouping", "1,250.5", -1},
        {"points without groups", "1.250.5", -1},
        {"currency", "Rp 5", -1},
        {"exponent", "1e3", -1},
    };
    return inputs;
}

// Each input typed and pasted, tagged "<prefix><name>, typed" / ", pasted" (amountRowIsPasted tells
// which); `row` adds the row's other columns after "text" and "quantity". A field of whole
// quantities refuses a fraction.
template <class AddRow>
void addQuantityInputRows(const char* prefix, bool wholeOnly, AddRow row)
{
    for (const QuantityInput& input : quantityInputs()) {
        const double quantity = wholeOnly && input.quantity != std::trunc(input.quantity) ? -1 : input.quantity;
        for (const char* how : {", typed", ", pasted"})
            row(QTest::newRow(QByteArray(prefix).append(input.name).append(how).constData())
                << QString::fromUtf8(input.text) << quantity);
    }
}
