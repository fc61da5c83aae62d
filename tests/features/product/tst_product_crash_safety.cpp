// A product created and killed (SIGKILL) at random moments, online and offline, is held by the back
// office exactly once after a restart: the trials are in catalogue_crash_trials.h.

#include "features/product/catalogue_crash_trials.h"

class TestProductCrashSafety : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedCreateIsHeldOnceAfterRestart_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }
    void killedCreateIsHeldOnceAfterRestart()
    {
        QFETCH(bool, online);
        catalogue_crash::killedCreateIsHeldOnceAfterRestart(QStringLiteral("product"), online);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (int code = 0; catalogue_crash::runAsChild(argc, argv, code))
        return code;
    TestProductCrashSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_product_crash_safety.moc"
