/*
 * Has the workbook module write an .xlsx into a temporary folder and reads it back as bytes, which
 * writeWorkbook then stores at the target path. The target is opened only after encoding has
 * succeeded.
 */
#include "core/workbook/workbook_writer.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include "core/modules/workbook_module.h"
#include "core/workbook/workbook.h"

Result<QByteArray> encodeWorkbook(const QList<WorkbookSheet>& sheets)
{
    // The folder and the file in it are removed when dir goes out of scope. The QFile below is
    // declared later and is therefore closed first.
    QTemporaryDir dir;
    if (!dir.isValid())
        return Err(QStringLiteral("Failed to encode Excel file"));
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    WorkbookModule* module = workbookModule();
    if (!module)
        return Err(kWorkbookSupportMissing);
    if (auto written = module->writeXlsx(path, sheets); !written)
        return Err(written.error());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Err(QStringLiteral("Failed to encode Excel file"));
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return Err(QStringLiteral("Failed to encode Excel file"));
    return bytes;
}

VoidResult writeWorkbook(const QString& path, const QList<WorkbookSheet>& sheets)
{
    auto bytes = encodeWorkbook(sheets);
    if (!bytes)
        return Err(bytes.error());
    QSaveFile out(path);
    // The tests run in this order, so a failed open or a short write never reaches commit, and
    // without commit QSaveFile discards what was written.
    if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit())
        return Err(QStringLiteral("Failed to write %1: %2").arg(QDir::toNativeSeparators(path), out.errorString()));
    return {};
}
