#pragma once

#include <QNetworkInformation>

#include "core/platform/connectivity.h"

// The OS's network state as Qt Network's QNetworkInformation reports it, from the network plug-in.
class NetworkInformationSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QNetworkInformation::Reachability reachability() const = 0;
    virtual QNetworkInformation::TransportMedium transportMedium() const = 0;

Q_SIGNALS:
    void changed();
};

// The connectivity monitor over QNetworkInformation, loaded through the network plug-in; without
// the plug-in it is a monitor without a backend. Where the loaded backend knows the medium
// (Windows, NetworkManager) the kind follows it; the glib backend only knows reachability, so a
// reachable machine then reports "other".
class NetworkInformationConnectivity final : public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit NetworkInformationConnectivity(QObject* parent = nullptr);
    QCoro::Task<QList<ConnectionKind>> currentKinds() override;

    // Whether a backend could be loaded; without one the monitor answers {Other} and never changes.
    bool hasBackend();

    static QList<ConnectionKind> kindsFor(QNetworkInformation::Reachability reachability,
                                          QNetworkInformation::TransportMedium medium);

private:
    void ensureLoaded();
    void update();
    QList<ConnectionKind> compute() const;

    NetworkInformationSource* m_info = nullptr;
    QList<ConnectionKind> m_last;
    bool m_loaded = false;
};
