#pragma once

#include <QtPlugin>

#include <memory>

class PrinterLink;

// The USB plug-in (libusb): the link to USB receipt printers.
class UsbModule {
public:
    virtual ~UsbModule() = default;
    virtual std::unique_ptr<PrinterLink> createUsbPrinterLink() = 0;
};

#define QUORVEL_USB_MODULE_IID "id.quorvel.UsbModule/1"
Q_DECLARE_INTERFACE(UsbModule, QUORVEL_USB_MODULE_IID)
