#include "core/workbook/workbook_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include "core/workbook/workbook.h"

namespace workbook_writing {

QString writeFailure(lxw_error error)
{
    return QStringLiteral("Failed to write Excel file: %1").arg(QString::fromUtf8(lxw_strerror(error)));
}

VoidResult writeTo(const QString& path, const QList<WorkbookSheet>& sheets)
{
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    if (!book)
        return Err(QStringLiteral("Failed to write Excel file"));
    lxw_format* dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format* dateTimeFormat = workbook_add_format(book);
    format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");

    for (const WorkbookSheet& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name.toUtf8().constData());
        if (!ws) {
            workbook_close(book);
            return Err(QStringLiteral("Failed to write Excel file: invalid sheet name \"%1\"").arg(sheet.name));
        }
        for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
            const WorkbookRow& row = sheet.rows.at(r);
            for (qsizetype c = 0; c < row.size(); ++c) {
                const WorkbookCell& cell = row.at(c);
                const auto rr = lxw_row_t(r);
                const auto cc = lxw_col_t(c);
                lxw_error e = LXW_NO_ERROR;
                switch (cell.type()) {
                case WorkbookCell::Type::Empty:
                    break;
                case WorkbookCell::Type::Text:
                case WorkbookCell::Type::Error:
                    e = worksheet_write_string(ws, rr, cc, cell.toText().toUtf8().constData(), nullptr);
                    break;
                case WorkbookCell::Type::Number:
                    e = worksheet_write_number(ws, rr, cc, cell.numberValue(), nullptr);
                    break;
                case WorkbookCell::Type::Boolean:
                    e = worksheet_write_boolean(ws, rr, cc, cell.boolValue() ? 1 : 0, nullptr);
                    break;
                case WorkbookCell::Type::Date: {
                    const QDateTime& d = cell.dateValue();
                    lxw_datetime dt{d.date().year(), d.date().month(), d.date().day(),
                                    d.time().hour(), d.time().minute(),
                                    d.time().second() + d.time().msec() / 1000.0};
                    e = worksheet_write_datetime(ws, rr, cc, &dt,
                                                 d.time() == QTime(0, 0) ? dateFormat : dateTimeFormat);
                    break;
                }
                }
                if (e != LXW_NO_ERROR) {
                    workbook_close(book);
                    return Err(writeFailure(e));
                }
            }
        }
    }
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR)
        return Err(writeFailure(closed));
    return {};
}

} // namespace workbook_writing

Result<QByteArray> encodeWorkbook(const QList<WorkbookSheet>& sheets)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return Err(QStringLiteral("Failed to encode Excel file"));
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    if (auto written = workbook_writing::writeTo(path, sheets); !written)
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
    if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit())
        return Err(QStringLiteral("Failed to write %1: %2").arg(QDir::toNativeSeparators(path), out.errorString()));
    return {};
}
