/*
 * Exposes the Bluetooth module as a Qt plugin and passes ownership of a printer link to the
 * caller.
 */
#pragma once

#include <QObject>

#include "core/modules/bluetooth_module.h"

class BluetoothPlugin final : public QObject, public BluetoothModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUORVEL_BLUETOOTH_MODULE_IID)
    Q_INTERFACES(BluetoothModule)
public:
    std::unique_ptr<PrinterLink> createBlePrinterLink() override;
};
