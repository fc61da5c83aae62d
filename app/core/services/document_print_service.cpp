/*
 * Draws documents into PDF bytes and sends print jobs to a service supplied by a plug-in. The
 * provider hands out a forwarding object, so callers hold a service even when the plug-in yields
 * none; its calls then give false, no names or no details. A document travels as a layout
 * function, run against a PDF writer here or passed on to the real service.
 */
#include "core/services/document_print_service.h"

#include <QBuffer>
#include <QPdfWriter>

#include "core/modules/app_modules.h"
#include "core/modules/print_module.h"

QByteArray renderPdf(const QString& title, const DocumentLayout& layout)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool drawn = false;
    {
        // The inner block destroys the writer before the buffer is closed, so nothing can still
        // write to the bytes when they are returned.
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Quorvel"));
        writer.setResolution(72);  // one device unit is one PDF point
        drawn = layout(writer);
    }
    buffer.close();
    // A failed layout may already have written part of a PDF, so those bytes are dropped.
    return drawn ? bytes : QByteArray();
}

// Default for services that do not take PDF bytes: they are ignored and the layout is drawn
// instead. With a named printer the parent widget goes unused.
QCoro::Task<bool> DocumentPrintService::printPdf(QWidget* parent, QString printerName, QString jobName, QByteArray pdf,
                                                DocumentLayout layout)
{
    (void)pdf;
    if (!printerName.isEmpty()) {
        auto task = printDocumentTo(printerName, jobName, layout);
        co_return co_await std::move(task);
    }
    auto task = printDocument(parent, jobName, layout);
    co_return co_await std::move(task);
}

namespace {

// Hands every call to the print plug-in's service, loaded at the first one.
class PluggedPrintService final : public DocumentPrintService {
public:
    QCoro::Task<bool> printDocument(QWidget* parent, QString jobName, DocumentLayout layout) override
    {
        if (DocumentPrintService* service = m_real.get())
            return service->printDocument(parent, std::move(jobName), std::move(layout));
        return refused();
    }
    QStringList printerNames() override
    {
        DocumentPrintService* service = m_real.get();
        return service ? service->printerNames() : QStringList();
    }
    std::optional<PrinterDetails> printerDetails(const QString& printerName) override
    {
        DocumentPrintService* service = m_real.get();
        return service ? service->printerDetails(printerName) : std::nullopt;
    }
    QCoro::Task<bool> printDocumentTo(QString printerName, QString jobName, DocumentLayout layout) override
    {
        if (DocumentPrintService* service = m_real.get())
            return service->printDocumentTo(std::move(printerName), std::move(jobName), std::move(layout));
        return refused();
    }
    // Forwarded rather than left to the base version, which would drop the PDF bytes before the
    // real service saw them.
    QCoro::Task<bool> printPdf(QWidget* parent, QString printerName, QString jobName, QByteArray pdf,
                               DocumentLayout layout) override
    {
        if (DocumentPrintService* service = m_real.get())
            return service->printPdf(parent, std::move(printerName), std::move(jobName), std::move(pdf),
                                     std::move(layout));
        return refused();
    }

private:
    static QCoro::Task<bool> refused() { co_return false; }

    // The factory gives null when the module is not found, so the methods above test the pointer
    // on each call.
    app_modules::MadeOnFirstUse<std::shared_ptr<DocumentPrintService>> m_real{
        []() -> std::shared_ptr<DocumentPrintService> {
            auto* module = app_modules::module<PrintModule>(QStringLiteral("quorvel_print"));
            return module ? module->createSystemPrintService() : nullptr;
        }};
};

} // namespace

const Provider<std::shared_ptr<DocumentPrintService>> documentPrintServiceProvider(
    QStringLiteral("documentPrintServiceProvider"),
    [](Ref&) -> std::shared_ptr<DocumentPrintService> { return std::make_shared<PluggedPrintService>(); });
