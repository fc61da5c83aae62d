#pragma once

#include "core/network/http_client.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

// What a secret is replaced by in the request log.
inline constexpr char kLogMask[] = "***";

// A copy of a JSON body fit for the log: every secret field, at any depth, holds kLogMask.
// `path` is the URL path of the exchange ("/api/auth/2fa/verify"), `isRequest` which side it is.
QJsonValue maskJsonForLog(const QJsonValue& value, const QString& path, bool isRequest);
// The headers with credentials ("Authorization", cookies) masked.
HttpHeaders maskHeadersForLog(const HttpHeaders& headers);
// The URL with secret query values and any user password masked.
QString maskUrlForLog(const QUrl& url);
// A request or answer body as log text: JSON masked, anything else summarised.
QString maskBodyForLog(const QByteArray& body, const QString& path, bool isRequest);

// Writes every request, answer and failure to the "quorvel.http" debug log, secrets masked.
// Nothing is formatted while that category's debug output is off.
class RequestLogInterceptor : public Interceptor {
public:
    QCoro::Task<std::optional<HttpResult>> onRequest(RequestOptions& options) override;
    QCoro::Task<HttpResult> onResponse(HttpResponse response) override;
    QCoro::Task<HttpResult> onError(HttpError error) override;

    // The log lines themselves, for callers that log an exchange outside the chain.
    static QString formatRequest(const RequestOptions& options);
    static QString formatResponse(const HttpResponse& response);
    static QString formatError(const HttpError& error);
};
