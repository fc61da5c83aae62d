#pragma once

// The customer display's copy of the cashier's cart, as "cart_update" messages on /ws/cfd carry
// it: {"type":"cart_update","data":{"items":[CartItem...],"subtotal":n,"tax":n,"total":n}};
// "cart_clear" empties it. Anything else, or a message that does not read, changes nothing.

#include <QJsonObject>
#include <QList>

#include <memory>

#include "core/providers/provider_container.h"
#include "features/cart/models/cart_item.h"

class WebSocketService;

struct CfdState {
    QList<CartItem> items;
    double subtotal = 0;
    double tax = 0;
    double total = 0;

    static Result<CfdState> fromJson(const QJsonObject& data);
    bool operator==(const CfdState&) const = default;
};

class CfdNotifier : public StateNotifier<CfdState> {
    Q_OBJECT
public:
    explicit CfdNotifier(ProviderContainer& container);
    ~CfdNotifier() override;

    void handleMessage(const QJsonObject& message);
    void dispose();

private:
    void _listen();

    ProviderContainer& m_container;
    std::shared_ptr<WebSocketService> m_socket;
    QMetaObject::Connection m_subscription;
};

// Created when the display is first shown; kept for the app's life.
extern const NotifierProvider<CfdNotifier> cfdProvider;
