#pragma once

#include <QtPlugin>

#include <memory>

class PrinterLink;

// The Bluetooth plug-in (Qt Bluetooth): the link to Bluetooth LE printers.
class BluetoothModule {
public:
    virtual ~BluetoothModule() = default;
    virtual std::unique_ptr<PrinterLink> createBlePrinterLink() = 0;
};

#define QUORVEL_BLUETOOTH_MODULE_IID "id.quorvel.BluetoothModule/1"
Q_DECLARE_INTERFACE(BluetoothModule, QUORVEL_BLUETOOTH_MODULE_IID)
