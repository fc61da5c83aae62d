#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "features/accounting/models/accounting_models.h"

class HttpClient;

namespace accounting {

// The business report as the server sent it.
struct ReportDocument {
    QByteArray bytes;
};

// The store's books on the back office. Every failure is the operation's prefix followed by the
// cause ("Failed to load journals: ...").
class AccountingRepository {
public:
    explicit AccountingRepository(std::shared_ptr<HttpClient> client);

    // GET /accounting/accounts.
    QCoro::Task<Result<RecordList<Account>>> getCoA();
    // POST /accounting/accounts with the body as given.
    QCoro::Task<VoidResult> createAccount(QJsonObject account, KeyedWrite write = {});
    // GET /accounting/journals[?start_date=..][&end_date=..].
    QCoro::Task<Result<RecordList<JournalEntry>>> getJournalEntries(std::optional<QString> startDate,
                                                               std::optional<QString> endDate);
    // POST /accounting/journals with the body as given. `write` carries the "Idempotency-Key" and
    // notes a failure whose outcome is unknown.
    QCoro::Task<VoidResult> createJournalEntry(QJsonObject entry, KeyedWrite write = {});
    // GET /accounting/reports/trial-balance; no body at all reads as no rows.
    QCoro::Task<Result<QList<TrialBalanceRow>>> getTrialBalance();
    // GET /reports/business?start_date=..&end_date=..; the answer's bytes as they came.
    QCoro::Task<Result<ReportDocument>> fetchBusinessReportBytes(QString startDate, QString endDate);

private:
    std::shared_ptr<HttpClient> m_client;
};

enum class BooksSource { TrialBalance, Chart, Journal };

// When each cached part of the books was last read, for the line each page shows.
class BooksReadTimes : public QObject {
    Q_OBJECT
public:
    QDateTime readAt(BooksSource source) const { return m_readAt.value(int(source)); }
    void stamp(BooksSource source, const QDateTime& at)
    {
        m_readAt.insert(int(source), at);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    QHash<int, QDateTime> m_readAt;
};

// Keys "startDate" and "endDate" (absent: no bound); the empty map is every entry.
using JournalsKey = std::map<QString, QString>;

} // namespace accounting

extern const Provider<std::shared_ptr<accounting::AccountingRepository>> accountingRepositoryProvider;
// The cached books, kept while the same user is signed in.
// Made with the first of the books read; from then on every sale or void of this till reads them again.
extern const Provider<std::shared_ptr<accounting::BooksReadTimes>> booksReadTimesProvider;
extern const FutureProvider<RecordList<accounting::Account>> coaProvider;
extern const Family<FutureProvider<RecordList<accounting::JournalEntry>>, accounting::JournalsKey> journalsProvider;
extern const FutureProvider<QList<accounting::TrialBalanceRow>> trialBalanceProvider;
// Reads the books again (the journal, the chart and the trial balance every statement stands on):
// after a posting here, or on a reload for what was posted elsewhere.
void reloadBooks(ProviderContainer& container);
// After a write of this till that books (a payroll, an advance, a void, a purchase receipt): the books are read again when it went through or its outcome is unknown, also when
// the screen that sent it has closed meanwhile. Nothing once the container is gone.
void afterBooking(ProviderContainer& container, const std::shared_ptr<const bool>& alive, bool mayHaveBooked);
