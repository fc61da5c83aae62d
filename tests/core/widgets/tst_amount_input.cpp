#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "core/widgets/amount_input.h"
#include "core/widgets/form_field.h"

Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// What owners type and paste into a rupiah field, with what it must read or why it refuses.
void amountCases()
{
    using Amount = std::optional<double>;
    QTest::addColumn<QString>("text");
    QTest::addColumn<Amount>("amount");
    QTest::addColumn<QString>("refusal");  // a word of the Indonesian reason; empty: none
    QTest::newRow("grouped with sen") << "1.500,50" << Amount(1500.5) << "";
    QTest::newRow("rupiah with zero sen") << "Rp 1.500.000,00" << Amount(1500000) << "";
    QTest::newRow("english grouping with cents") << "1,000.50" << Amount(1000.5) << "";
    QTest::newRow("decimal comma") << "12,5" << Amount(12.5) << "";
    QTest::newRow("promotion discount") << "15.000,50" << Amount(15000.5) << "";
    QTest::newRow("minimum purchase") << "Rp 100.000,00" << Amount(100000) << "";
    QTest::newRow("no cents") << "Rp 15.000,-" << Amount(15000) << "";
    QTest::newRow("plain") << "25000" << Amount(25000) << "";
    QTest::newRow("largest") << "999.999.999.999.999" << Amount(999999999999999.0) << "";
    QTest::newRow("negative") << "-5" << Amount() << "negatif";
    QTest::newRow("negative rupiah") << "-Rp 2.500" << Amount() << "negatif";
    QTest::newRow("exponent") << "1e3" << Amount() << "Bukan jumlah";
    QTest::newRow("exponent 20") << "1e20" << Amount() << "Bukan jumlah";
    QTest::newRow("twenty digits") << "12345678901234567890" << Amount() << "terlalu besar";
    QTest::newRow("sixteen digits grouped") << "1.000.000.000.000.000" << Amount() << "terlalu besar";
    QTest::newRow("point decimal") << "25.5" << Amount() << "Bukan jumlah";
    QTest::newRow("short form") << "5rb" << Amount() << "Bukan jumlah";
    QTest::newRow("letters") << "abc" << Amount() << "Bukan jumlah";
    QTest::newRow("empty") << "" << Amount() << "";
    QTest::newRow("symbol only") << "Rp " << Amount() << "";
}

} // namespace

class TestAmountInput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sharedReading_data() { amountCases(); }
    void sharedReading()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, amount);
        QFETCH(QString, refusal);
        QCOMPARE(AmountInputFormatter::read(text), amount);
        const QString why = AmountInputFormatter::refusal(text);
        if (refusal.isEmpty())
            QVERIFY2(why.isEmpty(), qPrintable(why));
        else
            QVERIFY2(why.contains(refusal), qPrintable(why));
    }

    // Typed key by key and pasted into a bare field: the same amount, and a refusal shows under
    // the field where the user looks, not only in the value.
    void typedAndPastedIntoAField_data() { amountCases(); }
    void typedAndPastedIntoAField()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, amount);
        QFETCH(QString, refusal);
        for (const bool paste : {false, true}) {
            QWidget page;
            auto* column = new QVBoxLayout(&page);
            auto* field = new QLineEdit(&page);
            column->addWidget(field);
            column->addWidget(new QLabel(QStringLiteral("below"), &page));
            QLabel* reason = AmountInputFormatter().attachWithReason(field);
            QCOMPARE(column->indexOf(reason), 1);
            page.show();
            if (paste) {
                QApplication::clipboard()->setText(text);
                field->paste();
            } else {
                QTest::keyClicks(field, text);
            }
            QCOMPARE(AmountInputFormatter::read(field->text()), amount);
            QCOMPARE(reason->isVisible(), !refusal.isEmpty());
            if (!refusal.isEmpty()) {
                QVERIFY(reason->text().contains(refusal));
                // Never cut short nor given another sign: a paste stays as written.
                if (paste)
                    QCOMPARE(field->text(), text);
            }
        }
    }

    void wholeRupiahAndMarkInTheField()
    {
        QCOMPARE(AmountInputFormatter::read(QStringLiteral("1.500,50"), true), std::optional<double>());
        QVERIFY(AmountInputFormatter::refusal(QStringLiteral("1.500,50"), true).contains(QStringLiteral("bulat")));
        QCOMPARE(AmountInputFormatter::read(QStringLiteral("1.500,00"), true), std::optional<double>(1500));

        // A row not placed yet: the reason is a mark in the field, cleared by the screen's own text.
        QLineEdit field;
        AmountInputFormatter().wholeRupiah().attachWithReason(&field, AmountInputFormatter::Place::InField);
        QTest::keyClicks(&field, QStringLiteral("-5"));
        QVERIFY(field.toolTip().contains(QStringLiteral("negatif")));
        field.setText(QStringLiteral("Rp 5.000"));
        QVERIFY(field.toolTip().isEmpty());
    }

    // A form field shows the reason under it at once and its validation fails on it.
    void formFieldRefuses()
    {
        FormField price(QStringLiteral("Harga"));
        AmountInputFormatter::withoutSymbol().attach(&price);
        QTest::keyClicks(price.lineEdit(), QStringLiteral("1500"));
        QCOMPARE(price.text(), QStringLiteral("1.500"));
        price.lineEdit()->clear();
        QTest::keyClicks(price.lineEdit(), QStringLiteral("1e3"));
        QVERIFY(price.errorText().contains(QStringLiteral("Bukan jumlah")));
        QVERIFY(!price.validate());
    }
};

QTEST_MAIN(TestAmountInput)
#include "tst_amount_input.moc"
