// The system printers through Qt Print Support: the platform's print dialog, the installed
// printers, and CUPS for documents that are PDF already.

#include <QFile>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>

#include <qcoro/qcoroprocess.h>

#include "core/services/document_print_service.h"
#include "core/widgets/dialogs.h"
#include "print_plugin.h"

namespace {

// QPrinter behind the platform's print dialog.
class SystemPrintService final : public DocumentPrintService {
public:
    QCoro::Task<bool> printDocument(QWidget* parent, QString jobName, DocumentLayout layout) override;
    QStringList printerNames() override;
    std::optional<PrinterDetails> printerDetails(const QString& printerName) override;
    QCoro::Task<bool> printDocumentTo(QString printerName, QString jobName, DocumentLayout layout) override;
    QCoro::Task<bool> printPdf(QWidget* parent, QString printerName, QString jobName, QByteArray pdf,
                               DocumentLayout layout) override;
};

} // namespace

namespace print_service_impl {

// The platform's print dialog for the job; null when the operator cancels it.
QCoro::Task<std::shared_ptr<QPrinter>> choosePrinter(QWidget* parent, QString jobName)
{
    // Shared ownership keeps the printer alive while the coroutine waits, because the dialog holds
    // only a raw pointer to it.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    // Coordinates start at the corner of the paper rather than of the printable area, so the
    // layout has to leave its own margins.
    printer->setFullPage(true);
    auto* dialog = new QPrintDialog(printer.get(), parent);
    dialog->setWindowTitle(jobName);
    const int code = co_await showDialog(dialog);
    if (code != QDialog::Accepted)
        co_return std::shared_ptr<QPrinter>();
    co_return printer;
}

} // namespace print_service_impl

QCoro::Task<bool> SystemPrintService::printDocument(QWidget* parent, QString jobName, DocumentLayout layout)
{
    auto choosing = print_service_impl::choosePrinter(parent, jobName);
    const std::shared_ptr<QPrinter> printer = co_await std::move(choosing);
    // After a cancelled dialog the && stops at the null printer: the layout is not called and the
    // result is false.
    co_return printer && layout(*printer);
}

QStringList SystemPrintService::printerNames()
{
    return QPrinterInfo::availablePrinterNames();
}

std::optional<PrinterDetails> SystemPrintService::printerDetails(const QString& printerName)
{
    // An unknown name gives a null info, not the default printer.
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        return std::nullopt;
    PrinterDetails details;
    details.description = info.description();
    details.location = info.location();
    details.model = info.makeAndModel();
    details.isDefault = info.isDefault();
    // Only the Error state counts as unavailable; an idle printer and one that is busy printing
    // both count as available.
    details.isAvailable = info.state() != QPrinter::Error;
    return details;
}

QCoro::Task<bool> SystemPrintService::printDocumentTo(QString printerName, QString jobName, DocumentLayout layout)
{
    // No dialog here: the caller has chosen already, and a printer that is no longer installed
    // gives false before anything is drawn.
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        co_return false;
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setFullPage(true);
    co_return layout(printer);
}

namespace print_service_impl {

// CUPS takes PDF as it is: the document goes to the queue without being drawn again.
QCoro::Task<bool> sendToCups(QString lp, QString printerName, QString jobName, QByteArray pdf, int copies)
{
    // Lives in the coroutine's frame, so returning after the time limit below destroys it, which
    // kills an lp that is still running.
    QProcess process;
    // Arguments, not a shell line: names with blanks or quotes stay names.
    const QStringList arguments{QStringLiteral("-d"), printerName, QStringLiteral("-t"), jobName, QStringLiteral("-n"),
                                QString::number(qMax(1, copies))};
    auto started = qCoro(process).start(lp, arguments);
    if (!co_await std::move(started))
        co_return false;
    process.write(pdf);
    // No file name is among the arguments, so lp reads standard input up to its end. Without this
    // close it would wait for more until the time limit. Qt closes the channel only after the
    // bytes still pending are written.
    process.closeWriteChannel();
    auto finished = qCoro(process).waitForFinished(std::chrono::seconds(30));
    if (!co_await std::move(finished))
        co_return false;
    // The exit code means something only after a normal exit. True says that lp took the job, not
    // that the paper has come out.
    co_return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Gives an empty string when lp is not on the search path; printPdf then falls back to drawing the
// layout.
QString cupsCommand()
{
    return QStandardPaths::findExecutable(QStringLiteral("lp"));
}

} // namespace print_service_impl

QCoro::Task<bool> SystemPrintService::printPdf(QWidget* parent, QString printerName, QString jobName, QByteArray pdf,
                                              DocumentLayout layout)
{
    const QString lp = print_service_impl::cupsCommand();
    if (!printerName.isEmpty()) {
        // With lp missing or the name unknown, control goes on to printDocumentTo, which draws the
        // layout or returns false for the unknown name.
        if (!lp.isEmpty() && !QPrinterInfo::printerInfo(printerName).isNull()) {
            // Nobody was asked for a number of copies, so it is one. What lp reports is final: the
            // layout is not tried after a failed send.
            auto sent = print_service_impl::sendToCups(lp, printerName, jobName, pdf, 1);
            co_return co_await std::move(sent);
        }
        auto task = printDocumentTo(printerName, jobName, layout);
        co_return co_await std::move(task);
    }
    auto choosing = print_service_impl::choosePrinter(parent, jobName);
    const std::shared_ptr<QPrinter> printer = co_await std::move(choosing);
    if (!printer)
        co_return false;
    if (!printer->outputFileName().isEmpty()) {
        // "Print to file" asked for a PDF: the document is one already.
        QFile file(printer->outputFileName());
        // A short write counts as failure. The flush brings out errors such as a full disk here,
        // where they can still change the result, rather than when the file is destroyed.
        co_return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() && file.flush();
    }
    if (!lp.isEmpty() && !printer->printerName().isEmpty()) {
        // The PDF bypasses QPrinter, so the copy count chosen in the dialog has to be handed to
        // lp.
        auto sent = print_service_impl::sendToCups(lp, printer->printerName(), jobName, pdf, printer->copyCount());
        co_return co_await std::move(sent);
    }
    co_return layout(*printer);
}

std::shared_ptr<DocumentPrintService> PrintPlugin::createSystemPrintService()
{
    return std::make_shared<SystemPrintService>();
}
