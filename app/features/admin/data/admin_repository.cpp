#include "features/admin/data/admin_repository.h"

#include <QFileInfo>
#include <QJsonArray>

#include "core/network/http_client.h"

namespace {

// An answer body that must be a JSON object.
Result<QJsonObject> adminObjectOf(const HttpResponse& response)
{
    if (!response.data.isObject())
        return Err(QStringLiteral("Invalid answer: expected an object"));
    return response.data.toObject();
}

// The answer's "data" object.
Result<QJsonObject> adminDataObjectOf(const HttpResponse& response)
{
    Result<QJsonObject> body = adminObjectOf(response);
    if (!body)
        return body;
    const QJsonValue data = body->value(QLatin1String("data"));
    if (!data.isObject())
        return Err(QStringLiteral("Invalid \"data\": expected an object"));
    return data.toObject();
}

} // namespace

AdminRepository::AdminRepository(std::shared_ptr<HttpClient> client, std::function<bool()> hasSession)
    : m_client(std::move(client)), m_hasSession(std::move(hasSession))
{
}

QString AdminRepository::_handleError(const HttpError& error)
{
    if (error.response && error.response->data.isObject()) {
        const QJsonValue text = error.response->data.toObject().value(QLatin1String("error"));
        if (text.isString())
            return text.toString();
    }
    if (!error.message.isEmpty())
        return error.message;
    return QStringLiteral("Unknown error");
}

QString AdminRepository::sessionError() const
{
    if (m_hasSession && !m_hasSession())
        return QStringLiteral("Not signed in");
    return {};
}

QCoro::Task<Result<HttpResponse>> AdminRepository::send(QString method, QString path,
                                                        QList<std::pair<QString, QString>> query,
                                                        std::optional<QJsonValue> body)
{
    const QString refused = sessionError();
    if (!refused.isEmpty())
        co_return Err(refused);
    RequestOptions options;
    options.method = method;
    options.path = path;
    for (const auto& [key, value] : query)
        options.query.addQueryItem(key, value);
    options.data = std::move(body);
    auto task = m_client->request(std::move(options));
    HttpResult result = co_await std::move(task);
    if (!result)
        co_return Err(_handleError(result.error()));
    co_return std::move(*result);
}

QCoro::Task<Result<StoreResponse>> AdminRepository::getStores(int page, int limit, std::optional<QString> search)
{
    QList<std::pair<QString, QString>> query;
    // The server has always received this fixed value; access itself rests on the bearer token.
    query.append({QStringLiteral("code"), QStringLiteral("super_admin")});
    query.append({QStringLiteral("page"), QString::number(page)});
    query.append({QStringLiteral("limit"), QString::number(limit)});
    if (search && !search->isEmpty())
        query.append({QStringLiteral("search"), *search});
    auto task = send(QStringLiteral("GET"), QStringLiteral("/admin/stores"), query, std::nullopt);
    const Result<HttpResponse> response = co_await std::move(task);
    if (!response)
        co_return Err(response.error());
    const Result<QJsonObject> body = adminObjectOf(*response);
    if (!body)
        co_return Err(body.error());
    co_return StoreResponse::fromJson(*body);
}

QCoro::Task<Result<AdminStats>> AdminRepository::getStats()
{
    auto task = send(QStringLiteral("GET"), QStringLiteral("/admin/stats"), {}, std::nullopt);
    const Result<HttpResponse> response = co_await std::move(task);
    if (!response)
        co_return Err(response.error());
    const Result<QJsonObject> body = adminObjectOf(*response);
    if (!body)
        co_return Err(body.error());
    co_return AdminStats::fromJson(*body);
}

QCoro::Task<VoidResult> AdminRepository::toggleStoreStatus(qint64 storeId, bool isActive)
{
    QJsonObject body;
    body.insert(QStringLiteral("is_active"), isActive);
    auto task = send(QStringLiteral("PUT"), QStringLiteral("/admin/stores/%1/status").arg(storeId), {},
                     QJsonValue(body));
    const Result<HttpResponse> response = co_await std::move(task);
    if (!response)
        co_return Err(response.error());
    co_return VoidResult();
}

QCoro::Task<Result<BlogResponse>> AdminRepository::getBlogPosts(int page, QString search)
{
    QList<std::pair<QString, QString>> query;
    query.append({QStringLiteral("page"), QString::number(page)});
    query.append({QStringLiteral("limit"), QStringLiteral("20")});
    if (!search.isEmpty())
        query.append({QStringLiteral("search"), search});
    auto task = send(QStringLiteral("GET"), QStringLiteral("/admin/blog"), query, std::nullopt);
    const Result<HttpResponse> response = co_await std::move(task);
    if (!response)
        co_return Err(response.error());
    const Result<QJsonObject> body = adminObjectOf(*response);
    if (!body)
        co_return Err(body.error());
    co_return BlogResponse::fromJson(*body);
}

QCoro::Task<Result<BlogPost>> AdminRepository::createBlogPost(BlogPost post)
{
    auto task = send(QStringLiteral("POST"), QStringLiteral("/admin/blog"), {}, QJsonValue(post.toJson()));
    const Result<HttpResponse> response = co_await std::move(task);
    if (!response)
        co_return Err(response.error());
    const Result<QJsonObject> data = adminDataObjectOf(*response);
    if (!data)
        co_return Err(data.error());
    co_return BlogPost::fromJson(*data);
}

QCoro::Task<Result<BlogPost>> AdminRepository::updateBlogPost(qint64 id, BlogPost post)
{
    auto task = send(QStringLiteral("PUT"), QStringLiteral("/admin/blog/%1").arg(id), {}, QJsonValue(post.toJson()));
    const Result<HttpResponse> response = co_await std::move(task);
    if (!response)
        co_return Err(response.error());
    const Result<QJsonObject> data = adminDataObjectOf(*response);
    if (!data)
        co_return Err(data.error());
    co_return BlogPost::fromJson(*data);
}

QCoro::Task<VoidResult> AdminRepository::deleteBlogPost(qint64 id)
{
    auto task = send(QStringLiteral("DELETE"), QStringLiteral("/admin/blog/%1").arg(id), {}, std::nullopt);
    const Result<HttpResponse> response = co_await std::move(task);
    if (!response)
        co_return Err(response.error());
    co_return VoidResult();
}

QCoro::Task<Result<QString>> AdminRepository::uploadImage(QString filePath)
{
    const QString refused = sessionError();
    if (!refused.isEmpty())
        co_return Err(refused);
    const QFileInfo info(filePath);
    if (!info.isFile() || !info.isReadable())
        co_return Err(QStringLiteral("Cannot read the file %1").arg(info.fileName()));
    MultipartForm form;
    // The part carries the file's own name only (the client cuts at "/" and "\"), never the
    // folders of this machine.
    form.files.append(MultipartFile{QStringLiteral("image"), filePath, QString(), QString()});
    auto task = m_client->upload(QStringLiteral("/upload"), std::move(form));
    const HttpResult result = co_await std::move(task);
    if (!result)
        co_return Err(_handleError(result.error()));
    const Result<QJsonObject> body = adminObjectOf(*result);
    if (!body)
        co_return Err(body.error());
    const QJsonValue url = body->value(QLatin1String("url"));
    if (!url.isString())
        co_return Err(QStringLiteral("Invalid \"url\": expected a text"));
    co_return url.toString();
}

QCoro::Task<VoidResult> AdminRepository::triggerMigration()
{
    auto task = send(QStringLiteral("POST"), QStringLiteral("/admin/system/migrate-s3"), {}, std::nullopt);
    const Result<HttpResponse> response = co_await std::move(task);
    if (!response)
        co_return Err(response.error());
    co_return VoidResult();
}

namespace {

// The answer's "data" list, one item per element.
template <class T>
Result<QList<T>> adminDataListOf(const HttpResponse& response)
{
    Result<QJsonObject> body = adminObjectOf(response);
    if (!body)
        return Err(body.error());
    const QJsonValue data = body->value(QLatin1String("data"));
    if (!data.isArray())
        return Err(QStringLiteral("Invalid \"data\": expected an array"));
    QList<T> out;
    const QJsonArray items = data.toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject())
            return Err(QStringLiteral("Invalid \"data\"[%1]: expected an object").arg(i));
        Result<T> item = T::fromJson(items.at(i).toObject());
        if (!item)
            return Err(QStringLiteral("In \"data\"[%1]: %2").arg(i).arg(item.error()));
        out.append(std::move(*item));
    }
    return out;
}

} // namespace

QCoro::Task<Result<QList<MonthlyTaxReport>>> AdminRepository::getMonthlyTaxReports()
{
    auto task = send(QStringLiteral("GET"), QStringLiteral("/admin/tax-reports/monthly"), {}, std::nullopt);
    const Result<HttpResponse> response = co_await std::move(task);
    if (!response)
        co_return Err(response.error());
    co_return adminDataListOf<MonthlyTaxReport>(*response);
}

QCoro::Task<Result<AnnualTaxReport>> AdminRepository::getAnnualTaxReport(QString year)
{
    // Sent as a query parameter, so any text is encoded.
    auto task = send(QStringLiteral("GET"), QStringLiteral("/admin/tax-reports/annual"), {{QStringLiteral("year"), year}},
                     std::nullopt);
    const Result<HttpResponse> response = co_await std::move(task);
    if (!response)
        co_return Err(response.error());
    const Result<QJsonObject> body = adminObjectOf(*response);
    if (!body)
        co_return Err(body.error());
    co_return AnnualTaxReport::fromJson(*body);
}

QCoro::Task<Result<TaxPreview>> AdminRepository::getTaxPreview()
{
    auto task = send(QStringLiteral("GET"), QStringLiteral("/admin/tax-reports/preview"), {}, std::nullopt);
    const Result<HttpResponse> response = co_await std::move(task);
    if (!response)
        co_return Err(response.error());
    const Result<QJsonObject> body = adminObjectOf(*response);
    if (!body)
        co_return Err(body.error());
    co_return TaxPreview::fromJson(*body);
}

QCoro::Task<Result<QList<CompanyExpense>>> AdminRepository::getExpenses()
{
    auto task = send(QStringLiteral("GET"), QStringLiteral("/admin/expenses"), {}, std::nullopt);
    const Result<HttpResponse> response = co_await std::move(task);
    if (!response)
        co_return Err(response.error());
    co_return adminDataListOf<CompanyExpense>(*response);
}

QCoro::Task<Result<CompanyExpense>> AdminRepository::createExpense(CompanyExpense expense)
{
    auto task = send(QStringLiteral("POST"), QStringLiteral("/admin/expenses"), {}, QJsonValue(expense.toJson()));
    const Result<HttpResponse> response = co_await std::move(task);
    if (!response)
        co_return Err(response.error());
    const Result<QJsonObject> data = adminDataObjectOf(*response);
    if (!data)
        co_return Err(data.error());
    co_return CompanyExpense::fromJson(*data);
}

QCoro::Task<VoidResult> AdminRepository::deleteExpense(qint64 id)
{
    auto task = send(QStringLiteral("DELETE"), QStringLiteral("/admin/expenses/%1").arg(id), {}, std::nullopt);
    const Result<HttpResponse> response = co_await std::move(task);
    if (!response)
        co_return Err(response.error());
    co_return VoidResult();
}

QCoro::Task<Result<QJsonObject>> AdminRepository::bulkImportExpenses(QJsonArray rows)
{
    const QString failed = QStringLiteral("Failed to import expenses");
    const QString refused = sessionError();
    if (!refused.isEmpty())
        co_return Err(failed + QStringLiteral(": ") + refused);
    RequestOptions options;
    options.method = QStringLiteral("POST");
    options.path = QStringLiteral("/admin/expenses/bulk");
    options.data = QJsonValue(std::move(rows));
    auto task = m_client->request(std::move(options));
    const HttpResult result = co_await std::move(task);
    if (!result) {
        const HttpError& error = result.error();
        if (error.response) {
            const QJsonValue text = error.response->data.toObject().value(QLatin1String("error"));
            co_return Err(text.isString() ? text.toString() : failed);
        }
        co_return Err(failed + QStringLiteral(": ") + _handleError(error));
    }
    if (!result->data.isObject())
        co_return Err(failed + QStringLiteral(": ") + QStringLiteral("Invalid answer: expected an object"));
    co_return result->data.toObject();
}
