// USB and Bluetooth LE printers through their plug-ins (libusb, Qt Bluetooth), loaded the first
// time a scan or a connection needs one. Without its plug-in the app behaves as on a machine
// without that hardware: scans find nothing and connections are refused with the reason.

#include <functional>

#include "core/modules/app_modules.h"
#include "core/modules/bluetooth_module.h"
#include "core/modules/usb_module.h"
#include "features/printer/data/printer_links.h"

namespace {

// Passes calls on to a real link that its loader makes when first needed. When the loader gives
// null, scans succeed with an empty result, while connecting and writing fail with the text handed
// to the constructor.
class PluggedPrinterLink final : public PrinterLink {
public:
    using Loader = std::function<std::unique_ptr<PrinterLink>()>;
    PluggedPrinterLink(Loader load, QString unavailable)
        : m_unavailable(std::move(unavailable)), m_real([this, load = std::move(load)] {
              // Runs when the link is first asked for, not during construction. The real link's
              // signal is sent on as this object's own, so a listener can connect to the wrapper
              // before any plug-in is loaded and needs no second connection afterwards.
              std::unique_ptr<PrinterLink> link = load();
              if (link)
                  connect(link.get(), &PrinterLink::foundChanged, this, &PrinterLink::foundChanged);
              return link;
          })
    {
    }

    VoidResult startScan() override
    {
        if (PrinterLink* link = m_real.get())
            return link->startScan();
        // The signal goes out even with nothing to scan, so a listener reads found() again and
        // gets the empty list.
        Q_EMIT foundChanged();
        return {};
    }
    void stopScan() override
    {
        // Asks for a link already made instead of making one: stopping a scan gives no reason to
        // load a plug-in.
        if (PrinterLink* link = m_real.made())
            link->stopScan();
    }
    QList<PrinterEntry> found() const override
    {
        const PrinterLink* link = m_real.made();
        return link ? link->found() : QList<PrinterEntry>{};
    }
    QCoro::Task<VoidResult> connectPrinter(PrinterEntry entry) override
    {
        if (PrinterLink* link = m_real.get())
            return link->connectPrinter(std::move(entry));
        return unavailable();
    }
    QCoro::Task<VoidResult> write(PrinterEntry entry, QByteArray bytes, bool longData) override
    {
        if (PrinterLink* link = m_real.get())
            return link->write(std::move(entry), std::move(bytes), longData);
        return unavailable();
    }

private:
    // A coroutine of its own, so that connectPrinter() and write() stay plain functions returning
    // a task, either the real link's or this one.
    QCoro::Task<VoidResult> unavailable()
    {
        const QString text = m_unavailable;
        co_return Err(text);
    }

    QString m_unavailable;
    app_modules::MadeOnFirstUse<std::unique_ptr<PrinterLink>> m_real;
};

} // namespace

std::unique_ptr<PrinterLink> createUsbPrinterLink()
{
    return std::make_unique<PluggedPrinterLink>(
        [] {
            // A missing module gives null here, which the wrapper answers with the text below.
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
