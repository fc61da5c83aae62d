#pragma once

// The demo back office on a loopback port with a plain client to it, for the route tests that
// sign in as the demo's users and read back what a request did; and the order bodies they send.

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include <memory>
#include <optional>

#include "core/network/http_client.h"
#include "support/demo_client.h"
#include "support/stand_in_server.h"

class DemoOffice {
public:
    DemoOffice()
    {
        server.enableDemoData();
        started = server.start();
        client = std::make_unique<HttpClient>(HttpClient::jsonOptions(server.apiBaseUrl()));
    }

    DemoAnswer ask(const QString& method, const QString& path, const QString& token = {},
                   std::optional<QJsonValue> body = std::nullopt, QUrlQuery query = {})
    {
        return demoRequest(*client, method, path, token, std::move(body), std::move(query));
    }

    // The session token; empty when the sign-in is refused.
    QString signIn(const QString& user, const QString& password)
    {
        return ask("POST", "/auth/login", {}, QJsonObject{{"username", user}, {"password", password}})
            .object().value("token").toString();
    }

    // One transaction as the history lists it; empty when it is not listed.
    QJsonObject transaction(const QString& token, const QString& id)
    {
        QUrlQuery query;
        query.addQueryItem("search", id);
        const QJsonArray list = ask("GET", "/orders", token, std::nullopt, query).array();
        return list.isEmpty() ? QJsonObject() : list.first().toObject();
    }

    StandInServer server;
    std::unique_ptr<HttpClient> client;
    bool started = false;
};

// A sale line as the till sends it: no serial, batch or note.
inline QJsonObject demoLine(int productId, double quantity, const QJsonValue& unitId = QJsonValue())
{
    return QJsonObject{{"product_id", productId}, {"quantity", quantity}, {"product_unit_id", unitId},
                       {"serial_number", QJsonValue()}, {"batch_number", QJsonValue()}, {"note", QJsonValue()}};
}

// A take-away sale with no table, customer, balance, promotion or rounding.
inline QJsonObject demoSale(const QJsonArray& items, const QJsonArray& payments, const QString& clientId)
{
    return QJsonObject{{"items", items},       {"order_type", "take_away"}, {"table_id", QJsonValue()},
                       {"customer_id", QJsonValue()}, {"payment_method_id", QJsonValue()},
                       {"payments", payments}, {"use_balance", false},      {"balance_amount", 0.0},
                       {"promotion_id", QJsonValue()}, {"promotion_discount", 0.0},
                       {"rounding_adjustment", 0.0}, {"client_order_id", clientId}};
}
