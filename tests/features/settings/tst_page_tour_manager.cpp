/*
 * Runs the shared page tour for "manager", once for each window size that addTourSizeRows
 * supplies, with a new fixture built before every row.
 */
#include "features/settings/page_tour.h"

class TestPageTourManager : public QObject {
    Q_OBJECT
    std::unique_ptr<MainScreenFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<MainScreenFixture>(); }
    void cleanup() { f.reset(); }

    void everyPageFitsTheTill_data() { page_tour::addTourSizeRows(); }
    void everyPageFitsTheTill()
    {
        QFETCH(QSize, size);
        page_tour::runTour(*f, QStringLiteral("manager"), size);
    }
};

QTEST_MAIN(TestPageTourManager)
#include "tst_page_tour_manager.moc"
