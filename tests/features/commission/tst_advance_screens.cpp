#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/widgets/amount_input.h"
#include "features/commission/payroll_fixture.h"
#include "features/commission/presentation/advance_management_screen.h"
#include "features/commission/presentation/advance_request_screen.h"
#include "support/till_sizes.h"

namespace {

// Builds one advance as the back office would list it, with the same reason, time and user each
// time unless extra says otherwise.
QJsonObject advance(int id, const QString& status, double amount, const QJsonObject& extra = {})
{
    QJsonObject a{{"id", id},
                  {"user_id", 2},
                  {"amount", amount},
                  {"reason", "Biaya sekolah"},
                  {"status", status},
                  {"created_at", "2025-03-14T02:05:00Z"},
                  {"user", QJsonObject{{"username", "kasir"}, {"full_name", "Kasir Demo"}}}};
    // insert() replaces the value of a key that is already there, so extra can override a default
    // as well as add a field: {"user", null} gives an advance without a user, {"reason", ""} one
    // without a reason.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

} // namespace

// One object serves the whole run, so what a test leaves in its members would reach the next one;
// init() rebuilds the fixture and empties the lists for that reason.
class TestAdvanceScreens : public QObject {
    Q_OBJECT

    PayrollFixture f;
    // What the back office holds, by the status asked for. A status without an entry reads as an
    // empty array, so a test fills in just the lists it cares about.
    QHash<QString, QJsonArray> lists;

    // Returns at once, without waiting for a read to end. The salary has to be in the fixture
    // before this call if the test relies on its limit.
    AdvanceRequestScreen* openForm()
    {
        auto* screen = f.open<AdvanceRequestScreen>();
        return screen;
    }

    // Waits for the spinner to go and for four list reads: three for the statistics and one for
    // the cards. The outcome of settle() is not returned, so a screen that never gets there shows
    // up as a failure in the caller's next check.
    AdvanceManagementScreen* openApprovals()
    {
        auto* screen = f.open<AdvanceManagementScreen>();
        settle([&] {
            return screen->view() != AdvanceManagementScreen::View::Spinner
                   && f.server->requestsTo("GET", "/api/hr/advances").size() >= 4;
        });
        return screen;
    }

    // The decisions sent so far, oldest first, for whatever advance: the route is matched by its
    // pattern, and the recorded path holds the real id.
    QList<RecordedRequest> decisions() const { return f.server->requestsTo("PUT", "/api/hr/advances/{id}/handle"); }

private Q_SLOTS:
    void initTestCase() { applyAppTheme(); }
    // Qt Test runs this before each test function and again before each of its data rows, so a row
    // cannot see requests or lists from the row before.
    void init()
    {
        f.setUp();
        f.role = QStringLiteral("owner");
        f.signedIn = true;
        // A base salary of 4.000.000 puts the request limit at 2.000.000, the figure the limit
        // checks below count on.
        f.employeeDetail = QJsonObject{{"id", 3}, {"position", "Kasir"}, {"base_salary", 4000000}};
        lists.clear();
        // The hash is looked up when a request arrives, not when the route is set, so a change
        // made in mid-test is seen by the next read.
        f.server->on("GET", "/api/hr/advances", [this](const RecordedRequest& request) {
            return StandInAnswer{200, lists.value(request.queryValue("status"))};
        });
        f.server->on("POST", "/api/hr/advances", StandInAnswer{201, QJsonObject{}});
        f.server->on("PUT", "/api/hr/advances/{id}/handle", StandInAnswer{200, QJsonObject{}});
    }
    void cleanup() { f.tearDown(); }

    // ---- the request form

    void amountTextIsRegrouped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Plain digits gain dots in groups of three: 7 characters become 9.
        QTest::newRow("grouped") << "1500000" << "1.500.000";
        // The shown text is written anew from the number read, so the zeros in front are lost; a
        // lone zero in the next row has to stay.
        QTest::newRow("leading zeros") << "007" << "7";
        QTest::newRow("zero") << "0" << "0";
        // What the shared amount reading refuses stays as written, with its reason under the field.
        QTest::newRow("letters and dots pasted") << "Rp 2.5a00" << "Rp 2.5a00";
        // Twenty digits are past what the amount reading takes. They must stay whole, since a cut
        // or rounded figure would be a different amount from the one typed.
        QTest::newRow("beyond fifteen digits") << "99999999999999999999" << "99999999999999999999";
        QTest::newRow("letters") << "abc" << "abc";
        // The currency mark and a fraction of zero are dropped, as neither changes the amount.
        QTest::newRow("grouped with sen pasted") << "Rp 1.500.000,00" << "1.500.000";
    }
    void amountTextIsRegrouped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        auto* form = openForm();
        form->amountField()->setFocus();
        // The text goes in as one piece, as a paste does, and the signal hands the whole field to
        // the regrouping. Key-by-key typing has its own test below.
        form->amountField()->insert(typed);
        Q_EMIT form->amountField()->textEdited(form->amountField()->text());
        QCOMPARE(form->amountField()->text(), shown);
        // Regrouping rewrites the text, so the cursor has to be put back at the end: for "1500000"
        // it must move from 7 to 9, or the next digit would land inside the number.
        QCOMPARE(form->amountField()->cursorPosition(), int(shown.size()));
        // The error has to agree with the shared reader: none when it gives a value for the shown
        // text, some when it gives nothing. Asking the reader here keeps the rule in one place.
        QCOMPARE(form->amountError().isEmpty(), AmountInputFormatter::read(shown).has_value());
    }

    void typingKeyByKeyAndQuickAmounts()
    {
        auto* form = openForm();
        QTest::keyClicks(form->amountField(), "1500000");
        QCOMPARE(form->amountField()->text(), QStringLiteral("1.500.000"));
        // Nine presses, one for each character of "1.500.000" with its dots. Where regrouping
        // takes a dot away together with a digit, the last presses fall on an empty field, which
        // must stay empty.
        for (int i = 0; i < 9; ++i)
            QTest::keyClick(form->amountField(), Qt::Key_Backspace);
        QVERIFY(form->amountField()->text().isEmpty());
        // The unit stands behind a no-break space, so a label compared with a plain space would
        // not match. The million label has a plain space after it as well.
        const QString nbsp(QChar(0x00A0));
        QCOMPARE(AdvanceRequestScreen::quickAmountLabel(100000), QStringLiteral("Rp 100") + nbsp + "rb");
        QCOMPARE(AdvanceRequestScreen::quickAmountLabel(250000), QStringLiteral("Rp 250") + nbsp + "rb");
        QCOMPARE(AdvanceRequestScreen::quickAmountLabel(1000000), QStringLiteral("Rp 1") + nbsp + " Jt");
        // A quick amount replaces what was typed: after "75" the field must read 1.000.000, with
        // nothing of the 75 left in front or behind.
        QTest::keyClicks(form->amountField(), "75");
        form->findChild<QPushButton*>("quickAmount_1000000")->click();
        QCOMPARE(form->amountField()->text(), QStringLiteral("1.000.000"));
    }

    void submitChecksBeforeSending()
    {
        auto* form = openForm();
        // Empty: the field's own message, nothing sent.
        form->submitButton()->click();
        QCOMPARE(form->amountError(), QStringLiteral("Masukkan jumlah pengajuan"));
        // Zero reads as an amount, so it gets past the field's own check and is refused by the
        // next one, in the snack bar. The earlier message under the field has to be gone by then.
        QTest::keyClicks(form->amountField(), "0");
        form->submitButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Jumlah tidak valid"); }));
        QVERIFY(form->amountError().isEmpty());
        // Half of 4.000.000 passes; one rupiah more is refused with the limit.
        form->amountField()->clear();
        QTest::keyClicks(form->amountField(), "2000001");
        QCOMPARE(form->amountField()->text(), QStringLiteral("2.000.001"));
        form->submitButton()->click();
        // The snack bar may still hold the message of the press before, so the wait is for the
        // start of the new text and the full wording is compared afterwards.
        QVERIFY(settle([&] { return f.snack().startsWith("Permintaan"); }));
        QCOMPARE(f.snack(), QStringLiteral("Permintaan melebihi batas kepatuhan sebesar Rp 2.000.000"));
        QCOMPARE(f.snackBar()->kind(), SnackBarKind::Error);
        // None of the three refused presses may have reached the server, and the refused amount
        // stays in the field to be corrected.
        QVERIFY(f.server->requestsTo("POST", "/api/hr/advances").isEmpty());
        QCOMPARE(form->amountField()->text(), QStringLiteral("2.000.001"));

        // Turns 2.000.001 into 2.000.000, which is the limit itself: an amount equal to the limit
        // is allowed.
        QTest::keyClick(form->amountField(), Qt::Key_Backspace);
        QTest::keyClicks(form->amountField(), "0");
        form->submitButton()->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        const auto posts = f.server->requestsTo("POST", "/api/hr/advances");
        QCOMPARE(posts.size(), 1);
        // Compared as bytes, so the number's form counts too: the amount goes out as 2000000
        // without a decimal point, and an empty reason is sent as an empty string, not left out.
        QCOMPARE(posts.first().body, QByteArray("{\"amount\":2000000,\"reason\":\"\"}"));
        QCOMPARE(modalDialog()->windowTitle(), QStringLiteral("Pengajuan Berhasil!"));
        saveScreenshot(f.host->window, "advance_request_sent");
        // "Selesai" closes the dialog and then the form.
        modalDialog()->findChild<QPushButton*>("doneButton")->click();
        // Depth 1 means just the bottom page is left, so the form has been popped along with its
        // dialog.
        QVERIFY(settle([&] { return f.host->nav->depth() == 1; }));
    }

    // Half of an odd salary is not a whole rupiah: the limit is rounded down, so what the
    // message names is an amount that passes.
    void theLimitOfAnOddSalaryIsRoundedDown()
    {
        // Half of 4.000.001 is 2.000.000,5. Rounded up, the message would name 2.000.001, an
        // amount above the half, so the named limit would itself be over the rule.
        f.employeeDetail = QJsonObject{{"id", 3}, {"position", "Kasir"}, {"base_salary", 4000001}};
        auto* form = openForm();
        QTest::keyClicks(form->amountField(), "2000001");
        form->submitButton()->click();
        QVERIFY(settle([&] { return f.snack().startsWith("Permintaan"); }));
        QCOMPARE(f.snack(), QStringLiteral("Permintaan melebihi batas kepatuhan sebesar Rp 2.000.000"));
        QVERIFY(f.server->requestsTo("POST", "/api/hr/advances").isEmpty());
        QTest::keyClick(form->amountField(), Qt::Key_Backspace);
        QTest::keyClicks(form->amountField(), "0");
        QCOMPARE(form->amountField()->text(), QStringLiteral("2.000.000"));
        form->submitButton()->click();
        QVERIFY(settle([&] { return f.server->requestsTo("POST", "/api/hr/advances").size() == 1; }));
    }

    void noBaseSalaryMeansNoLimitAndRefusalsAreShown_data()
    {
        QTest::addColumn<QJsonValue>("detail");
        // With no employee detail there is no salary to halve. The next row has one of 0, which
        // must count as unknown too: taken at its word it would give a limit of 0 and refuse every
        // request.
        QTest::newRow("no employee detail") << QJsonValue(QJsonValue::Null);
        QTest::newRow("base salary 0") << QJsonValue(QJsonObject{{"id", 3}, {"base_salary", 0}});
    }
    void noBaseSalaryMeansNoLimitAndRefusalsAreShown()
    {
        QFETCH(QJsonValue, detail);
        f.employeeDetail = detail;
        // The refusal comes from the server, so its arrival also proves that the form's own checks
        // let the amount through.
        f.server->on("POST", "/api/hr/advances", StandInAnswer::error(400, "Masih ada kasbon berjalan"));
        auto* form = openForm();
        // 90.000.000 is 45 times the limit that the default salary would give, so a limit left
        // over from it would stop this request.
        QTest::keyClicks(form->amountField(), "90000000");
        // The spaces around the reason are sent as typed. A rejection reason on the approvals
        // screen is treated differently and is trimmed.
        QTest::keyClicks(form->reasonField(), "  renovasi ");
        form->submitButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Masih ada kasbon berjalan"); }));
        QCOMPARE(f.server->requestsTo("POST", "/api/hr/advances").first().jsonObject(),
                 (QJsonObject{{"amount", 90000000}, {"reason", "  renovasi "}}));
        // The form keeps its input and can be sent again.
        QVERIFY(form->submitButton()->isEnabled());
        QCOMPARE(form->amountField()->text(), QStringLiteral("90.000.000"));
    }

    // A request the back office stored but whose answer was lost (a gateway's 504): the error
    // shows, pressing again sends the same "Idempotency-Key", a changed amount a new one. Once
    // one has gone through, the form kept open (Escape on the success dialog) sends the same
    // amount as a new request, not as a repeat the back office would drop.
    void aRepeatAfterALostAnswerGoesUnderTheSameKey()
    {
        // Shared with the handler, which is stored by the server and may outlive this function's
        // locals. Requests 1 to 3 get the 504, request 4 and later a 201.
        auto answered = std::make_shared<int>(0);
        f.server->on("POST", "/api/hr/advances", [answered](const RecordedRequest&) {
            return ++*answered <= 3 ? StandInAnswer::error(504, "Gateway Timeout") : StandInAnswer{201, QJsonObject{}};
        });
        auto* form = openForm();
        QTest::keyClicks(form->amountField(), "100000");
        form->submitButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Gateway Timeout"); }));
        // The button is disabled while a request is under way, and a click on a disabled button
        // does nothing, so the next press has to wait for it.
        QVERIFY(settle([&] { return form->submitButton()->isEnabled(); }));
        form->submitButton()->click();
        QVERIFY(settle([&] { return f.server->requestsTo("POST", "/api/hr/advances").size() == 2; }));
        QVERIFY(settle([&] { return form->submitButton()->isEnabled(); }));
        // Takes the last digit off 100.000, which leaves 10.000: the third request carries another
        // amount and so needs another key.
        QTest::keyClick(form->amountField(), Qt::Key_Backspace);
        form->submitButton()->click();
        QVERIFY(settle([&] { return f.server->requestsTo("POST", "/api/hr/advances").size() == 3; }));
        const auto posts = f.server->requestsTo("POST", "/api/hr/advances");
        QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
        QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
        QCOMPARE(posts[2].jsonObject().value("amount").toDouble(), 10000.0);
        QVERIFY(!posts[2].header("Idempotency-Key").isEmpty());
        QVERIFY(posts[2].header("Idempotency-Key") != posts[0].header("Idempotency-Key"));

        QVERIFY(settle([&] { return form->submitButton()->isEnabled(); }));
        form->submitButton()->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        // Escape closes the dialog alone, while its done button would take the form away too. The
        // form must still be on top for the fifth request.
        QTest::keyClick(modalDialog(), Qt::Key_Escape);
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
        QCOMPARE(f.host->nav->top(), static_cast<QWidget*>(form));
        form->submitButton()->click();
        QVERIFY(settle([&] { return f.server->requestsTo("POST", "/api/hr/advances").size() == 5; }));
        const auto all = f.server->requestsTo("POST", "/api/hr/advances");
        // Five requests, three keys: 1 and 2 share the first, 3 and 4 the second, since 3 had
        // failed and nothing was changed, and 5 has a third.
        QCOMPARE(all[3].header("Idempotency-Key"), all[2].header("Idempotency-Key"));
        // The bodies are equal while the keys differ, so it is the success in between, not a
        // change of input, that ends the life of a key.
        QCOMPARE(all[4].body, all[3].body);
        QVERIFY(!all[4].header("Idempotency-Key").isEmpty());
        QVERIFY(all[4].header("Idempotency-Key") != all[3].header("Idempotency-Key"));
    }

    void closingWhileSendingShowsNothing()
    {
        // The answer is kept back until releaseHeld(), which leaves time to press again and to
        // close the form while the request is still open.
        f.server->on("POST", "/api/hr/advances", StandInAnswer::held(StandInAnswer::error(400, "late")));
        auto* form = openForm();
        QTest::keyClicks(form->amountField(), "100000");
        form->submitButton()->click();
        QVERIFY(settle([&] { return f.server->heldCount() == 1; }));
        QVERIFY(!form->submitButton()->isEnabled());
        // A second press during sending must not add a request; the count at the end is still 1.
        form->submitButton()->click();
        // The form goes away before its answer comes. The late refusal then has no form to belong
        // to and must not show up in the snack bar over the page below.
        f.host->nav->pop();
        f.server->releaseHeld();
        settle([&] { return f.server->heldCount() == 0; });
        // Lets the event loop run once more, so a message raised by the late answer would be there
        // before the check for none.
        QTest::qWait(0);
        QVERIFY(f.snack().isEmpty());
        QCOMPARE(f.server->requestsTo("POST", "/api/hr/advances").size(), 1);
    }

    // ---- approvals

    void accessIsForOwnerHrAndFinance_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("hr") << "hr" << true << true;
        QTest::newRow("finance") << "finance" << true << true;
        // Role names are compared with their case: "HR" is refused where "hr" is let in.
        QTest::newRow("HR in capitals") << "HR" << true << false;
        QTest::newRow("Owner in capitals") << "Owner" << true << false;
        QTest::newRow("manager") << "manager" << true << false;
        // The role alone is not enough. This row has the owner's role without a session and is
        // refused.
        QTest::newRow("nobody") << "owner" << false << false;
    }
    void accessIsForOwnerHrAndFinance()
    {
        QFETCH(QString, role);
        QFETCH(bool, signedIn);
        QFETCH(bool, allowed);
        f.role = role;
        f.signedIn = signedIn;
        auto* screen = f.open<AdvanceManagementScreen>();
        if (allowed) {
            QVERIFY(settle([&] { return screen->view() != AdvanceManagementScreen::View::Spinner; }));
            // Leaving the spinner would also be true of the denied view, so a list read is asked
            // for as well to prove that the screen was let in.
            QVERIFY(!f.server->requestsTo("GET", "/api/hr/advances").isEmpty());
            return;
        }
        // Checked without waiting: the refusal has to stand as soon as the screen opens, not after
        // a first read.
        QCOMPARE(screen->view(), AdvanceManagementScreen::View::Denied);
        QCOMPARE(screen->findChild<QLabel*>("deniedTitle")->text(), QStringLiteral("Akses Ditolak"));
        QVERIFY(screen->findChild<QLabel*>("deniedTitle")->isVisible());
        QCOMPARE(screen->windowTitle(), QStringLiteral("Kelola Kasbon"));
        // Gives a read that was wrongly started the chance to go out, so the empty list of
        // requests means something.
        QTest::qWait(0);
        QVERIFY(f.server->requestsTo("GET", "/api/hr/advances").isEmpty());
    }

    // A long name is cut, its whole text the tooltip: the decision buttons stay in an 800 px window.
    void aLongNameKeepsTheButtonsIn800Pixels()
    {
        const QString name = QStringLiteral("Bartholomeus Kristiawan Wicaksono Adiprawiro Suryaningrat Hadikusumo "
                                            "Prawiranegara Mangkubumi Jayadiningrat");
        lists["pending"] = QJsonArray{advance(1, "pending", 500000, {{"user", QJsonObject{{"username", "bart"}, {"full_name", name}}}})};
        // Set before the screen opens, so the cards are laid out for the narrow window from the
        // start.
        f.host->window.resize(800, 600);
        auto* screen = openApprovals();
        // Lets pending layout work finish; positions mapped before that could be those of an
        // earlier layout.
        QCoreApplication::processEvents();
        QWidget* card = screen->cards().at(0);
        auto* approve = card->findChild<QPushButton*>("approveButton");
        // The point at x = width is the button's right edge; mapped into the window it must not
        // lie beyond pixel 800.
        QVERIFY(approve->mapTo(&f.host->window, QPoint(approve->width(), 0)).x() <= 800);
        QCOMPARE(card->findChild<QLabel*>("advanceName")->toolTip(), name);
    }

    // The same name in the decision's dialog: cut, whole in its tooltip and accessible name, so the
    // dialog and its buttons stay on a small till's screen.
    void aLongNameKeepsTheDecisionDialogOnTheScreen_data()
    {
        // Supplies the "size" column, so the test runs once for each till size.
        addTillSizeRows();
    }
    void aLongNameKeepsTheDecisionDialogOnTheScreen()
    {
        QFETCH(QSize, size);
        const QString name = QStringLiteral("Bartholomeus Kristiawan Wicaksono Adiprawiro Suryaningrat Hadikusumo "
                                            "Prawiranegara Mangkubumi Jayadiningrat");
        lists["pending"] = QJsonArray{advance(1, "pending", 500000, {{"user", QJsonObject{{"username", "bart"}, {"full_name", name}}}})};
        f.host->window.resize(size);
        auto* screen = openApprovals();
        // Approving and rejecting both open an AdvanceConfirmDialog, and each is measured.
        // Cancelling at the end of a round leaves the advance pending and no dialog open, which
        // the second round needs.
        for (const char* button : {"approveButton", "rejectButton"}) {
            screen->cards().at(0)->findChild<QPushButton*>(button)->click();
            QVERIFY(settle([] { return modalDialog() != nullptr; }));
            auto* dialog = qobject_cast<AdvanceConfirmDialog*>(modalDialog());
            // The frame geometry includes the window's border and title bar, which need room on
            // the screen too.
            QVERIFY2(dialog->frameGeometry().width() <= size.width(), button);
            QVERIFY(dialog->actionButton()->mapTo(dialog, QPoint(dialog->actionButton()->width(), 0)).x() <= dialog->width());
            QVERIFY2(cutButWhole(dialog->findChild<QLabel*>("dialogName"), name), button);
            dialog->cancelButton()->click();
            QVERIFY(settle([] { return modalDialog() == nullptr; }));
        }
        QVERIFY(decisions().isEmpty());
    }

    void headerCountsAndCards()
    {
        // 500.000 and 250.000 add up to the 750.000 in the subtitle. The second advance has no
        // reason and no user, to show the card's fallbacks.
        lists["pending"] = QJsonArray{advance(1, "pending", 500000), advance(2, "pending", 250000, {{"reason", ""}, {"user", QJsonValue::Null}})};
        lists["approved"] = QJsonArray{advance(3, "approved", 100000)};
        // The last entry has a status of its own but comes in the answer for "rejected". The count
        // follows the answer's length, so it is 3 and not 2.
        lists["rejected"] = QJsonArray{advance(4, "rejected", 100000), advance(5, "rejected", 1), advance(6, "cancelled", 7)};
        auto* screen = openApprovals();
        // openApprovals() counts requests, which are recorded before their answers are used, so
        // the figures need a wait of their own.
        QVERIFY(settle([&] { return screen->rejectedCount() == 3; }));
        // Three statistics calls, one after another, then the list.
        QCOMPARE(screen->pendingCount(), 2);
        QCOMPARE(screen->approvedCount(), 1);
        QCOMPARE(screen->subtitle(), QStringLiteral("Total pending: Rp 750.000"));
        QCOMPARE(screen->findChild<QLabel*>("pendingPill")->text(), QStringLiteral("2"));
        QVERIFY(screen->findChild<QLabel*>("pendingPill")->isVisible());
        const QList<QWidget*> cards = screen->cards();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0]->findChild<QLabel*>("advanceName")->text(), QStringLiteral("Kasir Demo"));
        QCOMPARE(cards[0]->findChild<QLabel*>("advanceAvatar")->text(), QStringLiteral("K"));
        // The stored time is UTC and the card shows local time. The expected text is converted the
        // same way, so the check holds in any time zone: at UTC+7, 02:05 reads 09:05.
        QCOMPARE(cards[0]->findChild<QLabel*>("advanceCreated")->text(),
                 QLocale(QStringLiteral("id")).toString(QDateTime(QDate(2025, 3, 14), QTime(2, 5), Qt::UTC).toLocalTime(),
                                                        QStringLiteral("dd MMM yyyy, HH:mm")));
        QCOMPARE(cards[0]->findChild<QLabel*>("advanceAmount")->text(), QStringLiteral("Rp 500.000"));
        QCOMPARE(cards[0]->findChild<QLabel*>("advanceReason")->text(), QStringLiteral("Biaya sekolah"));
        QVERIFY(cards[0]->findChild<QPushButton*>("approveButton"));
        // Without a user the name falls back to "Unknown", and the avatar takes its letter from
        // that fallback.
        QCOMPARE(cards[1]->findChild<QLabel*>("advanceName")->text(), QStringLiteral("Unknown"));
        QCOMPARE(cards[1]->findChild<QLabel*>("advanceAvatar")->text(), QStringLiteral("U"));
        // With an empty reason the box is not built at all, which is why the child is looked up
        // and not its visibility.
        QVERIFY(!cards[1]->findChild<QWidget*>("reasonBox"));
        saveScreenshot(f.host->window, "advance_approvals");

        // Another tab: its own list; a status outside the three is orange "Menunggu" without buttons.
        screen->tabBar()->setCurrentIndex(2);
        QVERIFY(settle([&] { return screen->selectedStatus() == "rejected" && screen->cards().size() == 3; }));
        QWidget* odd = screen->cards().at(2);
        QCOMPARE(odd->findChild<QLabel*>("advanceBadge")->text(), QStringLiteral("Menunggu"));
        QVERIFY(!odd->findChild<QPushButton*>("approveButton"));
        QCOMPARE(screen->cards().at(0)->findChild<QLabel*>("advanceBadge")->text(), QStringLiteral("Ditolak"));
        lists["rejected"] = QJsonArray{};
        screen->tabBar()->setCurrentIndex(1);
        QVERIFY(settle([&] { return screen->selectedStatus() == "approved" && screen->view() == AdvanceManagementScreen::View::List; }));
        // The list empties on the server while the tab stays selected. The refresh has to read it
        // again and show the empty message that belongs to this tab.
        lists["approved"] = QJsonArray{};
        screen->_refresh();
        QVERIFY(settle([&] { return screen->view() == AdvanceManagementScreen::View::Empty; }));
        QCOMPARE(screen->findChild<QLabel*>("emptyMessage")->text(), QStringLiteral("Belum ada pengajuan yang disetujui"));
    }

    void statisticsFollowAmountsAndSurviveAFailure()
    {
        // Two advances of 0 tell count and sum apart: the count is 2 while the sum is 0.
        lists["pending"] = QJsonArray{advance(1, "pending", 0), advance(2, "pending", 0)};
        lists["rejected"] = QJsonArray{advance(4, "rejected", 5)};
        f.server->on("GET", "/api/hr/advances", [this](const RecordedRequest& request) {
            // One of the statistics reads fails. Its figure stays at 0, and the pending and
            // rejected figures still have to come in.
            if (request.queryValue("status") == QLatin1String("approved"))
                return StandInAnswer::raw(500, "");
            return StandInAnswer{200, lists.value(request.queryValue("status"))};
        });
        auto* screen = f.open<AdvanceManagementScreen>();
        QVERIFY(settle([&] { return screen->rejectedCount() == 1; }));
        QCOMPARE(screen->pendingCount(), 2);
        QCOMPARE(screen->approvedCount(), 0);
        // The subtitle follows the amount, not the count.
        QCOMPARE(screen->subtitle(), QStringLiteral("Tidak ada pengajuan menunggu"));
        QVERIFY(screen->findChild<QLabel*>("pendingPill")->isVisible());

        // Figures read while an advance was decided, answered after the figures read since: the
        // older ones do not come back over the newer.
        auto holdRejected = std::make_shared<bool>(true);
        f.server->on("GET", "/api/hr/advances", [this, holdRejected](const RecordedRequest& request) {
            // The answer is put together before it is held, so the held one keeps the list as it
            // was at the time of the request.
            const StandInAnswer answer{200, lists.value(request.queryValue("status"))};
            return request.queryValue("status") == QLatin1String("rejected") && *holdRejected
                       ? StandInAnswer::held(answer)
                       : answer;
        });
        // The first round starts at once and reads 2 pending and 0 approved. It is kept in a
        // variable, so that it can be waited for after the second round is done.
        auto older = screen->_loadAllStats();
        // Makes sure the first round is stuck at its rejected read before holding is switched off;
        // otherwise that read could be answered straight away and the two rounds would not
        // overlap.
        QTRY_COMPARE(f.server->heldCount(), 1);
        *holdRejected = false;
        lists["pending"] = QJsonArray{advance(1, "pending", 0)};
        lists["approved"] = QJsonArray{advance(2, "approved", 13337.5)};
        QCoro::waitFor(screen->_loadAllStats());
        QCOMPARE(screen->pendingCount(), 1);
        QCOMPARE(screen->approvedCount(), 1);
        f.server->releaseHeld();
        // The first round now runs to its end with its 2 and 0. The figures must stay at the 1 and
        // 1 that the second round read.
        QCoro::waitFor(std::move(older));
        QCOMPARE(screen->pendingCount(), 1);
        QCOMPARE(screen->approvedCount(), 1);
    }

    void rejectingNeedsAReasonAndSendsItTrimmed()
    {
        lists["pending"] = QJsonArray{advance(12, "pending", 500000)};
        // Held, so that the card can be looked at between the decision and its answer.
        f.server->on("PUT", "/api/hr/advances/{id}/handle", StandInAnswer::held(StandInAnswer{200, QJsonObject{}}));
        auto* screen = openApprovals();
        screen->cards().first()->findChild<QPushButton*>("rejectButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        auto* dialog = qobject_cast<AdvanceConfirmDialog*>(modalDialog());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Tolak Pengajuan?"));
        QCOMPARE(dialog->findChild<QLabel*>("dialogAmount")->text(), QStringLiteral("Rp 500.000"));
        // Spaces alone are no reason: the dialog stays open with its error.
        QTest::keyClicks(dialog->reasonField(), "   ");
        dialog->actionButton()->click();
        QVERIFY(dialog->showsReasonError());
        QVERIFY(dialog->isVisible());
        // Any edit takes the error away, even one that leaves the field blank. The next press
        // checks again and brings it back.
        QTest::keyClick(dialog->reasonField(), Qt::Key_Space);
        QVERIFY(!dialog->showsReasonError());
        dialog->actionButton()->click();
        QVERIFY(dialog->showsReasonError());
        dialog->reasonField()->setPlainText(QStringLiteral("  x  "));
        saveScreenshot(f.host->window, "advance_reject_dialog");
        dialog->actionButton()->click();
        QVERIFY(settle([&] { return f.server->heldCount() == 1; }));
        // The card cannot be decided again while its answer is awaited.
        QPushButton* again = screen->cards().first()->findChild<QPushButton*>("rejectButton");
        QVERIFY(!again->isEnabled());
        // Calls the handler past the disabled button: the method itself must refuse a second
        // decision on the same advance, so no dialog may open.
        screen->_handleAdvance(screen->advances().first(), QStringLiteral("reject"));
        QVERIFY(!modalDialog());
        // Changed before the answer is let go, because the screen reads the lists again once the
        // answer is in.
        lists["pending"] = QJsonArray{};
        lists["rejected"] = QJsonArray{advance(12, "rejected", 500000)};
        f.server->releaseHeld();
        QVERIFY(settle([&] { return screen->cards().isEmpty() && screen->rejectedCount() == 1; }));
        QCOMPARE(decisions().size(), 1);
        QCOMPARE(decisions().first().path, QStringLiteral("/api/hr/advances/12/handle"));
        // The reason typed as "  x  " goes out as "x".
        QCOMPARE(decisions().first().body, QByteArray("{\"action\":\"reject\",\"rejection_reason\":\"x\"}"));
        QCOMPARE(f.snack(), QStringLiteral("Pengajuan kasbon ditolak"));
        QCOMPARE(screen->pendingCount(), 0);
    }

    void approvingAsksAndCanBeCancelled()
    {
        lists["pending"] = QJsonArray{advance(5, "pending", 100000)};
        auto* screen = openApprovals();
        screen->cards().first()->findChild<QPushButton*>("approveButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        QCOMPARE(modalDialog()->windowTitle(), QStringLiteral("Setujui Pengajuan?"));
        // Cancelling must send nothing and leave the card's buttons usable for the second half of
        // the test.
        qobject_cast<AdvanceConfirmDialog*>(modalDialog())->cancelButton()->click();
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
        QVERIFY(decisions().isEmpty());
        QVERIFY(screen->cards().first()->findChild<QPushButton*>("approveButton")->isEnabled());

        f.server->on("PUT", "/api/hr/advances/{id}/handle", StandInAnswer::error(400, "Kasbon sudah diproses"));
        screen->cards().first()->findChild<QPushButton*>("approveButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        qobject_cast<AdvanceConfirmDialog*>(modalDialog())->actionButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Kasbon sudah diproses"); }));
        // An approval carries the action alone; the reason key belongs to rejections.
        QCOMPARE(decisions().first().jsonObject(), (QJsonObject{{"action", "approve"}}));
        // A refusal leaves the advance to be decided again.
        QVERIFY(screen->cards().first()->findChild<QPushButton*>("approveButton")->isEnabled());
    }

    // The back office approved it but its answer was lost (a gateway's 504): the failure is said,
    // and the lists are read again, so the advance no longer waits there to be decided a second time.
    void anApprovalWhoseAnswerWasLostIsReadBack()
    {
        lists["pending"] = QJsonArray{advance(5, "pending", 1234567.5), advance(6, "pending", 100000)};
        auto* screen = openApprovals();
        QCOMPARE(screen->cards().size(), 2);
        // Moves advance 5 to the approved list first and answers with an error after, which is how
        // a lost answer looks from the screen.
        f.server->on("PUT", "/api/hr/advances/{id}/handle", [this](const RecordedRequest&) {
            lists["pending"] = QJsonArray{advance(6, "pending", 100000)};
            lists["approved"] = QJsonArray{advance(5, "approved", 1234567.5)};
            return StandInAnswer::raw(504, "Gateway Timeout");
        });
        // Taken before the decision, so a higher count later can come just from a read that
        // followed it.
        const int reads = f.server->requestsTo("GET", "/api/hr/advances").size();
        screen->cards().first()->findChild<QPushButton*>("approveButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        qobject_cast<AdvanceConfirmDialog*>(modalDialog())->actionButton()->click();
        QVERIFY(settle([&] { return f.server->requestsTo("GET", "/api/hr/advances").size() > reads && screen->cards().size() == 1; }));
        QVERIFY(!f.snack().isEmpty());
        QCOMPARE(screen->advances().first().id, 6);
        // The failed decision is not sent again by the screen itself, or there would be two.
        QCOMPARE(decisions().size(), 1);
    }
};

// Supplies main() with the application object the widgets need. The include after it is required
// because a class with Q_OBJECT is declared in a .cpp file, and its generated code must be
// compiled along with it.
QTEST_MAIN(TestAdvanceScreens)
#include "tst_advance_screens.moc"
