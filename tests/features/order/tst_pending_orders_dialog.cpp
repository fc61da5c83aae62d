/*
 * Exercises the dialog that lists held carts, through the widgets a cashier would use. Each test
 * adds PendingOrder entries to the pendingOrdersProvider state, opens the dialog over a plain
 * window and finds its labels and buttons by object name. The dialog's show call returns a
 * coroutine task, so a test keeps that task, clicks while it is pending, and waits on it last. The
 * task's optional result is the chosen order after Resume, and empty when the dialog is closed or
 * rejected.
 */
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "features/order/presentation/pending_orders_dialog.h"
#include "support/till_sizes.h"

namespace {

CartItem heldLine(qint64 id, double price, double quantity)
{
    // Every line carries the same product name, so only id, price and quantity tell lines apart.
    return CartItem(product::Product({.id = id, .name = QStringLiteral("Produk"), .price = price}), quantity);
}

QDateTime heldAt(int hour, int minute)
{
    // The date is fixed so that the time shown on a card, such as 09:05, does not depend on when
    // the test runs.
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute));
}

} // namespace

// Each test makes its own container and window, so carts held in one are not passed to the next
// through these objects.
class TestPendingOrdersDialog : public QObject {
    Q_OBJECT

    template <class W>
    QList<W*> named(QWidget* dialog, const char* name)
    {
        // The matches are gathered afresh on each call. Call this again after an order is deleted
        // rather than keep an earlier list, whose pointers may belong to cards that are gone.
        QList<W*> out;
        for (W* w : dialog->findChildren<W*>(QLatin1String(name)))
            out.append(w);
        return out;
    }

private Q_SLOTS:
    void listsDeletesAndResumes()
    {
        ProviderContainer container;
        auto& held = container.read(pendingOrdersProvider);
        held.add(PendingOrder({heldLine(1, 10000, 1), heldLine(2, 5000, 2.5)}, QStringLiteral("dine_in"),
                              TableModel(4, 3, QStringLiteral("Meja 4")), heldAt(9, 5), QStringLiteral("meja 5")));
        // Two spaces stand for a name with nothing readable in it; this card is expected to show
        // "?" as its initial.
        held.add(PendingOrder({heldLine(1, 10000, 1)}, std::nullopt, std::nullopt, heldAt(9, 20), QStringLiteral("  ")));
        held.add(PendingOrder({heldLine(2, 5000, 3)}, QStringLiteral("take_away"), std::nullopt, heldAt(10, 1),
                              QStringLiteral("Budi")));

        QWidget window;
        window.resize(900, 900);
        window.show();
        // Waiting on the task here would block before any button could be clicked, so it is only
        // stored until a choice has been made.
        auto task = PendingOrdersDialog::show(container, &window);
        QCoreApplication::processEvents();
        auto* dialog = window.findChild<PendingOrdersDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(named<QLabel>(dialog, "pendingOrdersSubtitle").first()->text(), QStringLiteral("3 active orders"));
        const auto initials = named<QLabel>(dialog, "pendingOrderInitial");
        QCOMPARE(initials.size(), 3);
        QCOMPARE(initials[0]->text(), QStringLiteral("M"));
        QCOMPARE(initials[1]->text(), QStringLiteral("?"));
        // 1 x 10000 + 2.5 x 5000 = 22500, and 1 + 2.5 = 3.5 items. The count adds quantities, not
        // lines, which would give 2.
        QCOMPARE(named<QLabel>(dialog, "pendingOrderSummary").first()->text(),
                 QStringLiteral("Rp 22.500 • 3.5 Items • 09:05"));
        // The picture is written only when the variable names a folder; the checks do not depend
        // on it.
        const QString dir = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            dialog->grab().save(dir + QStringLiteral("/pending_orders_dialog.png"));
        }

        // Index 1 is the card with the blank name. The state and the cards are then polled
        // separately, since the widgets may catch up later than the state.
        named<QPushButton>(dialog, "pendingOrderDelete")[1]->click();
        QTRY_COMPARE(held.state().size(), 2);
        QTRY_COMPARE(named<QLabel>(dialog, "pendingOrderInitial").size(), 2);
        QCOMPARE(named<QLabel>(dialog, "pendingOrdersSubtitle").first()->text(), QStringLiteral("2 active orders"));

        // With the blank cart gone, "Budi" has moved from index 2 to 1, so the same index now
        // names another order. The id is read before Resume to compare with the answer.
        const QString budi = held.state().at(1).id();
        named<QPushButton>(dialog, "pendingOrderResume")[1]->click();
        const std::optional<PendingOrder> chosen = QCoro::waitFor(std::move(task));
        QVERIFY(chosen);
        QCOMPARE(chosen->id(), budi);
        QCOMPARE(held.state().size(), 2);  // resuming is the caller's to finish
    }

    void weighedQuantitiesReadAsEntered_data()
    {
        QTest::addColumn<QList<double>>("quantities");
        QTest::addColumn<QString>("count");
        // In doubles 0.1 + 0.2 gives 0.30000000000000004, so the sum has to be rounded before it
        // is shown.
        QTest::newRow("0.1 + 0.2 kg") << QList<double>{0.1, 0.2} << QStringLiteral("0.3");
        QTest::newRow("1.1 + 2.2 kg") << QList<double>{1.1, 2.2} << QStringLiteral("3.3");
        QTest::newRow("weights and single items") << QList<double>{0.375, 1.25, 1} << QStringLiteral("2.625");
        // A whole count keeps one decimal, while 2.625 above keeps all three.
        QTest::newRow("three single items") << QList<double>{1, 1, 1} << QStringLiteral("3.0");
    }
    // A held cart of weighed lines at odd prices reads its quantities as they were entered.
    void weighedQuantitiesReadAsEntered()
    {
        QFETCH(QList<double>, quantities);
        QFETCH(QString, count);
        ProviderContainer container;
        QList<CartItem> lines;
        // Prices alternate between 13337.5 and 4337, starting with the former; ids start at 1.
        for (qsizetype i = 0; i < quantities.size(); ++i)
            lines.append(heldLine(i + 1, i % 2 ? 4337 : 13337.5, quantities[i]));
        container.read(pendingOrdersProvider)
            .add(PendingOrder(lines, QStringLiteral("take_away"), std::nullopt, heldAt(14, 7), QStringLiteral("Timbang")));
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto task = PendingOrdersDialog::show(container, &window);
        QCoreApplication::processEvents();
        auto* dialog = window.findChild<PendingOrdersDialog*>();
        QVERIFY(dialog);
        const QString summary = named<QLabel>(dialog, "pendingOrderSummary").first()->text();
        // Split at the bullets, the summary has the total at 0, the count at 1 and the time at 2.
        // The total is not compared here.
        QCOMPARE(summary.section(QStringLiteral(" • "), 1, 1), count + QStringLiteral(" Items"));
        QCOMPARE(summary.section(QStringLiteral(" • "), 2, 2), QStringLiteral("14:07"));
        dialog->reject();
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }

    // Thirty held carts over the till's window, one named at length by the cashier, at a table
    // with a long name: the dialog stays within the window, every card's Resume lies in the
    // list's width (no sideways scrolling to reach it) and no name is cut without a way to read it.
    void manyLongCardsFitTheTill_data()
    {
        // The rows must fill a QSize column called "size", which the test fetches.
        addTillSizeRows();
    }
    void manyLongCardsFitTheTill()
    {
        QFETCH(QSize, size);
        ProviderContainer container;
        auto& held = container.read(pendingOrdersProvider);
        held.add(PendingOrder({heldLine(1, 12345678, 1)}, QStringLiteral("dine_in"),
                              TableModel(4, 3, QStringLiteral("Teras Belakang Lantai Dua Dekat Taman")), heldAt(9, 5),
                              QStringLiteral("Rombongan Kantor Dinas Pekerjaan Umum Kabupaten Bandung Barat")));
        // Quantities grow with i, so the last card's total reaches 30 x 1234567 = 37037010, and
        // the times run from 10:02 to 10:30.
        for (int i = 2; i <= 30; ++i)
            held.add(PendingOrder({heldLine(i, 1234567, i)}, QStringLiteral("take_away"), std::nullopt, heldAt(10, i),
                                  QStringLiteral("Pelanggan %1").arg(i)));
        QWidget window;
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto task = PendingOrdersDialog::show(container, &window);
        QCoreApplication::processEvents();
        auto* dialog = window.findChild<PendingOrdersDialog*>();
        QVERIFY(dialog);
        // Sizes and visibility are read below, so the dialog has to be on screen first; a scroll
        // bar in a hidden dialog would count as not visible.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QString dir = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            dialog->grab().save(dir + QStringLiteral("/pending_orders_30_%1x%2.png").arg(size.width()).arg(size.height()));
        }
        QVERIFY2(dialog->width() <= size.width() && dialog->height() <= size.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(dialog->width()).arg(dialog->height())));
        auto* scroll = dialog->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        // The viewport and each button are mapped into the dialog's coordinates, otherwise their
        // edges could not be compared.
        const QRect viewport(scroll->viewport()->mapTo(dialog, QPoint(0, 0)), scroll->viewport()->size());
        for (QPushButton* resume : named<QPushButton>(dialog, "pendingOrderResume")) {
            const QRect r(resume->mapTo(dialog, QPoint(0, 0)), resume->size());
            // Only left and right are compared; cards further down may lie outside the viewport,
            // as vertical scrolling is allowed.
            QVERIFY2(r.left() >= viewport.left() && r.right() <= viewport.right(),
                     qPrintable(QStringLiteral("Resume at x %1..%2, list %3..%4")
                                    .arg(r.left()).arg(r.right()).arg(viewport.left()).arg(viewport.right())));
        }
        for (QLabel* l : dialog->findChildren<QLabel*>()) {
            // Hidden, empty and picture labels have no text to cut, and wrapped ones may be wider
            // than one line.
            if (!l->isVisibleTo(dialog) || l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull())
                continue;
            // One pixel of excess is tolerated. Beyond that the label counts as cut and passes
            // only if its tooltip holds the full text.
            const bool cut = l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width() + 1;
            QVERIFY2(!cut || l->toolTip() == l->text(), qPrintable(l->text()));
        }
        named<QToolButton>(dialog, "pendingOrdersClose").first()->click();
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }

    void emptyListAndClosingAnswerNothing()
    {
        ProviderContainer container;
        auto& held = container.read(pendingOrdersProvider);
        held.add(PendingOrder({heldLine(1, 1000, 1)}, std::nullopt, std::nullopt, heldAt(9, 0), QStringLiteral("A")));
        QWidget window;
        window.show();
        auto task = PendingOrdersDialog::show(container, &window);
        QCoreApplication::processEvents();
        auto* dialog = window.findChild<PendingOrdersDialog*>();
        QVERIFY(dialog);
        named<QPushButton>(dialog, "pendingOrderDelete").first()->click();
        // Deleting the last order leaves the dialog open with its empty notice, so it still has to
        // be closed before the task can finish.
        QTRY_COMPARE(named<QLabel>(dialog, "pendingOrdersEmpty").size(), 1);
        QCOMPARE(named<QLabel>(dialog, "pendingOrdersSubtitle").first()->text(), QStringLiteral("No orders held"));
        named<QToolButton>(dialog, "pendingOrdersClose").first()->click();
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }
};

// Supplies main() with a QApplication, which the widgets need.
QTEST_MAIN(TestPendingOrdersDialog)
#include "tst_pending_orders_dialog.moc"
