/*
 * Reads and posts bookkeeping data over HTTP and offers the reads as providers. Each read provider
 * goes through a loading coroutine that calls the repository and, on success, stamps the shared
 * BooksReadTimes with the time the read was asked for. In the other direction reloadBooks
 * invalidates those reads, either from afterBooking or when the local orders table changes. That
 * table is listened to only once booksReadTimesProvider has been built, which the loading
 * providers bring about by reading it.
 */
#include "features/accounting/data/accounting_repository.h"

#include <QJsonArray>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/http_error_text.h"
#include "core/network/network_providers.h"
#include "core/utils/clock.h"
#include "core/utils/record_list.h"
#include "features/auth/providers/auth_providers.h"


const Provider<std::shared_ptr<accounting::AccountingRepository>> accountingRepositoryProvider(
    QStringLiteral("accountingRepositoryProvider"),
    [](Ref& ref) { return std::make_shared<accounting::AccountingRepository>(ref.read(dioProvider)); });

namespace {

// The time a read of the books was asked for: an answer reflects at least what was booked then.
void acStamp(const std::shared_ptr<accounting::BooksReadTimes>& times, accounting::BooksSource source,
             const QDateTime& askedAt, bool read)
{
    // A failed read sets no stamp, so the time of the last good read stays as it was.
    if (read)
        times->stamp(source, askedAt);
}

// The shared pointers are taken by value: the coroutine's frame then keeps the repository and the
// read times alive while it waits for the answer.
QCoro::Task<Result<RecordList<accounting::Account>>> acLoadCoA(std::shared_ptr<accounting::AccountingRepository> repository,
                                                              std::shared_ptr<accounting::BooksReadTimes> times)
{
    // Taken before the request goes out. A time taken after the await would also claim bookings
    // made while the answer was on its way, which it may not contain.
    const QDateTime askedAt = appClock().now();
    auto task = repository->getCoA();
    Result<RecordList<accounting::Account>> r = co_await std::move(task);
    acStamp(times, accounting::BooksSource::Chart, askedAt, r.has_value());
    co_return r;
}

QCoro::Task<Result<RecordList<accounting::JournalEntry>>> acLoadJournals(std::shared_ptr<accounting::AccountingRepository> repository,
                                                         accounting::JournalsKey key,
                                                         std::shared_ptr<accounting::BooksReadTimes> times)
{
    const QDateTime askedAt = appClock().now();
    std::optional<QString> start;
    std::optional<QString> end;
    // A bound missing from the key stays unset and is then left out of the request, so the journal
    // is open on that side.
    if (auto it = key.find(QStringLiteral("startDate")); it != key.end())
        start = it->second;
    if (auto it = key.find(QStringLiteral("endDate")); it != key.end())
        end = it->second;
    auto task = repository->getJournalEntries(start, end);
    Result<RecordList<accounting::JournalEntry>> r = co_await std::move(task);
    // Only the read with an empty key covers the whole journal. A read of some dates says nothing
    // about bookings outside them and sets no stamp.
    acStamp(times, accounting::BooksSource::Journal, askedAt, r.has_value() && key.empty());
    co_return r;
}

QCoro::Task<Result<QList<accounting::TrialBalanceRow>>> acLoadTrialBalance(std::shared_ptr<accounting::AccountingRepository> repository,
                                                                         std::shared_ptr<accounting::BooksReadTimes> times)
{
    const QDateTime askedAt = appClock().now();
    auto task = repository->getTrialBalance();
    Result<QList<accounting::TrialBalanceRow>> r = co_await std::move(task);
    acStamp(times, accounting::BooksSource::TrialBalance, askedAt, r.has_value());
    co_return r;
}

// One record that does not read is named in the list, never the reason the list fails.
template <class T>
Result<RecordList<T>> acReadList(const QJsonValue& data, const QString& prefix)
{
    // chopped(2) drops the closing ": ", so "Failed to load journals: " is handed on as "Failed to
    // load journals". The full prefix is used when the list as a whole cannot be read.
    Result<RecordList<T>> list = readRecordAnswer<T>(data, prefix.chopped(2));
    if (!list)
        return Err(prefix + list.error());
    return list;
}

QString acCause(const HttpError& error)
{
    return http_error_text::reason(error);
}

} // namespace

const Provider<std::shared_ptr<accounting::BooksReadTimes>> booksReadTimesProvider(
    QStringLiteral("booksReadTimesProvider"), [](Ref& ref) {
        auto times = std::make_shared<accounting::BooksReadTimes>();
        // Every sale, void and upload of this till goes through its local copy of the orders,
        // and each of them books.
        const std::weak_ptr<accounting::BooksReadTimes> weak(times);
        ProviderContainer* container = &ref.container();
        // The listener holds the container as a plain pointer, which does not keep it alive. The
        // shared flag is captured with it and tested before the pointer is used.
        const std::shared_ptr<const bool> alive = container->aliveFlag();
        const std::shared_ptr<AppDatabase> db = ref.read(databaseProvider);
        // The read times are the context object of the connection, so the listener goes away
        // together with them.
        QObject::connect(db.get(), &AppDatabase::tableChanged, times.get(), [container, alive](const QString& table) {
            if (table == QLatin1String("orders") && *alive)
                reloadBooks(*container);
        });
        return times;
    });

const FutureProvider<RecordList<accounting::Account>> coaProvider(QStringLiteral("coaProvider"),
                                                 [](Ref& ref) -> QCoro::Task<Result<RecordList<accounting::Account>>> {
                                                     // The user's value is not used here; watching it
                                                     // makes the chart load again when the user changes,
                                                     // so one user's accounts do not stay on for the
                                                     // next.
                                                     ref.watch(currentUserProvider);
                                                     return acLoadCoA(ref.read(accountingRepositoryProvider), ref.read(booksReadTimesProvider));
                                                 });

// Each key has a provider of its own. The empty key is the whole journal and the one reloadBooks
// refreshes; reads limited to dates are separate entries beside it.
const Family<FutureProvider<RecordList<accounting::JournalEntry>>, accounting::JournalsKey> journalsProvider =
    makeFamily<FutureProvider<RecordList<accounting::JournalEntry>>, accounting::JournalsKey>(
        QStringLiteral("journalsProvider"), [](Ref& ref, const accounting::JournalsKey& key) -> QCoro::Task<Result<RecordList<accounting::JournalEntry>>> {
            ref.watch(currentUserProvider);
            return acLoadJournals(ref.read(accountingRepositoryProvider), key, ref.read(booksReadTimesProvider));
        });

const FutureProvider<QList<accounting::TrialBalanceRow>> trialBalanceProvider(
    QStringLiteral("trialBalanceProvider"), [](Ref& ref) -> QCoro::Task<Result<QList<accounting::TrialBalanceRow>>> {
        ref.watch(currentUserProvider);
        return acLoadTrialBalance(ref.read(accountingRepositoryProvider), ref.read(booksReadTimesProvider));
    });

accounting::AccountingRepository::AccountingRepository(std::shared_ptr<HttpClient> client) : m_client(std::move(client)) {}

QCoro::Task<Result<RecordList<accounting::Account>>> accounting::AccountingRepository::getCoA()
{
    const QString prefix = QStringLiteral("Failed to load Chart of Accounts: ");
    const QString path = QStringLiteral("/accounting/accounts");
    const QUrlQuery query;
    auto task = m_client->get(path, query);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(prefix + acCause(answer.error()));
    co_return acReadList<accounting::Account>(answer->data, prefix);
}

// The write object supplies the options of the request and is told of a failure before the error
// text is returned. Success only means that the server accepted the post: nothing is reloaded
// here, so refreshing the books is up to the caller, for instance through afterBooking.
QCoro::Task<VoidResult> accounting::AccountingRepository::createAccount(QJsonObject account, KeyedWrite write)
{
    const QString path = QStringLiteral("/accounting/accounts");
    const QJsonValue body(account);
    auto task = m_client->post(path, body, write.options());
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(QStringLiteral("Failed to create account: ") + acCause(answer.error()));
    }
    co_return VoidResult();
}

QCoro::Task<Result<RecordList<accounting::JournalEntry>>> accounting::AccountingRepository::getJournalEntries(std::optional<QString> startDate,
                                                                                 std::optional<QString> endDate)
{
    const QString prefix = QStringLiteral("Failed to load journals: ");
    QUrlQuery query;
    // Each date is sent only when it is set; with neither, the query is empty and the request is
    // the one for the whole journal.
    if (startDate)
        query.addQueryItem(QStringLiteral("start_date"), *startDate);
    if (endDate)
        query.addQueryItem(QStringLiteral("end_date"), *endDate);
    const QString path = QStringLiteral("/accounting/journals");
    auto task = m_client->get(path, query);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(prefix + acCause(answer.error()));
    co_return acReadList<accounting::JournalEntry>(answer->data, prefix);
}

QCoro::Task<VoidResult> accounting::AccountingRepository::createJournalEntry(QJsonObject entry, KeyedWrite write)
{
    const QString path = QStringLiteral("/accounting/journals");
    const QJsonValue body(entry);
    auto task = m_client->post(path, body, write.options());
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        // The failure is noted before the error becomes a text, since only the HttpError itself
        // still tells what went wrong in a form code can use.
        write.noteFailure(answer.error());
        co_return Err(QStringLiteral("Failed to create journal entry: ") + acCause(answer.error()));
    }
    co_return VoidResult();
}

QCoro::Task<Result<QList<accounting::TrialBalanceRow>>> accounting::AccountingRepository::getTrialBalance()
{
    const QString prefix = QStringLiteral("Failed to load Trial Balance: ");
    const QString path = QStringLiteral("/accounting/reports/trial-balance");
    const QUrlQuery query;
    auto task = m_client->get(path, query);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(prefix + acCause(answer.error()));
    const QJsonValue data = answer->data;
    // An answer without content counts as a trial balance without rows. A string counts as such
    // only when the body is blank; any other text falls through to the array check and is reported
    // as an error.
    if (data.isNull() || data.isUndefined() || (data.isString() && answer->body.trimmed().isEmpty()))
        co_return QList<accounting::TrialBalanceRow>();
    if (!data.isArray())
        co_return Err(prefix + QStringLiteral("expected a JSON array"));
    QList<accounting::TrialBalanceRow> rows;
    const QJsonArray array = data.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Unlike the lists read by acReadList, one bad element fails the whole answer, since a
        // trial balance lacking a row would show wrong totals. The index in the text counts from
        // 0, so the third element is "element 2".
        if (!array[i].isObject())
            co_return Err(prefix + QStringLiteral("element %1 is not an object").arg(i));
        rows.append(array[i].toObject());
    }
    co_return rows;
}

QCoro::Task<Result<accounting::ReportDocument>> accounting::AccountingRepository::fetchBusinessReportBytes(QString startDate, QString endDate)
{
    RequestOptions options;
    options.method = QStringLiteral("GET");
    options.path = QStringLiteral("/reports/business");
    options.query.addQueryItem(QStringLiteral("start_date"), startDate);
    options.query.addQueryItem(QStringLiteral("end_date"), endDate);
    // The report is handed on as the bytes of the body, so decoding of the answer is switched off.
    options.decodeAnswer = false;
    auto task = m_client->request(std::move(options));
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(QStringLiteral("Failed to download report: ") + acCause(answer.error()));
    co_return accounting::ReportDocument{answer->body};
}

void reloadBooks(ProviderContainer& container)
{
    // Only the journal with the empty key is invalidated; journals already loaded for a range of
    // dates keep their rows. The read times are not touched either and move on when a new read
    // succeeds.
    container.invalidate(journalsProvider(accounting::JournalsKey{}));
    container.invalidate(coaProvider);
    container.invalidate(trialBalanceProvider);
}

void afterBooking(ProviderContainer& container, const std::shared_ptr<const bool>& alive, bool mayHaveBooked)
{
    // The container may be gone by the time a booking has been answered, so the flag is tested
    // before the reference is used. A null flag counts as gone, and nothing is reloaded.
    if (mayHaveBooked && alive && *alive)
        reloadBooks(container);
}
