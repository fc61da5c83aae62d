// .xlsx through libzip and QXmlStreamReader, .xls through libfreexl in a child process (a crash
// or hang of the library costs the read, not the app). Every size cap is checked against the
// package's directory before a byte is unpacked, and again while unpacking, since a part may claim
// a smaller size than it inflates to; cells are counted as they are stored.

#include "core/workbook/workbook.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

const QString kWorkbookReadCancelled = QStringLiteral("Reading the file was cancelled");
const QString kXlsUnreadable = QStringLiteral("This .xls file could not be read; save it as .xlsx and try again.");

QString xlsReaderProgram()
{
    const QString configured = qEnvironmentVariable("QUORVEL_XLS_READER");
    if (!configured.isEmpty())
        return configured;
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
#ifdef Q_OS_WIN
    return QDir(dir).filePath(QStringLiteral("quorvel-xls-reader.exe"));
#else
    return QDir(dir).filePath(QStringLiteral("quorvel-xls-reader"));
#endif
}

namespace workbook_reading {

const QString kNotWorkbook = QStringLiteral("The file is not an Excel workbook (.xlsx or .xls)");
const QString kDamaged = QStringLiteral("The workbook is damaged");
constexpr int kMaxColumns = 16384;     // XFD
constexpr int kMaxSheetRows = 1048576;
constexpr qint64 kChunk = 64 * 1024;
// Excel's own ceilings; more entries than these in a styles part are not read.
constexpr int kMaxStyleEntries = 65536;

// 1000000 -> "1,000,000"
QString grouped(qint64 n)
{
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString tooManyCells(qint64 cap)
{
    return QStringLiteral("The sheet holds more than %1 cells, the most one import reads; split it into smaller files")
        .arg(grouped(cap));
}

QString rowOutside(const QString& row)
{
    return QStringLiteral("The workbook is damaged: row %1 is outside the sheet (rows 1 to %2)")
        .arg(row, grouped(kMaxSheetRows));
}

QString cellOutside(const QString& ref)
{
    return QStringLiteral("The workbook is damaged: cell %1 is outside the sheet (columns A to XFD, rows 1 to %2)")
        .arg(ref, grouped(kMaxSheetRows));
}

bool cancelled(const WorkbookReadOptions& options)
{
    return options.cancel && options.cancel->load(std::memory_order_relaxed);
}

void reportProgress(const WorkbookReadOptions& options, int percent)
{
    if (options.progress)
        options.progress(qBound(0, percent, 100));
}

QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / (1024.0 * 1024.0), 'g', 3));
    if (bytes >= 1024)
        return QStringLiteral("%1 KB").arg(QString::number(double(bytes) / 1024.0, 'g', 3));
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString tooLarge(qint64 cap)
{
    return QStringLiteral("The workbook is too large when unpacked (over %1)").arg(sizeText(cap));
}

// ---- Package access

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

class Package {
public:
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
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(m_zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
                return Err(kDamaged);
            if (st.size > zip_uint64_t(m_limits.maxEntrySize))
                return Err(tooLarge(m_limits.maxEntrySize));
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
        Stream(Package* package, zip_file_t* file) : m_package(package), m_file(file) {}
        // Empty at the end of the part.
        Result<QByteArray> next()
        {
            if (cancelled(m_package->m_options))
                return Err(kWorkbookReadCancelled);
            QByteArray chunk(kChunk, Qt::Uninitialized);
            const zip_int64_t n = zip_fread(m_file.get(), chunk.data(), zip_uint64_t(chunk.size()));
            if (n < 0)
                return Err(kDamaged);
            chunk.truncate(qsizetype(n));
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
        return std::make_unique<Stream>(this, file);
    }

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
        return zip_name_locate(m_zip.get(), name.toUtf8().constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    }

    std::unique_ptr<zip_t, ZipCloser> m_zip;
    WorkbookLimits m_limits;
    const WorkbookReadOptions& m_options;
    qint64 m_unpacked = 0;
};

// ---- Small XML parts, read whole

QString attribute(const QXmlStreamReader& xml, QLatin1StringView name)
{
    return xml.attributes().value(name).toString();
}

// The relationship id attribute, whatever its namespace prefix (transitional or strict).
QString relationshipId(const QXmlStreamReader& xml)
{
    for (const QXmlStreamAttribute& a : xml.attributes())
        if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
            return a.value().toString();
    return QString();
}

// Relationship id -> part name, resolved against the folder of the part that owns them.
QHash<QString, QString> readRelationships(const QByteArray& data, const QString& baseFolder,
                                          QHash<QString, QString>* types = nullptr)
{
    QHash<QString, QString> out;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Relationship"))
            continue;
        if (attribute(xml, QLatin1StringView("TargetMode")) == QLatin1String("External"))
            continue;
        const QString id = attribute(xml, QLatin1StringView("Id"));
        QString target = attribute(xml, QLatin1StringView("Target"));
        target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : baseFolder + target;
        out.insert(id, QDir::cleanPath(target));
        if (types)
            types->insert(id, attribute(xml, QLatin1StringView("Type")));
    }
    return out;
}

QStringList readSharedStrings(const QByteArray& data, qint64 maxCount, QString* error)
{
    QStringList out;
    QXmlStreamReader xml(data);
    QString current;
    bool inItem = false, inText = false;
    int phonetic = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (xml.name() == QLatin1String("rPh")) {
                ++phonetic;
            } else if (xml.name() == QLatin1String("t") && inItem && phonetic == 0) {
                inText = true;
            }
            break;
        case QXmlStreamReader::Characters:
            if (inText)
                current += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == QLatin1String("si")) {
                // Each "<si/>" is a few bytes and a whole string: counted, not only measured.
                if (out.size() >= maxCount) {
                    *error = QStringLiteral("The workbook holds more than %1 texts, the most one import reads")
                                 .arg(grouped(maxCount));
                    return {};
                }
                out.append(current);
                inItem = false;
            } else if (xml.name() == QLatin1String("rPh")) {
                --phonetic;
            } else if (xml.name() == QLatin1String("t")) {
                inText = false;
            }
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        *error = kDamaged;
    return out;
}

bool isDateFormatCode(QString code)
{
    // Literal text and bracketed parts ([Red], [$Rp-421]) say nothing about dates.
    static const QRegularExpression literals(QStringLiteral(R"("[^"]*"|\[[^\]]*\]|\\.|_.|\*.)"));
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
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Which cell styles (indexes into cellXfs) show a date.
QSet<int> readDateStyles(const QByteArray& data)
{
    QHash<int, bool> customFormats;
    QSet<int> out;
    QXmlStreamReader xml(data);
    bool inCellXfs = false;
    int xfIndex = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("numFmt")) {
                if (customFormats.size() < kMaxStyleEntries)
                    customFormats.insert(attribute(xml, QLatin1StringView("numFmtId")).toInt(), isDateFormatCode(attribute(xml, QLatin1StringView("formatCode"))));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf") && xfIndex < kMaxStyleEntries) {
                const int id = attribute(xml, QLatin1StringView("numFmtId")).toInt();
                const bool date = customFormats.contains(id) ? customFormats.value(id) : isBuiltInDateFormat(id);
                if (date)
                    out.insert(xfIndex);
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

struct WorkbookInfo {
    QStringList sharedStrings;
    QSet<int> dateStyles;
    bool date1904 = false;
};

WorkbookCell makeCell(const WorkbookInfo& info, const QString& type, int style, const QString& value,
                      const QString& inlineText, bool hasInline)
{
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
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
        return WorkbookCell::date(QDateTime(d.date(), d.time()));
    }
    // A number, or a formula without a saved result (nothing to show).
    if (value.trimmed().isEmpty())
        return WorkbookCell();
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok)
        return WorkbookCell::text(value);
    if (info.dateStyles.contains(style))
        if (const auto d = dateFromSerial(number, info.date1904))
            return WorkbookCell::date(*d);
    return WorkbookCell::number(number);
}

// Streams one worksheet part: cells are built for the first maxRows rows; the rest is only scanned
// to count the rows that hold something. Rows and cells outside the sheet's limits refuse the
// file; the cells stored are counted against the cap.
VoidResult readSheet(Package& package, const QString& part, const WorkbookInfo& info,
                     const WorkbookReadOptions& options, WorkbookSheet& sheet)
{
    const int maxRows = options.maxRows;
    const int maxColumns = qBound(1, options.limits.maxColumns, kMaxColumns);
    const qint64 partSize = qMax<qint64>(1, package.claimedSize(part));
    qint64 cells = 0;
    int lastPercent = -1;
    auto opened = package.open(part);
    if (!opened)
        return Err(opened.error());
    Package::Stream& stream = **opened;

    QXmlStreamReader xml;
    bool inSheetData = false, inValue = false, inText = false, inInline = false, counting = false;
    bool rowHasValue = false, hasInline = false;
    int phonetic = 0;
    int rowIndex = 0, column = -1, nextColumn = 0, style = 0;
    QString type, value, inlineText;
    WorkbookRow* row = nullptr;
    bool finished = false;

    auto feed = [&]() -> Result<bool> {
        auto chunk = stream.next();
        if (!chunk)
            return Err(chunk.error());
        if (chunk->isEmpty())
            return false;
        xml.addData(*chunk);
        const int percent = int(qMin<qint64>(99, stream.bytesRead() * 100 / partSize));
        if (percent != lastPercent) {
            lastPercent = percent;
            reportProgress(options, percent);
        }
        return true;
    };
    if (auto first = feed(); !first)
        return Err(first.error());

    while (!finished) {
        const auto token = xml.readNext();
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
                break;
            } else if (name == QLatin1String("row")) {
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
                counting = (maxRows > 0 && rowIndex > maxRows) || rowIndex > kMaxSheetRows;
                row = nullptr;
                if (!counting) {
                    while (sheet.rows.size() < rowIndex)
                        sheet.rows.append(WorkbookRow());
                    row = &sheet.rows.last();
                }
            } else if (name == QLatin1String("c")) {
                const QString ref = attribute(xml, QLatin1StringView("r"));
                column = ref.isEmpty() ? nextColumn : columnOfReference(ref);
                if (column < 0 || column >= kMaxColumns)
                    return Err(cellOutside(ref.isEmpty() ? columnLetters(column) + QString::number(rowIndex) : ref.left(20)));
                type = attribute(xml, QLatin1StringView("t"));
                style = attribute(xml, QLatin1StringView("s")).toInt();
                value.clear();
                inlineText.clear();
                hasInline = false;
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
            if (inValue)
                value += xml.text();
            else if (inText)
                inlineText += xml.text();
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
                    if (!value.trimmed().isEmpty() || !inlineText.isEmpty())
                        rowHasValue = true;
                } else if (row && column < maxColumns) {
                    WorkbookCell cell = makeCell(info, type, style, value, inlineText, hasInline);
                    // A formatted cell without a value widens nothing.
                    if (cell.type() != WorkbookCell::Type::Empty) {
                        if (row->size() <= column) {
                            cells += column + 1 - row->size();
                            if (cells > options.limits.maxCells)
                                return Err(tooManyCells(options.limits.maxCells));
                            row->resize(column + 1);
                        }
                        (*row)[column] = std::move(cell);
                    }
                }
                nextColumn = column + 1;
            } else if (name == QLatin1String("row")) {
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
    reportProgress(options, 100);
    return {};
}

Result<Workbook> readXlsx(const QString& path, const WorkbookReadOptions& options)
{
    int error = 0;
    zip_t* raw = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!raw)
        return Err(kNotWorkbook);
    Package package(raw, options);
    if (auto checked = package.checkDirectory(); !checked)
        return Err(checked.error());

    // The main part, as the package's relationships name it.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (package.has(QStringLiteral("_rels/.rels"))) {
        auto rels = package.readAll(QStringLiteral("_rels/.rels"));
        if (!rels)
            return Err(rels.error());
        QHash<QString, QString> types;
        const auto targets = readRelationships(*rels, QString(), &types);
        for (auto it = types.cbegin(); it != types.cend(); ++it)
            if (it.value().endsWith(QLatin1String("/officeDocument")))
                workbookPart = targets.value(it.key());
    }
    if (!package.has(workbookPart))
        return Err(kNotWorkbook);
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
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const QString v = attribute(xml, QLatin1StringView("date1904"));
                info.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                sheetRefs.append({attribute(xml, QLatin1StringView("name")), relationshipId(xml)});
            }
        }
        if (xml.hasError())
            return Err(kDamaged);
    }
    if (sheetRefs.isEmpty())
        return Err(QStringLiteral("The workbook has no sheets"));

    const QString relsPart = folder + QStringLiteral("_rels/") + workbookPart.mid(folder.size()) + QStringLiteral(".rels");
    QHash<QString, QString> targets, types;
    if (package.has(relsPart)) {
        auto rels = package.readAll(relsPart);
        if (!rels)
            return Err(rels.error());
        targets = readRelationships(*rels, folder, &types);
    }
    QString sharedPart = folder + QStringLiteral("sharedStrings.xml");
    QString stylesPart = folder + QStringLiteral("styles.xml");
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        if (it.value().endsWith(QLatin1String("/sharedStrings")))
            sharedPart = targets.value(it.key());
        else if (it.value().endsWith(QLatin1String("/styles")))
            stylesPart = targets.value(it.key());
    }
    if (package.has(sharedPart)) {
        auto data = package.readAll(sharedPart);
        if (!data)
            return Err(data.error());
        QString problem;
        info.sharedStrings = readSharedStrings(*data, options.limits.maxCells, &problem);
        if (!problem.isEmpty())
            return Err(problem);
    }
    if (package.has(stylesPart)) {
        auto data = package.readAll(stylesPart);
        if (!data)
            return Err(data.error());
        info.dateStyles = readDateStyles(*data);
    }

    Workbook book;
    for (const SheetRef& ref : sheetRefs) {
        QString part = targets.value(ref.id);
        if (part.isEmpty())
            part = folder + QStringLiteral("worksheets/sheet%1.xml").arg(book.sheets.size() + 1);
        WorkbookSheet sheet;
        sheet.name = ref.name;
        if (!package.has(part))
            return Err(kDamaged);
        if (auto read = readSheet(package, part, info, options, sheet); !read)
            return Err(read.error());
        book.sheets.append(std::move(sheet));
        if (options.firstSheetOnly)
            break;
    }
    return book;
}

// ---- Old binary workbooks, read by quorvel-xls-reader
//
// The child prints one JSON object a line: {"sheet": name}, then {"row": r, "cells": [[column,
// type, value], ...]} for rows with content (type "n" number, "s" text, "d" date text), then
// {"left_out": n}; {"refused": "cells"} when a sheet is over the cell cap; {"end": true} last. A
// read that does not reach "end" (a crash, a hang, a kill) is unreadable, whatever came before.

constexpr qint64 kMaxXlsLine = 16 * 1024 * 1024;

WorkbookCell xlsCell(const QJsonArray& cell)
{
    const QString type = cell.at(1).toString();
    const QJsonValue value = cell.at(2);
    if (type == QLatin1String("n") && value.isDouble())
        return WorkbookCell::number(value.toDouble());
    if (type == QLatin1String("s"))
        return WorkbookCell::text(value.toString());
    if (type == QLatin1String("d")) {
        const QString text = value.toString();
        QDateTime d = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!d.isValid())
            d = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
        return d.isValid() ? WorkbookCell::date(d) : WorkbookCell::text(text);
    }
    return WorkbookCell();
}

// Takes one line of the child's output into the workbook; false when the line makes no sense.
// Rows and columns are checked again here: the child's library read a hostile file.
Result<bool> takeXlsLine(const QByteArray& line, const WorkbookReadOptions& options, Workbook& book, qint64& cells,
                         bool& ended)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    if (o.contains(QLatin1String("end"))) {
        ended = true;
        return true;
    }
    if (o.contains(QLatin1String("refused")))
        return Err(tooManyCells(options.limits.maxCells));
    if (o.contains(QLatin1String("sheet"))) {
        if (options.firstSheetOnly && !book.sheets.isEmpty())
            return false;
        WorkbookSheet sheet;
        sheet.name = o.value(QLatin1String("sheet")).toString();
        book.sheets.append(sheet);
        cells = 0;
        return true;
    }
    if (book.sheets.isEmpty())
        return false;
    WorkbookSheet& sheet = book.sheets.last();
    if (o.contains(QLatin1String("left_out"))) {
        sheet.rowsLeftOut = qMax(0, o.value(QLatin1String("left_out")).toInt());
        return true;
    }
    const qint64 r = o.value(QLatin1String("row")).toInteger(-1);
    if (r < 0 || r >= kMaxSheetRows || r < sheet.rows.size() || (options.maxRows > 0 && r >= options.maxRows))
        return false;
    while (sheet.rows.size() <= r)
        sheet.rows.append(WorkbookRow());
    WorkbookRow& row = sheet.rows.last();
    const int maxColumns = qBound(1, options.limits.maxColumns, kMaxColumns);
    for (const QJsonValue& v : o.value(QLatin1String("cells")).toArray()) {
        const QJsonArray cell = v.toArray();
        const qint64 c = cell.at(0).toInteger(-1);
        if (c < 0 || c >= kMaxColumns)
            return false;
        if (c >= maxColumns)
            continue;
        if (row.size() <= c) {
            cells += c + 1 - row.size();
            if (cells > options.limits.maxCells)
                return Err(tooManyCells(options.limits.maxCells));
            row.resize(c + 1);
        }
        row[c] = xlsCell(cell);
    }
    return true;
}

Result<Workbook> readXls(const QString& path, const WorkbookReadOptions& options)
{
    const QString program = xlsReaderProgram();
    if (!QFileInfo(program).isExecutable()) {
        qWarning().noquote() << "The .xls reader is missing:" << program;
        return Err(kXlsUnreadable);
    }
    QStringList arguments{QStringLiteral("--max-rows"), QString::number(qMax(0, options.maxRows)),
                          QStringLiteral("--max-columns"), QString::number(options.limits.maxColumns),
                          QStringLiteral("--max-cells"), QString::number(options.limits.maxCells)};
    if (options.firstSheetOnly)
        arguments << QStringLiteral("--first-sheet");
    arguments << QStringLiteral("--") << path;

    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.setStandardInputFile(QProcess::nullDevice());
    child.start(program, arguments, QIODevice::ReadOnly);
    if (!child.waitForStarted(10000)) {
        qWarning().noquote() << "The .xls reader did not start:" << child.errorString();
        return Err(kXlsUnreadable);
    }
    // Whatever happens below, the child is gone when this returns.
    auto stop = [&child] {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
    };
    const QDeadlineTimer deadline(qMax(1, options.limits.xlsTimeoutMs));
    Workbook book;
    qint64 cells = 0;
    bool ended = false;
    QByteArray pending;
    auto takeAvailable = [&]() -> Result<bool> {
        pending += child.readAllStandardOutput();
        for (;;) {
            const qsizetype newline = pending.indexOf('\n');
            if (newline < 0)
                break;
            const QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            if (ended)
                return false;
            auto taken = takeXlsLine(line, options, book, cells, ended);
            if (!taken || !*taken)
                return taken;
        }
        return pending.size() <= kMaxXlsLine;
    };
    for (;;) {
        if (cancelled(options)) {
            stop();
            return Err(kWorkbookReadCancelled);
        }
        if (deadline.hasExpired()) {
            qWarning().noquote() << "The .xls reader took too long and was stopped";
            stop();
            return Err(kXlsUnreadable);
        }
        const bool finished = child.state() == QProcess::NotRunning || child.waitForFinished(50);
        auto taken = takeAvailable();
        if (!taken) {
            stop();
            return Err(taken.error());
        }
        if (!*taken) {
            stop();
            return Err(kXlsUnreadable);
        }
        if (finished)
            break;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !ended || !pending.isEmpty()) {
        qWarning().noquote() << "The .xls reader failed:"
                             << (child.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                           : QStringLiteral("exit code %1").arg(child.exitCode()));
        return Err(kXlsUnreadable);
    }
    if (book.sheets.isEmpty())
        return Err(QStringLiteral("The workbook has no sheets"));
    reportProgress(options, 100);
    return book;
}

} // namespace workbook_reading

Result<Workbook> readWorkbook(const QString& path, const WorkbookReadOptions& options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Err(QStringLiteral("Cannot open the file: %1").arg(file.errorString()));
    namespace r = workbook_reading;
    if (file.size() > options.limits.maxFileSize)
        return Err(QStringLiteral("The file is too large (over %1)").arg(r::sizeText(options.limits.maxFileSize)));
    const QByteArray head = file.read(8);
    file.close();
    // Told apart by content: a renamed text file or picture is not read as a workbook.
    if (head.startsWith(QByteArrayLiteral("PK\x03\x04")))
        return r::readXlsx(path, options);
    if (head == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return r::readXls(path, options);
    return Err(r::kNotWorkbook);
}
