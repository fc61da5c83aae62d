#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

#include "core/database/sql_types.h"
#include "core/providers/provider_container.h"
#include "core/utils/result.h"

class AppDatabase;
class HttpClient;

// The period the dashboard shows. The labels are stored in English in both languages; the tab
// translates them for display only.
class DashboardFilter {
public:
    static inline const QString today = QStringLiteral("Today");
    static inline const QString yesterday = QStringLiteral("Yesterday");
    static inline const QString last7Days = QStringLiteral("Last 7 Days");
    static inline const QString thisMonth = QStringLiteral("This Month");
    static inline const QString custom = QStringLiteral("Custom");

    DashboardFilter() = default;
    explicit DashboardFilter(QString periodLabel, std::optional<std::pair<QDate, QDate>> customRange = std::nullopt)
        : m_periodLabel(std::move(periodLabel)), m_customRange(std::move(customRange))
    {
    }

    const QString& periodLabel() const { return m_periodLabel; }
    // Local dates as the range picker gives them; only with "Custom".
    const std::optional<std::pair<QDate, QDate>>& customRange() const { return m_customRange; }

    bool operator==(const DashboardFilter&) const = default;

private:
    QString m_periodLabel = today;
    std::optional<std::pair<QDate, QDate>> m_customRange;
};

// The start and end of a period at the given local time; none for "Custom" without a range.
struct DashboardPeriod {
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
};
DashboardPeriod dashboardPeriodBounds(const DashboardFilter& filter, const QDateTime& now);

// The local figures' statements over the paid local orders, for the benchmark and the plan checks.
struct DashboardLocalSql {
    QString buckets;  // sums of the range per hour (or quarter hour): bucket, count, total
    qint64 bucketSeconds = 3600;
    QString recent;   // the five newest
    database::SqlParams params;
};

// The sales statistics of a period: the back office's answer, or the same figures computed from
// the local copies of paid orders when there is no token or the server cannot answer.
class DashboardRepository {
public:
    DashboardRepository(std::shared_ptr<HttpClient> client, ProviderContainer& container,
                        std::shared_ptr<AppDatabase> database);

    // Never fails because of the server; fails only when the local figures cannot be read.
    QCoro::Task<Result<QJsonObject>> getDashboardStats(std::optional<QDateTime> startDate,
                                                       std::optional<QDateTime> endDate);

    // Of storeId only when one is given (the screens read the signed-in store's).
    static DashboardLocalSql localSql(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end,
                              std::optional<qint64> storeId = std::nullopt);

    // Only getDashboardStats calls it; public for the benchmark.
    QCoro::Task<Result<QJsonObject>> _getLocalStats(std::optional<QDateTime> start, std::optional<QDateTime> end);

private:
    std::shared_ptr<HttpClient> m_client;
    ProviderContainer& m_container;
    std::shared_ptr<AppDatabase> m_database;
};

// The chosen period; kept for the app's lifetime.
extern const StateProvider<DashboardFilter> dashboardFilterProvider;
extern const Provider<std::shared_ptr<DashboardRepository>> dashboardRepositoryProvider;
// The statistics of the chosen period; recomputed when the period changes and whenever the tab
// asks (a refresh, a new visit).
extern const FutureProvider<QJsonObject> dashboardStatsProvider;
