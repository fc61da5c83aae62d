/*
 * Defines the common interface for printer connections: a scan announces changes by signal and its
 * entries are read back as a list, while connecting and writing are awaitable tasks. The factories
 * hand ownership of a new link to the caller.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/utils/result.h"
#include "features/printer/models/printer_config.h"

class RawTcpSender;

// One kind of link of the device transport (USB, Bluetooth LE or network).
class PrinterLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual VoidResult startScan() = 0;
    virtual void stopScan() = 0;
    virtual QList<PrinterEntry> found() const = 0;
    virtual QCoro::Task<VoidResult> connectPrinter(PrinterEntry entry) = 0;
    virtual QCoro::Task<VoidResult> write(PrinterEntry entry, QByteArray bytes, bool longData) = 0;

Q_SIGNALS:
    // Carries no entries itself; a listener calls found() for the current list.
    void foundChanged();
};

std::unique_ptr<PrinterLink> createUsbPrinterLink();
std::unique_ptr<PrinterLink> createBlePrinterLink();
std::unique_ptr<PrinterLink> createTcpPrinterLink(std::shared_ptr<RawTcpSender> sender);
