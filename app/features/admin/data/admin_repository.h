#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/network/repeat_key.h"
#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "features/admin/models/admin_models.h"

class HttpClient;
struct HttpError;
struct HttpResponse;
struct RequestOptions;

// The platform administrator's REST client (everything under /admin/, and /upload). It keeps
// nothing; the providers cache. A failure comes back as the text the screens show: the server's
// "error", else the transport's message, else "Unknown error"; a reading failure as its own text.
class AdminRepository {
public:
    // `hasSession` tells whether a bearer token is held: admin calls are never sent without one
    // (the fixed "code" query parameter is not what grants access).
    explicit AdminRepository(std::shared_ptr<HttpClient> client, std::function<bool()> hasSession = {});

    QCoro::Task<Result<StoreResponse>> getStores(int page = 1, int limit = 20, std::optional<QString> search = {});
    QCoro::Task<Result<AdminStats>> getStats();
    // Sets the store's active flag to `isActive` (true activates, false suspends). `write` notes a
    // failure whose outcome is unknown, here and below.
    QCoro::Task<VoidResult> toggleStoreStatus(qint64 storeId, bool isActive, KeyedWrite write = {});

    QCoro::Task<Result<BlogResponse>> getBlogPosts(int page, QString search);
    // A 2xx answer without the stored post back gives the post as sent: it was stored.
    QCoro::Task<Result<BlogPost>> createBlogPost(BlogPost post, KeyedWrite write = {});
    // The post as the back office holds it now, found through the pages of the list.
    QCoro::Task<Result<BlogPost>> getServerBlogPost(qint64 id);
    QCoro::Task<Result<BlogPost>> updateBlogPost(qint64 id, BlogPost post, KeyedWrite write = {});
    QCoro::Task<VoidResult> deleteBlogPost(qint64 id, KeyedWrite write = {});
    // Uploads a local picture as the form part "image"; the address the server gives back.
    QCoro::Task<Result<QString>> uploadImage(QString filePath);

    // Starts the server's move of its local uploads to object storage.
    QCoro::Task<VoidResult> triggerMigration(KeyedWrite write = {});

    QCoro::Task<Result<RecordList<MonthlyTaxReport>>> getMonthlyTaxReports();
    QCoro::Task<Result<AnnualTaxReport>> getAnnualTaxReport(QString year);
    QCoro::Task<Result<TaxPreview>> getTaxPreview();

    QCoro::Task<Result<RecordList<CompanyExpense>>> getExpenses();
    // `write` carries the "Idempotency-Key" and notes a failure whose outcome is unknown.
    QCoro::Task<Result<CompanyExpense>> createExpense(CompanyExpense expense, KeyedWrite write = {});
    QCoro::Task<VoidResult> deleteExpense(qint64 id, KeyedWrite write = {});
    // Many expenses in one request. Its own failure texts: the server's "error", else
    // "Failed to import expenses" (with the cause when no answer came back).
    QCoro::Task<Result<QJsonObject>> bulkImportExpenses(QJsonArray rows, KeyedWrite write = {});

    // The failure rule shared by every operation.
    static QString _handleError(const HttpError& error);

    const std::shared_ptr<HttpClient>& client() const { return m_client; }

private:
    // One request to send, or without a session the text that refuses it.
    Result<RequestOptions> request(QString method, QString path, QList<std::pair<QString, QString>> query,
                                   std::optional<QJsonValue> body) const;
    QString sessionError() const;

    std::shared_ptr<HttpClient> m_client;
    std::function<bool()> m_hasSession;
};
