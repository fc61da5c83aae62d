// The history and details screens against the stand-in: paging with load-more, the date range
// with its whole last day, the CSV export read back by python3's csv module, void for owners and
// managers of server transactions only, and a reprint that leaves the cash drawer shut.

#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

#include "core/platform/app_paths.h"
#include "features/printer/services/receipt_printer_service.h"
#include "features/dashboard/main_screen_fixture.h"
#include "features/order/data/order_repository.h"
#include "features/order/presentation/order_details_screen.h"
#include "features/order/presentation/order_history_screen.h"
#include "features/order/presentation/kiosk_payment_dialog.h"
#include "features/settings/presentation/printer_settings_screen.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "support/till_sizes.h"

namespace {

// Takes the place of the real printer service. It keeps each print request for inspection and
// returns whatever "answer" holds at that moment, so a test can change the outcome between two
// reprints. Until changed, it reports that no printer is configured.
class RecordingPrinter final : public ReceiptPrinterService {
public:
    using ReceiptPrinterService::ReceiptPrinterService;
    QList<ReceiptPrintRequest> requests;
    PrintOutcome answer = PrintOutcome::of(PrintOutcome::Status::notConfigured);
    QCoro::Task<PrintOutcome> printReceipt(ReceiptPrintRequest request) override
    {
        // Recorded before the outcome is chosen, so a print that is refused or not configured
        // still counts as requested.
        requests.append(request);
        const PrintOutcome outcome = answer;
        co_return outcome;
    }
};

// The product takes the same id and price as the line, so a test needs to vary only one set of
// numbers.
QJsonObject line(int id, double qty, double price, const QString& name)
{
    return QJsonObject{{"id", id}, {"product_id", id}, {"quantity", qty}, {"price", price},
                       {"product", QJsonObject{{"id", id}, {"store_id", 1}, {"name", name}, {"sku", "S"}, {"price", price}}}};
}

// The total is subtotal plus ppn, computed once here. A discount inserted into the result
// afterwards does not lower it. Without a branch object the sub-order carries only its branch_id.
QJsonObject subOrder(int id, int branchId, double subtotal, double ppn, const QJsonArray& items,
                     std::optional<QJsonObject> branch = std::nullopt)
{
    QJsonObject o{{"id", id}, {"branch_id", branchId}, {"subtotal", subtotal}, {"tax_ppn", ppn},
                  {"total_amount", subtotal + ppn}, {"created_at", "2026-01-01T08:00:00Z"}, {"items", items}};
    if (branch)
        o.insert("branch", *branch);
    return o;
}

// The total is taken as given and not summed from the sub-orders, so callers that compare figures
// must pass a matching one.
QJsonObject transactionJson(const QString& id, double total, const QJsonArray& subOrders = {},
                            const QJsonArray& payments = {}, const QString& status = QStringLiteral("paid"))
{
    return QJsonObject{{"transaction_id", id}, {"created_at", "2026-01-01T08:00:00Z"}, {"status", status},
                       {"order_type", "dine_in"}, {"total_amount", total}, {"payments", payments}, {"sub_orders", subOrders}};
}

// Serves pages of 20 whatever limit is asked for, numbering transactions from 1. With a count of
// 25, page 2 runs from 21 to min(25, 40) = 25 and holds five; a page past the end is an empty list
// with status 200. Pages are expected to start at 1.
StandInServer::Handler pagedServer(int count)
{
    return [count](const RecordedRequest& request) {
        const int page = request.queryValue("page").toInt();
        QJsonArray list;
        for (int n = (page - 1) * 20 + 1; n <= std::min(count, page * 20); ++n)
            list.append(transactionJson(QStringLiteral("TRX-%1").arg(n, 5, 10, QLatin1Char('0')), 1000.0 * n));
        return StandInAnswer{200, list};
    };
}

// QVERIFY returns without a value and cannot be used in a function that returns a model, so JSON
// that does not parse ends the run with the parser's message.
TransactionModel parsed(const QJsonObject& json)
{
    auto t = TransactionModel::fromJson(json);
    if (!t)
        qFatal("%s", qPrintable(t.error()));
    return *t;
}

} // namespace

// Every test gets a new MainScreenFixture from init(). Most then call start(), which builds the
// container, the recording printer, the signed-in user and the window; server answers and local
// rows are set up around it. The documents directory is the one thing that lasts through the whole
// run, so exports of different tests share it.
class TestOrderHistoryScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<MainScreenFixture> f;
    std::shared_ptr<RecordingPrinter> printer;
    QTemporaryDir documents;

    // The override has to be registered while the container is made, but the printer needs that
    // container to exist. The lambda therefore captures this and hands over what the member holds
    // when it runs, so the provider must not be read before the printer is assigned.
    void start(const QString& role, const TestUserOptions& options = {})
    {
        f->makeContainer({receiptPrinterProvider.overrideWith([this](Ref&) {
            return std::static_pointer_cast<ReceiptPrinterService>(printer);
        })});
        printer = std::make_shared<RecordingPrinter>(*f->container);
        f->signIn(testUser(role, options));
        f->makeWindow(1200, 800);
    }
    // Inserts an unsent local sale (its id, and the time as seconds since the epoch).
    void unsentSale(int id, qint64 createdAt)
    {
        const auto db = f->container->read(databaseProvider);
        // Status pending_sync marks the row as unsent. Branch and amount are fixed, as callers
        // care only about the id and the time.
        const auto r = QCoro::waitFor(db->execute(
            QStringLiteral("INSERT INTO orders (id, branch_id, total_amount, status, created_at) VALUES (?, 3, 5000, 'pending_sync', ?)"),
            {id, createdAt}));
        QVERIFY(r);
    }

private Q_SLOTS:
    // Set before any test runs, so exports go to a temporary directory and not to the user's own
    // documents.
    void initTestCase() { setDocumentsDirectory(documents.path()); }
    void init() { f = std::make_unique<MainScreenFixture>(); }
    // Qt Test calls this after a failed test too, so the next init() starts without a leftover
    // container or printer.
    void cleanup()
    {
        f.reset();
        printer.reset();
    }

    // A first page of 20 server transactions behind the two unsent sales; load-more asks for
    // page=2&limit=20 and appends the 5 left without the unsent sales again, then stops offering.
    void loadMoreAppendsTheNextPage()
    {
        f->server->on("GET", "/api/orders", pagedServer(25));
        start(QStringLiteral("owner"));
        // 1767225600 is midnight UTC on 1 January 2026; the second sale is 60 seconds later.
        unsentSale(1, 1767225600);
        unsentSale(2, 1767225660);
        auto* screen = f->showHome(new OrderHistoryScreen(*f->container));
        // 20 transactions from the first server page plus the two unsent sales.
        QTRY_COMPARE(screen->model()->rowCount(), 22);
        QVERIFY(screen->canLoadMore());
        // The later of the two unsent sales heads the list, and a local row's id serves as its
        // transaction id.
        QCOMPARE(screen->model()->at(0).transactionId(), QStringLiteral("2"));
        f->screenshot(QStringLiteral("order_history"));

        auto* more = screen->findChild<QPushButton*>(QStringLiteral("loadMoreButton"));
        QVERIFY(more->isVisible());
        more->click();
        // 22 rows plus the five of page 2; a count of 29 would mean the unsent sales had been
        // added a second time.
        QTRY_COMPARE(screen->model()->rowCount(), 27);
        QCOMPARE(screen->page(), 2);
        QVERIFY(!screen->canLoadMore());
        QVERIFY(!more->isVisible());
        const RecordedRequest asked = f->server->requestsTo("GET", "/api/orders").last();
        QCOMPARE(asked.queryValue("page"), QStringLiteral("2"));
        QCOMPARE(asked.queryValue("limit"), QStringLiteral("20"));
        int unsent = 0;
        // Counted directly as well, because a total of 27 alone could hide a repeated unsent sale
        // that made up for a missing server one.
        for (const TransactionModel& t : screen->model()->transactions())
            unsent += t.isLocalCopy() ? 1 : 0;
        QCOMPARE(unsent, 2);

        // A new search starts again from page 1.
        auto* search = screen->findChild<QLineEdit*>(QStringLiteral("historySearch"));
        QTest::keyClicks(search, QStringLiteral("TRX-00003"));
        // The test submits the search with Return, then waits for a request that carries the text
        // before it looks at the page.
        QTest::keyClick(search, Qt::Key_Return);
        QTRY_COMPARE(f->server->requestsTo("GET", "/api/orders").last().queryValue("search"), QStringLiteral("TRX-00003"));
        // The screen was on page 2. Keeping that number would ask for the second page of the new
        // results and skip the first matches.
        QTRY_COMPARE(screen->page(), 1);
        QCOMPARE(f->server->requestsTo("GET", "/api/orders").last().queryValue("page"), QStringLiteral("1"));
    }

    // With the server down the local copies come 20 a page; a picked range covers its last day
    // to the end (the sale at 23:30 of that day is listed).
    void offlineRangeIncludesTheLastDay()
    {
        start(QStringLiteral("cashier"));
        // QDateTime built from a date and a time uses the local time zone, as the picked days do.
        // Sale 7 falls half an hour before the end of 5 January and sale 8 thirty seconds after
        // it.
        const QDateTime lateOnTheDay(QDate(2026, 1, 5), QTime(23, 30));
        unsentSale(7, lateOnTheDay.toSecsSinceEpoch());
        unsentSale(8, QDateTime(QDate(2026, 1, 6), QTime(0, 0, 30)).toSecsSinceEpoch());
        // Destroying the server makes requests fail, so the screen has to fall back on the local
        // rows.
        f->server.reset();
        auto* screen = f->showHome(new OrderHistoryScreen(*f->container));
        QTRY_COMPARE(screen->model()->rowCount(), 2);
        screen->setDateRange(QDate(2026, 1, 4), QDate(2026, 1, 5));
        // A range that ended at the start of 5 January would list nothing, and one that ran a
        // minute into the 6th would list both sales.
        QTRY_COMPARE(screen->model()->rowCount(), 1);
        QCOMPARE(screen->model()->at(0).transactionId(), QStringLiteral("7"));
        // The last value a QTime can hold, one millisecond before the next day.
        QCOMPARE(screen->rangeEnd()->time(), QTime(23, 59, 59, 999));
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("historySubtitle"))->text(), QStringLiteral("4 Jan - 5 Jan"));
    }

    // The export: the 9-column header, CRLF between records, read back by python3's csv module
    // with the same cells; outside text that would start a formula is kept as text.
    void csvExportReadsBackInPython()
    {
        // The name starts with "=" and contains quotes, so one cell tests both the formula guard
        // and the CSV quoting.
        const QJsonObject cash{{"id", 1}, {"store_id", 1}, {"name", "=HYPERLINK(\"x\")"}, {"type", "cash"}, {"is_enabled", true}};
        // A comma in the first name and quotes in the second must survive quoting. The second also
        // starts with "@", but the quantity stands before it in the cell.
        const QJsonArray items{line(1, 2, 5000, "Es Teh, manis"), line(2, 1.5, 1000, "@Kopi \"Susu\"")};
        // The second transaction has no payments, and its only item has neither a product nor a
        // price, which exercises the fallbacks for missing data.
        f->server->on("GET", "/api/orders", StandInAnswer{200, QJsonArray{
            transactionJson("-TRX-1", 11110, QJsonArray{subOrder(1, 3, 11500, 1150, items)},
                            QJsonArray{QJsonObject{{"payment_method_id", 1}, {"amount", 11110}, {"payment_method", cash}}}),
            transactionJson("TRX-2", 0, QJsonArray{subOrder(2, 3, 0, 0, QJsonArray{QJsonObject{{"id", 9}, {"product_id", 9}, {"quantity", 1}}})})}});
        // The laundry system type changes the wording of the order type: the JSON says dine_in,
        // and the export must say "Drop Off / Antar".
        start(QStringLiteral("owner"), TestUserOptions{.systemType = QStringLiteral("laundry")});
        auto* screen = f->showHome(new OrderHistoryScreen(*f->container));
        QTRY_COMPARE(screen->model()->rowCount(), 2);
        QCoro::waitFor(screen->_exportToCsv());
        const QString path = screen->lastExportPath();
        QVERIFY(path.startsWith(documents.path() + QStringLiteral("/exports/transactions_")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // One line end each for the header and the two records, so the last record is terminated
        // too.
        QCOMPARE(bytes.count("\r\n"), 3);
        QVERIFY(f->messenger->currentText().contains(QStringLiteral("transactions_")));

        QProcess python;
        // newline='' stops Python from translating line ends, leaving CRLF for the csv module to
        // interpret. The rows come back as JSON, so cells with commas or quotes can be compared
        // exactly.
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv,json,sys\n"
                                     "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                                     "print(json.dumps(rows))"),
                      path});
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
        const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).toArray(), (QJsonArray{"ID Transaksi", "Tanggal", "Tipe", "Status", "Item", "Total Harga",
                                                   "Informasi Pembayaran", "Subtotal", "Pajak & Biaya"}));
        const QJsonArray first = rows.at(1).toArray();
        // The leading minus could be read as a formula, so the cell gets an apostrophe in front.
        QCOMPARE(first.at(0).toString(), QStringLiteral("'-TRX-1"));
        // The stored time is UTC and the export is in local time. Converting the expected value
        // the same way keeps the test independent of the machine's time zone.
        QCOMPARE(first.at(1).toString(), QDateTime::fromString("2026-01-01T08:00:00Z", Qt::ISODate).toLocalTime().toString("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(first.at(2).toString(), QStringLiteral("Drop Off / Antar"));
        // Quantities carry one decimal and items are joined with "; ". No apostrophe is added,
        // because the cell itself starts with a digit and the "@" comes later.
        QCOMPARE(first.at(4).toString(), QStringLiteral("2.0x Es Teh, manis; 1.5x @Kopi \"Susu\""));
        QCOMPARE(first.at(5).toString(), QStringLiteral("11110.0"));
        // The guard looks at the start of the whole cell, which here is the method's name followed
        // by the amount.
        QCOMPARE(first.at(6).toString(), QStringLiteral("'=HYPERLINK(\"x\"): 11110.0"));
        QCOMPARE(first.at(7).toString(), QStringLiteral("11500.0"));
        QCOMPARE(first.at(8).toString(), QStringLiteral("1150.0"));
        const QJsonArray second = rows.at(2).toArray();
        // An item without a product is still exported, under the name "Unknown", so its quantity
        // is not lost.
        QCOMPARE(second.at(4).toString(), QStringLiteral("1.0x Unknown"));
        QCOMPARE(second.at(6).toString(), QString());

        // A second export within the same second (another filter, say) is a file of its own.
        QCoro::waitFor(screen->_exportToCsv());
        const QString again = screen->lastExportPath();
        QVERIFY2(again != path, qPrintable(again));
        QVERIFY(again.endsWith(QStringLiteral(".csv")));
        // Both files must be there: the second export may neither overwrite nor rename the first.
        QVERIFY(QFile::exists(path) && QFile::exists(again));
        QVERIFY(f->messenger->currentText().contains(QDir::toNativeSeparators(again)));
    }

    // A sale kept offline for Budi with Rp 10.000 from his deposit and the rest in cash: the
    // offline history names him and shows the deposit part as the deposit and the cash by its method's name,
    // and the line's note; the CSV reads the same. Another store's unsent sale is not listed.
    void offlineDepositSaleShowsItsPartsByMethod()
    {
        start(QStringLiteral("cashier"));
        f->server.reset();
        const auto db = f->container->read(databaseProvider);
        QVERIFY(QCoro::waitFor(db->execute(QStringLiteral(
            "INSERT INTO orders (id, branch_id, total_amount, status, created_at, user_id, store_id) "
            "VALUES (90, 8, 5000, 'pending_sync', 1767225600, 21, 2)"))));
        CreateOrderOptions o;
        o.customerId = 1;
        o.customerName = QStringLiteral("Budi Santoso");
        // The price of 13700 is split into 10000 from the balance and 3700 in cash. The customer
        // hands over 5000 and gets 1300 back, so the amount paid differs from the cash received.
        o.useBalance = true;
        o.balanceAmount = 10000;
        const PaymentMethod cash(1, 1, QStringLiteral("Tunai"), QStringLiteral("cash"), true);
        o.payments = QList<order::OrderPayment>{
            order::OrderPayment(1, 3700, {.paymentMethod = cash, .cashReceived = 5000.0, .change = 1300.0})};
        const product::Product tea({.id = 5, .storeId = 1, .name = QStringLiteral("Es Teh"), .sku = QStringLiteral("ET"),
                                    .price = 13700, .productType = QStringLiteral("finished_good")});
        // The server is already gone, so the repository has to keep the sale locally and report it
        // as offline.
        const auto kept = QCoro::waitFor(f->container->read(orderRepositoryProvider)->placeOrder(
            QStringLiteral("tok"),
            {CartItem(tea, 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Kurang Gula"))},
            QStringLiteral("take_away"), std::nullopt, o));
        QVERIFY(kept && kept->offline);

        auto* screen = f->showHome(new OrderHistoryScreen(*f->container));
        // Two unsent rows exist by now; a count of one shows that row 90, which belongs to store
        // 2, was left out.
        QTRY_COMPARE(screen->model()->rowCount(), 1);
        const TransactionModel sale = screen->model()->at(0);
        QCOMPARE(sale.totalAmount(), 13700.0);
        // Only the cash part was passed in the payments list. The deposit is rebuilt from the
        // balance amount and comes first.
        QCOMPARE(sale.payments().size(), 2);
        QVERIFY(sale.payments().at(0).isBalancePayment());
        QCOMPARE(sale.payments().at(0).amount(), 10000.0);
        QCOMPARE(sale.payments().at(1).paymentMethod()->name(), QStringLiteral("Tunai"));
        QCOMPARE(sale.subOrders().first().items().first().note(), std::optional<QString>(QStringLiteral("Kurang Gula")));
        // Its customer, as the details of a back office's sale name it.
        QVERIFY(sale.customer());
        QCOMPARE(sale.customer()->id(), 1);
        // Emits the list's signal directly, so the test does not depend on where the row is drawn.
        // The details page goes on top of the history, hence a depth of 2.
        screen->listView()->clicked(screen->model()->index(0));
        QTRY_COMPARE(f->navigator->depth(), 2);
        auto* details = qobject_cast<OrderDetailsScreen*>(f->navigator->top());
        QVERIFY(details);
        auto* customer = details->findChild<ElidedLabel*>(QStringLiteral("customerValue"));
        QVERIFY(customer);
        // The label may show a shortened name, so its full text is compared.
        QCOMPARE(customer->fullText(), QStringLiteral("Budi Santoso"));
        f->navigator->pop();
        QTRY_COMPARE(f->navigator->depth(), 1);

        QCoro::waitFor(screen->_exportToCsv());
        QProcess python;
        // Row 0 is the header and column 6 holds the payment information, so rows[1][6] is the
        // payment cell of the only sale.
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv,sys\n"
                                     "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                                     "print(rows[1][6])"),
                      screen->lastExportPath()});
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
        // The cash part reads 3700, the amount applied to the sale, and not the 5000 received.
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
                 QStringLiteral("Deposit: 10000.0; Tunai: 3700.0"));
    }

    // "Batal" follows the role and, for a manager, the branches the sale was taken at (his test
    // branch is 3): another branch's sale, or a food court's with one tenant elsewhere, is not his.
    void voidOfferedByRoleAndBranch_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("hasBranch");
        QTest::addColumn<QList<int>>("branches");
        QTest::addColumn<bool>("offered");
        QTest::newRow("owner, another branch") << "owner" << true << QList<int>{1} << true;
        QTest::newRow("manager, own branch") << "manager" << true << QList<int>{3} << true;
        QTest::newRow("manager, another branch") << "manager" << true << QList<int>{1} << false;
        // Every sub-order must be at the manager's branch. Branch 3 is his, but the one at branch
        // 1 is enough to refuse the whole transaction.
        QTest::newRow("manager, one tenant elsewhere") << "manager" << true << QList<int>{3, 1} << false;
        // Having no branch means matching none; it must not count as access to all of them.
        QTest::newRow("manager without a branch") << "manager" << false << QList<int>{3} << false;
        // The branch matches, so the refusal comes from the role alone.
        QTest::newRow("cashier, own branch") << "cashier" << true << QList<int>{3} << false;
    }

    void voidOfferedByRoleAndBranch()
    {
        QFETCH(QString, role);
        QFETCH(bool, hasBranch);
        QFETCH(QList<int>, branches);
        QFETCH(bool, offered);
        QJsonArray orders;
        // The size is read before the append, so the sub-orders get the ids 1, 2 and so on.
        for (const int branch : branches)
            orders.append(subOrder(int(orders.size()) + 1, branch, 10000, 0, QJsonArray{line(1, 2, 5000, "Es Teh")}));
        TestUserOptions options;
        options.hasBranch = hasBranch;
        // The rule is a static function of user and transaction, so the rows need neither a window
        // nor a server.
        QCOMPARE(OrderDetailsScreen::canVoid(testUser(role, options), parsed(transactionJson("TRX-5", 10000, orders))), offered);
    }

    // Void: a cashier gets none; an owner confirms and the transaction is voided on the server,
    // then the details close and the list reloads; a local copy offers none even to an owner.
    void voidForOwnersOfServerTransactionsOnly()
    {
        // The invoice id makes this a digital payment, which the confirm dialog must answer with
        // its refund note. The reference is 25 characters long so that it has to be shortened.
        const QJsonArray payments{QJsonObject{{"payment_method_id", 2}, {"amount", 11100}, {"xendit_invoice_id", "inv-1"},
                                              {"payment_channel", "QRIS"}, {"payment_reference", "REF-123456789012345678901"}}};
        const QJsonObject sale = transactionJson("TRX-9", 11100, QJsonArray{subOrder(1, 3, 10000, 1100, QJsonArray{line(1, 2, 5000, "Es Teh")})}, payments);
        f->server->on("GET", "/api/orders", StandInAnswer{200, QJsonArray{sale}});
        f->server->on("POST", "/api/orders/{id}/void", StandInAnswer{200, QJsonObject{{"message", "Transaction voided successfully"}}});

        start(QStringLiteral("cashier"));
        // With no void allowed the button is never created, so the accessor gives null.
        QVERIFY(!OrderDetailsScreen(*f->container, parsed(sale)).voidButton());
        // Signs in again on the same container, so the screens built from here on see an owner.
        f->signIn(testUser(QStringLiteral("owner")));
        // A transaction that is already void cannot be voided again, not even by an owner.
        QVERIFY(!OrderDetailsScreen::canVoid(testUser("owner"), parsed(transactionJson("TRX-8", 1, {}, {}, "void"))));

        auto* history = f->showHome(new OrderHistoryScreen(*f->container));
        QTRY_COMPARE(history->model()->rowCount(), 1);
        history->listView()->clicked(history->model()->index(0));
        QTRY_COMPARE(f->navigator->depth(), 2);
        auto* details = qobject_cast<OrderDetailsScreen*>(f->navigator->top());
        QVERIFY(details);
        // The first 20 characters of the reference followed by three dots.
        QCOMPARE(details->findChild<QLabel*>(QStringLiteral("referenceValue"))->text(), QStringLiteral("REF-1234567890123456..."));
        f->screenshot(QStringLiteral("order_details"));
        // Taken before the void, so that exactly one further list request can be attributed to the
        // reload.
        const int listLoads = f->server->requestsTo("GET", "/api/orders").size();
        details->voidButton()->click();
        QDialog* dialog = nullptr;
        // The assignment inside the condition repeats with each try, so the pointer is set to the
        // visible dialog once the wait succeeds.
        QTRY_VERIFY((dialog = details->findChild<QDialog*>(QStringLiteral("voidConfirmDialog"))) && dialog->isVisible());
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("digitalRefundNote")));
        // Every wrapped text whole at the dialog's width of at most 400: the warning's last lines
        // ("cannot be undone") used to be cut off.
        QVERIFY(dialog->width() <= 400);
        // heightForWidth gives the height the wrapped text needs at the width the label really
        // got; anything less cuts off its last lines.
        for (QLabel* text : dialog->findChildren<QLabel*>())
            if (text->wordWrap())
                QVERIFY2(text->height() >= text->heightForWidth(text->width()), qPrintable(text->text()));
        dialog->findChild<QPushButton*>(QStringLiteral("voidConfirmButton"))->click();
        // The steps are awaited in order: the request goes out under the transaction's id, the
        // details page closes, and then the list is fetched again.
        QTRY_COMPARE(f->server->requestsTo("POST", "/api/orders/TRX-9/void").size(), 1);
        QTRY_COMPARE(f->navigator->depth(), 1);
        QTRY_COMPARE(f->server->requestsTo("GET", "/api/orders").size(), listLoads + 1);

        // A copy rebuilt from a local row: its id is a row number, never sent to be voided.
        TransactionFields local;
        local.transactionId = QStringLiteral("12");
        local.createdAt = QDateTime::currentDateTime();
        local.isLocalCopy = true;
        OrderDetailsScreen localDetails(*f->container, TransactionModel(local));
        // An owner is still signed in, so the missing button is due to the local copy flag and not
        // to the role.
        QVERIFY(!localDetails.voidButton());
        QVERIFY(localDetails.findChild<QLabel*>(QStringLiteral("localCopyNote")));
    }

    // Long names (a one-word product, a customer, a table, a branch, a payment channel) and
    // amounts in the hundreds of millions at the till sizes: nothing scrolls sideways, every
    // amount and both buttons are whole on screen, and the names are cut with their whole text
    // kept.
    void detailsFitTheTill_data() { addTillSizeRows(); }
    void detailsFitTheTill()
    {
        QFETCH(QSize, size);
        // A single word without spaces gives word wrap nowhere to break, so the layout has to cut
        // it.
        const QString word = QStringLiteral("Superpanjangnamaproduknasigorengspesialdenganteluratambahansambalhijau");
        const QString customer = QStringLiteral("Bapak Raden Mas Haji Muhammad Abdurrahman Wahyudi Kusumanegara Putra Pratama Jaya");
        const QString table = QStringLiteral("Meja Teras Belakang Dekat Kolam Ikan Koi Yang Besar Sekali Nomor 12");
        const QString branch = QStringLiteral("Cabang Bandara Internasional Soekarno Hatta Terminal Tiga Keberangkatan");
        const QString channel = QStringLiteral("Transfer Bank BCA Virtual Account Melalui Aplikasi Mobile Banking Pribadi");
        const QJsonObject branchJson{{"id", 3}, {"store_id", 1}, {"name", branch}, {"tax_ppn", 11}};
        // 13 pieces at 12,500,000 make 162,500,000, and 11% of that is 17,875,000: amounts wide
        // enough to strain the narrowest columns.
        QJsonObject first = subOrder(1, 3, 162500000, 17875000,
                                     QJsonArray{line(1, 13, 12500000, word), line(2, 3, 13337.5, QStringLiteral("Es Teh"))}, branchJson);
        first.insert("table", QJsonObject{{"id", 5}, {"branch_id", 3}, {"name", table}});
        // 3 x 13,337.5 = 40,012.5, a half rupiah that the amounts on screen have to round.
        const QJsonObject second = subOrder(2, 4, 40012.5, 4401.38, QJsonArray{line(3, 3, 13337.5, word)},
                                            QJsonObject{{"id", 4}, {"store_id", 1}, {"name", branch + QStringLiteral(" Dua")}});
        QJsonObject sale = transactionJson("TRX-00000000000000000000000000000000000000000000000042", 180419413.9,
                                           QJsonArray{first, second},
                                           QJsonArray{QJsonObject{{"payment_method_id", 2}, {"amount", 180419413.9},
                                                                  {"xendit_invoice_id", "inv-1"}, {"payment_channel", channel}}});
        sale.insert("customer", QJsonObject{{"id", 9}, {"name", customer}, {"balance", 0}, {"created_at", "2026-01-01T08:00:00Z"}});
        // Repeats the setup of start() because that one fixes the window at 1200x800, while here
        // the size comes from the data row.
        f->makeContainer({receiptPrinterProvider.overrideWith([this](Ref&) {
            return std::static_pointer_cast<ReceiptPrinterService>(printer);
        })});
        printer = std::make_shared<RecordingPrinter>(*f->container);
        f->signIn(testUser(QStringLiteral("owner")));
        f->makeWindow(size.width(), size.height());
        auto* details = f->showHome(new OrderDetailsScreen(*f->container, parsed(sale)));
        // Content that demanded more width would have enlarged the window, so the size must still
        // be the requested one.
        QTRY_COMPARE(f->window->size(), size);
        QCoreApplication::processEvents();
        f->screenshot(QStringLiteral("order_details_long_%1x%2").arg(size.width()).arg(size.height()));
        auto* scroll = details->findChild<QScrollArea*>();
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
        const QRect view = scroll->viewport()->rect();
        // Checks the horizontal direction only, since the page may scroll vertically. The
        // comparison with the size hint catches text clipped inside a label that itself lies
        // within the view.
        const auto wholeInView = [&](QWidget* w) {
            const QRect at(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
            return w->isVisible() && at.left() >= view.left() && at.right() <= view.right() && w->width() >= w->sizeHint().width();
        };
        QStringList amounts;
        for (QLabel* l : details->findChildren<QLabel*>()) {
            // Amounts are recognised by their text; deductions start with "-Rp".
            if (!l->text().startsWith(QStringLiteral("Rp")) && !l->text().startsWith(QStringLiteral("-Rp")))
                continue;
            amounts.append(l->text());
            QVERIFY2(wholeInView(l), qPrintable(l->text()));
        }
        QVERIFY(amounts.contains(QStringLiteral("Rp 162.500.000")));
        // The value lies exactly halfway between two whole rupiah, so either rounding is accepted.
        QVERIFY(amounts.contains(QStringLiteral("Rp 40.012")) || amounts.contains(QStringLiteral("Rp 40.013")));
        QVERIFY2(wholeInView(details->reprintButton()), "reprint");
        QVERIFY2(wholeInView(details->voidButton()), "void");
        // For each long name some label must keep the whole text, as its tooltip or its accessible
        // name. That label may be shortened, but not wider than the view.
        for (const QString& whole : {customer, table, branch, channel, word}) {
            bool found = false;
            for (QLabel* l : details->findChildren<QLabel*>())
                if (l->toolTip() == whole || l->accessibleName() == whole) {
                    found = true;
                    QVERIFY2(wholeInView(l) || l->width() <= view.width(), qPrintable(whole));
                }
            QVERIFY2(found, qPrintable(whole));
        }
    }

    // A long payment method name in its chip: cut with an ellipsis and whole in the tooltip, in
    // both faces; it used to be cut at both ends.
    void kioskPaymentChipsFitLongNames()
    {
        f->server->on("GET", "/api/payment-methods",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"store_id", 1}, {"name", "Tunai"}, {"type", "cash"}, {"is_enabled", true}},
                                                    QJsonObject{{"id", 2}, {"store_id", 1}, {"name", "Transfer Bank BCA Virtual Account"},
                                                                {"type", "card"}, {"is_enabled", true}}}});
        start(QStringLiteral("cashier"));
        // A stack object that also has a parent: it is destroyed at the end of the test, before
        // cleanup() frees the window.
        order::KioskPaymentDialog pay(*f->container, parsed(transactionJson("TRX-KIOSK1", 12345678)), f->window.get());
        // open() returns at once, where exec() would block the test; the chips appear when the
        // methods have arrived.
        pay.open();
        QTRY_COMPARE(pay.methodChips().size(), 2);
        QPushButton* chip = pay.methodChips().at(1);
        QCOMPARE(chip->toolTip(), QStringLiteral("Transfer Bank BCA Virtual Account"));
        // The shortened text ends in the single ellipsis character U+2026, not in three dots.
        QVERIFY(chip->text().endsWith(QChar(0x2026)));
        QVERIFY(QTest::qWaitForWindowExposed(&pay));
        // Selecting a chip can change its font or padding and with that the width it needs, so
        // both states are measured.
        for (bool selected : {false, true}) {
            if (selected)
                chip->click();
            QCoreApplication::processEvents();
            QVERIFY2(chip->sizeHint().width() <= chip->width(), selected ? "selected" : "plain");
        }
        QCOMPARE(pay.methodChips().at(0)->text(), QStringLiteral("Tunai"));
    }

    // A reprint of two sub-orders: one receipt with both sets of lines, the summed figures (the
    // promotion's too, so the lines add up to the total), the transaction's total, no cash lines
    // and no drawer pulse. Tax labels carry the rate used.
    void reprintKeepsTheDrawerShut()
    {
        start(QStringLiteral("manager"));
        const QJsonObject branchA{{"id", 3}, {"store_id", 1}, {"name", "Utama"}, {"tax_ppn", 12}};
        // The discount is added after the sub-order's total was computed, so only the
        // transaction's total takes it into account.
        QJsonObject promoted = subOrder(2, 4, 11000, 1320, QJsonArray{line(2, 1, 11000, "Nasi Goreng")});
        promoted.insert("promotion_discount", 1100.5);
        // 10000 + 11000 in goods plus 1200 + 1320 in tax, less 1100.5, gives 22419.5.
        const QJsonObject sale = transactionJson(
            "TRX-77", 22419.5,
            QJsonArray{subOrder(1, 3, 10000, 1200, QJsonArray{line(1, 2, 5000, "Es Teh")}, branchA), promoted});
        OrderDetailsScreen details(*f->container, parsed(sale));
        QCOMPARE(details.findChild<QLabel*>(QStringLiteral("subOrderHeader"))->text().startsWith(QStringLiteral("Cabang - ")), true);
        const QList<QLabel*> headers = details.findChildren<QLabel*>(QStringLiteral("subOrderHeader"));
        QCOMPARE(headers.size(), 2);
        // The second sub-order came without a branch object, so its header falls back to the
        // branch id.
        QCOMPARE(headers.at(1)->text(), QStringLiteral("Cabang - #4"));
        QCoro::waitFor(details._reprint());
        QCOMPARE(printer->requests.size(), 1);
        const ReceiptPrintRequest& r = printer->requests.first();
        QVERIFY(!r.openCashDrawer);
        QVERIFY(!r.cashReceived);
        QCOMPARE(r.order.items().size(), 2);
        QCOMPARE(r.order.subtotal(), 21000.0);
        QCOMPARE(r.order.taxPpn(), 2520.0);
        QCOMPARE(r.order.totalAmount(), 22419.5);
        QCOMPARE(r.order.promotionDiscount(), 1100.5);
        // The receipt's figures must add up: 21000 + 2520 - 1100.5 = 22419.5. Leaving out the
        // promotion would print lines that exceed the total.
        QCOMPARE(r.order.subtotal() + r.order.taxPpn() - r.order.promotionDiscount(), r.order.totalAmount());
        QCOMPARE(r.order.kitchenStatus(), QStringLiteral("delivered"));
        QCOMPARE(*r.cashierName, QStringLiteral("Kasir Satu"));
        // Enabled again once the print has ended, even though it failed, so the user can retry.
        QVERIFY(details.reprintButton()->isEnabled());
        // No printer set up: said so, with the way to the printer settings.
        QCOMPARE(f->messenger->currentText(), QStringLiteral("Printer belum diatur"));
        QPushButton* action = f->messenger->currentSnackBar()->actionButton();
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Pengaturan Printer"));
        action->click();
        QTRY_VERIFY(qobject_cast<PrinterSettingsScreen*>(Navigator::root()->top()));
        Navigator::root()->pop();
        // A printer that refuses: its words are shown.
        printer->answer = PrintOutcome::failure(QStringLiteral("Connection refused"));
        QCoro::waitFor(details._reprint());
        QCOMPARE(f->messenger->currentText(), QStringLiteral("Gagal mencetak: Connection refused"));
        printer->answer = PrintOutcome::done();
        QCoro::waitFor(details._reprint());
        QCOMPARE(f->messenger->currentText(), QStringLiteral("Struk dicetak"));
        // The way to the settings belongs to the missing printer; a successful print must not
        // offer it.
        QVERIFY(!f->messenger->currentSnackBar()->actionButton());
        // Emptied so that the count at the end speaks only for the transaction without sub-orders.
        printer->requests.clear();

        // Equal rates collapse into one, so {11, 11} shows 11%. With {11, 12} no single rate is
        // true for the sum, and with none there is nothing to show, so the label stays bare.
        QCOMPARE(OrderDetailsScreen::taxLabel(QStringLiteral("PPN"), {11, 11}), QStringLiteral("PPN (11%)"));
        QCOMPARE(OrderDetailsScreen::taxLabel(QStringLiteral("PB1"), {10}), QStringLiteral("PB1 (10%)"));
        QCOMPARE(OrderDetailsScreen::taxLabel(QStringLiteral("PPN"), {11, 12}), QStringLiteral("PPN"));
        QCOMPARE(OrderDetailsScreen::taxLabel(QStringLiteral("PPN"), {}), QStringLiteral("PPN"));
        // One sub-order with its branch at 12 %: the rate shown is that one, not a fixed 11 %.
        OrderDetailsScreen single(*f->container, parsed(transactionJson("TRX-78", 11200,
            QJsonArray{subOrder(1, 3, 10000, 1200, QJsonArray{line(1, 2, 5000, "Es Teh")}, branchA)})));
        // The caption has no name to look up here, so it is searched for among the labels that
        // share the value's parent.
        const QWidget* ppnRow = single.findChild<QLabel*>(QStringLiteral("ppnValue"))->parentWidget();
        bool labelled = false;
        for (const QLabel* l : ppnRow->findChildren<QLabel*>())
            labelled = labelled || l->text() == QStringLiteral("PPN (12%)");
        QVERIFY(labelled);

        // Without sub-orders there is nothing to print.
        OrderDetailsScreen empty(*f->container, parsed(transactionJson("TRX-79", 0)));
        // The reprint stops before it reaches the printer: no request is recorded, and the message
        // gives the reason.
        QCoro::waitFor(empty._reprint());
        QCOMPARE(printer->requests.size(), 0);
        QCOMPARE(f->messenger->currentText(), QStringLiteral("Cetak gagal: No order data available"));
    }
};

QTEST_MAIN(TestOrderHistoryScreen)
#include "tst_order_history_screen.moc"
