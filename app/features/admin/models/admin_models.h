#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "features/auth/models/store.h"

// One page of the platform's store list (GET /admin/stores).
struct StoreResponse {
    RecordList<auth::Store> data;  // the stores that read; the others named
    int total = 0;
    int limit = 20;

    static Result<StoreResponse> fromJson(const QJsonObject& json);
};

// One day of platform revenue.
struct DailyRevenue {
    QString date;  // "2024-02-06"
    double amount = 0;

    static Result<DailyRevenue> fromJson(const QJsonObject& json);
};

// The platform's figures (GET /admin/stats).
struct AdminStats {
    qint64 totalStores = 0;
    qint64 activeStores = 0;
    qint64 suspendedStores = 0;
    double totalRevenue = 0;
    double totalPending = 0;
    QList<DailyRevenue> dailyRevenue;

    static Result<AdminStats> fromJson(const QJsonObject& json);
};

// One article of the public blog. Immutable but for the published flag and time.
class BlogPost {
public:
    struct Fields {
        qint64 id = 0;  // 0: not stored yet
        QString title{};
        QString slug{};
        QString content{};
        QString summary{};
        std::optional<QString> featuredImage{};
        bool isPublished = false;
        std::optional<QDateTime> publishedAt{};
        std::optional<QString> authorName{};
        QDateTime createdAt{};
    };

    BlogPost() = default;
    explicit BlogPost(Fields fields) : f_(std::move(fields)) {}

    static Result<BlogPost> fromJson(const QJsonObject& json);
    // Author and creation time are the server's and never sent.
    QJsonObject toJson() const;
    BlogPost copyWith(bool isPublished, std::optional<QDateTime> publishedAt) const;

    qint64 id() const { return f_.id; }
    const QString& title() const { return f_.title; }
    const QString& slug() const { return f_.slug; }
    const QString& content() const { return f_.content; }
    const QString& summary() const { return f_.summary; }
    const std::optional<QString>& featuredImage() const { return f_.featuredImage; }
    bool isPublished() const { return f_.isPublished; }
    const std::optional<QDateTime>& publishedAt() const { return f_.publishedAt; }
    const std::optional<QString>& authorName() const { return f_.authorName; }
    const QDateTime& createdAt() const { return f_.createdAt; }

private:
    Fields f_;
};

// An ISO-8601 date-time as the blog sends it: milliseconds, "Z" for UTC, no zone for local time.
QString blogDateTimeText(const QDateTime& time);

// One page of the blog list; after further pages, every post loaded so far.
struct BlogResponse {
    QList<BlogPost> data;
    int total = 0;
    int page = 1;
    int limit = 20;

    static Result<BlogResponse> fromJson(const QJsonObject& json);
};

// One month of the platform company's tax history.
struct MonthlyTaxReport {
    qint64 id = 0;
    QString period;
    double totalRevenue = 0;
    double taxRate = 0;
    double taxAmount = 0;
    QString status = QStringLiteral("pending");
    std::optional<QString> note;

    static Result<MonthlyTaxReport> fromJson(const QJsonObject& json);
};

// The platform company's totals of one calendar year.
struct AnnualTaxReport {
    QString year;
    double totalRevenue = 0;
    double totalExpenses = 0;
    double taxRate = 0;
    double taxAmount = 0;
    QString period;

    static Result<AnnualTaxReport> fromJson(const QJsonObject& json);
};

// The estimated tax liability of the current period.
struct TaxPreview {
    QString period;
    double totalRevenue = 0;
    double totalExpenses = 0;
    double taxRate = 0;
    double taxAmount = 0;
    QString status = QStringLiteral("pending");

    static Result<TaxPreview> fromJson(const QJsonObject& json);
};

// One expense of the platform company.
struct CompanyExpense {
    qint64 id = 0;  // 0: not stored yet
    QString shortDescription;
    std::optional<QString> description;
    double amount = 0;
    QString category;
    QDateTime date;
    std::optional<QString> proofUrl;
    QDateTime createdAt;

    static Result<CompanyExpense> fromJson(const QJsonObject& json);
    // The body of a new expense: the date as its calendar day ("2025-03-01").
    QJsonObject toJson() const;

    // The category keys offered, in order; "operational" is a new expense's.
    static const QStringList& categories();
};
