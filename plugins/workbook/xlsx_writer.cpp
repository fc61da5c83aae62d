// .xlsx files written by libxlsxwriter.

#include "workbook_plugin.h"

#include <QFile>

#include <xlsxwriter.h>

#if defined(Q_OS_UNIX)
#include <locale.h>
#endif

namespace workbook_writing {

namespace {

// libxlsxwriter prints numbers with the C library's printf, which follows the locale Qt sets
// from the environment: under a comma-decimal one (id_ID) 13337.5 went into the sheet as
// "13337,5" and no program could open the file. The C locale holds for this thread while writing.
class CNumbersWhileWriting {
public:
    // The locale is built in steps: a copy of the thread's current one, with only its number
    // category replaced by C, so text encoding and the other categories stay as they were. If a
    // step fails, m_c stays null and the thread keeps its locale.
    CNumbersWhileWriting()
    {
#if defined(Q_OS_UNIX)
        // A null argument only asks which locale is in force; nothing is switched yet.
        const locale_t current = uselocale(locale_t(nullptr));
        const locale_t base = duplocale(current);
        // On success newlocale takes over base and may change or free it, so base must not be
        // touched again. On failure base is still ours, hence the freelocale below.
        m_c = base ? newlocale(LC_NUMERIC_MASK, "C", base) : locale_t(nullptr);
        if (!m_c && base)
            freelocale(base);
        if (m_c)
            m_previous = uselocale(m_c);
#endif
    }
    ~CNumbersWhileWriting()
    {
#if defined(Q_OS_UNIX)
        // A null m_c means the constructor switched nothing. Otherwise the previous locale goes
        // back first, because a locale must not be freed while a thread is using it.
        if (m_c) {
            uselocale(m_previous);
            freelocale(m_c);
        }
#endif
    }
    // A copy would restore and free the same locale a second time.
    CNumbersWhileWriting(const CNumbersWhileWriting&) = delete;
    CNumbersWhileWriting& operator=(const CNumbersWhileWriting&) = delete;

private:
#if defined(Q_OS_UNIX)
    locale_t m_c = locale_t(nullptr);
    locale_t m_previous = locale_t(nullptr);
#endif
};

} // namespace

QString writeFailure(lxw_error error)
{
    return QStringLiteral("Failed to write Excel file: %1").arg(QString::fromUtf8(lxw_strerror(error)));
}

VoidResult writeTo(const QString& path, const QList<WorkbookSheet>& sheets)
{
    // Has to live until after workbook_close, since the library formats the sheet XML, numbers
    // included, while closing.
    const CNumbersWhileWriting cNumbers;
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    if (!book)
        return Err(QStringLiteral("Failed to write Excel file"));
    lxw_format* dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format* dateTimeFormat = workbook_add_format(book);
    format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");

    for (const WorkbookSheet& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name.toUtf8().constData());
        // The library returns null for a name Excel does not allow, such as one that is too long
        // or already taken. workbook_close also frees the book, so each early return from here on
        // calls it.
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
                    // The library takes seconds as a double, so milliseconds become a fraction: 30
                    // s and 750 ms give 30.75.
                    lxw_datetime dt{d.date().year(), d.date().month(), d.date().day(),
                                    d.time().hour(), d.time().minute(),
                                    d.time().second() + d.time().msec() / 1000.0};
                    // Exactly 00:00:00.000 is shown as a plain date; one millisecond later already
                    // selects the format with a time.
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
    // The file is put together here, so a path that cannot be written shows up as this result and
    // not earlier.
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR)
        return Err(writeFailure(closed));
    return {};
}

} // namespace workbook_writing

VoidResult WorkbookPlugin::writeXlsx(const QString& path, const QList<WorkbookSheet>& sheets)
{
    return workbook_writing::writeTo(path, sheets);
}
