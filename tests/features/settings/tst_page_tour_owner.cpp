/*
 * Runs the shared page tour for "owner" with a new fixture for each row. The window sizes are
 * listed here, so changing the shared size rows does not affect this test.
 */
#include "features/settings/page_tour.h"

class TestPageTourOwner : public QObject {
    Q_OBJECT
    std::unique_ptr<MainScreenFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<MainScreenFixture>(); }
    void cleanup() { f.reset(); }

    void everyPageFitsTheTill_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("800x600") << QSize(800, 600);
    }
    void everyPageFitsTheTill()
    {
        QFETCH(QSize, size);
        page_tour::runTour(*f, QStringLiteral("owner"), size);
    }
};

QTEST_MAIN(TestPageTourOwner)
#include "tst_page_tour_owner.moc"
