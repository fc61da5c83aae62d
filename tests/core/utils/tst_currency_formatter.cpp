#include <QtTest>

#include <QLineEdit>

#include "core/utils/currency_formatter.h"

Q_DECLARE_METATYPE(TextEditingValue)
Q_DECLARE_METATYPE(std::optional<double>)

class TestCurrencyFormatter : public QObject {
    Q_OBJECT

private slots:
    void format_data();
    void format();
    void parse_data();
    void parse();
    void parseAmount_data();
    void parseAmount();
    void inputFormatter_data();
    void inputFormatter();
    void inputFormatterDigitLimit();
    void lineEditTyping();
};

void TestCurrencyFormatter::format_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "Rp 0";
    QTest::newRow("999") << 999.0 << "Rp 999";
    QTest::newRow("1000") << 1000.0 << "Rp 1.000";
    QTest::newRow("1500") << 1500.0 << "Rp 1.500";
    QTest::newRow("rounds up") << 1234567.89 << "Rp 1.234.568";
    QTest::newRow("half away from zero") << 1500.5 << "Rp 1.501";
    QTest::newRow("below half") << 1500.49 << "Rp 1.500";
    QTest::newRow("one half") << 0.5 << "Rp 1";
    QTest::newRow("minus one half") << -0.5 << "-Rp 1";
    QTest::newRow("minus below half") << -0.4 << "Rp 0";
    QTest::newRow("minus a binary hair") << -1e-9 << "Rp 0";
    QTest::newRow("half with a binary tail") << 2.3 * 25 << "Rp 58";
    QTest::newRow("minus half with a binary tail") << -(4.1 * 15) << "-Rp 62";
    QTest::newRow("just below half stays below") << 57.4999 << "Rp 57";
    QTest::newRow("negative") << -2500.0 << "-Rp 2.500";
    QTest::newRow("six digits") << 100000.0 << "Rp 100.000";
    QTest::newRow("large") << 999999999999999.0 << "Rp 999.999.999.999.999";
}

void TestCurrencyFormatter::format()
{
    QFETCH(double, amount);
    QTEST(CurrencyFormatter::format(amount), "text");
}

void TestCurrencyFormatter::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("amount");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("symbol only") << "Rp " << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("formatted") << "Rp 1.500" << 1500.0;
    QTest::newRow("decimal comma dropped") << "1.500,50" << 150050.0;
    QTest::newRow("sign dropped") << "-Rp 2.500" << 2500.0;
    QTest::newRow("non-ASCII digits dropped") << QString::fromUtf8("١٢3") << 3.0;
    QTest::newRow("round trip") << CurrencyFormatter::format(1234567) << 1234567.0;
}

void TestCurrencyFormatter::parse()
{
    QFETCH(QString, text);
    QTEST(CurrencyFormatter::parse(text), "amount");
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
    QTest::newRow("lower-case symbol, blanks around") << "  rp 1.500.000  " << Amount(1500000);
    QTest::newRow("decimal comma") << "1.250,5" << Amount(1250.5);
    QTest::newRow("decimal comma, no groups") << "1250,75" << Amount(1250.75);
    QTest::newRow("minus before symbol") << "-Rp 2.500" << Amount(-2500);
    QTest::newRow("minus after symbol") << "Rp -2.500" << Amount(-2500);
    QTest::newRow("no-break space") << QString::fromUtf8("Rp\u00a025.000") << Amount(25000);
    QTest::newRow("zero") << "0" << Amount(0);
    QTest::newRow("empty") << "" << Amount();
    QTest::newRow("symbol only") << "Rp" << Amount();
    QTest::newRow("letters") << "abc" << Amount();
    // A comma or point before exactly three digits groups thousands, whichever way it is written.
    QTest::newRow("rupiah, comma grouped") << "Rp 25,000" << Amount(25000);
    QTest::newRow("comma grouped") << "25,000" << Amount(25000);
    QTest::newRow("millions, comma grouped, decimal point") << "1,250,000.50" << Amount(1250000.5);
    QTest::newRow("point grouped, decimal comma") << "1.250.000,50" << Amount(1250000.5);
    QTest::newRow("minus, comma grouped") << "-Rp 2,500" << Amount(-2500);
    QTest::newRow("comma before two digits is decimal") << "12,50" << Amount(12.5);
    QTest::newRow("point grouping, then point again") << "1.250.5" << Amount();
    QTest::newRow("mixed groups") << "1.250,000.5" << Amount();
    QTest::newRow("three digits after four") << "1250,750" << Amount();
    QTest::newRow("point not grouping threes") << "25.5" << Amount();
    QTest::newRow("two commas") << "1,2,3" << Amount();
    QTest::newRow("trailing text") << "25.000 IDR" << Amount();
    // ",-" says no cents, as price tags write it.
    QTest::newRow("no cents") << "Rp 15.000,-" << Amount(15000);
    QTest::newRow("no cents, double dash") << "15.000,--" << Amount(15000);
    QTest::newRow("no cents after a point") << "Rp 15.000.-" << Amount(15000);
    QTest::newRow("dash alone") << "Rp ,-" << Amount();
}

void TestCurrencyFormatter::parseAmount()
{
    QFETCH(QString, text);
    QTEST(CurrencyFormatter::parseAmount(text), "amount");
}

void TestCurrencyFormatter::inputFormatter_data()
{
    QTest::addColumn<TextEditingValue>("oldValue");
    QTest::addColumn<TextEditingValue>("newValue");
    QTest::addColumn<TextEditingValue>("shown");
    using V = TextEditingValue;

    QTest::newRow("typed digits") << V::collapsed("123.456", 7) << V::collapsed("1234567", 7)
                                  << V::collapsed("1.234.567", 9);
    QTest::newRow("regrouped after a typed digit") << V::collapsed("1.234.567", 9) << V::collapsed("1.234.5678", 10)
                                                   << V::collapsed("12.345.678", 10);
    QTest::newRow("16th digit cut") << V::collapsed("123.456.789.012.345", 19)
                                    << V::collapsed("123.456.789.012.3456", 20)
                                    << V::collapsed("123.456.789.012.345", 19);
    QTest::newRow("edit in the middle puts caret at end") << V::collapsed("1.500", 5) << V::collapsed("1.5900", 4)
                                                         << V::collapsed("15.900", 6);
    QTest::newRow("non-digit typed changes nothing") << V::collapsed("1.500", 5) << V::collapsed("1.500a", 6)
                                                     << V::collapsed("1.500", 5);
    QTest::newRow("deleting every digit") << V::collapsed("5", 1) << V::collapsed(".", 1) << V::collapsed("", 0);
    QTest::newRow("letters only") << V::collapsed("", 0) << V::collapsed("x", 1) << V::collapsed("", 0);
    QTest::newRow("leading zeros") << V::collapsed("0", 1) << V::collapsed("007", 3) << V::collapsed("7", 1);
    QTest::newRow("caret at start passes unchanged") << V::collapsed("1.500", 5) << V{".500", 0, 0}
                                                     << V{".500", 0, 0};
    QTest::newRow("selection from start passes unchanged") << V::collapsed("1.500", 5) << V{"9x", 0, 2}
                                                           << V{"9x", 0, 2};
}

void TestCurrencyFormatter::inputFormatter()
{
    QFETCH(TextEditingValue, oldValue);
    QFETCH(TextEditingValue, newValue);
    QFETCH(TextEditingValue, shown);
    const TextEditingValue result = CurrencyInputFormatter().formatEditUpdate(oldValue, newValue);
    QCOMPARE(result.text, shown.text);
    QCOMPARE(result.selectionBase, shown.selectionBase);
    QCOMPARE(result.selectionExtent, shown.selectionExtent);
}

void TestCurrencyFormatter::inputFormatterDigitLimit()
{
    const CurrencyInputFormatter four(4);
    QCOMPARE(four.formatEditUpdate({}, TextEditingValue::collapsed("123456", 6)).text, QStringLiteral("1.234"));
}

void TestCurrencyFormatter::lineEditTyping()
{
    QLineEdit field;
    CurrencyInputFormatter().attach(&field);
    QTest::keyClicks(&field, "1500000");
    QCOMPARE(field.text(), QStringLiteral("1.500.000"));
    QCOMPARE(field.cursorPosition(), 9);
    QCOMPARE(CurrencyFormatter::parse(field.text()), 1500000.0);

    // A letter changes nothing visible; an edit in the middle sends the caret to the end.
    QTest::keyClicks(&field, "a");
    QCOMPARE(field.text(), QStringLiteral("1.500.000"));
    field.setCursorPosition(1);
    QTest::keyClick(&field, Qt::Key_2);
    QCOMPARE(field.text(), QStringLiteral("12.500.000"));
    QCOMPARE(field.cursorPosition(), 10);

    // Backspacing everything leaves the field empty.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(&field, Qt::Key_Backspace);
    QCOMPARE(field.text(), QString());
}

QTEST_MAIN(TestCurrencyFormatter)
#include "tst_currency_formatter.moc"
