#include "core/services/document_print_service.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "core/widgets/dialogs.h"

QByteArray renderPdf(const QString& title, const DocumentLayout& layout)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool drawn = false;
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Quorvel"));
        writer.setResolution(72);  // one device unit is one PDF point
        drawn = layout(writer);
    }
    buffer.close();
    return drawn ? bytes : QByteArray();
}

QCoro::Task<bool> SystemPrintService::printDocument(QWidget* parent, QString jobName, DocumentLayout layout)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    printer->setFullPage(true);
    auto* dialog = new QPrintDialog(printer.get(), parent);
    dialog->setWindowTitle(jobName);
    const int code = co_await showDialog(dialog);
    if (code != QDialog::Accepted)
        co_return false;
    co_return layout(*printer);
}

QStringList SystemPrintService::printerNames()
{
    return QPrinterInfo::availablePrinterNames();
}

QCoro::Task<bool> SystemPrintService::printDocumentTo(QString printerName, QString jobName, DocumentLayout layout)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        co_return false;
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setFullPage(true);
    co_return layout(printer);
}

const Provider<std::shared_ptr<DocumentPrintService>> documentPrintServiceProvider(
    QStringLiteral("documentPrintServiceProvider"), [](Ref&) -> std::shared_ptr<DocumentPrintService> { return std::make_shared<SystemPrintService>(); });
