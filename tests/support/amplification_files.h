#pragma once

// Small workbooks whose cells name far more text than the file holds: one long text stored once
// and named by every row, long inline texts that deflate to little, one sheet part named by a
// thousand sheets. The reader refuses each; the reader tests and the import dialog tests share them.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/resource.h>

#include "support/xls_fixture.h"
#include "support/zip_fixture.h"

struct AmplificationFile {
    const char* name;
    QString fileName;
    QByteArray bytes;
    QString error;  // the reader's refusal
};

// The refusals, with the default caps (4,000,000 characters, 1,000,000 cells per read).
inline QString amplificationCellTooLong(const QString& ref)
{
    return QStringLiteral("Cell %1 holds more than 32,767 characters, more than a spreadsheet cell can hold").arg(ref);
}
inline QString amplificationTooMuchText()
{
    return QStringLiteral("The workbook's cells hold more than 4,000,000 characters of text, the most one import "
                          "reads; split it into smaller files");
}

// A header row of `header` (inline texts) over `rows` rows of `row`.
inline QByteArray amplificationSheet(const QStringList& header, const QByteArray& row, int rows)
{
    QByteArray xml = "<worksheet><sheetData><row>";
    for (const QString& h : header)
        xml += "<c t=\"inlineStr\"><is><t>" + h.toUtf8() + "</t></is></c>";
    xml += "</row>" + row.repeated(rows) + "</sheetData></worksheet>";
    return xml;
}

// A shared-strings part whose `items` texts each name 32,000 characters through an internal entity.
inline QByteArray entitySharedStrings(int items)
{
    return "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"" + QByteArray(4000, 'x') + "\">]><sst>"
           + QByteArray("<si><t>&a;&a;&a;&a;&a;&a;&a;&a;</t></si>").repeated(items) + "</sst>";
}

// `header` names the columns the reading import requires; every text lands in the first.
inline QList<AmplificationFile> amplificationFiles(const QStringList& header = {QStringLiteral("name")})
{
    using namespace xls_fixture;
    QList<AmplificationFile> files;
    const QByteArray sharedRow = "<row>" + QByteArray("<c t=\"s\"><v>0</v></c>").repeated(qsizetype(header.size())) + "</row>";
    auto shared = [](qsizetype chars) { return "<sst><si><t>" + QByteArray(chars, 'x') + "</t></si></sst>"; };
    files.append({"xlsx, one shared text of 4,000,000 characters named by every row", QStringLiteral("shared.xlsx"),
                  buildZip(minimalWorkbookParts(amplificationSheet(header, sharedRow, 50), shared(4000000))),
                  amplificationCellTooLong(QStringLiteral("A2"))});
    files.append({"xlsx, one full cell's shared text named by 1,000 rows", QStringLiteral("shared-full.xlsx"),
                  buildZip(minimalWorkbookParts(amplificationSheet(header, sharedRow, 1000), shared(32767))),
                  amplificationTooMuchText()});
    const QByteArray inlineRow = "<row>"
                                 + ("<c t=\"inlineStr\"><is><t>" + QByteArray(32767, 'y') + "</t></is></c>")
                                       .repeated(qsizetype(header.size()))
                                 + "</row>";
    files.append({"xlsx, inline texts of a full cell on 200 rows", QStringLiteral("inline.xlsx"),
                  buildZip(minimalWorkbookParts(amplificationSheet(header, inlineRow, 200 / int(header.size()) + 1))),
                  amplificationTooMuchText()});
    const QByteArray longInline = "<row><c t=\"inlineStr\"><is><t>" + QByteArray(40000, 'z') + "</t></is></c></row>";
    files.append({"xlsx, an inline text longer than a cell", QStringLiteral("inline-long.xlsx"),
                  buildZip(minimalWorkbookParts(amplificationSheet(header, longInline, 1))),
                  amplificationCellTooLong(QStringLiteral("A2"))});

    // Shared texts through an internal entity: 200,000 texts of 32,000 characters each in some
    // 25 KB, under every byte cap; naming the entity is all it takes.
    files.append({"xlsx, 200,000 shared texts of 32,000 characters through a DTD entity", QStringLiteral("entity.xlsx"),
                  buildZip(minimalWorkbookParts(amplificationSheet(header, sharedRow, 1), entitySharedStrings(200000))),
                  QStringLiteral("The workbook is damaged: its part xl/sharedStrings.xml declares a document type")});

    // One sheet part named by 1,000 sheets.
    QList<ZipPart> sheets = minimalWorkbookParts(
        amplificationSheet(header, "<row>" + QByteArray("<c><v>1</v></c>").repeated(256) + "</row>", 4));
    QByteArray workbook = "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    for (int i = 1; i <= 1000; ++i)
        workbook += QStringLiteral("<sheet name=\"S%1\" sheetId=\"%1\" r:id=\"rId1\"/>").arg(i).toUtf8();
    sheets[2].data = workbook + "</sheets></workbook>";
    files.append({"xlsx, 1,000 sheets naming one part", QStringLiteral("sheets.xlsx"), buildZip(sheets),
                  QStringLiteral("The workbook is damaged: sheets \"S1\" and \"S2\" are one part")});

    auto xlsNamingOneText = [&header](const QString& text, int rows) {
        QList<XlsCell> cells;
        for (qsizetype c = 0; c < header.size(); ++c)
            cells.append({0, int(c), header.at(c)});
        for (int r = 1; r <= rows; ++r)
            for (qsizetype c = 0; c < header.size(); ++c)
                cells.append({r, int(c), text});
        return xlsFile(QStringLiteral("Data"), cells);
    };
    // (libfreexl reads no shared text split over more than two records, some 16,400 characters:
    // an .xls cell longer than a spreadsheet cell never reaches the reader's own check.)
    files.append({"xls, one shared text of 16,000 characters named by 300 cells", QStringLiteral("shared.xls"),
                  xlsNamingOneText(QString(16000, QLatin1Char('x')), 300 / int(header.size()) + 1),
                  amplificationTooMuchText()});
    return files;
}

// This process's peak resident memory in MB since resetPeakMemory() (Linux; -1 elsewhere).
inline void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

inline qint64 peakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

// CPU time of this process and of its children already waited for, in ms: unlike wall time, it
// does not grow when other work on the machine takes the cores.
inline qint64 cpuTimeMs()
{
    auto ms = [](int who) {
        rusage usage{};
        getrusage(who, &usage);
        return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
               + qint64(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    };
    return ms(RUSAGE_SELF) + ms(RUSAGE_CHILDREN);
}
