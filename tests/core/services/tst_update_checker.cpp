/*
 * Drives the update check against a local HTTP server: a test sets the answer for GET
 * /api/version, starts checkForUpdate on a widget, then looks at the dialog, the captured log and
 * the addresses handed to the desktop's URL handlers. The server, checker and screen are rebuilt
 * for every data row; only the handler object lives through the whole run, so its list is emptied
 * before each one. Tests that expect an offer must wait for the dialog and click a button before
 * they wait for the task, while checks that end quietly can be waited for directly. Since "nothing
 * newer" and "failed" both show no dialog, the log text is what tells them apart.
 */
#include <QtTest>

#include <QDesktopServices>
#include <QDialog>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <qcoro/qcorotask.h>

#include "core/services/update_service.h"
#include "core/utils/clock.h"
#include "support/log_capture.h"
#include "support/stand_in_server.h"

namespace {

// Stands in for the system's URL handlers, so nothing is ever opened for real.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Addresses in order of arrival. Comparing the whole list therefore also catches an address
    // that is opened twice.
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices calls this by the name given to setUrlHandler, so it has to stay a slot
    // called "open" that takes one QUrl.
    void open(const QUrl& url) { urls.append(url); }
};

const QString kDownload = QStringLiteral("https://downloads.quorvel.id/windows/Quorvel-1.4.2.exe");

} // namespace

class TestUpdateChecker : public QObject {
    Q_OBJECT

    std::unique_ptr<StandInServer> server;
    // Gets its address and running version in init; a test may change the version as long as it
    // does so before starting a check.
    std::unique_ptr<UpdateChecker> checker;
    // Passed to the check as the parent for the dialog. One test destroys it while a request is
    // still pending.
    std::unique_ptr<QWidget> screen;
    // Registered once in initTestCase and used by the handlers until cleanupTestCase, so it is a
    // plain member that outlives the per-test objects.
    OpenedUrls opened;

    // Sets what the next check will receive, so it has to be called before checkForUpdate. The
    // checker's address is apiBaseUrl() plus "/version", which arrives at the server as
    // /api/version; the query is not part of the match.
    void answer(const QJsonObject& body, int status = 200)
    {
        server->on(QStringLiteral("GET"), QStringLiteral("/api/version"), StandInAnswer{status, body});
    }
    // Searches the screen's descendants by object name. Null means that there is no such dialog or
    // that the screen itself is gone.
    QDialog* dialog() const { return screen ? screen->findChild<QDialog*>(QStringLiteral("updateDialog")) : nullptr; }
    // Runs a check that is expected to end without an offer.
    void runQuietCheck()
    {
        // The failing QVERIFY below would return from this helper only: the test is marked as
        // failed, but the caller goes on with its next statement.
        auto task = checker->checkForUpdate(screen.get());
        QCoro::waitFor(task);
        QVERIFY(!dialog());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Includes the schemes of the refused download addresses as well as https, so an address
        // that slips through is recorded by `opened` and not launched.
        for (const char* scheme : {"https", "http", "file", "ftp", "javascript"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "open");
    }
    void cleanupTestCase()
    {
        // Handlers are registered for the whole process. This list has to match the one in
        // initTestCase, or a handler would keep pointing at `opened` after it is destroyed.
        for (const char* scheme : {"https", "http", "file", "ftp", "javascript"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    void init()
    {
        // Installed before the server and checker are created, so whatever they read from the app
        // clock comes from the fake one.
        setAppClock(std::make_shared<FakeClock>());
        server = std::make_unique<StandInServer>();
        QVERIFY(server->start());
        checker = std::make_unique<UpdateChecker>(server->apiBaseUrl() + QStringLiteral("/version"));
        // The baseline for the tests below: 1.4.2 is newer than this, while 1.4.1, with or without
        // +11, is not.
        checker->setCurrentVersion(QStringLiteral("1.4.1+11"));
        screen = std::make_unique<QWidget>();
        screen->resize(800, 600);
        screen->show();
        opened.urls.clear();
    }
    void cleanup()
    {
        // The screen goes first, taking any dialog that is its child with it, while the checker
        // and server still exist.
        screen.reset();
        checker.reset();
        server.reset();
        setAppClock(nullptr);
    }

    void comparesDottedVersions_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<int>("expected");  // 1 newer, 0 not newer, -1 failure
        QTest::newRow("patch ahead") << "1.4.1+11" << "1.4.2" << 1;
        // The dotted parts are equal, so the build decides: 12 is greater than 11.
        QTest::newRow("build ahead") << "1.4.1+11" << "1.4.1+12" << 1;
        // A latest version that names no build does not count as newer than the same version with
        // one.
        QTest::newRow("same version without build") << "1.4.1+11" << "1.4.1" << 0;
        QTest::newRow("same version and build") << "1.4.1+11" << "1.4.1+11" << 0;
        QTest::newRow("shorter and older") << "1.4.1+11" << "1.4" << 0;
        // At the second part 10 is greater than 9. Compared as text, "1.10.0" would sort before
        // "1.9.9" and the update would be missed.
        QTest::newRow("numbers, not text") << "1.9.9+1" << "1.10.0" << 1;
        // The second part settles it, 5 against 4, so the missing third part is not held against
        // the running 9.
        QTest::newRow("minor ahead, shorter") << "1.4.9+3" << "1.5" << 1;
        QTest::newRow("minor behind, shorter") << "1.4.9+3" << "1.4" << 0;
        QTest::newRow("current has fewer parts") << "1.4" << "1.4.0.1" << 1;
        // A plus sign with no number after it is a failure, even though 1.4.2 would already be
        // ahead on the dotted parts.
        QTest::newRow("running build without number") << "1.4.1+" << "1.4.2" << -1;
        QTest::newRow("latest not a number") << "1.4.1+11" << "1.4.x" << -1;
    }
    void comparesDottedVersions()
    {
        QFETCH(QString, current);
        QFETCH(QString, latest);
        QFETCH(int, expected);
        // The result has two layers: whether the versions could be compared at all, and, if so,
        // whether the second is newer. Each is checked separately.
        const Result<bool> newer = UpdateChecker::_isNewerVersion(current, latest);
        // A failed result holds no value, so these rows must return before the dereference below.
        if (expected < 0) {
            QVERIFY(!newer);
            return;
        }
        QVERIFY(newer);
        QCOMPARE(*newer, expected == 1);
    }

    void aNewerVersionIsOfferedAndOpenedOnlyWhenAsked_data()
    {
        QTest::addColumn<QJsonValue>("notes");
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("notesShown");
        QTest::newRow("notes, update now") << QJsonValue(QStringLiteral("Faster sync")) << true << true;
        // Null notes are valid: the offer is still made, only without the notes section.
        QTest::newRow("null notes, later") << QJsonValue(QJsonValue::Null) << false << false;
        QTest::newRow("empty notes") << QJsonValue(QString()) << false << false;
    }
    void aNewerVersionIsOfferedAndOpenedOnlyWhenAsked()
    {
        QFETCH(QJsonValue, notes);
        QFETCH(bool, update);
        QFETCH(bool, notesShown);
        answer(QJsonObject{{"version", "1.4.2"}, {"url", kDownload}, {"notes", notes}});
        // The task is kept and not waited for yet, because the dialog has to be inspected and
        // clicked while the check is still running.
        auto task = checker->checkForUpdate(screen.get());
        QTRY_VERIFY(dialog());
        QDialog* offer = dialog();
        QTRY_VERIFY(offer->isVisible());
        QVERIFY(offer->isModal());
        QCOMPARE(offer->findChild<QLabel*>(QStringLiteral("updateTitle"))->text(), QStringLiteral("New Update Available!"));
        QCOMPARE(offer->findChild<QLabel*>(QStringLiteral("updateVersion"))->text(), QStringLiteral("v1.4.2"));
        // Tests whether the label exists, not whether it is visible, so a dialog without notes
        // must not create the heading at all.
        QCOMPARE(bool(offer->findChild<QLabel*>(QStringLiteral("updateNotesTitle"))), notesShown);
        if (notesShown)
            QCOMPARE(offer->findChild<QLabel*>(QStringLiteral("updateNotes"))->text(), QStringLiteral("Faster sync"));
        // The offer alone must not open the download; that may happen only after the click below.
        QVERIFY(opened.urls.isEmpty());
        const auto requests = server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/version"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().queryValue(QStringLiteral("platform")), QStringLiteral("windows"));
        // The version request goes out without sign-in credentials.
        QVERIFY(!requests.first().hasHeader(QStringLiteral("Authorization")));
        // Saves a picture only when the environment variable names a folder. Just one row shows
        // notes, so the fixed file name is written once per run.
        if (qEnvironmentVariableIsSet("QUORVEL_TEST_OUTPUT") && notesShown)
            offer->grab().save(qEnvironmentVariable("QUORVEL_TEST_OUTPUT") + QStringLiteral("/update_dialog.png"));

        QTest::mouseClick(offer->findChild<QPushButton*>(update ? QStringLiteral("updateNowButton")
                                                                : QStringLiteral("updateLaterButton")),
                          Qt::LeftButton);
        QCoro::waitFor(task);
        // Later must leave the list empty, and Update now must add the served address exactly
        // once.
        QCOMPARE(opened.urls, update ? QList<QUrl>{QUrl(kDownload)} : QList<QUrl>{});
    }

    // Release notes of a few hundred lines scroll inside the dialog, which stays on the window;
    // both buttons are on screen at one height, and the notes' last line can be scrolled to.
    void longNotesScrollWithinTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1280x720") << QSize(1280, 720);
    }
    void longNotesScrollWithinTheWindow()
    {
        QFETCH(QSize, size);
        screen->resize(size);
        QStringList lines;
        // Numbered from 1 to 300 so that no two lines are alike; far more text than either window
        // height can show.
        for (int i = 1; i <= 300; ++i)
            lines.append(QStringLiteral("%1. Perbaikan sinkronisasi dan laporan penjualan harian cabang").arg(i));
        answer(QJsonObject{{"version", "1.4.2"}, {"url", kDownload}, {"notes", lines.join(QLatin1Char('\n'))}});
        auto task = checker->checkForUpdate(screen.get());
        QTRY_VERIFY(dialog());
        QDialog* offer = dialog();
        QTRY_VERIFY(offer->isVisible());
        QVERIFY2(offer->height() <= size.height(), qPrintable(QString::number(offer->height())));
        auto* later = offer->findChild<QPushButton*>(QStringLiteral("updateLaterButton"));
        auto* now = offer->findChild<QPushButton*>(QStringLiteral("updateNowButton"));
        for (QPushButton* button : {later, now}) {
            QVERIFY(button->isVisible());
            // isVisible() stays true for a button that is cut off by the dialog's edge, so its
            // rectangle is also mapped into dialog coordinates and must lie wholly inside.
            QVERIFY(offer->rect().contains(QRect(button->mapTo(offer, QPoint(0, 0)), button->size())));
        }
        QCOMPARE(later->height(), now->height());
        auto* scroll = offer->findChild<QScrollArea*>(QStringLiteral("updateNotesScroll"));
        QVERIFY(scroll);
        // A maximum above zero means that the label is taller than the viewport, so the notes
        // really overflow and scroll.
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        auto* notes = offer->findChild<QLabel*>(QStringLiteral("updateNotes"));
        QCOMPARE(notes->text(), lines.join(QLatin1Char('\n')));
        // The label's bottom is in the viewport once scrolled down.
        const QPoint bottom = notes->mapTo(scroll->viewport(), QPoint(0, notes->height() - 1));
        // The mapped point is the label's last pixel row, hence the strict comparison: in a
        // viewport 400 pixels high, the lowest visible row is 399.
        QVERIFY(bottom.y() < scroll->viewport()->height());
        QTest::mouseClick(later, Qt::LeftButton);
        QCoro::waitFor(task);
    }

    void noOfferWhenNothingIsNewer_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("same with build") << "1.4.1+11";
        QTest::newRow("same without build") << "1.4.1";
        QTest::newRow("shorter") << "1.4";
    }
    void noOfferWhenNothingIsNewer()
    {
        QFETCH(QString, version);
        LogCapture log("quorvel.update");
        answer(QJsonObject{{"version", version}, {"url", kDownload}});
        runQuietCheck();
        // The quiet check has shown only that no dialog appeared, which a failed check would
        // satisfy too. A missing error line shows that the versions were compared and found not
        // newer.
        QVERIFY2(!log.text().contains(QStringLiteral("Error checking for updates")), qPrintable(log.text()));
    }

    void failuresOnlyReachTheDebugLog_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("logged");
        // A complete, valid offer, so in the rows that use it only the status or the running
        // version can be the reason for no dialog.
        const QJsonObject good{{"version", "1.4.2"}, {"url", kDownload}};
        QTest::newRow("server error") << 500 << QJsonObject{{"error", "down"}} << "1.4.1+11" << true;
        // The body would be a valid offer, but 202 is not accepted as an answer. Unlike the other
        // rows, this one ends without a log line.
        QTest::newRow("another success status") << 202 << good << "1.4.1+11" << false;
        QTest::newRow("url missing") << 200 << QJsonObject{{"version", "1.4.2"}} << "1.4.1+11" << true;
        QTest::newRow("version not a text") << 200 << QJsonObject{{"version", 142}, {"url", kDownload}} << "1.4.1+11" << true;
        // Notes may be text, null or absent. A number makes the whole answer invalid, even though
        // version and url are fine.
        QTest::newRow("notes neither text nor null")
            << 200 << QJsonObject{{"version", "1.4.2"}, {"url", kDownload}, {"notes", 3}} << "1.4.1+11" << true;
        QTest::newRow("running build without number") << 200 << good << "1.4.1+" << true;
    }
    void failuresOnlyReachTheDebugLog()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, running);
        QFETCH(bool, logged);
        LogCapture log("quorvel.update");
        // Replaces the version set in init, and must come before the check starts.
        checker->setCurrentVersion(running);
        answer(body, status);
        runQuietCheck();
        // Compared with the column in both directions, so a log line in the 202 row fails just as
        // a missing one does elsewhere.
        QCOMPARE(log.text().contains(QStringLiteral("Error checking for updates: ")), logged);
        QVERIFY(opened.urls.isEmpty());
    }

    void downloadAddressesOtherThanHttpsAreIgnored_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("plain http") << "http://downloads.quorvel.id/Quorvel.exe";
        QTest::newRow("local file") << "file:///C:/Windows/System32/calc.exe";
        QTest::newRow("script") << "javascript:alert(1)";
        QTest::newRow("ftp") << "ftp://downloads.quorvel.id/Quorvel.exe";
        // The scheme is right but the host is empty, and that is refused with the same message as
        // a wrong scheme.
        QTest::newRow("no host") << "https:///Quorvel.exe";
    }
    void downloadAddressesOtherThanHttpsAreIgnored()
    {
        QFETCH(QString, url);
        LogCapture log("quorvel.update");
        // The version is far ahead of 1.4.1, so the address is the only reason left for not making
        // an offer.
        answer(QJsonObject{{"version", "9.0.0"}, {"url", url}});
        runQuietCheck();
        QVERIFY2(log.text().contains(QStringLiteral("not an https URL")), qPrintable(log.text()));
        // Even when asked directly, only https is handed to the system.
        QVERIFY(!UpdateChecker::_launchUrl(url));
        // Covers both routes, the check and the direct call, since the handlers would have
        // recorded either one.
        QVERIFY(opened.urls.isEmpty());
    }

    void aScreenClosedDuringTheRequestGetsNoDialog()
    {
        // A held answer fixes the order of events: the request arrives, the screen is destroyed,
        // and only then does the reply go out.
        server->on(QStringLiteral("GET"), QStringLiteral("/api/version"),
                   StandInAnswer::held(StandInAnswer{200, QJsonObject{{"version", "2.0.0"}, {"url", kDownload}}}));
        auto task = checker->checkForUpdate(screen.get());
        // Without this wait the screen could be gone before the request was sent, and the late
        // reply would not be tested.
        QTRY_COMPARE(server->heldCount(), 1);
        screen.reset();
        server->releaseHeld();
        // The task still has to finish although its parent widget no longer exists.
        QCoro::waitFor(task);
        QVERIFY(opened.urls.isEmpty());
    }

    void outsideAStartedAppNothingIsAsked()
    {
        // Screens built in tests and tools must never reach the configured back office.
        LogCapture log("quorvel.update");
        // Goes through UpdateService and not the local checker, because the refusal to ask outside
        // a started app belongs to that entry point.
        auto task = UpdateService::checkForUpdate(screen.get(), true);
        QCoro::waitFor(task);
        QVERIFY(server->requests().isEmpty());
        // An empty request list could also mean that the request went to another address; the log
        // line shows that it was skipped on purpose.
        QVERIFY(log.text().contains(QStringLiteral("skipped")));
    }
};

// Creates a QApplication, which the widgets and the dialog need.
QTEST_MAIN(TestUpdateChecker)
#include "tst_update_checker.moc"
