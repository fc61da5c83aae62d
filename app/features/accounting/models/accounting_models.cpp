/*
 * Turns the server's JSON into accounts, journal entries and exact money, and works out the
 * figures that the statements show. The fromJson methods read their fields through a JsonReader
 * and check it at the end, so a bad field fails the whole object and a bad line fails its entry.
 * Trial balance rows stay raw objects, and small row readers give an empty text or zero where a
 * key is unusable. The compute functions and the ledger builder take lists, sum Money values by
 * account type or by month, and return a new struct without changing their input.
 */
#include "features/accounting/models/accounting_models.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "core/utils/iso_dates.h"
#include "core/utils/currency_formatter.h"
#include "features/auth/models/json_reader.h"
#include "l10n/app_localizations.h"

using auth::detail::JsonReader;

namespace accounting {

namespace {

// A number that must be present and numeric.
Money acRequiredMoney(JsonReader& r, const QJsonObject& json, const char* key)
{
    // A number in quotes is refused here just like null or a missing key, because isDouble holds
    // only for JSON numbers. The zero returned then is a placeholder, so the caller must still
    // check the reader before using the object.
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isDouble()) {
        r.failNested(key, QStringLiteral("expected a number"));
        return {};
    }
    return Money::fromDouble(v.toDouble());
}

// Checks a key whose value is not kept: a failure stays in the reader and the number is dropped.
void acRequirePresentInteger(JsonReader& r, const char* key)
{
    r.requiredInteger(key);
}


} // namespace

Money Money::fromDouble(double rupiah)
{
    // NaN and infinity have no integer form, so they become zero before the cast below.
    if (!std::isfinite(rupiah))
        return {};
    // Rounding, not truncating, absorbs the binary error of the double: 1500.25 becomes 15002500
    // units even if the product lands a hair below it.
    const long double scaled = std::roundl(static_cast<long double>(rupiah) * kUnitsPerRupiah);
    return fromUnits(static_cast<__int128>(scaled));
}

double Money::toDouble() const
{
    // Whole rupiah and remainder are converted apart, so the fraction is not lost in one large
    // integer. Both parts carry the sign of the amount: -15000 units give -1 and -5000, which add
    // up to -1.5.
    const __int128 whole = m_units / kUnitsPerRupiah;
    const __int128 rest = m_units % kUnitsPerRupiah;
    return static_cast<double>(whole) + static_cast<double>(rest) / kUnitsPerRupiah;
}

QString formatMoney(Money amount)
{
    // Whole rupiah, halves away from zero, as CurrencyFormatter rounds.
    __int128 units = amount.units();
    // The sign is set aside first, so that adding a half below rounds negative amounts away from
    // zero too.
    const bool negative = units < 0;
    if (negative)
        units = -units;
    // 15004999 units plus 5000 divide down to 1500, while 15005000 units give 1501.
    __int128 whole = (units + Money::kUnitsPerRupiah / 2) / Money::kUnitsPerRupiah;
    // An amount that rounds to nothing returns before the sign is used, so -0.4 rupiah does not
    // show a minus. It also covers the case in which the digit loop would leave the text empty.
    if (whole == 0)
        return CurrencyFormatter::format(0);
    QString digits;
    // Peels off the lowest digit first, hence the prepend. This works for the full 128-bit range,
    // for which a conversion through a 64-bit integer would be too narrow.
    while (whole > 0) {
        digits.prepend(QChar(u'0' + int(whole % 10)));
        whole /= 10;
    }
    return (negative ? QStringLiteral("-Rp ") : QStringLiteral("Rp ")) + CurrencyFormatter::groupDigits(digits);
}

Result<Account> Account::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    Account a;
    a.id = r.requiredInteger("id");
    a.storeId = r.requiredInteger("store_id");
    a.code = r.requiredText("code");
    a.name = r.requiredText("name");
    a.type = r.requiredText("type");
    a.description = r.optionalText("description");
    a.parentId = r.optionalInteger("parent_id");
    a.balance = acRequiredMoney(r, json, "balance");
    // The two flags have defaults for an absent key: an account counts as active and as not a
    // system account.
    a.isActive = r.flag("is_active", true);
    a.isSystem = r.flag("is_system", false);
    // One check covers all the reads above, so no half-filled account leaves this method.
    if (!r.ok())
        return Err(r.error());
    return a;
}

QJsonObject Account::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("store_id"), storeId},
                       {QStringLiteral("code"), code},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("description"), auth::detail::textOrNull(description)},
                       {QStringLiteral("parent_id"), auth::detail::integerOrNull(parentId)},
                       {QStringLiteral("balance"), balance.toDouble()},
                       {QStringLiteral("is_active"), isActive},
                       {QStringLiteral("is_system"), isSystem}};
}

Result<JournalLine> JournalLine::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    JournalLine l;
    l.id = r.requiredInteger("id");
    l.accountId = r.requiredInteger("account_id");
    // The embedded account may be absent, but one that is present must parse completely, or the
    // line fails with it. Account's own error text is passed on under the key "account".
    if (const std::optional<QJsonObject> account = r.optionalObject("account")) {
        Result<Account> parsed = Account::fromJson(*account);
        if (parsed)
            l.account = std::move(*parsed);
        else
            r.failNested("account", parsed.error());
    }
    l.debit = acRequiredMoney(r, json, "debit");
    l.credit = acRequiredMoney(r, json, "credit");
    l.description = r.textOr("description", QString());
    if (!r.ok())
        return Err(r.error());
    return l;
}

QString JournalLine::accountName() const
{
    return account ? account->name : QStringLiteral("Account %1").arg(accountId);
}

Result<JournalEntry> JournalEntry::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    JournalEntry e;
    e.id = r.requiredInteger("id");
    // The store must be named in the answer, although the entry does not keep it.
    acRequirePresentInteger(r, "store_id");
    r.optionalInteger("branch_id");
    const QString dateText = r.requiredText("date");
    // The date is parsed only while the earlier fields are good, since a missing text would
    // otherwise be reported as a malformed date.
    if (r.ok()) {
        // Unreadable text becomes an invalid QDateTime, so the check below catches both a failed
        // parse and an impossible date.
        e.date = readIsoDateTime(dateText).value_or(QDateTime());
        if (!e.date.isValid())
            r.failNested("date", QStringLiteral("expected an ISO-8601 date, got \"%1\"").arg(dateText));
    }
    e.reference = r.requiredText("reference");
    e.description = r.textOr("description", QString());
    e.status = r.requiredText("status");
    // A missing or null "lines" is an error, while an empty array is accepted and gives an entry
    // without lines.
    const QJsonValue lines = json.value(QLatin1String("lines"));
    if (!lines.isArray()) {
        if (r.ok())
            r.failNested("lines", QStringLiteral("expected an array"));
    } else {
        const QJsonArray array = lines.toArray();
        for (qsizetype i = 0; i < array.size() && r.ok(); ++i) {
            Result<JournalLine> line = array[i].isObject() ? JournalLine::fromJson(array[i].toObject())
                                                           : Result<JournalLine>(Err(QStringLiteral("not an object")));
            if (line)
                e.lines.append(std::move(*line));
            else
                r.failNested("lines", QStringLiteral("line %1: %2").arg(i).arg(line.error()));
        }
    }
    if (!r.ok())
        return Err(r.error());
    return e;
}

// A missing or non-text type gives an empty string. It matches none of the five types, so the row
// drops out of the totals by type, though computeTrialBalance still lists it.
QString rowType(const TrialBalanceRow& row)
{
    return row.value(QLatin1String("type")).toString();
}

QString rowCode(const TrialBalanceRow& row)
{
    const QJsonValue v = row.value(QLatin1String("code"));
    // Codes may arrive as text or as a number. With 'g' and 17 digits, the number 1100 reads
    // "1100" without trailing decimals.
    return v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : v.toString();
}

QString rowName(const TrialBalanceRow& row)
{
    return row.value(QLatin1String("name")).toString();
}

Money rowBalance(const TrialBalanceRow& row)
{
    // A balance that is not a number counts as 0 rather than failing the page.
    const QJsonValue v = row.value(QLatin1String("balance"));
    return v.isDouble() ? Money::fromDouble(v.toDouble()) : Money();
}

std::pair<int, int> SummaryMetrics::barWeights() const
{
    const Money total = revenue + expenses;
    // Keeps the divisions below away from zero, and from a negative total that would flip the
    // signs of the shares.
    if (total <= Money())
        return {0, 0};
    const double r = revenue.toDouble() / total.toDouble();
    const double e = expenses.toDouble() / total.toDouble();
    // Negative sums can give shares outside 0..1; the bar only takes 0..100.
    auto weight = [](double share) { return std::clamp(int(std::trunc(share * 100)), 0, 100); };
    // Revenue 300 and expenses 100 give 75 and 25. Truncation can leave the pair short of 100:
    // revenue 2 and expenses 1 give 66 and 33. Revenue 500 with expenses -100 gives shares of 1.25
    // and -0.25, clamped to 100 and 0.
    return {weight(r), weight(e)};
}

// Types are compared exactly, including case, and a row of another type adds to no figure.
// Balances keep their sign, so a negative asset lowers the assets.
SummaryMetrics calculateMetrics(const QList<TrialBalanceRow>& rows)
{
    SummaryMetrics m;
    for (const TrialBalanceRow& row : rows) {
        const QString type = rowType(row);
        const Money balance = rowBalance(row);
        if (type == kAsset)
            m.assets += balance;
        else if (type == kLiability)
            m.liabilities += balance;
        else if (type == kEquity)
            m.equity += balance;
        else if (type == kRevenue)
            m.revenue += balance;
        else if (type == kExpense)
            m.expenses += balance;
    }
    return m;
}

bool TrialBalance::isBalanced() const
{
    // The limit is 100 units, or 0.01 rupiah: a difference of 99 units still balances and one of
    // 100 does not.
    return difference() < Money::fromUnits(Money::kUnitsPerRupiah / 100);
}

TrialBalance computeTrialBalance(const QList<TrialBalanceRow>& rows)
{
    TrialBalance tb;
    for (const TrialBalanceRow& row : rows) {
        TrialBalanceLine line{rowCode(row), rowName(row), rowType(row), {}, {}};
        const Money b = rowBalance(row);
        // Assets and expenses normally stand on the debit side. Other types, an unknown one
        // included, are treated as credit accounts.
        const bool debitNormal = line.type == kAsset || line.type == kExpense;
        const bool positive = b >= Money();
        // A positive balance goes to the account's normal side and a negative one to the opposite
        // side as a positive amount. An asset of -500 becomes a credit of 500, and a liability of
        // -500 a debit of 500. Zero counts as positive.
        if (debitNormal == positive)
            line.debit = positive ? b : -b;
        else
            line.credit = positive ? b : -b;
        tb.totalDebit += line.debit;
        tb.totalCredit += line.credit;
        tb.lines.append(line);
    }
    return tb;
}

QString ProfitLoss::marginText() const
{
    // Besides the division by zero, this covers negative revenue, for which a percentage would
    // have a misleading sign.
    if (!(totalRevenue > Money()))
        return QStringLiteral("0.0");
    // Revenue 1000 with expenses 1200 gives "-20.0", so a loss shows as a negative margin.
    const double margin = netProfit().toDouble() / totalRevenue.toDouble() * 100;
    return QString::number(margin, 'f', 1);
}

ProfitLoss computeProfitLoss(const QList<TrialBalanceRow>& rows)
{
    ProfitLoss pl;
    for (const TrialBalanceRow& row : rows) {
        const QString type = rowType(row);
        if (type == kRevenue) {
            pl.revenueRows.append(row);
            pl.totalRevenue += rowBalance(row);
        } else if (type == kExpense) {
            pl.expenseRows.append(row);
            pl.totalExpenses += rowBalance(row);
        }
    }
    return pl;
}

// Revenue and expense rows are not listed but folded into the current earnings, which then count
// as equity. With assets 1500, liabilities 500, equity 800, revenue 500 and expenses 300, earnings
// are 200 and equity is 1000, so both sides come to 1500.
BalanceSheet computeBalanceSheet(const QList<TrialBalanceRow>& rows)
{
    BalanceSheet bs;
    Money equity;
    for (const TrialBalanceRow& row : rows) {
        const QString type = rowType(row);
        const Money b = rowBalance(row);
        if (type == kAsset) {
            bs.assetRows.append(row);
            bs.totalAssets += b;
        } else if (type == kLiability) {
            bs.liabilityRows.append(row);
            bs.totalLiabilities += b;
        } else if (type == kEquity) {
            bs.equityRows.append(row);
            equity += b;
        } else if (type == kRevenue) {
            bs.currentEarnings += b;
        } else if (type == kExpense) {
            bs.currentEarnings -= b;
        }
    }
    // The earnings row is added even when it is zero, and after the loop, because the sum is
    // complete only then.
    bs.equityRows.append(QJsonObject{{QStringLiteral("code"), QStringLiteral("9999")},
                                     {QStringLiteral("name"), QStringLiteral("Laba Tahun Berjalan")},
                                     {QStringLiteral("type"), kEquity},
                                     {QStringLiteral("balance"), bs.currentEarnings.toDouble()}});
    // Adds the exact sums instead of reading the new row back, whose balance has been through a
    // double.
    bs.totalEquity = equity + bs.currentEarnings;
    return bs;
}

QString typeLabel(const QString& type)
{
    if (type == kAsset)
        return QStringLiteral("Aset");
    if (type == kLiability)
        return QStringLiteral("Kewajiban");
    if (type == kEquity)
        return QStringLiteral("Ekuitas");
    if (type == kRevenue)
        return QStringLiteral("Pendapatan");
    if (type == kExpense)
        return QStringLiteral("Beban");
    return type;
}

bool accountMatches(const Account& account, const QString& search, const QString& label)
{
    // The name is matched without regard to case, the code exactly as typed.
    const bool text = search.isEmpty() || account.name.toLower().contains(search.toLower())
                      || account.code.contains(search);
    // The chosen label is compared with the translated type, so "Aset" finds accounts of type
    // "Asset". An unknown type is found by its own text.
    const bool type = label.isEmpty() || label == QLatin1String("Semua") || typeLabel(account.type) == label;
    return text && type;
}

// An entry with two lines on the account gives two items. A line without a description of its own
// borrows that of its entry.
Ledger buildLedger(qint64 accountId, const QList<JournalEntry>& entries)
{
    QList<LedgerItem> items;
    for (const JournalEntry& entry : entries)
        for (const JournalLine& line : entry.lines)
            if (line.accountId == accountId)
                items.append(LedgerItem{entry.date, entry.reference,
                                        line.description.isEmpty() ? entry.description : line.description,
                                        line.debit, line.credit});
    // Newest first. The stable sort keeps items with equal times in the order in which the entries
    // and their lines came.
    std::stable_sort(items.begin(), items.end(),
                     [](const LedgerItem& a, const LedgerItem& b) { return a.date > b.date; });
    Ledger ledger;
    const QLocale english = AppLocalizations::dateFormatterLocale();
    for (const LedgerItem& item : std::as_const(items)) {
        // Grouped by the date as received, not converted to local time.
        const QString label = english.toString(item.date.date(), QStringLiteral("MMMM yyyy"));
        // Searches all groups, not just the last: sorting compares instants while the label uses
        // each item's own calendar date, so items with different time zones can alternate between
        // two months. A new group goes to the end, which keeps the months in order of first
        // appearance.
        auto it = std::find_if(ledger.groups.begin(), ledger.groups.end(),
                               [&label](const LedgerGroup& g) { return g.label == label; });
        if (it == ledger.groups.end())
            ledger.groups.append(LedgerGroup{label, {item}});
        else
            it->items.append(item);
        ledger.totalDebit += item.debit;
        ledger.totalCredit += item.credit;
    }
    return ledger;
}

} // namespace accounting
