// The reports screen: its tabs by the store's commission switch, the shared date chip, the sales
// recap's pages over local sales, the reload, the tax and product workbooks read back by openpyxl,
// and the commission payout e-mail sent once per press.

#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <clocale>
#include <ctime>

#include "core/database/app_database.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/app_paths.h"
#include "core/platform/connectivity.h"
#include "core/services/web_socket_service.h"
#include "core/platform/file_dialogs.h"
#include "core/widgets/snack_bar.h"
#include "features/dashboard/main_screen_fixture.h"
#include "features/reports/presentation/reports_screen.h"
#include "features/store/settings_test_host.h"
#include "support/demo_back_office.h"
#include "support/demo_client.h"
#include "support/python_workbook.h"
#include "support/taken_answers.h"
#include "support/till_sizes.h"

using reports::ReportsScreen;

namespace {

// Builds the signed-in user in two steps: testUser makes the base account, then its fields are
// copied out, the commission switch is set on the store, and a new User is made from the result.
// With hasStore false the commission argument has no effect, because the function returns before
// it is used.
User storeUser(bool commission, const QString& systemType = QStringLiteral("retail"), bool hasStore = true)
{
    TestUserOptions o;
    o.systemType = systemType;
    o.hasStore = hasStore;
    User base = testUser(QStringLiteral("owner"), o);
    // This return has to come before the store is touched: the lines below read through f.store,
    // which an account without a store cannot offer.
    if (!hasStore)
        return base;
    UserFields f = base.fields();
    auth::StoreFields s = f.store->fields();
    s.isCommissionEnabled = commission;
    f.store = auth::Store(s);
    return User(f);
}

// One sale as the back office lists it. The tax is a flat 1100 and the subtotal is whatever is
// left, so a total of 12100 gives 11000 + 1100. The time is 03:15 UTC, which is 10:15 on a Jakarta
// till. Tests that need other parts insert over these keys.
QJsonObject saleRow(const QString& id, const QJsonValue& status, double total)
{
    QJsonObject row{{"date", "2026-01-05T03:15:00Z"}, {"transaction_id", id}, {"subtotal", total - 1100},
                    {"tax_ppn", 1100}, {"total_amount", total}};
    // An undefined status leaves the key out altogether, which is different from sending null.
    // recapRows relies on this to show that a row without a status gets the paid pill.
    if (!status.isUndefined())
        row.insert("status", status);
    return row;
}

} // namespace

// Each test function, and each data row of one, runs against its own MainScreenFixture. Canned
// answers have to be registered on f->server before open() when the first look of the screen
// matters, because showing the screen already asks for the sales report. Tabs are addressed by
// index throughout: 0 sales recap, 1 products, 2 tax, 3 commission when there is one. What is
// asserted is the text on screen, the requests the server recorded and the paths handed to the
// file opener.
class TestReportsScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<MainScreenFixture> f;
    // One folder for the whole run, set as the documents directory in initTestCase. The exports
    // land in its "exports" subfolder, which cleanup empties between tests.
    QTemporaryDir documents;
    // Paths the exports passed to the system opener, in order of the presses. The opener is
    // replaced in open(), so no spreadsheet program is started and an empty list means that no
    // file was offered for opening.
    QStringList opened;
    // What the replaced opener answers. It can be changed in the middle of a test, after the
    // container exists.
    bool openerWorks = true;

    // The usual way into a test: container, sign-in, window, then the screen as the home page. The
    // order matters, since the screen is built on the container and reads the signed-in user from
    // it. Tests that sign in against the demo back office repeat these steps by hand with other
    // overrides.
    ReportsScreen* open(const User& user, int width = 1280)
    {
        // The lambda captures this and not the flag's value, so openerWorks is read at each
        // export. taxExportReadBack turns it off between two presses of the same button.
        f->makeContainer({fileOpenerProvider.overrideWithValue([this](const QString& path) {
            opened.append(path);
            return openerWorks;
        })});
        f->signIn(user);
        f->makeWindow(width, 900);
        return f->showHome(new ReportsScreen(*f->container));
    }
    // Runs one statement on the till's own database and blocks until its coroutine has finished,
    // so the rows are in place when the next line of the test runs. On an error the check marks
    // the test as failed with the database's text and returns to the caller.
    void exec(const QString& sql, database::SqlParams params = {})
    {
        const auto r = QCoro::waitFor(f->container->read(databaseProvider)->execute(sql, std::move(params)));
        QVERIFY2(r, r ? "" : qPrintable(r.error()));
    }
    // storeId none: a copy from before the till recorded the store.
    void order(qint64 id, double total, const QDateTime& at, const QString& status = QStringLiteral("paid"),
               std::optional<qint64> storeId = std::nullopt, qint64 branchId = 1)
    {
        exec(QStringLiteral("INSERT INTO orders (id, branch_id, total_amount, status, created_at, store_id, tax_ppn) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {id, branchId, total, status, at.toSecsSinceEpoch(),
              storeId ? database::SqlValue(*storeId) : database::SqlValue(), total / 11});
    }
    // Finds a widget by object name, but only one that can be seen. Several tabs use the same
    // names ("reportTable" is found on the sales, product and commission tabs), and a tab that is
    // not on top keeps its widgets as children of the screen, so a plain findChild could return
    // one from the wrong tab. The result is null until the tab has been filled, which is why
    // callers wait with settle first.
    template <class W = QLabel>
    W* shown(QWidget* in, const QString& name)
    {
        // isVisible is false as soon as one ancestor is hidden, so the widgets of the tabs behind
        // the current one are passed over here.
        for (W* w : in->findChildren<W*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    QString snack() const { return f->messenger->currentText(); }

private Q_SLOTS:
    // The zone is set before a single local time is made, because the periods, the row times and
    // the test clock are all worked out in local time. Jakarta is UTC+7 the whole year, which the
    // expected UTC limits in these tests count on.
    void initTestCase()
    {
        qputenv("TZ", "Asia/Jakarta");
        // Changing the variable alone need not reach the C library's idea of the zone; tzset makes
        // it read TZ again.
        tzset();
        QVERIFY(documents.isValid());
        setDocumentsDirectory(documents.path());
    }
    // The clock starts on 10 January 2026, so the default period is January 2026. The expected
    // workbook name with 20260101_20260131 and the sales placed on the first days of January all
    // follow from this date.
    void init()
    {
        f = std::make_unique<MainScreenFixture>();
        f->clock->setNow(QDateTime(QDate(2026, 1, 10), QTime(15, 0)));
        opened.clear();
        openerWorks = true;
    }
    // The fixture is taken down first and the exports folder after it. The folder has to go
    // because the tax workbook has the same name in every test that keeps January: a file left
    // behind would break the check in tabsReadAgainAfterASaleOrAReload that nothing was written.
    void cleanup()
    {
        f.reset();
        QDir(documents.filePath(QStringLiteral("exports"))).removeRecursively();
    }

    // The last row asks for commission on an account without a store. storeUser returns before the
    // switch is set, and the screen has to settle on three tabs.
    void tabsFollowTheCommissionSwitch_data()
    {
        QTest::addColumn<bool>("hasStore");
        QTest::addColumn<bool>("commission");
        QTest::addColumn<int>("tabs");
        QTest::newRow("commission on") << true << true << 4;
        QTest::newRow("commission off") << true << false << 3;
        QTest::newRow("no store") << false << true << 3;
    }
    // Whatever the row, index 2 must be the tax tab: the commission tab comes last, so its absence
    // does not shift the others and the fixed indexes used by the other tests hold.
    void tabsFollowTheCommissionSwitch()
    {
        QFETCH(bool, hasStore);
        QFETCH(bool, commission);
        QFETCH(int, tabs);
        ReportsScreen* screen = open(storeUser(commission, QStringLiteral("retail"), hasStore));
        QCOMPARE(screen->tabs()->count(), tabs);
        QCOMPARE(screen->tabs()->tabText(2), QStringLiteral("Laporan Pajak (Indonesia)"));
        QCOMPARE(screen->dateChip()->text(), QStringLiteral("Bulan Ini"));
        // The default period is the month, its last day included whole.
        QVERIFY(settle([&] { return !f->server->requestsTo("GET", "/api/reports/sales").isEmpty(); }));
        // January in Jakarta runs from 1 January 00:00 to 31 January 23:59:59.999. Seven hours
        // earlier in UTC that is 31 December 17:00 up to 31 January 16:59:59.999.
        const RecordedRequest sales = f->server->requestsTo("GET", "/api/reports/sales").first();
        QCOMPARE(sales.queryValue("start_date"), QStringLiteral("2025-12-31T17:00:00.000Z"));
        QCOMPARE(sales.queryValue("end_date"), QStringLiteral("2026-01-31T16:59:59.999Z"));
    }

    // With the server failing, 45 local sales page by 20; looking again asks the server again,
    // and its answer replaces the local figures.
    void localRecapPagesAndAsksAgain()
    {
        // The error answer is registered before open(), so the very first look already falls back
        // to the sales held on this till.
        f->server->on("GET", "/api/reports/sales", StandInAnswer::error(503, QStringLiteral("down")));
        ReportsScreen* screen = open(storeUser(false));
        // The sales are one minute apart and the number rises with the time: sale 1 is at 08:01
        // and sale 45 at 08:45. This makes the order of the rows on each page predictable.
        for (int i = 1; i <= 45; ++i)
            order(i, 1000, QDateTime(QDate(2026, 1, 2), QTime(8, 0)).addSecs(i * 60));
        // The newest sale of all, but still waiting to be synced. It must not count among the
        // local figures, so the pager below reads 45 and not 46.
        order(46, 5000, QDateTime(QDate(2026, 1, 3), QTime(8, 0)), QStringLiteral("pending_sync"));
        // The screen was opened before these rows were written, so its first look may have found
        // an empty table. The reload reads them.
        screen->reloadCurrent();
        QVERIFY(settle([&] { return shown(screen, "pageRange") != nullptr; }));
        QCOMPARE(shown(screen, "pageRange")->text(), QStringLiteral("1-20 dari 45"));
        QVERIFY(!shown<QToolButton>(screen, "prevPage")->isEnabled());
        shown<QToolButton>(screen, "nextPage")->click();
        // The label is looked up again on each try, and the null check is needed because there may
        // be no visible pager while the next page is being read.
        QVERIFY(settle([&] { return shown(screen, "pageRange") && shown(screen, "pageRange")->text() == "21-40 dari 45"; }));
        QCOMPARE(f->container->read(reports::reportPageProvider), 2);
        QVERIFY(shown<QToolButton>(screen, "prevPage")->isEnabled());
        f->screenshot(QStringLiteral("reports_sales_recap_local"));
        shown<QToolButton>(screen, "nextPage")->click();
        QVERIFY(settle([&] { return shown(screen, "pageRange") && shown(screen, "pageRange")->text() == "41-45 dari 45"; }));
        QVERIFY(!shown<QToolButton>(screen, "nextPage")->isEnabled());
        auto* table = shown<QTableWidget>(screen, "reportTable");
        // Newest first, so page 1 holds sales 45 to 26, page 2 holds 25 to 6 and page 3 starts
        // with sale 5.
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("LOC-5"));

        // The server is back: another look at the tab asks again.
        f->server->on("GET", "/api/reports/sales",
                      StandInAnswer{200, QJsonObject{{"data", QJsonArray{saleRow("TRX-SERVER-0001", "paid", 12100)}},
                                                     {"meta", QJsonObject{{"current_page", 3}, {"last_page", 3}, {"total", 41}}}}});
        // Counted just before the tab is left and shown again, so the check below can demand
        // exactly one more request and would also catch a look that asks twice.
        const int asked = int(f->server->requestsTo("GET", "/api/reports/sales").size());
        screen->tabs()->setCurrentIndex(2);
        screen->tabs()->setCurrentIndex(0);
        QVERIFY(settle([&] { return f->server->requestsTo("GET", "/api/reports/sales").size() == asked + 1; }));
        // The server records a request before its answer has been drawn, so the table needs a wait
        // of its own. The id "TRX-SERVER-0001" is longer than 8 characters and shows as
        // "TRX-SERV".
        QVERIFY(settle([&] {
            auto* t = shown<QTableWidget>(screen, "reportTable");
            return t && t->item(0, 1)->text() == QLatin1String("TRX-SERV");
        }));
        // A good answer stays: looking again asks nothing; the reload control asks again.
        screen->tabs()->setCurrentIndex(1);
        screen->tabs()->setCurrentIndex(0);
        // Runs the pending events once, so that a request started by the look just taken gets its
        // turn before the count is compared.
        QCoreApplication::processEvents();
        QCOMPARE(f->server->requestsTo("GET", "/api/reports/sales").size(), asked + 1);
        screen->findChild<QToolButton*>(QStringLiteral("reportsReload"))->click();
        QVERIFY(settle([&] { return f->server->requestsTo("GET", "/api/reports/sales").size() == asked + 2; }));
    }

    // Figures follow the day: a sale made on this till, or a reload, makes every tab read its
    // report again when it is next shown; a tab looked at again without either asks nothing.
    void tabsReadAgainAfterASaleOrAReload()
    {
        // Makes a tax answer where the net equals the gross and both taxes are zero. The details
        // are what the export has to write, so an empty array stands for a report with nothing in
        // it.
        const auto taxAnswer = [](double gross, const QJsonArray& details) {
            return StandInAnswer{200, QJsonObject{{"summary", QJsonObject{{"gross_sales", gross}, {"total_ppn", 0}, {"total_pb1", 0},
                                                                          {"total_net", gross}}},
                                                  {"details", details}, {"transactions", QJsonArray{}}}};
        };
        f->server->on("GET", "/api/reports/tax", taxAnswer(0, {}));
        f->server->on("GET", "/api/reports/product-sales", StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}}});
        ReportsScreen* screen = open(storeUser(false));
        const auto asked = [&](const char* path) { return int(f->server->requestsTo("GET", QString::fromLatin1(path)).size()); };
        screen->tabs()->setCurrentIndex(2);
        QVERIFY(settle([&] { return shown(screen, "taxGrossCardValue") != nullptr; }));
        QCOMPARE(shown(screen, "taxGrossCardValue")->text(), QStringLiteral("Rp 0"));
        // Nothing to write: said so, and no file of headers alone.
        shown<QPushButton>(screen, "taxExport")->click();
        // The message alone would not prove that nothing was written, so the opener's list and the
        // file on disk are checked as well.
        QVERIFY(settle([&] { return snack().startsWith(QStringLiteral("Tidak ada yang diekspor")); }));
        QVERIFY(opened.isEmpty());
        QVERIFY(!QFile::exists(documents.filePath(QStringLiteral("exports/tax_report_20260101_20260131.xlsx"))));
        screen->tabs()->setCurrentIndex(1);
        QVERIFY(settle([&] { return asked("/api/reports/product-sales") == 1; }));
        screen->tabs()->setCurrentIndex(0);
        // The three counts are the starting point for everything that follows. They are taken
        // after each tab has been shown once, so a later increase can only come from a new read.
        const int tax = asked("/api/reports/tax");
        const int sales = asked("/api/reports/sales");
        const int products = asked("/api/reports/product-sales");

        // Looked at again: nothing new is asked.
        screen->tabs()->setCurrentIndex(2);
        screen->tabs()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QCOMPARE(asked("/api/reports/tax"), tax);

        // A sale on this till: the tax tab reads its figures again when shown, and its export
        // writes the figures read.
        f->server->on("GET", "/api/reports/tax",
                      taxAnswer(25000, QJsonArray{QJsonObject{{"branch_name", "Pusat"}, {"total_dpp", 25000}, {"total_net", 25000}}}));
        // The sale is a plain insert into the orders table while the sales tab is on top. The tax
        // tab has to notice it without any call from the test and read once more when it is next
        // shown.
        order(1, 25000, QDateTime(QDate(2026, 1, 10), QTime(14, 0)));
        screen->tabs()->setCurrentIndex(2);
        QVERIFY(settle([&] { return asked("/api/reports/tax") == tax + 1; }));
        QVERIFY(settle([&] { return shown(screen, "taxGrossCardValue") && shown(screen, "taxGrossCardValue")->text() == "Rp 25.000"; }));
        shown<QPushButton>(screen, "taxExport")->click();
        // There is no wait between the press and this check: the export is expected to have
        // written the file and called the opener by the time click() returns.
        QCOMPARE(opened, QStringList{documents.filePath(QStringLiteral("exports/tax_report_20260101_20260131.xlsx"))});

        // The reload on one tab reloads them all: this one now, the others when shown.
        screen->findChild<QToolButton*>(QStringLiteral("reportsReload"))->click();
        QVERIFY(settle([&] { return asked("/api/reports/tax") == tax + 2; }));
        // The product tab is hidden at this point, so the reload must only have marked it. Its
        // request goes out when it is shown two lines further down.
        QCOMPARE(asked("/api/reports/product-sales"), products);
        screen->tabs()->setCurrentIndex(1);
        QVERIFY(settle([&] { return asked("/api/reports/product-sales") == products + 1; }));
        screen->tabs()->setCurrentIndex(0);
        // Only "more than before" is demanded here, because the sale above was written with this
        // tab on screen and may already have made it read again.
        QVERIFY(settle([&] { return asked("/api/reports/sales") > sales; }));
    }

    // A sale or a void made on another till of the branch reaches this one as an order frame of
    // its open order socket: the tax tab, shown again, reads the day as it now stands. A frame of
    // another kind (a price change) moves nothing.
    void anotherTillsSaleOrVoidIsReadAgain()
    {
        f->server->enableDemoData();
        f->clock->setNow(QDateTime::currentDateTime());  // the demo stamps its sales with the real time
        // A second client that talks to the server directly, outside the container. It plays the
        // other till, so its sales never touch this till's database.
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        const auto signIn = [&](const char* name, const char* password) {
            return demoRequest(client, "POST", "/auth/login", {}, QJsonObject{{"username", name}, {"password", password}}).object();
        };
        const QJsonObject owner = signIn("owner", "owner123");
        const QString kasir = signIn("kasir", "kasir123").value("token").toString();
        // One take-away sale of a single product. The key becomes the client_order_id, so each
        // call in a test needs a key of its own to count as a new sale.
        const auto sell = [&](const QString& key) {
            return demoRequest(client, "POST", "/orders", kasir,
                               QJsonObject{{"items", QJsonArray{QJsonObject{{"product_id", 1}, {"quantity", 1}}}},
                                           {"order_type", "take_away"},
                                           {"payments", QJsonArray{QJsonObject{{"payment_method_id", 1}, {"amount", 100000},
                                                                               {"cash_received", 100000}, {"change", 0}}}},
                                           {"client_order_id", key}});
        };
        // The first sale is made before the screen exists, so the tax figure starts above zero and
        // the void at the end has a known amount to fall back to.
        QCOMPARE(sell("other-till-1").status, 201);

        // Connectivity and app lifecycle are replaced by fakes, so the state of the machine
        // running the test has no say in whether the socket connects. The file opener is left
        // alone, as nothing is exported here.
        f->makeContainer({connectivityProvider.overrideWithValue(std::make_shared<FakeConnectivityMonitor>()),
                          appLifecycleProvider.overrideWithValue(std::make_shared<FakeAppLifecycle>())});
        const Result<User> user = User::fromJson(owner.value("user").toObject());
        // The sale frames travel per branch, so an account without a branch would make the rest of
        // the test meaningless.
        QVERIFY(user && user->branchId());
        f->signIn(*user, owner.value("token").toString());
        f->makeWindow(1280, 900);
        ReportsScreen* screen = f->showHome(new ReportsScreen(*f->container));
        auto socket = f->container->read(webSocketServiceProvider(QStringLiteral("/ws/kitchen")));
        // The socket connects for real, hence the long limit. A frame sent before it is open would
        // be lost, and the test would wait for something that cannot come.
        QTRY_VERIFY_WITH_TIMEOUT(socket->isOpen(), 10000);
        const auto asked = [&] { return int(f->server->requestsTo("GET", "/api/reports/tax").size()); };
        // Gives an empty text while the card is not on screen, so "not loaded yet" and a real
        // amount can be told apart. This is why the waits below also ask for a text that is not
        // empty.
        const auto gross = [&] {
            QLabel* value = shown(screen, "taxGrossCardValue");
            return value ? value->text() : QString();
        };
        // Going through tab 0 is necessary: setting the index that is already current changes
        // nothing in a QTabWidget, so it would not count as a new look.
        const auto showTaxAgain = [&] {
            screen->tabs()->setCurrentIndex(0);
            screen->tabs()->setCurrentIndex(2);
        };
        screen->tabs()->setCurrentIndex(2);
        QTRY_VERIFY(!gross().isEmpty());
        const QString oneSale = gross();
        QVERIFY(oneSale != QStringLiteral("Rp 0"));

        // A price change elsewhere: the tax figures are not read again.
        const int before = asked();
        // The spy shows that the frame really arrived at this till. Without it the unchanged count
        // below would also be found when the frame had simply not come in yet.
        QSignalSpy frames(socket.get(), &WebSocketService::messageReceived);
        f->server->sendToSockets(QStringLiteral("/ws/kitchen"), QJsonObject{{"type", "price_update"}});
        QTRY_VERIFY(!frames.isEmpty());
        showTaxAgain();
        QCoreApplication::processEvents();
        QCOMPARE(asked(), before);

        // A second sale at the other till.
        frames.clear();
        // The server's transaction_id is kept because the void further down addresses the sale by
        // it.
        const QString second = sell("other-till-2").object().value("transaction_id").toString();
        QVERIFY(!second.isEmpty());
        QTRY_VERIFY(!frames.isEmpty());
        showTaxAgain();
        QTRY_COMPARE(asked(), before + 1);
        // The amounts depend on the demo catalogue, so they are compared with each other and not
        // with a fixed text.
        QTRY_VERIFY(gross() != oneSale && !gross().isEmpty());
        const QString twoSales = gross();

        // The owner voids it on another till: back to the one sale.
        frames.clear();
        // The void is sent by the separate client as well. This till learns of it only through the
        // socket, just like the sale.
        QCOMPARE(demoRequest(client, "POST", "/orders/" + second + "/void", signIn("owner", "owner123").value("token").toString()).status,
                 200);
        QTRY_VERIFY(!frames.isEmpty());
        showTaxAgain();
        QTRY_COMPARE(asked(), before + 2);
        // Comparing with the text seen after the first sale shows that the voided amount was taken
        // off again, and not merely that some number changed.
        QTRY_COMPARE(gross(), oneSale);
        QVERIFY(twoSales != oneSale);
    }

    // The tab on screen reads again without being looked at anew: at once for a sale its branch's
    // socket announces, within a minute for a sale at a branch no socket of this till hears.
    void theTabOnScreenFollowsSalesOfEveryBranch()
    {
        f->server->enableDemoData();
        f->clock->setNow(QDateTime::currentDateTime());
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        const auto signIn = [&](const char* name, const char* password) {
            return demoRequest(client, "POST", "/auth/login", {}, QJsonObject{{"username", name}, {"password", password}}).object();
        };
        const QJsonObject owner = signIn("owner", "owner123");
        // The token decides who sells, and with it the branch the sale belongs to. That is how the
        // same helper serves both the branch this socket listens to and one it does not.
        const auto sell = [&](const QString& token, const QString& key) {
            return demoRequest(client, "POST", "/orders", token,
                               QJsonObject{{"items", QJsonArray{QJsonObject{{"product_id", 1}, {"quantity", 1}}}},
                                           {"order_type", "take_away"},
                                           {"payments", QJsonArray{QJsonObject{{"payment_method_id", 1}, {"amount", 100000},
                                                                               {"cash_received", 100000}, {"change", 0}}}},
                                           {"client_order_id", key}})
                .status;
        };
        f->makeContainer({connectivityProvider.overrideWithValue(std::make_shared<FakeConnectivityMonitor>()),
                          appLifecycleProvider.overrideWithValue(std::make_shared<FakeAppLifecycle>())});
        const Result<User> user = User::fromJson(owner.value("user").toObject());
        QVERIFY(user && user->branchId());
        f->signIn(*user, owner.value("token").toString());
        f->makeWindow(1280, 900);
        ReportsScreen* screen = f->showHome(new ReportsScreen(*f->container));
        auto socket = f->container->read(webSocketServiceProvider(QStringLiteral("/ws/kitchen")));
        QTRY_VERIFY_WITH_TIMEOUT(socket->isOpen(), 10000);
        const auto asked = [&] { return int(f->server->requestsTo("GET", "/api/reports/tax").size()); };
        const auto gross = [&] {
            QLabel* value = shown(screen, "taxGrossCardValue");
            return value ? value->text() : QString();
        };
        screen->tabs()->setCurrentIndex(2);
        QTRY_VERIFY(!gross().isEmpty());
        // Whatever the tab shows before the sales, kept as text so that the first change can be
        // recognised.
        const QString none = gross();

        // This branch's other till: its socket's frame.
        QSignalSpy frames(socket.get(), &WebSocketService::messageReceived);
        QCOMPARE(sell(signIn("kasir", "kasir123").value("token").toString(), "shop-1"), 201);
        QTRY_VERIFY(!frames.isEmpty());
        // The tab is not touched between the sale and this wait: the new figure has to appear by
        // itself.
        QTRY_VERIFY(gross() != none && !gross().isEmpty());
        const QString one = gross();
        // Counted only after the new figure is on screen, so the read caused by the frame is
        // already included and the checks below start from a quiet state.
        const int afterShop = asked();

        // The restaurant: no frame reaches this till; a minute on, the figures are read again.
        QCOMPARE(sell(signIn("resto", "resto123").value("token").toString(), "resto-1"), 201);
        QCoreApplication::processEvents();
        QCOMPARE(asked(), afterShop);
        // The periodic read runs on the fixture's clock. Moving that clock by one full interval
        // sets it off at once, and the test does not have to sit out a real minute.
        f->clock->advance(ReportsScreen::kRereadMs);
        QTRY_COMPARE(asked(), afterShop + 1);
        QTRY_VERIFY(gross() != one && !gross().isEmpty());

        // Away from the screen nothing is read; back on it the tab is read again.
        screen->hide();
        // Three intervals pass while the screen is hidden. Had the periodic read gone on, the
        // count below would have grown.
        f->clock->advance(ReportsScreen::kRereadMs * 3);
        QCoreApplication::processEvents();
        QCOMPARE(asked(), afterShop + 1);
    }

    // Picking 3-9 January names the chip, goes back to page 1 and asks for those days.
    void pickingARange()
    {
        ReportsScreen* screen = open(storeUser(false));
        // Starts from page 3 so that the return to page 1 can be seen. From page 1 the check on
        // the provider would pass even if picking a range did nothing to the page.
        setState(*f->container, reports::reportPageProvider, 3);
        screen->dateChip()->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        modalDialog()->findChild<QDateEdit*>(QStringLiteral("rangeFrom"))->setDate(QDate(2026, 1, 3));
        modalDialog()->findChild<QDateEdit*>(QStringLiteral("rangeTo"))->setDate(QDate(2026, 1, 9));
        modalDialog()->accept();
        QVERIFY(settle([&] { return screen->dateChip()->text() == QLatin1String("03 Jan - 09 Jan"); }));
        QCOMPARE(f->container->read(reports::reportPageProvider), 1);
        // The ask for page 3 may still be on its way on another connection, so the range's ask
        // need not reach the server last.
        const auto rangeAsk = [&]() -> std::optional<RecordedRequest> {
            for (const RecordedRequest& r : f->server->requestsTo("GET", "/api/reports/sales"))
                if (r.queryValue("start_date") == QLatin1String("2026-01-02T17:00:00.000Z"))
                    return r;
            return std::nullopt;
        };
        // When the request does not turn up, the queries that did arrive go into the failure text,
        // as a plain failed wait would not show what was asked instead.
        if (!settle([&] { return rangeAsk().has_value(); })) {
            QStringList seen;
            for (const RecordedRequest& r : f->server->requestsTo("GET", "/api/reports/sales"))
                seen.append(r.query.toString());
            QFAIL(qPrintable(QStringLiteral("no ask for the picked days; asked: ") + seen.join(QStringLiteral(", "))));
        }
        QCOMPARE(rangeAsk()->queryValue("end_date"), QStringLiteral("2026-01-09T16:59:59.999Z"));
        QCOMPARE(rangeAsk()->queryValue("page"), QStringLiteral("1"));
        // A dismissed picker changes nothing.
        screen->dateChip()->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        // Rejecting must leave the dates chosen earlier in place, so the chip is compared with the
        // picked range and not with the default month.
        modalDialog()->reject();
        QCoreApplication::processEvents();
        QCOMPARE(screen->dateChip()->text(), QStringLiteral("03 Jan - 09 Jan"));
    }

    // Short ids whole, long ones cut to 8 and upper-cased; times in the till's zone; status pills;
    // a count of 12.0 reads 12.
    void recapRows()
    {
        // This row has no status, which the pills below expect to read as paid. It also carries a
        // date of its own to test the change of day between UTC and Jakarta.
        QJsonObject december = saleRow("TRX-9", QJsonValue::Undefined, 2000);
        // 06:30 in Jakarta, still the 16th in UTC.
        december.insert("date", "2025-12-16T23:30:00Z");
        const QJsonArray rows{saleRow("LOC-17", "paid", 12100), saleRow("3f2b8c1e-0000-4000-8000-000000000000", "pending_sync", 5000),
                              december};
        // The summary deliberately disagrees with the rows: it counts 12 transactions while 3 rows
        // are sent. The card must show the server's count, and the pager the total from meta.
        f->server->on("GET", "/api/reports/sales",
                      StandInAnswer{200, QJsonObject{{"data", rows},
                                                     {"meta", QJsonObject{{"total", 3}}},
                                                     {"summary", QJsonObject{{"total_gross_sales", 19100}, {"total_net_sales", 17000},
                                                                             {"transaction_count", 12.0}}}}});
        ReportsScreen* screen = open(storeUser(false));
        QVERIFY(settle([&] { return shown<QTableWidget>(screen, "reportTable") != nullptr; }));
        auto* table = shown<QTableWidget>(screen, "reportTable");
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("LOC-17"));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("3F2B8C1E"));
        // In the till's zone (Jakarta), whatever zone the back office wrote; English month
        // abbreviations in both languages.
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("05 Jan\n10:15"));
        QCOMPARE(table->item(2, 0)->text(), QStringLiteral("17 Dec\n06:30"));
        QCOMPARE(table->item(0, 5)->text(), QStringLiteral("Rp 1.100"));
        QStringList pills;
        for (int r = 0; r < 3; ++r) {
            // The status is drawn as a widget set into the cell, so it is reached through
            // cellWidget and not through the item's text. The "paid" property is what separates
            // the green pill from the grey one.
            auto* pill = table->cellWidget(r, 8)->findChild<QLabel*>(QStringLiteral("statusPill"));
            pills << pill->text() + (pill->property("paid").toBool() ? "/green" : "/grey");
        }
        QCOMPARE(pills, (QStringList{"PAID/green", "PENDING_SYNC/grey", "PAID/green"}));
        QCOMPARE(shown(screen, "transactionCountCardValue")->text(), QStringLiteral("12"));
        QCOMPARE(shown(screen, "grossSalesCardValue")->text(), QStringLiteral("Rp 19.100"));
        QCOMPARE(shown(screen, "pageRange")->text(), QStringLiteral("1-3 dari 3"));

        // An empty page says so, without figures or paging.
        f->server->on("GET", "/api/reports/sales", StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}}});
        screen->reloadCurrent();
        QVERIFY(settle([&] { return shown(screen, "reportEmpty") != nullptr; }));
        QCOMPARE(shown(screen, "reportEmpty")->text(), QStringLiteral("Data tidak ditemukan"));
        QVERIFY(!shown(screen, "pageRange"));
    }

    // Each row adds up across: subtotal, discounts, fee, taxes and the cash rounding give the total,
    // also where cells of fractions of a rupiah are each rounded to the rupiah.
    void recapRowsFoot()
    {
        // The values below replace those from saleRow and add up exactly: 50000 - 1250 + 2000 +
        // 5000 - 50 = 55700. The single tax column has to show the PB1 although the PPN is zero.
        QJsonObject promoted = saleRow("TRX-1", "paid", 55700);
        for (const auto& [key, value] : {std::pair{"subtotal", 50000.0}, std::pair{"promotion_discount", 1250.0},
                                         std::pair{"service_fee", 2000.0}, std::pair{"tax_pb1", 5000.0},
                                         std::pair{"tax_ppn", 0.0}, std::pair{"rounding_adjustment", -50.0}})
            promoted.insert(key, value);
        // 4.575 less 10 % (457,5) is 4.117,5, paid as 4.100: -17,5 of rounding.
        QJsonObject member = saleRow("TRX-2", "paid", 4100);
        for (const auto& [key, value] : {std::pair{"subtotal", 4575.0}, std::pair{"membership_discount", 457.5},
                                         std::pair{"tax_ppn", 0.0}, std::pair{"rounding_adjustment", -17.5}})
            member.insert(key, value);
        f->server->on("GET", "/api/reports/sales",
                      StandInAnswer{200, QJsonObject{{"data", QJsonArray{promoted, member}}, {"meta", QJsonObject{{"total", 2}}}}});
        ReportsScreen* screen = open(storeUser(false));
        QVERIFY(settle([&] { return shown<QTableWidget>(screen, "reportTable") != nullptr; }));
        auto* table = shown<QTableWidget>(screen, "reportTable");
        QStringList headers;
        for (int c = 0; c < table->columnCount(); ++c)
            headers << table->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, (QStringList{"Tanggal", "ID Trx", "Subtotal", "Diskon", "Biaya Layan", "Pajak", "Pembulatan", "Total",
                                       "Status"}));
        // Columns 2 to 7 are the money columns, from the subtotal to the total. Date, id and
        // status are left out because they take no part in the sum.
        const auto cells = [table](int r) {
            QStringList out;
            for (int c = 2; c <= 7; ++c)
                out << table->item(r, c)->text();
            return out;
        };
        QCOMPARE(cells(0), (QStringList{"Rp 50.000", "-Rp 1.250", "Rp 2.000", "Rp 5.000", "-Rp 50", "Rp 55.700"}));
        // The discount of 457,5 shows as 458. If the rounding of -17,5 were rounded the same way
        // to -18, the row would give 4575 - 458 - 18 = 4099. It shows -17 instead, so that the
        // visible cells meet the total: 4575 - 458 - 17 = 4100.
        QCOMPARE(cells(1), (QStringList{"Rp 4.575", "-Rp 458", "Rp 0", "Rp 0", "-Rp 17", "Rp 4.100"}));
    }

    // The tax workbook: Summary and Transactions sheets under the branch label of the store,
    // replaced when written again, and a message saying where it went.
    void taxExportReadBack()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        // The branch name starts with an equals sign and has to come back unchanged as text. The
        // transaction has no PB1 and no order type, and the expected rows show the difference: a
        // missing amount becomes 0, a missing text an empty cell.
        const QJsonObject tax{
            {"summary", QJsonObject{{"gross_sales", 10000}, {"total_ppn", 1100}, {"total_pb1", 1000}, {"total_net", 10000}}},
            {"details", QJsonArray{QJsonObject{{"branch_name", "=Kedai 1"}, {"total_dpp", 10000}, {"total_ppn", 1100},
                                               {"total_pb1", 1000}, {"total_service", 500}, {"total_net", 12600}}}},
            {"transactions", QJsonArray{QJsonObject{{"date", "2026-01-05T03:15:00Z"}, {"transaction_id", "TRX-1"},
                                                    {"branch_name", "Kedai 1"}, {"subtotal", 10000}, {"service_fee", 500},
                                                    {"tax_ppn", 1100}, {"total_amount", 12600}, {"status", "paid"}}}}};
        f->server->on("GET", "/api/reports/tax", StandInAnswer{200, tax});
        // The system type decides the word for a branch. For a food court the headers in the
        // workbook must read "Tenant".
        ReportsScreen* screen = open(storeUser(false, QStringLiteral("food_court")));
        screen->tabs()->setCurrentIndex(2);
        QVERIFY(settle([&] { return shown(screen, "taxNetCardValue") != nullptr; }));
        QCOMPARE(shown(screen, "taxGrossCardValue")->text(), QStringLiteral("Rp 10.000"));
        QCOMPARE(shown(screen, "taxPb1CardValue")->text(), QStringLiteral("Rp 1.000"));
        f->screenshot(QStringLiteral("reports_tax"));
        shown<QPushButton>(screen, "taxExport")->click();
        const QString path = documents.filePath(QStringLiteral("exports/tax_report_20260101_20260131.xlsx"));
        QCOMPARE(opened, QStringList{path});
        QCOMPARE(snack(), QStringLiteral("Exported & Opened: ") + path);

        // Each sheet is printed row by row as Python lists. Numbers appear without quotes and
        // empty cells as None, so the comparison also shows whether an amount was stored as a
        // number or as text.
        const PythonRun read = runPython(QStringLiteral(R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(wb.sheetnames)
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        print(list(row))
)PY"), {path});
        QVERIFY2(read.ok, read.err.constData());
        QCOMPARE(QString::fromUtf8(read.out).trimmed().split('\n'),
                 (QStringList{
                     "['Summary', 'Transactions']",
                     "['Tenant', 'Penjualan Kotor (DPP)', 'PPN', 'PB1', 'Biaya Layanan', 'Pendapatan Bersih']",
                     "['=Kedai 1', 10000, 1100, 1000, 500, 12600]",
                     "['Tanggal', 'ID Transaksi', 'Tenant', 'Tipe Pesanan', 'Penjualan Kotor (DPP)', 'Biaya Layanan', 'PB1', "
                     "'PPN', 'Total Pembayaran', 'Status']",
                     "['2026-01-05T03:15:00Z', 'TRX-1', 'Kedai 1', None, 10000, 500, 0, 1100, 12600, 'paid']",
                 }));

        // Again, with the system unable to open it: the same file, and the message says so.
        openerWorks = false;
        // The first file is removed, so that finding one at this path after the second press
        // proves it was written anew. The opener's refusal must not cost the user the file.
        QFile::remove(path);
        shown<QPushButton>(screen, "taxExport")->click();
        QVERIFY(QFile::exists(path));
        QVERIFY(snack().startsWith(QStringLiteral("Exported to: ") + path + QStringLiteral("\nFailed to open: ")));
    }

    // Amounts that are not round stay the numbers the report holds whatever the process locale:
    // under id_ID the C library writes a decimal comma, which no program reads back.
    void taxExportAmountsUnderCommaLocale()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        // Copied into a QByteArray because the pointer returned by setlocale may be overwritten by
        // the next call, which comes on the following line.
        const QByteArray before = setlocale(LC_NUMERIC, nullptr);
        if (!setlocale(LC_NUMERIC, "id_ID.UTF-8"))
            QSKIP("the id_ID.UTF-8 locale is not installed");
        // Restores the locale on every way out, including a failed check that returns early. The
        // setting belongs to the whole process and would otherwise carry over into the tests that
        // follow. The skip above needs no restoring, since a setlocale call that fails changes
        // nothing.
        const auto restore = qScopeGuard([&before] { setlocale(LC_NUMERIC, before.constData()); });
        // The amounts cover a half, a negative, large numbers with a fraction, and 0.1 + 0.2,
        // which as a double is 0.30000000000000004 and is expected back as 0.3. The name checks
        // that accents and Chinese characters survive the same trip.
        const QJsonObject tax{
            {"summary", QJsonObject{{"gross_sales", 13337.5}}},
            {"details", QJsonArray{QJsonObject{{"branch_name", "Kedai é 中文"}, {"total_dpp", 13337.5}, {"total_ppn", 0.1 + 0.2},
                                               {"total_pb1", -2500.25}, {"total_service", 1234567890.5}, {"total_net", 1e12 + 0.5}}}},
            {"transactions", QJsonArray{}}};
        f->server->on("GET", "/api/reports/tax", StandInAnswer{200, tax});
        ReportsScreen* screen = open(storeUser(false));
        screen->tabs()->setCurrentIndex(2);
        QVERIFY(settle([&] { return shown<QPushButton>(screen, "taxExport") != nullptr; }));
        // The card rounds 13337,5 up to the whole rupiah, while the workbook below must keep the
        // half.
        QCOMPARE(shown(screen, "taxGrossCardValue")->text(), QStringLiteral("Rp 13.338"));
        shown<QPushButton>(screen, "taxExport")->click();
        QCOMPARE(opened.size(), 1);
        // Reading from row 2 skips the headers, and as there are no transactions the second sheet
        // adds nothing. The whole output is therefore the one details row.
        const PythonRun read = runPython(QStringLiteral(R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for row in ws.iter_rows(min_row=2, values_only=True):
        print(repr(list(row)))
)PY"), {opened.first()});
        QVERIFY2(read.ok, read.err.constData());
        QCOMPARE(QString::fromUtf8(read.out).trimmed(),
                 QStringLiteral("['Kedai é 中文', 13337.5, 0.3, -2500.25, 1234567890.5, 1000000000000.5]"));
    }

    // A failure to write says why.
    void exportFailureIsReported()
    {
        QTemporaryDir other;
        // An ordinary file takes the name that the exports folder needs. The folder then cannot be
        // created, which makes the write fail without depending on file permissions.
        QFile blocker(other.filePath(QStringLiteral("exports")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        setDocumentsDirectory(other.path());
        f->server->on("GET", "/api/reports/tax",
                      StandInAnswer{200, QJsonObject{{"summary", QJsonObject{}},
                                                     {"details", QJsonArray{QJsonObject{{"branch_name", "Pusat"}, {"total_dpp", 1}}}}}});
        ReportsScreen* screen = open(storeUser(false));
        screen->tabs()->setCurrentIndex(2);
        QVERIFY(settle([&] { return shown<QPushButton>(screen, "taxExport") != nullptr; }));
        shown<QPushButton>(screen, "taxExport")->click();
        // Put back before the checks below, because a failing check leaves the function at once
        // and the tests after it would then export into a folder that no longer exists.
        setDocumentsDirectory(documents.path());
        QVERIFY2(snack().startsWith(QStringLiteral("Ekspor gagal: ")), qPrintable(snack()));
        QVERIFY(opened.isEmpty());
    }

    // Products: "-" for a missing SKU on screen and an empty cell in the workbook, quantities as
    // received; each export its own file and its own message; no export on a narrow screen.
    void productSales()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        // The second product has no SKU and a quantity of 2.5, so the missing text and the
        // fractional amount are both tested on screen and in the workbook.
        const QJsonArray products{
            QJsonObject{{"product_name", "Kopi Susu"}, {"product_sku", "KS-1"}, {"total_quantity", 3}, {"average_price", 18000},
                        {"total_revenue", 54000}},
            QJsonObject{{"product_name", "Gula Aren"}, {"total_quantity", 2.5}, {"average_price", 4000}, {"total_revenue", 10000}}};
        f->server->on("GET", "/api/reports/product-sales", StandInAnswer{200, QJsonObject{{"data", products}}});
        ReportsScreen* screen = open(storeUser(false));
        screen->tabs()->setCurrentIndex(1);
        QVERIFY(settle([&] { return shown<QPushButton>(screen, "productExport") != nullptr; }));
        auto* table = shown<QTableWidget>(screen, "reportTable");
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("-"));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("3"));
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("2.5"));
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("Rp 54.000"));
        f->screenshot(QStringLiteral("reports_product_sales"));
        // Two presses in a row at the same millisecond of the test clock. The name is built from
        // that millisecond, as the check further down shows, so the second export needs something
        // more to avoid writing over the first.
        shown<QPushButton>(screen, "productExport")->click();
        shown<QPushButton>(screen, "productExport")->click();
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened[0] != opened[1]);
        // The message must name the second file, the one written last.
        QCOMPARE(snack(), QStringLiteral("Exported & Opened: ") + opened[1]);
        QVERIFY(opened[0].endsWith(QStringLiteral("/exports/product_sales_%1.xlsx").arg(f->clock->msSinceEpoch())));
        const PythonRun read = runPython(QStringLiteral(R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(wb.sheetnames)
for row in wb.active.iter_rows(values_only=True):
    print(list(row))
)PY"), {opened[0]});
        QVERIFY2(read.ok, read.err.constData());
        // The dash is only for the screen: the missing SKU is an empty cell in the workbook.
        // Quantities and prices come back as numbers.
        QCOMPARE(QString::fromUtf8(read.out).trimmed().split('\n'),
                 (QStringList{"['Product Sales']",
                              "['Nama Produk', 'SKU', 'Jml Terjual', 'Harga Rata-rata', 'Total Pendapatan']",
                              "['Kopi Susu', 'KS-1', 3, 18000, 54000]", "['Gula Aren', None, 2.5, 4000, 10000]"}));

        // At 900 pixels the table gives way to the mobile list, where SKU and quantity share one
        // subtitle line and the export button is gone.
        f->resize(900, 900);
        QVERIFY(settle([&] { return shown(screen, "productSubtitle") != nullptr; }));
        QVERIFY(!shown<QPushButton>(screen, "productExport"));
        QCOMPARE(shown(screen, "productSubtitle")->text(), QStringLiteral("Jml Terjual: 3 | SKU: KS-1"));
    }

    // At a till's window long product and branch names are cut with "…", whole on hover, and
    // never push the amounts out of sight.
    void longNamesAtTillSize_data()
    {
        // Each row supplies one window size, and the test below runs once for each of them with a
        // fresh fixture.
        addTillSizeRows("window");
    }
    // Works through three places in one window: the product list, the commission table and the
    // payout confirmation. The commission switch must be on, or tab 3 would not exist.
    void longNamesAtTillSize()
    {
        QFETCH(QSize, window);
        const QString name = QStringLiteral("Kopi Susu Gula Aren Ekstra Besar dengan Topping Keju, Boba dan Jeli Kelapa "
                                            "Spesial Edisi Musim Hujan Tahun Baru untuk Pelanggan Setia Cabang Pusat");
        const QString email = QStringLiteral("keuangan.cabang.pusat.mall.taman.anggrek.lantai.dasar@kopisusugulaaren.co.id");
        f->server->on("GET", "/api/reports/product-sales",
                      StandInAnswer{200, QJsonObject{{"data", QJsonArray{QJsonObject{{"product_name", name}, {"product_sku", "KS-1"},
                                                                                  {"total_quantity", 2.5}, {"average_price", 13337.5},
                                                                                  {"total_revenue", -13337.5}}}}}});
        f->server->on("GET", "/api/reports/commission",
                      StandInAnswer{200, QJsonObject{{"data", QJsonArray{QJsonObject{{"branch_id", 4}, {"branch_name", name},
                                                                                  {"branch_email", email},
                                                                                  {"total_gross_sales", 1000000}, {"total_commission", 100000},
                                                                                  {"payout_amount", 100000}}}}}});
        ReportsScreen* screen = open(storeUser(true), window.width());
        // open() always uses a height of 900, so the window is brought to the full size of the
        // data row here.
        f->resize(window.width(), window.height());
        screen->tabs()->setCurrentIndex(1);
        QVERIFY(settle([&] { return shown(screen, "productSubtitle") != nullptr; }));
        // Lets the pending layout events run first, as the widths and the cut texts are only right
        // once the layout has been applied.
        QCoreApplication::processEvents();
        f->screenshot(QStringLiteral("reports_product_sales_long_%1x%2").arg(window.width()).arg(window.height()));
        auto* area = shown<QScrollArea>(screen, "productsMobile");
        QVERIFY(area);
        // If the content were wider than its viewport, the amounts at the right edge would lie
        // outside the visible part.
        QVERIFY(area->widget()->width() <= area->viewport()->width());
        QLabel* product = nullptr;
        // The label is searched by the start of its text, because what it holds is the shortened
        // name. The full name is only in its tooltip.
        for (QLabel* l : area->widget()->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("Kopi Susu")))
                product = l;
        QVERIFY(product);
        QVERIFY2(product->text().endsWith(QStringLiteral("…")), qPrintable(product->text()));
        QCOMPARE(product->toolTip(), name);
        QCOMPARE(shown(screen, "productSubtitle")->text(), QStringLiteral("Jml Terjual: 2.5 | SKU: KS-1"));
        QLabel* revenue = nullptr;
        // Halves are rounded away from zero for negative amounts too, so -13337,5 reads -Rp
        // 13.338. The minus stands before the currency.
        for (QLabel* l : area->widget()->findChildren<QLabel*>())
            if (l->text() == QLatin1String("-Rp 13.338"))
                revenue = l;
        QVERIFY(revenue);
        // The label's right edge is converted to the viewport's coordinates, which shows whether
        // the amount can really be seen and not just whether the label exists.
        QVERIFY(revenue->mapTo(area->viewport(), QPoint(revenue->width(), 0)).x() <= area->viewport()->width());

        screen->tabs()->setCurrentIndex(3);
        QVERIFY(settle([&] { return shown<QTableWidget>(screen, "reportTable") != nullptr; }));
        QCoreApplication::processEvents();
        f->screenshot(QStringLiteral("reports_commission_long_%1x%2").arg(window.width()).arg(window.height()));
        QCOMPARE(shown<QTableWidget>(screen, "reportTable")->item(0, 0)->toolTip(), name);

        // The payout confirmation fits the window: names cut with "…" and whole on hover, its
        // buttons in view.
        shown<QToolButton>(screen, "payoutEmailButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        QDialog* dialog = modalDialog();
        QCoreApplication::processEvents();
        saveScreenshot(*dialog, QStringLiteral("reports_payout_confirm_long_%1x%2").arg(window.width()).arg(window.height()));
        QVERIFY2(dialog->width() <= window.width(), qPrintable(QString::number(dialog->width())));
        for (const char* button : {"sendEmailButton", "cancelEmailButton"}) {
            auto* b = dialog->findChild<QPushButton*>(QLatin1String(button));
            QVERIFY(b->mapTo(dialog, QPoint(b->width(), 0)).x() <= dialog->width());
        }
        // The tooltip identifies the label, since the visible text is cut. Name and e-mail address
        // are checked in turn for the ellipsis and for a right edge inside the dialog.
        for (const QString& whole : {name, email}) {
            QLabel* value = nullptr;
            for (QLabel* l : dialog->findChildren<QLabel*>())
                if (l->objectName().startsWith(QStringLiteral("dialogValue_")) && l->toolTip() == whole)
                    value = l;
            QVERIFY2(value, qPrintable(whole));
            QVERIFY(value->text().endsWith(QStringLiteral("…")));
            QVERIFY(value->mapTo(dialog, QPoint(value->width(), 0)).x() <= dialog->width());
        }
        dialog->findChild<QPushButton*>(QStringLiteral("cancelEmailButton"))->click();
        // The dialog has to be gone before the test ends, otherwise it would still be open while
        // the fixture is taken down.
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
    }

    // Without a token the product report says so, until the next look after signing in.
    void productSalesNeedASignIn()
    {
        ReportsScreen* screen = open(storeUser(false));
        // Only the token is taken away, after the screen has been built for the signed-in user.
        // The product tab has to discover its absence when it loads.
        setState(*f->container, authTokenProvider, std::optional<QString>());
        screen->tabs()->setCurrentIndex(1);
        screen->reloadCurrent();
        QVERIFY(settle([&] { return shown(screen, "reportError") != nullptr; }));
        QCOMPARE(shown(screen, "reportError")->text(), QStringLiteral("Kesalahan: Not authenticated"));
        // A failure is not kept: signed in again, another look at the tab asks the server.
        f->server->on("GET", "/api/reports/product-sales",
                      StandInAnswer{200, QJsonObject{{"data", QJsonArray{QJsonObject{{"product_name", "Teh"}}}}}});
        setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("token-2")));
        // Leaving the tab and coming back is the whole retry; the reload button is not pressed. It
        // works only because the failed result was not stored as the tab's answer.
        screen->tabs()->setCurrentIndex(0);
        screen->tabs()->setCurrentIndex(1);
        QVERIFY(settle([&] { return shown<QTableWidget>(screen, "reportTable") != nullptr; }));
        QCOMPARE(shown<QTableWidget>(screen, "reportTable")->item(0, 0)->text(), QStringLiteral("Teh"));
        QCOMPARE(f->server->requestsTo("GET", "/api/reports/product-sales").size(), 2);
    }

    // One press, one request: while a branch's payout e-mail is on its way its button is off;
    // Cancel sends nothing; a branch without an address cannot be sent to.
    void commissionPayoutEmail()
    {
        const QJsonArray rows{QJsonObject{{"branch_id", 4}, {"branch_name", "Cabang Utara"}, {"branch_email", "utara@toko.test"},
                                          {"total_gross_sales", 1000000}, {"total_commission", 100000}, {"payout_amount", 100000}},
                              QJsonObject{{"branch_id", 5}, {"branch_name", "Cabang Selatan"}, {"branch_email", ""},
                                          {"total_gross_sales", 500000}, {"total_commission", 50000}, {"payout_amount", 50000}}};
        f->server->on("GET", "/api/reports/commission", StandInAnswer{200, QJsonObject{{"data", rows}}});
        ReportsScreen* screen = open(storeUser(true));
        screen->tabs()->setCurrentIndex(3);
        QVERIFY(settle([&] { return shown(screen, "commissionSalesCardValue") != nullptr; }));
        // The cards sum both branches, also the one that cannot be mailed: 1000000 + 500000 in
        // sales and 100000 + 50000 to pay out.
        QCOMPARE(shown(screen, "commissionSalesCardValue")->text(), QStringLiteral("Rp 1.500.000"));
        QCOMPARE(shown(screen, "commissionPayoutCardValue")->text(), QStringLiteral("Rp 150.000"));
        // Both buttons are needed, in row order, so they are fetched together. The same pointers
        // are used to the end of the test, which means the rows must not be rebuilt while an
        // e-mail is sent.
        const auto buttons = screen->findChildren<QToolButton*>(QStringLiteral("payoutEmailButton"));
        QCOMPARE(buttons.size(), 2);
        QVERIFY(!buttons[1]->isEnabled());
        QCOMPARE(buttons[1]->toolTip(), QStringLiteral("Tidak ada email yang dikonfigurasi untuk cabang ini"));
        QCOMPARE(buttons[0]->toolTip(), QStringLiteral("Kirim Email Pembayaran ke utara@toko.test"));
        f->screenshot(QStringLiteral("reports_commission"));

        buttons[0]->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        QCOMPARE(modalDialog()->findChild<QLabel*>(QStringLiteral("dialogValue_Periode"))->text(),
                 QStringLiteral("01 Jan - 31 Jan 2026"));
        QCOMPARE(modalDialog()->findChild<QLabel*>(QStringLiteral("dialogValue_Cabang"))->text(), QStringLiteral("Cabang Utara"));
        modalDialog()->findChild<QPushButton*>(QStringLiteral("cancelEmailButton"))->click();
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
        QVERIFY(buttons[0]->isEnabled());

        // The answer is held back until releaseHeld, which stretches the sending phase so that the
        // notice and the disabled button can be looked at in between.
        f->server->on("POST", "/api/reports/payout-email",
                      StandInAnswer::held(StandInAnswer{200, QJsonObject{{"message", "Email terkirim"}}}));
        buttons[0]->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        modalDialog()->findChild<QPushButton*>(QStringLiteral("sendEmailButton"))->click();
        QVERIFY(settle([&] { return f->server->requestsTo("POST", "/api/reports/payout-email").size() == 1; }));
        QCOMPARE(snack(), QStringLiteral("Mengirim email..."));
        QVERIFY(!buttons[0]->isEnabled());
        // A second press during the sending. click() on a disabled button does nothing, so neither
        // a dialog nor a second request may follow.
        buttons[0]->click();
        QCoreApplication::processEvents();
        QVERIFY(!modalDialog());
        f->server->releaseHeld();
        QVERIFY(settle([&] { return snack() == QLatin1String("Email terkirim"); }));
        QVERIFY(buttons[0]->isEnabled());
        QCOMPARE(f->server->requestsTo("POST", "/api/reports/payout-email").size(), 1);
        // The amount in the request is the branch's payout figure from the report row.
        QCOMPARE(f->server->requestsTo("POST", "/api/reports/payout-email")[0].jsonObject().value("amount").toDouble(), 100000.0);
    }

    // The back office sent the e-mail, then its answer was lost (a gateway's 504): the failure is
    // said, and the repeat goes under the same key so the back office sends it once; once sent, a
    // later send is a new e-mail with a new key.
    void aPayoutEmailWhoseAnswerWasLostRepeatsUnderItsKey()
    {
        const QJsonArray rows{QJsonObject{{"branch_id", 4}, {"branch_name", "Cabang Utara"}, {"branch_email", "utara@toko.test"},
                                          {"total_gross_sales", 133375}, {"total_commission", 13337.5}, {"payout_amount", 13337.5}}};
        f->server->on("GET", "/api/reports/commission", StandInAnswer{200, QJsonObject{{"data", rows}}});
        int calls = 0;
        // The first call gets a 504 with an HTML page, as a gateway in front of the back office
        // would send. Every later call succeeds.
        f->server->on("POST", "/api/reports/payout-email", [&calls](const RecordedRequest&) {
            return ++calls == 1 ? StandInAnswer::raw(504, "<html>Gateway Time-out</html>", "text/html")
                                : StandInAnswer{200, QJsonObject{{"message", "Email terkirim"}}};
        });
        ReportsScreen* screen = open(storeUser(true));
        screen->tabs()->setCurrentIndex(3);
        QVERIFY(settle([&] { return screen->findChildren<QToolButton*>(QStringLiteral("payoutEmailButton")).size() == 1; }));
        QToolButton* button = screen->findChildren<QToolButton*>(QStringLiteral("payoutEmailButton")).first();
        // One complete send: press, confirm, then wait. The total is the number of requests
        // expected so far. Waiting for the button to come back on as well makes sure that the
        // answer has been dealt with, and not only that the request has gone out.
        const auto sendOnce = [&](int total) {
            QVERIFY(settle([&] { return button->isEnabled(); }));
            button->click();
            QVERIFY(settle([] { return modalDialog() != nullptr; }));
            modalDialog()->findChild<QPushButton*>(QStringLiteral("sendEmailButton"))->click();
            QVERIFY(settle([&] { return f->server->requestsTo("POST", "/api/reports/payout-email").size() == total && button->isEnabled(); }));
        };
        sendOnce(1);
        QVERIFY(settle([&] { return snack().startsWith(QStringLiteral("Gagal mengirim: ")); }));
        sendOnce(2);
        QVERIFY(settle([&] { return snack() == QLatin1String("Email terkirim"); }));
        sendOnce(3);
        const auto sent = f->server->requestsTo("POST", "/api/reports/payout-email");
        // Checked first, because two missing headers would also be equal to each other and the
        // next comparison would prove nothing.
        QVERIFY(!sent[0].header("Idempotency-Key").isEmpty());
        QCOMPARE(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
        // The second send succeeded, which ended the life of the first key. The third must
        // therefore carry another one, or the back office would take it for a repeat and not send
        // it.
        QVERIFY(sent[2].header("Idempotency-Key") != sent[0].header("Idempotency-Key"));
    }

    // Commission at a rate that leaves fractions of a rupiah: each total is the sum of the whole
    // rupiah its column shows. 0,7 % of Rp 4.500 computes as 31,499999999999996, which a cell
    // shows as Rp 32.
    void commissionTotalsFootWithTheRows_data()
    {
        QTest::addColumn<double>("commission");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("total");
        // Three times 33333,4 is 100000,2, which would round to Rp 100.000. The cells show 33.333
        // each, so the total has to be 99.999.
        QTest::newRow("fractions below a half") << 33333.4 << "Rp 33.333" << "Rp 99.999";
        // Left as a calculation so that the test uses the very double that the arithmetic yields.
        // The three cells add up to 96, while the unrounded sum would be about 94,5.
        QTest::newRow("a computed half") << 0.7 / 100.0 * 4500 << "Rp 32" << "Rp 96";
    }
    void commissionTotalsFootWithTheRows()
    {
        QFETCH(double, commission);
        QFETCH(QString, cell);
        QFETCH(QString, total);
        // Three branches with identical figures, so each total is simply three times a cell. The
        // sales need no rounding: 3 x 333334 = 1000002.
        QJsonArray rows;
        for (int id : {4, 5, 6})
            rows.append(QJsonObject{{"branch_id", id}, {"branch_name", QStringLiteral("Cabang %1").arg(id)},
                                    {"total_gross_sales", 333334.0}, {"total_commission", commission}, {"payout_amount", commission}});
        f->server->on("GET", "/api/reports/commission", StandInAnswer{200, QJsonObject{{"data", rows}}});
        ReportsScreen* screen = open(storeUser(true));
        screen->tabs()->setCurrentIndex(3);
        QVERIFY(settle([&] { return shown(screen, "commissionPayoutCardValue") != nullptr; }));
        const QTableWidget* table = shown<QTableWidget>(screen, "reportTable");
        QVERIFY(table);
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(table->item(r, 2)->text(), cell);
            QCOMPARE(table->item(r, 3)->text(), cell);
        }
        QCOMPARE(shown(screen, "commissionSalesCardValue")->text(), QStringLiteral("Rp 1.000.002"));
        QCOMPARE(shown(screen, "commissionTotalCardValue")->text(), total);
        QCOMPARE(shown(screen, "commissionPayoutCardValue")->text(), total);
    }

    // The month ends while the reports are open: the rows on screen are still January's, and so
    // are the name of their workbook and the period of their payout e-mail.
    void aMonthsFiguresKeepTheirPeriodPastMidnight()
    {
        // Thirty seconds before the month ends. The reports below are loaded while "this month"
        // still means January.
        f->clock->setNow(QDateTime(QDate(2026, 1, 31), QTime(23, 59, 30)));
        f->server->on("GET", "/api/reports/tax",
                      StandInAnswer{200, QJsonObject{{"summary", QJsonObject{{"gross_sales", 13337.5}}},
                                                     {"details", QJsonArray{QJsonObject{{"branch_name", "Cabang Utara"},
                                                                                        {"total_dpp", 13337.5}}}}}});
        const QJsonArray rows{QJsonObject{{"branch_id", 4}, {"branch_name", "Cabang Utara"}, {"branch_email", "utara@toko.test"},
                                          {"total_gross_sales", 13337.5}, {"total_commission", 1333.75}, {"payout_amount", 1333.75}}};
        f->server->on("GET", "/api/reports/commission", StandInAnswer{200, QJsonObject{{"data", rows}}});
        f->server->on("POST", "/api/reports/payout-email", StandInAnswer{200, QJsonObject{{"message", "Email terkirim"}}});
        ReportsScreen* screen = open(storeUser(true));
        // Both tabs are loaded before the clock moves, so each holds rows that were asked for with
        // January's limits.
        screen->tabs()->setCurrentIndex(2);
        QVERIFY(settle([&] { return shown<QPushButton>(screen, "taxExport") != nullptr; }));
        screen->tabs()->setCurrentIndex(3);
        QVERIFY(settle([&] { return shown<QToolButton>(screen, "payoutEmailButton") != nullptr; }));
        // From here on a period worked out from the clock would be February. The dialog, the
        // request and the file name must all take theirs from the rows that were loaded.
        f->clock->setNow(QDateTime(QDate(2026, 2, 1), QTime(0, 0, 30)));

        shown<QToolButton>(screen, "payoutEmailButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        QCOMPARE(modalDialog()->findChild<QLabel*>(QStringLiteral("dialogValue_Periode"))->text(),
                 QStringLiteral("01 Jan - 31 Jan 2026"));
        modalDialog()->findChild<QPushButton*>(QStringLiteral("sendEmailButton"))->click();
        QVERIFY(settle([&] { return f->server->requestsTo("POST", "/api/reports/payout-email").size() == 1; }));
        QCOMPARE(f->server->requestsTo("POST", "/api/reports/payout-email")[0].jsonObject().value("period").toString(),
                 QStringLiteral("01 Jan - 31 Jan 2026"));

        screen->tabs()->setCurrentIndex(2);
        QVERIFY(settle([&] { return shown<QPushButton>(screen, "taxExport") != nullptr; }));
        shown<QPushButton>(screen, "taxExport")->click();
        QCOMPARE(opened, QStringList{documents.filePath(QStringLiteral("exports/tax_report_20260101_20260131.xlsx"))});
    }

    // Two stores signed in on this till, the back office out of reach: every tab reads the
    // signed-in store's sales (and those from before the till recorded the store), never the
    // other store's, and the commission takes the signed-in store's rate.
    void localFiguresAreTheSignedInStoresOnly()
    {
        // All three reports fail, so each tab has to work out its figures from the local tables.
        for (const char* path : {"/api/reports/sales", "/api/reports/tax", "/api/reports/commission"})
            f->server->on("GET", path, StandInAnswer::error(503, QStringLiteral("down")));
        ReportsScreen* screen = open(storeUser(true));
        // The two rates are far apart on purpose. At 10 % the sales of 33000 give a commission of
        // 3300; with the other store's 50 % it would be 16500.
        exec(QStringLiteral("INSERT OR REPLACE INTO stores (id, name, owner_id, commission_rate, is_commission_enabled) "
                            "VALUES (2, 'Toko Lain', 9, 50, 1), (1, 'Toko Kami', 7, 10, 1)"));
        exec(QStringLiteral("INSERT OR REPLACE INTO branches (id, store_id, name) VALUES (1, 1, 'Cabang Kami'), "
                            "(9, 2, 'Cabang Lain')"));
        const QDateTime day(QDate(2026, 1, 5), QTime(12, 0));
        // Only sales 1 and 3 may count, 11000 + 22000 = 33000. Sale 2 belongs to the other store
        // and its branch. Sale 4 carries the other store together with this store's branch, so it
        // shows that the store recorded on a sale outweighs its branch.
        order(1, 11000, day, QStringLiteral("paid"), 1);
        order(2, 770000, day.addSecs(60), QStringLiteral("paid"), 2, 9);
        order(3, 22000, day.addSecs(120), QStringLiteral("paid"), std::nullopt);
        order(4, 330000, day.addSecs(180), QStringLiteral("paid"), 2, 1);

        screen->reloadCurrent();
        QVERIFY(settle([&] { return shown(screen, "transactionCountCardValue") != nullptr; }));
        QCOMPARE(shown(screen, "transactionCountCardValue")->text(), QStringLiteral("2"));
        QCOMPARE(shown(screen, "grossSalesCardValue")->text(), QStringLiteral("Rp 33.000"));
        auto* table = shown<QTableWidget>(screen, "reportTable");
        QCOMPARE(table->rowCount(), 2);
        // Newest first: sale 3 was made two minutes after sale 1.
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("LOC-3"));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("LOC-1"));

        screen->tabs()->setCurrentIndex(2);
        QVERIFY(settle([&] { return shown(screen, "taxPpnCardValue") != nullptr; }));
        // Each sale was stored with an eleventh of its total as PPN, so 1000 + 2000 = 3000.
        QCOMPARE(shown(screen, "taxPpnCardValue")->text(), QStringLiteral("Rp 3.000"));

        screen->tabs()->setCurrentIndex(3);
        QVERIFY(settle([&] { return shown(screen, "commissionSalesCardValue") != nullptr; }));
        QCOMPARE(shown(screen, "commissionSalesCardValue")->text(), QStringLiteral("Rp 33.000"));
        QCOMPARE(shown(screen, "commissionTotalCardValue")->text(), QStringLiteral("Rp 3.300"));
    }

    // The back office could not give the commission report: the rows worked out from this till's
    // own sales show, but no payout statement goes to the branch on them.
    void noPayoutEmailOnLocalFigures()
    {
        f->server->on("GET", "/api/reports/commission", StandInAnswer::error(504, QStringLiteral("Gateway Timeout")));
        ReportsScreen* screen = open(storeUser(true));
        // The branch gets a commission rate of its own and an e-mail address. The address matters:
        // with one present, the button can only be off because the figures are local.
        const auto r = QCoro::waitFor(f->container->read(databaseProvider)->execute(QStringLiteral(
            "INSERT OR REPLACE INTO branches (id, store_id, name, email, is_commission_override, commission_rate) "
            "VALUES (1, 1, 'Cabang Utara', 'utara@toko.test', 1, 10)")));
        QVERIFY2(r, r ? "" : qPrintable(r.error()));
        order(1, 13337.5, QDateTime(QDate(2026, 1, 5), QTime(12, 0)));
        screen->tabs()->setCurrentIndex(3);
        screen->reloadCurrent();
        // Waits for the exact amount and not just for the card, since an earlier read may have
        // drawn it before the sale was counted. 10 % of 13337,5 is 1333,75, shown as Rp 1.334.
        QVERIFY(settle([&] {
            QLabel* payout = shown(screen, "commissionPayoutCardValue");
            return payout && payout->text() == QLatin1String("Rp 1.334");
        }));
        auto* button = shown<QToolButton>(screen, "payoutEmailButton");
        QVERIFY(button);
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->toolTip(),
                 QStringLiteral("Angka luring dari perangkat ini saja: muat ulang saat online untuk mengirim pembayaran"));
        // Pressed in spite of being disabled, to show that neither the confirmation nor a request
        // can be reached this way.
        button->click();
        QCoreApplication::processEvents();
        QVERIFY(!modalDialog());
        QVERIFY(f->server->requestsTo("POST", "/api/reports/payout-email").isEmpty());
    }

    // The back office sent the e-mail but its answer carries no message: the owner reads that it
    // went out, not a failure that invites sending the branch a second one.
    void payoutEmailTakenWithoutMessage_data() { addTakenWithoutTheRecordRows(QJsonObject{{"status", "queued"}}); }
    // Runs once for each form of successful answer that the helper's rows supply. The text then
    // has to come from the app itself, which names the address the e-mail went to.
    void payoutEmailTakenWithoutMessage()
    {
        QFETCH(StandInAnswer, answer);
        const QJsonArray rows{QJsonObject{{"branch_id", 4}, {"branch_name", "Cabang Utara"}, {"branch_email", "utara@toko.test"},
                                          {"total_gross_sales", 1000000}, {"total_commission", 100000}, {"payout_amount", 100000}}};
        f->server->on("GET", "/api/reports/commission", StandInAnswer{200, QJsonObject{{"data", rows}}});
        f->server->on("POST", "/api/reports/payout-email", answer);
        ReportsScreen* screen = open(storeUser(true));
        screen->tabs()->setCurrentIndex(3);
        QVERIFY(settle([&] { return shown<QToolButton>(screen, "payoutEmailButton") != nullptr; }));
        shown<QToolButton>(screen, "payoutEmailButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        modalDialog()->findChild<QPushButton*>(QStringLiteral("sendEmailButton"))->click();
        // Ends on whatever message follows the sending notice, a failure included. A wrong outcome
        // is then reported by the comparison below with its actual text, and not as a wait that
        // ran out.
        QVERIFY(settle([&] { return snack() != QLatin1String("Mengirim email...") && !snack().isEmpty(); }));
        QCOMPARE(snack(), QStringLiteral("Email pembayaran terkirim ke utara@toko.test"));
        QCOMPARE(f->messenger->currentSnackBar()->kind(), SnackBarKind::Success);
        // Exactly one request: an answer without a message must not make the app send the e-mail
        // again by itself.
        QCOMPARE(f->server->requestsTo("POST", "/api/reports/payout-email").size(), 1);
    }
};

// Supplies main() with a QApplication, which the widgets need. The include after it is required
// because the Q_OBJECT class is declared in this source file, so the code moc generates for it has
// to be compiled here.
QTEST_MAIN(TestReportsScreen)
#include "tst_reports_screen.moc"
