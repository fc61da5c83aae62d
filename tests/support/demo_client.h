#pragma once

// A plain client of the demo back office for its route tests: one request, its status and body.

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/network/http_client.h"

struct DemoAnswer {
    int status = 0;
    QJsonValue data;
    QJsonObject object() const { return data.toObject(); }
    QJsonArray array() const { return data.toArray(); }
};

// With the bearer token and "Idempotency-Key" when given. An error status gives its status and
// body; no answer at all gives status 0.
inline DemoAnswer demoRequest(HttpClient& client, const QString& method, const QString& path, const QString& token,
                              std::optional<QJsonValue> body = std::nullopt, QUrlQuery query = {},
                              const QString& key = {})
{
    RequestOptions options;
    options.method = method;
    options.path = path;
    options.query = query;
    options.data = body;
    if (!token.isEmpty())
        options.headers.set("Authorization", "Bearer " + token);
    if (!key.isEmpty())
        options.headers.set("Idempotency-Key", key);
    const HttpResult result = QCoro::waitFor(client.request(options));
    if (result)
        return DemoAnswer{result->statusCode, result->data};
    if (result.error().response)
        return DemoAnswer{result.error().response->statusCode, result.error().response->data};
    return DemoAnswer{};
}
