// .xlsx through the workbook plug-in (libzip pulls in a crypto library the app does not need
// at start), .xls through libfreexl in a child process (a crash or hang of the library costs the
// read, not the app).

#include "core/workbook/workbook.h"
#include "core/workbook/workbook_reading.h"
#include "core/modules/app_modules.h"
#include "core/modules/workbook_module.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

const QString kWorkbookReadCancelled = QStringLiteral("Reading the file was cancelled");
const QString kWorkbookSupportMissing =
    QStringLiteral("Excel workbooks (.xlsx) cannot be opened or saved: the app's workbook module is missing; reinstall the app");

// Looks the plug-in up by name. The result can be null, so both readWorkbook and encodeWorkbook
// test it and answer with kWorkbookSupportMissing.
WorkbookModule* workbookModule()
{
    return app_modules::module<WorkbookModule>(QStringLiteral("quorvel_workbook"));
}

const QString kXlsUnreadable = QStringLiteral("This .xls file could not be read; save it as .xlsx and try again.");

QString xlsReaderProgram()
{
    // The variable is read at each call, and one that is set but empty counts as not set.
    const QString configured = qEnvironmentVariable("QUORVEL_XLS_READER");
    if (!configured.isEmpty())
        return configured;
    // applicationDirPath needs an application object, so it is asked only when one exists.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
#ifdef Q_OS_WIN
    return QDir(dir).filePath(QStringLiteral("quorvel-xls-reader.exe"));
#else
    return QDir(dir).filePath(QStringLiteral("quorvel-xls-reader"));
#endif
}

namespace workbook_reading {

const QString kNotWorkbook = QStringLiteral("The file is not an Excel workbook (.xlsx or .xls)");
const QString kDamaged = QStringLiteral("The workbook is damaged");

QString grouped(qint64 n)
{
    // The sign is taken off first so that only digits are grouped. Commas go in from the right:
    // 1234567 becomes 1234,567 and then 1,234,567. The loop stops above index 0, so 123 gets no
    // leading comma.
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString tooManyCells(qint64 cap)
{
    return QStringLiteral("The workbook holds more than %1 cells, the most one import reads; split it into smaller files")
        .arg(grouped(cap));
}

QString cellTooLong(const QString& ref)
{
    return QStringLiteral("Cell %1 holds more than %2 characters, more than a spreadsheet cell can hold")
        .arg(ref, grouped(kMaxCellChars));
}

QString tooMuchText(qint64 cap)
{
    return QStringLiteral("The workbook's cells hold more than %1 characters of text, the most one import reads; "
                          "split it into smaller files")
        .arg(grouped(cap));
}

QString cellReference(int column, qint64 row)
{
    return columnLetters(column) + QString::number(row);
}

void appendBounded(QString& text, QStringView more)
{
    // Text stops growing at 32768 characters, one past the ceiling, which is just enough for the
    // check in addText to refuse it. When there is no room left, the call does nothing.
    const qsizetype room = kMaxCellChars + 1 - text.size();
    if (room > 0)
        text += more.left(room);
}

VoidResult ReadBudget::addCells(qint64 more)
{
    // The total runs on over all sheets of the read. A total equal to the cap still passes; the
    // first cell beyond it ends the read.
    m_cells += more;
    if (m_cells > m_limits.maxCells)
        return Err(tooManyCells(m_limits.maxCells));
    return {};
}

VoidResult ReadBudget::addText(const WorkbookCell& cell, int column, qint64 row)
{
    // Only text and error codes count as characters; numbers, dates and truth values cost nothing
    // here but still count as cells.
    if (cell.type() != WorkbookCell::Type::Text && cell.type() != WorkbookCell::Type::Error)
        return {};
    const qsizetype chars = cell.toText().size();
    // The ceiling of the single cell is tested before the total, so an overlong cell is refused by
    // its own reference, such as B12, rather than by the cap of the whole read.
    if (chars > kMaxCellChars)
        return Err(cellTooLong(cellReference(column, row)));
    m_chars += chars;
    if (m_chars > m_limits.maxTextChars)
        return Err(tooMuchText(m_limits.maxTextChars));
    return {};
}

QString rowOutside(const QString& row)
{
    return QStringLiteral("The workbook is damaged: row %1 is outside the sheet (rows 1 to %2)")
        .arg(row, grouped(kMaxSheetRows));
}

QString cellOutside(const QString& ref)
{
    return QStringLiteral("The workbook is damaged: cell %1 is outside the sheet (columns A to XFD, rows 1 to %2)")
        .arg(ref, grouped(kMaxSheetRows));
}

bool cancelled(const WorkbookReadOptions& options)
{
    // Without a flag the read cannot be cancelled. Relaxed order is enough, since the flag guards
    // no other data and only has to be seen sooner or later.
    return options.cancel && options.cancel->load(std::memory_order_relaxed);
}

void reportProgress(const WorkbookReadOptions& options, int percent)
{
    if (options.progress)
        options.progress(qBound(0, percent, 100));
}

QString sizeText(qint64 bytes)
{
    // Three significant digits are shown, so 1536 bytes read as "1.5 KB" and 20971520 as "20 MB".
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / (1024.0 * 1024.0), 'g', 3));
    if (bytes >= 1024)
        return QStringLiteral("%1 KB").arg(QString::number(double(bytes) / 1024.0, 'g', 3));
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString tooLarge(qint64 cap)
{
    return QStringLiteral("The workbook is too large when unpacked (over %1)").arg(sizeText(cap));
}

// ---- Old binary workbooks, read by quorvel-xls-reader
//
// The child prints one JSON object a line: {"sheet": name}, then {"row": r, "cells": [[column,
// type, value], ...]} for rows with content (type "n" number, "s" text, "d" date text), then
// {"left_out": n}; {"end": true} last. A file over a cap gets only its refusal: {"refused": "cells"}
// or {"refused": "chars"} when the read is over the cell or character cap, {"refused": "cell",
// "cell": "B2"} for a cell longer than a cell can be. A read that does not reach "end" (a crash, a
// hang, a kill) is unreadable, whatever came before.

constexpr qint64 kMaxXlsLine = 16 * 1024 * 1024;

// Builds a cell from a [column, type, value] array. A missing element reads as undefined, so a
// short array, an unknown type or an "n" whose value is not a number gives an empty cell instead
// of a failure.
WorkbookCell xlsCell(const QJsonArray& cell)
{
    const QString type = cell.at(1).toString();
    const QJsonValue value = cell.at(2);
    if (type == QLatin1String("n") && value.isDouble())
        return WorkbookCell::number(value.toDouble());
    if (type == QLatin1String("s"))
        return WorkbookCell::text(value.toString());
    if (type == QLatin1String("d")) {
        const QString text = value.toString();
        // Date with time is tried first, then the date alone at midnight, which toText prints
        // without a time. Text that fits neither form is kept as a text cell, so its content is
        // not lost.
        QDateTime d = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!d.isValid())
            d = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
        return d.isValid() ? WorkbookCell::date(d) : WorkbookCell::text(text);
    }
    return WorkbookCell();
}

// Takes one line of the child's output into the workbook; false when the line makes no sense.
// Rows, columns, cells and characters are checked again here: the child's library read a hostile
// file, and the child may not be the one we built.
Result<bool> takeXlsLine(const QByteArray& line, const WorkbookReadOptions& options, Workbook& book, ReadBudget& budget,
                         bool& ended)
{
    // There are three outcomes: true means the line was taken, false makes readXls give up with
    // kXlsUnreadable, and an error carries a text that is shown as it is.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    // The keys that need no open sheet are tested first; "left_out" and "row" come after the check
    // that a sheet has been started.
    if (o.contains(QLatin1String("end"))) {
        ended = true;
        return true;
    }
    if (o.contains(QLatin1String("refused"))) {
        const QString what = o.value(QLatin1String("refused")).toString();
        if (what == QLatin1String("cells"))
            return Err(tooManyCells(options.limits.maxCells));
        if (what == QLatin1String("chars"))
            return Err(tooMuchText(options.limits.maxTextChars));
        // The reference ends up in a text shown to the user, so only the form of a cell name, such
        // as B2, is let through. Anything else makes the line unreadable.
        static const QRegularExpression reference(QStringLiteral("^[A-Z]{1,3}[0-9]{1,7}$"));
        const QString cell = o.value(QLatin1String("cell")).toString();
        if (what == QLatin1String("cell") && reference.match(cell).hasMatch())
            return Err(cellTooLong(cell));
        return false;
    }
    if (o.contains(QLatin1String("sheet"))) {
        // When only the first sheet was asked for, a second one means that the child did not
        // follow its arguments.
        if (options.firstSheetOnly && !book.sheets.isEmpty())
            return false;
        WorkbookSheet sheet;
        sheet.name = o.value(QLatin1String("sheet")).toString().left(kMaxCellChars);
        book.sheets.append(sheet);
        return true;
    }
    if (book.sheets.isEmpty())
        return false;
    WorkbookSheet& sheet = book.sheets.last();
    if (o.contains(QLatin1String("left_out"))) {
        sheet.rowsLeftOut = qMax(0, o.value(QLatin1String("left_out")).toInt());
        return true;
    }
    const qint64 r = o.value(QLatin1String("row")).toInteger(-1);
    // Rows are 0-based and must arrive in rising order without repeats. After row 4 the list holds
    // 5 rows, so another row 4 is refused while row 5 or later is accepted. A missing or
    // non-integer row number becomes -1 and is refused as well. With maxRows 10 the last row
    // accepted is 9.
    if (r < 0 || r >= kMaxSheetRows || r < sheet.rows.size() || (options.maxRows > 0 && r >= options.maxRows))
        return false;
    // Skipped rows are filled in as empty rows, which do not count as cells, so that a row's index
    // stays its place in the sheet. The last row of the list is then row r.
    while (sheet.rows.size() <= r)
        sheet.rows.append(WorkbookRow());
    WorkbookRow& row = sheet.rows.last();
    // Whatever limit the caller sets, at least one column is read and at most as many as a sheet
    // can have.
    const int maxColumns = qBound(1, options.limits.maxColumns, kMaxColumns);
    for (const QJsonValue& v : o.value(QLatin1String("cells")).toArray()) {
        const QJsonArray cell = v.toArray();
        const qint64 c = cell.at(0).toInteger(-1);
        // A column outside the sheet refuses the whole output, whereas one inside the sheet but
        // past the caller's limit is just skipped.
        if (c < 0 || c >= kMaxColumns)
            return false;
        if (c >= maxColumns)
            continue;
        if (row.size() <= c) {
            // The budget is charged for the gap as well and before the row grows, so a refused row
            // is never allocated. With one cell in the row, column 4 costs 4 more cells, for
            // columns 1 to 4. A column the row already reaches costs no further cell, and its
            // later value replaces the earlier one.
            if (auto counted = budget.addCells(c + 1 - row.size()); !counted)
                return Err(counted.error());
            row.resize(c + 1);
        }
        WorkbookCell taken = xlsCell(cell);
        // The text is counted before the cell is stored; r + 1 turns the 0-based row into the
        // sheet row that the error text names.
        if (auto counted = budget.addText(taken, int(c), r + 1); !counted)
            return Err(counted.error());
        row[c] = std::move(taken);
    }
    return true;
}

// Runs the reader program on the file and feeds its output to takeXlsLine line by line while it
// runs. The calling thread blocks until the child is done, refused, cancelled or out of time.
// Details of a failed process go to the log, while the caller gets the one text kXlsUnreadable.
Result<Workbook> readXls(const QString& path, const WorkbookReadOptions& options)
{
    const QString program = xlsReaderProgram();
    if (!QFileInfo(program).isExecutable()) {
        qWarning().noquote() << "The .xls reader is missing:" << program;
        return Err(kXlsUnreadable);
    }
    // The child gets the same caps as ReadBudget, so it can stop early and print a refusal instead
    // of sending output that would be rejected here.
    QStringList arguments{QStringLiteral("--max-rows"), QString::number(qMax(0, options.maxRows)),
                          QStringLiteral("--max-columns"), QString::number(options.limits.maxColumns),
                          QStringLiteral("--max-cells"), QString::number(options.limits.maxCells),
                          QStringLiteral("--max-chars"), QString::number(options.limits.maxTextChars)};
    if (options.firstSheetOnly)
        arguments << QStringLiteral("--first-sheet");
    // By the usual convention "--" ends the options, so a path that begins with a dash is not
    // taken for one.
    arguments << QStringLiteral("--") << path;

    QProcess child;
    // Only standard output carries the JSON lines. The error stream is kept apart and dropped so
    // that its messages cannot mix with them, and the null input leaves the child nothing to wait
    // for.
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.setStandardInputFile(QProcess::nullDevice());
    child.start(program, arguments, QIODevice::ReadOnly);
    if (!child.waitForStarted(10000)) {
        qWarning().noquote() << "The .xls reader did not start:" << child.errorString();
        return Err(kXlsUnreadable);
    }
    // Whatever happens below, the child is gone when this returns.
    auto stop = [&child] {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
    };
    // The clock starts once the child runs, so the wait for its start is not included. The lower
    // bound of 1 matters because QDeadlineTimer takes -1 as "never expires".
    const QDeadlineTimer deadline(qMax(1, options.limits.xlsTimeoutMs));
    Workbook book;
    ReadBudget budget(options.limits);
    bool ended = false;
    QByteArray pending;
    // Takes the complete lines that have arrived and leaves an unfinished one in pending for the
    // next call. Its result has the same three outcomes as takeXlsLine.
    auto takeAvailable = [&]() -> Result<bool> {
        pending += child.readAllStandardOutput();
        // Lines are read in place and the buffer cut once: megabytes may arrive at a time.
        qsizetype from = 0;
        for (;;) {
            const qsizetype newline = pending.indexOf('\n', from);
            if (newline < 0)
                break;
            // fromRawData does not copy: line points into pending, so pending must not change
            // until the loop is over and line must not be kept.
            const QByteArray line = QByteArray::fromRawData(pending.constData() + from, newline - from);
            from = newline + 1;
            // "end" has to be the last line, so any complete line after it makes the output
            // unreadable.
            if (ended)
                return false;
            auto taken = takeXlsLine(line, options, book, budget, ended);
            if (!taken || !*taken)
                return taken;
        }
        pending.remove(0, from);
        // What is left is one unfinished line. Capping it keeps a child that never prints a
        // newline from growing the buffer without end.
        return pending.size() <= kMaxXlsLine;
    };
    for (;;) {
        // Cancelling and the deadline are looked at once a turn, and the wait below lasts 50 ms at
        // most, so either takes effect soon after the lines at hand are parsed.
        if (cancelled(options)) {
            stop();
            return Err(kWorkbookReadCancelled);
        }
        if (deadline.hasExpired()) {
            qWarning().noquote() << "The .xls reader took too long and was stopped";
            stop();
            return Err(kXlsUnreadable);
        }
        // Whether the child has finished is settled before its output is read. In the other order,
        // lines written between the read and the exit would be lost when the loop ends.
        const bool finished = child.state() == QProcess::NotRunning || child.waitForFinished(50);
        auto taken = takeAvailable();
        if (!taken) {
            stop();
            return Err(taken.error());
        }
        if (!*taken) {
            stop();
            return Err(kXlsUnreadable);
        }
        if (finished)
            break;
    }
    // Lines that parsed are not enough: the child must also have exited normally with code 0, have
    // sent "end" and have left nothing over. An "end" line without its newline stays in pending
    // and therefore fails here.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !ended || !pending.isEmpty()) {
        qWarning().noquote() << "The .xls reader failed:"
                             << (child.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                           : QStringLiteral("exit code %1").arg(child.exitCode()));
        return Err(kXlsUnreadable);
    }
    // A complete output that names no sheet is not a failed read, so it gets a text of its own.
    if (book.sheets.isEmpty())
        return Err(QStringLiteral("The workbook has no sheets"));
    // This is the only progress an .xls read reports.
    reportProgress(options, 100);
    return book;
}

} // namespace workbook_reading

Result<Workbook> readWorkbook(const QString& path, const WorkbookReadOptions& options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Err(QStringLiteral("Cannot open the file: %1").arg(file.errorString()));
    namespace r = workbook_reading;
    // The size is checked before any content is read, so a file over the cap costs no more than
    // opening it.
    if (file.size() > options.limits.maxFileSize)
        return Err(QStringLiteral("The file is too large (over %1)").arg(r::sizeText(options.limits.maxFileSize)));
    // Eight bytes cover the longer of the two signatures. A shorter file just gives a shorter
    // head, which cannot equal the .xls one and so ends as kNotWorkbook unless it starts like a
    // zip file. From here on only the path is passed along, so the file is closed first.
    const QByteArray head = file.read(8);
    file.close();
    // Told apart by content: a renamed text file or picture is not read as a workbook.
    if (head.startsWith(QByteArrayLiteral("PK\x03\x04"))) {
        // The plug-in is asked for only once the content is known to be a zip package, so .xls
        // files and refused files do not need it.
        WorkbookModule* module = workbookModule();
        if (!module)
            return Err(kWorkbookSupportMissing);
        return module->readXlsx(path, options);
    }
    if (head == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return r::readXls(path, options);
    return Err(r::kNotWorkbook);
}
