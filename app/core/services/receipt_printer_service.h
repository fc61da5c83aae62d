#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/providers/provider_container.h"
#include "features/order/models/order_model.h"

class AppLocalizations;

// What one receipt needs besides the order record.
struct ReceiptPrintRequest {
    std::optional<QString> cashierName{};
    std::optional<QString> companyName{};
    bool isLaundry = false;
    const AppLocalizations* localizations = nullptr;  // the calling screen's language
    std::optional<QString> logoUrl{};
    std::optional<QString> npwp{};
    OrderModel order{};
    std::optional<QString> storeAddress{};
    QString storeName{};
    std::optional<double> cashReceived{};
    // A sale's first receipt opens the cash drawer; reprints and further copies never do.
    bool openCashDrawer = true;
};

// The single receipt printer service; start-up awaits init() to reconnect the stored printer.
class ReceiptPrinterService : public QObject {
    Q_OBJECT
public:
    explicit ReceiptPrinterService(ProviderContainer& container, QObject* parent = nullptr);
    QCoro::Task<> init();
    // Sends the drawer-kick pulse to the connected printer; false (and a log line) when no
    // printer is connected or sending fails.
    QCoro::Task<bool> openDrawer();
    // Prints one receipt of the order; true when sent, false when no printer is connected or the
    // send fails. Layout errors are raised to the caller.
    virtual QCoro::Task<bool> printReceipt(ReceiptPrintRequest request);
    // Whether a printer connection is open; none is until the printer settings are built.
    bool isConnected() const { return false; }

private:
    ProviderContainer& m_container;
};

extern const Provider<std::shared_ptr<ReceiptPrinterService>> receiptPrinterProvider;
