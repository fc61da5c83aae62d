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

// 1000000 -> "1,000,000"
QString grouped(qint64 n);
QString tooManyCells(qint64 cap);
QString rowOutside(const QString& row);
QString cellOutside(const QString& ref);
bool cancelled(const WorkbookReadOptions& options);
void reportProgress(const WorkbookReadOptions& options, int percent);
QString sizeText(qint64 bytes);
QString tooLarge(qint64 cap);

} // namespace workbook_reading
