/*
 * Declares the Qt plugin object that hands its host a wire manager, a raw TCP send and a network
 * information source through the NetworkModule interface.
 */
#pragma once

#include <QObject>

#include "core/modules/network_module.h"

class NetworkPlugin final : public QObject, public NetworkModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUORVEL_NETWORK_MODULE_IID)
    Q_INTERFACES(NetworkModule)
public:
    WireManager* createWireManager(QObject* parent) override;
    QCoro::Task<VoidResult> sendRawTcp(QString host, quint16 port, QByteArray bytes, int timeoutMs) override;
    NetworkInformationSource* loadNetworkInformation(QObject* parent) override;
};
