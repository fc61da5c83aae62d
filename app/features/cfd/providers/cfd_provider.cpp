/*
 * Keeps the display's copy of the cashier's cart and obtains a session for it when it has none.
 * CfdNotifier listens on the cart socket, drops messages of other tills and replaces its whole
 * state with each update that reads. CfdSessionLink asks the till on this computer for a token on
 * a worker thread and brings the answer back to the application's thread. There take() publishes
 * either the reason for the failure or the token, and then has the user read.
 */
#include "features/cfd/providers/cfd_provider.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QPointer>
#include <QTimer>

#include <thread>

#include "core/platform/platform_providers.h"
#include "core/platform/session_handoff.h"
#include "core/services/web_socket_service.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/providers/auth_providers.h"

namespace {

// Anything but a JSON number gives 0, a number written as text included: 1500 reads as 1500.0, but
// "1500" reads as 0.
double cfdAmount(const QJsonObject& data, const char* key)
{
    const QJsonValue v = data.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : 0.0;
}

} // namespace

Result<CfdState> CfdState::fromJson(const QJsonObject& data)
{
    CfdState state;
    const QJsonValue items = data.value(QLatin1String("items"));
    // A missing or null list is an empty cart. One line that does not read fails the whole
    // message, so the customer is not shown a cart that is short of an item.
    if (!items.isUndefined() && !items.isNull()) {
        if (!items.isArray())
            return Err(QStringLiteral("\"items\" is not a list"));
        for (const QJsonValue& line : items.toArray()) {
            if (!line.isObject())
                return Err(QStringLiteral("a cart line is not an object"));
            Result<CartItem> item = CartItem::fromJson(line.toObject());
            if (!item)
                return Err(item.error());
            state.items.append(std::move(*item));
        }
    }
    state.subtotal = cfdAmount(data, "subtotal");
    state.membershipDiscount = cfdAmount(data, "membership_discount");
    state.promotionDiscount = cfdAmount(data, "promotion_discount");
    state.taxPpn = cfdAmount(data, "tax_ppn");
    state.taxPb1 = cfdAmount(data, "tax_pb1");
    state.tax = cfdAmount(data, "tax");
    state.serviceFee = cfdAmount(data, "service_fee");
    state.rounding = cfdAmount(data, "rounding");
    state.total = cfdAmount(data, "total");
    return state;
}

CfdNotifier::CfdNotifier(ProviderContainer& container) : m_container(container)
{
    _listen();
}

CfdNotifier::~CfdNotifier()
{
    dispose();
}

void CfdNotifier::_listen()
{
    // On the first call there is no connection yet, and disconnecting an empty one does nothing.
    // On a later call this prevents handling each message twice.
    QObject::disconnect(m_subscription);
    m_socket = m_container.read(webSocketServiceProvider(QStringLiteral("/ws/cfd")));
    m_subscription = connect(m_socket.get(), &WebSocketService::messageReceived, this,
                             [this](const QJsonObject& message) { handleMessage(message); });
    // What was sent while the socket was down is not replayed: the cart shown may have been paid
    // or signed out meanwhile. Each (re)connection forgets it and asks the till for its cart now.
    QObject::disconnect(m_opened);
    m_opened = connect(m_socket.get(), &WebSocketService::opened, this, [this] {
        // Emptied before the request goes out, so that clearing cannot wipe the cart that comes as
        // the answer.
        setState(CfdState{});
        m_socket->sendMessage(QJsonObject{{QStringLiteral("type"), QStringLiteral("cart_request")},
                                          {QStringLiteral("till_id"), tillId()}});
    });
}

// Runs from the provider's disposal and again from the destructor; the second run finds nothing
// left to disconnect.
void CfdNotifier::dispose()
{
    QObject::disconnect(m_subscription);
    QObject::disconnect(m_opened);
}

const QString& CfdNotifier::tillId()
{
    // Read on first use and then kept, so later messages are compared without asking the provider
    // again.
    if (m_tillId.isEmpty())
        m_tillId = m_container.read(tillIdProvider);
    return m_tillId;
}

void CfdNotifier::handleMessage(const QJsonObject& message)
{
    // The back office relays every till of the branch: another till's cart is not this customer's.
    if (message.value(QLatin1String("till_id")).toString() != tillId())
        return;
    const QString type = message.value(QLatin1String("type")).toString();
    if (type == QLatin1String("cart_clear")) {
        setState(CfdState{});
        return;
    }
    if (type != QLatin1String("cart_update"))
        return;
    const QJsonValue data = message.value(QLatin1String("data"));
    if (!data.isObject()) {
        qDebug() << "Customer display: cart_update without a data object dropped";
        return;
    }
    // Parsed into a separate value first: on failure the cart now shown stays untouched.
    Result<CfdState> next = CfdState::fromJson(data.toObject());
    if (!next) {
        qDebug().noquote() << "Customer display: cart_update dropped:" << next.error();
        return;
    }
    setState(std::move(*next));
}

const NotifierProvider<CfdNotifier> cfdProvider("cfdProvider", [](Ref& ref) {
    auto notifier = std::make_shared<CfdNotifier>(ref.container());
    ref.onDispose([notifier] { notifier->dispose(); });
    return notifier;
});

const StateProvider<QString> cfdSessionIssueProvider(QStringLiteral("cfdSessionIssueProvider"), QString());

CfdSessionLink::CfdSessionLink(ProviderContainer& container, QString socketPath, QObject* parent)
    : QObject(parent), m_container(container), m_path(std::move(socketPath))
{
}

void CfdSessionLink::start(int intervalMs)
{
    if (m_path.isEmpty()) {
        // No handoff on this system or no private folder for it: asking again cannot help.
        take(session_handoff::ask(m_path));
        return;
    }
    // Created once, so that a second start() only changes the interval and does not connect
    // askNow() twice.
    if (!m_retry) {
        m_retry = new QTimer(this);
        connect(m_retry, &QTimer::timeout, this, [this] { askNow(); });
    }
    // A timer first fires after its interval, hence the direct call that follows: at 3000 ms the
    // till is asked at 0, 3 and 6 seconds.
    m_retry->start(intervalMs);
    askNow();
}

void CfdSessionLink::askNow()
{
    // A tick that comes while an answer is pending, or after a token has arrived, does nothing.
    if (m_asking || m_container.read(authTokenProvider))
        return;
    m_asking = true;
    // The answer comes from another process: the wait (at most two seconds) is off the UI thread.
    QPointer<CfdSessionLink> self(this);
    // The thread gets its own copy of the path and does not touch the link. `self` is tested only
    // back on the application's thread, so the link may be destroyed during the wait.
    std::thread([self, path = m_path] {
        const Result<QString> answer = session_handoff::ask(path);
        // Posted to the application object because the link may be gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, answer] {
                if (self)
                    self->take(answer);
            },
            Qt::QueuedConnection);
    }).detach();
}

void CfdSessionLink::take(const Result<QString>& answer)
{
    // Cleared before either outcome is handled, or no later tick could ask again. After a failure
    // the timer keeps running, and the next tick retries.
    m_asking = false;
    if (!answer) {
        setState(m_container, cfdSessionIssueProvider, answer.error());
        return;
    }
    // There is no timer when the path was empty or when askNow() was called without start().
    if (m_retry)
        m_retry->stop();
    setState(m_container, cfdSessionIssueProvider, QString());
    // The token is stored before getMe() is called, since the user is to be read with it.
    setState(m_container, authTokenProvider, std::optional<QString>(*answer));
    // The user (store name, branch) with the token: the socket then connects for the branch.
    (void)m_container.read(authRepositoryProvider)->getMe();
}
