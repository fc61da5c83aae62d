/*
 * Reports the machine's connection kinds, both on request and as change events. subscribe()
 * connects the callback to changed() and then starts a query, so the starting state arrives as
 * well as later changes. The Qt-backed monitor loads its source once, on an early event-loop turn
 * or at the first query, whichever comes first. From then on the source's signal runs through
 * update(), compute() and kindsFor(), and changed() goes out only when the result differs from
 * m_last.
 */
#include <QPointer>
#include <QTimer>

#include "core/platform/connectivity.h"

#include "core/platform/network_information_connectivity.h"

#include "core/modules/app_modules.h"
#include "core/modules/network_module.h"

QString connectionKindName(ConnectionKind kind)
{
    switch (kind) {
    case ConnectionKind::Mobile: return QStringLiteral("mobile");
    case ConnectionKind::Wifi: return QStringLiteral("wifi");
    case ConnectionKind::Ethernet: return QStringLiteral("ethernet");
    case ConnectionKind::Vpn: return QStringLiteral("vpn");
    case ConnectionKind::Bluetooth: return QStringLiteral("bluetooth");
    case ConnectionKind::Other: return QStringLiteral("other");
    case ConnectionKind::None: break;
    }
    return QStringLiteral("none");
}

ConnectivityMonitor::~ConnectivityMonitor() = default;

namespace {

// Parameters are taken by value so that they live in the coroutine frame across the wait. The
// QPointers turn null if either object is destroyed meanwhile, and the callback is then skipped.
QCoro::Task<> deliverCurrentKinds(QPointer<ConnectivityMonitor> monitor, QPointer<QObject> context,
                                  std::function<void(const QList<ConnectionKind>&)> onKinds)
{
    QCoro::Task<QList<ConnectionKind>> asking = monitor->currentKinds();
    const QList<ConnectionKind> kinds = co_await std::move(asking);
    if (monitor && context)
        onKinds(kinds);
}

} // namespace

void ConnectivityMonitor::subscribe(QObject* context, std::function<void(const QList<ConnectionKind>&)> onKinds)
{
    // The lambda holds its own copy of onKinds because the original is moved into the query below.
    // With context as the receiver, Qt drops the connection when that object is destroyed.
    connect(this, &ConnectivityMonitor::changed, context, [onKinds](const QList<ConnectionKind>& kinds) { onKinds(kinds); });
    (void)deliverCurrentKinds(QPointer<ConnectivityMonitor>(this), QPointer<QObject>(context), std::move(onKinds));
}

FakeConnectivityMonitor::FakeConnectivityMonitor(QList<ConnectionKind> kinds, QObject* parent)
    : ConnectivityMonitor(parent), m_kinds(std::move(kinds))
{
}

QCoro::Task<QList<ConnectionKind>> FakeConnectivityMonitor::currentKinds()
{
    ++m_queries;
    QList<ConnectionKind> kinds = m_kinds;  // co_return of a member would move it out
    co_return kinds;
}

void FakeConnectivityMonitor::setKinds(QList<ConnectionKind> kinds)
{
    // Stored before the signal, so a slot that calls currentKinds() already gets the new list.
    m_kinds = std::move(kinds);
    Q_EMIT changed(m_kinds);
}

// ---- QNetworkInformation

NetworkInformationConnectivity::NetworkInformationConnectivity(QObject* parent) : ConnectivityMonitor(parent)
{
    // Loading a backend probes plugins and D-Bus: do it after start-up has shown its first frame.
    m_last = {ConnectionKind::Other};
    QTimer::singleShot(0, this, [this] { ensureLoaded(); });
}

void NetworkInformationConnectivity::ensureLoaded()
{
    if (m_loaded)
        return;
    // Set before the attempt, so a failed load is not repeated: m_info then stays null for the
    // life of the monitor.
    m_loaded = true;
    if (auto* module = app_modules::module<NetworkModule>(QStringLiteral("quorvel_network")))
        m_info = module->loadNetworkInformation(this);
    if (!m_info) {
        qWarning("Connectivity: no network information backend; reporting \"other\"");
        return;
    }
    connect(m_info, &NetworkInformationSource::changed, this, &NetworkInformationConnectivity::update);
    // The state found at load time is the starting point, not a change.
    m_last = compute();
}

bool NetworkInformationConnectivity::hasBackend()
{
    ensureLoaded();
    return m_info != nullptr;
}

QCoro::Task<QList<ConnectionKind>> NetworkInformationConnectivity::currentKinds()
{
    ensureLoaded();
    // Without a source, m_last still holds the {Other} set by the constructor. With one, the state
    // is read afresh and m_last is left alone, so a query cannot make update() miss a change.
    co_return m_info ? compute() : m_last;
}

QList<ConnectionKind> NetworkInformationConnectivity::compute() const
{
    return kindsFor(m_info->reachability(), m_info->transportMedium());
}

void NetworkInformationConnectivity::update()
{
    auto kinds = compute();
    // Reachability steps (local -> site -> online) on one medium are not new connections.
    if (kinds == m_last)
        return;
    m_last = kinds;
    Q_EMIT changed(kinds);
}

QList<ConnectionKind> NetworkInformationConnectivity::kindsFor(QNetworkInformation::Reachability reachability,
                                                               QNetworkInformation::TransportMedium medium)
{
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    // Disconnected outranks the medium: Disconnected with WiFi gives {None}, while Unknown with
    // WiFi gives {Wifi}.
    if (reachability == R::Disconnected)
        return {ConnectionKind::None};
    // Unknown reachability is not proof of being offline: callers skip all work on "none".
    switch (medium) {
    case M::Ethernet: return {ConnectionKind::Ethernet};
    case M::WiFi: return {ConnectionKind::Wifi};
    case M::Cellular: return {ConnectionKind::Mobile};
    case M::Bluetooth: return {ConnectionKind::Bluetooth};
    case M::Unknown: break;
    }
    return {ConnectionKind::Other};
}
