#pragma once

#include <initializer_list>

// Workbooks as the imports and exports see them: sheets of rows of typed cells. Read from .xlsx
// (libzip + QXmlStreamReader) or old .xls (libfreexl); written as .xlsx by libxlsxwriter.

#include <QDateTime>
#include <QList>
#include <QString>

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
    // text that is not an amount.
    std::optional<double> toAmount() const;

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

// Caps checked before anything is unpacked or decoded; a file over one is refused.
struct WorkbookLimits {
    qint64 maxFileSize = 20 * 1024 * 1024;
    int maxEntries = 1000;                         // parts in the .xlsx package
    qint64 maxEntrySize = 50 * 1024 * 1024;        // unpacked size of any one part
    qint64 maxTotalSize = 200 * 1024 * 1024;       // unpacked size of all parts read
};

struct WorkbookReadOptions {
    WorkbookLimits limits{};
    bool firstSheetOnly = false;
    // Rows read per sheet, header included (0: all). Rows after it are only counted
    // (rowsLeftOut), never decoded into cells.
    int maxRows = 0;
};

// Reads .xlsx or .xls, told apart by their content rather than the file's extension. Errors are
// English texts fit to show ("The file is not an Excel workbook (.xlsx or .xls)", ...).
Result<Workbook> readWorkbook(const QString& path, const WorkbookReadOptions& options = {});

// The calendar date of a serial day number of the 1900 date system, with the fraction as the time
// of day (Excel's fictitious 29 February 1900 is serial 60 and reads as 1 March). With date1904,
// serial 0 is 1 January 1904. None outside the years 1900-9999.
std::optional<QDateTime> dateFromSerial(double serial, bool date1904 = false);

// Column letters of a 0-based column index ("A", "Z", "AA").
QString columnLetters(int column);
