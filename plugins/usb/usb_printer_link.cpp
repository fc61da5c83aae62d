// USB printers through libusb: devices with a printer-class interface are listed; a connection
// claims that interface and prints through its bulk OUT endpoint. Every libusb call blocks, so
// all of them run one at a time on the link's own worker thread.

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

#include <libusb-1.0/libusb.h>

#include <memory>

#include "core/utils/clock.h"
#include "features/printer/data/print_waiter.h"
#include "features/printer/data/printer_links.h"
#include "usb_plugin.h"

namespace usb_link_impl {

constexpr int kPrinterClass = 7;
// Applies to each transfer, not to a whole write: 40000 bytes go out in at least three transfers,
// each with its own 5 seconds.
constexpr unsigned kTransferTimeoutMs = 5000;
// Pause between scans; a tick that finds the previous scan unfinished does nothing.
constexpr int kRescanMs = 1500;

struct UsbDeviceInfo {
    QString address;
    QString name;
};

// An entry in UsbSession's m_open has an open handle and a claimed interface; both must be given
// back before the entry is dropped.
struct OpenPrinter {
    libusb_device_handle* handle = nullptr;
    int interfaceNumber = -1;
    unsigned char endpoint = 0;
};

QString usbError(int code)
{
    return QString::fromLatin1(libusb_error_name(code));
}

// "usb:VVVV:PPPP:bus-port.port": stable while the printer stays on the same socket.
QString addressOf(libusb_device* device, const libusb_device_descriptor& desc)
{
    // USB allows a depth of at most 7 ports, so 8 places are enough. On an error depth is negative
    // and the path stays empty.
    uint8_t ports[8];
    const int depth = libusb_get_port_numbers(device, ports, 8);
    QStringList path;
    for (int i = 0; i < depth; ++i)
        path << QString::number(ports[i]);
    // Vendor 0x1a2b, product 0x3c4d on bus 1 behind ports 2 and 3 gives "usb:1a2b:3c4d:1-2.3".
    // open() finds a device by building this string again and comparing, so a change of format
    // must reach both list() and open(), as it does while both call this function.
    return QStringLiteral("usb:%1:%2:%3-%4")
        .arg(desc.idVendor, 4, 16, QLatin1Char('0'))
        .arg(desc.idProduct, 4, 16, QLatin1Char('0'))
        .arg(libusb_get_bus_number(device))
        .arg(path.join(QLatin1Char('.')));
}

// The printer-class interface and its bulk OUT endpoint, when the device has one.
bool findPrinterInterface(libusb_device* device, int& interfaceNumber, unsigned char& endpoint)
{
    // A device that is not configured has no active descriptor; its first configuration is read
    // instead.
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0 &&
        libusb_get_config_descriptor(device, 0, &config) != 0)
        return false;
    bool found = false;
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        const libusb_interface& iface = config->interface[i];
        for (int a = 0; a < iface.num_altsetting && !found; ++a) {
            const libusb_interface_descriptor& alt = iface.altsetting[a];
            if (alt.bInterfaceClass != kPrinterClass)
                continue;
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                // The low two bits of the attributes are the transfer type and the top bit of the
                // address is the direction: a bulk endpoint 0x02 is taken, while 0x81 sends
                // towards the host and is passed over.
                if ((ep.bmAttributes & 0x03) == LIBUSB_TRANSFER_TYPE_BULK &&
                    (ep.bEndpointAddress & 0x80) == LIBUSB_ENDPOINT_OUT) {
                    interfaceNumber = alt.bInterfaceNumber;
                    endpoint = ep.bEndpointAddress;
                    found = true;
                    break;
                }
            }
        }
    }
    // libusb allocated the descriptor, so it is freed whether or not an interface was found. The
    // results were copied out as plain numbers before this.
    libusb_free_config_descriptor(config);
    return found;
}

// Owns the libusb context and the open printers; used only on the worker thread.
class UsbSession {
public:
    ~UsbSession()
    {
        // Interfaces, then handles, then the context: libusb needs the devices closed before its
        // context goes.
        for (OpenPrinter& p : m_open) {
            libusb_release_interface(p.handle, p.interfaceNumber);
            libusb_close(p.handle);
        }
        if (m_context)
            libusb_exit(m_context);
    }

    // A device that cannot be read is left out instead of failing the whole list, so success with
    // an empty list is possible.
    Result<QList<UsbDeviceInfo>> list()
    {
        if (auto ready = ensureContext(); !ready)
            return Err(ready.error());
        libusb_device** devices = nullptr;
        const ssize_t count = libusb_get_device_list(m_context, &devices);
        if (count < 0)
            return Err(usbError(int(count)));
        QList<UsbDeviceInfo> out;
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor desc{};
            if (libusb_get_device_descriptor(devices[i], &desc) != 0)
                continue;
            int iface = -1;
            unsigned char ep = 0;
            if (!findPrinterInterface(devices[i], iface, ep))
                continue;
            UsbDeviceInfo info{addressOf(devices[i], desc), QString()};
            libusb_device_handle* handle = nullptr;
            // The device is opened only to read its product name; an index of 0 means it has none.
            // Where opening fails, for want of permission for example, the printer is still listed
            // under its numbers, such as "USB Printer 1a2b:3c4d".
            if (desc.iProduct && libusb_open(devices[i], &handle) == 0) {
                unsigned char text[128] = {};
                const int n = libusb_get_string_descriptor_ascii(handle, desc.iProduct, text, sizeof text - 1);
                if (n > 0)
                    info.name = QString::fromLatin1(reinterpret_cast<const char*>(text), n).trimmed();
                libusb_close(handle);
            }
            if (info.name.isEmpty())
                info.name = QStringLiteral("USB Printer %1:%2")
                                .arg(desc.idVendor, 4, 16, QLatin1Char('0'))
                                .arg(desc.idProduct, 4, 16, QLatin1Char('0'));
            out.append(info);
        }
        libusb_free_device_list(devices, 1);
        return out;
    }

    VoidResult open(const QString& address)
    {
        // Opening twice is harmless: the first handle and its claim are kept.
        if (m_open.contains(address))
            return {};
        if (auto ready = ensureContext(); !ready)
            return Err(ready.error());
        libusb_device** devices = nullptr;
        const ssize_t count = libusb_get_device_list(m_context, &devices);
        if (count < 0)
            return Err(usbError(int(count)));
        // Stands until a device with this address turns up. From then on every outcome sets its
        // own result and leaves the loop.
        VoidResult result = Err(QStringLiteral("USB printer %1 not found").arg(address));
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor desc{};
            if (libusb_get_device_descriptor(devices[i], &desc) != 0 || addressOf(devices[i], desc) != address)
                continue;
            OpenPrinter p;
            if (!findPrinterInterface(devices[i], p.interfaceNumber, p.endpoint)) {
                result = Err(QStringLiteral("USB device %1 has no printer interface").arg(address));
                break;
            }
            int rc = libusb_open(devices[i], &p.handle);
            if (rc != 0) {
                result = Err(QStringLiteral("Cannot open USB printer: %1").arg(usbError(rc)));
                break;
            }
            // The system's own printer driver may hold the interface. This lets libusb detach it
            // on the claim and attach it again on release, so it has to come before the claim.
            libusb_set_auto_detach_kernel_driver(p.handle, 1);
            rc = libusb_claim_interface(p.handle, p.interfaceNumber);
            if (rc != 0) {
                // The handle is not in m_open yet, so nothing else would close it.
                libusb_close(p.handle);
                result = Err(QStringLiteral("Cannot claim USB printer: %1").arg(usbError(rc)));
                break;
            }
            m_open.insert(address, p);
            result = {};
            break;
        }
        // Drops the list and its reference to each device. A handle opened above holds a reference
        // of its own and stays usable.
        libusb_free_device_list(devices, 1);
        return result;
    }

    VoidResult write(const QString& address, const QByteArray& bytes)
    {
        auto it = m_open.find(address);
        if (it == m_open.end()) {
            // Dropped after a failed write: the printer may be back (plugged in again, paper in).
            if (!open(address))
                return Err(QStringLiteral("USB printer %1 is not connected").arg(address));
            // The iterator was the end of the table, and open() has since inserted the entry, so
            // it must be looked up again.
            it = m_open.find(address);
        }
        // Sends pieces of at most 16384 bytes: 40000 bytes go as 16384, 16384 and 7232 when each
        // transfer is complete. The offset moves by what was really sent, so a short transfer
        // continues from the right byte. Empty data sends nothing and succeeds once the printer is
        // open.
        qsizetype offset = 0;
        while (offset < bytes.size()) {
            const int chunk = int(qMin<qsizetype>(bytes.size() - offset, 16384));
            int sent = 0;
            const int rc = libusb_bulk_transfer(it->handle, it->endpoint,
                                                reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData() + offset)),
                                                chunk, &sent, kTransferTimeoutMs);
            if (rc != 0) {
                // A printer that went away must be opened afresh next time.
                libusb_release_interface(it->handle, it->interfaceNumber);
                libusb_close(it->handle);
                // Erased last, since the entry holds the only copy of the handle and the iterator
                // is invalid afterwards.
                m_open.erase(it);
                return Err(QStringLiteral("USB write failed: %1").arg(usbError(rc)));
            }
            offset += sent;
        }
        return {};
    }

private:
    // Starts libusb at the first list or open. After a failure the context stays null, so the next
    // call tries again.
    VoidResult ensureContext()
    {
        if (m_context)
            return {};
        const int rc = libusb_init(&m_context);
        if (rc != 0) {
            m_context = nullptr;
            return Err(QStringLiteral("USB is not available: %1").arg(usbError(rc)));
        }
        return {};
    }

    libusb_context* m_context = nullptr;
    // Keyed by the string from addressOf().
    QHash<QString, OpenPrinter> m_open;
};

// Its own fields belong to the thread the link lives on. Device work goes to the session as tasks
// on the pool, and the coroutines wait for the results without blocking that thread.
class UsbPrinterLink final : public PrinterLink {
public:
    UsbPrinterLink()
    {
        // A single thread puts scans, opens and writes in a row, which is why UsbSession needs no
        // lock.
        m_pool.setMaxThreadCount(1);
        // A negative expiry keeps the idle thread alive, so the session stays with the same one.
        m_pool.setExpiryTimeout(-1);
    }
    ~UsbPrinterLink() override
    {
        // The timer goes first so that it starts no further scan during the teardown.
        m_scanTimer.reset();
        auto session = m_session;
        // The session is destroyed on the worker thread, where no other task can be using it. The
        // wait below keeps the pool alive until that is done, so a transfer in progress delays the
        // destructor.
        m_pool.start([session] { session->reset(); });
        m_pool.waitForDone();
    }

    VoidResult startScan() override
    {
        if (m_scanTimer)
            return {};
        // Scans at once instead of waiting 1.5 seconds for the first tick. A scan's failure is
        // only logged, so it does not show in the result returned here.
        scanOnce();
        m_scanTimer = appClock().periodic(kRescanMs, this, [this] { scanOnce(); });
        return {};
    }
    // Stops further ticks only: a scan already under way still replaces the list and emits the
    // signal. The last list is kept.
    void stopScan() override
    {
        if (m_scanTimer)
            m_scanTimer->cancel();
        m_scanTimer.reset();
    }
    QList<PrinterEntry> found() const override { return m_found; }

    QCoro::Task<VoidResult> connectPrinter(PrinterEntry entry) override
    {
        const QString address = entry.address.value_or(QString());
        auto session = m_session;
        auto task = runOnPool<VoidResult>(&m_pool, [session, address] { return (*session)->open(address); });
        co_return co_await std::move(task);
    }
    // Needs no connectPrinter() first, because the session opens a printer that is not open. The
    // unnamed flag has no effect here. The bytes are captured by value, so they last until the
    // worker has sent them.
    QCoro::Task<VoidResult> write(PrinterEntry entry, QByteArray bytes, bool) override
    {
        const QString address = entry.address.value_or(QString());
        auto session = m_session;
        auto task = runOnPool<VoidResult>(&m_pool, [session, address, bytes] { return (*session)->write(address, bytes); });
        co_return co_await std::move(task);
    }

private:
    QCoro::Task<> scanOnce()
    {
        // A long write can hold the worker for several ticks; without this check scans would pile
        // up behind it.
        if (m_scanning)
            co_return;
        m_scanning = true;
        // The link may be destroyed during the wait. After it, no member may be touched until this
        // pointer has been checked.
        QPointer<UsbPrinterLink> self(this);
        auto session = m_session;
        auto task = runOnPool<Result<QList<UsbDeviceInfo>>>(&m_pool, [session] { return (*session)->list(); });
        const auto listed = co_await std::move(task);
        if (!self)
            co_return;
        m_scanning = false;
        QList<PrinterEntry> entries;
        if (listed) {
            for (const UsbDeviceInfo& d : *listed)
                entries.append(PrinterEntry{d.address, d.name, PrinterKind::usb, std::nullopt});
        } else {
            qDebug().noquote() << QStringLiteral("USB discovery unavailable: ") + listed.error();
        }
        // Replaced as a whole, so an unplugged printer vanishes with the next scan and a failed
        // scan leaves the list empty. The signal follows every finished scan, even when nothing
        // changed.
        m_found = entries;
        Q_EMIT foundChanged();
    }

    QThreadPool m_pool;
    // The outer shared pointer is copied into each task, so a task does not depend on the link's
    // fields. The inner one lets the destructor's task end the session itself while copies of the
    // outer one still exist.
    std::shared_ptr<std::unique_ptr<UsbSession>> m_session =
        std::make_shared<std::unique_ptr<UsbSession>>(std::make_unique<UsbSession>());
    std::shared_ptr<TimerHandle> m_scanTimer;
    QList<PrinterEntry> m_found;
    bool m_scanning = false;
};

} // namespace usb_link_impl

std::unique_ptr<PrinterLink> UsbPlugin::createUsbPrinterLink()
{
    return std::make_unique<usb_link_impl::UsbPrinterLink>();
}
