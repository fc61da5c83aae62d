#pragma once

#include <QtPlugin>

#include <memory>

class DocumentPrintService;

// The print plug-in (Qt Print Support): the system printers and their print dialog.
class PrintModule {
public:
    virtual ~PrintModule() = default;
    virtual std::shared_ptr<DocumentPrintService> createSystemPrintService() = 0;
};

#define QUORVEL_PRINT_MODULE_IID "id.quorvel.PrintModule/1"
Q_DECLARE_INTERFACE(PrintModule, QUORVEL_PRINT_MODULE_IID)
