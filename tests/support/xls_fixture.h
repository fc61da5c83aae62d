#pragma once

// Hand-made old binary workbooks (.xls, BIFF8 in a compound file) for the reader tests and the
// fuzz program: nothing here writes .xls, and the files the tests need are small and odd.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <variant>

namespace xls_fixture {

using XlsValue = std::variant<double, QString>;
struct XlsCell {
    int row = 0;
    int column = 0;
    XlsValue value;
};

inline void put16(QByteArray& b, quint16 v)
{
    char x[2];
    qToLittleEndian(v, x);
    b.append(x, 2);
}
inline void put32(QByteArray& b, quint32 v)
{
    char x[4];
    qToLittleEndian(v, x);
    b.append(x, 4);
}
inline void set32(QByteArray& b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

inline QByteArray record(quint16 type, const QByteArray& body)
{
    QByteArray r;
    put16(r, type);
    put16(r, quint16(body.size()));
    return r + body;
}

inline QByteArray bof(quint16 kind)
{
    QByteArray b;
    put16(b, 0x0600);  // BIFF8
    put16(b, kind);    // 0x0005 workbook globals, 0x0010 worksheet
    put16(b, 0x0DBB);
    put16(b, 0x07CC);
    put32(b, 0);
    put32(b, 0x0006);
    return record(0x0809, b);
}

// The shared string table: one text once however many cells name it, as writers store it; a
// table longer than a record goes on in CONTINUE records, a text cut between them going on
// with its flag byte again. Texts of Latin-1 characters are stored a byte a character.
inline QByteArray sharedStringRecords(const QStringList& texts, quint32 references)
{
    constexpr qsizetype kRecordBody = 8224;
    QList<QByteArray> bodies(1);
    put32(bodies.last(), references);
    put32(bodies.last(), quint32(texts.size()));
    for (const QString& t : texts) {
        const bool wide = std::any_of(t.begin(), t.end(), [](QChar c) { return c.unicode() > 0xFF; });
        const int width = wide ? 2 : 1;
        if (bodies.last().size() + 3 + width > kRecordBody)
            bodies.append(QByteArray());
        put16(bodies.last(), quint16(t.size()));
        bodies.last().append(char(wide ? 1 : 0));
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (bodies.last().size() + width > kRecordBody) {
                bodies.append(QByteArray());
                bodies.last().append(char(wide ? 1 : 0));
            }
            if (wide)
                put16(bodies.last(), t.at(i).unicode());
            else
                bodies.last().append(char(t.at(i).unicode()));
        }
    }
    QByteArray out;
    for (qsizetype i = 0; i < bodies.size(); ++i)
        out += record(i == 0 ? 0x00FC : 0x003C, bodies.at(i));
    return out;
}

// The BIFF8 stream of one sheet: numbers as NUMBER records, texts through the shared table.
inline QByteArray workbookStream(const QString& sheetName, const QList<XlsCell>& cells)
{
    QStringList texts;
    quint32 references = 0;
    QByteArray sheet = bof(0x0010);
    int rows = 0, columns = 0;
    for (const XlsCell& c : cells) {
        rows = qMax(rows, c.row + 1);
        columns = qMax(columns, c.column + 1);
    }
    QByteArray dim;
    put32(dim, 0);
    put32(dim, quint32(rows));
    put16(dim, 0);
    put16(dim, quint16(columns));
    put16(dim, 0);
    sheet += record(0x0200, dim);
    for (const XlsCell& c : cells) {
        QByteArray b;
        put16(b, quint16(c.row));
        put16(b, quint16(c.column));
        put16(b, 15);  // the default cell format
        if (const double* n = std::get_if<double>(&c.value)) {
            char x[8];
            qToLittleEndian(*n, x);
            b.append(x, 8);
            sheet += record(0x0203, b);
        } else {
            const QString& text = std::get<QString>(c.value);
            qsizetype index = texts.indexOf(text);
            if (index < 0) {
                index = texts.size();
                texts.append(text);
            }
            put32(b, quint32(index));
            ++references;
            sheet += record(0x00FD, b);
        }
    }
    sheet += record(0x000A, {});

    QByteArray globals = bof(0x0005);
    QByteArray codepage;
    put16(codepage, 1200);
    globals += record(0x0042, codepage);
    // Sixteen cell formats, as every writer puts them; cells use the 16th.
    for (int i = 0; i < 16; ++i) {
        QByteArray xf;
        put16(xf, 0);
        put16(xf, 0);
        put16(xf, i < 15 ? 0xFFF5 : 0x0001);
        xf.append(QByteArray(14, '\0'));
        globals += record(0x00E0, xf);
    }
    QByteArray boundsheet;
    put32(boundsheet, 0);  // the sheet's offset, set below
    boundsheet.append(char(0));
    boundsheet.append(char(0));
    boundsheet.append(char(sheetName.size()));
    boundsheet.append(char(1));
    for (const QChar c : sheetName)
        put16(boundsheet, c.unicode());
    const qsizetype boundsheetAt = globals.size() + 4;
    globals += record(0x0085, boundsheet);
    globals += sharedStringRecords(texts, references);
    globals += record(0x000A, {});
    set32(globals, boundsheetAt, quint32(globals.size()));
    return globals + sheet;
}

// A compound file (version 3, 512-byte sectors) holding the stream as "Workbook": sector 0 the
// allocation table, sector 1 the directory, then the stream, padded to the 4096 bytes below which
// a stream would go to the mini stream.
inline QByteArray compoundFile(QByteArray stream)
{
    const qsizetype length = stream.size();
    stream.append(QByteArray(qMax<qsizetype>(0, 4096 - stream.size()), '\0'));
    stream.append(QByteArray((512 - stream.size() % 512) % 512, '\0'));
    const int sectors = int(stream.size() / 512);
    QByteArray header;
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0'));
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 9);
    put16(header, 6);
    header.append(QByteArray(6, '\0'));
    put32(header, 0);           // directory sectors (version 3: 0)
    put32(header, 1);           // allocation table sectors
    put32(header, 1);           // first directory sector
    put32(header, 0);
    put32(header, 4096);        // mini stream cut-off
    put32(header, 0xFFFFFFFE);  // no mini allocation table
    put32(header, 0);
    put32(header, 0xFFFFFFFE);  // no further allocation table list
    put32(header, 0);
    put32(header, 0);           // the allocation table is sector 0
    for (int i = 1; i < 109; ++i)
        put32(header, 0xFFFFFFFF);

    QByteArray fat;
    put32(fat, 0xFFFFFFFD);
    put32(fat, 0xFFFFFFFE);
    for (int i = 0; i < sectors; ++i)
        put32(fat, i + 1 < sectors ? quint32(3 + i) : 0xFFFFFFFE);
    while (fat.size() < 512)
        put32(fat, 0xFFFFFFFF);

    auto entry = [](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e;
        for (const QChar c : name)
            put16(e, c.unicode());
        e.append(QByteArray(64 - e.size(), '\0'));
        put16(e, name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
        e.append(char(type));
        e.append(char(1));  // black
        put32(e, 0xFFFFFFFF);
        put32(e, 0xFFFFFFFF);
        put32(e, child);
        e.append(QByteArray(16 + 4 + 16, '\0'));
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    QByteArray directory = entry(QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0)
                           + entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 2, quint32(qMax<qsizetype>(length, 4096)))
                           + entry(QString(), 0, 0xFFFFFFFF, 0, 0) + entry(QString(), 0, 0xFFFFFFFF, 0, 0);
    return header + fat + directory + stream;
}

inline QByteArray xlsFile(const QString& sheetName, const QList<XlsCell>& cells)
{
    return compoundFile(workbookStream(sheetName, cells));
}

// The file with the length of its root directory entry's name set to `bytes`: a name field holds
// 64 bytes, and libfreexl reads as many as the entry states.
inline QByteArray withRootNameLength(QByteArray file, quint16 bytes)
{
    qToLittleEndian(bytes, file.data() + 1024 + 0x40);  // the directory is sector 1
    return file;
}

} // namespace xls_fixture
