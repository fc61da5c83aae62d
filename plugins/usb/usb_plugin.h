/*
 * Declares the Qt plugin object that gives its caller sole ownership of a USB printer link.
 */
#pragma once

#include <QObject>

#include "core/modules/usb_module.h"

class UsbPlugin final : public QObject, public UsbModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUORVEL_USB_MODULE_IID)
    Q_INTERFACES(UsbModule)
public:
    std::unique_ptr<PrinterLink> createUsbPrinterLink() override;
};
