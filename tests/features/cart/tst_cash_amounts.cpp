#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "features/cart/presentation/cash_input_dialog.h"
#include "support/amount_inputs.h"

// The cash the customer hands over, typed or pasted into the cash dialog: read as every amount
// is ("Rp 1.500.000,00" pays a due of Rp 1.500.000 exactly), and a text that does not read says
// why, works out no change and cannot be confirmed.
class TestCashAmounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cashReceivedReadsAsEveryAmount_data() { addAmountInputRows(); }
    void cashReceivedReadsAsEveryAmount()
    {
        QFETCH(QString, text);
        QFETCH(double, amount);
        QFETCH(QString, refusal);
        const double due = 1500000;
        CashInputDialog dialog(due);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("cashReceivedField"));
        enterAmount(field, text, amountRowIsPasted());
        auto* error = dialog.findChild<QLabel*>(QStringLiteral("cashError"));
        if (amount < 0) {
            QVERIFY(error->isVisible());
            QVERIFY2(error->text().contains(refusal), qPrintable(error->text()));
            QCOMPARE(dialog.cashReceived(), 0.0);
            QVERIFY(!dialog.confirmButton()->isEnabled());
            QVERIFY(!dialog.statusText().contains(QStringLiteral("Rp")));
            return;
        }
        QVERIFY(!error->isVisible());
        QCOMPARE(dialog.cashReceived(), amount);
        QCOMPARE(dialog.confirmButton()->isEnabled(), amount >= due);
        if (amount >= due) {
            dialog.confirmButton()->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
    }
};

QTEST_MAIN(TestCashAmounts)
#include "tst_cash_amounts.moc"
