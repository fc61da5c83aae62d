#include <QCalendarWidget>
#include <QDateEdit>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include "features/commission/payroll_fixture.h"
#include "features/commission/presentation/commission_settings_screen.h"
#include "features/commission/presentation/commission_widgets.h"
#include "features/commission/presentation/payroll_dashboard_screen.h"
#include "support/till_sizes.h"

namespace {

// Builds one payroll as the server would send it: a draft for March 2025 whose net salary equals
// its base, with no commission or deductions. The same id serves the payroll, its user and the
// employee detail. Keys in extra win over these defaults.
QJsonObject record(int id, const QJsonObject& extra = {})
{
    QJsonObject r{{"id", id},
                  {"month", "2025-03"},
                  {"start_date", "2025-03-01"},
                  {"end_date", "2025-03-31"},
                  {"base_salary", 4000000},
                  {"commissions", 0},
                  {"deductions", 0},
                  {"net_salary", 4000000},
                  {"status", "draft"},
                  {"user", QJsonObject{{"id", id}, {"username", "budi"}, {"full_name", "Budi Santoso"},
                                       {"role", "cashier"},
                                       {"employee_detail", QJsonObject{{"id", id}, {"position", "Kasir"}}}}},
                  {"total_work_days", 22},
                  {"total_present", 22}};
    // insert() replaces the value of a key already there and does not merge nested objects. An
    // extra "user" therefore drops the default name, role and employee_detail together, so a test
    // that passes its own user must give every part it needs.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// Ids run on from firstId, so two pages can be made to follow each other without overlap:
// records(20) gives 1 to 20 and records(19, 21) gives 21 to 39.
QJsonArray records(int count, int firstId = 1)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(record(firstId + i));
    return out;
}

// A missing label gives an empty string, so a comparison with expected text fails with a readable
// message instead of crashing on a null pointer.
QString labelText(QWidget* card, const char* name)
{
    auto* label = card->findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

// The row must exist and hold an "infoValue" label, as neither pointer is checked. Where a row may
// rightly be absent, the tests look it up with findChild and check the pointer instead.
QString rowValue(QWidget* row)
{
    return row->findChild<QLabel*>("infoValue")->text();
}

} // namespace

// QtTest runs the private slots as tests, with init and cleanup around each one and around each
// data row. The fixture and the page map are members shared by all of them, so whatever a test
// changes there has to be reset in init.
class TestPayrollDashboardScreen : public QObject {
    Q_OBJECT

    PayrollFixture f;
    // Page number to the records served for it. A page not in the map comes back as an empty array
    // with status 200, which is how tests make an empty month or the end of a list.
    QHash<int, QJsonArray> pages;

    // The lambda looks the page up when the request comes in, not when it is installed, so pages
    // may be filled before or after this call. Tests also call it again to put normal answers back
    // after a held or failing handler. The month is not looked at: any month gets the same
    // records.
    void servePages()
    {
        f.server->on("GET", "/api/hr/payroll/summary", [this](const RecordedRequest& request) {
            return StandInAnswer{200, pages.value(request.queryValue("page").toInt())};
        });
    }

    // Waits until the screen stops loading, whether the first load succeeded or failed, so a
    // caller must check the view or the snack bar to know which. Handlers and pages for that first
    // load have to be in place before the call.
    PayrollDashboardScreen* open()
    {
        auto* screen = f.open<PayrollDashboardScreen>();
        settle([&] { return !screen->isLoading(); });
        return screen;
    }

    // The size is used as a count of list loads and last() as the newest one, so a test can prove
    // that a press sent nothing by comparing the size before and after.
    QList<RecordedRequest> summaries() const { return f.server->requestsTo("GET", "/api/hr/payroll/summary"); }

private Q_SLOTS:
    void initTestCase() { applyAppTheme(); }
    // The role is set before a screen is opened; a test that needs another one overwrites it
    // before calling open(). Clearing the map keeps one test's records out of the next.
    void init()
    {
        f.setUp();
        f.role = QStringLiteral("owner");
        pages.clear();
        servePages();
    }
    void cleanup() { f.tearDown(); }

    void opensOnThisMonthAndPagesOn()
    {
        pages[1] = records(20);
        pages[2] = records(19, 21);
        auto* screen = open();
        QCOMPARE(summaries().size(), 1);
        const RecordedRequest first = summaries().first();
        QCOMPARE(first.queryValue("month"), QStringLiteral("2025-03"));
        QCOMPARE(first.queryValue("page"), QStringLiteral("1"));
        QCOMPARE(first.queryValue("limit"), QStringLiteral("20"));
        QCOMPARE(screen->findChild<QLabel*>("monthLabel")->text(), QStringLiteral("Maret 2025"));
        QCOMPARE(screen->cards().size(), 20);
        // A first page of 20 leaves the list open for more. The 19 of page 2 are fewer than the
        // limit of 20, and that ends it.
        QCOMPARE(screen->footer(), PayrollDashboardScreen::Footer::Idle);
        // The end of the list asks for page 2; 19 records end it.
        screen->loadMoreButton()->click();
        QVERIFY(settle([&] { return screen->records().size() == 39; }));
        QCOMPARE(summaries().last().queryValue("page"), QStringLiteral("2"));
        QCOMPARE(screen->footer(), PayrollDashboardScreen::Footer::NoMore);
        QVERIFY(!screen->loadMoreButton()->isEnabled());
        // page() is the page to be asked for next. It moves on with each answer that held records:
        // 1 to 2 after the first 20, then to 3 after the 19.
        QCOMPARE(screen->page(), 3);
    }

    // A next page asked for while a reload runs would fetch page 1 twice and then skip page 2.
    void loadMoreWaitsForAReload()
    {
        pages[1] = records(20);
        pages[2] = records(19, 21);
        auto* screen = open();
        QCOMPARE(screen->cards().size(), 20);
        // Holding the answers keeps the reload in flight for as long as the test needs. The body
        // is still put together when the request arrives, so it carries page 1 as it stood then.
        f.server->on("GET", "/api/hr/payroll/summary", [this](const RecordedRequest& request) {
            return StandInAnswer::held(StandInAnswer{200, pages.value(request.queryValue("page").toInt())});
        });
        screen->findChild<QToolButton*>("refreshButton")->click();
        QVERIFY(settle([&] { return f.server->heldCount() == 1; }));
        QVERIFY(!screen->loadMoreButton()->isEnabled());
        screen->loadMoreButton()->click();
        // click() does nothing on a disabled button, so the press above only proves the button's
        // state. The direct call gets past the button and tests the guard inside the load itself.
        screen->_loadPayroll(false);  // a press that got in anyway
        QCoreApplication::processEvents();
        // The two requests are the opening load and the reload; a next page that slipped through
        // would make it three.
        QCOMPARE(summaries().size(), 2);
        // Restored before the release so that the later request for page 2 is answered at once
        // instead of being held as well.
        servePages();
        f.server->releaseHeld();
        QVERIFY(settle([&] { return screen->loadMoreButton()->isEnabled(); }));
        QCOMPARE(screen->records().size(), 20);
        // The reload brought page 1 again and replaced the list, so the count stays at 20 and the
        // next page is still 2.
        QCOMPARE(screen->page(), 2);
        screen->loadMoreButton()->click();
        QVERIFY(settle([&] { return screen->records().size() == 39; }));
        QCOMPARE(summaries().last().queryValue("page"), QStringLiteral("2"));
        QCOMPARE(screen->cards().size(), 39);
    }

    // A reload that fails keeps the records shown, and the next page follows them: page 1 appended a
    // second time would show every employee of it twice. A next page that was running when the
    // reload was pressed leaves no footer stuck on "Loading...".
    void aFailedReloadKeepsThePageOfTheRecordsShown()
    {
        pages[1] = records(20);
        pages[2] = records(20, 21);
        auto* screen = open();
        QCOMPARE(screen->records().size(), 20);
        // Splits the route by page: the reload, which asks for page 1, fails at once, while the
        // next page stays in flight. That puts the failure in the middle of a running load-more.
        f.server->on("GET", "/api/hr/payroll/summary", [this](const RecordedRequest& request) {
            if (request.queryValue("page") == QLatin1String("1"))
                return StandInAnswer::raw(500, "");
            return StandInAnswer::held(StandInAnswer{200, pages.value(request.queryValue("page").toInt())});
        });
        screen->loadMoreButton()->click();
        QVERIFY(settle([&] { return f.server->heldCount() == 1; }));
        screen->findChild<QToolButton*>("refreshButton")->click();
        QVERIFY(settle([&] { return f.snack().startsWith("Failed to fetch payroll: "); }));
        QVERIFY(screen->footer() != PayrollDashboardScreen::Footer::Loading);
        QVERIFY(screen->loadMoreButton()->isEnabled());
        servePages();
        f.server->releaseHeld();  // the next page asked for before the reload: dropped when it comes
        screen->loadMoreButton()->click();
        // 20 records kept from the first load plus 20 from the new request for page 2. Adding the
        // late answer as well would put ids 21 to 40 in the list twice.
        QVERIFY(settle([&] { return screen->records().size() == 40; }));
        QCOMPARE(summaries().last().queryValue("page"), QStringLiteral("2"));
        // The count alone is not enough: page 1 appended a second time also makes 40 records, but
        // only 20 different ids.
        QSet<qint64> ids;
        for (const Payroll& r : screen->records())
            ids.insert(r.id);
        QCOMPARE(ids.size(), 40);
    }

    // Three records are fewer than the limit of 20, yet on a first page that does not end the
    // list. Only the answer to page 2 does.
    void shortFirstPageStillAsksOnceMore()
    {
        pages[1] = records(3);
        auto* screen = open();
        QCOMPARE(screen->footer(), PayrollDashboardScreen::Footer::Idle);
        screen->loadMoreButton()->click();
        // Page 2 is not in the map, so it comes back empty. That ends the list and, having brought
        // no records, leaves page() at 2.
        QVERIFY(settle([&] { return screen->footer() == PayrollDashboardScreen::Footer::NoMore; }));
        QCOMPARE(summaries().last().queryValue("page"), QStringLiteral("2"));
        QCOMPARE(screen->page(), 2);
        // A failed load-more keeps the list and asks for the same page again.
        f.server->on("GET", "/api/hr/payroll/summary", StandInAnswer::raw(500, ""));
        // Called directly because the button is disabled once the footer says NoMore.
        screen->_loadPayroll(false);
        QVERIFY(settle([&] { return screen->footer() == PayrollDashboardScreen::Footer::Failed; }));
        QCOMPARE(screen->records().size(), 3);
        QVERIFY(f.snack().startsWith("Failed to fetch payroll: "));
        QCOMPARE(f.snackBar()->kind(), SnackBarKind::Error);
    }

    // An empty month and a failed first load end in the same empty view, and the red message is
    // what tells them apart. With no records received, page() stays at 1.
    void emptyMonthAndAFailedFirstLoad()
    {
        auto* screen = open();
        QCOMPARE(screen->view(), PayrollDashboardScreen::View::Empty);
        QCOMPARE(screen->page(), 1);
        f.server->on("GET", "/api/hr/payroll/summary", StandInAnswer::error(500, "x"));
        auto* second = open();
        QCOMPARE(second->view(), PayrollDashboardScreen::View::Empty);
        QVERIFY(f.snack().startsWith("Failed to fetch payroll: "));
    }

    // Three records cover the cases between them: a paid one with every figure filled in, a draft
    // without a user, and one with a status the screen does not know and a period in December.
    void cardsShowTheRecordsFigures()
    {
        // The first record's figures add up: 4,000,000 base + 375,000 commission - 200,000
        // deductions = 4,175,000 net. Its rate of 5 has to come out with one decimal, as 5.0%.
        pages[1] = QJsonArray{
            record(1, {{"status", "paid"}, {"commissions", 375000}, {"applied_tier_name", "Gold"}, {"commission_rate", 5},
                       {"total_late", 2}, {"total_absent", 1}, {"deductions", 200000}, {"net_salary", 4175000}}),
            record(2, {{"commissions", 100000}, {"user", QJsonValue::Null}}),
            record(3, {{"status", "on_hold"}, {"start_date", "2025-12-01"}, {"end_date", "2025-12-31"}}),
        };
        auto* screen = open();
        const QList<QWidget*> cards = screen->cards();
        QCOMPARE(cards.size(), 3);
        // English month abbreviations in both languages.
        QCOMPARE(labelText(cards[2], "payrollPeriod"), QStringLiteral("01 Dec - 31 Dec 2025"));

        QWidget* paid = cards[0];
        QCOMPARE(labelText(paid, "statusBadge"), QStringLiteral("PAID"));
        // A paid record offers no button at all, so it can be neither paid again nor deleted from
        // its card.
        QVERIFY(paid->findChildren<QPushButton*>().isEmpty());
        QCOMPARE(labelText(paid, "payrollName"), QStringLiteral("Budi Santoso"));
        QCOMPARE(labelText(paid, "payrollPosition"), QStringLiteral("Kasir"));
        QCOMPARE(labelText(paid, "payrollPeriod"), QStringLiteral("01 Mar - 31 Mar 2025"));
        QCOMPARE(labelText(paid, "payrollAvatar"), QStringLiteral("B"));
        QCOMPARE(paid->findChild<QWidget*>("commissionRow")->findChild<QLabel*>("infoLabel")->text(),
                 QStringLiteral("Komisi (Gold 5.0%)"));
        QCOMPARE(rowValue(paid->findChild<QWidget*>("commissionRow")), QStringLiteral("Rp 375.000"));
        QCOMPARE(labelText(paid, "penaltyLine"), QStringLiteral("Termasuk denda: 2x Telat, 1x Absen"));
        QCOMPARE(rowValue(paid->findChild<QWidget*>("deductionRow")), QStringLiteral("- Rp 200.000"));
        QCOMPARE(rowValue(paid->findChild<QWidget*>("totalBox")), QStringLiteral("Rp 4.175.000"));
        // The four figures share one object name, so they are collected in child order and
        // compared as a list: work days 22, present 22, late 2, absent 1. Reordering them on the
        // card breaks this check.
        QStringList stats;
        for (QLabel* l : paid->findChildren<QLabel*>("statValue"))
            stats << l->text();
        QCOMPARE(stats, (QStringList{"22", "22", "2", "1"}));

        // No user, a commission without a tier, nothing late: no penalty line, deductions still signed.
        QWidget* anonymous = cards[1];
        QCOMPARE(labelText(anonymous, "payrollAvatar"), QStringLiteral("?"));
        QCOMPARE(labelText(anonymous, "payrollName"), QStringLiteral("Unknown"));
        QCOMPARE(labelText(anonymous, "payrollPosition"), QStringLiteral("No Position"));
        QCOMPARE(anonymous->findChild<QWidget*>("commissionRow")->findChild<QLabel*>("infoLabel")->text(),
                 QStringLiteral("Komisi"));
        QVERIFY(!anonymous->findChild<QLabel*>("penaltyLine"));
        QCOMPARE(rowValue(anonymous->findChild<QWidget*>("deductionRow")), QStringLiteral("- Rp 0"));
        QCOMPARE(labelText(anonymous, "statusBadge"), QStringLiteral("DRAFT"));
        QVERIFY(anonymous->findChild<QPushButton*>("payButton"));

        // No commission row at 0; an unknown word is shown as it is, with both buttons.
        QVERIFY(!cards[2]->findChild<QWidget*>("commissionRow"));
        QCOMPARE(labelText(cards[2], "statusBadge"), QStringLiteral("ON_HOLD"));
        QVERIFY(cards[2]->findChild<QPushButton*>("deleteDraftButton"));
        saveScreenshot(f.host->window, "payroll_dashboard");
    }

    // Tests the two text functions on a parsed record without opening a screen. The penalty line
    // is empty when nobody was late or absent; if either count is above 0 both are named, so three
    // late days read "3x Telat, 0x Absen".
    void commissionLabelsAndPenalties_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("commission");
        QTest::addColumn<QString>("penalty");
        QTest::newRow("tier with a fraction") << QJsonObject{{"applied_tier_name", "Silver"}, {"commission_rate", 2.5}}
                                              << "Komisi (Silver 2.5%)" << "";
        QTest::newRow("late only") << QJsonObject{{"total_late", 3}} << "Komisi" << "Termasuk denda: 3x Telat, 0x Absen";
        QTest::newRow("absent only") << QJsonObject{{"total_absent", 1}} << "Komisi" << "Termasuk denda: 0x Telat, 1x Absen";
    }
    void commissionLabelsAndPenalties()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, commission);
        QFETCH(QString, penalty);
        const Payroll p = Payroll::fromJson(record(1, extra)).value();
        QCOMPARE(payroll_text::commissionLabel(p), commission);
        QCOMPARE(payroll_text::penaltyLine(p), penalty);
    }

    void choosingAMonthReloadsFromTheFirstPage()
    {
        pages[1] = records(20);
        auto* screen = open();
        screen->loadMoreButton()->click();
        // Page 2 is empty here, so the wait ends through NoMore with page() at 2. The list is thus
        // past its first page when the month changes, and the later request for page 1 shows that
        // paging started over.
        QVERIFY(settle([&] { return screen->page() == 3 || screen->footer() == PayrollDashboardScreen::Footer::NoMore; }));
        // Cancelled: nothing changes.
        screen->findChild<QPushButton*>("monthButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        auto* picker = qobject_cast<PayrollMonthDialog*>(modalDialog());
        // The picker opens on the first day of the month shown, which is March 2025 here.
        QCOMPARE(picker->calendar()->selectedDate(), QDate(2025, 3, 1));
        QCOMPARE(picker->calendar()->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(picker->calendar()->maximumDate(), QDate(2100, 1, 1));
        // Two at this point, the opening load and the load-more. Cancelling must leave it at two,
        // and choosing a month must make it exactly three.
        const int asked = summaries().size();
        picker->reject();
        // Waiting for the dialog to go matters beyond this check: otherwise the next wait for a
        // modal dialog could be met by the old one.
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
        QCOMPARE(summaries().size(), asked);
        // Any day of a month picks that month.
        screen->findChild<QPushButton*>("monthButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        picker = qobject_cast<PayrollMonthDialog*>(modalDialog());
        // The 17th is picked on purpose: the request must carry just "2024-12", without the day.
        picker->calendar()->setSelectedDate(QDate(2024, 12, 17));
        picker->accept();
        QVERIFY(settle([&] { return summaries().size() == asked + 1 && !screen->isLoading(); }));
        QCOMPARE(summaries().last().queryValue("month"), QStringLiteral("2024-12"));
        QCOMPARE(summaries().last().queryValue("page"), QStringLiteral("1"));
        QCOMPARE(screen->findChild<QLabel*>("monthLabel")->text(), QStringLiteral("Desember 2024"));
    }

    // Another month whose first load fails shows none of the month before under its title; a next
    // page asked for then is the new month's first.
    void anotherMonthThatFailsToLoadShowsNoOldCards()
    {
        pages[1] = records(20);
        auto* screen = open();
        QCOMPARE(screen->cards().size(), 20);
        f.server->on("GET", "/api/hr/payroll/summary", StandInAnswer::raw(500, ""));
        screen->findChild<QPushButton*>("monthButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        auto* picker = qobject_cast<PayrollMonthDialog*>(modalDialog());
        picker->calendar()->setSelectedDate(QDate(2025, 2, 10));
        picker->accept();
        // Both conditions are needed: the message shows that the load failed, and isLoading() that
        // the screen has finished with it before its state is read.
        QVERIFY(settle([&] { return f.snack().startsWith("Failed to fetch payroll: ") && !screen->isLoading(); }));
        // The title moves to the chosen month although its load failed, which is why the March
        // cards may not stay under it.
        QCOMPARE(screen->findChild<QLabel*>("monthLabel")->text(), QStringLiteral("Februari 2025"));
        QVERIFY(screen->records().isEmpty());
        QVERIFY(screen->cards().isEmpty());
        QCOMPARE(screen->view(), PayrollDashboardScreen::View::Empty);
        servePages();
        screen->findChild<QToolButton*>("refreshButton")->click();
        QVERIFY(settle([&] { return screen->records().size() == 20 && !screen->isLoading(); }));
        QCOMPARE(summaries().last().queryValue("month"), QStringLiteral("2025-02"));
        QCOMPARE(summaries().last().queryValue("page"), QStringLiteral("1"));
    }

    void generateAsksForAPeriodThenReloads()
    {
        // The held answer gives the test time to look at the spinner and press again while the
        // generate is still running.
        f.server->on("POST", "/api/hr/payroll/generate", StandInAnswer::held(StandInAnswer{200, QJsonObject{}}));
        auto* screen = open();
        QCOMPARE(screen->view(), PayrollDashboardScreen::View::Empty);
        // Cancelled: nothing is sent and the page stays as it was.
        screen->findChild<QPushButton*>("emptyGenerateButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        modalDialog()->reject();
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
        QVERIFY(f.server->requestsTo("POST", "/api/hr/payroll/generate").isEmpty());
        QCOMPARE(screen->view(), PayrollDashboardScreen::View::Empty);

        screen->generateButton()->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        auto* range = qobject_cast<PayrollRangeDialog*>(modalDialog());
        // The period runs across two months, 21 February to 20 March, while the list shows March.
        // The request must carry the shown month "2025-03" next to these dates, not a month worked
        // out from them.
        range->firstEdit()->setDate(QDate(2025, 2, 21));
        range->lastEdit()->setDate(QDate(2025, 3, 20));
        range->accept();
        QVERIFY(settle([&] { return f.server->heldCount() == 1; }));
        // Spinner while the list is empty; a second press sends nothing more.
        QCOMPARE(screen->view(), PayrollDashboardScreen::View::Spinner);
        screen->generateButton()->click();
        QVERIFY(!modalDialog());
        // Filled before the release, because the success is followed by a reload that reads the
        // map.
        pages[1] = records(2);
        f.server->releaseHeld();
        QVERIFY(settle([&] { return screen->records().size() == 2; }));
        QCOMPARE(f.server->requestsTo("POST", "/api/hr/payroll/generate").size(), 1);
        QCOMPARE(f.server->requestsTo("POST", "/api/hr/payroll/generate").first().jsonObject(),
                 (QJsonObject{{"month", "2025-03"}, {"start_date", "2025-02-21"}, {"end_date", "2025-03-20"}}));
        QCOMPARE(f.snack(), QStringLiteral("Payroll berhasil digenerate"));

        // A refusal brings the empty state back with the red message.
        pages.clear();
        // Empties the list first, so that the refusal below is seen to go from the spinner back to
        // the empty state.
        screen->_loadPayroll(true);
        QVERIFY(settle([&] { return screen->view() == PayrollDashboardScreen::View::Empty; }));
        f.server->on("POST", "/api/hr/payroll/generate", StandInAnswer::error(409, "Sudah digenerate"));
        screen->_generate();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        modalDialog()->accept();
        QVERIFY(settle([&] { return f.snack().startsWith("Failed to generate payroll: "); }));
        QCOMPARE(screen->view(), PayrollDashboardScreen::View::Empty);
        QCOMPARE(f.snackBar()->kind(), SnackBarKind::Error);
    }

    // Paying takes a confirmation and, once confirmed, a single request, even when the button and
    // the method are both tried again while it runs. The answer is held so that those second tries
    // meet a pay still in flight.
    void payAndDeleteAreAskedAndSentOnce()
    {
        pages[1] = records(2);
        f.server->on("POST", "/api/hr/payroll/{id}/pay", StandInAnswer::held(StandInAnswer{200, QJsonObject{}}));
        auto* screen = open();
        QPushButton* pay = screen->cards().at(1)->findChild<QPushButton*>("payButton");
        // "Batal" sends nothing.
        pay->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        QCOMPARE(modalDialog()->findChild<QLabel*>("confirmMessage")->text(),
                 QStringLiteral("Tandai gaji untuk Budi Santoso sebagai sudah dibayar?"));
        modalDialog()->findChild<QPushButton*>("cancelButton")->click();
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
        QVERIFY(f.server->requestsTo("POST", "/api/hr/payroll/{id}/pay").isEmpty());
        // Confirmed: one press, one request, however often the button is pressed meanwhile.
        pay = screen->cards().at(1)->findChild<QPushButton*>("payButton");
        pay->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        modalDialog()->findChild<QPushButton*>("confirmButton")->click();
        QVERIFY(settle([&] { return f.server->heldCount() == 1; }));
        pay = screen->cards().at(1)->findChild<QPushButton*>("payButton");
        QVERIFY(!pay->isEnabled());
        pay->click();
        // The disabled button swallows the click, so this direct call is what tests the guard in
        // _pay: it must return without even opening the confirm dialog.
        screen->_pay(screen->records().at(1));
        QVERIFY(!modalDialog());
        // What the reload after the pay will find: record 2 now paid and record 1 still a draft,
        // which the delete below needs.
        pages[1] = QJsonArray{record(1), record(2, {{"status", "paid"}})};
        f.server->releaseHeld();
        QVERIFY(settle([&] { return screen->records().at(1).isPaid(); }));
        const auto pays = f.server->requestsTo("POST", "/api/hr/payroll/{id}/pay");
        QCOMPARE(pays.size(), 1);
        QCOMPARE(pays.first().path, QStringLiteral("/api/hr/payroll/2/pay"));

        // A refused delete shows the server's words and keeps the list.
        f.server->on("DELETE", "/api/hr/payroll/{id}", StandInAnswer::error(400, "Payroll terkunci"));
        screen->cards().at(0)->findChild<QPushButton*>("deleteDraftButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        QCOMPARE(modalDialog()->windowTitle(), QStringLiteral("Hapus Draft Payroll?"));
        modalDialog()->findChild<QPushButton*>("confirmButton")->click();
        // A refused delete shows the server's text alone, without the "Failed to ..." prefix that
        // a refused pay or generate puts in front.
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Payroll terkunci"); }));
        QCOMPARE(screen->records().size(), 2);
        QVERIFY(screen->cards().at(0)->findChild<QPushButton*>("deleteDraftButton")->isEnabled());
    }

    // A refused pay leaves the screen ready: not busy, the record payable again from the same
    // screen; a lost answer (the server may have paid) re-reads the list and a repeat goes under
    // the same key.
    void aFailedPayLeavesTheScreenReady()
    {
        pages[1] = records(2);
        f.server->on("POST", "/api/hr/payroll/{id}/pay", StandInAnswer::error(400, "Saldo kurang"));
        auto* screen = open();
        // Opens the dialog of the given row and confirms it, then returns without waiting for the
        // answer; the caller waits for the result it expects. QVERIFY leaves with a bare return,
        // so the lambda has to return void.
        auto confirmPay = [&](int row) {
            screen->cards().at(row)->findChild<QPushButton*>("payButton")->click();
            QVERIFY(settle([] { return modalDialog() != nullptr; }));
            modalDialog()->findChild<QPushButton*>("confirmButton")->click();
        };
        confirmPay(0);
        QVERIFY(settle([&] { return f.snack().startsWith("Failed to pay payroll: "); }));
        QCOMPARE(f.snackBar()->kind(), SnackBarKind::Error);
        QVERIFY(!screen->isLoading());
        // A 400 is a clear no: nothing changed on the server, so the list is not read again and
        // the count stays at the opening load.
        QCOMPARE(summaries().size(), 1);
        QVERIFY(screen->cards().at(0)->findChild<QPushButton*>("payButton")->isEnabled());

        f.server->on("POST", "/api/hr/payroll/{id}/pay", StandInAnswer::raw(504, ""));
        confirmPay(1);
        // After a 504 the outcome is unknown, so the screen reads the list once more, making two.
        // Record 2 still comes back as a draft and can be tried again.
        QVERIFY(settle([&] { return summaries().size() == 2 && !screen->isLoading(); }));
        QVERIFY(f.snack().startsWith("Failed to pay payroll: "));
        f.server->on("POST", "/api/hr/payroll/{id}/pay", StandInAnswer{200});
        pages[1] = QJsonArray{record(1), record(2, {{"status", "paid"}})};
        confirmPay(1);
        QVERIFY(settle([&] { return screen->records().at(1).isPaid(); }));
        QVERIFY(!screen->isLoading());
        const auto pays = f.server->requestsTo("POST", "/api/hr/payroll/{id}/pay");
        // In order: row 0 refused, row 1 lost, row 1 repeated. The last two are the same payment
        // and share a key; the first is for another record and has its own.
        QCOMPARE(pays.size(), 3);
        QVERIFY(!pays.at(1).header("Idempotency-Key").isEmpty());
        QCOMPARE(pays.at(2).header("Idempotency-Key"), pays.at(1).header("Idempotency-Key"));
        QVERIFY(pays.at(0).header("Idempotency-Key") != pays.at(1).header("Idempotency-Key"));
    }

    // The back office deleted the draft, or generated the month, but its answer was lost (a
    // gateway's 504): the error is shown and the list is read again as it now stands.
    void lostAnswersOnDeleteAndGenerateReReadTheList()
    {
        pages[1] = records(2);
        // The handler changes the records before it answers 504, which plays a write that went
        // through while its answer got lost on the way.
        f.server->on("DELETE", "/api/hr/payroll/{id}", [this](const RecordedRequest&) {
            pages[1] = QJsonArray{record(2)};
            return StandInAnswer::raw(504, "");
        });
        auto* screen = open();
        screen->cards().at(0)->findChild<QPushButton*>("deleteDraftButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        modalDialog()->findChild<QPushButton*>("confirmButton")->click();
        QVERIFY(settle([&] { return screen->records().size() == 1 && !screen->isLoading(); }));
        QVERIFY(f.snack().startsWith("Failed to delete payroll: "));
        // The opening load and the one reading after the lost answer.
        QCOMPARE(summaries().size(), 2);

        pages.clear();
        screen->_loadPayroll(true);
        QVERIFY(settle([&] { return screen->view() == PayrollDashboardScreen::View::Empty; }));
        f.server->on("POST", "/api/hr/payroll/generate", [this](const RecordedRequest&) {
            pages[1] = records(2);
            return StandInAnswer::raw(504, "");
        });
        screen->_generate();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        modalDialog()->accept();
        QVERIFY(settle([&] { return screen->records().size() == 2 && !screen->isLoading(); }));
        QVERIFY(f.snack().startsWith("Failed to generate payroll: "));
        // The screen found out what had happened by reading the list, not by sending the generate
        // again on its own.
        QCOMPARE(f.server->requestsTo("POST", "/api/hr/payroll/generate").size(), 1);
    }

    // The back office was still generating when its gateway gave up (504), so the list read again is
    // empty: a second press must go under the same "Idempotency-Key", or a back office generates the
    // month twice. A generate after a success, or after a draft was deleted, is a new write.
    void aRepeatedGenerateAfterALostAnswerKeepsItsKey()
    {
        // One answer for each generate below, in order: lost, success, success, lost, success.
        // takeFirst() needs a non-empty list, so a sixth request would have nothing to take.
        QList<StandInAnswer> answers{StandInAnswer::raw(504, ""), StandInAnswer{200, QJsonObject{}},
                                     StandInAnswer{200, QJsonObject{}}, StandInAnswer::raw(504, ""),
                                     StandInAnswer{200, QJsonObject{}}};
        f.server->on("POST", "/api/hr/payroll/generate", [&](const RecordedRequest&) {
            // At the first request all five answers are still there, so the list stays empty, as
            // if the server had not finished. From the second on, two drafts exist, whatever the
            // answer says.
            if (answers.size() < 5)
                pages[1] = records(2);
            return answers.takeFirst();
        });
        f.server->on("DELETE", "/api/hr/payroll/{id}", StandInAnswer{200, QJsonObject{}});
        auto* screen = open();
        // The number of list readings expected so far, one after open(). Every write below adds
        // one, and waiting for the exact total also catches a reading too many.
        qsizetype reads = summaries().size();
        // Each generate, answered or lost, is followed by one reading of the list.
        auto generate = [&] {
            screen->_generate();
            QVERIFY(settle([] { return modalDialog() != nullptr; }));
            modalDialog()->accept();
            ++reads;
            QVERIFY(settle([&] { return summaries().size() == reads && !screen->isLoading(); }));
        };
        auto keys = [&] {
            QStringList out;
            for (const RecordedRequest& r : f.server->requestsTo("POST", "/api/hr/payroll/generate"))
                out << r.header("Idempotency-Key");
            return out;
        };

        generate();
        QVERIFY(f.snack().startsWith("Failed to generate payroll: "));
        QCOMPARE(screen->view(), PayrollDashboardScreen::View::Empty);
        generate();
        QCOMPARE(screen->records().size(), 2);
        generate();
        generate();  // lost again, the drafts already there
        QVERIFY(f.snack().startsWith("Failed to generate payroll: "));
        screen->cards().at(0)->findChild<QPushButton*>("deleteDraftButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        modalDialog()->findChild<QPushButton*>("confirmButton")->click();
        ++reads;
        QVERIFY(settle([&] { return summaries().size() == reads && !screen->isLoading(); }));
        // The generate before the delete was lost, so without the delete this would be its repeat
        // and keep its key. Deleting a draft in between makes it a new write.
        generate();

        const QStringList sent = keys();
        QCOMPARE(sent.size(), 5);
        // A null QString equals an empty one, so this catches a request sent without a key; two
        // missing keys would otherwise pass as equal below.
        QVERIFY(!sent.contains(QString()));
        QCOMPARE(sent[1], sent[0]);  // the repeat of the lost one
        QVERIFY(sent[2] != sent[1]);  // after a success
        QVERIFY(sent[3] != sent[2]);
        QVERIFY(sent[4] != sent[3]);  // after a delete
    }

    // A long name or tier is cut with its whole text as the tooltip: the amounts and the buttons
    // stay in a narrow window, without scrolling sideways.
    void longNamesKeepTheCardInNarrowWindows_data()
    {
        // Adds the rows with the window sizes; the test reads each from the "size" column.
        addTillSizeRows();
    }
    void longNamesKeepTheCardInNarrowWindows()
    {
        QFETCH(QSize, size);
        const QString name = QStringLiteral("Bartholomeus Kristiawan Wicaksono Adiprawiro Suryaningrat Hadikusumo "
                                            "Prawiranegara Mangkubumi Jayadiningrat");
        const QString tierName = QStringLiteral("Tingkat Emas Paling Tinggi Untuk Penjualan Terbaik Sepanjang Masa Cabang");
        pages[1] = QJsonArray{record(1, {{"commissions", 100000}, {"applied_tier_name", tierName}, {"commission_rate", 2.5},
                                         {"user", QJsonObject{{"id", 1}, {"username", "bart"}, {"full_name", name}, {"role", "cashier"}}}})};
        // Resized before the screen is opened, so its first layout is already made for this width.
        f.host->window.resize(size);
        auto* screen = open();
        QCoreApplication::processEvents();
        auto* scroll = screen->findChild<QScrollArea*>("payrollList");
        // A maximum of 0 means the content is no wider than the viewport, so there is nothing to
        // scroll sideways.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QWidget* card = screen->cards().at(0);
        for (const char* button : {"payButton", "deleteDraftButton"}) {
            auto* b = card->findChild<QPushButton*>(button);
            // Maps the button's right edge into viewport coordinates. With a viewport 800 wide, a
            // button starting at 700 and 90 wide ends at 790 and passes; one ending at 810 would
            // be cut off.
            QVERIFY2(b->mapTo(scroll->viewport(), QPoint(b->width(), 0)).x() <= scroll->viewport()->width(), button);
        }
        auto* shown = card->findChild<QLabel*>("payrollName");
        // The text differs from the name because it was shortened to fit; the tooltip and the
        // accessible name must still hold all of it.
        QVERIFY(shown->text() != name);
        QCOMPARE(shown->toolTip(), name);
        QCOMPARE(shown->accessibleName(), name);
        auto* commission = card->findChild<QWidget*>("commissionRow")->findChild<QLabel*>("infoLabel");
        QCOMPARE(commission->accessibleName(), QStringLiteral("Komisi (%1 2.5%)").arg(tierName));
        // The visible region is empty when a widget is hidden or clipped away by its parents, so a
        // width above 0 shows that the long tier name did not push the amount out of the card.
        QVERIFY(card->findChild<QWidget*>("commissionRow")->findChild<QLabel*>("infoValue")->visibleRegion().boundingRect().width()
                > 0);
        saveScreenshot(f.host->window, QStringLiteral("payroll_long_names_%1").arg(size.width()));
    }

    // The tier settings are for owners, managers and HR, as in the settings hub.
    void tierButtonFollowsTheHubsRoles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("shown");
        QTest::newRow("owner") << "owner" << true;
        QTest::newRow("manager") << "manager" << true;
        QTest::newRow("hr") << "hr" << true;
        QTest::newRow("finance") << "finance" << false;
        QTest::newRow("accounting") << "accounting" << false;
    }
    void tierButtonFollowsTheHubsRoles()
    {
        QFETCH(QString, role);
        QFETCH(bool, shown);
        // Replaces the owner role from init, and must come before open() so that the screen is
        // built for this role.
        f.role = role;
        // Gives the settings screen a list of tiers to load when the button opens it.
        f.server->on("GET", "/api/hr/commissions/tiers", StandInAnswer{200, QJsonArray{}});
        auto* screen = open();
        QCOMPARE(screen->tierButton()->isVisible(), shown);
        if (shown) {
            screen->tierButton()->click();
            QVERIFY(settle([&] { return qobject_cast<CommissionSettingsScreen*>(f.host->nav->top()) != nullptr; }));
        }
    }
};

// Supplies main() with an application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPayrollDashboardScreen)
#include "tst_payroll_dashboard_screen.moc"
