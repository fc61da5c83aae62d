/*
 * Turns admin calls on stores, statistics, blog posts, tax reports and expenses into HTTP requests
 * and reads the answers back into typed results. Most calls take the same path: request() checks
 * the session and builds the options, requestAs gets them together with an error-text function and
 * a reader, and the helpers at the top supply those two. The readers differ in whether the record
 * is the whole body or sits under "data". Writes also carry a KeyedWrite, which is told of a
 * failure before the error text is made. The image upload and the search for one post are
 * coroutines that do their own steps.
 */
#include "features/admin/data/admin_repository.h"

#include <QFileInfo>
#include <QJsonArray>

#include "core/network/api_request.h"
#include "core/network/http_client.h"
#include "core/utils/record_list.h"

namespace {

// An answer body that must be a JSON object.
Result<QJsonObject> adminObjectOf(const HttpResponse& response)
{
    // Arrays, plain texts and an empty body all end here as an error, so callers can look up keys
    // without checking the shape again.
    if (!response.data.isObject())
        return Err(QStringLiteral("Invalid answer: expected an object"));
    return response.data.toObject();
}

// The answer's "data" object.
Result<QJsonObject> adminDataObjectOf(const HttpResponse& response)
{
    // Builds on adminObjectOf, so a body that is not an object keeps that error, while a missing
    // "data" gets its own: value() gives an undefined value for an absent key, and that is not an
    // object.
    Result<QJsonObject> body = adminObjectOf(response);
    if (!body)
        return body;
    const QJsonValue data = body->value(QLatin1String("data"));
    if (!data.isObject())
        return Err(QStringLiteral("Invalid \"data\": expected an object"));
    return data.toObject();
}

// T read from an object of the answer, or why the object could not be had.
template <class T>
Result<T> adminRead(const Result<QJsonObject>& object)
{
    // The error must be passed on before the dereference below, because a failed Result holds no
    // object to read.
    if (!object)
        return Err(object.error());
    return T::fromJson(*object);
}

// The answer body as T.
template <class T>
Result<T> adminBodyAs(const HttpResponse& response)
{
    return adminRead<T>(adminObjectOf(response));
}

// The answer's "data" object as T.
template <class T>
Result<T> adminDataAs(const HttpResponse& response)
{
    return adminRead<T>(adminDataObjectOf(response));
}

// The answer's "data" list, one item per element.
// The "data" list: one record that does not read is named in the list, never the reason it fails.
template <class T>
Result<RecordList<T>> adminDataListOf(const HttpResponse& response)
{
    Result<QJsonObject> body = adminObjectOf(response);
    if (!body)
        return Err(body.error());
    // The reader's own error is replaced by a fixed text, so a failure here means "data" as a
    // whole could not be taken as a list. Records that do not read leave the Result successful and
    // are reported inside the RecordList.
    Result<RecordList<T>> list = readRecordAnswer<T>(body->value(QLatin1String("data")), QStringLiteral("Admin list"));
    if (!list)
        return Err(QStringLiteral("Invalid \"data\": expected an array"));
    return list;
}

// The failure rule, noting on `write` a failure whose outcome is unknown.
HttpErrorText adminNotingError(KeyedWrite write)
{
    // The write is captured by value because the returned function can run after the calling
    // method has returned its task. noteFailure comes first, so the write learns of the failure
    // whatever text is then chosen.
    return [write](const HttpError& error) {
        write.noteFailure(error);
        return AdminRepository::_handleError(error);
    };
}

// A post write's answer: the stored post, or the post as sent when a 2xx came back without it
// (an empty body, a bare message): the write was made, and calling it failed invites a second.
AnswerReader<BlogPost> adminStoredPost(BlogPost sent)
{
    // The fallback covers every reading failure, including a "data" object that BlogPost cannot
    // parse. In that case the caller gets its own post back, with the id it had when sent and
    // nothing the server may have added.
    return [sent](const HttpResponse& answer) -> Result<BlogPost> {
        Result<BlogPost> stored = adminDataAs<BlogPost>(answer);
        if (stored)
            return stored;
        return sent;
    };
}

// An expense write's answer: the stored expense, or the expense as sent when a 2xx came back
// without it: the expense was stored, and calling it failed invites a second one.
Result<CompanyExpense> adminStoredExpense(const HttpResponse& answer, const CompanyExpense& sent)
{
    Result<CompanyExpense> stored = adminDataAs<CompanyExpense>(answer);
    if (stored)
        return stored;
    return sent;
}

} // namespace

AdminRepository::AdminRepository(std::shared_ptr<HttpClient> client, std::function<bool()> hasSession)
    : m_client(std::move(client)), m_hasSession(std::move(hasSession))
{
}

// Picks the text in order of preference: the server's "error" if it is a string, then the client's
// message, then a fixed text. For example, a body of {"error": 5} is skipped because 5 is no
// string, and the message is used.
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
    // An unset callback counts as signed in; it has to be tested first, since calling an empty
    // std::function throws. An empty return value means no objection.
    if (m_hasSession && !m_hasSession())
        return QStringLiteral("Not signed in");
    return {};
}

// Sends nothing itself. Without a session it returns an error in place of the options, and callers
// hand that Result on to requestAs or, where they add a key, test it first.
Result<RequestOptions> AdminRepository::request(QString method, QString path, QList<std::pair<QString, QString>> query,
                                                std::optional<QJsonValue> body) const
{
    const QString refused = sessionError();
    if (!refused.isEmpty())
        return Err(refused);
    RequestOptions options;
    options.method = method;
    options.path = path;
    for (const auto& [key, value] : query)
        options.query.addQueryItem(key, value);
    options.data = std::move(body);
    return options;
}

QCoro::Task<Result<StoreResponse>> AdminRepository::getStores(int page, int limit, std::optional<QString> search)
{
    QList<std::pair<QString, QString>> query;
    // The server has always received this fixed value; access itself rests on the bearer token.
    query.append({QStringLiteral("code"), QStringLiteral("super_admin")});
    query.append({QStringLiteral("page"), QString::number(page)});
    query.append({QStringLiteral("limit"), QString::number(limit)});
    // A missing search and an empty one are treated alike: the parameter is left out.
    if (search && !search->isEmpty())
        query.append({QStringLiteral("search"), *search});
    return requestAs<StoreResponse>(m_client, request(QStringLiteral("GET"), QStringLiteral("/admin/stores"), query, std::nullopt),
                                    _handleError, adminBodyAs<StoreResponse>);
}

QCoro::Task<Result<AdminStats>> AdminRepository::getStats()
{
    return requestAs<AdminStats>(m_client, request(QStringLiteral("GET"), QStringLiteral("/admin/stats"), {}, std::nullopt),
                                 _handleError, adminBodyAs<AdminStats>);
}

// Sends the wanted state and does not flip the current one, so the caller decides the value, and
// sending the same call twice asks for the same state.
QCoro::Task<VoidResult> AdminRepository::toggleStoreStatus(qint64 storeId, bool isActive, KeyedWrite write)
{
    QJsonObject body;
    body.insert(QStringLiteral("is_active"), isActive);
    return requestAs<void>(m_client,
                           request(QStringLiteral("PUT"), QStringLiteral("/admin/stores/%1/status").arg(storeId), {}, QJsonValue(body)),
                           adminNotingError(write), ignoreAnswer);
}

QCoro::Task<Result<BlogResponse>> AdminRepository::getBlogPosts(int page, QString search)
{
    QList<std::pair<QString, QString>> query;
    query.append({QStringLiteral("page"), QString::number(page)});
    query.append({QStringLiteral("limit"), QStringLiteral("20")});
    if (!search.isEmpty())
        query.append({QStringLiteral("search"), search});
    return requestAs<BlogResponse>(m_client, request(QStringLiteral("GET"), QStringLiteral("/admin/blog"), query, std::nullopt),
                                   _handleError, adminBodyAs<BlogResponse>);
}

QCoro::Task<Result<BlogPost>> AdminRepository::createBlogPost(BlogPost post, KeyedWrite write)
{
    Result<RequestOptions> sending = request(QStringLiteral("POST"), QStringLiteral("/admin/blog"), {}, QJsonValue(post.toJson()));
    // The key can be set only on options that exist; with a refused session there is nothing to
    // dereference, and the error goes on to requestAs unchanged.
    if (sending)
        setRepeatKey(*sending, write.key);
    return requestAs<BlogPost>(m_client, std::move(sending), adminNotingError(write), adminStoredPost(post));
}

QCoro::Task<Result<BlogPost>> AdminRepository::getServerBlogPost(qint64 id)
{
    // Looks for the post by walking the unfiltered list page by page. Each round calls
    // getBlogPosts on this object again after a wait, so the repository must outlive the task.
    for (int page = 1;; ++page) {
        QCoro::Task<Result<BlogResponse>> reading = getBlogPosts(page, QString());
        const Result<BlogResponse> answer = co_await std::move(reading);
        if (!answer)
            co_return Err(answer.error());
        for (const BlogPost& post : answer->data)
            if (post.id() == id)
                co_return post;
        // The last page, or one that gives nothing: the post is gone.
        if (answer->data.isEmpty() || page * std::max(1, answer->limit) >= answer->total)
            co_return Err(QStringLiteral("the post is no longer on the server"));
    }
}

QCoro::Task<Result<BlogPost>> AdminRepository::updateBlogPost(qint64 id, BlogPost post, KeyedWrite write)
{
    // The key is not put on this request; the write serves here only to note a failure.
    return requestAs<BlogPost>(
        m_client, request(QStringLiteral("PUT"), QStringLiteral("/admin/blog/%1").arg(id), {}, QJsonValue(post.toJson())),
        adminNotingError(write), adminStoredPost(post));
}

QCoro::Task<VoidResult> AdminRepository::deleteBlogPost(qint64 id, KeyedWrite write)
{
    return requestAs<void>(m_client, request(QStringLiteral("DELETE"), QStringLiteral("/admin/blog/%1").arg(id), {}, std::nullopt),
                           adminNotingError(write), ignoreAnswer);
}

QCoro::Task<Result<QString>> AdminRepository::uploadImage(QString filePath)
{
    // The upload does not go through request(), so the session has to be checked here.
    const QString refused = sessionError();
    if (!refused.isEmpty())
        co_return Err(refused);
    const QFileInfo info(filePath);
    // Stops a missing path, a folder or an unreadable file before anything is sent. The message
    // shows the file name without its folders.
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
    // The address is read from the top level of the answer, not from "data" as with stored posts
    // and expenses.
    const QJsonValue url = body->value(QLatin1String("url"));
    if (!url.isString())
        co_return Err(QStringLiteral("Invalid \"url\": expected a text"));
    co_return url.toString();
}

QCoro::Task<VoidResult> AdminRepository::triggerMigration(KeyedWrite write)
{
    return requestAs<void>(m_client, request(QStringLiteral("POST"), QStringLiteral("/admin/system/migrate-s3"), {}, std::nullopt),
                           adminNotingError(write), ignoreAnswer);
}

QCoro::Task<Result<RecordList<MonthlyTaxReport>>> AdminRepository::getMonthlyTaxReports()
{
    return requestAs<RecordList<MonthlyTaxReport>>(
        m_client, request(QStringLiteral("GET"), QStringLiteral("/admin/tax-reports/monthly"), {}, std::nullopt), _handleError,
        adminDataListOf<MonthlyTaxReport>);
}

// The year is not checked here; even an empty one is sent as a parameter.
QCoro::Task<Result<AnnualTaxReport>> AdminRepository::getAnnualTaxReport(QString year)
{
    // Sent as a query parameter, so any text is encoded.
    return requestAs<AnnualTaxReport>(m_client,
                                      request(QStringLiteral("GET"), QStringLiteral("/admin/tax-reports/annual"),
                                              {{QStringLiteral("year"), year}}, std::nullopt),
                                      _handleError, adminBodyAs<AnnualTaxReport>);
}

QCoro::Task<Result<TaxPreview>> AdminRepository::getTaxPreview()
{
    return requestAs<TaxPreview>(m_client,
                                 request(QStringLiteral("GET"), QStringLiteral("/admin/tax-reports/preview"), {}, std::nullopt),
                                 _handleError, adminBodyAs<TaxPreview>);
}

QCoro::Task<Result<RecordList<CompanyExpense>>> AdminRepository::getExpenses()
{
    return requestAs<RecordList<CompanyExpense>>(m_client, request(QStringLiteral("GET"), QStringLiteral("/admin/expenses"), {}, std::nullopt),
                                            _handleError, adminDataListOf<CompanyExpense>);
}

QCoro::Task<Result<CompanyExpense>> AdminRepository::createExpense(CompanyExpense expense, KeyedWrite write)
{
    Result<RequestOptions> sending =
        request(QStringLiteral("POST"), QStringLiteral("/admin/expenses"), {}, QJsonValue(expense.toJson()));
    if (sending)
        setRepeatKey(*sending, write.key);
    const HttpErrorText errorText = [write](const HttpError& error) {
        write.noteFailure(error);
        return _handleError(error);
    };
    // The expense is captured by value so that the reader still has it when the answer arrives,
    // for use as the fallback result.
    const AnswerReader<CompanyExpense> read = [expense](const HttpResponse& answer) { return adminStoredExpense(answer, expense); };
    return requestAs<CompanyExpense>(m_client, std::move(sending), errorText, read);
}

QCoro::Task<VoidResult> AdminRepository::deleteExpense(qint64 id, KeyedWrite write)
{
    return requestAs<void>(m_client, request(QStringLiteral("DELETE"), QStringLiteral("/admin/expenses/%1").arg(id), {}, std::nullopt),
                           adminNotingError(write), ignoreAnswer);
}

QCoro::Task<Result<QJsonObject>> AdminRepository::bulkImportExpenses(QJsonArray rows, KeyedWrite write)
{
    const QString failed = QStringLiteral("Failed to import expenses");
    Result<RequestOptions> sending =
        request(QStringLiteral("POST"), QStringLiteral("/admin/expenses/bulk"), {}, QJsonValue(std::move(rows)));
    // Puts the import's prefix on the refusal too, giving "Failed to import expenses: Not signed
    // in".
    if (!sending)
        sending = Err(failed + QStringLiteral(": ") + sending.error());
    else
        setRepeatKey(*sending, write.key);
    const HttpErrorText errorText = [failed, write](const HttpError& error) {
        write.noteFailure(error);
        if (error.response) {
            // With a response, the text is either the server's "error" alone or the fixed text
            // alone. A body that is no object becomes an empty one through toObject(), so it ends
            // in the fixed text. Only a failure without a response gets prefix and detail
            // together.
            const QJsonValue text = error.response->data.toObject().value(QLatin1String("error"));
            return text.isString() ? text.toString() : failed;
        }
        return failed + QStringLiteral(": ") + _handleError(error);
    };
    // There is no fallback to the sent rows, unlike createExpense: the caller gets the server's
    // object as it came, or an error if the answer is not an object.
    const AnswerReader<QJsonObject> read = [failed](const HttpResponse& answer) -> Result<QJsonObject> {
        if (!answer.data.isObject())
            return Err(failed + QStringLiteral(": ") + QStringLiteral("Invalid answer: expected an object"));
        return answer.data.toObject();
    };
    return requestAs<QJsonObject>(m_client, std::move(sending), errorText, read);
}
