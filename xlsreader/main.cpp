// quorvel-xls-reader [--max-rows N] [--max-columns N] [--max-cells N] [--max-chars N] [--first-sheet] -- FILE
//
// Reads an old binary workbook (.xls) with libfreexl and prints its cells as JSON, one object a
// line: {"sheet": name}; {"row": r, "cells": [[column, "n"|"s"|"d", value], ...]} for each row
// with content among the first N rows; {"left_out": n} for the rows with content after them;
// {"refused": "cells"} when the sheets hold more cells than allowed, {"refused": "chars"} when their
// cells' texts add up to more characters than allowed (a text stored once counts at every cell
// that names it), {"refused": "cell", "cell": "B2"} for a text longer than a cell can hold;
// {"end": true} last. Exit code 0 when "end" was printed, 3 when the file could not be read.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <freexl.h>
#include <sys/resource.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kUnreadable = 3;
constexpr long long kMaxCellChars = 32767;

void printLine(const QJsonObject& object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
}

QJsonValue cellValue(const FreeXL_CellValue& v, QString* type)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        *type = QStringLiteral("n");
        return double(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        *type = QStringLiteral("n");
        return v.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_TIME:
        *type = QStringLiteral("s");
        return v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
        *type = QStringLiteral("d");
        return v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
    default:
        return QJsonValue();
    }
}

// Limits of this process, so a runaway read ends here: no core files, and (where no address
// sanitizer needs its large reservations) a ceiling on memory.
void limitProcess()
{
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#if !defined(__SANITIZE_ADDRESS__)
    rlimit memory{rlim_t(2048) * 1024 * 1024, rlim_t(2048) * 1024 * 1024};
    setrlimit(RLIMIT_AS, &memory);
#endif
}

} // namespace

int main(int argc, char** argv)
{
#if defined(__SANITIZE_ADDRESS__)
    // libfreexl leaks a few hundred bytes on some files (its own allocations; this process ends
    // right after): leak reports would turn readable files into unreadable ones in the sanitizer
    // build. Memory errors still end the process with a report.
    __lsan_disable();
#endif
    limitProcess();
    long long maxRows = 0, maxColumns = 256, maxCells = 1000000, maxChars = 4000000;
    bool firstSheetOnly = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        auto number = [&](long long& out) {
            if (i + 1 >= argc)
                return false;
            char* end = nullptr;
            out = std::strtoll(argv[++i], &end, 10);
            return end && *end == '\0' && out >= 0;
        };
        if (std::strcmp(argv[i], "--max-rows") == 0) {
            if (!number(maxRows))
                return 2;
        } else if (std::strcmp(argv[i], "--max-columns") == 0) {
            if (!number(maxColumns))
                return 2;
        } else if (std::strcmp(argv[i], "--max-cells") == 0) {
            if (!number(maxCells))
                return 2;
        } else if (std::strcmp(argv[i], "--max-chars") == 0) {
            if (!number(maxChars))
                return 2;
        } else if (std::strcmp(argv[i], "--first-sheet") == 0) {
            firstSheetOnly = true;
        } else if (std::strcmp(argv[i], "--") == 0 && i + 1 < argc) {
            path = argv[++i];
        } else {
            return 2;
        }
    }
    if (!path)
        return 2;

    const void* handle = nullptr;
    if (freexl_open(path, &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        return kUnreadable;
    }
    unsigned int sheetCount = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK || sheetCount > 65535) {
        freexl_close(handle);
        return kUnreadable;
    }
    // Counted over the whole workbook: every sheet may name the same cells.
    long long cells = 0, chars = 0;
    auto refuse = [&handle](const QJsonObject& refusal) {
        printLine(refusal);
        printLine(QJsonObject{{QStringLiteral("end"), true}});
        freexl_close(handle);
        return std::fflush(stdout) == 0 ? 0 : kUnreadable;
    };
    for (unsigned int s = 0; s < sheetCount; ++s) {
        const char* name = nullptr;
        QJsonObject sheet;
        sheet.insert(QStringLiteral("sheet"),
                     freexl_get_worksheet_name(handle, (unsigned short)s, &name) == FREEXL_OK && name
                         ? QString::fromUtf8(name)
                         : QString());
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(handle, (unsigned short)s) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
            freexl_close(handle);
            return kUnreadable;
        }
        printLine(sheet);
        long long leftOut = 0;
        for (unsigned int r = 0; r < rows; ++r) {
            const bool counting = maxRows > 0 && r >= maxRows;
            QJsonArray row;
            long long width = 0;
            bool hasValue = false;
            for (unsigned int c = 0; c < columns; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, (unsigned short)c, &v) != FREEXL_OK) {
                    freexl_close(handle);
                    return kUnreadable;
                }
                if (v.type == FREEXL_CELL_NULL)
                    continue;
                hasValue = true;
                if (counting)
                    break;
                if (c >= maxColumns)
                    break;
                QString type;
                const QJsonValue value = cellValue(v, &type);
                if (type.isEmpty())
                    continue;
                if (value.isString()) {
                    const long long length = value.toString().size();
                    if (length > kMaxCellChars) {
                        QString column;
                        for (unsigned int n = c + 1; n > 0; n = (n - 1) / 26)
                            column.prepend(QChar(u'A' + char16_t((n - 1) % 26)));
                        return refuse(QJsonObject{{QStringLiteral("refused"), QStringLiteral("cell")},
                                                  {QStringLiteral("cell"), column + QString::number(r + 1)}});
                    }
                    chars += length;
                    if (chars > maxChars)
                        return refuse(QJsonObject{{QStringLiteral("refused"), QStringLiteral("chars")}});
                }
                row.append(QJsonArray{int(c), type, value});
                width = c + 1;
            }
            if (counting) {
                leftOut += hasValue ? 1 : 0;
                continue;
            }
            if (row.isEmpty())
                continue;
            cells += width;
            if (cells > maxCells)
                return refuse(QJsonObject{{QStringLiteral("refused"), QStringLiteral("cells")}});
            printLine(QJsonObject{{QStringLiteral("row"), qint64(r)}, {QStringLiteral("cells"), row}});
        }
        printLine(QJsonObject{{QStringLiteral("left_out"), leftOut}});
        if (firstSheetOnly)
            break;
    }
    freexl_close(handle);
    printLine(QJsonObject{{QStringLiteral("end"), true}});
    return std::fflush(stdout) == 0 ? 0 : kUnreadable;
}
