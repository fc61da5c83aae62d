// quorvel-xls-reader [--max-rows N] [--max-columns N] [--max-cells N] [--max-chars N] [--first-sheet] -- FILE
//
// Reads an old binary workbook (.xls) with libfreexl and prints its cells as JSON, one object a
// line: {"sheet": name}; {"row": r, "cells": [[column, "n"|"s"|"d", value], ...]} for each row
// with content among the first N rows; {"left_out": n} for the rows with content after them;
// {"end": true} last. A file over a cap prints only its refusal, then {"end": true}:
// {"refused": "cells"} when the sheets hold more cells than allowed, {"refused": "chars"} when their
// cells' texts add up to more characters than allowed (a text stored once counts at every cell
// that names it), {"refused": "cell", "cell": "B2"} for a text longer than a cell can hold.
// Exit code 0 when "end" was printed, 3 when the file could not be read.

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

quint16 le16(const unsigned char* p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 le32(const unsigned char* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// libfreexl converts the name of each entry of the first directory sector with the length the
// entry states, up to 65,535 bytes, out of a 64-byte field of a sector it holds on its stack (a
// fuzzed file had it read 13,364 bytes past it). A name holds at most 32 UTF-16 characters, its
// terminator included, so a longer one refuses the file before the library opens it.
bool directoryNamesFit(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    unsigned char header[512];
    bool fit = true;
    if (std::fread(header, 1, sizeof header, file) == sizeof header &&
        std::memcmp(header, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) {
        const quint16 shift = le16(header + 0x1E);
        if (shift == 9 || shift == 12) {
            const quint32 size = 1u << shift;
            // The sector's offset as the library computes it, in 32 bits.
            const quint32 offset = (le32(header + 0x30) + 1u) * size;
            unsigned char sector[4096];
            if (std::fseek(file, long(offset), SEEK_SET) == 0 && std::fread(sector, 1, size, file) == size) {
                for (quint32 entry = 0; entry < size / 128; ++entry)
                    fit = fit && le16(sector + entry * 128 + 0x40) <= 64;
            }
        }
    }
    std::fclose(file);
    return fit;
}

// A UTF-8 text's length in UTF-16 units, as the app counts it, without converting it: every byte
// but a continuation byte starts a character, and one of four bytes takes two units.
long long utf16Length(const char* text)
{
    long long units = 0;
    if (text) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
            units += (*p & 0xC0) == 0x80 ? 0 : (*p >= 0xF0 ? 2 : 1);
    }
    return units;
}

struct Caps {
    long long maxRows = 0, maxColumns = 256, maxCells = 1000000, maxChars = 4000000;
    bool firstSheetOnly = false;
};

QString cellName(unsigned int row, unsigned int column)
{
    QString name;
    for (unsigned int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + char16_t((n - 1) % 26)));
    return name + QString::number(row + 1);
}

// Walks the cells a read returns. Counting, it checks them against the caps and converts and
// prints nothing: a few KB of .xls can name hundreds of MB of text, and the file is refused
// before its first line goes out. Printing, it writes every line; the caps then hold.
// Returns 0, kUnreadable, or 1 with the refusal set.
int walk(const void* handle, unsigned int sheetCount, const Caps& caps, bool print, QJsonObject* refusal)
{
    long long cells = 0, chars = 0;  // over the whole workbook: every sheet may name the same cells
    for (unsigned int s = 0; s < sheetCount; ++s) {
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(handle, (unsigned short)s) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            return kUnreadable;
        if (print) {
            const char* name = nullptr;
            printLine(QJsonObject{{QStringLiteral("sheet"),
                                   freexl_get_worksheet_name(handle, (unsigned short)s, &name) == FREEXL_OK && name
                                       ? QString::fromUtf8(name)
                                       : QString()}});
        }
        long long leftOut = 0;
        for (unsigned int r = 0; r < rows; ++r) {
            const bool counting = caps.maxRows > 0 && r >= caps.maxRows;
            if (counting && !print)
                break;  // rows past the cap return nothing
            QJsonArray row;
            long long width = 0;
            bool hasValue = false;
            for (unsigned int c = 0; c < columns; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, (unsigned short)c, &v) != FREEXL_OK)
                    return kUnreadable;
                if (v.type == FREEXL_CELL_NULL)
                    continue;
                hasValue = true;
                if (counting || c >= caps.maxColumns)
                    break;
                if (print) {
                    QString type;
                    const QJsonValue value = cellValue(v, &type);
                    if (type.isEmpty())
                        continue;
                    row.append(QJsonArray{int(c), type, value});
                } else {
                    switch (v.type) {
                    case FREEXL_CELL_INT:
                    case FREEXL_CELL_DOUBLE:
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                    case FREEXL_CELL_TIME:
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME: {
                        const long long length = utf16Length(v.value.text_value);
                        if (length > kMaxCellChars) {
                            *refusal = QJsonObject{{QStringLiteral("refused"), QStringLiteral("cell")},
                                                   {QStringLiteral("cell"), cellName(r, c)}};
                            return 1;
                        }
                        chars += length;
                        if (chars > caps.maxChars) {
                            *refusal = QJsonObject{{QStringLiteral("refused"), QStringLiteral("chars")}};
                            return 1;
                        }
                        break;
                    }
                    default:
                        continue;
                    }
                }
                width = c + 1;
            }
            if (counting) {
                leftOut += hasValue ? 1 : 0;
                continue;
            }
            if (width == 0)
                continue;
            cells += width;
            if (cells > caps.maxCells) {
                *refusal = QJsonObject{{QStringLiteral("refused"), QStringLiteral("cells")}};
                return 1;
            }
            if (print)
                printLine(QJsonObject{{QStringLiteral("row"), qint64(r)}, {QStringLiteral("cells"), row}});
        }
        if (print)
            printLine(QJsonObject{{QStringLiteral("left_out"), leftOut}});
        if (caps.firstSheetOnly)
            break;
    }
    return 0;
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
    Caps caps;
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
            if (!number(caps.maxRows))
                return 2;
        } else if (std::strcmp(argv[i], "--max-columns") == 0) {
            if (!number(caps.maxColumns))
                return 2;
        } else if (std::strcmp(argv[i], "--max-cells") == 0) {
            if (!number(caps.maxCells))
                return 2;
        } else if (std::strcmp(argv[i], "--max-chars") == 0) {
            if (!number(caps.maxChars))
                return 2;
        } else if (std::strcmp(argv[i], "--first-sheet") == 0) {
            caps.firstSheetOnly = true;
        } else if (std::strcmp(argv[i], "--") == 0 && i + 1 < argc) {
            path = argv[++i];
        } else {
            return 2;
        }
    }
    if (!path)
        return 2;
    if (!directoryNamesFit(path))
        return kUnreadable;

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
    QJsonObject refusal;
    int status = walk(handle, sheetCount, caps, false, &refusal);
    if (status == 0)
        status = walk(handle, sheetCount, caps, true, &refusal);
    freexl_close(handle);
    if (status == kUnreadable)
        return kUnreadable;
    if (status == 1)
        printLine(refusal);
    printLine(QJsonObject{{QStringLiteral("end"), true}});
    return std::fflush(stdout) == 0 ? 0 : kUnreadable;
}
