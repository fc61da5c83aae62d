// The books' requests and their failures, and the demo back office's books read through them.
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "features/accounting/data/accounting_repository.h"
#include "features/commission/payroll_fixture.h"

using namespace accounting;

namespace {

// Lets a plain test function wait for a coroutine: runner stores the task's result in out, and
// settle() is given the check that it has arrived. The result is then moved out to the caller.
template <class T>
T await(QCoro::Task<T> task)
{
    // An optional tells "not finished" apart from any result and doesn't need T to have a default
    // constructor.
    std::optional<T> out;
    // The lambda needs a name of its own. A coroutine lambda reaches its captures through the
    // lambda object, so one called as a temporary would lose them at its first suspension.
    auto runner = [&]() -> QCoro::Task<> { out = co_await std::move(task); };
    auto running = runner();
    settle([&] { return out.has_value(); });
    return std::move(*out);
}

// The balance is a QJsonValue so that a test can send text where a number belongs.
QJsonObject account(int id, const QString& code, const QString& type, const QJsonValue& balance)
{
    return QJsonObject{{"id", id}, {"store_id", 1}, {"code", code}, {"name", code}, {"type", type}, {"balance", balance}};
}

} // namespace

// Each test sets the answer for a path, makes the call through repo() and then looks at the result
// or at the request the server recorded.
class TestAccountingRepository : public QObject {
    Q_OBJECT

    PayrollFixture f;
    // Looked up in the container on each call and not stored, so there is no pointer here to renew
    // between tests.
    std::shared_ptr<AccountingRepository> repo() { return f.container->read(accountingRepositoryProvider); }

private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after each test function, also when a failed check
    // has left it early.
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void listsAndTheirFailures()
    {
        // The second account's balance is text. A chart with one bad item still loads: the good
        // account is kept and the other is described in unreadable, counted from zero, hence "item
        // 1" for the second. Setting the same path again further down changes the answer for the
        // calls that follow, so the order of these lines matters.
        f.server->on("GET", "/api/accounting/accounts",
                     StandInAnswer{200, QJsonArray{account(1, "1100", "Asset", 1500), account(2, "2100", "Liability", "x")}});
        const auto chart = await(repo()->getCoA());
        QVERIFY(chart);
        QCOMPARE(chart->size(), 1);
        QCOMPARE(chart->unreadable.size(), 1);
        QVERIFY2(chart->unreadable.first().startsWith("item 1 (id 2"), qPrintable(chart->unreadable.first()));
        f.server->on("GET", "/api/accounting/accounts", StandInAnswer::raw(500, ""));
        QVERIFY(await(repo()->getCoA()).error().startsWith("Failed to load Chart of Accounts: "));

        f.server->on("GET", "/api/accounting/journals", StandInAnswer{200, QJsonArray{}});
        QVERIFY(await(repo()->getJournalEntries(std::nullopt, std::nullopt))->isEmpty());
        QVERIFY(await(repo()->getJournalEntries(std::nullopt, QStringLiteral("2025-03-31"))));
        // Requests are kept in the order they were made. Without dates the query is empty, and
        // with only an end date there is no start_date at all, not even an empty one.
        const auto journals = f.server->requestsTo("GET", "/api/accounting/journals");
        QVERIFY(journals.at(0).query.isEmpty());
        QCOMPARE(journals.at(1).query.toString(), QStringLiteral("end_date=2025-03-31"));
        // An empty body counts as a failure for journals, even with status 200.
        f.server->on("GET", "/api/accounting/journals", StandInAnswer::raw(200, ""));
        QVERIFY(await(repo()->getJournalEntries(std::nullopt, std::nullopt)).error().startsWith("Failed to load journals: "));

        // The trial balance is more lenient: both a JSON null and an empty body mean no rows.
        f.server->on("GET", "/api/accounting/reports/trial-balance", StandInAnswer::raw(200, "null", "application/json"));
        QVERIFY(await(repo()->getTrialBalance())->isEmpty());
        f.server->on("GET", "/api/accounting/reports/trial-balance", StandInAnswer::raw(200, ""));
        QVERIFY(await(repo()->getTrialBalance())->isEmpty());
        // Leniency ends at a wrong shape. An object in place of the list, or a list of numbers in
        // place of objects, is an error and not an empty report.
        f.server->on("GET", "/api/accounting/reports/trial-balance", StandInAnswer{200, QJsonObject{{"rows", QJsonArray{}}}});
        QVERIFY(await(repo()->getTrialBalance()).error().startsWith("Failed to load Trial Balance: "));
        f.server->on("GET", "/api/accounting/reports/trial-balance", StandInAnswer{200, QJsonArray{1, 2}});
        QVERIFY(await(repo()->getTrialBalance()).error().startsWith("Failed to load Trial Balance: "));
    }

    void writesAndTheReportBytes()
    {
        // The server's own message is put after the fixed prefix, so the user learns why the
        // account was refused.
        f.server->on("POST", "/api/accounting/accounts", StandInAnswer::error(409, "Kode sudah dipakai"));
        const VoidResult refused = await(repo()->createAccount(QJsonObject{{"code", "1"}}));
        QCOMPARE(refused.error(), QStringLiteral("Failed to create account: Kode sudah dipakai"));
        QCOMPARE(f.server->requestsTo("POST", "/api/accounting/accounts").first().jsonObject(), (QJsonObject{{"code", "1"}}));
        // From here on nobody answers, so both calls must turn a failed connection into an error
        // result. Only the prefix is compared, as the rest isn't set by this test. This has to
        // come after the checks that read the server's requests.
        f.server.reset();
        QVERIFY(await(repo()->createJournalEntry(QJsonObject{})).error().startsWith("Failed to create journal entry: "));
        QVERIFY(await(repo()->fetchBusinessReportBytes("a", "b")).error().startsWith("Failed to download report: "));
    }

    // The demo back office: balanced books, a posted entry that moves two balances, a real PDF.
    void demoBooks()
    {
        f.server->enableDemoData();
        HttpClient client(HttpClient::jsonOptions(f.server->apiBaseUrl()));
        const HttpResult login =
            await(client.post("/auth/login", QJsonValue(QJsonObject{{"username", "owner"}, {"password", "owner123"}})));
        QVERIFY(login);
        // The token has to be in place before the first call through repo(), which is why the
        // login goes through a client of its own.
        setState(*f.container, authTokenProvider, std::optional<QString>(login->data.toObject().value("token").toString()));

        const Result<QList<TrialBalanceRow>> rows = await(repo()->getTrialBalance());
        QVERIFY(rows);
        QVERIFY(computeTrialBalance(*rows).isBalanced());
        const Result<QList<Account>> chart = await(repo()->getCoA());
        // The demo's chart with the accounts its day books to (stock, taxes, wages, advances, deposits).
        QVERIFY(chart && chart->size() == 15);
        // Debits account 7 and credits account 1 with the same 500.000. The lines carry only
        // account ids; the names come back from the server when the journal is read below.
        const QJsonObject entry{{"date", "2025-03-15T00:00:00.000Z"}, {"reference", "ADJ-1"}, {"description", "Sewa"},
                                {"status", "posted"},
                                {"lines", QJsonArray{QJsonObject{{"account_id", 7}, {"debit", 500000.0}, {"credit", 0.0}, {"description", ""}},
                                                     QJsonObject{{"account_id", 1}, {"debit", 0.0}, {"credit", 500000.0}, {"description", ""}}}}};
        QVERIFY(await(repo()->createJournalEntry(entry)));
        QJsonObject unbalanced = entry;
        // Debits of 1 against credits of 2 must be refused. The trial balance is read after this,
        // so it would also show a refused entry that had been booked all the same.
        unbalanced["lines"] = QJsonArray{QJsonObject{{"account_id", 7}, {"debit", 1.0}, {"credit", 0.0}},
                                         QJsonObject{{"account_id", 1}, {"debit", 0.0}, {"credit", 2.0}}};
        QVERIFY(await(repo()->createJournalEntry(unbalanced)).error().contains("Jurnal tidak seimbang"));
        const Result<QList<JournalEntry>> journals = await(repo()->getJournalEntries(std::nullopt, std::nullopt));
        QCOMPARE(journals->first().lines.first().account->name, QStringLiteral("Beban Sewa"));
        // Read again from the server, so it includes the entry posted above.
        const TrialBalance after = computeTrialBalance(*await(repo()->getTrialBalance()));
        QVERIFY(after.isBalanced());
        // The opening figures and the stock both branches open with (Rp 4.783.500 at average cost,
        // the recipe's materials included).
        QCOMPARE(formatMoney(after.totalDebit), QStringLiteral("Rp 30.783.500"));

        // Puts the demo books out of balance on purpose, to show that a real gap is noticed. It
        // must stay below the balance checks above.
        QVERIFY(await(client.put("/demo/accounting/books", QJsonValue(QJsonObject{{"unbalanced", true}}))));
        QVERIFY(!computeTrialBalance(*await(repo()->getTrialBalance())).isBalanced());

        // Both ends are moments in UTC: 17:00 on 28 February is midnight on 1 March at UTC+7. The
        // recorded request shows that the start is passed on unchanged.
        const Result<ReportDocument> report =
            await(repo()->fetchBusinessReportBytes("2025-02-28T17:00:00.000Z", "2025-03-15T03:00:00.000Z"));
        QVERIFY(report);
        const RecordedRequest asked = f.server->requestsTo("GET", "/api/reports/business").first();
        QCOMPARE(asked.queryValue("start_date"), QStringLiteral("2025-02-28T17:00:00.000Z"));
        QTemporaryDir dir;
        const QString path = dir.filePath("report.pdf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(report->bytes);
        // Closing writes out what QFile still buffers; pdftotext could otherwise read a file cut
        // short.
        file.close();
        QProcess pdftotext;
        // Needs the pdftotext program on the PATH; if it can't start, waitForFinished() returns
        // false and the test fails. The "-" sends the text to standard output, where the title can
        // be searched for, which raw PDF bytes don't allow when their text is compressed.
        pdftotext.start("pdftotext", {path, "-"});
        QVERIFY(pdftotext.waitForFinished(20000));
        QCOMPARE(pdftotext.exitCode(), 0);
        QVERIFY(pdftotext.readAllStandardOutput().contains("Laporan Bisnis"));
    }
};

QTEST_MAIN(TestAccountingRepository)
#include "tst_accounting_repository.moc"
