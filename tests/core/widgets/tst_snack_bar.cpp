/*
 * Checks the short messages that a ScaffoldMessenger shows over a window: where they stand, how
 * long they stay, their colour and action, and the helper that works through a root messenger.
 * Time comes from a FakeClock installed before each test, so a message expires only when the test
 * advances the clock, to the millisecond and without real waiting. The clock and the root
 * messenger are global state, which is why cleanup() resets both.
 */
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "core/utils/clock.h"
#include "core/widgets/snack_bar.h"
#include "l10n/app_localizations.h"

class TestSnackBar : public QObject {
    Q_OBJECT
private:
    // Kept here so the tests can advance the same clock that the messenger reads.
    std::shared_ptr<FakeClock> m_clock;

private Q_SLOTS:
    void init()
    {
        // Installed before any messenger exists, so that its timing runs on this clock from the
        // start.
        m_clock = std::make_shared<FakeClock>();
        setAppClock(m_clock);
    }
    void cleanup()
    {
        // Otherwise the next test would begin with this one's root messenger, and the one that
        // expects no message bar at first would fail.
        ScaffoldMessenger::setRoot(nullptr);
        setAppClock(nullptr);
    }

    void showsAtTheBottomAndHidesAfterItsDuration()
    {
        QWidget window;
        window.resize(800, 600);
        ScaffoldMessenger messenger(&window);
        window.show();
        QSignalSpy hidden(&messenger, &ScaffoldMessenger::snackBarHidden);

        SnackBar* bar = messenger.showSnackBar(QStringLiteral("Produk tersimpan"));
        QVERIFY(bar);
        QCOMPARE(messenger.currentText(), QStringLiteral("Produk tersimpan"));
        QCOMPARE(bar->accessibleName(), QStringLiteral("Produk tersimpan"));
        QVERIFY(bar->isVisible());
        QVERIFY(window.rect().contains(bar->geometry()));
        QVERIFY(bar->geometry().bottom() > 500);

        // It follows the window's size.
        window.resize(400, 300);
        QVERIFY(window.rect().contains(bar->geometry()));

        // The default duration is 4000 ms: after 3999 the message still stands, and one more
        // millisecond takes it down and emits the hidden signal once.
        m_clock->advance(3999);
        QCOMPARE(messenger.currentText(), QStringLiteral("Produk tersimpan"));
        m_clock->advance(1);
        QCOMPARE(messenger.currentText(), QString());
        QCOMPARE(hidden.count(), 1);
    }

    void neverCoversTheButtonNeededNext_data()
    {
        QTest::addColumn<QRect>("button");
        // A form's Save across the bottom: the failed save's message stands above it.
        QTest::newRow("save across the bottom") << QRect(20, 540, 760, 48);
        QTest::newRow("confirm above a margin") << QRect(300, 500, 200, 48);
        // Covers the lower half of the window, from 300 to 599, so the message has to go into the
        // upper half.
        QTest::newRow("tall panel of buttons") << QRect(0, 300, 800, 300);
    }
    void neverCoversTheButtonNeededNext()
    {
        QFETCH(QRect, button);
        QWidget window;
        window.resize(800, 600);
        auto* save = new QPushButton(QStringLiteral("Simpan Branch"), &window);
        save->setGeometry(button);
        ScaffoldMessenger messenger(&window);
        window.show();
        SnackBar* bar = messenger.showSnackBar(QStringLiteral("Offline update not supported: ..."), SnackBarKind::Error);
        // Both rectangles are in the window's coordinates, so they can be compared directly.
        // Staying clear of the button is not enough; the message also has to remain inside the
        // window.
        QVERIFY(!bar->geometry().intersects(save->geometry()));
        QVERIFY(window.rect().contains(bar->geometry()));
        // Still clear after a resize.
        window.resize(800, 700);
        // The window grew by 100, so the button moves down by the same amount: one at 540 is now
        // at 640. The next message has to be placed by the new position.
        save->move(button.x(), button.y() + 100);
        messenger.showSnackBar(QStringLiteral("again"));
        QVERIFY(!messenger.currentSnackBar()->geometry().intersects(save->geometry()));
    }

    void newestReplacesTheCurrentOne()
    {
        QWidget window;
        window.resize(800, 600);
        ScaffoldMessenger messenger(&window);
        messenger.showSnackBar(QStringLiteral("first"));
        // The first message would end at 4000. The second starts at 3000 with 2000 to run, so it
        // ends at 5000.
        m_clock->advance(3000);
        SnackBarOptions second;
        second.text = QStringLiteral("second");
        second.durationMs = 2000;
        messenger.showSnackBar(second);
        QCOMPARE(messenger.currentText(), QStringLiteral("second"));
        // The replaced bar is deleted through a deferred event, which is not delivered while the
        // test function runs. Sending it by hand leaves only the current bar to count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(window.findChildren<SnackBar*>().size(), 1);
        // The first one's time running out must not take the second one down.
        m_clock->advance(1500);
        QCOMPARE(messenger.currentText(), QStringLiteral("second"));
        // 3000 and 1500 made 4500, past the first message's end; these 500 reach the second one's
        // end at 5000.
        m_clock->advance(500);
        QCOMPARE(messenger.currentText(), QString());
    }

    void kindsHaveTheirColours_data()
    {
        QTest::addColumn<SnackBarKind>("kind");
        QTest::addColumn<QRgb>("color");
        // The values are alpha, red, green and blue, so the leading FF asks for an opaque
        // background.
        QTest::newRow("error") << SnackBarKind::Error << QRgb(0xFFEF4444);
        QTest::newRow("success") << SnackBarKind::Success << QRgb(0xFF2BB390);
        QTest::newRow("info") << SnackBarKind::Info << QRgb(0xFF323232);
    }
    void kindsHaveTheirColours()
    {
        QFETCH(SnackBarKind, kind);
        QFETCH(QRgb, color);
        QWidget window;
        ScaffoldMessenger messenger(&window);
        SnackBar* bar = messenger.showSnackBar(QStringLiteral("x"), kind);
        QCOMPARE(bar->background().rgba(), color);
    }

    void actionRunsAndHides()
    {
        QWidget window;
        window.resize(800, 600);
        ScaffoldMessenger messenger(&window);
        int runs = 0;
        SnackBarOptions options;
        options.text = QStringLiteral("Pesanan dihapus");
        options.actionLabel = QStringLiteral("Urungkan");
        options.onAction = [&runs] { ++runs; };
        SnackBar* bar = messenger.showSnackBar(options);
        QVERIFY(bar->actionButton());
        QCOMPARE(bar->actionButton()->text(), QStringLiteral("Urungkan"));
        // The click runs the callback once and hides the message at once, with the clock not
        // advanced at all.
        QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
        QCOMPARE(runs, 1);
        QCOMPARE(messenger.currentText(), QString());
    }

    void rootMessengerMountsTheMessageBar()
    {
        QVERIFY(!isMessageBarMounted());
        // Nothing mounted: the helper does nothing (start-up code calls it before any window).
        showSnackBar(QStringLiteral("ignored"), SnackBarKind::Error);

        // Held by pointer so that the test can destroy the window halfway. The messenger is its
        // child and goes with it.
        auto window = std::make_unique<QWidget>();
        window->resize(800, 600);
        auto* messenger = new ScaffoldMessenger(window.get());
        ScaffoldMessenger::setRoot(messenger);
        QVERIFY(isMessageBarMounted());
        // Compares addresses: with a root mounted, messages use the very same localization object
        // as the rest of the app.
        QCOMPARE(&AppLocalizations::forMessages(), &AppLocalizations::current());

        showSnackBar(QStringLiteral("Sesi berakhir. Silakan login kembali."), SnackBarKind::Error);
        QCOMPARE(messenger->currentText(), QStringLiteral("Sesi berakhir. Silakan login kembali."));
        QCOMPARE(messenger->currentSnackBar()->background().rgba(), QRgb(0xFFEF4444));

        auto* inner = new QWidget(window.get());
        // Any widget inside the window finds the messenger that belongs to it.
        QCOMPARE(ScaffoldMessenger::of(inner), messenger);

        // Closing the root window unmounts it.
        window.reset();
        QVERIFY(!isMessageBarMounted());
        // The root pointer has to be cleared when its messenger dies; the call after this would
        // otherwise reach a deleted object instead of doing nothing.
        QCOMPARE(ScaffoldMessenger::root(), nullptr);
        showSnackBar(QStringLiteral("ignored"));
    }
};

QTEST_MAIN(TestSnackBar)
#include "tst_snack_bar.moc"
