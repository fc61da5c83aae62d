#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "features/printer/models/printer_config.h"

// Discovery of thermal printers and raw printing to them, whatever the link.
class ThermalPrinterTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ThermalPrinterTransport() override = default;

    // Starts discovery on those links; the current list is reported through printersChanged.
    virtual VoidResult startScan(const QList<PrinterKind>& kinds) = 0;
    virtual VoidResult stopScan() = 0;
    virtual QList<PrinterEntry> printers() const = 0;
    // Opens the link to the printer; an error text when it cannot.
    virtual QCoro::Task<VoidResult> connectPrinter(PrinterEntry entry) = 0;
    // Sends bytes to a connected printer. `longData` lets the link take them in one go.
    virtual QCoro::Task<VoidResult> write(PrinterEntry entry, QByteArray bytes, bool longData) = 0;

Q_SIGNALS:
    // The whole current list of discovered printers.
    void printersChanged(const QList<PrinterEntry>& printers);
};

// Raw TCP printing (port 9100 by default): connect, write everything, close, within a time-out.
class RawTcpSender {
public:
    virtual ~RawTcpSender() = default;
    virtual QCoro::Task<VoidResult> send(QString host, quint16 port, QByteArray bytes) = 0;
};

class SocketRawTcpSender final : public RawTcpSender {
public:
    static constexpr int kDefaultTimeoutMs = 5000;
    explicit SocketRawTcpSender(int timeoutMs = kDefaultTimeoutMs) : m_timeoutMs(timeoutMs) {}
    QCoro::Task<VoidResult> send(QString host, quint16 port, QByteArray bytes) override;
    int timeoutMs() const { return m_timeoutMs; }

private:
    int m_timeoutMs;
};

// Host and port of a typed printer address: "host", "host:port"; a missing or unreadable port
// gives 9100.
struct NetworkPrinterAddress {
    QString host;
    quint16 port = 9100;
    static NetworkPrinterAddress parse(const QString& address);
};

// The device links of this machine: USB through libusb, Bluetooth LE through Qt Bluetooth and
// network printers over raw TCP. Each link starts only when first used.
std::shared_ptr<ThermalPrinterTransport> createDeviceThermalTransport();

extern const Provider<std::shared_ptr<ThermalPrinterTransport>> thermalPrinterTransportProvider;
extern const Provider<std::shared_ptr<RawTcpSender>> rawTcpSenderProvider;
