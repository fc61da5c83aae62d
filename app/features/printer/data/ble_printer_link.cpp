// Bluetooth LE printers through the Bluetooth plug-in, loaded the first time a scan or a
// connection needs it. Without the plug-in the app behaves as on a machine without an adapter:
// scans find nothing and connections are refused.

#include "core/modules/app_modules.h"
#include "core/modules/bluetooth_module.h"
#include "features/printer/data/printer_links.h"

namespace {

QCoro::Task<VoidResult> bleUnavailable()
{
    co_return Err(QStringLiteral("No Bluetooth adapter"));
}

class PluggedBlePrinterLink final : public PrinterLink {
public:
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
        return bleUnavailable();
    }
    QCoro::Task<VoidResult> write(PrinterEntry entry, QByteArray bytes, bool longData) override
    {
        if (PrinterLink* link = real())
            return link->write(std::move(entry), std::move(bytes), longData);
        return bleUnavailable();
    }

private:
    PrinterLink* real()
    {
        if (!m_tried) {
            m_tried = true;
            if (auto* bluetooth = app_modules::module<BluetoothModule>(QStringLiteral("quorvel_bluetooth"))) {
                m_real = bluetooth->createBlePrinterLink();
                connect(m_real.get(), &PrinterLink::foundChanged, this, &PrinterLink::foundChanged);
            }
        }
        return m_real.get();
    }

    bool m_tried = false;
    std::unique_ptr<PrinterLink> m_real;
};

} // namespace

std::unique_ptr<PrinterLink> createBlePrinterLink()
{
    return std::make_unique<PluggedBlePrinterLink>();
}
