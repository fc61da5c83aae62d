// Large work's data is let go of on a background thread, so the UI thread does not spend a
// quarter of a second freeing it; small data goes at once, where it is.

#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <memory>
#include <vector>

#include "core/utils/background_pool.h"
#include "core/utils/freed_memory.h"

namespace {

// Notes the thread it was destroyed on.
struct Witness {
    std::shared_ptr<QThread*> goneOn;
    Witness(std::shared_ptr<QThread*> where) : goneOn(std::move(where)) {}
    Witness(Witness&&) = default;
    ~Witness()
    {
        if (goneOn)
            *goneOn = QThread::currentThread();
    }
};

} // namespace

class TestFreedMemory : public QObject {
    Q_OBJECT

private slots:
    void releasedWhereItsSizeSays_data()
    {
        QTest::addColumn<bool>("large");
        QTest::newRow("large: on a background thread") << true;
        QTest::newRow("small: here, at once") << false;
    }

    void releasedWhereItsSizeSays()
    {
        QFETCH(bool, large);
        auto listGoneOn = std::make_shared<QThread*>(nullptr);
        auto planGoneOn = std::make_shared<QThread*>(nullptr);
        std::vector<Witness> list;
        list.emplace_back(listGoneOn);
        auto plan = std::make_shared<const Witness>(planGoneOn);

        releaseOffThread(std::move(list), large);
        releaseOffThread(std::move(plan), large);
        QVERIFY(!plan);
        if (!large) {
            QCOMPARE(*listGoneOn, QThread::currentThread());
            QCOMPARE(*planGoneOn, QThread::currentThread());
            return;
        }
        QVERIFY(backgroundPool()->waitForDone(30000));
        QVERIFY(*listGoneOn && *listGoneOn != QThread::currentThread());
        QVERIFY(*planGoneOn && *planGoneOn != QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(TestFreedMemory)
#include "tst_freed_memory.moc"
