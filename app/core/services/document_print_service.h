#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/providers/provider_container.h"

class QPagedPaintDevice;
class QWidget;

// Draws a whole document, page by page, onto a PDF writer or a printer (sizes in points; the
// layout sets each page's size itself). False when it could not be drawn.
using DocumentLayout = std::function<bool(QPagedPaintDevice& device)>;

// The layout drawn into a PDF document; empty when it could not be drawn.
QByteArray renderPdf(const QString& title, const DocumentLayout& layout);

// What the print system says of one installed printer.
struct PrinterDetails {
    QString description;
    QString location;
    QString model;
    bool isDefault = false;
    bool isAvailable = true;
};

// The system print service: the operator picks the printer in its dialog, then the document is
// printed under the job name. Resolves to false when cancelled or when drawing failed.
class DocumentPrintService {
public:
    virtual ~DocumentPrintService() = default;
    virtual QCoro::Task<bool> printDocument(QWidget* parent, QString jobName, DocumentLayout layout) = 0;
    // The names of the installed printers.
    virtual QStringList printerNames() { return {}; }
    // What the print system knows of the named printer; nothing when it knows no such printer.
    virtual std::optional<PrinterDetails> printerDetails(const QString& printerName)
    {
        (void)printerName;
        return std::nullopt;
    }
    // Prints straight to the named printer, without a dialog. False when it could not.
    virtual QCoro::Task<bool> printDocumentTo(QString printerName, QString jobName, DocumentLayout layout)
    {
        (void)printerName;
        (void)jobName;
        (void)layout;
        co_return false;
    }
    // Prints a finished PDF document: to the named printer, or through the dialog when the name is
    // empty. A print system that takes PDF as it stands gets the bytes; otherwise `layout` (the same
    // document) is drawn.
    virtual QCoro::Task<bool> printPdf(QWidget* parent, QString printerName, QString jobName, QByteArray pdf,
                                       DocumentLayout layout);
};

// The app's print service: QPrinter behind the platform's print dialog, from the print plug-in
// (plugins/print), loaded at the first use. Without the plug-in nothing prints: every print
// resolves to false and no printer is listed.
extern const Provider<std::shared_ptr<DocumentPrintService>> documentPrintServiceProvider;
