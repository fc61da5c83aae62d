// How the kill trials judge a child's end: only the kill switch's SIGKILL counts as killed (an
// abort from a failed assertion is a crash of the child's own), an exit code counts only when
// the step lists it, and a child that ends otherwise has its whole standard error in the log,
// where a sanitizer's report comes last.

#include <QCoreApplication>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "support/crash_trials.h"

namespace {

const char kLeakSummary[] = "SUMMARY: AddressSanitizer: 152 byte(s) leaked in 1 allocation(s).";

// args: "exit" code | "signal" number | "report"
int runChild(const QStringList& args)
{
    const QString how = args.value(0);
    if (how == QLatin1String("signal")) {
        std::fflush(nullptr);
        ::kill(::getpid(), args.value(1).toInt());
        return 99;
    }
    if (how == QLatin1String("report")) {
        // A report as long as a real leak report's stacks, its summary last.
        crash_trials::say(QStringLiteral("SAVED"));
        for (int i = 0; i < 60; ++i)
            std::fprintf(stderr, "    #%d 0x7f0000000000 in a_frame_of_the_leak_report (/usr/lib/libQt6Core.so.6+0x1)\n", i);
        std::fprintf(stderr, "%s\n", kLeakSummary);
        return 1;
    }
    return args.value(1).toInt();
}

} // namespace

class TestChildReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void endsAreJudgedByHowTheChildEnded_data()
    {
        QTest::addColumn<QStringList>("child");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<bool>("mayBeKilled");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("killed");
        QTest::newRow("done") << QStringList{"exit", "0"} << QList<int>{0} << false << true << false;
        QTest::newRow("listed code") << QStringList{"exit", "5"} << QList<int>{0, 5} << true << true << false;
        QTest::newRow("code not listed") << QStringList{"exit", "5"} << QList<int>{0} << true << false << false;
        QTest::newRow("sanitizer's exit") << QStringList{"exit", "1"} << QList<int>{0, 5} << true << false << false;
        // Exit code 9 is not signal 9.
        QTest::newRow("exit code of the kill's number") << QStringList{"exit", "9"} << QList<int>{0} << true << false << false;
        QTest::newRow("killed where allowed") << QStringList{"signal", "9"} << QList<int>{0} << true << true << true;
        QTest::newRow("killed where not") << QStringList{"signal", "9"} << QList<int>{0} << false << false << true;
        QTest::newRow("aborted") << QStringList{"signal", "6"} << QList<int>{0} << true << false << false;
    }
    void endsAreJudgedByHowTheChildEnded()
    {
        QFETCH(QStringList, child);
        QFETCH(QList<int>, codes);
        QFETCH(bool, mayBeKilled);
        QFETCH(bool, valid);
        QFETCH(bool, killed);
        const crash_trials::Run run = crash_trials::spawnChild(child);
        if (!valid)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^child step end ended unexpectedly")));
        const auto kill = mayBeKilled ? crash_trials::Run::MayBeKilled : crash_trials::Run::NotKilled;
        bool ended = false;
        switch (codes.size()) {
        case 1: ended = run.endedAs(QStringLiteral("end"), {codes[0]}, kill); break;
        default: ended = run.endedAs(QStringLiteral("end"), {codes[0], codes[1]}, kill); break;
        }
        QCOMPARE(ended, valid);
        QCOMPARE(run.killed(), killed);
    }

    void aFailedStepLogsTheChildsWholeReport()
    {
        const crash_trials::Run run = crash_trials::spawnChild({QStringLiteral("report")});
        QVERIFY2(run.errors.size() > 4096, qPrintable(QString::number(run.errors.size())));
        // The warning itself, not a check's message (cut at a kilobyte), carries the summary.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^child step edit-a ended unexpectedly: "
                                                                             "exit code 1\\n--- output\\nSAVED\\n.*")
                                                                  + QRegularExpression::escape(QLatin1String(kLeakSummary)),
                                                              QRegularExpression::DotMatchesEverythingOption));
        QVERIFY(!run.endedAs(QStringLiteral("edit-a"), {0}));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (crash_trials::isChild(argc, argv))
        return runChild(crash_trials::childArguments());
    TestChildReports test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_child_reports.moc"
