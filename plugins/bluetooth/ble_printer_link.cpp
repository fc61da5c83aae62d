// Bluetooth LE printers through Qt Bluetooth: discovery lists LE devices; a connection finds the
// first service with a writable characteristic and prints by writing to it. Without a Bluetooth
// adapter nothing is started at all.

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QDebug>
#include <QHash>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>

#include <memory>

#include "core/utils/clock.h"
#include "features/printer/data/print_waiter.h"
#include "features/printer/data/printer_links.h"
#include "bluetooth_plugin.h"

namespace ble_link_impl {

// Limits each wait on its own, not a whole connection or print: connecting with the service list,
// the details of one service, and one confirmed write.
constexpr int kConnectTimeoutMs = 10000;
constexpr int kScanTimeoutMs = 10000;

// What a finished connection keeps. The link owns both objects once the entry is in m_connections;
// copies of this struct only borrow them.
struct BleConnection {
    QLowEnergyController* controller = nullptr;
    QLowEnergyService* service = nullptr;
    QLowEnergyCharacteristic characteristic;
};

// Scanning fills m_devices and m_found, connectPrinter turns an address into an entry of
// m_connections, and write looks that entry up by the same address. The coroutines can be
// suspended while the link or a connection goes away, so they check guarded pointers after
// waiting.
class BlePrinterLink final : public PrinterLink {
public:
    ~BlePrinterLink() override
    {
        for (BleConnection& c : m_connections) {
            delete c.service;
            delete c.controller;
        }
    }

    VoidResult startScan() override
    {
        if (!hasAdapter()) {
            m_found.clear();
            Q_EMIT foundChanged();
            return {};
        }
        // Made on the first scan with an adapter present and reused by later ones; as a child of
        // the link it is deleted with it.
        if (!m_agent) {
            m_agent = new QBluetoothDeviceDiscoveryAgent(this);
            m_agent->setLowEnergyDiscoveryTimeout(kScanTimeoutMs);
            connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                    [this](const QBluetoothDeviceInfo& info) { add(info); });
            connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                    [this](QBluetoothDeviceDiscoveryAgent::Error) {
                        // Discovery fails after startScan has already returned success, so the
                        // error is only logged.
                        qDebug().noquote() << QStringLiteral("Bluetooth discovery error: ") + m_agent->errorString();
                    });
        }
        // A scan asked for while one is running joins it.
        if (!m_agent->isActive())
            m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
        return {};
    }
    void stopScan() override
    {
        if (m_agent && m_agent->isActive())
            m_agent->stop();
    }
    QList<PrinterEntry> found() const override { return m_found; }

    QCoro::Task<VoidResult> connectPrinter(PrinterEntry entry) override
    {
        const QString address = entry.address.value_or(QString());
        // Connecting twice is harmless: a printer that already has an entry succeeds without
        // touching the radio.
        if (m_connections.contains(address))
            co_return VoidResult();
        if (!hasAdapter())
            co_return Err(QStringLiteral("No Bluetooth adapter"));
        QBluetoothDeviceInfo info = m_devices.value(address);
        // A printer not seen by a scan of this link, such as one remembered from before, is
        // described from its address and name alone. Such a description does not say that the
        // device is Low Energy, so that is set by hand.
        if (!info.isValid()) {
            info = QBluetoothDeviceInfo(QBluetoothAddress(address), entry.name.value_or(QString()), 0);
            info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
        }
        // The link may be destroyed while this coroutine waits; self then reads null instead of
        // dangling.
        QPointer<BlePrinterLink> self(this);
        BleConnection c;
        c.controller = QLowEnergyController::createCentral(info);
        QPointer<QLowEnergyController> controller(c.controller);

        // Connect, then list the services.
        {
            // The handlers below capture locals by reference. With the waiter as their context
            // they are disconnected when this block ends, so none can run later on dead variables.
            PrintWaiter waiter;
            QString error;
            connect(c.controller, &QLowEnergyController::discoveryFinished, &waiter, [&] { waiter.settle(); });
            // The steps chain through signals: connected starts the service search, and
            // discoveryFinished ends the wait. An error or the timer ends it early and leaves a
            // text in error.
            connect(c.controller, &QLowEnergyController::connected, &waiter, [&] { controller->discoverServices(); });
            connect(c.controller, &QLowEnergyController::errorOccurred, &waiter, [&](QLowEnergyController::Error) {
                error = controller ? controller->errorString() : QStringLiteral("Bluetooth error");
                waiter.settle();
            });
            auto timer = appClock().singleShot(kConnectTimeoutMs, &waiter, [&] {
                error = QStringLiteral("Bluetooth printer did not answer in time");
                waiter.settle();
            });
            c.controller->connectToDevice();
            // The outcome may already have come during connectToDevice; waiting then would be for
            // a signal that has passed.
            if (!waiter.isDone())
                co_await qCoro(&waiter, &PrintWaiter::settled);
            timer->cancel();
            // Checked before error, because the branch below uses the raw controller pointer.
            // Without the link nobody else would delete the controller, so it is deleted here;
            // deleting null does nothing.
            if (!self || !controller) {
                delete controller.data();
                co_return Err(QStringLiteral("Bluetooth link closed"));
            }
            if (!error.isEmpty()) {
                delete c.controller;
                co_return Err(error);
            }
        }

        // The first service that has a characteristic we may write to.
        for (const QBluetoothUuid& uuid : c.controller->services()) {
            // Owned by this pass of the loop, so a service that turns out unsuitable is deleted
            // before the next is tried.
            std::unique_ptr<QLowEnergyService> service(c.controller->createServiceObject(uuid));
            if (!service)
                continue;
            PrintWaiter waiter;
            QPointer<QLowEnergyService> watched(service.get());
            connect(service.get(), &QLowEnergyService::stateChanged, &waiter, [&](QLowEnergyService::ServiceState s) {
                // The state also changes when discovery of the details begins; only its completion
                // ends the wait.
                if (s == QLowEnergyService::RemoteServiceDiscovered)
                    waiter.settle();
            });
            connect(service.get(), &QLowEnergyService::errorOccurred, &waiter, [&] { waiter.settle(); });
            // A silent or failing service does not fail the connection; its characteristics are
            // searched as they stand and the next service follows. Three silent services would
            // take 30 seconds.
            auto timer = appClock().singleShot(kConnectTimeoutMs, &waiter, [&] { waiter.settle(); });
            service->discoverDetails();
            if (!waiter.isDone())
                co_await qCoro(&waiter, &PrintWaiter::settled);
            timer->cancel();
            if (!self || !controller)
                co_return Err(QStringLiteral("Bluetooth link closed"));
            for (const QLowEnergyCharacteristic& ch : service->characteristics()) {
                if (ch.properties() & (QLowEnergyCharacteristic::Write | QLowEnergyCharacteristic::WriteNoResponse)) {
                    c.characteristic = ch;
                    // Ownership passes to the connection, which keeps the service alive after the
                    // loop.
                    c.service = service.release();
                    break;
                }
            }
            if (c.service)
                break;
        }
        if (!c.service) {
            c.controller->disconnectFromDevice();
            c.controller->deleteLater();
            co_return Err(QStringLiteral("The Bluetooth device offers nothing to print to"));
        }
        m_connections.insert(address, c);
        // A printer that went away is connected afresh next time, not taken for still there.
        connect(c.controller, &QLowEnergyController::disconnected, this, [this, address] { drop(address); });
        co_return VoidResult();
    }

    QCoro::Task<VoidResult> write(PrinterEntry entry, QByteArray bytes, bool) override
    {
        const QString address = entry.address.value_or(QString());
        auto it = m_connections.find(address);
        if (it == m_connections.end())
            co_return Err(QStringLiteral("Bluetooth printer %1 is not connected").arg(address));
        // A copy, because the entry can be erased or moved in the hash while a write is waiting.
        BleConnection c = *it;
        // A characteristic that offers both ways is written without response; confirmation is used
        // only where there is no other choice.
        const bool withResponse = !(c.characteristic.properties() & QLowEnergyCharacteristic::WriteNoResponse);
        // One write may carry at most the link's payload size.
        const int slice = qMax(20, qMin(512, c.controller->mtu() - 3));
        QPointer<QLowEnergyService> service(c.service);
        QPointer<QLowEnergyController> controller(c.controller);
        // Writes without a response are never confirmed: an error the service reports on the
        // way, or a link that has dropped, is the only sign that nothing reached the paper.
        PrintWaiter watch;
        QString failure;
        connect(service, &QLowEnergyService::errorOccurred, &watch, [&failure](QLowEnergyService::ServiceError e) {
            failure = QStringLiteral("Bluetooth write failed (%1)").arg(int(e));
        });
        for (qsizetype offset = 0; offset < bytes.size(); offset += slice) {
            // Asked before every slice, since the link can drop during the wait for the previous
            // one. The null tests come first because the others dereference the pointers.
            if (!service || !controller || controller->state() == QLowEnergyController::UnconnectedState
                || controller->state() == QLowEnergyController::ClosingState
                || service->state() == QLowEnergyService::InvalidService)
                co_return Err(QStringLiteral("Bluetooth printer disconnected"));
            const QByteArray part = bytes.mid(offset, slice);
            if (!withResponse) {
                service->writeCharacteristic(c.characteristic, part, QLowEnergyService::WriteWithoutResponse);
                if (!failure.isEmpty())
                    co_return Err(failure);
                continue;
            }
            // One waiter per slice: the next slice is sent only after this one is confirmed, which
            // keeps the bytes in order.
            PrintWaiter waiter;
            QString error;
            connect(service, &QLowEnergyService::characteristicWritten, &waiter, [&] { waiter.settle(); });
            connect(service, &QLowEnergyService::errorOccurred, &waiter, [&](QLowEnergyService::ServiceError e) {
                error = QStringLiteral("Bluetooth write failed (%1)").arg(int(e));
                waiter.settle();
            });
            auto timer = appClock().singleShot(kConnectTimeoutMs, &waiter, [&] {
                error = QStringLiteral("Bluetooth write timed out");
                waiter.settle();
            });
            service->writeCharacteristic(c.characteristic, part, QLowEnergyService::WriteWithResponse);
            if (!waiter.isDone())
                co_await qCoro(&waiter, &PrintWaiter::settled);
            timer->cancel();
            if (!error.isEmpty())
                co_return Err(error);
        }
        if (!failure.isEmpty())
            co_return Err(failure);
        co_return VoidResult();
    }

private:
    // Forgets a connection, so that the next connectPrinter builds a new one. The entry goes at
    // once, while its objects live until control returns to the event loop.
    void drop(const QString& address)
    {
        const auto it = m_connections.find(address);
        if (it == m_connections.end())
            return;
        // Later: a write may be on its way out of one of their signals.
        if (it->service)
            it->service->deleteLater();
        it->controller->deleteLater();
        m_connections.erase(it);
    }

    static bool hasAdapter() { return !QBluetoothLocalDevice::allDevices().isEmpty(); }

    void add(const QBluetoothDeviceInfo& info)
    {
        // The configuration is a set of flags, so a device that speaks both classic and Low Energy
        // passes; a purely classic one is left out.
        if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
            return;
        // Some platforms hide the hardware address and give an identifier instead, which then
        // serves as the key.
        const QString address = info.address().isNull() ? info.deviceUuid().toString(QUuid::WithoutBraces)
                                                         : info.address().toString();
        // Discovery can report a device repeatedly; the first report stands and the list gets one
        // entry.
        if (m_devices.contains(address))
            return;
        m_devices.insert(address, info);
        m_found.append(PrinterEntry{address, info.name(), PrinterKind::bluetoothLe, false});
        Q_EMIT foundChanged();
    }

    QBluetoothDeviceDiscoveryAgent* m_agent = nullptr;
    // Keyed by the same text as PrinterEntry's address, so connectPrinter can get back the full
    // description from the scan.
    QHash<QString, QBluetoothDeviceInfo> m_devices;
    QHash<QString, BleConnection> m_connections;
    QList<PrinterEntry> m_found;
};

} // namespace ble_link_impl

// Creating the link touches no Bluetooth hardware; that begins with the first scan or connection.
std::unique_ptr<PrinterLink> BluetoothPlugin::createBlePrinterLink()
{
    return std::make_unique<ble_link_impl::BlePrinterLink>();
}
