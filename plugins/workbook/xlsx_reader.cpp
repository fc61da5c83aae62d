// .xlsx through libzip and QXmlStreamReader. Every size cap is checked against the package's
// directory before a byte is unpacked, and again while unpacking, since a part may claim a smaller
// size than it inflates to; cells are counted as they are stored.

#include "workbook_plugin.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

#include "core/workbook/workbook_reading.h"

namespace workbook_reading {

// ---- Package access

struct ZipCloser {
    // Throws the handle away without trying to write anything back, which is all an archive opened
    // for reading needs.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Owns the open archive and is the way to its parts. checkDirectory() has to run first, as open()
// itself looks at no claimed size; after that each Stream counts what it really unpacks, against a
// cap for its own part and against one for the whole package.
class Package {
public:
    // Takes over the zip handle. The options are held by reference, so they must outlive the
    // package, while the limits are copied.
    Package(zip_t* zip, const WorkbookReadOptions& options) : m_zip(zip), m_limits(options.limits), m_options(options) {}

    // Every part's claimed size and compression, before anything is unpacked.
    VoidResult checkDirectory()
    {
        const zip_int64_t count = zip_get_num_entries(m_zip.get(), 0);
        if (count < 0)
            return Err(kNotWorkbook);
        if (count > m_limits.maxEntries)
            return Err(QStringLiteral("The workbook has too many parts (over %1)").arg(m_limits.maxEntries));
        qint64 total = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            if (cancelled(m_options))
                return Err(kWorkbookReadCancelled);
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(m_zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
                return Err(kDamaged);
            // Compared while still unsigned: a claimed size beyond the range of qint64 would turn
            // negative in the cast below and slip under both caps.
            if (st.size > zip_uint64_t(m_limits.maxEntrySize))
                return Err(tooLarge(m_limits.maxEntrySize));
            // Tested after each part rather than at the end. With a total cap of 100, parts of 60,
            // 30 and 20 give 60, 90 and 110, and the third one refuses the file.
            total += qint64(st.size);
            if (total > m_limits.maxTotalSize)
                return Err(tooLarge(m_limits.maxTotalSize));
        }
        return {};
    }

    bool has(const QString& name) const { return locate(name) >= 0; }

    // The unpacked size the directory claims for a part (0 when unknown).
    qint64 claimedSize(const QString& name) const
    {
        // Serves only as the base of the progress percentage, so an unknown or false size does no
        // more than distort the display; the caps count real bytes.
        const zip_int64_t index = locate(name);
        zip_stat_t st;
        zip_stat_init(&st);
        if (index < 0 || zip_stat_index(m_zip.get(), zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return 0;
        return qint64(st.size);
    }

    // Unpacks a part in chunks; stops with an error as soon as it grows past a cap.
    class Stream {
    public:
        // Owns the opened file but only borrows the package, so a stream has to be gone before its
        // package is.
        Stream(Package* package, zip_file_t* file) : m_package(package), m_file(file) {}
        // Empty at the end of the part.
        Result<QByteArray> next()
        {
            if (cancelled(m_package->m_options))
                return Err(kWorkbookReadCancelled);
            // The buffer starts with undefined bytes. The truncate below cuts it to the n bytes
            // really read, and n = 0 leaves it empty, which is the sign for the end of the part.
            QByteArray chunk(kChunk, Qt::Uninitialized);
            const zip_int64_t n = zip_fread(m_file.get(), chunk.data(), zip_uint64_t(chunk.size()));
            if (n < 0)
                return Err(kDamaged);
            chunk.truncate(qsizetype(n));
            // Counted after the read, so a part can pass a cap by no more than the chunk just
            // read, and that chunk is not handed out.
            m_read += n;
            m_package->m_unpacked += n;
            if (m_read > m_package->m_limits.maxEntrySize)
                return Err(tooLarge(m_package->m_limits.maxEntrySize));
            if (m_package->m_unpacked > m_package->m_limits.maxTotalSize)
                return Err(tooLarge(m_package->m_limits.maxTotalSize));
            return chunk;
        }
        qint64 bytesRead() const { return m_read; }

    private:
        Package* m_package;
        std::unique_ptr<zip_file_t, ZipFileCloser> m_file;
        qint64 m_read = 0;
    };

    Result<std::unique_ptr<Stream>> open(const QString& name)
    {
        // The two errors tell different things: a part that is not there means the file is no
        // workbook, while one that is listed but cannot be opened means a damaged one.
        const zip_int64_t index = locate(name);
        if (index < 0)
            return Err(kNotWorkbook);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip.get(), zip_uint64_t(index), 0, &st) != 0)
            return Err(kDamaged);
        // Packages of workbooks are stored or deflated; anything else is not one we read.
        if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
            return Err(kNotWorkbook);
        zip_file_t* file = zip_fopen_index(m_zip.get(), zip_uint64_t(index), 0);
        if (!file)
            return Err(kDamaged);
        // The stream owns the file from here on and closes it when the caller lets go of the
        // pointer.
        return std::make_unique<Stream>(this, file);
    }

    // Holds the whole unpacked part in memory; used for the relationships, the workbook part and
    // the styles. Shared texts and sheets go through open() and are parsed chunk by chunk instead.
    Result<QByteArray> readAll(const QString& name)
    {
        auto stream = open(name);
        if (!stream)
            return Err(stream.error());
        QByteArray all;
        for (;;) {
            auto chunk = (*stream)->next();
            if (!chunk)
                return Err(chunk.error());
            if (chunk->isEmpty())
                return all;
            all += *chunk;
        }
    }

private:
    zip_int64_t locate(const QString& name) const
    {
        // Case is ignored, so Sheet1.xml and sheet1.xml find the same entry. A name that is not
        // found gives a negative index, which the callers test for.
        return zip_name_locate(m_zip.get(), name.toUtf8().constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    }

    std::unique_ptr<zip_t, ZipCloser> m_zip;
    WorkbookLimits m_limits;
    const WorkbookReadOptions& m_options;
    // Grows across all streams of the package and is not reset, so a part that is read twice
    // counts twice.
    qint64 m_unpacked = 0;
};

// ---- XML parts

// Spreadsheet programs never write a DTD, and QXmlStreamReader expands the entities of one (a few
// bytes naming thousands of characters each), so a part that declares one is refused unread.
QString declaresDtd(const QString& part)
{
    // The part's name can come from the file itself, so it is shortened before it goes into a
    // message.
    return QStringLiteral("The workbook is damaged: its part %1 declares a document type").arg(part.left(100));
}

// The next token of a part, or why the read ends here: Cancel, or a DTD.
Result<QXmlStreamReader::TokenType> nextToken(QXmlStreamReader& xml, const QString& part, const WorkbookReadOptions& options)
{
    if (cancelled(options))
        return Err(kWorkbookReadCancelled);
    // A parse error is not an Err here: it comes back as an Invalid token, and the callers have to
    // look at atEnd() or hasError() themselves.
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::DTD)
        return Err(declaresDtd(part));
    return token;
}

QString attribute(const QXmlStreamReader& xml, QLatin1StringView name)
{
    return xml.attributes().value(name).toString();
}

// The relationship id attribute, whatever its namespace prefix (transitional or strict).
QString relationshipId(const QXmlStreamReader& xml)
{
    // A plain id without a namespace is passed over. When nothing matches, the empty result later
    // makes readXlsx pick the sheet's part by its position.
    for (const QXmlStreamAttribute& a : xml.attributes())
        if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
            return a.value().toString();
    return QString();
}

// Relationship id -> part name, resolved against the folder of the part that owns them.
Result<QHash<QString, QString>> readRelationships(const QByteArray& data, const QString& part, const QString& baseFolder,
                                                  const WorkbookReadOptions& options, QHash<QString, QString>* types = nullptr)
{
    QHash<QString, QString> out;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        const auto token = nextToken(xml, part, options);
        if (!token)
            return Err(token.error());
        if (*token != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Relationship"))
            continue;
        // An external target is an address outside the package and cannot name a part.
        if (attribute(xml, QLatin1StringView("TargetMode")) == QLatin1String("External"))
            continue;
        const QString id = attribute(xml, QLatin1StringView("Id"));
        QString target = attribute(xml, QLatin1StringView("Target"));
        // A leading slash means the package root. With the base folder "xl/",
        // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", "/xl/styles.xml" becomes
        // "xl/styles.xml", and "../a.xml" is cleaned to "a.xml". Zip entries have no leading
        // slash, so it must go.
        target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : baseFolder + target;
        out.insert(id, QDir::cleanPath(target));
        // Both maps get the same ids, so a caller can search the types for a suffix and look the
        // part up under the same key.
        if (types)
            types->insert(id, attribute(xml, QLatin1StringView("Type")));
    }
    return out;
}

// The shared texts, unpacked and read a chunk at a time. Their characters count against the text
// cap as they come, since the cells that name them may be few.
Result<QStringList> readSharedStrings(Package& package, const QString& part, const WorkbookReadOptions& options)
{
    const qint64 maxCount = options.limits.maxCells;
    auto opened = package.open(part);
    if (!opened)
        return Err(opened.error());
    Package::Stream& stream = **opened;
    QStringList out;
    QXmlStreamReader xml;
    QString current;
    bool inItem = false, inText = false;
    int phonetic = 0;
    qint64 chars = 0;
    for (;;) {
        const auto token = nextToken(xml, part, options);
        if (!token)
            return Err(token.error());
        if (xml.hasError()) {
            // The parser starts without data, so this error is its normal way of asking for the
            // next chunk, the first one included; after addData() it goes on where it stopped.
            // Every other error is real damage.
            if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                return Err(kDamaged);
            auto chunk = stream.next();
            if (!chunk)
                return Err(chunk.error());
            // The parser still wants input but the part has ended, so the XML is cut off.
            if (chunk->isEmpty())
                return Err(kDamaged);
            xml.addData(*chunk);
            // The sheet's progress has not begun; this says the read is alive (and lets it be stopped).
            reportProgress(options, 0);
            continue;
        }
        switch (*token) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (xml.name() == QLatin1String("rPh")) {
                // Phonetic runs carry a reading aid in "t" elements of their own. While the
                // counter is above zero those are skipped, or the aid would be mixed into the
                // text.
                ++phonetic;
            } else if (xml.name() == QLatin1String("t") && inItem && phonetic == 0) {
                inText = true;
            }
            break;
        case QXmlStreamReader::Characters:
            // An overlong text is refused by the first cell that names it; only its start is kept.
            if (inText) {
                // The full length is counted before the text is shortened, so texts of which only
                // the start is kept still use up the cap. One text may arrive in several pieces,
                // each counted here.
                chars += xml.text().size();
                if (chars > options.limits.maxTextChars)
                    return Err(tooMuchText(options.limits.maxTextChars));
                appendBounded(current, xml.text());
            }
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == QLatin1String("si")) {
                // Each "<si/>" is a few bytes and a whole string: counted, not only measured.
                if (out.size() >= maxCount)
                    return Err(QStringLiteral("The workbook holds more than %1 texts, the most one import reads")
                                   .arg(grouped(maxCount)));
                // Appended even when empty, because cells name a text by its position: leaving one
                // out would shift every text after it.
                out.append(current);
                inItem = false;
            } else if (xml.name() == QLatin1String("rPh")) {
                --phonetic;
            } else if (xml.name() == QLatin1String("t")) {
                inText = false;
            }
            break;
        case QXmlStreamReader::EndDocument:
            // The one successful way out; a part that stops before its closing tag ends in an
            // error above.
            return out;
        default:
            break;
        }
    }
}

bool isDateFormatCode(QString code)
{
    // Literal text and bracketed parts ([Red], [$Rp-421]) say nothing about dates.
    static const QRegularExpression literals(QStringLiteral(R"("[^"]*"|\[[^\]]*\]|\\.|_.|\*.)"));
    // Without this, the "d" in [Red] would make a date of "[Red]0.00"; stripped, it leaves "0.00"
    // and the answer is false. "dd/mm/yyyy" has nothing to strip and is true at its first letter.
    // Escaped, padding and fill characters go together with the character after them.
    code.remove(literals);
    for (const QChar c : code) {
        const QChar l = c.toLower();
        if (l == u'd' || l == u'm' || l == u'y' || l == u'h' || l == u's')
            return true;
    }
    return false;
}

bool isBuiltInDateFormat(int id)
{
    // These ids are used without a numFmt element to describe them, so the format code cannot be
    // looked at. Id 22 falls in the first range and is a date, 23 lies between two ranges and is
    // not.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Which cell styles (indexes into cellXfs) show a date.
Result<QSet<int>> readDateStyles(const QByteArray& data, const QString& part, const WorkbookReadOptions& options)
{
    // Filled before it is needed, as the numFmts element comes ahead of cellXfs in a styles part.
    // If cellXfs entry 3 names custom format 164 with the code "yyyy-mm-dd", the result holds 3.
    QHash<int, bool> customFormats;
    QSet<int> out;
    QXmlStreamReader xml(data);
    bool inCellXfs = false;
    int xfIndex = 0;
    while (!xml.atEnd()) {
        const auto next = nextToken(xml, part, options);
        if (!next)
            return Err(next.error());
        const auto token = *next;
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("numFmt")) {
                // Past this many entries further formats are ignored rather than refused, which
                // keeps the map bounded.
                if (customFormats.size() < kMaxStyleEntries)
                    customFormats.insert(attribute(xml, QLatin1StringView("numFmtId")).toInt(), isDateFormatCode(attribute(xml, QLatin1StringView("formatCode"))));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                // Other lists in the part, such as cellStyleXfs, hold xf elements as well;
                // counting those would shift the indexes.
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf") && xfIndex < kMaxStyleEntries) {
                const int id = attribute(xml, QLatin1StringView("numFmtId")).toInt();
                // A format written in the file wins over the built-in meaning of the same id.
                const bool date = customFormats.contains(id) ? customFormats.value(id) : isBuiltInDateFormat(id);
                if (date)
                    out.insert(xfIndex);
                // Counts date and other styles alike, since the "s" attribute of a cell is the
                // position in the whole list.
                ++xfIndex;
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return out;
}

// "B12" -> column 1 (0-based); -1 for a reference that is no cell or lies outside the sheet
// (past column XFD or row 1,048,576).
int columnOfReference(QStringView ref)
{
    // Letters are read as a base 26 number with A = 1, so "B" is 2 and "XFD" is 24 * 676 + 6 * 26
    // + 4 = 16384; one is taken off at the end to make it 0-based. Lower case is accepted, and so
    // is a reference without a row. The limits on letters and digits also keep both numbers small.
    qint64 column = 0, row = 0;
    int letters = 0, digits = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t u = ref[i].toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        if (++letters > 3)
            return -1;
        column = column * 26 + (u - u'A' + 1);
    }
    for (; i < ref.size(); ++i) {
        const char16_t u = ref[i].unicode();
        if (u < u'0' || u > u'9' || ++digits > 7)
            return -1;
        row = row * 10 + (u - u'0');
    }
    if (letters == 0 || column > kMaxColumns || (digits > 0 && (row < 1 || row > kMaxSheetRows)))
        return -1;
    return int(column - 1);
}

// What a cell needs from outside its own sheet. It is filled completely before the first sheet is
// read and does not change afterwards.
struct WorkbookInfo {
    QStringList sharedStrings;
    QSet<int> dateStyles;
    bool date1904 = false;
};

// Turns the raw strings of one "c" element into a typed cell, at its closing tag when all of them
// are known. The order of the tests matters: a shared text is looked up before an inline one is
// considered, and only what matches no type falls through to the number at the end. Text that does
// not parse as a date or number is kept as text rather than lost.
WorkbookCell makeCell(const WorkbookInfo& info, const QString& type, int style, const QString& value,
                      const QString& inlineText, bool hasInline)
{
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        // With three shared texts, indexes 0 to 2 are good; 3, -1 or "x" give an empty cell, which
        // the caller does not store.
        if (!ok || index < 0 || index >= info.sharedStrings.size())
            return WorkbookCell();
        return WorkbookCell::text(info.sharedStrings.at(index));
    }
    if (type == QLatin1String("inlineStr") || hasInline)
        return WorkbookCell::text(inlineText);
    if (type == QLatin1String("str"))
        return WorkbookCell::text(value);
    if (type == QLatin1String("b"))
        return WorkbookCell::boolean(value.trimmed() == QLatin1String("1") ||
                                     value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    if (type == QLatin1String("e"))
        return WorkbookCell::error(value);
    if (type == QLatin1String("d")) {
        QDateTime d = QDateTime::fromString(value.trimmed(), Qt::ISODate);
        if (!d.isValid())
            return WorkbookCell::text(value);
        // Rebuilt from date and time alone, so an offset in the text is dropped and the clock
        // reading stays: "2024-03-05T10:00:00Z" remains 10:00.
        return WorkbookCell::date(QDateTime(d.date(), d.time()));
    }
    // A number, or a formula without a saved result (nothing to show).
    if (value.trimmed().isEmpty())
        return WorkbookCell();
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok)
        return WorkbookCell::text(value);
    // A date is stored as a plain number, and only the style tells it apart. A serial that
    // dateFromSerial cannot turn into a date stays a number.
    if (info.dateStyles.contains(style))
        if (const auto d = dateFromSerial(number, info.date1904))
            return WorkbookCell::date(*d);
    return WorkbookCell::number(number);
}

// Streams one worksheet part: cells are built for the first maxRows rows; the rest is only scanned
// to count the rows that hold something. Rows and cells outside the sheet's limits refuse the
// file; the cells stored and their texts are counted against the caps of the whole read.
VoidResult readSheet(Package& package, const QString& part, const WorkbookInfo& info,
                     const WorkbookReadOptions& options, ReadBudget& budget, WorkbookSheet& sheet)
{
    const int maxRows = options.maxRows;
    // At least one column is read even if the limit given is zero or negative, and never more than
    // a sheet can have.
    const int maxColumns = qBound(1, options.limits.maxColumns, kMaxColumns);
    // At least 1, because it divides the progress below and an unknown size is 0.
    const qint64 partSize = qMax<qint64>(1, package.claimedSize(part));
    int lastPercent = -1;
    auto opened = package.open(part);
    if (!opened)
        return Err(opened.error());
    Package::Stream& stream = **opened;

    QXmlStreamReader xml;
    bool inSheetData = false, inValue = false, inText = false, inInline = false, counting = false;
    bool rowHasValue = false, hasInline = false;
    // Whether the cell is kept; a skipped one only notes that it holds something.
    bool keep = false, cellHasValue = false;
    int phonetic = 0;
    int rowIndex = 0, column = -1, nextColumn = 0, style = 0;
    QString type, value, inlineText;
    WorkbookRow* row = nullptr;
    bool finished = false;

    // Gives the parser one more chunk. True means data was added, false means the part has ended,
    // and an error is passed up as it is.
    auto feed = [&]() -> Result<bool> {
        auto chunk = stream.next();
        if (!chunk)
            return Err(chunk.error());
        if (chunk->isEmpty())
            return false;
        xml.addData(*chunk);
        // 500 bytes of a claimed 2000 give 25. A part that unpacks to more than it claims would
        // pass 100, so the value stops at 99 until the sheet is really done.
        const int percent = int(qMin<qint64>(99, stream.bytesRead() * 100 / partSize));
        if (percent != lastPercent) {
            lastPercent = percent;
            reportProgress(options, percent);
        }
        return true;
    };
    // An empty part is not caught here: the loop then finds the parser short of data, feeds again,
    // gets false and reports damage.
    if (auto first = feed(); !first)
        return Err(first.error());

    while (!finished) {
        const auto next = nextToken(xml, part, options);
        if (!next)
            return Err(next.error());
        const auto token = *next;
        if (xml.hasError()) {
            if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                return Err(kDamaged);
            auto more = feed();
            if (!more)
                return Err(more.error());
            if (!*more)
                return Err(kDamaged);
            continue;
        }
        switch (token) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (name == QLatin1String("sheetData")) {
                inSheetData = true;
            } else if (!inSheetData) {
                // Whatever comes before the rows, such as views and column widths, is passed over.
                break;
            } else if (name == QLatin1String("row")) {
                // The row number is optional. After row 3, a row without one is row 4 and r = 7
                // jumps to row 7; after row 7, r = 3 becomes row 8. The index therefore only
                // grows, and a repeated number cannot overwrite an earlier row.
                const QString given = attribute(xml, QLatin1StringView("r"));
                if (given.isEmpty()) {
                    if (rowIndex >= kMaxSheetRows)
                        return Err(rowOutside(grouped(qint64(rowIndex) + 1)));
                    ++rowIndex;
                } else {
                    bool ok = false;
                    const qint64 r = given.toLongLong(&ok);
                    if (!ok || r < 1 || r > kMaxSheetRows)
                        return Err(rowOutside(given.left(20)));
                    // A row out of order is taken as the next one, as before.
                    if (r > rowIndex)
                        rowIndex = int(r);
                    else if (rowIndex >= kMaxSheetRows)
                        return Err(rowOutside(grouped(qint64(rowIndex) + 1)));
                    else
                        ++rowIndex;
                }
                nextColumn = 0;
                rowHasValue = false;
                // Zero for maxRows means no limit. With 100, row 101 and those after it are
                // scanned but not stored.
                counting = (maxRows > 0 && rowIndex > maxRows) || rowIndex > kMaxSheetRows;
                row = nullptr;
                if (!counting) {
                    // Rows missing from the file get empty places, so that a row's position in the
                    // list is its number less one: row 5 straight after row 2 adds three rows.
                    while (sheet.rows.size() < rowIndex)
                        sheet.rows.append(WorkbookRow());
                    // Taken anew for each row, since appending may move the rows in memory. The
                    // last one is the current one because the index only grows.
                    row = &sheet.rows.last();
                }
            } else if (name == QLatin1String("c")) {
                const QString ref = attribute(xml, QLatin1StringView("r"));
                // A cell without a reference stands right after the one before it, or in the first
                // column at the start of a row.
                column = ref.isEmpty() ? nextColumn : columnOfReference(ref);
                if (column < 0 || column >= kMaxColumns)
                    return Err(cellOutside(ref.isEmpty() ? columnLetters(column) + QString::number(rowIndex) : ref.left(20)));
                type = attribute(xml, QLatin1StringView("t"));
                style = attribute(xml, QLatin1StringView("s")).toInt();
                value.clear();
                inlineText.clear();
                hasInline = false;
                // Columns past the limit are dropped silently here, unlike cells outside the
                // sheet, which refuse the file above.
                keep = !counting && row && column < maxColumns;
                cellHasValue = false;
            } else if (name == QLatin1String("v")) {
                inValue = true;
            } else if (name == QLatin1String("is")) {
                inInline = true;
                hasInline = true;
            } else if (name == QLatin1String("rPh")) {
                ++phonetic;
            } else if (name == QLatin1String("t") && inInline && phonetic == 0) {
                inText = true;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // No text is collected for a skipped cell, only the fact that there is some, so long
            // scans past maxRows cost little memory.
            if (!keep) {
                if (inValue)
                    cellHasValue = cellHasValue || !xml.text().trimmed().isEmpty();
                else if (inText)
                    cellHasValue = cellHasValue || !xml.text().isEmpty();
            } else if (inValue) {
                appendBounded(value, xml.text());
            } else if (inText) {
                appendBounded(inlineText, xml.text());
            }
            break;
        case QXmlStreamReader::EndElement: {
            const QStringView name = xml.name();
            if (name == QLatin1String("v")) {
                inValue = false;
            } else if (name == QLatin1String("t")) {
                inText = false;
            } else if (name == QLatin1String("rPh")) {
                --phonetic;
            } else if (name == QLatin1String("is")) {
                inInline = false;
            } else if (name == QLatin1String("c") && inSheetData) {
                if (counting) {
                    if (cellHasValue)
                        rowHasValue = true;
                } else if (keep) {
                    WorkbookCell cell = makeCell(info, type, style, value, inlineText, hasInline);
                    // A formatted cell without a value widens nothing.
                    if (cell.type() != WorkbookCell::Type::Empty) {
                        // The empty places in between take memory too and are charged as cells:
                        // with 2 cells in the row, a value in column 5 adds 5 + 1 - 2 = 4. A cell
                        // that comes late or twice finds its place already there and adds none.
                        if (row->size() <= column) {
                            if (auto counted = budget.addCells(column + 1 - row->size()); !counted)
                                return Err(counted.error());
                            row->resize(column + 1);
                        }
                        // Charged before the cell is stored, so a read over the cap ends without
                        // keeping it.
                        if (auto counted = budget.addText(cell, column, rowIndex); !counted)
                            return Err(counted.error());
                        (*row)[column] = std::move(cell);
                    }
                }
                // Moved on for skipped and empty cells as well, or a following cell without a
                // reference would land too far left.
                nextColumn = column + 1;
            } else if (name == QLatin1String("row")) {
                // Only rows with a value count as left out; rows that are merely formatted do not.
                if (counting && rowHasValue)
                    ++sheet.rowsLeftOut;
                if (cancelled(options))
                    return Err(kWorkbookReadCancelled);
            } else if (name == QLatin1String("sheetData")) {
                finished = true;  // merged cells, print settings and the like are not needed
            }
            break;
        }
        case QXmlStreamReader::EndDocument:
            finished = true;
            break;
        default:
            break;
        }
    }
    // Trailing empty cells say nothing.
    for (WorkbookRow& r : sheet.rows)
        while (!r.isEmpty() && r.last().type() == WorkbookCell::Type::Empty)
            r.removeLast();
    // Reached on success alone, so a failed or cancelled sheet does not report 100.
    reportProgress(options, 100);
    return {};
}

// Works from the outside in: checks the directory, finds the main part through the package
// relationships, takes the sheet list from it, then loads shared texts and date styles before any
// sheet, because makeCell needs both. Each step stops the whole read at the first error, so a
// caller gets a complete book or none. With firstSheetOnly, complete means the first sheet.
Result<Workbook> readXlsx(const QString& path, const WorkbookReadOptions& options)
{
    int error = 0;
    zip_t* raw = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!raw)
        return Err(kNotWorkbook);
    // From here the package owns the handle, and every return below closes it.
    Package package(raw, options);
    if (auto checked = package.checkDirectory(); !checked)
        return Err(checked.error());

    // The main part, as the package's relationships name it.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    // Without this part the usual path set above stands.
    if (package.has(QStringLiteral("_rels/.rels"))) {
        auto rels = package.readAll(QStringLiteral("_rels/.rels"));
        if (!rels)
            return Err(rels.error());
        QHash<QString, QString> types;
        const auto targets = readRelationships(*rels, QStringLiteral("_rels/.rels"), QString(), options, &types);
        if (!targets)
            return Err(targets.error());
        // Only the end of the type is compared, since the transitional and strict forms differ in
        // the address before it.
        for (auto it = types.cbegin(); it != types.cend(); ++it)
            if (it.value().endsWith(QLatin1String("/officeDocument")))
                workbookPart = targets->value(it.key());
    }
    if (!package.has(workbookPart))
        return Err(kNotWorkbook);
    // The folder keeps its slash, "xl/" for "xl/workbook.xml", and is empty for a part at the
    // root, so it can be put straight in front of a name.
    const QString folder = workbookPart.contains(QLatin1Char('/'))
                               ? workbookPart.left(workbookPart.lastIndexOf(QLatin1Char('/')) + 1)
                               : QString();

    auto workbookXml = package.readAll(workbookPart);
    if (!workbookXml)
        return Err(workbookXml.error());
    struct SheetRef {
        QString name;
        QString id;
    };
    QList<SheetRef> sheetRefs;
    WorkbookInfo info;
    {
        QXmlStreamReader xml(*workbookXml);
        while (!xml.atEnd()) {
            const auto token = nextToken(xml, workbookPart, options);
            if (!token)
                return Err(token.error());
            if (*token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const QString v = attribute(xml, QLatin1StringView("date1904"));
                info.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                sheetRefs.append({attribute(xml, QLatin1StringView("name")), relationshipId(xml)});
            }
        }
        // A parse error also ends the loop above, and without this test a workbook cut short would
        // pass with the sheets found so far.
        if (xml.hasError())
            return Err(kDamaged);
    }
    if (sheetRefs.isEmpty())
        return Err(QStringLiteral("The workbook has no sheets"));

    // Relationships sit in a "_rels" folder beside their owner: "xl/workbook.xml" gives
    // "xl/_rels/workbook.xml.rels".
    const QString relsPart = folder + QStringLiteral("_rels/") + workbookPart.mid(folder.size()) + QStringLiteral(".rels");
    QHash<QString, QString> targets, types;
    if (package.has(relsPart)) {
        auto rels = package.readAll(relsPart);
        if (!rels)
            return Err(rels.error());
        auto read = readRelationships(*rels, relsPart, folder, options, &types);
        if (!read)
            return Err(read.error());
        targets = std::move(*read);
    }
    // The usual names are a fallback for when no relationship names the part. Both parts may be
    // missing: shared text cells then come out empty, and numbers are not shown as dates.
    QString sharedPart = folder + QStringLiteral("sharedStrings.xml");
    QString stylesPart = folder + QStringLiteral("styles.xml");
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        if (it.value().endsWith(QLatin1String("/sharedStrings")))
            sharedPart = targets.value(it.key());
        else if (it.value().endsWith(QLatin1String("/styles")))
            stylesPart = targets.value(it.key());
    }
    if (package.has(sharedPart)) {
        auto shared = readSharedStrings(package, sharedPart, options);
        if (!shared)
            return Err(shared.error());
        info.sharedStrings = std::move(*shared);
    }
    if (package.has(stylesPart)) {
        auto data = package.readAll(stylesPart);
        if (!data)
            return Err(data.error());
        auto styles = readDateStyles(*data, stylesPart, options);
        if (!styles)
            return Err(styles.error());
        info.dateStyles = std::move(*styles);
    }

    // Each sheet its own part: a thousand sheets naming one part would read it a thousand times.
    QHash<QString, QString> sheetOfPart;
    QStringList parts;
    for (const SheetRef& ref : sheetRefs) {
        QString part = targets.value(ref.id);
        if (part.isEmpty())
            part = folder + QStringLiteral("worksheets/sheet%1.xml").arg(parts.size() + 1);
        // Lower case, because the package finds parts without regard to case, and two spellings of
        // a name would otherwise pass as two parts.
        const QString key = part.toLower();
        if (sheetOfPart.contains(key))
            return Err(QStringLiteral("The workbook is damaged: sheets \"%1\" and \"%2\" are one part")
                           .arg(sheetOfPart.value(key).left(31), ref.name.left(31)));
        // Recorded for all sheets before any is read, so a part named twice refuses the file even
        // when only the first sheet is wanted.
        sheetOfPart.insert(key, ref.name);
        parts.append(part);
    }

    Workbook book;
    // Made once and handed to every sheet, so the caps on cells and text hold for the workbook as
    // a whole.
    ReadBudget budget(options.limits);
    for (qsizetype i = 0; i < sheetRefs.size(); ++i) {
        const SheetRef& ref = sheetRefs.at(i);
        const QString& part = parts.at(i);
        WorkbookSheet sheet;
        sheet.name = ref.name;
        // A sheet that is listed without its part refuses the file rather than showing up empty.
        if (!package.has(part))
            return Err(kDamaged);
        if (auto read = readSheet(package, part, info, options, budget, sheet); !read)
            return Err(read.error());
        book.sheets.append(std::move(sheet));
        if (options.firstSheetOnly)
            break;
    }
    return book;
}
} // namespace workbook_reading

Result<Workbook> WorkbookPlugin::readXlsx(const QString& path, const WorkbookReadOptions& options)
{
    // The namespace has to be spelled out: a bare readXlsx would find this method and call itself
    // without end.
    return workbook_reading::readXlsx(path, options);
}
