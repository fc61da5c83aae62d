/*
 * Checks how accounting JSON is read into typed records and how the books' reports are worked out
 * from them: trial balance, profit and loss, balance sheet, summary figures, chart search and
 * ledger. Raw objects go in through fromJson() or as trial balance rows, the compute functions
 * turn them into totals and row lists, and the results are compared as Money or as the text a user
 * reads. The tests share no fields, so each builds its own input and they can run in any order. No
 * server is involved.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "features/accounting/models/accounting_models.h"
#include "features/accounting/presentation/accounting_summary_tab.h"

using namespace accounting;

namespace {

// A row is the plain JSON object itself, so a test can hand over odd types or values untouched.
// Without a name the code doubles as one, which keeps the rows short where names don't matter.
TrialBalanceRow row(const QString& code, const QString& type, double balance, const QString& name = QString())
{
    return QJsonObject{{"code", code}, {"name", name.isEmpty() ? code : name}, {"type", type}, {"balance", balance}};
}

// Starts from an account that reads without error and lets extra replace single fields, so a
// refusal can only come from the field a test has changed.
QJsonObject accountJson(const QJsonObject& extra = {})
{
    QJsonObject a{{"id", 1}, {"store_id", 1}, {"code", "1100"}, {"name", "Kas"}, {"type", "Asset"}, {"balance", 1500}};
    // insert() overwrites a key that is already there: {"balance", "1500"} replaces the number
    // 1500 with text and leaves the other five fields alone.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name without the suffix. The pair is matched by name alone, so rename both
// together. The tested slot then runs once for each newRow(), and QFETCH picks columns by the
// names given in addColumn().
class TestAccountingModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void accountsAndJournalsRead()
    {
        // The JSON names neither flag, so this also fixes the defaults: an account is active and
        // not a system account unless told otherwise.
        const Account kas = Account::fromJson(accountJson()).value();
        QVERIFY(kas.isActive && !kas.isSystem);
        QCOMPARE(kas.balance, Money::fromDouble(1500));
        // A balance must be a JSON number. Text such as "1500" is refused and not converted, and
        // null is not taken as zero, since either would put a made-up figure in the books.
        QVERIFY(!Account::fromJson(accountJson({{"balance", "1500"}})));
        QVERIFY(!Account::fromJson(accountJson({{"balance", QJsonValue::Null}})));
        QVERIFY(!Account::fromJson(accountJson({{"store_id", QJsonValue::Null}})));
        // Whatever toJson() writes must be accepted by fromJson() again, so a change to the keys
        // on one side has to be made on the other.
        QCOMPARE(Account::fromJson(kas.toJson()).value().code, QStringLiteral("1100"));

        // Leaves out the description and the branch and sends a null account, all of which a
        // readable entry may do. The description then reads as an empty string, and the line names
        // its account from the id, "Account 12".
        const QJsonObject entry{{"id", 3}, {"store_id", 1}, {"date", "2025-03-31T20:00:00Z"}, {"reference", "ADJ-1"},
                                {"status", "posted"},
                                {"lines", QJsonArray{QJsonObject{{"id", 1}, {"account_id", 12}, {"account", QJsonValue::Null},
                                                                 {"debit", 1500}, {"credit", 0}}}}};
        const JournalEntry read = JournalEntry::fromJson(entry).value();
        QCOMPARE(read.description, QString());
        QCOMPARE(read.date.timeSpec(), Qt::UTC);
        QCOMPARE(read.lines.first().accountName(), QStringLiteral("Account 12"));
        QCOMPARE(read.lines.first().debit, Money::fromDouble(1500.0));
        QJsonObject badLine = entry;
        // The nested account has no balance. One unreadable account inside one line refuses the
        // whole entry, so an entry never comes back with a line missing.
        badLine["lines"] = QJsonArray{QJsonObject{{"id", 1}, {"account_id", 12}, {"debit", 1}, {"credit", 0},
                                                  {"account", QJsonObject{{"id", 12}, {"store_id", 1}, {"code", "1"},
                                                                          {"name", "x"}, {"type", "Asset"}}}}};
        QVERIFY(!JournalEntry::fromJson(badLine));
        QJsonObject badBranch = entry;
        // The entry above reads without any branch_id, but one that is present must be a number;
        // the text "2" is not treated as absent.
        badBranch["branch_id"] = "2";
        QVERIFY(!JournalEntry::fromJson(badBranch));
        QJsonObject badDate = entry;
        // Dates are read year first. A day-first date makes the entry fail, where a guess could
        // file it under the wrong day.
        badDate["date"] = "31-03-2025";
        QVERIFY(!JournalEntry::fromJson(badDate));
    }

    void moneyIsExact()
    {
        // Display drops the sen by rounding to whole rupiah, with dots between thousands and the
        // minus sign ahead of "Rp". A half goes up: 2.5 shows as 3, where rounding to the even
        // neighbour would give 2.
        QCOMPARE(formatMoney(Money::fromDouble(1500000)), QStringLiteral("Rp 1.500.000"));
        QCOMPARE(formatMoney(Money::fromDouble(-100)), QStringLiteral("-Rp 100"));
        QCOMPARE(formatMoney(Money::fromDouble(0.4)), QStringLiteral("Rp 0"));
        QCOMPARE(formatMoney(Money::fromDouble(2.5)), QStringLiteral("Rp 3"));
        // Ten times 0.1 is exactly one rupiah.
        Money sum;
        // Added as plain doubles, ten times 0.1 ends at 0.9999999999999999, so the comparison
        // below holds only because each amount is made exact before it is added.
        for (int i = 0; i < 10; ++i)
            sum += Money::fromDouble(0.1);
        QCOMPARE(sum, Money::fromDouble(1));
    }

    void trialBalanceSides_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("debit");
        QTest::addColumn<double>("credit");
        // Asset and Expense rows belong on the debit side and other types on the credit side. A
        // negative balance changes sides and loses its sign, so an asset of -500 becomes a credit
        // of 500 and a revenue of -200 a debit of 200.
        QTest::newRow("asset") << "Asset" << 500.0 << 500.0 << 0.0;
        QTest::newRow("negative asset") << "Asset" << -500.0 << 0.0 << 500.0;
        QTest::newRow("expense") << "Expense" << 75.0 << 75.0 << 0.0;
        QTest::newRow("negative revenue") << "Revenue" << -200.0 << 200.0 << 0.0;
        QTest::newRow("liability") << "Liability" << 300.0 << 0.0 << 300.0;
        // Type names are compared with their case. "asset" isn't known as Asset, so it falls to
        // the credit side like any other type.
        QTest::newRow("lower-case asset is credit-normal") << "asset" << 10.0 << 0.0 << 10.0;
        QTest::newRow("zero") << "Equity" << 0.0 << 0.0 << 0.0;
    }
    void trialBalanceSides()
    {
        QFETCH(QString, type);
        QFETCH(double, balance);
        QFETCH(double, debit);
        QFETCH(double, credit);
        // With a single row the first line is the whole report, so both of its columns can be
        // checked, the empty one included.
        const TrialBalance tb = computeTrialBalance({row("1", type, balance)});
        QCOMPARE(tb.lines.first().debit, Money::fromDouble(debit));
        QCOMPARE(tb.lines.first().credit, Money::fromDouble(credit));
    }

    void trialBalanceTolerance()
    {
        // Books count as balanced while the sides differ by less than one sen. A gap of 0.004
        // passes, a gap of exactly 0.01 doesn't, and no rows at all balance.
        QVERIFY(computeTrialBalance({}).isBalanced());
        QVERIFY(computeTrialBalance({row("1", "Asset", 1000.004), row("2", "Equity", 1000)}).isBalanced());
        QVERIFY(!computeTrialBalance({row("1", "Asset", 0.01)}).isBalanced());
    }

    // 10,000 balances of about ten billion rupiah with sen: read once into exact amounts they add up
    // to the rupiah and balance; a running sum of doubles drifts past the one-sen tolerance.
    void tenThousandRowsBalanceToTheRupiah()
    {
        QJsonArray rows;
        // The reference total is kept in whole sen as a 64-bit integer, so it carries no rounding.
        // It ends near 1.04e16 sen, beyond 2^53, the point up to which a double can hold every
        // whole number.
        qint64 debitSen = 0;
        for (int i = 0; i < 9999; ++i) {
            const qint64 sen = 1'000'000'000'000LL + qint64(i) * 7'919'101LL + (i % 97);
            debitSen += sen;
            // Expense and Asset both sit on the debit side, so all 9,999 positive rows add up
            // there and the single equity row has to match them alone.
            rows.append(row(QString::number(1000 + i), i % 3 == 0 ? "Expense" : "Asset", double(sen) / 100));
        }
        // One equity row carries the exact opposite, written as the server would write it.
        const QString equityText = QStringLiteral("%1.%2").arg(debitSen / 100).arg(debitSen % 100, 2, 10, QLatin1Char('0'));
        const QByteArray json = QJsonDocument(rows).toJson(QJsonDocument::Compact);
        // Cuts off the array's closing bracket and appends the equity row as text, which puts its
        // balance in with exactly two decimals. Built as a QJsonObject it would pass through a
        // double and be written in Qt's own format.
        const QByteArray withEquity = json.left(json.size() - 1)
                                      + ",{\"code\":\"3000\",\"name\":\"Modal\",\"type\":\"Equity\",\"balance\":"
                                      + equityText.toLatin1() + "}]";
        QList<TrialBalanceRow> parsed;
        // The rows are read back from the text, so the report works on numbers that have been
        // through JSON, as real answers have.
        for (const QJsonValue& v : QJsonDocument::fromJson(withEquity).array())
            parsed.append(v.toObject());
        QCOMPARE(parsed.size(), 10000);

        const TrialBalance tb = computeTrialBalance(parsed);
        QVERIFY(tb.isBalanced());
        // Tighter than isBalanced(), which would still accept a gap of nearly a whole sen.
        QVERIFY(tb.difference() < Money::fromDouble(0.002));
        // Adding 50 before the whole-number division rounds to the nearest rupiah, half upwards:
        // 12.350 sen gives 124 and 12.349 gives 123. The "id" locale puts dots between the
        // thousands, as formatMoney() does.
        const QString expected = QStringLiteral("Rp ") + QLocale(QStringLiteral("id")).toString(qint64((debitSen + 50) / 100));
        QCOMPARE(formatMoney(tb.totalDebit), expected);
        QCOMPARE(formatMoney(tb.totalCredit), expected);
        double debit = 0;
        // Adds the same debits as plain doubles, leaving out the equity row at the end, to show
        // that this input really does upset such a sum. Near 1.04e14 neighbouring doubles lie 1/64
        // rupiah apart, so the smallest possible drift, about 0.016, is already more than one sen.
        for (int i = 0; i < 9999; ++i)
            debit += parsed[i].value("balance").toDouble();
        QVERIFY(std::fabs(debit - parsed.last().value("balance").toDouble()) >= 0.01);
    }

    void profitAndLossMargins_data()
    {
        QTest::addColumn<double>("revenue");
        QTest::addColumn<double>("expenses");
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("margin");
        // The margin is net profit over revenue as a percentage with one decimal: 250 of 1000
        // gives 25.0, and a loss of 125 on 1000 gives -12.5.
        QTest::newRow("quarter margin") << 1000.0 << 750.0 << "Rp 250" << "25.0";
        QTest::newRow("no revenue") << 0.0 << 100.0 << "-Rp 100" << "0.0";
        QTest::newRow("a third") << 3.0 << 2.0 << "Rp 1" << "33.3";
        QTest::newRow("loss") << 1000.0 << 1125.0 << "-Rp 125" << "-12.5";
        // Zero or negative revenue has no meaningful margin and reads 0.0. Dividing anyway would
        // give -50 / -50, a margin of 100 percent on a loss.
        QTest::newRow("negative revenue") << -50.0 << 0.0 << "-Rp 50" << "0.0";
    }
    void profitAndLossMargins()
    {
        QFETCH(double, revenue);
        QFETCH(double, expenses);
        QFETCH(QString, net);
        QFETCH(QString, margin);
        // The asset row is there to be ignored: its 999 must reach neither the profit nor the row
        // lists, which hold two rows even when one of the balances is zero.
        const ProfitLoss pl = computeProfitLoss({row("4", "Revenue", revenue), row("5", "Expense", expenses),
                                                 row("1", "Asset", 999)});
        QCOMPARE(formatMoney(pl.netProfit()), net);
        QCOMPARE(pl.marginText(), margin);
        QCOMPARE(pl.revenueRows.size() + pl.expenseRows.size(), 2);
    }

    void balanceSheetEndsEquityWithEarnings()
    {
        // Even with no rows the equity list ends with the earnings row, code 9999, so code that
        // takes the last equity row finds one.
        const BalanceSheet empty = computeBalanceSheet({});
        QCOMPARE(empty.equityRows.size(), 1);
        QCOMPARE(rowCode(empty.equityRows.first()), QStringLiteral("9999"));
        QCOMPARE(formatMoney(empty.liabilitiesAndEquity()), QStringLiteral("Rp 0"));
        // Revenue and expense rows don't appear by themselves but come in as earnings: 1000 - 400
        // = 600, which lifts equity from 5000 to 5600 and so meets the 5600 of assets. The
        // lower-case "asset" row is left out of the assets, or they would have two rows.
        const BalanceSheet bs = computeBalanceSheet({row("3", "Equity", 5000), row("1", "Asset", 5600),
                                                     row("4", "Revenue", 1000), row("5", "Expense", 400),
                                                     row("2", "Liability", 0), row("x", "asset", 7)});
        QCOMPARE(rowName(bs.equityRows.last()), QStringLiteral("Laba Tahun Berjalan"));
        QCOMPARE(formatMoney(bs.currentEarnings), QStringLiteral("Rp 600"));
        QCOMPARE(formatMoney(bs.totalEquity), QStringLiteral("Rp 5.600"));
        QCOMPARE(formatMoney(bs.liabilitiesAndEquity()), QStringLiteral("Rp 5.600"));
        QCOMPARE(bs.assetRows.size(), 1);
    }

    void summaryMetricsAndBar_data()
    {
        QTest::addColumn<double>("revenue");
        QTest::addColumn<double>("expenses");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("red");
        QTest::newRow("empty") << 0.0 << 0.0 << 0 << 0;
        QTest::newRow("all red") << 0.0 << 500000.0 << 0 << 100;
        // Each weight is cut to a whole percentage and not rounded: two thirds gives 66 and one
        // third 33. The two may therefore add up to 99, and both are 0 when there is nothing to
        // show.
        QTest::newRow("two to one") << 2000000.0 << 1000000.0 << 66 << 33;
        // A negative amount gets no part of the bar, though netIncome() still counts it: 100 -
        // (-50) = 150.
        QTest::newRow("negative expenses") << 100.0 << -50.0 << 100 << 0;
    }
    void summaryMetricsAndBar()
    {
        QFETCH(double, revenue);
        QFETCH(double, expenses);
        QFETCH(int, green);
        QFETCH(int, red);
        const SummaryMetrics m = calculateMetrics({row("4", "Revenue", revenue), row("5", "Expense", expenses)});
        QCOMPARE(m.barWeights(), std::make_pair(green, red));
        QCOMPARE(m.netIncome(), Money::fromDouble(revenue - expenses));
    }

    void summaryIgnoresOtherTypesAndBadValues()
    {
        // Unlike Account::fromJson(), the summary doesn't fail on a bad row. A type that isn't
        // text, a lower-case type and a balance sent as text each add nothing, so revenue stays
        // zero and only the 250.000 of expenses counts.
        const SummaryMetrics m = calculateMetrics({row("1", "asset", 100), row("5", "Expense", 250000),
                                                   QJsonObject{{"type", 5}, {"balance", "x"}},
                                                   QJsonObject{{"type", "Revenue"}, {"balance", "100"}}});
        QVERIFY(m.assets.isZero() && m.revenue.isZero());
        QCOMPARE(formatMoney(m.netIncome()), QStringLiteral("-Rp 250.000"));
        // Short figures use a decimal comma and Indonesian units: rb for thousands, jt for
        // millions and M for billions, not millions. A non-breaking space keeps number and unit on
        // one line, so an ordinary space in the expected text would fail.
        QCOMPARE(compactIdNumber(1500000), QStringLiteral("1,5") + QChar(0x00A0) + "jt");
        QCOMPARE(compactIdNumber(250000), QStringLiteral("250") + QChar(0x00A0) + "rb");
        QCOMPARE(compactIdNumber(2000000000), QStringLiteral("2") + QChar(0x00A0) + "M");
        QCOMPARE(compactIdNumber(0), QStringLiteral("0"));
    }

    // A figure that rounds up to the next unit is named by it: 999.999 reads 1 jt, not 1000 rb.
    void compactFiguresAtTheUnitEdge_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        const QString nbsp = QString(QChar(0x00A0));
        // The unit has to be chosen after rounding. 999.6 rounds to 1000 and so becomes 1 rb,
        // while 999.4 stays 999 with no unit. A negative figure goes by its size and keeps its
        // sign.
        QTest::newRow("just under a thousand") << 999.6 << "1" + nbsp + "rb";
        QTest::newRow("just under a million") << 999999.0 << "1" + nbsp + "jt";
        QTest::newRow("just under a billion, owed") << -999999999.0 << "-1" + nbsp + "M";
        QTest::newRow("stays in its unit") << 999400.0 << "999" + nbsp + "rb";
        QTest::newRow("under a thousand") << 999.4 << "999";
    }
    void compactFiguresAtTheUnitEdge()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(compactIdNumber(value), text);
    }

    void chartSearchAndFilter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("listed");
        // The search looks in names without regard to case but in codes with it. "kas" finds both
        // "Kas Kecil" and "KAS BESAR", while "a1" doesn't find the code A100. An empty search lets
        // everything through.
        QTest::newRow("name in any case") << "kas" << "" << QStringList{"1100", "1110"};
        QTest::newRow("code as typed") << "11" << "" << QStringList{"1100", "1110"};
        QTest::newRow("code is case-sensitive") << "a1" << "" << QStringList{};
        QTest::newRow("expenses only") << "" << "Beban" << QStringList{"5100"};
        // The Contra account matches none of the labels for a single type tried here, so "Semua"
        // is where it can still be found.
        QTest::newRow("other type under all only") << "" << "Semua" << QStringList{"1100", "1110", "A100", "5100", "9000"};
        QTest::newRow("other type under no chip") << "" << "Aset" << QStringList{"1100", "1110"};
    }
    void chartSearchAndFilter()
    {
        QFETCH(QString, search);
        QFETCH(QString, label);
        QFETCH(QStringList, listed);
        QList<Account> chart;
        // Account is filled by position here, so a member added to or moved within the struct has
        // to be followed in this line.
        for (const auto& [code, name, type] : {std::tuple{"1100", "Kas Kecil", "Asset"}, std::tuple{"1110", "KAS BESAR", "Asset"},
                                               std::tuple{"A100", "Persediaan", "Liability"}, std::tuple{"5100", "Beban Gaji", "Expense"},
                                               std::tuple{"9000", "Kontra", "Contra"}})
            chart.append(Account{1, 1, code, name, type, std::nullopt, std::nullopt, {}, true, false});
        QStringList got;
        for (const Account& a : chart)
            if (accountMatches(a, search, label))
                got << a.code;
        // Comparing whole lists checks the accounts left out as well as the ones found.
        QCOMPARE(got, listed);
        // A type without a label of its own is shown as it stands.
        QCOMPARE(typeLabel("Contra"), QStringLiteral("Contra"));
    }

    void ledgerGroupsNewestMonthFirst()
    {
        auto entry = [](const QString& date, const QString& ref, const QString& description, QJsonArray lines) {
            return JournalEntry::fromJson(QJsonObject{{"id", 1}, {"store_id", 1}, {"date", date}, {"reference", ref},
                                                      {"description", description}, {"status", "posted"},
                                                      {"lines", lines}})
                .value();
        };
        auto line = [](int account, double debit, double credit, const QString& description = QString()) {
            return QJsonObject{{"id", 1}, {"account_id", account}, {"debit", debit}, {"credit", credit},
                               {"description", description}};
        };
        // Account 1 has a single line in A and B and two in C, so March must list three items. C's
        // time of 20:00 UTC is already 1 April in Jakarta, yet it stays in March: the month comes
        // from the date as written, not from local time.
        const QList<JournalEntry> entries{
            entry("2025-03-31", "A", "Maret", {line(1, 100, 0), line(2, 0, 100)}),
            entry("2025-04-01", "B", "April", {line(1, 0, 150000, "Tarik tunai"), line(2, 150000, 0)}),
            entry("2025-03-31T20:00:00Z", "C", "Malam", {line(1, 5, 0), line(1, 0, 2)}),
        };
        const Ledger ledger = buildLedger(1, entries);
        QCOMPARE(ledger.groups.size(), 2);
        QCOMPARE(ledger.groups[0].label, QStringLiteral("April 2025"));
        QCOMPARE(ledger.groups[1].label, QStringLiteral("March 2025"));
        // A line's own description goes before the entry's, so "Tarik tunai" is shown and not
        // "April". C's lines have an empty one and fall back to "Malam".
        QCOMPARE(ledger.groups[0].items.first().description, QStringLiteral("Tarik tunai"));
        QCOMPARE(ledger.groups[1].items.size(), 3);
        QCOMPARE(ledger.groups[1].items.first().description, QStringLiteral("Malam"));
        // Debits less credits for account 1: 100 - 150.000 + 5 - 2 = -149.897.
        QCOMPARE(formatMoney(ledger.netChange()), QStringLiteral("-Rp 149.897"));
        // An account that no line touches gives an empty ledger, not an error.
        QVERIFY(buildLedger(99, entries).isEmpty());
    }

    // A closing entry stamped at the very end of a month's last day, as servers write it with
    // micro- or nanoseconds, stays on that day and in that month's group.
    void endOfDayEntryStaysInItsMonth_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QDateTime>("read");
        const QDate last(2025, 3, 31);
        QTest::newRow("microseconds, Z") << "2025-03-31T23:59:59.999999Z" << QDateTime(last, QTime(23, 59, 59, 999), Qt::UTC);
        // Digits past the millisecond must be cut off. Rounding 59.9996 seconds would give 60.000,
        // which is midnight on 1 April and so the next month.
        QTest::newRow("tenths of a millisecond") << "2025-03-31T23:59:59.9996Z" << QDateTime(last, QTime(23, 59, 59, 999), Qt::UTC);
        // The offset is kept as sent. Turned into UTC this would read 16:59:59 on the same day,
        // and turned into local time it could change days.
        QTest::newRow("nanoseconds, offset") << "2025-03-31T23:59:59.999999999+07:00"
                                             << QDateTime(last, QTime(23, 59, 59, 999), Qt::OffsetFromUTC, 7 * 3600);
        // A time without a zone is read as local time, which is what this QDateTime constructor
        // means by default.
        QTest::newRow("microseconds, no zone") << "2025-03-31T23:59:59.999999" << QDateTime(last, QTime(23, 59, 59, 999));
        QTest::newRow("milliseconds as sent") << "2025-03-31T23:59:59.999Z" << QDateTime(last, QTime(23, 59, 59, 999), Qt::UTC);
    }
    void endOfDayEntryStaysInItsMonth()
    {
        QFETCH(QString, date);
        QFETCH(QDateTime, read);
        const QJsonArray lines{QJsonObject{{"id", 1}, {"account_id", 1}, {"debit", 100}, {"credit", 0}}};
        auto entry = [&lines](const QString& when, const QString& reference) {
            return JournalEntry::fromJson(QJsonObject{{"id", 1}, {"store_id", 1}, {"date", when}, {"reference", reference},
                                                      {"status", "posted"}, {"lines", lines}})
                .value();
        };
        const JournalEntry closing = entry(date, QStringLiteral("TUTUP"));
        // QDateTime compares moments, not the way they are written, so a date moved to another
        // zone would still pass here. The check of the day below catches that.
        QCOMPARE(closing.date, read);
        QCOMPARE(closing.date.toString(QStringLiteral("dd")), QStringLiteral("31"));
        // Next to an entry of the next month's first instant, it keeps a month of its own.
        const Ledger ledger = buildLedger(1, {closing, entry(QStringLiteral("2025-04-01T00:00:00Z"), QStringLiteral("BUKA"))});
        QCOMPARE(ledger.groups.size(), 2);
        // Only the closing entry's group is checked for its date, found by reference so that the
        // test doesn't depend on the order of the groups.
        for (const LedgerGroup& group : ledger.groups) {
            QCOMPARE(group.items.size(), 1);
            if (group.items.first().reference == QLatin1String("TUTUP"))
                QCOMPARE(group.items.first().date.date(), QDate(2025, 3, 31));
        }
    }
};

// The class with Q_OBJECT sits in a .cpp file, so moc's output has to be included below it;
// otherwise its meta-object is missing when linking.
QTEST_MAIN(TestAccountingModels)
#include "tst_accounting_models.moc"
