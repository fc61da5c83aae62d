// The dashboard tab: period chips, the offline badges over local figures, the reload, the sales
// chart of 24 and 31 bars, the owner's gateway balance card and the error view.

#include <QDateEdit>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

#include <ctime>

#include "core/database/app_database.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "features/dashboard/main_screen_fixture.h"
#include "features/dashboard/presentation/dashboard_tab.h"
#include "features/dashboard/presentation/sales_chart.h"
#include "features/payment/providers/xendit_balance_provider.h"
#include "features/store/settings_test_host.h"
#include "support/till_sizes.h"

namespace {

// Reads as Jakarta wall-clock time only because initTestCase switches the process to that zone;
// the QDateTime itself is plain local time. With the zone in force, 8:30 here is 01:30 UTC.
QDateTime jakarta(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// Rebuilds the test user from copies of its field structs, since the gateway settings sit inside
// the store, which sits inside the user. A nullopt bank or account stands for a setting never
// filled in. The role can be other than owner, which balanceCard uses for its manager row.
User ownerWithGateway(bool xenditActive, std::optional<QString> bank, std::optional<QString> account,
                      const QString& role = QStringLiteral("owner"))
{
    User base = testUser(role);
    UserFields f = base.fields();
    // The store is dereferenced unchecked, so testUser has to hand back a user that has one for
    // the role asked.
    auth::StoreFields s = f.store->fields();
    s.isXenditActive = xenditActive;
    s.xenditPayoutBankCode = bank;
    s.xenditPayoutAccountNumber = account;
    f.store = auth::Store(s);
    return User(f);
}

} // namespace

class TestDashboardTab : public QObject {
    Q_OBJECT

    std::unique_ptr<MainScreenFixture> f;

    // Shows the tab for a user in the usual order: container, sign-in, window, tab. Tests that
    // must touch the database before the tab loads, or need another window size, spell these steps
    // out themselves. Server answers have to be registered before the call, because the first
    // request follows from showing the tab.
    DashboardTab* open(const User& user)
    {
        f->makeContainer();
        f->signIn(user);
        f->makeWindow(1280, 1000);
        return f->showHome(new DashboardTab(*f->container));
    }
    // storeId none: a copy from before the till recorded the store.
    void order(qint64 id, double total, const QDateTime& at, const QString& status = QStringLiteral("paid"),
               std::optional<qint64> storeId = std::nullopt)
    {
        // Writes through the container's own database, so makeContainer must have run and the tab
        // will later read the very same rows.
        auto db = f->container->read(databaseProvider);
        // The insert is waited for, so the sale is stored before the next step. The time is kept
        // as whole epoch seconds, and a missing store id is bound as SQL NULL rather than as 0.
        const auto r = QCoro::waitFor(db->execute(
            QStringLiteral("INSERT INTO orders (id, branch_id, total_amount, status, created_at, store_id) "
                           "VALUES (?, 1, ?, ?, ?, ?)"),
            {id, total, status, at.toSecsSinceEpoch(), storeId ? database::SqlValue(*storeId) : database::SqlValue()}));
        // A failed check returns from this helper alone: the test is marked failed but its next
        // line still runs. The error text is read only when there is an error.
        QVERIFY2(r, r ? "" : qPrintable(r.error()));
    }
    // Gives nullptr when no label has that name, which monthChartAndReload relies on to prove that
    // the offline badge is absent. A hidden label is still found.
    QLabel* label(DashboardTab* tab, const QString& name) { return tab->findChild<QLabel*>(name); }
    // False both while the content widget does not exist and while it is hidden, so settle can
    // poll it from the first moment. Visibility in Qt also needs visible parents, so the window
    // must be on screen.
    bool contentShown(DashboardTab* tab)
    {
        auto* content = tab->findChild<QWidget*>(QStringLiteral("dashboardContent"));
        return content && content->isVisible();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to happen before any local time is worked out, since the day bounds, the hourly bars
        // and the order times below all depend on it. Jakarta is UTC+7 all year, so the expected
        // UTC strings need no daylight saving cases.
        qputenv("TZ", "Asia/Jakarta");
        // Makes the C library take up the changed TZ variable.
        tzset();
    }
    // Qt Test calls this before each test function and before each data row, so no sale, answer or
    // request count carries over.
    void init()
    {
        f = std::make_unique<MainScreenFixture>();
        // Fixes "today" as 10 January 2026 at 15:00, later than all the sales the tests enter for
        // that day.
        f->clock->setNow(jakarta(2026, 1, 10, 15));
    }
    void cleanup() { f.reset(); }

    // The server failing, today's local figures show with the offline badges, 24 hourly bars and
    // no branch on the recent orders; a sale waiting for upload and another store's sale are not
    // counted.
    void offlineFiguresFromLocalSales()
    {
        // The failing answer is what sends the repository to the local figures.
        f->server->on("GET", "/api/dashboard", StandInAnswer::error(500, QStringLiteral("boom")));
        f->makeContainer();
        // Counted although it has no store id: a copy without one is taken as this store's.
        order(1, 25000, jakarta(2026, 1, 10, 8, 30));
        order(2, 40000, jakarta(2026, 1, 10, 12, 10), QStringLiteral("paid"), 1);
        order(3, 99000, jakarta(2026, 1, 10, 13), QStringLiteral("pending_sync"));
        // Another store signed in on this till earlier: its sales are not this store's figures.
        order(4, 700000, jakarta(2026, 1, 10, 14), QStringLiteral("paid"), 2);
        // The sales are already stored by now, so the tab's first load sees them all.
        f->signIn(testUser(QStringLiteral("manager")));
        f->makeWindow(1280, 1000);
        DashboardTab* tab = f->showHome(new DashboardTab(*f->container));
        QVERIFY(settle([&] { return contentShown(tab); }));
        QCOMPARE(label(tab, "offlineBadge")->text(), QStringLiteral("MODE LURING"));
        QCOMPARE(label(tab, "roleBadge")->text(), QStringLiteral("OFFLINE"));
        // 25.000 + 40.000 = 65.000. Counting the waiting sale as well would give 164.000, and the
        // other store's sale 765.000.
        QCOMPARE(label(tab, "totalSalesCardValue")->text(), QStringLiteral("Rp 65.000"));
        QCOMPARE(label(tab, "transactionCountCardValue")->text(), QStringLiteral("2"));
        const auto subtitles = tab->findChildren<QLabel*>(QStringLiteral("orderSubtitle"));
        QCOMPARE(subtitles.size(), 2);
        // The newest sale comes first, 12:10 before 08:30. The local row yields no branch name, so
        // the placeholder text stands in its place.
        QCOMPARE(subtitles[0]->text(), QStringLiteral("Cabang Tidak Diketahui • 12:10"));
        auto* chart = tab->findChild<SalesChart*>();
        QVERIFY(chart && chart->isVisible());
        QCOMPARE(chart->chartData().size(), 24);
        // The pattern "." matches any non-empty string, so the filter drops the blank labels of
        // bars in between and leaves every fourth hour.
        QCOMPARE(chart->shownLabels().filter(QRegularExpression(QStringLiteral("."))),
                 (QStringList{"00:00", "04:00", "08:00", "12:00", "16:00", "20:00"}));
        // The scale follows the tallest bar, not the day's total: the 12 o'clock hour holds 40.000
        // and the 8 o'clock hour 25.000.
        QCOMPARE(chart->scaleMaximumText(), QStringLiteral("Rp 40 rb"));
        QCOMPARE(label(tab, "dashboardDescription")->text(), QStringLiteral("Ikhtisar untuk Hari Ini"));
        f->screenshot(QStringLiteral("dashboard_tab_offline_24_bars"));
        // The back office was asked with the local day's bounds before falling back.
        const auto requests = f->server->requestsTo("GET", "/api/dashboard");
        // One request only: the failure leads to the local figures and not to a second try.
        QCOMPARE(requests.size(), 1);
        // Midnight of 10 January in Jakarta is 17:00 UTC on the 9th.
        QCOMPARE(requests[0].queryValue("start_date"), QStringLiteral("2026-01-09T17:00:00.000Z"));
    }

    // A server answer of a month: 31 daily bars labelled every fifth, a role badge of "USER" when
    // the answer names none, and the reload asks again while the shown figures stay.
    void monthChartAndReload()
    {
        // Values run from 0 to 600.000 and start over each week: day 6 gives 600.000, day 7 gives
        // 0. Labels are padded to two digits, "01 Jan".
        QJsonArray bars;
        for (int d = 1; d <= 31; ++d)
            bars.append(QJsonObject{{"label", QStringLiteral("%1 Jan").arg(d, 2, 10, QLatin1Char('0'))}, {"value", 100000.0 * (d % 7)}});
        const QJsonObject answer{{"total_sales", 1500000},
                                 {"transaction_count", 12.0},
                                 {"chart_data", bars},
                                 {"recent_orders", QJsonArray{QJsonObject{{"id", 9},
                                                                          {"total_amount", 50000},
                                                                          {"status", "paid"},
                                                                          {"created_at", "2026-01-10T03:00:00Z"},
                                                                          {"branch", QJsonObject{{"name", "Pusat"}}}}}}};
        // The answer has no role field, which is the case the "USER" badge is for.
        f->server->on("GET", "/api/dashboard", StandInAnswer{200, answer});
        DashboardTab* tab = open(testUser(QStringLiteral("owner")));
        QVERIFY(settle([&] { return contentShown(tab); }));
        QVERIFY(!label(tab, "offlineBadge"));
        QCOMPARE(label(tab, "roleBadge")->text(), QStringLiteral("USER"));
        QCOMPARE(label(tab, "transactionCountCardValue")->text(), QStringLiteral("12"));
        // 03:00 UTC in the answer is shown as 10:00 local time.
        QCOMPARE(tab->findChild<QLabel*>(QStringLiteral("orderSubtitle"))->text(), QStringLiteral("Pusat • 10:00"));
        auto* chart = tab->findChild<SalesChart*>();
        // Bars narrow as their number grows: 4 for 31 bars here, against 8 for the 7 bars in
        // chartEdges.
        QCOMPARE(SalesChart::barWidth(int(chart->chartData().size())), 4);
        // Bars 0, 5, 10 and so on up to 30 carry a label, so both the first and the last day are
        // named.
        QCOMPARE(chart->shownLabels().filter(QRegularExpression(QStringLiteral("."))),
                 (QStringList{"01 Jan", "06 Jan", "11 Jan", "16 Jan", "21 Jan", "26 Jan", "31 Jan"}));
        // The index counts from 0, so bar 5 is 6 January: 100.000 * (6 % 7) = 600.000.
        QCOMPARE(chart->barTooltip(5), QStringLiteral("06 Jan - Rp 600 rb"));
        // Every fifth day is labelled whole, not cut to one bar's width ("01 ...").
        QVERIFY(settle([&] { return chart->axisLabelsFit(); }));
        // The labels must fit again after the window shrinks, not just at the size the chart was
        // first laid out for.
        f->resize(1024, 768);
        QVERIFY(settle([&] { return chart->axisLabelsFit(); }));
        f->screenshot(QStringLiteral("dashboard_tab_31_bars"));

        // Holding the answer back keeps the reload unfinished, so the check on the old figures
        // cannot be overtaken by the new ones.
        f->server->on("GET", "/api/dashboard", StandInAnswer::held(StandInAnswer{200, answer}));
        tab->findChild<QToolButton*>(QStringLiteral("dashboardReload"))->click();
        // Two requests in all: the first load and the reload. Waiting for the second proves that
        // the reload is under way before the content is checked.
        QVERIFY(settle([&] { return f->server->requestsTo("GET", "/api/dashboard").size() == 2; }));
        QVERIFY(contentShown(tab));  // the figures stay while the new ones come
        f->server->releaseHeld();
        QVERIFY(settle([&] { return f->container->read(dashboardStatsProvider).hasValue(); }));
    }

    // At a till's window a long branch name is cut with "…" (whole in its tooltip) instead of
    // widening the page and pushing the amounts out of sight.
    void longBranchNameAtTillSize_data()
    {
        addTillSizeRows("window");
    }
    // Repeats the start-up steps instead of calling open(), which always makes a window of 1280 by
    // 1000.
    void longBranchNameAtTillSize()
    {
        QFETCH(QSize, window);
        const QString branch = QStringLiteral("Cabang Pusat Mall Taman Anggrek Lantai Dasar Blok Makanan Nomor Dua Belas "
                                              "Ujung Timur Dekat Pintu Masuk Parkir Basement Dua");
        // The negative, fractional amount tests the sign and the rounding along with the width.
        const QJsonObject answer{{"total_sales", -13337.5},
                                 {"transaction_count", 1},
                                 {"recent_orders", QJsonArray{QJsonObject{{"id", 9},
                                                                          {"total_amount", -13337.5},
                                                                          {"status", "refunded"},
                                                                          {"created_at", "2026-01-10T03:00:00Z"},
                                                                          {"branch", QJsonObject{{"name", branch}}}}}}};
        f->server->on("GET", "/api/dashboard", StandInAnswer{200, answer});
        f->makeContainer();
        f->signIn(testUser(QStringLiteral("owner")));
        f->makeWindow(window.width(), window.height());
        DashboardTab* tab = f->showHome(new DashboardTab(*f->container));
        QVERIFY(settle([&] { return contentShown(tab); }));
        // Lets pending layout and resize events run, so the widths measured below are the final
        // ones.
        QCoreApplication::processEvents();
        f->screenshot(QStringLiteral("dashboard_tab_long_branch_%1x%2").arg(window.width()).arg(window.height()));
        auto* area = tab->findChild<QScrollArea*>();
        // Content no wider than the viewport means there is nothing to scroll sideways.
        QVERIFY(area->widget()->width() <= area->viewport()->width());
        auto* subtitle = label(tab, "orderSubtitle");
        QVERIFY2(subtitle->text().endsWith(QStringLiteral("…")), qPrintable(subtitle->text()));
        // The tooltip holds the whole subtitle, branch and time, not the branch name alone.
        QCOMPARE(subtitle->toolTip(), branch + QStringLiteral(" • 10:00"));
        QLabel* amount = label(tab, "orderAmount");
        // The half rounds away from zero, 13337.5 to 13.338, and the minus sign stands before the
        // currency symbol.
        QCOMPARE(amount->text(), QStringLiteral("-Rp 13.338"));
        // Maps the label's right edge into the viewport's coordinates, so this fails if the amount
        // sticks out past the visible area.
        QVERIFY(amount->mapTo(area->viewport(), QPoint(amount->width(), 0)).x() <= area->viewport()->width());
        QCOMPARE(label(tab, "totalSalesCardValue")->text(), QStringLiteral("-Rp 13.338"));
    }

    // The units are rb for thousands, jt for millions and M for billions. One decimal is shown
    // after a comma and left out when it is zero, so 12500 gives "12,5 rb" but 2000000000 gives "2
    // M".
    void chartScale_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1.0 << "Rp 1";
        QTest::newRow("hundreds") << 950.0 << "Rp 950";
        QTest::newRow("thousands") << 12500.0 << "Rp 12,5 rb";
        QTest::newRow("millions") << 1500000.0 << "Rp 1,5 jt";
        QTest::newRow("hundred millions") << 150000000.0 << "Rp 150 jt";
        QTest::newRow("billions") << 2000000000.0 << "Rp 2 M";
        // Rounded up to the next unit, the next unit names it.
        QTest::newRow("just under a thousand") << 999.6 << "Rp 1 rb";
        // 999999 / 1000 = 999.999, which would round to "1000 rb", so the amount moves up to 1 jt.
        QTest::newRow("just under a million") << 999999.0 << "Rp 1 jt";
        QTest::newRow("just under a billion") << 999600000.0 << "Rp 1 M";
        // 999400 / 1000 = 999.4 rounds down to 999 and stays in thousands. A three-digit figure
        // shows no decimal.
        QTest::newRow("stays in its unit") << 999400.0 << "Rp 999 rb";
        // A refund or a loss: the sign stands before the symbol, and a shortfall that rounds to
        // nothing shows none.
        QTest::newRow("a refund") << -13337.5 << "-Rp 13,3 rb";
        QTest::newRow("a loss in millions") << -1500000.0 << "-Rp 1,5 jt";
        // Half a rupiah rounds away from zero to 1, so the sign stays; at -0.4 the result is 0 and
        // the sign goes.
        QTest::newRow("half a rupiah short") << -0.5 << "-Rp 1";
        QTest::newRow("under half a rupiah short") << -0.4 << "Rp 0";
    }
    void chartScale()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        // A static function, so the rows need neither a chart nor a tab.
        QCOMPARE(SalesChart::compactCurrency(amount), text);
    }

    // A week labels every bar; all-zero values scale to 1; an empty list shows no chart at all.
    void chartEdges()
    {
        QJsonArray week;
        for (int d = 0; d < 7; ++d)
            week.append(QJsonObject{{"label", QString::number(d)}, {"value", 0}});
        SalesChart zero(week, QStringLiteral("Tren"));
        // Compared without the filter used for the longer charts, so a blank label among the seven
        // would fail here.
        QCOMPARE(zero.shownLabels(), (QStringList{"0", "1", "2", "3", "4", "5", "6"}));
        QCOMPARE(zero.scaleMaximumText(), QStringLiteral("Rp 1"));
        QCOMPARE(SalesChart::barWidth(7), 8);
        SalesChart empty(QJsonArray{}, QStringLiteral("Tren"));
        QVERIFY(empty.isHidden());
        // With no bars the title label is not there either, so no heading stands over an empty
        // space.
        QVERIFY(!empty.findChild<QLabel*>(QStringLiteral("salesChartTitle")));
    }

    // "active" switches the store's gateway and "account" says whether a payout account number is
    // set. "shown" is whether the card is expected, and "allowed" whether a withdrawal may start.
    void balanceCard_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("active");
        QTest::addColumn<double>("balance");
        QTest::addColumn<bool>("account");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("allowed");
        // The limit is strict: 10.000 itself is refused and 10.000,01 is enough.
        QTest::newRow("exactly the minimum") << "owner" << true << 10000.0 << true << true << false;
        QTest::newRow("a cent above") << "owner" << true << 10000.01 << true << true << true;
        // The card still shows with its balance, but without an account number even 500.000 cannot
        // be withdrawn.
        QTest::newRow("no account number") << "owner" << true << 500000.0 << false << true << false;
        QTest::newRow("gateway off") << "owner" << false << 500000.0 << true << false << false;
        // Same store settings as an owner with everything in order, so the role alone hides the
        // card.
        QTest::newRow("manager") << "manager" << true << 500000.0 << true << false << false;
    }
    void balanceCard()
    {
        QFETCH(QString, role);
        QFETCH(bool, active);
        QFETCH(double, balance);
        QFETCH(bool, account);
        QFETCH(bool, shown);
        QFETCH(bool, allowed);
        f->server->on("GET", "/api/dashboard", StandInAnswer{200, QJsonObject{{"role", role}}});
        f->server->on("GET", "/api/store/payment/xendit/balance", StandInAnswer{200, QJsonObject{{"balance", balance}}});
        // The bank code is set in every row; only the account number varies.
        DashboardTab* tab = open(ownerWithGateway(active, QStringLiteral("BCA"),
                                                  account ? std::optional<QString>(QStringLiteral("123")) : std::nullopt, role));
        QVERIFY(settle([&] { return contentShown(tab); }));
        if (!shown) {
            // Gives queued events a turn before the checks that nothing appeared and nothing was
            // asked.
            QTest::qWait(0);
            QVERIFY(!tab->findChild<QWidget*>(QStringLiteral("balanceCard"))->isVisible());
            // A hidden card must not ask for the balance at all, beyond not showing it.
            QVERIFY(f->server->requestsTo("GET", "/api/store/payment/xendit/balance").isEmpty());
            return;
        }
        // The button appears some time after the dashboard content, so it is waited for
        // separately.
        QVERIFY(settle([&] { return tab->findChild<QPushButton*>(QStringLiteral("withdrawButton")) != nullptr; }));
        auto* withdraw = tab->findChild<QPushButton*>(QStringLiteral("withdrawButton"));
        // The state is read from a dynamic property and not from isEnabled, because the click
        // below is tried in both cases and must open a dialog only when allowed.
        QCOMPARE(withdraw->property("allowed").toBool(), allowed);
        QCOMPARE(withdraw->toolTip(), allowed ? QStringLiteral("Tarik saldo ke rekening")
                                              : QStringLiteral("Saldo harus > Rp 10.000 dan rekening sudah diatur"));
        withdraw->click();
        QCoreApplication::processEvents();
        QCOMPARE(modalDialog() != nullptr, allowed);
        // Closes the withdrawal dialog so that it does not stay open over the refresh step.
        if (QDialog* d = modalDialog())
            d->reject();
        // The refresh icon reads the balance again.
        const int asked = int(f->server->requestsTo("GET", "/api/store/payment/xendit/balance").size());
        tab->findChild<QToolButton*>(QStringLiteral("balanceRefresh"))->click();
        // Counts from the number asked so far, so exactly one more request has to follow the
        // click.
        QVERIFY(settle([&] { return f->server->requestsTo("GET", "/api/store/payment/xendit/balance").size() == asked + 1; }));
    }

    // "Custom" asks for a range; the selected chip does nothing when pressed again; another chip
    // sets its period.
    void customRangeChip()
    {
        f->server->on("GET", "/api/dashboard", StandInAnswer{200, QJsonObject{{"role", "owner"}}});
        DashboardTab* tab = open(testUser(QStringLiteral("owner")));
        QVERIFY(settle([&] { return contentShown(tab); }));
        tab->findChild<QPushButton*>(QStringLiteral("periodChip_Custom"))->click();
        // The dialog opens after the click has returned or while events run, so it is waited for
        // before its fields are used.
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        QDialog* dialog = modalDialog();
        dialog->findChild<QDateEdit*>(QStringLiteral("rangeFrom"))->setDate(QDate(2026, 1, 3));
        dialog->findChild<QDateEdit*>(QStringLiteral("rangeTo"))->setDate(QDate(2026, 1, 9));
        dialog->accept();
        // The filter changes once the dialog's answer has been taken up, so it is waited for
        // rather than read straight after accept().
        QVERIFY(settle([&] { return f->container->read(dashboardFilterProvider).periodLabel() == QLatin1String("Custom"); }));
        QCOMPARE(label(tab, "dashboardDescription")->text(), QStringLiteral("Ikhtisar untuk 03 Jan - 09 Jan"));
        QVERIFY(settle([&] { return f->server->requestsTo("GET", "/api/dashboard").size() == 2; }));
        // The chosen last day counts in full: 23:59:59 on 9 January in Jakarta is 16:59:59 UTC.
        QCOMPARE(f->server->requestsTo("GET", "/api/dashboard").last().queryValue("end_date"),
                 QStringLiteral("2026-01-09T16:59:59.000Z"));
        tab->findChild<QPushButton*>(QStringLiteral("periodChip_Custom"))->click();
        QCoreApplication::processEvents();
        QVERIFY(!modalDialog());
        tab->findChild<QPushButton*>(QStringLiteral("periodChip_Yesterday"))->click();
        // A fixed period needs no dialog, so the filter is expected right after the click without
        // waiting.
        QCOMPARE(f->container->read(dashboardFilterProvider), DashboardFilter(QStringLiteral("Yesterday")));
        // The chips follow the filter: choosing one must also release the one chosen before.
        QVERIFY(tab->findChild<QPushButton*>(QStringLiteral("periodChip_Yesterday"))->isChecked());
        QVERIFY(!tab->findChild<QPushButton*>(QStringLiteral("periodChip_Custom"))->isChecked());
    }

    // Local figures that cannot be read show the error view; Retry asks again.
    void localFailureShowsTheErrorView()
    {
        f->server->on("GET", "/api/dashboard", StandInAnswer::error(500, QStringLiteral("boom")));
        f->makeContainer();
        // With the server failing too, dropping the table leaves no source of figures. It must
        // come after makeContainer, which provides the database, and before the tab loads.
        QVERIFY(QCoro::waitFor(f->container->read(databaseProvider)->execute(QStringLiteral("DROP TABLE orders"))));
        f->signIn(testUser(QStringLiteral("owner")));
        f->makeWindow(1280, 1000);
        DashboardTab* tab = f->showHome(new DashboardTab(*f->container));
        QVERIFY(settle([&] { return label(tab, "dashboardError")->isVisible(); }));
        // Only the start is compared, since the database's own message follows it.
        QVERIFY(label(tab, "dashboardError")->text().startsWith(QStringLiteral("Gagal memuat dashboard: Offline data error: ")));
        tab->findChild<QPushButton*>(QStringLiteral("dashboardRetry"))->click();
        // Retry begins with the server again, not just with the local read that failed.
        QVERIFY(settle([&] { return f->server->requestsTo("GET", "/api/dashboard").size() == 2; }));
    }
};

// Widgets need a full QApplication, which this main creates. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestDashboardTab)
#include "tst_dashboard_tab.moc"
