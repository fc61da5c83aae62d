/*
 * Checks cells and date serials as values, .xlsx files written and read, .xls files read through a
 * separate reader program, and CSV encoding. A typical test writes bytes, built by hand or by the
 * support fixtures, into one shared temporary directory, calls readWorkbook with chosen limits and
 * compares the cells or the exact refusal text. Tests that swap the reader program do so through
 * the QUORVEL_XLS_READER environment variable, which holds for the whole process and so must be
 * put back before later tests run. The plug-in test depends on its place in the order of the
 * slots, as it needs the workbook plug-in still unloaded.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <QElapsedTimer>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "core/modules/app_modules.h"
#include "core/workbook/csv_writer.h"
#include "core/workbook/workbook.h"
#include "core/workbook/workbook_writer.h"
#include "support/amplification_files.h"
#include "support/python_workbook.h"
#include "support/xls_fixture.h"
#include "support/zip_fixture.h"

#include <QFileInfo>
#include <QProcess>

// The data functions pass these types through QTest's tables, which store values by meta type for
// QFETCH to take out again.
Q_DECLARE_METATYPE(WorkbookLimits)
Q_DECLARE_METATYPE(WorkbookCell)
Q_DECLARE_METATYPE(std::optional<double>)

class TestWorkbook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other tests. They write their files into m_dir, so a directory that
    // could not be made ends the run here with one clear failure.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // Qt Test runs the slots in the order they are declared, so this one stays ahead of the
    // others: a test that used the plug-in earlier on the main thread would leave nothing for the
    // worker to load first.
    void moduleFirstLoadedByAWorkerStaysWithTheApp();
    void dateSerials_data();
    void dateSerials();
    void cellText_data();
    void cellText();
    void openpyxlReadsOurWorkbook();
    void readsOpenpyxlWorkbook();
    void readsHandMadeParts();
    void refusals_data();
    void refusals();
    void textAmplificationIsRefused_data();
    void textAmplificationIsRefused();
    void textUpToTheCapsIsRead();
    void rowCapCountsTheRest();
    void wideRowsStayWithinBounds();
    void cancelledRead();
    void cancelWhileSharedTextsAreRead();
    void readsXlsThroughTheChild();
    void xlsReaderFailures_data();
    void xlsReaderFailures();
    void xlsLinesAreCountedAsTheyAreTaken();
    void xlsReaderRefusesBeforeItPrints_data();
    void xlsReaderRefusesBeforeItPrints();
    void aFileTheLibraryMayLoopOnEndsWithinTheLimit();
    void csv_data();
    void csv();

private:
    // The tests share one directory, so two tests that use the same name would write over each
    // other's file. Data rows of one test do reuse a name, each row writing its own bytes before
    // it reads.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Removes the directory and the files in it when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestWorkbook::dateSerials_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("expected");
    // Serial 1 is 1 January 1900 and serial 61 is 1 March: 60 apart as serials but 59 days apart
    // in the calendar, because serial 60 stands for a 29 February that 1900 did not have. The rows
    // on both sides of it, 59 and 61, pin down where the shift by one day begins.
    QTest::newRow("first day") << 1.0 << false << "1900-01-01T00:00:00";
    QTest::newRow("before the leap bug") << 59.0 << false << "1900-02-28T00:00:00";
    QTest::newRow("after the leap bug") << 61.0 << false << "1900-03-01T00:00:00";
    // The whole part counts days and the fraction is the share of a day: 46096 is midnight, and
    // the .75 of the next row adds 18 of 24 hours.
    QTest::newRow("modern") << 46096.0 << false << "2026-03-15T00:00:00";
    QTest::newRow("with time") << 46096.75 << false << "2026-03-15T18:00:00";
    // 59.9999 seconds past midnight, divided by the 86,400 seconds of a day. Cutting off the
    // fraction would give 00:00:59; the nearest second carries into the minute and gives 00:01:00.
    QTest::newRow("rounded second") << 46096.0 + 59.9999 / 86400.0 << false << "2026-03-15T00:01:00";
    // In the 1904 system serial 0 is a real date, its first day, so zero must not be treated as a
    // missing value.
    QTest::newRow("1904 system") << 0.0 << true << "1904-01-01T00:00:00";
    QTest::newRow("negative") << -1.0 << false << "";
}

// A serial that yields no date is compared as an empty string, which is what the negative row
// expects.
void TestWorkbook::dateSerials()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QString, expected);
    const auto d = dateFromSerial(serial, date1904);
    QCOMPARE(d ? d->toString(Qt::ISODate) : QString(), expected);
}

void TestWorkbook::cellText_data()
{
    QTest::addColumn<WorkbookCell>("cell");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("amount");
    // A whole number is shown without a decimal part, 25000 and not 25000.0, so that a code or
    // price typed as a number reads as it was typed.
    QTest::newRow("whole number") << WorkbookCell::number(25000) << "25000" << std::optional<double>(25000);
    QTest::newRow("decimal number") << WorkbookCell::number(1250.5) << "1250.5" << std::optional<double>(1250.5);
    // The dot in "Rp 25.000" groups thousands, so the amount is 25000 and not 25, while toText
    // gives the text back unchanged.
    QTest::newRow("rupiah text") << WorkbookCell::text("Rp 25.000") << "Rp 25.000" << std::optional<double>(25000);
    // A truth value has a text but no amount: FALSE must not turn into 0.
    QTest::newRow("truth") << WorkbookCell::boolean(false) << "FALSE" << std::optional<double>();
    // A date at midnight is written without its time.
    QTest::newRow("date") << WorkbookCell::date(QDateTime(QDate(2026, 3, 15), QTime(0, 0))) << "2026-03-15"
                          << std::optional<double>();
    QTest::newRow("empty") << WorkbookCell() << "" << std::optional<double>();
}

void TestWorkbook::cellText()
{
    QFETCH(WorkbookCell, cell);
    QFETCH(QString, text);
    QFETCH(std::optional<double>, amount);
    QCOMPARE(cell.toText(), text);
    // Comparing the optionals tells a cell without an amount from a cell whose amount is 0.
    QCOMPARE(cell.toAmount(), amount);
}

// Checks the writer against an independent reader: the file is written here, openpyxl loads it and
// prints what it sees as JSON, and the JSON is compared cell by cell. A mistake that our own
// writer and reader shared would go unseen in a round trip through readWorkbook. Where openpyxl is
// not installed the test is skipped, not failed.
void TestWorkbook::openpyxlReadsOurWorkbook()
{
    if (!openpyxlAvailable())
        QSKIP("python3-openpyxl is not installed");
    WorkbookSheet first{QStringLiteral("Produk"), {}, 0};
    // The quotes and comma in the product name must come through as plain characters. The last row
    // begins with an empty cell, which has to keep its place: openpyxl must see null in column A
    // and -3 in column B.
    first.rows = {
        {WorkbookCell::text("name"), WorkbookCell::text("price"), WorkbookCell::text("on"), WorkbookCell::text("day")},
        {WorkbookCell::text("Kopi \"Tubruk\", panas"), WorkbookCell::number(1250.5), WorkbookCell::boolean(true),
         WorkbookCell::date(QDateTime(QDate(2026, 3, 15), QTime(0, 0)))},
        {WorkbookCell(), WorkbookCell::number(-3), WorkbookCell::boolean(false),
         WorkbookCell::date(QDateTime(QDate(2026, 3, 15), QTime(8, 30)))},
    };
    const WorkbookSheet second{QStringLiteral("Catatan"), {{WorkbookCell::text("é ü 日本")}}, 0};
    const QString file = path(QStringLiteral("ours.xlsx"));
    const VoidResult written = writeWorkbook(file, {first, second});
    QVERIFY2(bool(written), written ? "" : qPrintable(written.error()));

    // JSON has no date type, so the script turns a value that offers isoformat into text first; a
    // cell dated 15 March 2026 at 8:30 arrives as "2026-03-15T08:30:00".
    const PythonRun run = runPython(QStringLiteral(R"PY(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "rows": []}
for row in wb[wb.sheetnames[0]].iter_rows(values_only=True):
    out["rows"].append([v.isoformat() if hasattr(v, "isoformat") else v for v in row])
out["second"] = wb[wb.sheetnames[1]]["A1"].value
print(json.dumps(out))
)PY"), {file});
    QVERIFY2(run.ok, run.err.constData());
    const QJsonObject o = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(o.value("sheets").toArray(), QJsonArray({"Produk", "Catatan"}));
    const QJsonArray rows = o.value("rows").toArray();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).toArray(), QJsonArray({"name", "price", "on", "day"}));
    QCOMPARE(rows.at(1).toArray(), QJsonArray({"Kopi \"Tubruk\", panas", 1250.5, true, "2026-03-15T00:00:00"}));
    QCOMPARE(rows.at(2).toArray(), QJsonArray({QJsonValue::Null, -3, false, "2026-03-15T08:30:00"}));
    QCOMPARE(o.value("second").toString(), QStringLiteral("é ü 日本"));
}

// The opposite direction: openpyxl writes the file from the shared script and readWorkbook reads
// it. The row and column numbers below are tied to that script, so a change to its cells has to be
// followed here.
void TestWorkbook::readsOpenpyxlWorkbook()
{
    if (!openpyxlAvailable())
        QSKIP("python3-openpyxl is not installed");
    const QString file = path(QStringLiteral("theirs.xlsx"));
    const PythonRun run = runPython(QString::fromUtf8(kOpenpyxlProductsScript), {file});
    QVERIFY2(run.ok, run.err.constData());

    const Result<Workbook> book = readWorkbook(file);
    QVERIFY2(bool(book), book ? "" : qPrintable(book.error()));
    QCOMPARE(book->sheets.size(), 1);
    const WorkbookSheet& sheet = book->sheets.first();
    QCOMPARE(sheet.name, QStringLiteral("Produk"));
    QCOMPARE(sheet.rows.size(), 6);
    // Spaces around a header are kept by the read; trimming is left to whoever uses the cell.
    QCOMPARE(sheet.rows.at(0).at(1).toText(), QStringLiteral(" SKU "));
    // The formula reads as its saved result, the date as a date.
    QCOMPARE(sheet.rows.at(1).at(2), WorkbookCell::number(25000));
    QCOMPARE(sheet.rows.at(1).at(4).type(), WorkbookCell::Type::Date);
    QCOMPARE(sheet.rows.at(1).at(4).toText(), QStringLiteral("2026-03-15"));
    // Digits stored as text stay a text cell. Reading them as a number is the work of toAmount, so
    // the cell's type still tells how the file stored it.
    QCOMPARE(sheet.rows.at(2).at(2), WorkbookCell::text("25000"));
    QCOMPARE(sheet.rows.at(3).at(2).toAmount(), std::optional<double>(25000));
    QCOMPARE(sheet.rows.at(4).at(2).toAmount(), std::optional<double>(1250.5));
    QCOMPARE(sheet.rows.at(5).at(2), WorkbookCell::number(1250.5));
}

// Feeds the reader sheet XML written by hand, for forms that a single spreadsheet program would
// hardly put into one file. Positions are part of what is checked: a cell or row without a
// reference follows the one before it, and a gap left by a reference is filled with empty cells or
// an empty row.
void TestWorkbook::readsHandMadeParts()
{
    // Inline and rich strings, phonetic runs that are not text, formula text results, truth values,
    // error values, ISO dates, a formula without a saved result, cells and rows without references.
    const QByteArray shared =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>plain</t></si>"
        "<si><r><t>ri</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">ch </t></r><rPh><t>ignored</t></rPh></si>"
        "</sst>";
    // Row 1 names A1 and C1, so B1 has to appear as an empty cell. Row 2 is absent and has to
    // appear as an empty row. The cells of row 3 have no references and fall into A to G in turn.
    // The last row has no number and becomes 4, where B4 puts an empty cell in front.
    const QByteArray sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"3\"><c t=\"inlineStr\"><is><t>inline</t></is></c><c t=\"str\"><f>A1</f><v>by formula</v></c>"
        "<c t=\"b\"><v>1</v></c><c t=\"e\"><v>#DIV/0!</v></c><c t=\"d\"><v>2026-03-15T08:30:00</v></c>"
        "<c><f>SUM(A1:A2)</f></c><c><v>7</v></c></row>"
        "<row><c r=\"B4\"><v>1.5e3</v></c></row>"
        "</sheetData></worksheet>";
    const QString file = path(QStringLiteral("hand.xlsx"));
    QVERIFY(writeBytes(file, buildZip(minimalWorkbookParts(sheet, shared))));
    const Result<Workbook> book = readWorkbook(file);
    QVERIFY2(bool(book), book ? "" : qPrintable(book.error()));
    const QList<WorkbookRow>& rows = book->sheets.first().rows;
    QCOMPARE(rows.size(), 4);
    // The text at index 1 joins its two runs, "ri" and "ch ", into "rich " with the trailing space
    // that xml:space asks for; the phonetic run is left out.
    QCOMPARE(rows.at(0), (WorkbookRow{WorkbookCell::text("plain"), WorkbookCell(), WorkbookCell::text("rich ")}));
    QVERIFY(rows.at(1).isEmpty());
    // The sixth cell is the formula without a saved result. It reads as empty but still takes up
    // column F, so the 7 stays in G.
    QCOMPARE(rows.at(2), (WorkbookRow{WorkbookCell::text("inline"), WorkbookCell::text("by formula"),
                                      WorkbookCell::boolean(true), WorkbookCell::error("#DIV/0!"),
                                      WorkbookCell::date(QDateTime(QDate(2026, 3, 15), QTime(8, 30))), WorkbookCell(),
                                      WorkbookCell::number(7)}));
    // 1.5e3 is read as the number 1500, so exponents count as numbers and not as text.
    QCOMPARE(rows.at(3), (WorkbookRow{WorkbookCell(), WorkbookCell::number(1500)}));
}

// Each row gives the bytes of a file, the limits to read it with and the exact refusal expected.
// Limits are lowered where that lets a small file pass a cap, so most of the table needs no large
// input; a row with WorkbookLimits{} is refused under the default limits.
void TestWorkbook::refusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<WorkbookLimits>("limits");
    QTest::addColumn<QString>("error");

    const QByteArray sheet = "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>name</t></is></c></row>"
                             "</sheetData></worksheet>";
    const QString notWorkbook = QStringLiteral("The file is not an Excel workbook (.xlsx or .xls)");
    // 256 * 1024 is 262,144 bytes, a quarter of the 1,048,576 bytes of filler used in the two rows
    // below, and appears in the message as 256 KB.
    WorkbookLimits small;
    small.maxEntrySize = 256 * 1024;

    QTest::newRow("renamed text file") << QByteArray("name,sku,price\nKopi,K-1,25000\n") << WorkbookLimits{}
                                       << notWorkbook;
    QTest::newRow("zip without a workbook")
        << buildZip({{QStringLiteral("readme.txt"), "hello"}}) << WorkbookLimits{} << notWorkbook;
    // A zip keeps its directory at the end, so the first 200 bytes have local entries but nothing
    // that lists them.
    QTest::newRow("truncated zip") << buildZip(minimalWorkbookParts(sheet)).left(200) << WorkbookLimits{} << notWorkbook;

    // About 1 KB that inflates to 1 MB, its size told honestly: refused from the directory.
    QList<ZipPart> honest = minimalWorkbookParts(sheet);
    honest.append({QStringLiteral("xl/media/zeros.bin"), QByteArray(1024 * 1024, '\0')});
    QTest::newRow("bomb, honest size") << buildZip(honest) << small
                                       << QStringLiteral("The workbook is too large when unpacked (over 256 KB)");

    // The same inflation hidden in the sheet behind a claimed size of 100 bytes: caught while unpacking.
    QByteArray padded = sheet;
    // The filler is blanks inside sheetData, which XML allows there, so the sheet stays well
    // formed and its size alone is the ground for refusal.
    padded.insert(padded.indexOf("</sheetData>"), QByteArray(1024 * 1024, ' '));
    QList<ZipPart> lying = minimalWorkbookParts(padded);
    // Relies on the sheet being the last part that minimalWorkbookParts returns; a new part after
    // it would take the false size instead.
    lying.last().claimedSize = 100;
    QTest::newRow("bomb, lying size") << buildZip(lying) << small
                                      << QStringLiteral("The workbook is too large when unpacked (over 256 KB)");

    // The twenty extra parts pass the cap of 10 by themselves, however many the minimal workbook
    // has.
    QList<ZipPart> many = minimalWorkbookParts(sheet);
    for (int i = 0; i < 20; ++i)
        many.append({QStringLiteral("xl/extra%1.xml").arg(i), "<x/>"});
    WorkbookLimits fewParts;
    fewParts.maxEntries = 10;
    QTest::newRow("too many parts") << buildZip(many) << fewParts
                                    << QStringLiteral("The workbook has too many parts (over 10)");

    WorkbookLimits tiny;
    // The cap is on the packed file, so the refusal does not depend on what the zip holds.
    tiny.maxFileSize = 100;
    QTest::newRow("file too large") << buildZip(minimalWorkbookParts(sheet)) << tiny
                                    << QStringLiteral("The file is too large (over 100 bytes)");

    // Bounded by cells, not bytes: under 8 KB packed, one cell in column XFD on each of 60,000
    // rows; read with every column kept, each row would be 16,384 cells wide.
    // (A cell's row number is not read: the row element decides.)
    const QByteArray wide = "<worksheet><sheetData>" + QByteArray("<row><c r=\"XFD1\"><v>1</v></c></row>").repeated(60000)
                            + "</sheetData></worksheet>";
    WorkbookLimits allColumns;
    // Raises the column limit to the full width of a sheet. Under the default limits the cell in
    // XFD is skipped, as wideRowsStayWithinBounds shows, and the cap would not be reached.
    allColumns.maxColumns = 16384;
    QTest::newRow("one cell in XFD per row")
        << buildZip(minimalWorkbookParts(wide)) << allColumns
        << QStringLiteral("The workbook holds more than 1,000,000 cells, the most one import reads; split it into smaller files");

    WorkbookLimits tenCells;
    tenCells.maxCells = 10;
    // Eleven cells against a cap of ten, so the refusal is due at the first cell too many.
    QByteArray eleven = "<worksheet><sheetData><row r=\"1\">";
    for (int c = 0; c < 11; ++c)
        eleven += "<c><v>1</v></c>";
    eleven += "</row></sheetData></worksheet>";
    QTest::newRow("more cells than the cap") << buildZip(minimalWorkbookParts(eleven)) << tenCells
                                             << QStringLiteral("The workbook holds more than 10 cells, the most one import reads; split it into smaller files");
    // Six cells on each of two sheets: the cap counts the workbook, not each sheet.
    QByteArray six = "<worksheet><sheetData><row r=\"1\">" + QByteArray("<c><v>1</v></c>").repeated(6) + "</row></sheetData></worksheet>";
    QList<ZipPart> twoSheets = minimalWorkbookParts(six);
    // These edits go by position: index 2 has to be the part that lists the sheets and index 3 the
    // one with their relationships. A replace that finds nothing changes nothing, and the second
    // sheet would then not be listed. With both listed the count is 6 + 6 = 12, over the cap of
    // 10.
    twoSheets[2].data.replace("</sheets>", "<sheet name=\"Dua\" sheetId=\"2\" r:id=\"rId2\"/></sheets>");
    twoSheets[3].data.replace("</Relationships>",
                              "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                              "relationships/worksheet\" Target=\"worksheets/sheet2.xml\"/></Relationships>");
    twoSheets.append({QStringLiteral("xl/worksheets/sheet2.xml"), six});
    QTest::newRow("more cells than the cap over two sheets") << buildZip(twoSheets) << tenCells
                                             << QStringLiteral("The workbook holds more than 10 cells, the most one import reads; split it into smaller files");
    // The cap on cells also bounds the shared texts. The eleven entries are empty and the sheet
    // uses none of them, so their number alone brings the refusal.
    QByteArray manyTexts = "<sst>";
    for (int i = 0; i < 11; ++i)
        manyTexts += "<si/>";
    manyTexts += "</sst>";
    QTest::newRow("more texts than the cap") << buildZip(minimalWorkbookParts(sheet, manyTexts)) << tenCells
                                             << QStringLiteral("The workbook holds more than 10 texts, the most one import reads");

    // References outside the sheet: the row index used to wrap and write over the header row.
    auto sheetWith = [](const QByteArray& rows) {
        return buildZip(minimalWorkbookParts("<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>name</t>"
                                             "</is></c></row>" + rows + "</sheetData></worksheet>"));
    };
    const QString rowOutside = QStringLiteral("The workbook is damaged: row %1 is outside the sheet (rows 1 to 1,048,576)");
    const QString cellOutside =
        QStringLiteral("The workbook is damaged: cell %1 is outside the sheet (columns A to XFD, rows 1 to 1,048,576)");
    // 2147483647 is the largest 32-bit signed integer; adding one to it does not fit in an int.
    QTest::newRow("row 2147483647") << sheetWith("<row r=\"2147483647\"/>") << WorkbookLimits{}
                                    << rowOutside.arg("2147483647");
    // The row without a number would come next, one past the largest int. The read has to stop at
    // the first row, and so the message names that one.
    QTest::newRow("row 2147483647, then a row without a number")
        << sheetWith("<row r=\"2147483647\"/><row><c><v>9</v></c></row>") << WorkbookLimits{} << rowOutside.arg("2147483647");
    QTest::newRow("row past the last") << sheetWith("<row r=\"1048577\"/>") << WorkbookLimits{} << rowOutside.arg("1048577");
    // Row 1048576 is the last one allowed and is accepted; the row after it is refused by counting
    // on. A number taken from the file is quoted as written, while this counted one is printed
    // with separators, 1,048,577.
    QTest::newRow("row after the last, unnumbered")
        << sheetWith("<row r=\"1048576\"/><row/>") << WorkbookLimits{} << rowOutside.arg("1,048,577");
    QTest::newRow("negative row") << sheetWith("<row r=\"-1\"/>") << WorkbookLimits{} << rowOutside.arg("-1");
    // XFD is column 16,384 (24 * 676 + 6 * 26 + 4), so XFE is the first column outside the sheet.
    QTest::newRow("column past XFD") << sheetWith("<row r=\"2\"><c r=\"XFE2\"><v>1</v></c></row>") << WorkbookLimits{}
                                     << cellOutside.arg("XFE2");
    QTest::newRow("four letters") << sheetWith("<row r=\"2\"><c r=\"AAAA2\"><v>1</v></c></row>") << WorkbookLimits{}
                                  << cellOutside.arg("AAAA2");
    // The row element says 2, which is fine, but the cell's own reference is checked as well and
    // names a row past the last.
    QTest::newRow("cell row past the last") << sheetWith("<row r=\"2\"><c r=\"A99999999\"><v>1</v></c></row>")
                                            << WorkbookLimits{} << cellOutside.arg("A99999999");
    QByteArray unnumbered = "<row r=\"2\">";
    // Counts from 0 to 16384 inclusive, which makes 16,385 cells. The last one falls one past XFD,
    // and the message names it XFE2 although the file gives it no reference.
    for (int c = 0; c <= 16384; ++c)
        unnumbered += "<c/>";
    unnumbered += "</row>";
    QTest::newRow("16,385 cells without references") << sheetWith(unnumbered) << WorkbookLimits{} << cellOutside.arg("XFE2");
}

// Writes the row's bytes under an .xlsx name, whatever they are, and compares the full error text,
// so a file refused for another reason than the expected one fails too.
void TestWorkbook::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(WorkbookLimits, limits);
    QFETCH(QString, error);
    const QString file = path(QStringLiteral("refused.xlsx"));
    QVERIFY(writeBytes(file, bytes));
    WorkbookReadOptions options;
    options.limits = limits;
    const Result<Workbook> book = readWorkbook(file, options);
    QVERIFY(!book);
    QCOMPARE(book.error(), error);
}

// Files of a few KB whose cells name hundreds of MB of text (or a thousand sheets one part): each
// is refused, quickly and within bounded memory, all sheets read as the fuzz program reads them.
void TestWorkbook::textAmplificationIsRefused_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    // One test row per file of the shared list, with the refusal that the list expects for it.
    for (const AmplificationFile& file : amplificationFiles())
        QTest::newRow(file.name) << file.fileName << file.bytes << file.error;
}

void TestWorkbook::textAmplificationIsRefused()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const QString file = path(fileName);
    QVERIFY(writeBytes(file, bytes));
    // The point of these files is that little input asks for much text, so a fixture that had
    // grown large would no longer test that.
    QVERIFY2(bytes.size() < 80 * 1024, qPrintable(QString::number(bytes.size())));
    // The peak is reset before it is read, so that memory used by an earlier row does not hide
    // what this read takes.
    resetPeakMemory();
    const qint64 before = peakMemoryMb();
    // CPU time of the test and the reader it starts: wall time grows with whatever else the
    // machine runs.
    const qint64 cpuBefore = cpuTimeMs();
    const Result<Workbook> book = readWorkbook(file);
    const qint64 ms = cpuTimeMs() - cpuBefore;
    const qint64 peak = peakMemoryMb();
    // Printed ahead of the checks, so the figures are in the log even when one of them fails and
    // returns.
    qInfo("%lld bytes: refused in %lld ms of CPU time, peak memory %lld MB (%lld MB before)", qint64(bytes.size()), ms, peak,
          before);
    QVERIFY(!book);
    QCOMPARE(book.error(), error);
    // The sanitizers' build; a plain build reads these in a fraction of it.
    QVERIFY2(peak - before < 200, qPrintable(QString::number(peak - before)));
    // The .xls reader counts before it prints, so its refusal comes alone; a DTD is refused
    // before one entity is named.
    if (fileName.endsWith(QLatin1String(".xls")) || fileName == QLatin1String("entity.xlsx"))
        QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
}

// Right at the caps the text is read whole: a full cell, and the last character the read allows.
void TestWorkbook::textUpToTheCapsIsRead()
{
    // A full cell's text in .xlsx; in .xls, through the reader program, the texts libfreexl reads
    // whole (16,000 characters). Three rows each under a header of four characters.
    const QString full(32767, QLatin1Char('x'));
    const QString text(16000, QLatin1Char('x'));
    const QString xlsx = path(QStringLiteral("full.xlsx"));
    // The file holds the long text once and three cells name it by index 0. The cap below allows
    // for three copies, so what counts is the text each cell yields, not the text stored.
    QVERIFY(writeBytes(xlsx, buildZip(minimalWorkbookParts(amplificationSheet({QStringLiteral("name")}, "<row><c t=\"s\"><v>0</v></c></row>", 3),
                                                           "<sst><si><t>" + full.toUtf8() + "</t></si></sst>"))));
    const QString xls = path(QStringLiteral("full.xls"));
    QVERIFY(writeBytes(xls, xls_fixture::xlsFile(QStringLiteral("Data"), {{0, 0, QStringLiteral("name")}, {1, 0, text},
                                                                           {2, 0, text}, {3, 0, text}})));
    for (const auto& [file, cell] : {std::pair{xlsx, full}, std::pair{xls, text}}) {
        WorkbookReadOptions options;
        // Four for "name" plus three full cells: 4 + 3 * 32,767 = 98,305 for the .xlsx file and 4
        // + 3 * 16,000 = 48,004 for the .xls file.
        options.limits.maxTextChars = 4 + 3 * cell.size();
        Result<Workbook> book = readWorkbook(file, options);
        QVERIFY2(bool(book), book ? "" : qPrintable(book.error()));
        QCOMPARE(book->sheets.first().rows.last(), WorkbookRow{WorkbookCell::text(cell)});
        // One below the exact total, 98,304 or 48,003. The message quotes the cap with English
        // separators, hence the QLocale in the expected text.
        options.limits.maxTextChars -= 1;
        book = readWorkbook(file, options);
        QVERIFY(!book);
        QCOMPARE(book.error(), QStringLiteral("The workbook's cells hold more than %1 characters of text, the most one "
                                              "import reads; split it into smaller files")
                                   .arg(QLocale(QLocale::English).toString(options.limits.maxTextChars)));
    }
}

// Rows past maxRows are not kept but counted, so the user can be told how many were left out. Rows
// without a value must not add to that count, or formatting below the data would look like lost
// records.
void TestWorkbook::rowCapCountsTheRest()
{
    QByteArray sheet = "<worksheet><sheetData>";
    // The rows run to 151 and 101 are kept, so rows 102 to 151 make 50 left out.
    for (int r = 1; r <= 151; ++r)
        sheet += QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>%1</v></c></row>").arg(r).toUtf8();
    sheet += "<row r=\"200\"><c r=\"A200\"/></row>";  // formatted only: nothing left out
    sheet += "<row r=\"201\"><c r=\"A201\"><v> </v></c></row>";  // a blank value: nothing either
    // Its one value sits in column B, with nothing in A, so the whole row has to be looked at to
    // see that it holds something.
    sheet += "<row r=\"202\"><c r=\"B202\" t=\"inlineStr\"><is><t>x</t></is></c></row>";
    sheet += "</sheetData></worksheet>";
    const QString file = path(QStringLiteral("long.xlsx"));
    QVERIFY(writeBytes(file, buildZip(minimalWorkbookParts(sheet))));
    WorkbookReadOptions options;
    options.maxRows = 101;
    const Result<Workbook> book = readWorkbook(file, options);
    QVERIFY2(bool(book), book ? "" : qPrintable(book.error()));
    QCOMPARE(book->sheets.first().rows.size(), 101);
    QCOMPARE(book->sheets.first().rows.last(), WorkbookRow{WorkbookCell::number(101)});
    // 50 from the numbered run plus row 202. The formatted row, the blank row and the gaps between
    // the row numbers add nothing.
    QCOMPARE(book->sheets.first().rowsLeftOut, 51);
}

// The XFD-per-row file read with the import's columns: the far cells are skipped, so the rows stay
// small and the header row is what was written.
void TestWorkbook::wideRowsStayWithinBounds()
{
    QByteArray sheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>name</t></is></c>"
                       "<c r=\"XFD1\"><v>1</v></c></row>";
    // 59,999 more rows after the header, each with its one cell in the last column, make 60,000 in
    // all.
    sheet += QByteArray("<row><c r=\"XFD1\"><v>1</v></c></row>").repeated(59999) + "</sheetData></worksheet>";
    const QString file = path(QStringLiteral("wide.xlsx"));
    QVERIFY(writeBytes(file, buildZip(minimalWorkbookParts(sheet))));
    // Confirms that the repeated rows pack down to under 8 KB, so the file stays an example of
    // small input with many rows.
    QVERIFY(QFileInfo(file).size() < 8 * 1024);
    QList<int> progress;
    WorkbookReadOptions options;
    options.progress = [&progress](int p) { progress.append(p); };
    const Result<Workbook> book = readWorkbook(file, options);
    QVERIFY2(bool(book), book ? "" : qPrintable(book.error()));
    const QList<WorkbookRow>& rows = book->sheets.first().rows;
    QCOMPARE(rows.size(), 60000);
    // The header row wrote a cell in XFD1 too. That it comes back with one cell shows that a
    // skipped cell leaves no empty cells behind.
    QCOMPARE(rows.first(), WorkbookRow{WorkbookCell::text("name")});
    QVERIFY(std::all_of(rows.begin() + 1, rows.end(), [](const WorkbookRow& r) { return r.isEmpty(); }));
    QVERIFY(!progress.isEmpty());
    // Progress has to end at 100 and must not step back. Equal values in a row are allowed, as
    // is_sorted accepts them.
    QCOMPARE(progress.last(), 100);
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
}

// The flag is already set when the read starts, so even an empty sheet has to give the cancelled
// error and not a workbook.
void TestWorkbook::cancelledRead()
{
    const QString file = path(QStringLiteral("cancelled.xlsx"));
    QVERIFY(writeBytes(file, buildZip(minimalWorkbookParts("<worksheet><sheetData/></worksheet>"))));
    WorkbookReadOptions options;
    options.cancel = std::make_shared<std::atomic<bool>>(true);
    const Result<Workbook> book = readWorkbook(file, options);
    QVERIFY(!book);
    QCOMPARE(book.error(), kWorkbookReadCancelled);
}

// Cancel while the shared texts are read (some 7 MB of them, many chunks) ends the read there,
// before any sheet is opened: the progress seen is the one chunk's sign of life.
void TestWorkbook::cancelWhileSharedTextsAreRead()
{
    const QString file = path(QStringLiteral("cancel-shared.xlsx"));
    // The sheet's cell asks for index 1, the second shared text, so the uncancelled read below
    // needs the table to have been read. One entry is 25 bytes, and 300,000 of them make
    // 7,500,000.
    QVERIFY(writeBytes(file, buildZip(minimalWorkbookParts(amplificationSheet({QStringLiteral("name")}, "<row><c t=\"s\"><v>1</v></c></row>", 1),
                                                           "<sst>" + QByteArray("<si><t>Kopi susu</t></si>").repeated(300000) + "</sst>"))));
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    QList<int> progress;
    WorkbookReadOptions options;
    options.cancel = cancel;
    // Cancels from inside the first progress call. The read has to look at the flag again before
    // its next report, or the list would hold more than the single 0 compared below.
    options.progress = [&](int percent) {
        progress.append(percent);
        cancel->store(true);
    };
    const Result<Workbook> book = readWorkbook(file, options);
    QVERIFY(!book);
    QCOMPARE(book.error(), kWorkbookReadCancelled);
    QCOMPARE(progress, QList<int>{0});
    // Not cancelled, the same file reads.
    options.cancel.reset();
    options.progress = nullptr;
    const Result<Workbook> whole = readWorkbook(file, options);
    QVERIFY2(bool(whole), whole ? "" : qPrintable(whole.error()));
    QCOMPARE(whole->sheets.first().rows.last(), WorkbookRow{WorkbookCell::text("Kopi susu")});
}

// Through the real reader program, twice (the second read is its own process), with the row cap.
void TestWorkbook::readsXlsThroughTheChild()
{
    using namespace xls_fixture;
    const QString file = path(QStringLiteral("old.xls"));
    QVERIFY(writeBytes(file, xlsFile(QStringLiteral("Produk"),
                                     {{0, 0, QStringLiteral("name")}, {0, 1, QStringLiteral("price")},
                                      {1, 0, QStringLiteral("Kopi Tubruk")}, {1, 1, 25000.5},
                                      {2, 0, QStringLiteral("Teh")}, {2, 2, -3.0},
                                      {3, 0, QStringLiteral("Es")}, {4, 0, QStringLiteral("Roti")}})));
    for (int round = 0; round < 2; ++round) {
        WorkbookReadOptions options;
        options.maxRows = 3;
        const Result<Workbook> book = readWorkbook(file, options);
        QVERIFY2(bool(book), book ? "" : qPrintable(book.error()));
        QCOMPARE(book->sheets.size(), 1);
        const WorkbookSheet& sheet = book->sheets.first();
        QCOMPARE(sheet.name, QStringLiteral("Produk"));
        QCOMPARE(sheet.rows.size(), 3);
        QCOMPARE(sheet.rows.at(0), (WorkbookRow{WorkbookCell::text("name"), WorkbookCell::text("price")}));
        QCOMPARE(sheet.rows.at(1), (WorkbookRow{WorkbookCell::text("Kopi Tubruk"), WorkbookCell::number(25000.5)}));
        QCOMPARE(sheet.rows.at(2), (WorkbookRow{WorkbookCell::text("Teh"), WorkbookCell(), WorkbookCell::number(-3)}));
        QCOMPARE(sheet.rowsLeftOut, 2);
    }
}

// Whatever the reader program does (crash, hang, print nonsense, stop half-way), the read ends
// with the one message and this process carries on.
void TestWorkbook::xlsReaderFailures_data()
{
    QTest::addColumn<QByteArray>("script");  // the reader's stand-in; empty: the real reader
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("timeoutMs");
    const QByteArray good = xls_fixture::xlsFile(QStringLiteral("Data"), {{0, 0, QStringLiteral("name")}, {1, 0, 5.0}});
    QByteArray damaged = good;
    damaged.truncate(1100);  // the directory names a stream that is not there
    QTest::newRow("crash") << QByteArray("kill -SEGV $$\n") << good << 60000;
    QTest::newRow("abort after a line") << QByteArray("echo '{\"sheet\":\"Data\"}'\nkill -ABRT $$\n") << good << 60000;
    // The sleep of 600 seconds is far past the 300 ms allowed. With exec the shell becomes the
    // sleep, so stopping the process leaves no child of it running.
    QTest::newRow("hang") << QByteArray("exec sleep 600\n") << good << 300;
    QTest::newRow("nonsense") << QByteArray("echo 'Segmentation fault'\n") << good << 60000;
    // The script exits normally after a valid line. The missing end line is the one sign that the
    // output is cut short, and a half-read sheet must not pass for a whole one.
    QTest::newRow("no end line") << QByteArray("echo '{\"sheet\":\"Data\"}'\n") << good << 60000;
    // Each line is valid by itself and the end line is there, but row 1 comes after row 2. The app
    // has to check the order itself.
    QTest::newRow("row before the last") << QByteArray("printf '%s\\n' '{\"sheet\":\"D\"}' '{\"row\":2,\"cells\":[]}' "
                                                       "'{\"row\":1,\"cells\":[]}' '{\"end\":true}'\n")
                                         << good << 60000;
    // Columns count from 0 here, so XFD is 16383 and 16384 is the first column outside the sheet.
    QTest::newRow("column past XFD") << QByteArray("printf '%s\\n' '{\"sheet\":\"D\"}' '{\"row\":0,\"cells\":[[16384,\"n\",1]]}' "
                                                   "'{\"end\":true}'\n")
                                     << good << 60000;
    QTest::newRow("missing program") << QByteArray("missing") << good << 60000;
    QTest::newRow("damaged file, real reader") << QByteArray() << damaged << 60000;
}

void TestWorkbook::xlsReaderFailures()
{
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, bytes);
    QFETCH(int, timeoutMs);
    // The variable holds for the whole process, so its value is kept to be restored after the
    // read.
    const QByteArray realReader = qgetenv("QUORVEL_XLS_READER");
    const QString program = path(QStringLiteral("fake-reader.sh"));
    if (script == "missing") {
        qputenv("QUORVEL_XLS_READER", path(QStringLiteral("no-such-reader")).toUtf8());
    } else if (!script.isEmpty()) {
        QVERIFY(writeBytes(program, "#!/bin/sh\n" + script));
        // Without the owner's execute bit the script could not be started, and each row would fail
        // for the same reason as the missing program.
        QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("QUORVEL_XLS_READER", program.toUtf8());
    }
    const QString file = path(QStringLiteral("odd.xls"));
    QVERIFY(writeBytes(file, bytes));
    WorkbookReadOptions options;
    options.limits.xlsTimeoutMs = timeoutMs;
    const Result<Workbook> book = readWorkbook(file, options);
    // Put back before the checks, because a failed check returns from the test at once.
    qputenv("QUORVEL_XLS_READER", realReader);
    QVERIFY(!book);
    QCOMPARE(book.error(), QStringLiteral("This .xls file could not be read; save it as .xlsx and try again."));
}

// A reader program that passes the amplification on (or is not ours) is stopped by the app's own
// count of the lines it takes: a cell longer than a cell can be, or more text than a read returns.
void TestWorkbook::xlsLinesAreCountedAsTheyAreTaken()
{
    const QByteArray realReader = qgetenv("QUORVEL_XLS_READER");
    const QString program = path(QStringLiteral("amplifying-reader.sh"));
    const QString file = path(QStringLiteral("amplified.xls"));
    QVERIFY(writeBytes(file, xls_fixture::xlsFile(QStringLiteral("Data"), {{0, 0, QStringLiteral("name")}})));
    // The long cell is made by the script itself. In the first case $x stands in a double-quoted
    // shell string, as the shell would not expand it between single quotes, which is why the JSON
    // quotes around it are escaped. Its row 2 and column 1 count from 0 and appear in the message
    // as B3.
    const std::pair<QByteArray, QString> cases[] = {
        {"x=$(head -c 40000 /dev/zero | tr '\\0' x)\n"
         "printf '%s\\n' '{\"sheet\":\"D\"}' \"{\\\"row\\\":2,\\\"cells\\\":[[1,\\\"s\\\",\\\"$x\\\"]]}\" '{\"end\":true}'\n",
         QStringLiteral("Cell B3 holds more than 32,767 characters, more than a spreadsheet cell can hold")},
        {"x=$(head -c 30000 /dev/zero | tr '\\0' x)\n"
         "printf '%s\\n' '{\"sheet\":\"D\"}'\n"
         "i=0; while [ $i -lt 40 ]; do printf '{\"row\":%d,\"cells\":[[0,\"s\",\"%s\"]]}\\n' $i \"$x\"; i=$((i+1)); done\n"
         "echo '{\"end\":true}'\n",
         QStringLiteral("The workbook's cells hold more than 1,000,000 characters of text, the most one import reads; "
                        "split it into smaller files")},
    };
    for (const auto& [script, error] : cases) {
        QVERIFY(writeBytes(program, "#!/bin/sh\n" + script));
        QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("QUORVEL_XLS_READER", program.toUtf8());
        WorkbookReadOptions options;
        // The second script sends 40 cells of 30,000 characters, each shorter than the 32,767 a
        // cell may hold, so the total alone can stop it: 33 cells make 990,000 and the 34th passes
        // 1,000,000.
        options.limits.maxTextChars = 1000000;
        const Result<Workbook> book = readWorkbook(file, options);
        // Restored in each round, ahead of the checks that may leave the loop.
        qputenv("QUORVEL_XLS_READER", realReader);
        QVERIFY(!book);
        QCOMPARE(book.error(), error);
    }
}

// The reader program, run as the app runs it: a file over a cap gets its refusal alone, not the
// megabytes of text before the bound, and a file libfreexl would read past a buffer on is refused
// before the library opens it. No sanitizer report either way.
void TestWorkbook::xlsReaderRefusesBeforeItPrints_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("caps");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exitCode");
    const QByteArray threeRows = xls_fixture::xlsFile(QStringLiteral("Data"), {{0, 0, QStringLiteral("name")}, {1, 0, 1.0}, {2, 0, 2.0}});
    QByteArray amplified;
    // Takes the .xls file from the shared list by its name; if there were several, the last would
    // be used.
    for (const AmplificationFile& a : amplificationFiles())
        if (a.fileName.endsWith(QLatin1String(".xls")))
            amplified = a.bytes;
    QTest::newRow("text over the bound") << amplified << QStringList()
                                         << QByteArray("{\"refused\":\"chars\"}\n{\"end\":true}\n") << 0;
    // The sheet holds three cells and the cap is 2. No sheet line or row comes before the refusal,
    // so the count was finished before printing began.
    QTest::newRow("cells over the bound") << threeRows << QStringList{QStringLiteral("--max-cells"), QStringLiteral("2")}
                                          << QByteArray("{\"refused\":\"cells\"}\n{\"end\":true}\n") << 0;
    QTest::newRow("a directory name longer than its field") << xls_fixture::withRootNameLength(threeRows, 13364)
                                                            << QStringList() << QByteArray() << 3;
    // The largest length that still fits, next to the row above that goes past it: this file has
    // to be read in full. The output is compared byte for byte, so the order of the keys, with
    // cells before row, is part of what is expected.
    QTest::newRow("a full directory name") << xls_fixture::withRootNameLength(threeRows, 64) << QStringList()
                                           << QByteArray("{\"sheet\":\"Data\"}\n{\"cells\":[[0,\"s\",\"name\"]],\"row\":0}\n"
                                                         "{\"cells\":[[0,\"n\",1]],\"row\":1}\n{\"cells\":[[0,\"n\",2]],\"row\":2}\n"
                                                         "{\"left_out\":0}\n{\"end\":true}\n")
                                           << 0;
}

// Starts the program directly and not through readWorkbook, since the app's view of a refusal
// would not show what else was printed.
void TestWorkbook::xlsReaderRefusesBeforeItPrints()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, caps);
    QFETCH(QByteArray, output);
    QFETCH(int, exitCode);
    const QString file = path(QStringLiteral("direct.xls"));
    QVERIFY(writeBytes(file, bytes));
    QProcess reader;
    // The options come first; "--" ends them, so the path after it is taken as a file name
    // whatever it begins with.
    reader.start(xlsReaderProgram(), caps + QStringList{QStringLiteral("--"), file});
    QVERIFY(reader.waitForFinished(30000));
    const QByteArray errors = reader.readAllStandardError();
    // A sanitizer writes its report to standard error, so even one line there fails the test.
    QVERIFY2(errors.isEmpty(), errors.left(2000).constData());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
    QCOMPARE(reader.exitCode(), exitCode);
    QCOMPARE(reader.readAllStandardOutput(), output);
}

// Found by the fuzz program (qCompress'd here): libfreexl loops on this mutated file in some runs
// and reads it in others (the loop hangs on memory the library never set). Either way the read
// ends within its time limit, as a workbook or as the unreadable-file text.
void TestWorkbook::aFileTheLibraryMayLoopOnEndsWithinTheLimit()
{
    const QByteArray hanging = qUncompress(QByteArray::fromBase64(
        "AAAN6Xjau3Be8MHCjVIPGdCAHQMzw7//nAxsSGKMUAwGAgxA+f//QUwYDQL/R8GQAn+BGBR/zMC4YwFiViAGxTk7EHMAMSc0"
        "fkfB8ARBDPlAWMKgwODKkAekixgqGUgBYgysjDCzGInUg1xehANtL2LIZkgCuyObgVQgxMDEiOwfYvQwQcsvKgGS7acyoMh+"
        "Tg5gQLCxMuzmPQPK8uC87wQMoQ0sDxhEwCq+oplJgXgQlcxZQiVzBpU4eu5pZeBiOAgWZGQMZvjDIAivf5kZGNMYEoHZhgse"
        "gQIoEcjAxIdUZYMIZqgIP1T8g/1foO4TDP+hIiB5UOKByTM4cBFKOQOR1EfByAJXR4NgFIwCagAAiEkV1A=="));
    // qUncompress gives an empty array for data it cannot unpack, so a slip in the literal would
    // otherwise turn this into a test of an empty file.
    QVERIFY(hanging.size() == 3561);
    const QString file = path(QStringLiteral("fuzzed.xls"));
    QVERIFY(writeBytes(file, hanging));
    WorkbookReadOptions options;
    options.limits.xlsTimeoutMs = 1500;
    // Two reads, since the outcome may differ from run to run; each is timed by its own clock.
    for (int use = 0; use < 2; ++use) {
        QElapsedTimer clock;
        clock.start();
        const Result<Workbook> book = readWorkbook(file, options);
        // Far above the limit: only a reader that is never stopped would come near it.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        if (book)
            QVERIFY(!book->sheets.isEmpty());
        else
            QCOMPARE(book.error(), kXlsUnreadable);
    }
}

// An import reads its workbook on a worker, which may be the first to need the plug-in: the
// plug-in then belongs to the main thread, not to a pool thread that ends, and serves both.
void TestWorkbook::moduleFirstLoadedByAWorkerStaysWithTheApp()
{
    const QList<WorkbookSheet> sheets{{QStringLiteral("Produk"), {workbookTextRow({"Nama", "Harga"}),
                                                                 {WorkbookCell::text(QStringLiteral("Kopi")),
                                                                  WorkbookCell::number(15250.5)}}}};
    // The sheets are captured by value, so the task has its own copy and does not reach into this
    // function's variables.
    QFuture<Result<QByteArray>> onWorker = QtConcurrent::run([sheets] { return encodeWorkbook(sheets); });
    onWorker.waitForFinished();
    QVERIFY2(onWorker.result().has_value(), qPrintable(onWorker.result().error()));
    QObject* root = app_modules::load(QStringLiteral("quorvel_workbook"));
    QVERIFY(root);
    // An object's thread is the one that delivers its queued events, so the root has to belong to
    // the thread of the application object, which lasts as long as the program.
    QCOMPARE(root->thread(), QCoreApplication::instance()->thread());
    // Each round writes on the main thread and reads through the pool, so the same plug-in is used
    // from both sides and more than once.
    for (int use = 0; use < 2; ++use) {
        const QString file = path(QStringLiteral("worker-%1.xlsx").arg(use));
        QVERIFY(writeWorkbook(file, sheets).has_value());
        QFuture<Result<Workbook>> reading = QtConcurrent::run([file] { return readWorkbook(file); });
        reading.waitForFinished();
        const Result<Workbook> book = reading.result();
        QVERIFY2(book.has_value(), qPrintable(book.error()));
        // value() returns a default for an index that is not there, so a short result fails the
        // comparison instead of stopping the program.
        QCOMPARE(book->sheets.value(0).rows.value(1).value(1).numberValue(), 15250.5);
    }
}

void TestWorkbook::csv_data()
{
    QTest::addColumn<QList<QStringList>>("records");
    QTest::addColumn<QByteArray>("bytes");
    // Every record ends in CR LF, the last one included, and an empty field is written as nothing
    // between its separators.
    QTest::newRow("plain") << QList<QStringList>{{"a", "b"}, {"1", ""}} << QByteArray("a,b\r\n1,\r\n");
    // A comma, a quote, a line feed or a carriage return inside a field calls for quotes around
    // it, and a quote inside is doubled. Line breaks in a field are kept as they are and not
    // turned into CR LF.
    QTest::newRow("quoted") << QList<QStringList>{{"Kopi, panas", "say \"hi\"", "two\nlines", "cr\r"}}
                            << QByteArray("\"Kopi, panas\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\r\"\r\n");
    // The two bytes of é come first in the output, so no byte order mark is written ahead of them.
    QTest::newRow("utf-8") << QList<QStringList>{{"é"}} << QByteArray("\xC3\xA9\r\n");
}

void TestWorkbook::csv()
{
    QFETCH(QList<QStringList>, records);
    QFETCH(QByteArray, bytes);
    QCOMPARE(CsvWriter::encode(records), bytes);
}

// Creates a QCoreApplication without the GUI parts, so the tests run where there is no display;
// the plug-in test above needs that application object for its thread.
QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
