/*
 * Turns the chosen dashboard period into a start and end time and produces the sales figures for
 * it. With a token the server is asked first; without one, or when the request fails or answers
 * with something other than a JSON object, two SQL statements over the local orders supply the
 * figures instead. SQLite sums the orders into fixed UTC buckets, and the C++ code then places
 * each bucket into a local hour or a local day for the chart. The statistics provider watches the
 * filter, so a new period starts a new load.
 */
#include "features/dashboard/data/dashboard_repository.h"

#include "core/session/store_scope.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QLocale>
#include <QUrlQuery>

#include <QTimeZone>

#include <array>
#include <limits>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/session/user_choices.h"
#include "core/utils/clock.h"
#include "features/auth/providers/auth_providers.h"
#include "features/reports/data/report_period.h"
#include "l10n/app_localizations.h"

namespace {

// Sums are grouped by absolute hours (quarter hours in zones whose offset is not whole hours) and
// placed into local hours and days afterwards: a local-time conversion per order inside SQLite
// costs more than the whole sum.
qint64 dsBucketSeconds(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end)
{
    // With a bound missing there are no two offsets to compare, so the finer bucket is taken.
    if (!start || !end)
        return 900;
    // An offset of +7:00 is 25200 s with remainder 0, so hour buckets line up with local hours. An
    // offset of +5:30 is 19800 s with remainder 1800: an hour bucket would straddle two local
    // hours, so 900 s is used.
    const bool wholeHours = start->toLocalTime().offsetFromUtc() % 3600 == 0 && end->toLocalTime().offsetFromUtc() % 3600 == 0;
    return wholeHours ? 3600 : 900;
}

// Local wall-clock seconds of Unix seconds; the zone is asked again only past its next transition.
class DsLocalClock {
public:
    // Reuses the cached offset while utc lies in [m_from, m_until). The buckets arrive in
    // ascending order, so a range without a clock change asks the zone only once.
    qint64 localSeconds(qint64 utc)
    {
        if (!m_valid || utc < m_from || utc >= m_until)
            refresh(utc);
        return utc + m_offset;
    }
    int hour(qint64 utc)
    {
        const qint64 local = localSeconds(utc);
        // The remainder of a negative number is negative in C++, so a day is added and the
        // remainder taken again. For local = -3600 this gives 82800, hour 23, instead of hour -1.
        return int(((local % 86400) + 86400) % 86400 / 3600);
    }
    QDate date(qint64 utc)
    {
        const qint64 local = localSeconds(utc);
        // Rounds down for times before 1970 too: local = -1 gives day -1, where plain division
        // would give day 0. Day 0 has to map to 1 January 1970, whose Julian day is the constant
        // below.
        const qint64 days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
        return QDate::fromJulianDay(2440588 + days);
    }

private:
    // The window starts at utc itself and not at the previous transition, so an earlier time asks
    // the zone again. A zone without a further transition yields an invalid time, and the offset
    // then holds for all later values.
    void refresh(qint64 utc)
    {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(utc);
        m_offset = at.offsetFromUtc();
        m_from = utc;
        const QTimeZone::OffsetData next = m_zone.nextTransition(at);
        m_until = next.atUtc.isValid() ? next.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        m_valid = true;
    }
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    qint64 m_offset = 0;
    qint64 m_from = 0;
    qint64 m_until = 0;
    bool m_valid = false;
};

QJsonObject dsRecentOrder(const database::QueryRow& row)
{
    return QJsonObject{
        {QStringLiteral("id"), row.value(QStringLiteral("id")).toInt()},
        {QStringLiteral("total_amount"), row.value(QStringLiteral("total_amount")).toDouble()},
        {QStringLiteral("status"), row.value(QStringLiteral("status")).toText()},
        {QStringLiteral("created_at"),
         report_period::localIso(QDateTime::fromSecsSinceEpoch(row.value(QStringLiteral("created_at")).toInt()))},
        {QStringLiteral("order_type"), row.value(QStringLiteral("order_type")).toText()},
    };
}

QJsonObject dsChartEntry(const QString& label, double value)
{
    return QJsonObject{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}

} // namespace

// Works in local time. With now on the 10th at 15:00, in a zone without clock changes, "Last 7
// Days" runs from the 4th at 00:00 to the 10th at 23:59:59.999: six days back plus today.
DashboardPeriod dashboardPeriodBounds(const DashboardFilter& filter, const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    const QDateTime midnight(local.date(), QTime(0, 0));
    const QDateTime endOfToday = midnight.addMSecs(86400LL * 1000 - 1);
    const QString& period = filter.periodLabel();
    if (period == DashboardFilter::today)
        return {midnight, endOfToday};
    if (period == DashboardFilter::yesterday)
        return {midnight.addSecs(-86400), midnight.addMSecs(-1)};
    if (period == DashboardFilter::last7Days)
        return {midnight.addSecs(-6 * 86400), endOfToday};
    if (period == DashboardFilter::thisMonth)
        return {QDateTime(QDate(local.date().year(), local.date().month(), 1), QTime(0, 0)), endOfToday};
    // "Custom" and any other label.
    if (!filter.customRange())
        return {};
    // The picked end date starts at midnight, which would leave out nearly all of the last day, so
    // it is moved to 23:59:59 of that date. A range of 1 to 3 May ends on 3 May at 23:59:59.
    const QDateTime start(filter.customRange()->first, QTime(0, 0));
    const QDateTime end(filter.customRange()->second, QTime(0, 0));
    return {start, end.time().hour() == 0 && end.time().minute() == 0 ? QDateTime(end.date(), QTime(23, 59, 59)) : end};
}

// The container is held by reference, so it has to outlive the repository.
DashboardRepository::DashboardRepository(std::shared_ptr<HttpClient> client, ProviderContainer& container,
                                         std::shared_ptr<AppDatabase> database)
    : m_client(std::move(client)), m_container(container), m_database(std::move(database))
{
}

// Both statements use the same condition and parameters, so the sums and the newest orders
// describe the same set.
DashboardLocalSql DashboardRepository::localSql(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end,
                                     std::optional<qint64> storeId)
{
    const report_period::PaidSelection paid = report_period::paidOrders(start, end, storeId);
    DashboardLocalSql sql;
    sql.bucketSeconds = dsBucketSeconds(start, end);
    // Whole-number division forms the bucket: 7500 / 3600 is 2, which the reader multiplies back
    // to 7200. TOTAL gives 0.0 where SUM would give NULL. The ascending order is what puts the
    // days of the chart in sequence. The condition is inserted last, so a percent sign in it
    // cannot be taken for a placeholder.
    sql.buckets = QStringLiteral("SELECT created_at / %1 AS bucket, COUNT(*) AS n, TOTAL(total_amount) AS total "
                                 "FROM orders WHERE %2 GROUP BY bucket ORDER BY bucket")
                      .arg(sql.bucketSeconds)
                      .arg(paid.where);
    // The id settles the order of sales made in the same second, so the list does not change
    // between reads.
    sql.recent = QStringLiteral("SELECT id, total_amount, status, created_at, order_type FROM orders WHERE %1 "
                                "ORDER BY created_at DESC, id DESC LIMIT 5")
                     .arg(paid.where);
    sql.params = paid.params;
    return sql;
}

QCoro::Task<Result<QJsonObject>> DashboardRepository::getDashboardStats(std::optional<QDateTime> startDate,
                                                                        std::optional<QDateTime> endDate)
{
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token) {
        auto local = _getLocalStats(startDate, endDate);
        co_return co_await std::move(local);
    }
    QUrlQuery query;
    report_period::addRange(query, startDate, endDate);
    RequestOptions options;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    auto request = m_client->get(QStringLiteral("/dashboard"), query, std::move(options));
    const HttpResult answer = co_await std::move(request);
    // A failed request and an answer of the wrong shape end alike: logged, then replaced by the
    // local figures. An object is passed on without a look at its keys.
    QString failure;
    if (!answer)
        failure = answer.error().toString();
    else if (!answer->data.isObject())
        failure = QStringLiteral("the answer is not a JSON object");
    else {
        QJsonObject stats = answer->data.toObject();
        co_return stats;
    }
    qDebug().noquote() << QStringLiteral("Dashboard API failed, falling back to local: ") + failure;
    auto local = _getLocalStats(startDate, endDate);
    co_return co_await std::move(local);
}

QCoro::Task<Result<QJsonObject>> DashboardRepository::_getLocalStats(std::optional<QDateTime> start,
                                                                     std::optional<QDateTime> end)
{
    // Span in whole hours above 24: one bar per day; else one per hour of the day.
    const qint64 spanMs = start && end ? start->msecsTo(*end) : 0;
    // The division drops part hours. "Today" spans 23 and is charted by hour, "Last 7 Days" spans
    // 167 and is charted by day, and a range with a missing bound counts as 0, hence by hour.
    const bool daily = spanMs / 3600000 > 24;
    const DashboardLocalSql sql = localSql(start, end, scopedStore(sessionStoreScope(m_container)));
    const QJsonValue date = start ? QJsonValue(report_period::localIso(*start)) : QJsonValue(QJsonValue::Null);

    // Everything the job needs is captured by value, so it touches neither this repository nor the
    // container while it runs.
    std::function<Result<QJsonObject>(database::Transaction&)> work =
        [sql, daily, date](database::Transaction& tx) -> Result<QJsonObject> {
        auto buckets = tx.select(sql.buckets, sql.params);
        if (!buckets)
            return Err(buckets.error());
        auto recentRows = tx.select(sql.recent, sql.params);
        if (!recentRows)
            return Err(recentRows.error());

        double totalSales = 0;
        qint64 count = 0;
        DsLocalClock clock;
        const qint64 size = sql.bucketSeconds;
        QJsonArray chart;
        if (daily) {
            const QLocale english = AppLocalizations::dateFormatterLocale();
            // Days are appended when their first bucket is met, so a day without orders gets no
            // bar. Dates with the same label share one entry.
            QHash<QString, int> indexOfLabel;
            QList<std::pair<QString, double>> days;
            QDate lastDate;
            int lastIndex = -1;
            for (const database::QueryRow& row : *buckets) {
                const double total = row.value(2).toDouble();
                totalSales += total;
                count += row.value(1).toInt();
                const QDate day = clock.date(row.value(0).toInt() * size);
                // Formatting and lookup run only when the day changes. The null lastDate makes the
                // first row pass, so lastIndex is set before it is used.
                if (day != lastDate) {
                    const QString label = english.toString(day, QStringLiteral("dd MMM"));
                    auto found = indexOfLabel.constFind(label);
                    if (found == indexOfLabel.constEnd()) {
                        found = indexOfLabel.insert(label, int(days.size()));
                        days.append({label, 0.0});
                    }
                    lastDate = day;
                    lastIndex = *found;
                }
                days[lastIndex].second += total;
            }
            for (const auto& [label, value] : days)
                chart.append(dsChartEntry(label, value));
        } else {
            std::array<double, 24> hours{};
            for (const database::QueryRow& row : *buckets) {
                const double total = row.value(2).toDouble();
                totalSales += total;
                count += row.value(1).toInt();
                // Bucket 2 of 3600 s is 02:00 UTC; at +7:00 it lands in slot 9, labelled "09:00".
                // Hours without sales stay 0, so this chart has 24 bars even when there are no
                // orders.
                hours[clock.hour(row.value(0).toInt() * size)] += total;
            }
            for (int h = 0; h < 24; ++h)
                chart.append(dsChartEntry(QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')), hours[h]));
        }

        QJsonArray recent;
        for (const database::QueryRow& row : *recentRows)
            recent.append(dsRecentOrder(row));

        // Total and count come from the same buckets as the chart, so the bars add up to the total
        // apart from rounding.
        return QJsonObject{
            {QStringLiteral("total_sales"), totalSales},
            {QStringLiteral("transaction_count"), count},
            {QStringLiteral("recent_orders"), recent},
            {QStringLiteral("chart_data"), chart},
            {QStringLiteral("role"), QStringLiteral("offline")},
            {QStringLiteral("date"), date},
            {QStringLiteral("is_offline"), true},
        };
    };
    auto task = m_database->run<QJsonObject>(std::move(work));
    Result<QJsonObject> stats = co_await std::move(task);
    if (!stats)
        co_return Err(QStringLiteral("Offline data error: ") + stats.error());
    co_return stats;
}

const StateProvider<DashboardFilter> dashboardFilterProvider(QStringLiteral("dashboardFilterProvider"), DashboardFilter());
static const UserChoice dashboardFilterChoice(dashboardFilterProvider);

const Provider<std::shared_ptr<DashboardRepository>> dashboardRepositoryProvider(
    QStringLiteral("dashboardRepositoryProvider"), [](Ref& ref) {
        return std::make_shared<DashboardRepository>(ref.read(dioProvider), ref.container(), ref.read(databaseProvider));
    });

namespace {

// Takes the shared pointer by value: the coroutine keeps the repository alive until the answer is
// there, even if the provider lets go of it.
QCoro::Task<Result<QJsonObject>> dsLoadStats(std::shared_ptr<DashboardRepository> repository, DashboardPeriod period)
{
    auto task = repository->getDashboardStats(period.start, period.end);
    co_return co_await std::move(task);
}

} // namespace

const FutureProvider<QJsonObject> dashboardStatsProvider(
    QStringLiteral("dashboardStatsProvider"), [](Ref& ref) -> QCoro::Task<Result<QJsonObject>> {
        std::shared_ptr<DashboardRepository> repository = ref.read(dashboardRepositoryProvider);
        // Watching makes a change of period run this again. The bounds are taken from the clock on
        // each run, so a refresh after midnight already means the new day.
        const DashboardFilter filter = ref.watch(dashboardFilterProvider);
        return dsLoadStats(std::move(repository), dashboardPeriodBounds(filter, appClock().now()));
    });
