/*
 * Checks how rupiah amounts are written and how typed amounts and quantities are read, with one
 * table of rows per function. Formatting rounds to whole rupiah and groups thousands with points.
 * The two parsers differ on the comma: an amount takes "25,000" as twenty-five thousand, while a
 * quantity takes "1,500" as one and a half. Input that cannot be read gives an empty optional,
 * which is distinct from zero.
 */
#include <QtTest>

#include "core/utils/currency_formatter.h"

// Needed so that an optional number can serve as a test data column.
Q_DECLARE_METATYPE(std::optional<double>)

class TestCurrencyFormatter : public QObject {
    Q_OBJECT

private slots:
    void format_data();
    void format();
    void parseAmount_data();
    void parseAmount();
    void parseQuantity_data();
    void parseQuantity();
};

void TestCurrencyFormatter::format_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "Rp 0";
    QTest::newRow("999") << 999.0 << "Rp 999";
    QTest::newRow("1000") << 1000.0 << "Rp 1.000";
    QTest::newRow("1500") << 1500.0 << "Rp 1.500";
    // Rounded to 1234568 first, then split into threes from the right.
    QTest::newRow("rounds up") << 1234567.89 << "Rp 1.234.568";
    QTest::newRow("half away from zero") << 1500.5 << "Rp 1.501";
    QTest::newRow("below half") << 1500.49 << "Rp 1.500";
    QTest::newRow("one half") << 0.5 << "Rp 1";
    // Halves move away from zero on both sides, so this becomes 1 and not 0, with the minus in
    // front of the symbol.
    QTest::newRow("minus one half") << -0.5 << "-Rp 1";
    // Rounds to zero, and the sign must go with it: "-Rp 0" would be wrong.
    QTest::newRow("minus below half") << -0.4 << "Rp 0";
    QTest::newRow("minus a binary hair") << -1e-9 << "Rp 0";
    // The exact product is 57.5, but 2.3 has no exact binary form and the computed value falls
    // just below the half. Plain rounding would give 57, so a tiny error has to be tolerated.
    QTest::newRow("half with a binary tail") << 2.3 * 25 << "Rp 58";
    QTest::newRow("minus half with a binary tail") << -(4.1 * 15) << "-Rp 62";
    // The limit of that tolerance: 57.4999 is a real amount below the half and must not be lifted
    // to 58.
    QTest::newRow("just below half stays below") << 57.4999 << "Rp 57";
    QTest::newRow("negative") << -2500.0 << "-Rp 2.500";
    QTest::newRow("six digits") << 100000.0 << "Rp 100.000";
    // Fifteen digits still fit a double exactly, so no digit may change, and the rounding
    // tolerance must not tip it over to the next number.
    QTest::newRow("large") << 999999999999999.0 << "Rp 999.999.999.999.999";
}

void TestCurrencyFormatter::format()
{
    QFETCH(double, amount);
    QTEST(CurrencyFormatter::format(amount), "text");
}

void TestCurrencyFormatter::parseAmount_data()
{
    using Amount = std::optional<double>;
    QTest::addColumn<QString>("text");
    QTest::addColumn<Amount>("amount");
    QTest::newRow("plain") << "25000" << Amount(25000);
    QTest::newRow("rupiah with blank") << "Rp 25.000" << Amount(25000);
    QTest::newRow("rupiah without blank") << "Rp25.000" << Amount(25000);
    QTest::newRow("rupiah with point") << "Rp. 25.000" << Amount(25000);
    // The symbol is matched without regard to case, blanks at both ends are ignored, and more than
    // one group is allowed.
    QTest::newRow("lower-case symbol, blanks around") << "  rp 1.500.000  " << Amount(1500000);
    QTest::newRow("decimal comma") << "1.250,5" << Amount(1250.5);
    QTest::newRow("decimal comma, no groups") << "1250,75" << Amount(1250.75);
    QTest::newRow("minus before symbol") << "-Rp 2.500" << Amount(-2500);
    QTest::newRow("minus after symbol") << "Rp -2.500" << Amount(-2500);
    // U+00A0 is the blank that keeps symbol and number on one line; text pasted with it has to
    // parse like an ordinary space.
    QTest::newRow("no-break space") << QString::fromUtf8("Rp\u00a025.000") << Amount(25000);
    // Zero is a proper amount and must come back as a value, unlike the empty results below.
    QTest::newRow("zero") << "0" << Amount(0);
    QTest::newRow("empty") << "" << Amount();
    QTest::newRow("symbol only") << "Rp" << Amount();
    QTest::newRow("letters") << "abc" << Amount();
    // A comma or point before exactly three digits groups thousands, whichever way it is written.
    QTest::newRow("rupiah, comma grouped") << "Rp 25,000" << Amount(25000);
    QTest::newRow("comma grouped") << "25,000" << Amount(25000);
    // With commas as the groups, the point becomes the decimal sign; the next row is the same
    // amount with the roles swapped.
    QTest::newRow("millions, comma grouped, decimal point") << "1,250,000.50" << Amount(1250000.5);
    QTest::newRow("point grouped, decimal comma") << "1.250.000,50" << Amount(1250000.5);
    QTest::newRow("minus, comma grouped") << "-Rp 2,500" << Amount(-2500);
    QTest::newRow("comma before two digits is decimal") << "12,50" << Amount(12.5);
    // The first point already groups thousands, so the second would have to be followed by three
    // digits as well, and one digit is not enough.
    QTest::newRow("point grouping, then point again") << "1.250.5" << Amount();
    QTest::newRow("mixed groups") << "1.250,000.5" << Amount();
    // Three digits after the comma suggest grouping, but a leading group may have at most three
    // digits and 1250 has four. It is rejected, not guessed at.
    QTest::newRow("three digits after four") << "1250,750" << Amount();
    // Unlike the comma in "12,50", a lone point is not accepted as a decimal sign in an amount.
    QTest::newRow("point not grouping threes") << "25.5" << Amount();
    QTest::newRow("two commas") << "1,2,3" << Amount();
    QTest::newRow("trailing text") << "25.000 IDR" << Amount();
    // ",-" says no cents, as price tags write it.
    QTest::newRow("no cents") << "Rp 15.000,-" << Amount(15000);
    QTest::newRow("no cents, double dash") << "15.000,--" << Amount(15000);
    QTest::newRow("no cents after a point") << "Rp 15.000.-" << Amount(15000);
    // The no-cents ending needs digits in front of it.
    QTest::newRow("dash alone") << "Rp ,-" << Amount();
}

void TestCurrencyFormatter::parseAmount()
{
    QFETCH(QString, text);
    // Compares the optionals as a whole, so a wrong value and a value where none is expected both
    // fail.
    QTEST(CurrencyFormatter::parseAmount(text), "amount");
}

// Quantities are weighed at a till: the comma is always the decimal, so "4,337" kg is never read
// as four thousand; points group only in whole threes.
void TestCurrencyFormatter::parseQuantity_data()
{
    using Quantity = std::optional<double>;
    QTest::addColumn<QString>("text");
    QTest::addColumn<Quantity>("quantity");
    QTest::newRow("plain") << "12" << Quantity(12);
    QTest::newRow("blanks around") << "  3 " << Quantity(3);
    QTest::newRow("decimal comma") << "2,5" << Quantity(2.5);
    QTest::newRow("comma before three digits is decimal") << "4,337" << Quantity(4.337);
    // The counterpart of "1.500" below: the comma gives 1.5, the point 1500.
    QTest::newRow("comma before three zeros is decimal") << "1,500" << Quantity(1.5);
    QTest::newRow("leading zero, comma") << "0,125" << Quantity(0.125);
    // Three digits follow the point, but a thousands group cannot begin with a lone zero, so this
    // is a decimal.
    QTest::newRow("leading zero, point") << "0.125" << Quantity(0.125);
    QTest::newRow("point before one digit") << "2.5" << Quantity(2.5);
    // Four digits cannot form a group, so the point is taken as a decimal sign. Only exactly three
    // make it a thousands separator.
    QTest::newRow("point before four digits") << "1.2345" << Quantity(1.2345);
    QTest::newRow("point groups thousands") << "1.500" << Quantity(1500);
    QTest::newRow("points group millions") << "1.250.000" << Quantity(1250000);
    QTest::newRow("grouped with a decimal comma") << "1.250,5" << Quantity(1250.5);
    QTest::newRow("negative grouped") << "-1.500" << Quantity(-1500);
    QTest::newRow("negative decimal") << "-0,25" << Quantity(-0.25);
    QTest::newRow("empty") << "" << Quantity();
    QTest::newRow("letters") << "abc" << Quantity();
    // Quantities carry no currency, so the symbol that parseAmount skips is an error here.
    QTest::newRow("rupiah") << "Rp 5" << Quantity();
    // Once the comma has been taken as the decimal sign, a point after it has no meaning left.
    QTest::newRow("English grouping") << "1,250.5" << Quantity();
    QTest::newRow("point after a group") << "1.250.5" << Quantity();
    QTest::newRow("two commas") << "1,2,3" << Quantity();
    QTest::newRow("comma and no digits") << "5," << Quantity();
    // Qt's own text-to-double conversion accepts both this and "inf", so a parser built on it has
    // to rule these forms out itself.
    QTest::newRow("exponent") << "1e3" << Quantity();
    QTest::newRow("infinity") << "inf" << Quantity();
}

void TestCurrencyFormatter::parseQuantity()
{
    QFETCH(QString, text);
    QTEST(CurrencyFormatter::parseQuantity(text), "quantity");
}

QTEST_MAIN(TestCurrencyFormatter)
#include "tst_currency_formatter.moc"
