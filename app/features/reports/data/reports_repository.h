#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/database/sql_types.h"
#include "core/providers/provider_container.h"
#include "core/utils/result.h"

class AppDatabase;
class HttpClient;

// The paging of one sales answer.
class Meta {
public:
    int currentPage = 1;
    int lastPage = 1;
    int total = 0;
    int limit = 20;

    // A present value that is not a whole number fails.
    static Result<Meta> fromJson(const QJsonObject& json);
    bool operator==(const Meta&) const = default;
};

// One page of a report: rows, paging and the optional summary.
template <class T>
class PaginatedResponse {
public:
    QList<T> data;
    Meta meta;
    std::optional<QJsonObject> summary;
    // Figures computed from the local sales because the server could not answer.
    bool isOffline = false;

    static Result<PaginatedResponse> fromJson(const QJsonObject& json, const std::function<T(const QJsonValue&)>& fromRow)
    {
        PaginatedResponse out;
        const QJsonValue data = json.value(QStringLiteral("data"));
        if (!data.isUndefined() && !data.isNull() && !data.isArray())
            return Err(QStringLiteral("\"data\" is not a list"));
        for (const QJsonValue& row : data.toArray())
            out.data.append(fromRow(row));
        const QJsonValue meta = json.value(QStringLiteral("meta"));
        if (!meta.isUndefined() && !meta.isNull() && !meta.isObject())
            return Err(QStringLiteral("\"meta\" is not an object"));
        Result<Meta> parsed = Meta::fromJson(meta.toObject());
        if (!parsed)
            return Err(parsed.error());
        out.meta = *parsed;
        const QJsonValue summary = json.value(QStringLiteral("summary"));
        if (summary.isObject())
            out.summary = summary.toObject();
        return out;
    }
};

using SalesPage = PaginatedResponse<QJsonObject>;

// Arguments read back from a report key (see reportKey).
struct ReportKeyArgs {
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    int page = 1;
    int limit = 20;
};
// Start and end as local ISO texts joined by "|"; the sales key adds page and size.
QString reportKey(const QDateTime& start, const QDateTime& end);
QString salesReportKey(const QDateTime& start, const QDateTime& end, int page, int limit = 20);
// Fails when a part does not read.
Result<ReportKeyArgs> parseReportKey(const QString& key);

// The local reports' statements over the paid local orders (for the benchmark and plan checks).
struct ReportsLocalSql {
    QString summary;    // count and sum
    QString page;       // one sales page, newest first (two more parameters: limit and offset)
    QString perBranch;  // count, sum and first order per branch
    QString charged;    // sums of the totals, taxes, service fees, roundings and promotion discounts
    database::SqlParams params;
};

// The finance and tax reports: from the back office, or (sales, tax, commission) computed from
// the local copies of paid orders when there is no token or the server cannot answer.
class ReportsRepository {
public:
    ReportsRepository(std::shared_ptr<HttpClient> client, ProviderContainer& container,
                      std::shared_ptr<AppDatabase> database);

    QCoro::Task<Result<SalesPage>> getSalesReport(std::optional<QDateTime> startDate, std::optional<QDateTime> endDate,
                                                  int page, int limit);
    QCoro::Task<Result<QJsonObject>> getTaxReport(std::optional<QDateTime> startDate, std::optional<QDateTime> endDate);
    QCoro::Task<Result<QJsonArray>> getCommissionReport(std::optional<QDateTime> startDate,
                                                        std::optional<QDateTime> endDate);
    // Online only.
    QCoro::Task<Result<QJsonObject>> getProductSalesReport(std::optional<QDateTime> startDate,
                                                           std::optional<QDateTime> endDate);
    // The server's message; empty when the back office took the request without one. A non-empty
    // `repeatKey` goes as the "Idempotency-Key" header.
    QCoro::Task<Result<QString>> sendPayoutEmail(qint64 branchId, QString branchName, QString email, QString period,
                                                 double amount, QString repeatKey = {});
    // The body sendPayoutEmail sends.
    static QJsonObject payoutEmailBody(qint64 branchId, const QString& branchName, const QString& email,
                                       const QString& period, double amount);

    // Of storeId only when one is given (the screens read the signed-in store's).
    static ReportsLocalSql localSql(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end,
                              std::optional<qint64> storeId = std::nullopt);

    // The local computations; public for the benchmark.
    QCoro::Task<Result<SalesPage>> _getLocalSalesReport(std::optional<QDateTime> start, std::optional<QDateTime> end,
                                                        int page, int limit);
    QCoro::Task<Result<QJsonObject>> _getLocalTaxReport(std::optional<QDateTime> start, std::optional<QDateTime> end);
    QCoro::Task<Result<QJsonArray>> _getLocalCommissionReport(std::optional<QDateTime> start,
                                                              std::optional<QDateTime> end);

private:
    std::optional<QString> token() const;

    std::shared_ptr<HttpClient> m_client;
    ProviderContainer& m_container;
    std::shared_ptr<AppDatabase> m_database;
};

extern const Provider<std::shared_ptr<ReportsRepository>> reportsRepositoryProvider;

// One member per report key. A member keeps a good answer from the server while the same user
// stays signed in; every member is dropped when the signed-in user changes. Screens ask again for
// a member whose last answer was a failure or local figures (see reports::askReport).
extern const Family<FutureProvider<SalesPage>, QString> salesReportProvider;
extern const Family<FutureProvider<QJsonObject>, QString> taxReportProvider;
extern const Family<FutureProvider<QJsonArray>, QString> commissionReportProvider;
extern const Family<FutureProvider<QJsonObject>, QString> productSalesReportProvider;

// Whether an answer holds local figures (and so is asked again at the next look).
bool isOfflineAnswer(const SalesPage& page);
bool isOfflineAnswer(const QJsonObject& answer);
bool isOfflineAnswer(const QJsonArray& rows);
