/*
 * Passes scanning, connecting and writing on to one link per printer kind, which is created on
 * first use and then kept. The link for network printers finds nothing by itself and hands each
 * connection check and each write to a raw TCP sender. That sender in turn relies on the network
 * module, looked up at every send. The providers at the end make the transport and a sender
 * available to the rest of the program.
 */
#include "features/printer/data/thermal_printer_transport.h"

#include <map>

#include "core/modules/app_modules.h"
#include "core/modules/network_module.h"
#include "features/printer/data/printer_links.h"

// "kitchen:9101" gives host kitchen and port 9101; "kitchen", "kitchen:0" and "kitchen:70000" all
// give port 9100. An empty address gives an empty host, which the caller has to check, and
// anything after a second colon is ignored.
NetworkPrinterAddress NetworkPrinterAddress::parse(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char(':'));
    NetworkPrinterAddress out;
    out.host = parts.value(0);
    bool ok = false;
    const int port = parts.size() > 1 ? parts[1].toInt(&ok) : 0;
    out.port = ok && port > 0 && port <= 65535 ? quint16(port) : quint16(9100);
    return out;
}

// Host and bytes are taken by value so that they live in the coroutine while it is suspended.
QCoro::Task<VoidResult> SocketRawTcpSender::send(QString host, quint16 port, QByteArray bytes)
{
    auto* module = app_modules::module<NetworkModule>(QStringLiteral("quorvel_network"));
    // Without the module the caller gets an error result; USB and Bluetooth links do not pass
    // through here.
    if (!module)
        co_return Err(QStringLiteral("Network printers are not available: the network plug-in could not be loaded"));
    co_return co_await module->sendRawTcp(std::move(host), port, std::move(bytes), m_timeoutMs);
}

namespace thermal_transport_impl {

class DeviceThermalTransport final : public ThermalPrinterTransport {
public:
    explicit DeviceThermalTransport(std::shared_ptr<RawTcpSender> sender) : m_sender(std::move(sender)) {}

    // Stops at the first link that fails and returns its error. Links started before it go on
    // scanning until stopScan, and later kinds are not tried. An empty list succeeds.
    VoidResult startScan(const QList<PrinterKind>& kinds) override
    {
        for (PrinterKind kind : kinds) {
            const VoidResult started = link(kind)->startScan();
            if (!started)
                return started;
        }
        return {};
    }
    VoidResult stopScan() override
    {
        // Reaches only links that already exist, so stopping never creates one.
        for (auto& [kind, l] : m_links)
            l->stopScan();
        return {};
    }
    // Grouped by link in the key order of the map, not in the order of discovery.
    QList<PrinterEntry> printers() const override
    {
        QList<PrinterEntry> all;
        for (const auto& [kind, l] : m_links)
            all += l->found();
        return all;
    }
    QCoro::Task<VoidResult> connectPrinter(PrinterEntry entry) override
    {
        // The plain pointer stays valid across the wait, because links are not removed while the
        // transport lives.
        PrinterLink* l = link(entry.kind);
        auto task = l->connectPrinter(entry);
        co_return co_await std::move(task);
    }
    QCoro::Task<VoidResult> write(PrinterEntry entry, QByteArray bytes, bool longData) override
    {
        PrinterLink* l = link(entry.kind);
        auto task = l->write(entry, bytes, longData);
        co_return co_await std::move(task);
    }

private:
    // The only place that creates links; use it instead of the map, so that each kind has one link
    // and its listener is attached once.
    PrinterLink* link(PrinterKind kind)
    {
        auto it = m_links.find(kind);
        if (it != m_links.end())
            return it->second.get();
        // Kinds other than USB and Bluetooth LE end up with the TCP link.
        std::unique_ptr<PrinterLink> made = kind == PrinterKind::usb           ? createUsbPrinterLink()
                                            : kind == PrinterKind::bluetoothLe ? createBlePrinterLink()
                                                                               : createTcpPrinterLink(m_sender);
        PrinterLink* raw = made.get();
        // One link's change sends the joined list of all links, as listeners expect the whole
        // list. Connected before the link is handed out, so nothing from its first scan is missed.
        connect(raw, &PrinterLink::foundChanged, this, [this] { Q_EMIT printersChanged(printers()); });
        m_links.emplace(kind, std::move(made));
        return raw;
    }

    std::shared_ptr<RawTcpSender> m_sender;
    std::map<PrinterKind, std::unique_ptr<PrinterLink>> m_links;
};

// Network printers are not discovered; a connection checks that the port answers.
class TcpPrinterLink final : public PrinterLink {
public:
    explicit TcpPrinterLink(std::shared_ptr<RawTcpSender> sender) : m_sender(std::move(sender)) {}
    // Reports success, so a scan over several kinds carries on past the network kind.
    VoidResult startScan() override { return {}; }
    void stopScan() override {}
    QList<PrinterEntry> found() const override { return {}; }
    QCoro::Task<VoidResult> connectPrinter(PrinterEntry entry) override
    {
        const auto address = NetworkPrinterAddress::parse(entry.address.value_or(QString()));
        if (address.host.isEmpty())
            co_return Err(QStringLiteral("No printer address"));
        // Sends no bytes: only whether the connection succeeds matters, and nothing stays open for
        // later writes.
        auto task = m_sender->send(address.host, address.port, QByteArray());
        co_return co_await std::move(task);
    }
    // Does not depend on an earlier connectPrinter, since the address is parsed again and the data
    // goes out in a send of its own. The long-data flag has no effect here.
    QCoro::Task<VoidResult> write(PrinterEntry entry, QByteArray bytes, bool) override
    {
        const auto address = NetworkPrinterAddress::parse(entry.address.value_or(QString()));
        auto task = m_sender->send(address.host, address.port, bytes);
        co_return co_await std::move(task);
    }

private:
    std::shared_ptr<RawTcpSender> m_sender;
};

} // namespace thermal_transport_impl

std::unique_ptr<PrinterLink> createTcpPrinterLink(std::shared_ptr<RawTcpSender> sender)
{
    return std::make_unique<thermal_transport_impl::TcpPrinterLink>(std::move(sender));
}

std::shared_ptr<ThermalPrinterTransport> createDeviceThermalTransport()
{
    // Creates its own sender with the default time-out, so replacing rawTcpSenderProvider does not
    // affect this transport.
    return std::make_shared<thermal_transport_impl::DeviceThermalTransport>(std::make_shared<SocketRawTcpSender>());
}

const Provider<std::shared_ptr<ThermalPrinterTransport>> thermalPrinterTransportProvider(
    QStringLiteral("thermalPrinterTransportProvider"), [](Ref&) { return createDeviceThermalTransport(); });

const Provider<std::shared_ptr<RawTcpSender>> rawTcpSenderProvider(
    QStringLiteral("rawTcpSenderProvider"),
    [](Ref&) -> std::shared_ptr<RawTcpSender> { return std::make_shared<SocketRawTcpSender>(); });
