// A bounded, repeatable fuzz run of the file and JSON readers, run by hand (built with the tests,
// under the sanitizers of the test build):
//
//   quorvel-fuzz-readers [--xlsx N] [--xls N] [--json N] [--seed S] [--keep DIR]
//
// .xlsx: hand-made packages whose sheet and string parts are mutated (bytes, dangerous tokens,
// repeated slices) and sometimes the packed bytes too, read in this process: a fault here stops the
// run with the sanitizer's report. Every workbook read is checked against the caps.
// .xls: hand-made compound files with mutated bytes, each given to the reader program directly (to
// sort its ends: clean, refused, crashed, sanitizer report, hung) and through readWorkbook (which
// must end with a result or the one message). Inputs that crash or hang the reader are kept in DIR.
// JSON: mutated model answers through the models' fromJson.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <random>

#include "core/workbook/bulk_import_result.h"
#include "core/workbook/workbook.h"
#include "features/auth/models/user.h"
#include "support/xls_fixture.h"
#include "support/zip_fixture.h"

namespace {

std::mt19937_64 g_random;

int below(int n)
{
    return n <= 0 ? 0 : int(g_random() % quint64(n));
}

const char* const kXmlTokens[] = {
    " r=\"2147483647\"", " r=\"XFD1048576\"", " r=\"XFE1\"", " r=\"A0\"", " r=\"-5\"", " r=\"1048577\"",
    "<row r=\"2147483647\"/>", "<row/>", "<row r=\"1048576\"/>", "<c r=\"XFD1\"><v>1</v></c>", "<c><v>1</v></c>",
    "<c t=\"s\"><v>99999</v></c>", "<c t=\"s\"><v>-1</v></c>", "<v>1e308</v>", "<v>NaN</v>", "<v>-0</v>",
    "<v>2958466</v>", " s=\"999999\"", " s=\"-1\"", " t=\"d\"", " t=\"b\"", " t=\"inlineStr\"", "<is><t>x</t></is>",
    "<rPh><t>y</t></rPh>", "</row>", "<row>", "<c>", "</c>", "</sheetData>", "<sheetData>", "&amp;", "&#0;",
    "&#xFFFF;", "<![CDATA[x]]>", "<!DOCTYPE x [<!ENTITY a \"aaaaaaaa\">]>", "&a;", "<si/>", "<si><t>z</t></si>",
    "\xC3\x28", "\xF0\x9F\x98\x80", "\x00", "<f>SUM(A1)</f>"};

QByteArray mutateText(QByteArray data)
{
    const int rounds = 1 + below(6);
    for (int i = 0; i < rounds && !data.isEmpty(); ++i) {
        const int at = below(int(data.size()));
        switch (below(5)) {
        case 0:
            data[at] = char(g_random());
            break;
        case 1:
            data.remove(at, 1 + below(16));
            break;
        case 2: {
            const char* token = kXmlTokens[below(int(std::size(kXmlTokens)))];
            data.insert(at, QByteArray(token, token[0] ? int(qstrlen(token)) : 1));
            break;
        }
        case 3: {
            // A slice repeated: long rows, many rows, deep nesting.
            const QByteArray slice = data.mid(at, 1 + below(64));
            data.insert(at, slice.repeated(1 + below(2000)));
            break;
        }
        default:
            data.insert(at, QByteArray(1 + below(8), char(g_random())));
            break;
        }
    }
    return data;
}

QByteArray mutateBytes(QByteArray data, int from)
{
    const int rounds = 1 + below(8);
    for (int i = 0; i < rounds && data.size() > from; ++i) {
        const int at = from + below(int(data.size()) - from);
        switch (below(4)) {
        case 0:
            data[at] = char(g_random());
            break;
        case 1: {
            // A 16- or 32-bit field set to an edge value.
            static const quint32 edges[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF};
            const quint32 v = edges[below(int(std::size(edges)))];
            for (int k = 0; k < (below(2) ? 2 : 4) && at + k < data.size(); ++k)
                data[at + k] = char((v >> (8 * k)) & 0xFF);
            break;
        }
        case 2:
            data.truncate(qMax(from, at));
            break;
        default:
            data.insert(at, QByteArray(1 + below(32), char(g_random())));
            break;
        }
    }
    return data;
}

struct Tally {
    int inputs = 0;
    int accepted = 0;
    QMap<QString, int> refusals;
    int crashes = 0;
    int sanitizerReports = 0;
    int hangs = 0;
    int violations = 0;
};

void print(const char* reader, const Tally& t, qint64 ms)
{
    std::printf("%s: %d inputs in %.1f s; %d read, %d refused; %d crashes, %d sanitizer reports, %d hangs, %d cap "
                "violations\n",
                reader, t.inputs, double(ms) / 1000.0, t.accepted, t.inputs - t.accepted, t.crashes,
                t.sanitizerReports, t.hangs, t.violations);
    for (auto it = t.refusals.cbegin(); it != t.refusals.cend(); ++it)
        std::printf("    %6d  %s\n", it.value(), qPrintable(it.key()));
    std::fflush(stdout);
}

// What a read returned must stay within the caps it was given.
bool withinCaps(const Workbook& book, const WorkbookReadOptions& options)
{
    for (const WorkbookSheet& sheet : book.sheets) {
        qint64 cells = 0;
        if (sheet.rows.size() > 1048576 || (options.maxRows > 0 && sheet.rows.size() > options.maxRows))
            return false;
        for (const WorkbookRow& row : sheet.rows) {
            if (row.size() > options.limits.maxColumns)
                return false;
            cells += row.size();
        }
        if (cells > options.limits.maxCells)
            return false;
    }
    return true;
}

WorkbookReadOptions someOptions()
{
    WorkbookReadOptions options;
    options.maxRows = below(2) ? 0 : 101;
    options.firstSheetOnly = below(2);
    options.limits.xlsTimeoutMs = 20000;
    return options;
}

void take(Tally& tally, const Result<Workbook>& book, const WorkbookReadOptions& options)
{
    ++tally.inputs;
    if (book) {
        ++tally.accepted;
        if (!withinCaps(*book, options))
            ++tally.violations;
    } else {
        QString reason = book.error();
        // "row 123 is outside" and the like, grouped.
        reason.replace(QRegularExpression(QStringLiteral("(row|cell) \\S+ is")), QStringLiteral("\\1 … is"));
        ++tally.refusals[reason];
    }
}

void fuzzXlsx(int count, const QTemporaryDir& dir)
{
    const QList<QByteArray> sheets = {
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Kopi</t></is></c><c r=\"B2\" s=\"1\"><v>46096.5</v></c></row>"
        "<row r=\"3\"><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#DIV/0!</v></c><c t=\"d\"><v>2026-03-15T08:30:00</v></c>"
        "<c t=\"str\"><f>A1</f><v>x</v></c></row></sheetData></worksheet>",
        "<worksheet><sheetData><row><c><v>1</v></c><c><v>2.5</v></c></row><row><c r=\"XFD2\"><v>3</v></c></row>"
        "</sheetData></worksheet>",
    };
    const QByteArray shared = "<sst><si><t>name</t></si><si><r><t>pr</t></r><r><t>ice</t></r><rPh><t>p</t></rPh></si></sst>";
    const QByteArray styles = "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
                              "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";
    const QString file = dir.filePath(QStringLiteral("fuzz.xlsx"));
    Tally tally;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        QList<ZipPart> parts = minimalWorkbookParts(mutateText(sheets.at(below(int(sheets.size())))),
                                                    below(3) ? mutateText(shared) : shared);
        parts.append({QStringLiteral("xl/styles.xml"), below(3) ? styles : mutateText(styles)});
        for (ZipPart& p : parts)
            p.deflate = below(4) != 0;
        QByteArray bytes = buildZip(parts);
        if (below(10) == 0)
            bytes = mutateBytes(bytes, 0);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file));
        out.close();
        const WorkbookReadOptions options = someOptions();
        take(tally, readWorkbook(file, options), options);
    }
    print("xlsx (in this process)", tally, timer.elapsed());
}

void fuzzXls(int count, const QTemporaryDir& dir, const QString& keep)
{
    using namespace xls_fixture;
    const QList<QByteArray> seeds = {
        xlsFile(QStringLiteral("Produk"), {{0, 0, QStringLiteral("name")}, {0, 1, QStringLiteral("price")},
                                           {1, 0, QStringLiteral("Kopi")}, {1, 1, 25000.5}, {2, 3, -1.0}}),
        xlsFile(QStringLiteral("S"), {{0, 0, 1.0}, {200, 255, QStringLiteral("far")}, {65535, 0, 2.0}}),
    };
    const QString file = dir.filePath(QStringLiteral("fuzz.xls"));
    Tally direct, app;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        const QByteArray bytes = mutateBytes(seeds.at(below(int(seeds.size()))), below(4) == 0 ? 0 : 1536);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file));
        out.close();

        QProcess child;
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(xlsReaderProgram(), {QStringLiteral("--max-rows"), QStringLiteral("101"), QStringLiteral("--"), file});
        ++direct.inputs;
        QString kept;
        if (!child.waitForFinished(20000)) {
            child.kill();
            child.waitForFinished();
            ++direct.hangs;
            kept = QStringLiteral("hang");
        } else {
            const QByteArray err = child.readAllStandardError();
            if (err.contains("Sanitizer") || err.contains("runtime error")) {
                ++direct.sanitizerReports;
                kept = QStringLiteral("sanitizer");
            } else if (child.exitStatus() == QProcess::CrashExit) {
                ++direct.crashes;
                kept = QStringLiteral("crash");
            } else if (child.exitCode() == 0) {
                ++direct.accepted;
            } else {
                ++direct.refusals[QStringLiteral("exit code %1").arg(child.exitCode())];
            }
        }
        if (!kept.isEmpty() && !keep.isEmpty()) {
            QDir().mkpath(keep);
            QFile::copy(file, QDir(keep).filePath(QStringLiteral("%1-%2.xls").arg(kept).arg(i)));
        }

        const WorkbookReadOptions options = someOptions();
        const Result<Workbook> book = readWorkbook(file, options);
        take(app, book, options);
    }
    print("xls reader program, run directly", direct, timer.elapsed());
    print("xls through readWorkbook (this process)", app, timer.elapsed());
}

void fuzzJson(int count)
{
    const QList<QByteArray> seeds = {
        R"({"id":7,"username":"kasir","full_name":"Kasir","email":"k@x.id","role":"cashier","store_id":1,)"
        R"("branch_id":2,"employee_detail":{"account_number":"88","identity_number":"32"},"terms_accepted_at":null})",
        R"({"success_count":3,"error_count":1,"errors":["Row 2: phone is required",{"row":3}]})",
    };
    Tally tally;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        const QByteArray text = mutateText(seeds.at(below(int(seeds.size()))));
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        ++tally.inputs;
        if (!doc.isObject()) {
            ++tally.refusals[QStringLiteral("not a JSON object")];
            continue;
        }
        const auto user = User::fromJson(doc.object());
        (void)BulkImportResult::fromJson(doc.object());
        if (user)
            ++tally.accepted;
        else
            ++tally.refusals[QStringLiteral("not a user")];
    }
    print("json models (in this process)", tally, timer.elapsed());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int xlsx = 20000, xls = 1000, json = 200000;
    quint64 seed = 50;
    QString keep;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& name = args.at(i);
        const QString& value = args.at(i + 1);
        if (name == QLatin1String("--xlsx"))
            xlsx = value.toInt();
        else if (name == QLatin1String("--xls"))
            xls = value.toInt();
        else if (name == QLatin1String("--json"))
            json = value.toInt();
        else if (name == QLatin1String("--seed"))
            seed = value.toULongLong();
        else if (name == QLatin1String("--keep"))
            keep = value;
    }
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
    QTemporaryDir dir;
    std::printf("seed %llu, reader %s\n", (unsigned long long)seed, qPrintable(xlsReaderProgram()));
    g_random.seed(seed);
    fuzzXlsx(xlsx, dir);
    g_random.seed(seed);
    fuzzXls(xls, dir, keep);
    g_random.seed(seed);
    fuzzJson(json);
    return 0;
}
