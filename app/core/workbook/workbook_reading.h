#pragma once

// What the app's workbook reader and the workbook plug-in's .xlsx reader share: the caps Excel
// itself sets and the texts of a refused or damaged file.

#include <QString>

#include "core/workbook/workbook.h"

namespace workbook_reading {

extern const QString kNotWorkbook;
extern const QString kDamaged;
constexpr int kMaxColumns = 16384;     // XFD
constexpr int kMaxSheetRows = 1048576;
constexpr qint64 kChunk = 64 * 1024;
// Excel's own ceilings; more entries than these in a styles part are not read.
constexpr int kMaxStyleEntries = 65536;
// What one cell can hold in a spreadsheet; a longer text refuses the file.
constexpr qsizetype kMaxCellChars = 32767;

// 1000000 -> "1,000,000"
QString grouped(qint64 n);
QString tooManyCells(qint64 cap);
QString cellTooLong(const QString& ref);
QString tooMuchText(qint64 cap);
// "B12" for column 1 of sheet row 12.
QString cellReference(int column, qint64 row);
// Appends at most one character past a cell's ceiling, so an overlong text is seen as such
// without being kept whole.
void appendBounded(QString& text, QStringView more);

// Counts what a read keeps against the caps of the whole read, over all its sheets.
class ReadBudget {
public:
    explicit ReadBudget(const WorkbookLimits& limits) : m_limits(limits) {}
    // `more` empty cells added to rows.
    VoidResult addCells(qint64 more);
    // A cell's text, at sheet row `row` (1-based) and column `column` (0-based).
    VoidResult addText(const WorkbookCell& cell, int column, qint64 row);

private:
    const WorkbookLimits m_limits;
    qint64 m_cells = 0;
    qint64 m_chars = 0;
};
QString rowOutside(const QString& row);
QString cellOutside(const QString& ref);
bool cancelled(const WorkbookReadOptions& options);
void reportProgress(const WorkbookReadOptions& options, int percent);
QString sizeText(qint64 bytes);
QString tooLarge(qint64 cap);

} // namespace workbook_reading
