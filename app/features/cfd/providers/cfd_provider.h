#pragma once

// The customer display's copy of the cashier's cart, as "cart_update" messages on /ws/cfd carry
// it: {"type":"cart_update","data":{"items":[CartItem...],"subtotal":n,"membership_discount":n,
// "promotion_discount":n,"tax_ppn":n,"tax_pb1":n,"tax":n,"service_fee":n,"rounding":n,"total":n}} (a missing
// amount is 0; "tax" alone, from an older till, is one tax row); "cart_clear" empties it.
// Each message names its till ("till_id"): the display follows only the till whose documents
// folder it was started on, whatever the other tills of the branch send. Anything else, or a
// message that does not read, changes nothing. On every (re)connection the copy is emptied and
// its till asked for its cart ("cart_request" with that till's id).

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

#include "core/providers/provider_container.h"
#include "features/cart/models/cart_item.h"

class QTimer;
class WebSocketService;

struct CfdState {
    QList<CartItem> items;
    double subtotal = 0;
    double membershipDiscount = 0;
    double promotionDiscount = 0;
    double taxPpn = 0;
    double taxPb1 = 0;
    double tax = 0;  // PPN and PB1 together
    double serviceFee = 0;
    double rounding = 0;  // cash rounding, 0 or negative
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
    const QString& tillId();

    ProviderContainer& m_container;
    std::shared_ptr<WebSocketService> m_socket;
    QMetaObject::Connection m_subscription;
    QMetaObject::Connection m_opened;
    QString m_tillId;
};

// Created when the display is first shown; kept for the app's life.
extern const NotifierProvider<CfdNotifier> cfdProvider;

// Why the display has no session of its own yet (empty while it has one or has not asked).
extern const StateProvider<QString> cfdSessionIssueProvider;

// The display started beside a till ("--cfd") where no OS key store answers has no session of
// its own: it asks the till on this computer for its token (session_handoff) until it gets one,
// then reads the signed-in user with it, and meanwhile says why it is not connected.
class CfdSessionLink : public QObject {
    Q_OBJECT
public:
    CfdSessionLink(ProviderContainer& container, QString socketPath, QObject* parent = nullptr);

    // One request to the till, answered on this thread; nothing while one is under way or once a
    // token is held.
    void askNow();
    // Asks now and then every `intervalMs` until a token is held.
    void start(int intervalMs = 3000);

private:
    void take(const Result<QString>& answer);

    ProviderContainer& m_container;
    QString m_path;
    QTimer* m_retry = nullptr;
    bool m_asking = false;
};
