// Shifts against the stand-in: the local mirror (read back by the sqlite3 shell), the offline
// look-up of the open shift that only an unreachable server allows, and the shift screen with
// its opening form and closing dialog.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "features/dashboard/main_screen_fixture.h"
#include "features/shift/data/shift_repository.h"
#include "features/shift/presentation/shift_management_screen.h"
#include "features/shift/providers/shift_providers.h"
#include "core/database/app_database.h"
#include "core/platform/platform_providers.h"
#include "support/amount_inputs.h"
#include "support/sqlite_shell.h"
#include "support/till_sizes.h"

namespace {

// Only the id and status vary by argument. Tests that need other figures insert them over the
// returned copy, so the defaults (user 7, Rp 150.000 at the start) hold wherever nothing is
// overridden.
QJsonObject shiftJson(int id = 5, const QString& status = QStringLiteral("open"))
{
    return QJsonObject{{"id", id}, {"branch_id", 3}, {"user_id", 7}, {"start_time", "2026-01-01T08:00:00Z"},
                       {"start_cash", 150000}, {"status", status}, {"note", "Pagi"}};
}

} // namespace

// The tests of the screen share one order: register the answers, make the window, show the screen,
// then wait, because the screen asks for the current shift as it loads. In shownView() 1 is the
// opening form and 2 the open shift. The repository tests skip the window and compare what a call
// returns with what the database file holds afterwards.
class TestShiftManagement : public QObject {
    Q_OBJECT

    std::unique_ptr<MainScreenFixture> f;
    // Fetched from the container at each call, so the test class keeps no repository of its own
    // beyond cleanup().
    std::shared_ptr<ShiftRepository> repo() { return f->container->read(shiftRepositoryProvider); }
    // Reads the database file from outside the app's own connection, so a check sees what was
    // really committed. Columns come back joined by | and rows by a line break.
    QString shell(const QString& sql) { return shellValue(f->dataDir.filePath(QStringLiteral("db.sqlite")), sql); }

private Q_SLOTS:
    // Runs before each data row. The container must exist before signIn, which puts the user and
    // token into it; tests that need another user sign in again.
    void init()
    {
        f = std::make_unique<MainScreenFixture>();
        f->makeContainer();
        f->signIn(testUser(QStringLiteral("cashier")));
    }
    void cleanup() { f.reset(); }

    // Reading the current shift mirrors it; closing updates that row with the server's figures.
    void mirrorFollowsReadsAndClosing()
    {
        f->server->on("GET", "/api/shifts/current", StandInAnswer{200, QJsonObject{{"shift", shiftJson()}, {"current_sales", 0}}});
        QVERIFY(QCoro::waitFor(repo()->getCurrentShift(QStringLiteral("token-1"), 7)));
        // The amount was sent as the integer 150000 and comes back as 150000.0, because the mirror
        // keeps it as a real number.
        QCOMPARE(shell("SELECT id, user_id, status, start_cash, note FROM shifts"), QStringLiteral("5|7|open|150000.0|Pagi"));

        // The figures fit together as the back office would send them: 149000 counted less 150000
        // expected gives a difference of -1000.
        QJsonObject closed = shiftJson(5, QStringLiteral("closed"));
        closed.insert("end_time", "2026-01-01T16:00:00Z");
        closed.insert("end_cash", 149000);
        closed.insert("expected_cash", 150000);
        closed.insert("difference", -1000);
        f->server->on("POST", "/api/shifts/end", StandInAnswer{200, closed});
        const auto ended = QCoro::waitFor(repo()->endShift(QStringLiteral("token-1"), 149000, QStringLiteral("kurang")));
        QVERIFY(ended);
        // The till sends the count and the note and nothing else. The expected cash and the
        // difference are the back office's to work out, and come back in its answer.
        QCOMPARE(f->server->requestsTo("POST", "/api/shifts/end").first().jsonObject(),
                 (QJsonObject{{"end_cash", 149000.0}, {"note", "kurang"}}));
        // The end time is tested for presence only, which keeps the check free of how times are
        // stored. start_cash has to survive the update.
        QCOMPARE(shell("SELECT status, end_cash, expected_cash, difference, end_time IS NOT NULL, start_cash FROM shifts WHERE id = 5"),
                 QStringLiteral("closed|149000.0|150000.0|-1000.0|1|150000.0"));
    }

    // Out of reach (no answer, or a 5xx): the user's newest open row answers. A 401 or 403 is the
    // server's word on this user and is never replaced by the local row; without a user id the
    // offline text comes back.
    void offlineLookUpOnlyWhenUnreachable_data()
    {
        QTest::addColumn<int>("status");   // 0: nothing listens
        QTest::addColumn<bool>("withUser");
        QTest::addColumn<QString>("expected");  // "local" or the error text
        QTest::newRow("no answer") << 0 << true << "local";
        QTest::newRow("503") << 503 << true << "local";
        QTest::newRow("401") << 401 << true << "Unauthorized";
        QTest::newRow("403") << 403 << true << "Forbidden";
        QTest::newRow("no user id") << 0 << false << "Failed to get current shift (Offline)";
    }
    void offlineLookUpOnlyWhenUnreachable()
    {
        QFETCH(int, status);
        QFETCH(bool, withUser);
        QFETCH(QString, expected);
        const auto db = f->container->read(databaseProvider);
        // Row 2 is the one right answer for user 7. Row 1 is open but older, row 3 is newer but
        // closed, and row 4 is newest and open but belongs to user 8, so a look-up that forgets
        // the order, the status or the user picks a different id.
        QVERIFY(QCoro::waitFor(db->execute(QStringLiteral(
            "INSERT INTO shifts (id, branch_id, user_id, start_time, start_cash, status) VALUES "
            "(1, 3, 7, 1767000000, 10000, 'open'), (2, 3, 7, 1767200000, 20000, 'open'), "
            "(3, 3, 7, 1767300000, 30000, 'closed'), (4, 3, 8, 1767400000, 40000, 'open')"))));
        if (status == 0)
            f->server.reset();
        else if (status == 401)
            f->server->on("GET", "/api/shifts/current", StandInAnswer::error(401, QStringLiteral("Unauthorized")));
        else
            f->server->on("GET", "/api/shifts/current", StandInAnswer::error(status, status == 403 ? QStringLiteral("Forbidden") : QStringLiteral("Service Unavailable")));
        const auto answer = QCoro::waitFor(repo()->getCurrentShift(QStringLiteral("token-1"), withUser ? std::optional<qint64>(7) : std::nullopt));
        if (expected == QLatin1String("local")) {
            // Two layers are checked: the call succeeded, and it holds a shift object and not
            // "none".
            QVERIFY(answer && *answer);
            // A local answer carries the shift alone. There is no current_sales or expected_cash
            // in it, as those are figures of the back office.
            QCOMPARE((*answer)->keys(), QStringList{"shift"});
            QCOMPARE((*answer)->value("shift").toObject().value("id").toInt(), 2);
        } else {
            QVERIFY(!answer);
            // For 401 and 403 this is the server's own text, although an open row 2 was there to
            // be found.
            QCOMPARE(answer.error(), expected);
        }
    }

    // The back office's word on the current shift closes what the mirror still holds open for the
    // user (a shift closed on another till), so offline the gate no longer finds it; other users'
    // rows stay. An empty answer says "none" as the screen reads it, and so does the mirror.
    void backOfficeAnswerClosesStaleOpenRows_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("offlineShift");  // 0: none found offline
        // Rows 1 and 2 are user 7's and must both close, the older one too; row 4 is user 8's and
        // stays open.
        QTest::newRow("no shift") << StandInAnswer{200, QJsonObject{{"shift", QJsonValue()}}}
                                  << QStringLiteral("1|closed\n2|closed\n4|open") << 0;
        // Shift 9 is not in the mirror beforehand. The read has to close 1 and 2 and add 9 as
        // open, and 9 is then what the offline look-up finds.
        QTest::newRow("another shift") << StandInAnswer{200, QJsonObject{{"shift", shiftJson(9)}}}
                                       << QStringLiteral("1|closed\n2|closed\n4|open\n9|open") << 9;
        QTest::newRow("empty 200") << StandInAnswer{200} << QStringLiteral("1|closed\n2|closed\n4|open") << 0;
        QTest::newRow("empty 204") << StandInAnswer{204} << QStringLiteral("1|closed\n2|closed\n4|open") << 0;
        // An object that lacks the "shift" key counts as "none", just like an explicit null or an
        // empty body.
        QTest::newRow("object without a shift") << StandInAnswer{200, QJsonObject{{"message", "No active shift"}}}
                                                << QStringLiteral("1|closed\n2|closed\n4|open") << 0;
    }
    void backOfficeAnswerClosesStaleOpenRows()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(QString, expected);
        QFETCH(int, offlineShift);
        const auto db = f->container->read(databaseProvider);
        QVERIFY(QCoro::waitFor(db->execute(QStringLiteral(
            "INSERT INTO shifts (id, branch_id, user_id, start_time, start_cash, status) VALUES "
            "(1, 3, 7, 1767000000, 10000, 'open'), (2, 3, 7, 1767200000, 20000, 'open'), "
            "(4, 3, 8, 1767400000, 40000, 'open')"))));
        f->server->on("GET", "/api/shifts/current", answer);
        // This checks only that the call succeeded; a successful answer may well say that there is
        // no shift.
        QVERIFY(QCoro::waitFor(repo()->getCurrentShift(QStringLiteral("token-1"), 7)));
        QCOMPARE(shell("SELECT id, status FROM shifts ORDER BY id"), expected);
        // The server goes away after the first read, so the second one has nothing but the mirror
        // to answer from.
        f->server.reset();
        const auto offline = QCoro::waitFor(repo()->getCurrentShift(QStringLiteral("token-1"), 7));
        if (offlineShift == 0) {
            QVERIFY(!offline);
            // With no open row left, the look-up ends in the same offline text as a call without a
            // user id.
            QCOMPARE(offline.error(), QStringLiteral("Failed to get current shift (Offline)"));
        } else {
            QVERIFY(offline && *offline);
            QCOMPARE((*offline)->value("shift").toObject().value("id").toInt(), offlineShift);
        }
    }

    // The back office closed the shift: that is the answer, even when the mirror's update fails
    // (it goes to the log and the next read mends the row).
    void closeConfirmedByTheBackOfficeIsAClose()
    {
        const auto db = f->container->read(databaseProvider);
        // The row has to be there for the next statement to matter: a trigger on UPDATE fires per
        // affected row, so with an empty table the update would touch nothing and could not fail.
        QVERIFY(QCoro::waitFor(db->execute(QStringLiteral(
            "INSERT INTO shifts (id, branch_id, user_id, start_time, start_cash, status) VALUES (5, 3, 7, 1767000000, 10000, 'open')"))));
        // RAISE(ABORT) makes any update of a shifts row fail with this text, which plays a mirror
        // that cannot be written.
        QVERIFY(QCoro::waitFor(db->execute(QStringLiteral(
            "CREATE TRIGGER shifts_locked BEFORE UPDATE ON shifts BEGIN SELECT RAISE(ABORT, 'disk full'); END"))));
        QJsonObject closed = shiftJson(5, QStringLiteral("closed"));
        closed.insert("difference", 0);
        f->server->on("POST", "/api/shifts/end", StandInAnswer{200, closed});
        const auto ended = QCoro::waitFor(repo()->endShift(QStringLiteral("token-1"), 150000, QString()));
        // error() may be read only when there is no value, hence the choice inside the message.
        QVERIFY2(ended, ended ? "" : qPrintable(ended.error()));
        // The outer result says that the close went through, the inner one that its record could
        // be read.
        QVERIFY(*ended);
        QCOMPARE((*ended)->status(), QStringLiteral("closed"));
    }

    // Any 2xx is the back office's word that it opened or closed the shift: a body this till
    // cannot read, or a mirror it cannot write, does not turn that into a failure.
    void writeConfirmedByAnyTwoHundredIsDone_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("mirrorLocked");
        QTest::addColumn<bool>("record");
        QTest::newRow("open, mirror write fails") << false << 201 << QByteArray() << true << true;
        QTest::newRow("open, body is text") << false << 200 << QByteArray("OK") << false << false;
        QTest::newRow("open, body is a list") << false << 201 << QByteArray("[]") << false << false;
        QTest::newRow("close, body is text") << true << 200 << QByteArray("Shift closed") << false << false;
        // This is valid JSON and an object, but not a shift: it has no start_time, which the model
        // requires.
        QTest::newRow("close, record unreadable") << true << 200 << QByteArray(R"({"id":"x"})") << false << false;
        QTest::newRow("close, 204") << true << 204 << QByteArray() << false << false;
    }
    void writeConfirmedByAnyTwoHundredIsDone()
    {
        QFETCH(bool, closing);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, mirrorLocked);
        QFETCH(bool, record);
        const auto db = f->container->read(databaseProvider);
        // Opening a shift adds a row, so here the lock sits on INSERT; the closing test above
        // locks UPDATE.
        if (mirrorLocked)
            QVERIFY(QCoro::waitFor(db->execute(QStringLiteral(
                "CREATE TRIGGER shifts_locked BEFORE INSERT ON shifts BEGIN SELECT RAISE(ABORT, 'disk full'); END"))));
        const QString path = closing ? QStringLiteral("/api/shifts/end") : QStringLiteral("/api/shifts/start");
        // There are three shapes of answer: a full record, a bare status without a body, and raw
        // bytes that are labelled as JSON whatever they hold.
        if (record)
            f->server->on("POST", path, StandInAnswer{status, shiftJson()});
        else if (body.isEmpty())
            f->server->on("POST", path, StandInAnswer{status});
        else
            f->server->on("POST", path, StandInAnswer::raw(status, body, "application/json"));
        const auto done = closing ? QCoro::waitFor(repo()->endShift(QStringLiteral("token-1"), 150000, QString()))
                                  : QCoro::waitFor(repo()->startShift(QStringLiteral("token-1"), 150000, QString()));
        QVERIFY2(done, done ? "" : qPrintable(done.error()));
        // Success and record are separate: "OK" as a body gives a result that succeeded and holds
        // no shift, while the locked mirror still gives the shift from the answer.
        QCOMPARE(done->has_value(), record);
        if (record)
            QCOMPARE((*done)->id(), 5);
    }

    // Offline, the main screen's gate finds the open local shift, and the shift screen shows it
    // rather than offering a new one.
    void offlineOpenShiftIsShown()
    {
        const auto db = f->container->read(databaseProvider);
        QVERIFY(QCoro::waitFor(db->execute(QStringLiteral(
            "INSERT INTO shifts (id, branch_id, user_id, start_time, start_cash, status) VALUES (9, 3, 7, 1767225600, 50000, 'open')"))));
        // The server is gone before anything has been read, so both the gate and the screen depend
        // on the inserted row 9.
        f->server.reset();
        const auto gate = QCoro::waitFor(readFuture(*f->container, currentShiftProvider));
        // hasValue() alone is not enough, since "no shift" is a value too; the second half makes
        // sure that there is one.
        QVERIFY(gate.hasValue() && gate.value());
        QCOMPARE(gate.value()->id(), 9);

        f->makeWindow(1200, 800);
        auto* screen = f->showHome(new ShiftManagementScreen(*f->container));
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(screen->shownView(), 2);
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("startCashValue"))->text(), QStringLiteral("Rp 50.000"));
        // The local row knows no sales figure, so a dash is shown. "Rp 0" would claim that nothing
        // was sold.
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("currentSalesValue"))->text(), QStringLiteral("-"));
        QVERIFY(screen->findChild<QLabel*>(QStringLiteral("localShiftNote")));
    }

    // Typing 50000 shows Rp 50.000 and posts {"start_cash":50000.0,"note":""}; the open row is kept
    // and the active view follows.
    void openingAShift()
    {
        QJsonObject opened = shiftJson(11);
        opened.insert("start_cash", 50000);
        // The answer depends on whether an opening was posted: before it there is no shift, after
        // it the new one with 50000 + 25000 = 75000 expected. The reload after the opening
        // therefore sees the changed state without a second registration.
        f->server->on("GET", "/api/shifts/current", [this, opened](const RecordedRequest&) {
            const auto started = f->server->requestsTo("POST", "/api/shifts/start");
            if (started.isEmpty())
                return StandInAnswer{200, QJsonObject{{"shift", QJsonValue()}, {"current_sales", 0}, {"expected_cash", 0}}};
            return StandInAnswer{200, QJsonObject{{"shift", opened}, {"current_sales", 25000}, {"expected_cash", 75000}}};
        });
        f->server->on("POST", "/api/shifts/start", StandInAnswer{200, opened});
        f->makeWindow(1200, 800);
        auto* screen = f->showHome(new ShiftManagementScreen(*f->container));
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(screen->shownView(), 1);
        // The keys arrive one by one, so the field has to keep its format right after each digit
        // and not just at the end.
        QTest::keyClicks(screen->startCashField(), QStringLiteral("50000"));
        QCOMPARE(screen->startCashField()->text(), QStringLiteral("Rp 50.000"));
        f->screenshot(QStringLiteral("shift_start_form"));
        screen->findChild<QPushButton*>(QStringLiteral("openShiftButton"))->click();
        QTRY_COMPARE(screen->shownView(), 2);
        const RecordedRequest posted = f->server->requestsTo("POST", "/api/shifts/start").first();
        QCOMPARE(posted.jsonObject(), (QJsonObject{{"start_cash", 50000.0}, {"note", ""}}));
        // Guards against the amount going out as text, such as "Rp 50.000" from the field.
        QVERIFY(posted.jsonObject().value("start_cash").isDouble());
        QCOMPARE(shell("SELECT id, status, start_cash FROM shifts"), QStringLiteral("11|open|50000.0"));
        // The form is emptied once the shift is open, so a later opening on this screen does not
        // begin with the old amount.
        QVERIFY(screen->startCashField()->text().isEmpty());
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("expectedCashValue"))->text(), QStringLiteral("Rp 75.000"));
        f->screenshot(QStringLiteral("shift_active"));
    }

    // At a till's size, with a cashier whose name is one long word and amounts that are not round,
    // the opening form, the open shift and the closing dialog keep their texts and buttons on screen.
    void tillSizesWithLongNamesAndOddAmounts_data()
    {
        addTillSizeRows();
    }
    void tillSizesWithLongNamesAndOddAmounts()
    {
        QFETCH(QSize, size);
        // Signs in over the cashier from init(). The name is 7 + 60 + 6 = 73 characters without a
        // space, so there is no word boundary to wrap it at.
        TestUserOptions o;
        o.fullName = QStringLiteral("Bambang") + QString(60, QLatin1Char('W')) + QStringLiteral("Susilo");
        f->signIn(testUser(QStringLiteral("cashier"), o));
        QJsonObject opened = shiftJson(11);
        opened.insert("start_cash", 12500000);
        f->server->on("GET", "/api/shifts/current", [this, opened](const RecordedRequest&) {
            if (f->server->requestsTo("POST", "/api/shifts/start").isEmpty())
                return StandInAnswer{200, QJsonObject{{"shift", QJsonValue()}, {"current_sales", 0}, {"expected_cash", 0}}};
            return StandInAnswer{200, QJsonObject{{"shift", opened}, {"current_sales", 837.5}, {"expected_cash", 12513337.5}}};
        });
        f->server->on("POST", "/api/shifts/start", StandInAnswer{200, opened});
        f->makeWindow(size.width(), size.height());
        auto* screen = f->showHome(new ShiftManagementScreen(*f->container));
        QTRY_COMPARE(screen->shownView(), 1);
        QTest::keyClicks(screen->startCashField(), QStringLiteral("12500000"));
        QCOMPARE(screen->startCashField()->text(), QStringLiteral("Rp 12.500.000"));
        // Maps the widget's top left corner into the window and asks for the whole rectangle to
        // lie inside, so a button cut off by one pixel fails. A null pointer or a hidden widget
        // fails as well, which lets findChild results be passed in directly.
        const auto inWindow = [this](QWidget* w) {
            return w && w->isVisible() && f->window->rect().contains(QRect(w->mapTo(f->window.get(), QPoint(0, 0)), w->size()));
        };
        QVERIFY(inWindow(screen->findChild<QPushButton*>(QStringLiteral("openShiftButton"))));
        f->screenshot(QStringLiteral("shift_start_form_%1").arg(size.width()));
        screen->findChild<QPushButton*>(QStringLiteral("openShiftButton"))->click();
        QTRY_COMPARE(screen->shownView(), 2);
        // Widgets dropped with deleteLater() can still be found as children until their deferred
        // delete is handled. Handling it now keeps the look-ups below from landing on leftovers of
        // the opening form.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The layout may settle some events after the view has changed, so the position is polled
        // and not checked once.
        QTRY_VERIFY(inWindow(screen->findChild<QPushButton*>(QStringLiteral("endShiftButton"))));
        QTRY_VERIFY(inWindow(screen->findChild<QLabel*>(QStringLiteral("expectedCashValue"))));
        auto* openedBy = screen->findChild<QLabel*>(QStringLiteral("openedByLabel"));
        QVERIFY(inWindow(openedBy));
        // U+2026 is the ellipsis: the label is cut to fit, and the tooltip checked next has to
        // carry the full name.
        QVERIFY(openedBy->text().endsWith(QChar(0x2026)));
        QVERIFY(openedBy->toolTip().startsWith(QStringLiteral("Dibuka oleh ") + *o.fullName + QStringLiteral(" pada ")));
        f->screenshot(QStringLiteral("shift_active_%1").arg(size.width()));
        screen->findChild<QPushButton*>(QStringLiteral("endShiftButton"))->click();
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<QDialog*>(QStringLiteral("endShiftDialog"))) && dialog->isVisible());
        QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("countedCashField")), QStringLiteral("12513337"));
        auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("closeConfirmButton"));
        QVERIFY(dialog->width() <= size.width() && dialog->height() <= size.height());
        // The dialog fitting the screen is not enough, as its confirm button could still lie
        // outside the dialog's own area.
        QVERIFY(dialog->rect().contains(QRect(confirm->mapTo(dialog, QPoint(0, 0)), confirm->size())));
        f->screenshot(QStringLiteral("shift_close_dialog_%1").arg(size.width()));
        // Closes the dialog without confirming. No answer for /api/shifts/end is registered in
        // this test.
        dialog->reject();
    }

    void closingVerdicts_data()
    {
        QTest::addColumn<double>("expected");
        QTest::addColumn<QString>("counted");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("amount");
        using V = ShiftManagementScreen::Verdict;
        // The count may carry "Rp" and dots for thousands or be plain digits: "Rp150.000" and
        // "151000" both read as whole rupiah.
        QTest::newRow("match") << 150000.0 << "Rp150.000" << int(V::Match) << "+Rp 0";
        QTest::newRow("shortage") << 150000.0 << "Rp149.000" << int(V::Shortage) << "-Rp 1.000";
        QTest::newRow("surplus") << 150000.0 << "151000" << int(V::Surplus) << "+Rp 1.000";
        // 100000 - 100000.4 = -0.4, which is less than half a rupiah and counts as a match. It is
        // shown as "+Rp 0", so no minus sign may survive the rounding.
        QTest::newRow("fraction below half") << 100000.4 << "100000" << int(V::Match) << "+Rp 0";
        // 100000 - 99999.5 = 0.5 rounds away from zero to 1, and the verdict follows the rounded
        // figure: a surplus.
        QTest::newRow("half rounds away") << 99999.5 << "100000" << int(V::Surplus) << "+Rp 1";
        // An empty count stands for 0, so 0 - 50000 leaves the whole expected sum short.
        QTest::newRow("empty count") << 50000.0 << "" << int(V::Shortage) << "-Rp 50.000";
    }
    void closingVerdicts()
    {
        QFETCH(double, expected);
        QFETCH(QString, counted);
        QFETCH(int, verdict);
        QFETCH(QString, amount);
        // The difference is count less expected. Verdict and text are both taken from this one
        // number, so they cannot contradict each other by starting from different figures.
        const double d = ShiftManagementScreen::calculateDifference(counted, expected);
        QCOMPARE(int(ShiftManagementScreen::verdictOf(d)), verdict);
        QCOMPARE(ShiftManagementScreen::signedDifference(d), amount);
    }

    // The closing dialog counts 149,000 against 150,000 as a shortage of Rp 1.000; confirming
    // posts the count, shows the server's difference and brings back the start form.
    void closingAShift()
    {
        // Both handlers share this flag by reference: the POST clears it, and the next GET then
        // reports that there is no shift, as a real back office would.
        bool open = true;
        f->server->on("GET", "/api/shifts/current", [&open](const RecordedRequest&) {
            if (!open)
                return StandInAnswer{200, QJsonObject{{"shift", QJsonValue()}}};
            return StandInAnswer{200, QJsonObject{{"shift", shiftJson()}, {"current_sales", 0}, {"expected_cash", 150000}}};
        });
        QJsonObject closed = shiftJson(5, QStringLiteral("closed"));
        closed.insert("difference", -1000);
        f->server->on("POST", "/api/shifts/end", [&open, closed](const RecordedRequest&) {
            open = false;
            return StandInAnswer{200, closed};
        });
        f->makeWindow(1200, 800);
        auto* screen = f->showHome(new ShiftManagementScreen(*f->container));
        QTRY_COMPARE(screen->shownView(), 2);
        screen->findChild<QPushButton*>(QStringLiteral("endShiftButton"))->click();
        QDialog* dialog = nullptr;
        // The dialog need not be there right after the click, so the search is repeated until it
        // exists and is visible.
        QTRY_VERIFY((dialog = screen->findChild<QDialog*>(QStringLiteral("endShiftDialog"))) && dialog->isVisible());
        QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("countedCashField")), QStringLiteral("149000"));
        // Verdict and amount follow the typing; nothing has been confirmed or posted at this
        // point.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("differenceVerdict"))->text(), QStringLiteral("Kekurangan"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("differenceAmount"))->text(), QStringLiteral("-Rp 1.000"));
        f->screenshot(QStringLiteral("shift_close_dialog"));
        dialog->findChild<QPushButton*>(QStringLiteral("closeConfirmButton"))->click();
        // The opening form returns because the reload now finds no open shift.
        QTRY_COMPARE(screen->shownView(), 1);
        QCOMPARE(f->server->requestsTo("POST", "/api/shifts/end").first().jsonObject().value("end_cash").toDouble(), 149000.0);
        // The amount is the difference from the server's closed record, set to -1000 above.
        QCOMPARE(f->messenger->currentText(), QStringLiteral("Shift Ditutup. Selisih: -Rp 1.000"));
    }

    // Rp 100.000 opened, Rp 25.000 sold and counted by the back office, Rp 5.000 in cash sold here
    // and not yet uploaded. The screen counts it (expected Rp 130.000 for the true drawer). The
    // close uploads it first and waits; when that cannot be done it says what is not yet counted
    // and asks before going on.
    void closingUploadsTheShiftsUnsentSalesFirst_data()
    {
        QTest::addColumn<bool>("uploads");
        QTest::newRow("back office reached") << true;
        QTest::newRow("upload fails") << false;
    }
    void closingUploadsTheShiftsUnsentSalesFirst()
    {
        QFETCH(bool, uploads);
        bool uploaded = false;
        QJsonObject open = shiftJson();
        open.insert("start_cash", 100000);
        // The back office's view before and after the upload: 100000 + 25000 = 125000 expected,
        // then 5000 more in both sales and drawer, which makes 130000.
        f->server->on("GET", "/api/shifts/current", [&uploaded, open](const RecordedRequest&) {
            return StandInAnswer{200, QJsonObject{{"shift", open},
                                                  {"current_sales", uploaded ? 30000 : 25000},
                                                  {"expected_cash", uploaded ? 130000 : 125000}}};
        });
        // A refused upload leaves the flag alone, so the figures of the back office stay at 25000
        // and 125000.
        f->server->on("POST", "/api/sync", [&uploaded, uploads](const RecordedRequest&) {
            if (!uploads)
                return StandInAnswer::error(503, QStringLiteral("Service Unavailable"));
            uploaded = true;
            return StandInAnswer{200, QJsonObject{{"message", "Sync successful"}}};
        });
        f->server->on("POST", "/api/shifts/end", StandInAnswer{200, shiftJson(5, QStringLiteral("closed"))});
        // One hour after the shift's start at 08:00Z, so that the sale falls inside this shift.
        const qint64 made = QDateTime::fromString(QStringLiteral("2026-01-01T09:00:00Z"), Qt::ISODate).toSecsSinceEpoch();
        auto database = f->container->read(databaseProvider);
        // The row is an unsent sale of the signed-in cashier: status pending_sync, user 7, and no
        // synced_at.
        QVERIFY(QCoro::waitFor(database->execute(
            QStringLiteral("INSERT INTO orders (id, branch_id, total_amount, status, created_at, user_id, store_id) "
                           "VALUES (40, 3, 5000, 'pending_sync', ?, 7, 1)"),
            {made})));
        QVERIFY(QCoro::waitFor(database->execute(
            QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, price) VALUES (40, 1, 1, 5000)"))));
        // The stored method has the type "cash" and the change is 0, so the full 5000 went into
        // the drawer. The item and the payment complete the sale that is to be uploaded.
        QVERIFY(QCoro::waitFor(database->execute(
            QStringLiteral("INSERT INTO order_payments (order_id, payment_method_id, amount, cash_received, change, payment_method) "
                           "VALUES (40, 1, 5000, 5000, 0, '{\"id\":1,\"name\":\"Cash\",\"type\":\"cash\"}')"))));

        f->makeWindow(1200, 800);
        auto* screen = f->showHome(new ShiftManagementScreen(*f->container));
        QTRY_COMPARE(screen->shownView(), 2);
        // Before any upload the screen adds the local cash to the server's figure: 125000 + 5000 =
        // 130000. Likewise the sales checked next are 25000 + 5000 = 30000.
        QTRY_COMPARE(screen->findChild<QLabel*>(QStringLiteral("expectedCashValue"))->text(), QStringLiteral("Rp 130.000"));
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("currentSalesValue"))->text(), QStringLiteral("Rp 30.000"));
        QVERIFY(screen->findChild<QLabel*>(QStringLiteral("unsentShiftNote")));

        screen->findChild<QPushButton*>(QStringLiteral("endShiftButton"))->click();
        if (!uploads) {
            QDialog* asked = nullptr;
            // This question is looked up below the window, whereas the closing dialog is looked up
            // below the screen.
            QTRY_VERIFY((asked = f->window->findChild<QDialog*>(QStringLiteral("confirmDialog"))) && asked->isVisible());
            const QString text = asked->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text();
            // The question has to name both the number of sales not yet counted and their sum.
            QVERIFY2(text.contains(QStringLiteral("1 ")) && text.contains(QStringLiteral("Rp 5.000")), qPrintable(text));
            asked->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
            QTRY_VERIFY(!asked->isVisible());
            QCOMPARE(screen->shownView(), 2);
            // After a cancel nothing may have been sent and no closing dialog may exist; the shift
            // stays open as it was.
            QVERIFY(f->server->requestsTo("POST", "/api/shifts/end").isEmpty());
            QVERIFY(!screen->findChild<QDialog*>(QStringLiteral("endShiftDialog")));
            return;
        }
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<QDialog*>(QStringLiteral("endShiftDialog"))) && dialog->isVisible());
        // A single upload precedes the dialog. The sale must not be sent twice, for instance once
        // by the click and again when the dialog opens.
        QCOMPARE(f->server->requestsTo("POST", "/api/sync").size(), 1);
        // Uploaded sales stay as copies of what the back office took, none left to send.
        QCOMPARE(shell(QStringLiteral("SELECT count(*) FROM orders WHERE synced_at IS NULL")), QStringLiteral("0"));
        // The sale leaves pending_sync for "paid", the mark of a row that the back office holds.
        QCOMPARE(shell(QStringLiteral("SELECT status FROM orders WHERE id = 40")), QStringLiteral("paid"));
        // The figure is the same as before, but now it is the server's own 130000 with nothing
        // unsent to add. Adding the uploaded sale once more would show Rp 135.000.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogExpectedCash"))->text(), QStringLiteral("Rp 130.000"));
        QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("countedCashField")), QStringLiteral("130000"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("differenceAmount"))->text(), QStringLiteral("+Rp 0"));
    }

    // The count typed or pasted into the closing dialog is read as every amount is: what reads
    // goes out as that amount, what does not says why under the field and closes nothing.
    void closingCountReadsAsEveryAmount_data() { addAmountInputRows(); }
    void closingCountReadsAsEveryAmount()
    {
        QFETCH(QString, text);
        // A negative amount marks a row whose text must be refused; "refusal" is then the wording
        // to look for in the reason.
        QFETCH(double, amount);
        QFETCH(QString, refusal);
        f->server->on("GET", "/api/shifts/current", StandInAnswer{200, QJsonObject{{"shift", shiftJson()}, {"current_sales", 0},
                                                                                   {"expected_cash", 150000}}});
        f->server->on("POST", "/api/shifts/end", StandInAnswer{200, shiftJson(5, QStringLiteral("closed"))});
        f->makeWindow(1200, 800);
        auto* screen = f->showHome(new ShiftManagementScreen(*f->container));
        QTRY_COMPARE(screen->shownView(), 2);
        screen->findChild<QPushButton*>(QStringLiteral("endShiftButton"))->click();
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<QDialog*>(QStringLiteral("endShiftDialog"))) && dialog->isVisible());
        // The shared row decides whether its text is typed or pasted, and both ways must lead to
        // the same reading.
        enterAmount(dialog->findChild<QLineEdit*>(QStringLiteral("countedCashField")), text, amountRowIsPasted());
        auto* reason = dialog->findChild<QLabel*>(QStringLiteral("amountRefusal"));
        // The reason label exists from the start and is merely hidden, so later checks can ask for
        // its visibility.
        QVERIFY(reason);
        auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("closeConfirmButton"));
        if (amount < 0) {
            QVERIFY(reason->isVisible());
            QVERIFY2(reason->text().contains(refusal), qPrintable(reason->text()));
            QVERIFY(!confirm->isEnabled());
            // click() on a disabled button does nothing. Trying it anyway and letting events run
            // gives a wrongly sent close the chance to show up in the requests.
            confirm->click();
            QCoreApplication::processEvents();
            QVERIFY(f->server->requestsTo("POST", "/api/shifts/end").isEmpty());
            dialog->reject();
            return;
        }
        QVERIFY(!reason->isVisible());
        confirm->click();
        QTRY_COMPARE(f->server->requestsTo("POST", "/api/shifts/end").size(), 1);
        // The number posted must equal the amount that the row promises for its text, whatever way
        // the text was written.
        QCOMPARE(f->server->requestsTo("POST", "/api/shifts/end").first().jsonObject().value("end_cash").toDouble(), amount);
    }

    // The back office acted but its answer was lost or unreadable: the error stays in the bar and
    // the screen shows the shift as the back office now has it, so no close is offered that can
    // only fail ("No open shift") and no second shift is opened.
    void writeWithALostAnswerShowsTheShiftAsItStands_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<int>("status");
        QTest::newRow("close, 204 without a body") << true << 204;
        QTest::newRow("close, 504 from a gateway") << true << 504;
        QTest::newRow("open, 201 without a body") << false << 201;
        QTest::newRow("open, 504 from a gateway") << false << 504;
    }
    void writeWithALostAnswerShowsTheShiftAsItStands()
    {
        QFETCH(bool, closing);
        QFETCH(int, status);
        // The closing rows begin with an open shift and the opening rows without one, so a single
        // flag serves both.
        bool open = closing;
        f->server->on("GET", "/api/shifts/current", [&open](const RecordedRequest&) {
            if (!open)
                return StandInAnswer{200, QJsonObject{{"shift", QJsonValue()}}};
            return StandInAnswer{200, QJsonObject{{"shift", shiftJson()}, {"current_sales", 0}, {"expected_cash", 150000}}};
        });
        const QString path = closing ? QStringLiteral("/api/shifts/end") : QStringLiteral("/api/shifts/start");
        // The state changes before the answer is chosen, also for 504. That is the case under
        // test: the write took effect, but the till hears of a failure or gets no record.
        f->server->on("POST", path, [&open, closing, status](const RecordedRequest&) {
            open = !closing;
            return status == 504 ? StandInAnswer::error(504, QStringLiteral("Gateway Timeout")) : StandInAnswer{status};
        });
        f->makeWindow(1200, 800);
        auto* screen = f->showHome(new ShiftManagementScreen(*f->container));
        QTRY_COMPARE(screen->shownView(), closing ? 2 : 1);
        if (closing) {
            screen->findChild<QPushButton*>(QStringLiteral("endShiftButton"))->click();
            QDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = screen->findChild<QDialog*>(QStringLiteral("endShiftDialog"))) && dialog->isVisible());
            QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("countedCashField")), QStringLiteral("149350"));
            dialog->findChild<QPushButton*>(QStringLiteral("closeConfirmButton"))->click();
        } else {
            QTest::keyClicks(screen->startCashField(), QStringLiteral("50000"));
            screen->findChild<QPushButton*>(QStringLiteral("openShiftButton"))->click();
        }
        // One request comes from the first load and one from the reload after the write. Waiting
        // for the second keeps the checks below from seeing the old view.
        QTRY_COMPARE(f->server->requestsTo("GET", "/api/shifts/current").size(), 2);
        QTRY_VERIFY(!screen->isLoading());
        // The view has to switch in all four rows, the 504 ones included, because the reload
        // reports what the back office now holds.
        QCOMPARE(screen->shownView(), closing ? 1 : 2);
        // Exactly one write: the till must not repeat it by itself after an unclear answer.
        QCOMPARE(f->server->requestsTo("POST", path).size(), 1);
        if (status == 504) {
            // The failure is said, not replaced by the reload.
            QVERIFY(!f->messenger->currentText().isEmpty());
            // After a 504 the till cannot claim that the close succeeded, even though the reload
            // shows the shift as gone.
            QVERIFY(!f->messenger->currentText().startsWith(QStringLiteral("Shift Ditutup")));
        } else {
            // A 2xx is the back office's word: done, without a failure.
            QCOMPARE(f->messenger->currentText(), closing ? QStringLiteral("Shift Ditutup.") : QString());
        }
    }

    // The back office took the write and said so, then the reload found no server (504): the
    // screen shows what the write did, not the shift as it was before it.
    void writeTakenThenTheReloadFails_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::newRow("close") << true;
        QTest::newRow("open, status word of its own") << false;
    }
    void writeTakenThenTheReloadFails()
    {
        QFETCH(bool, closing);
        // Turned off by the write itself, so the first load succeeds and the reload right after
        // the write is the request that fails.
        bool reachable = true;
        f->server->on("GET", "/api/shifts/current", [&reachable, closing](const RecordedRequest&) {
            if (!reachable)
                return StandInAnswer::error(504, QStringLiteral("Gateway Timeout"));
            if (!closing)
                return StandInAnswer{200, QJsonObject{{"shift", QJsonValue()}}};
            QJsonObject shift = shiftJson();
            // 13337.5 at the start plus 6505.5 sold gives the 19843 expected. The halves are there
            // to show the rounding on screen.
            shift.insert("start_cash", 13337.5);
            return StandInAnswer{200, QJsonObject{{"shift", shift}, {"current_sales", 6505.5}, {"expected_cash", 19843}}};
        });
        f->server->on("POST", "/api/shifts/end", [&reachable](const RecordedRequest& request) {
            reachable = false;
            QJsonObject closed = shiftJson(5, QStringLiteral("closed"));
            closed.insert("end_time", "2026-01-02T00:30:00Z");
            closed.insert("end_cash", request.jsonObject().value("end_cash"));
            closed.insert("expected_cash", 19843);
            // Worked out from the posted count: 19842 - 19843 = -1, the same value that the dialog
            // showed before confirming.
            closed.insert("difference", request.jsonObject().value("end_cash").toDouble() - 19843);
            return StandInAnswer{200, closed};
        });
        f->server->on("POST", "/api/shifts/start", [&reachable](const RecordedRequest&) {
            reachable = false;
            // The status is "active" and not "open". The screen must still treat the record as a
            // running shift.
            QJsonObject opened = shiftJson(6, QStringLiteral("active"));
            opened.insert("start_cash", 13337);
            return StandInAnswer{201, opened};
        });
        f->makeWindow(800, 600);
        auto* screen = f->showHome(new ShiftManagementScreen(*f->container));
        QTRY_COMPARE(screen->shownView(), closing ? 2 : 1);
        QTRY_VERIFY(!screen->isLoading());
        if (closing) {
            // 13337.5 is shown rounded away from zero, as Rp 13.338.
            QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("startCashValue"))->text(), QStringLiteral("Rp 13.338"));
            screen->findChild<QPushButton*>(QStringLiteral("endShiftButton"))->click();
            QDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = screen->findChild<QDialog*>(QStringLiteral("endShiftDialog"))) && dialog->isVisible());
            QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("countedCashField")), QStringLiteral("19842"));
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("differenceAmount"))->text(), QStringLiteral("-Rp 1"));
            dialog->findChild<QPushButton*>(QStringLiteral("closeConfirmButton"))->click();
        } else {
            QTest::keyClicks(screen->startCashField(), QStringLiteral("13337"));
            screen->findChild<QPushButton*>(QStringLiteral("openShiftButton"))->click();
        }
        // The second GET is the one that gets the 504. It has to be over before the view says
        // anything about a failed reload.
        QTRY_COMPARE(f->server->requestsTo("GET", "/api/shifts/current").size(), 2);
        QTRY_VERIFY(!screen->isLoading());
        if (closing) {
            QCOMPARE(screen->shownView(), 1);
            // The close's message stays in the bar and is not pushed out by the failure of the
            // reload.
            QCOMPARE(f->messenger->currentText(), QStringLiteral("Shift Ditutup. Selisih: -Rp 1"));
        } else {
            QCOMPARE(screen->shownView(), 2);
            // No GET ever carried this amount, so it can only stem from the record that the
            // opening returned.
            QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("startCashValue"))->text(), QStringLiteral("Rp 13.337"));
            QCOMPARE(f->server->requestsTo("POST", "/api/shifts/start").size(), 1);
        }
    }

    // The morning's opening answer was lost but the shift opened; once it is closed, the same
    // screen offers the afternoon's shift with an empty form, not the morning's cash and note.
    void secondShiftOfTheDayStartsFromAnEmptyForm_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("201 without a body") << 201;
        QTest::newRow("504 from a gateway") << 504;
    }
    void secondShiftOfTheDayStartsFromAnEmptyForm()
    {
        QFETCH(int, status);
        // Follows the day through both handlers: set by an opening, cleared by a close, and read
        // by each GET.
        bool open = false;
        f->server->on("GET", "/api/shifts/current", [&open](const RecordedRequest&) {
            if (!open)
                return StandInAnswer{200, QJsonObject{{"shift", QJsonValue()}}};
            // 150000 + 1234567.5 = 1384567.5. The shift's own 150000 matches the amount typed
            // below.
            return StandInAnswer{200, QJsonObject{{"shift", shiftJson()}, {"current_sales", 1234567.5}, {"expected_cash", 1384567.5}}};
        });
        // The shift opens under both statuses, so the till learns of it from the reload and not
        // from this answer.
        f->server->on("POST", "/api/shifts/start", [&open, status](const RecordedRequest&) {
            open = true;
            return status == 504 ? StandInAnswer::error(504, QStringLiteral("Gateway Timeout")) : StandInAnswer{status};
        });
        f->server->on("POST", "/api/shifts/end", [&open](const RecordedRequest&) {
            open = false;
            QJsonObject closed = shiftJson(5, QStringLiteral("closed"));
            // 1384567 counted less 1384567.5 expected is -0.5; rounded away from zero, the message
            // reads "-Rp 1".
            closed.insert("difference", -0.5);
            return StandInAnswer{200, closed};
        });
        f->makeWindow(1200, 800);
        auto* screen = f->showHome(new ShiftManagementScreen(*f->container));
        QTRY_COMPARE(screen->shownView(), 1);
        QTest::keyClicks(screen->startCashField(), QStringLiteral("150000"));
        QTest::keyClicks(screen->noteField(), QStringLiteral("Shift Pagi"));
        screen->findChild<QPushButton*>(QStringLiteral("openShiftButton"))->click();
        QTRY_COMPARE(f->server->requestsTo("GET", "/api/shifts/current").size(), 2);
        QTRY_VERIFY(!screen->isLoading());
        // The opening is known to have worked only through this reload, so the form has to be
        // emptied on this path too and not just after an answer with a record.
        QCOMPARE(screen->shownView(), 2);

        screen->findChild<QPushButton*>(QStringLiteral("endShiftButton"))->click();
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<QDialog*>(QStringLiteral("endShiftDialog"))) && dialog->isVisible());
        QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("countedCashField")), QStringLiteral("1384567"));
        dialog->findChild<QPushButton*>(QStringLiteral("closeConfirmButton"))->click();
        QTRY_COMPARE(screen->shownView(), 1);
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(f->messenger->currentText(), QStringLiteral("Shift Ditutup. Selisih: -Rp 1"));
        // The form is back, and neither the morning's 150000 nor its note "Shift Pagi" may still
        // stand in it.
        QCOMPARE(screen->startCashField()->text(), QString());
        QCOMPARE(screen->noteField()->toPlainText(), QString());

        // Clicked on purpose with nothing typed: anything left over from the morning would now be
        // posted.
        screen->findChild<QPushButton*>(QStringLiteral("openShiftButton"))->click();
        QTRY_COMPARE(f->server->requestsTo("POST", "/api/shifts/start").size(), 2);
        // An empty cash field goes out as 0.0 and an empty note as "". last() is the afternoon's
        // request, the first one being the morning's.
        QCOMPARE(f->server->requestsTo("POST", "/api/shifts/start").last().jsonObject(),
                 (QJsonObject{{"start_cash", 0.0}, {"note", ""}}));
        // Lets the screen settle after the second opening while the local flag that the handlers
        // refer to still exists.
        QTRY_VERIFY(!screen->isLoading());
    }
};

QTEST_MAIN(TestShiftManagement)
#include "tst_shift_management.moc"
