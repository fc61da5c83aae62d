#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/providers/provider_container.h"

// The single receipt printer service; start-up awaits init() to reconnect the stored printer.
class ReceiptPrinterService : public QObject {
    Q_OBJECT
public:
    explicit ReceiptPrinterService(ProviderContainer& container, QObject* parent = nullptr);
    QCoro::Task<> init();
    // Sends the drawer-kick pulse to the connected printer; false (and a log line) when no
    // printer is connected or sending fails.
    QCoro::Task<bool> openDrawer();
    // Whether a printer connection is open; none is until the printer settings are built.
    bool isConnected() const { return false; }

private:
    ProviderContainer& m_container;
};

extern const Provider<std::shared_ptr<ReceiptPrinterService>> receiptPrinterProvider;
