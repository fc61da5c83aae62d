#include "features/cfd/providers/cfd_provider.h"

#include <QDebug>
#include <QJsonArray>

#include "core/services/web_socket_service.h"

namespace {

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
    state.tax = cfdAmount(data, "tax");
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
    QObject::disconnect(m_subscription);
    m_socket = m_container.read(webSocketServiceProvider(QStringLiteral("/ws/cfd")));
    m_subscription = connect(m_socket.get(), &WebSocketService::messageReceived, this,
                             [this](const QJsonObject& message) { handleMessage(message); });
}

void CfdNotifier::dispose()
{
    QObject::disconnect(m_subscription);
}

void CfdNotifier::handleMessage(const QJsonObject& message)
{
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
