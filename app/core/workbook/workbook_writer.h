#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/utils/result.h"

struct WorkbookSheet;

// Writes the sheets as an .xlsx file (libxlsxwriter): text, numbers, truth values and dates
// (shown as yyyy-mm-dd, with the time when they carry one). Sheet names must be unique and at most
// 31 characters. The file is replaced whole: a failure leaves an existing one untouched.
VoidResult writeWorkbook(const QString& path, const QList<WorkbookSheet>& sheets);

// The same workbook as bytes; fails with "Failed to encode Excel file" when nothing comes out.
Result<QByteArray> encodeWorkbook(const QList<WorkbookSheet>& sheets);
