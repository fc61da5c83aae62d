#pragma once

#include <QByteArray>
#include <QString>
#include <QtPlugin>

#include <qcoro/qcorotask.h>

#include "core/utils/result.h"

class QObject;
class WireManager;
class NetworkInformationSource;

// The network plug-in (Qt Network): HTTP, raw TCP to network printers, the OS's network state.
class NetworkModule {
public:
    virtual ~NetworkModule() = default;
    virtual WireManager* createWireManager(QObject* parent) = 0;
    // Connects, writes every byte, closes; an error text when any step fails or takes longer.
    virtual QCoro::Task<VoidResult> sendRawTcp(QString host, quint16 port, QByteArray bytes, int timeoutMs) = 0;
    // Null when the OS offers no network information backend.
    virtual NetworkInformationSource* loadNetworkInformation(QObject* parent) = 0;
};

#define QUORVEL_NETWORK_MODULE_IID "id.quorvel.NetworkModule/1"
Q_DECLARE_INTERFACE(NetworkModule, QUORVEL_NETWORK_MODULE_IID)
