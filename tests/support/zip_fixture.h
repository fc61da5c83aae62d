/*
 * Builds zip packages in memory and writes bytes to disk. A caller lists the parts, its own or
 * those of a small workbook, and hands them to the builder, which packs each body, takes the
 * checksum of the unpacked bytes and lays out the local entries, the central directory and the end
 * record. The result is plain bytes, so a test can change them again before saving.
 */
#pragma once

// Hand-made zip packages for the workbook tests: honest or lying size fields, stored or deflated
// parts, so the reader's caps can be tried on packages no well-behaved writer produces.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

#include <array>

struct ZipPart {
    QString name;
    QByteArray data;
    // True packs the data as method 8, false stores it unchanged as method 0; a claimed size works
    // with either.
    bool deflate = true;
    // Written into the headers in place of the real unpacked size (a lying package).
    std::optional<quint32> claimedSize{};
};

// CRC-32, a byte at a time: the low byte of the running value, mixed with the next data byte,
// picks the table entry to fold in. Empty data gives 0, as the starting and closing inversions
// cancel out.
inline quint32 zipCrc32(const QByteArray& data)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        // Entry i is what eight single-bit steps make of i: 0 stays 0, while 128 shifts down to 1
        // in seven steps and the eighth turns it into 0xEDB88320.
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data)
        crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Raw deflate: qCompress gives a 4-byte length, a 2-byte zlib header, the stream, a 4-byte Adler-32.
inline QByteArray rawDeflate(const QByteArray& data)
{
    const QByteArray z = qCompress(data, 9);
    // Skips 4 + 2 bytes in front and drops 4 behind: of 30 bytes from qCompress, the 20 from index
    // 6 remain.
    return z.mid(6, z.size() - 10);
}

inline QByteArray buildZip(const QList<ZipPart>& parts)
{
    QByteArray out;
    QByteArray central;
    auto put16 = [](QByteArray& b, quint16 v) {
        char x[2];
        qToLittleEndian(v, x);
        b.append(x, 2);
    };
    auto put32 = [](QByteArray& b, quint32 v) {
        char x[4];
        qToLittleEndian(v, x);
        b.append(x, 4);
    };
    for (const ZipPart& p : parts) {
        const QByteArray name = p.name.toUtf8();
        const QByteArray body = p.deflate ? rawDeflate(p.data) : p.data;
        const quint32 crc = zipCrc32(p.data);
        // Only the unpacked size can lie, and both headers repeat the same lie; the checksum and
        // the packed size stay true. A claim of 0 still counts as a claim.
        const quint32 size = p.claimedSize.value_or(quint32(p.data.size()));
        // Read before the local header is appended, because the central directory must point at
        // its first byte. A first part "a" storing 5 bytes takes 30 + 1 + 5, so the next offset is
        // 36.
        const quint32 offset = quint32(out.size());
        const quint16 method = p.deflate ? 8 : 0;
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, quint32(body.size()));
        put32(out, size);
        // The length counts UTF-8 bytes, not characters, and must match the name appended below.
        put16(out, quint16(name.size()));
        put16(out, 0);
        out.append(name);
        out.append(body);

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, quint32(body.size()));
        put32(central, size);
        put16(central, quint16(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central.append(name);
    }
    // Read before the directory is appended, or the end record would point past it.
    const quint32 centralOffset = quint32(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(parts.size()));
    put16(out, quint16(parts.size()));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

// The smallest .xlsx around one sheet's XML (and shared strings when given).
inline QList<ZipPart> minimalWorkbookParts(const QByteArray& sheetXml, const QByteArray& sharedStrings = {})
{
    QList<ZipPart> parts{
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
         "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml},
    };
    if (!sharedStrings.isEmpty())
        parts.append({QStringLiteral("xl/sharedStrings.xml"), sharedStrings});
    return parts;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // True only when the file opened and took every byte; an existing file is replaced.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
