/*
 * Declares the Qt plugin object through which its host obtains the system print service as a
 * shared pointer.
 */
#pragma once

#include <QObject>

#include "core/modules/print_module.h"

class PrintPlugin final : public QObject, public PrintModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUORVEL_PRINT_MODULE_IID)
    Q_INTERFACES(PrintModule)
public:
    std::shared_ptr<DocumentPrintService> createSystemPrintService() override;
};
