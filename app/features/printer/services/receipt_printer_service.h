#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/services/document_print_service.h"
#include "core/utils/result.h"
#include "features/printer/models/print_requests.h"
#include "features/printer/models/printer_config.h"

class ThermalPrinterTransport;
class RawTcpSender;
class QImage;
class PrintWaiter;

// The one printing service of the app: the till's printer settings, the connected thermal
// printer, discovery, receipts (ESC/POS or PDF), kiosk tickets and the cash drawer.
// Printing shows no message itself: it logs and answers true or false.
class ReceiptPrinterService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPreferenceKey = "receipt_printer_config";
    static constexpr int kReconnectAttempts = 10;
    static constexpr int kReconnectWaitMs = 500;
    static constexpr int kDiscoveryListWaitMs = 1000;
    static constexpr int kCopyPauseMs = 500;
    static constexpr int kBluetoothSliceBytes = 128;
    static constexpr int kBluetoothSlicePauseMs = 60;
    static constexpr int kLogoWaitMs = 10000;

    // The transport and TCP sender come from their providers unless given.
    explicit ReceiptPrinterService(ProviderContainer& container, QObject* parent = nullptr);
    ReceiptPrinterService(ProviderContainer& container, std::shared_ptr<ThermalPrinterTransport> transport,
                          std::shared_ptr<RawTcpSender> sender, QObject* parent = nullptr);
    ~ReceiptPrinterService() override;

    // The cached settings, else the stored ones (absent when none or unreadable).
    QCoro::Task<std::optional<PrinterConfig>> getConfig();
    // Caches and stores the settings; a network printer with an address is connected at once.
    QCoro::Task<> saveConfig(PrinterConfig config);
    // Reconnects the stored printer; never fails. Start-up runs it in the background.
    QCoro::Task<> init();
    // Absent on success, else the error text; only a success changes the connected printer.
    QCoro::Task<std::optional<QString>> connectPrinter(PrinterEntry entry);
    VoidResult startScan(const QList<PrinterKind>& kinds);
    void stopScan();
    // The print service's printers (address = its printer name, kind USB).
    QList<PrinterEntry> getSystemPrinters();
    const std::optional<PrinterEntry>& connectedPrinter() const { return m_connected; }

    // Prints the order's receipt on the configured route; printed when handed to the printer or
    // the print service, else why not. Only the first copy of a request with openCashDrawer pulses
    // the drawer. A receipt that cannot be built (a logo that will not decode does not count)
    // throws.
    virtual QCoro::Task<PrintOutcome> printReceipt(ReceiptPrintRequest request);
    // Sends only the drawer pulse to the connected thermal printer.
    QCoro::Task<bool> openDrawer();
    // The self-order kiosk's ticket, on the same routes as the receipt (no drawer pulse).
    QCoro::Task<PrintOutcome> printKioskTicket(KioskTicketRequest request);

    bool isConnected() const { return m_connected.has_value(); }

    // The receipt bytes, logo fetched through the download cache; `withDrawerPulse` adds the
    // configured pin's pulse.
    QCoro::Task<QByteArray> _generateEscPosReceipt(ReceiptPrintRequest request, ReceiptPaperSize paper,
                                                   PrinterConnectionType connectionType, bool withDrawerPulse);
    // The PDF bytes of the receipt, as the print service receives them.
    QCoro::Task<QByteArray> _generateReceiptPdf(ReceiptPrintRequest request, ReceiptPaperSize paper);
    QByteArray _generateKioskTicketPdf(const KioskTicketRequest& request, ReceiptPaperSize paper);
    // Bluetooth LE links take 128 bytes at a time with a pause after each.
    QCoro::Task<bool> _printChunkedBluetooth(QByteArray bytes);

Q_SIGNALS:
    // The transport's whole current list of discovered printers.
    void thermalPrintersChanged(const QList<PrinterEntry>& printers);

private:
    ThermalPrinterTransport& transport();
    RawTcpSender& sender();
    QCoro::Task<QImage> loadLogo(QString url);
    QCoro::Task<PrintOutcome> sendCopies(QList<QByteArray> copies);
    QCoro::Task<PrintOutcome> sendNetwork(QString address, QByteArray bytes);
    QCoro::Task<PrintOutcome> printPdf(QString jobName, std::optional<QString> printerAddress, QByteArray pdf,
                                       DocumentLayout layout);
    int drawerPinOf(const std::optional<PrinterConfig>& config) const;

    ProviderContainer& m_container;
    std::shared_ptr<ThermalPrinterTransport> m_transport;
    std::shared_ptr<RawTcpSender> m_sender;
    std::optional<PrinterConfig> m_config;
    std::optional<PrinterEntry> m_connected;
    bool m_forwarding = false;  // discovery reports are passed on
    // Settled when the latest thermal job (receipt, ticket or drawer pulse) has been sent: the
    // next one waits for it, so that two jobs' slices and copies never mix on the paper.
    std::shared_ptr<PrintWaiter> m_lastThermalJob;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const Provider<std::shared_ptr<ReceiptPrinterService>> receiptPrinterProvider;
