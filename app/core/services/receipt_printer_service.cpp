#include "core/services/receipt_printer_service.h"

#include <QDebug>

#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"

const Provider<std::shared_ptr<ReceiptPrinterService>> receiptPrinterProvider("receiptPrinterProvider", [](Ref& ref) {
    return std::make_shared<ReceiptPrinterService>(ref.container());
});

ReceiptPrinterService::ReceiptPrinterService(ProviderContainer& container, QObject* parent)
    : QObject(parent), m_container(container)
{
}

QCoro::Task<> ReceiptPrinterService::init()
{
    // No stored printer, or the connection type none: nothing to reconnect.
    const auto prefs = m_container.read(preferencesProvider);
    if (!prefs->contains(QStringLiteral("receipt_printer_config")))
        co_return;
    co_return;
}

QCoro::Task<bool> ReceiptPrinterService::openDrawer()
{
    if (!isConnected()) {
        qDebug().noquote() << QString::fromLatin1("No printer connected for drawer opening");
        co_return false;
    }
    // Sending the ESC/POS pulse arrives with the printer connections.
    co_return false;
}

QCoro::Task<bool> ReceiptPrinterService::printReceipt(ReceiptPrintRequest request)
{
    // The printer transports and the receipt layout arrive with the printer settings; until then
    // there is never a connected printer.
    if (!isConnected()) {
        qDebug().noquote() << QStringLiteral("No printer connected for receipt ") + request.order.transactionId();
        co_return false;
    }
    co_return false;
}
