#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "core/utils/result.h"

namespace accounting {

// An exact amount of rupiah with four decimal places. Balances arrive as JSON numbers; each is
// turned into whole ten-thousandths once, so sums of any length are exact and never drift the way
// added floating-point values do.
class Money {
public:
    Money() = default;
    static Money fromDouble(double rupiah);
    static Money fromUnits(__int128 units) { Money m; m.m_units = units; return m; }
    static constexpr qint64 kUnitsPerRupiah = 10000;

    __int128 units() const { return m_units; }
    // For display and ratios; exact up to about 9e11 rupiah with decimals, 9e15 whole.
    double toDouble() const;
    Money abs() const { return fromUnits(m_units < 0 ? -m_units : m_units); }
    bool isZero() const { return m_units == 0; }

    Money operator+(Money o) const { return fromUnits(m_units + o.m_units); }
    Money operator-(Money o) const { return fromUnits(m_units - o.m_units); }
    Money operator-() const { return fromUnits(-m_units); }
    Money& operator+=(Money o) { m_units += o.m_units; return *this; }
    Money& operator-=(Money o) { m_units -= o.m_units; return *this; }
    auto operator<=>(const Money&) const = default;
    bool operator==(const Money&) const = default;

private:
    __int128 m_units = 0;
};

// "Rp 1.500" as CurrencyFormatter shows money, from the exact amount.
QString formatMoney(Money amount);

inline const QString kAsset = QStringLiteral("Asset");
inline const QString kLiability = QStringLiteral("Liability");
inline const QString kEquity = QStringLiteral("Equity");
inline const QString kRevenue = QStringLiteral("Revenue");
inline const QString kExpense = QStringLiteral("Expense");

// One account of the chart.
struct Account {
    qint64 id = 0;
    qint64 storeId = 0;
    QString code;
    QString name;
    QString type;
    std::optional<QString> description;
    std::optional<qint64> parentId;
    Money balance;
    bool isActive = true;
    bool isSystem = false;

    static Result<Account> fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    // "1100 - Kas Kecil".
    QString shownText() const { return code + QStringLiteral(" - ") + name; }
};

// One debit or credit line of an entry.
struct JournalLine {
    qint64 id = 0;
    qint64 accountId = 0;
    std::optional<Account> account;
    Money debit;
    Money credit;
    QString description;

    static Result<JournalLine> fromJson(const QJsonObject& json);
    // The account's name, else "Account <id>".
    QString accountName() const;
};

// One journal entry with its lines.
struct JournalEntry {
    qint64 id = 0;
    QDateTime date;  // as received: a zone in the text gives that zone, none gives local time
    QString reference;
    QString description;
    QString status;
    QList<JournalLine> lines;

    static Result<JournalEntry> fromJson(const QJsonObject& json);
};

// A trial-balance row is the server's object itself; these read its four keys leniently.
using TrialBalanceRow = QJsonObject;
QString rowType(const TrialBalanceRow& row);
QString rowCode(const TrialBalanceRow& row);
QString rowName(const TrialBalanceRow& row);
Money rowBalance(const TrialBalanceRow& row);

// ---- Figures computed from the trial balance.

struct SummaryMetrics {
    Money assets, liabilities, equity, revenue, expenses;
    Money netIncome() const { return revenue - expenses; }
    // Bar weights: each share times 100, truncated; (0, 0) when the total is not above 0.
    std::pair<int, int> barWeights() const;
};
SummaryMetrics calculateMetrics(const QList<TrialBalanceRow>& rows);

struct TrialBalanceLine {
    QString code, name, type;
    Money debit, credit;
};
struct TrialBalance {
    QList<TrialBalanceLine> lines;
    Money totalDebit, totalCredit;
    Money difference() const { return (totalDebit - totalCredit).abs(); }
    // Strictly less than one sen apart.
    bool isBalanced() const;
};
TrialBalance computeTrialBalance(const QList<TrialBalanceRow>& rows);

struct ProfitLoss {
    QList<TrialBalanceRow> revenueRows, expenseRows;
    Money totalRevenue, totalExpenses;
    Money netProfit() const { return totalRevenue - totalExpenses; }
    // "25.0"; "0.0" when the revenue is not above 0.
    QString marginText() const;
};
ProfitLoss computeProfitLoss(const QList<TrialBalanceRow>& rows);

struct BalanceSheet {
    QList<TrialBalanceRow> assetRows, liabilityRows, equityRows;  // equity ends with the "9999" row
    Money totalAssets, totalLiabilities, totalEquity, currentEarnings;
    Money liabilitiesAndEquity() const { return totalLiabilities + totalEquity; }
};
BalanceSheet computeBalanceSheet(const QList<TrialBalanceRow>& rows);

// ---- Chart of accounts helpers.

// "Aset", "Kewajiban", ...; any other type text as it is.
QString typeLabel(const QString& type);
// Whether an account is listed for a search text and a chosen label (empty or "Semua": all).
bool accountMatches(const Account& account, const QString& search, const QString& label);

// ---- General ledger.

struct LedgerItem {
    QDateTime date;
    QString reference;
    QString description;
    Money debit, credit;
};
struct LedgerGroup {
    QString label;  // "March 2025"
    QList<LedgerItem> items;
};
struct Ledger {
    QList<LedgerGroup> groups;  // newest month first
    Money totalDebit, totalCredit;
    Money netChange() const { return totalDebit - totalCredit; }
    bool isEmpty() const { return groups.isEmpty(); }
};
Ledger buildLedger(qint64 accountId, const QList<JournalEntry>& entries);

} // namespace accounting
