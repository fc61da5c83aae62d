#pragma once

#include <initializer_list>

// Workbooks as the imports and exports see them: sheets of rows of typed cells. Read from .xlsx
// (libzip + QXmlStreamReader) or old .xls (libfreexl, in the quorvel-xls-reader child process);
// written as .xlsx by libxlsxwriter.

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "core/utils/result.h"

class WorkbookCell {
public:
    enum class Type { Empty, Text, Number, Boolean, Date, Error };

    WorkbookCell() = default;
    static WorkbookCell text(QString value);
    static WorkbookCell number(double value);
    static WorkbookCell boolean(bool value);
    static WorkbookCell date(QDateTime value);   // local wall-clock time, no zone
    static WorkbookCell error(QString code);     // "#DIV/0!" and the like

    Type type() const { return m_type; }
    bool isEmpty() const { return m_type == Type::Empty || (m_type == Type::Text && m_text.isEmpty()); }
    double numberValue() const { return m_number; }
    bool boolValue() const { return m_number != 0; }
    const QDateTime& dateValue() const { return m_date; }

    // The cell as text: numbers without a needless ".0" ("25000", "1250.5"), "TRUE"/"FALSE",
    // dates as "2026-03-15" (with "T08:30:00" when they carry a time), "" when empty.
    QString toText() const;

    // A money amount: a number stays its number; text is read the Indonesian way
    // (CurrencyFormatter::parseAmount). None for an empty cell, a date, a truth value or
    // text that is not an amount, and for an amount above CurrencyFormatter::kMaxAmount either way.
    std::optional<double> toAmount() const;
    // A quantity: a number stays its number; text by CurrencyFormatter::parseQuantity ("1.500" is
    // fifteen hundred as amounts read it, "2,5" and "2.5" two and a half). None as toAmount().
    std::optional<double> toQuantity() const;

    bool operator==(const WorkbookCell&) const = default;

private:
    Type m_type = Type::Empty;
    QString m_text;
    double m_number = 0;
    QDateTime m_date;
};

using WorkbookRow = QList<WorkbookCell>;

// A row of text cells, as import templates write their headers and sample rows.
WorkbookRow workbookTextRow(std::initializer_list<const char*> cells);

struct WorkbookSheet {
    QString name;
    QList<WorkbookRow> rows;  // sheet row 1 first; rows missing in the file are empty rows
    // Rows with content after the row cap that were counted but not read (see maxRows).
    int rowsLeftOut = 0;
};

struct Workbook {
    QList<WorkbookSheet> sheets;  // in the workbook's sheet order
};

// Caps on the work a file may cause; a file over one is refused with a text naming the cap.
// Bytes are checked before anything is unpacked; cells while the sheet is read, since a few
// bytes of XML can name a cell a million columns or rows away.
struct WorkbookLimits {
    qint64 maxFileSize = 20 * 1024 * 1024;
    int maxEntries = 1000;                         // parts in the .xlsx package
    qint64 maxEntrySize = 50 * 1024 * 1024;        // unpacked size of any one part
    qint64 maxTotalSize = 200 * 1024 * 1024;       // unpacked size of all parts read
    // Columns read (A to IV); cells further right are skipped, no import reads that far.
    int maxColumns = 256;
    // Cells one read may hold over all its sheets, the empty ones between filled cells of a row
    // included (sheets of a workbook may all name one part).
    qint64 maxCells = 1000000;
    // Characters of text one read returns, counted per cell: a text stored once and named by every
    // row counts at every row, since each row lays it out and sends it again. The largest real
    // sheets an import reads are stock lists, some 20,000 items of six columns at about 15
    // characters (1,800,000); this allows twice that and more.
    qint64 maxTextChars = 4000000;
    // An .xls file is read by a child process, stopped after this long.
    int xlsTimeoutMs = 60000;
};

struct WorkbookReadOptions {
    WorkbookLimits limits{};
    bool firstSheetOnly = false;
    // Rows read per sheet, header included (0: all). Rows after it are only counted
    // (rowsLeftOut), never decoded into cells.
    int maxRows = 0;
    // Called on the reading thread with 0-100 as the sheet is read.
    std::function<void(int percent)> progress;
    // Set from any thread to stop the read; it then ends with kWorkbookReadCancelled.
    std::shared_ptr<const std::atomic<bool>> cancel;
};

// The texts of a read that was stopped and of an .xls file its reader could not finish.
extern const QString kWorkbookReadCancelled;
extern const QString kXlsUnreadable;

// Where the .xls reader program is: QUORVEL_XLS_READER, else quorvel-xls-reader beside the program.
QString xlsReaderProgram();

// Reads .xlsx or .xls, told apart by their content rather than the file's extension. Errors are
// English texts fit to show ("The file is not an Excel workbook (.xlsx or .xls)", ...).
Result<Workbook> readWorkbook(const QString& path, const WorkbookReadOptions& options = {});

// The calendar date of a serial day number of the 1900 date system, with the fraction as the time
// of day (Excel's fictitious 29 February 1900 is serial 60 and reads as 1 March). With date1904,
// serial 0 is 1 January 1904. None outside the years 1900-9999.
std::optional<QDateTime> dateFromSerial(double serial, bool date1904 = false);

// Column letters of a 0-based column index ("A", "Z", "AA").
QString columnLetters(int column);
