// USB and Bluetooth LE printers through their plug-ins (libusb, Qt Bluetooth), loaded the first
// time a scan or a connection needs one. Without its plug-in the app behaves as on a machine
// without that hardware: scans find nothing and connections are refused with the reason.

#include <functional>

#include "core/modules/app_modules.h"
#include "core/modules/bluetooth_module.h"
#include "core/modules/usb_module.h"
#include "features/printer/data/printer_links.h"

namespace {

class PluggedPrinterLink final : public PrinterLink {
public:
    using Loader = std::function<std::unique_ptr<PrinterLink>()>;
    PluggedPrinterLink(Loader load, QString unavailable) : m_load(std::move(load)), m_unavailable(std::move(unavailable))
    {
    }

    VoidResult startScan() override
    {
        if (PrinterLink* link = real())
            return link->startScan();
        Q_EMIT foundChanged();
        return {};
    }
    void stopScan() override
    {
        if (m_real)
            m_real->stopScan();
    }
    QList<PrinterEntry> found() const override { return m_real ? m_real->found() : QList<PrinterEntry>{}; }
    QCoro::Task<VoidResult> connectPrinter(PrinterEntry entry) override
    {
        if (PrinterLink* link = real())
            return link->connectPrinter(std::move(entry));
        return unavailable();
    }
    QCoro::Task<VoidResult> write(PrinterEntry entry, QByteArray bytes, bool longData) override
    {
        if (PrinterLink* link = real())
            return link->write(std::move(entry), std::move(bytes), longData);
        return unavailable();
    }

private:
    PrinterLink* real()
    {
        if (m_load) {
            m_real = std::exchange(m_load, nullptr)();
            if (m_real)
                connect(m_real.get(), &PrinterLink::foundChanged, this, &PrinterLink::foundChanged);
        }
        return m_real.get();
    }
    QCoro::Task<VoidResult> unavailable()
    {
        const QString text = m_unavailable;
        co_return Err(text);
    }

    Loader m_load;
    QString m_unavailable;
    std::unique_ptr<PrinterLink> m_real;
};

} // namespace

std::unique_ptr<PrinterLink> createUsbPrinterLink()
{
    return std::make_unique<PluggedPrinterLink>(
        [] {
            auto* usb = app_modules::module<UsbModule>(QStringLiteral("quorvel_usb"));
            return usb ? usb->createUsbPrinterLink() : nullptr;
        },
        QStringLiteral("USB is not available: its plug-in could not be loaded"));
}

std::unique_ptr<PrinterLink> createBlePrinterLink()
{
    return std::make_unique<PluggedPrinterLink>(
        [] {
            auto* bluetooth = app_modules::module<BluetoothModule>(QStringLiteral("quorvel_bluetooth"));
            return bluetooth ? bluetooth->createBlePrinterLink() : nullptr;
        },
        QStringLiteral("No Bluetooth adapter"));
}
