#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

// The kinds of network connection the machine has. An empty machine reports {None}.
enum class ConnectionKind { Mobile, Wifi, Ethernet, Vpn, Bluetooth, Other, None };

// "mobile", "wifi", "ethernet", "vpn", "bluetooth", "other", "none" (for logs).
QString connectionKindName(ConnectionKind kind);

// The network connectivity monitor: a one-off query and change events.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ConnectivityMonitor() override;
    virtual QCoro::Task<QList<ConnectionKind>> currentKinds() = 0;

    // Change events for `context`, and the connection of the moment once it is known: a
    // subscriber learns what it starts with instead of waiting for the next change.
    void subscribe(QObject* context, std::function<void(const QList<ConnectionKind>&)> onKinds);

Q_SIGNALS:
    void changed(QList<ConnectionKind> kinds);
};

// A monitor that tests drive: setKinds() changes the answer and emits changed().
class FakeConnectivityMonitor final : public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit FakeConnectivityMonitor(QList<ConnectionKind> kinds = {ConnectionKind::Wifi}, QObject* parent = nullptr);
    QCoro::Task<QList<ConnectionKind>> currentKinds() override;
    void setKinds(QList<ConnectionKind> kinds);
    int queryCount() const { return m_queries; }

private:
    QList<ConnectionKind> m_kinds;
    int m_queries = 0;
};
