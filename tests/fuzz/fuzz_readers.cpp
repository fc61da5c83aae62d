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
// JSON: every model the app reads from the back office, fed from the demo back office's own
// answers with one to three fields given odd values (most inputs), a few sent as they are and a
// few with their bytes mutated; each model's inputs and reads are counted.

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
#include <functional>
#include <random>

#include "core/network/http_client.h"
#include "core/workbook/bulk_import_result.h"
#include "core/workbook/workbook.h"
#include "features/accounting/models/accounting_models.h"
#include "features/admin/models/admin_models.h"
#include "features/auth/models/store.h"
#include "features/auth/models/user.h"
#include "features/branch/data/branch.h"
#include "features/cart/models/cart_item.h"
#include "features/cfd/providers/cfd_provider.h"
#include "features/commission/models/commission_tier.h"
#include "features/commission/models/payroll.h"
#include "features/commission/models/salary_advance.h"
#include "features/crm/models/customer.h"
#include "features/employee/models/hr_records.h"
#include "features/inventory/data/inventory_item.h"
#include "features/inventory/data/production_repository.h"
#include "features/order/data/transaction_model.h"
#include "features/order/models/order_model.h"
#include "features/order/models/order_payment.h"
#include "features/payment/models/payment_method.h"
#include "features/product/models/category.h"
#include "features/product/models/price_change.h"
#include "features/product/models/product.h"
#include "features/profile/models/security_event.h"
#include "features/promotion/models/promotion.h"
#include "features/purchasing/models/goods_requisition.h"
#include "features/purchasing/models/stock_transfer.h"
#include "features/purchasing/models/supplier.h"
#include "features/reports/data/reports_repository.h"
#include "features/reservation/data/reservation_repository.h"
#include "features/shift/models/shift_model.h"
#include "features/table/models/table_model.h"
#include "support/demo_client.h"
#include "support/stand_in_server.h"
#include "support/xls_fixture.h"
#include "support/zip_fixture.h"

namespace {

// Shared by every mutation and choice below. main seeds it afresh before each of the three runs,
// so changing the number of .xlsx inputs leaves the .xls and JSON inputs as they were. Adding,
// removing or reordering a single draw changes all later inputs that a given seed produces.
std::mt19937_64 g_random;

// A number from 0 to n - 1, and 0 without a draw when n is 0 or less. The 0 is no valid index into
// an empty container, so callers that index check for emptiness first.
int below(int n)
{
    return n <= 0 ? 0 : int(g_random() % quint64(n));
}

// Pieces of sheet, string and document markup for mutateText to drop in at random places. Several
// sit on or just past a limit: XFD and 1048576 are the last column and row of an .xlsx sheet, XFE
// and 1048577 the first ones outside. "\xC3\x28" is broken UTF-8, a lead byte without its
// continuation byte.
const char* const kXmlTokens[] = {
    " r=\"2147483647\"", " r=\"XFD1048576\"", " r=\"XFE1\"", " r=\"A0\"", " r=\"-5\"", " r=\"1048577\"",
    "<row r=\"2147483647\"/>", "<row/>", "<row r=\"1048576\"/>", "<c r=\"XFD1\"><v>1</v></c>", "<c><v>1</v></c>",
    "<c t=\"s\"><v>99999</v></c>", "<c t=\"s\"><v>-1</v></c>", "<v>1e308</v>", "<v>NaN</v>", "<v>-0</v>",
    "<v>2958466</v>", " s=\"999999\"", " s=\"-1\"", " t=\"d\"", " t=\"b\"", " t=\"inlineStr\"", "<is><t>x</t></is>",
    "<rPh><t>y</t></rPh>", "</row>", "<row>", "<c>", "</c>", "</sheetData>", "<sheetData>", "&amp;", "&#0;",
    "&#xFFFF;", "<![CDATA[x]]>", "<!DOCTYPE x [<!ENTITY a \"aaaaaaaa\">]>", "&a;", "<si/>", "<si><t>z</t></si>",
    "\xC3\x28", "\xF0\x9F\x98\x80", "\x00", "<f>SUM(A1)</f>"};

// Works on its own copy through one to six rounds, each drawing a position within the current
// size, so later rounds can hit what earlier ones inserted. A removal can empty the text, and the
// loop then stops because there is no position left to draw. The JSON run uses it too, XML tokens
// included.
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
            // The "\x00" token has a string length of 0, so its length is given as 1; otherwise
            // the zero byte would never be inserted.
            data.insert(at, QByteArray(token, token[0] ? int(qstrlen(token)) : 1));
            break;
        }
        case 3: {
            // A slice repeated: long rows, many rows, deep nesting.
            const QByteArray slice = data.mid(at, 1 + below(64));
            // The slice has at most 64 bytes and is repeated at most 2000 times, so a round adds
            // up to 128,000 bytes and six rounds up to 768,000. That bounds the memory and time of
            // one input.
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

// Leaves the first from bytes as they are: positions are drawn from from up to the end, and the
// loop stops once nothing lies beyond them. With from at 0 the whole file is open to change.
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
            // The value goes in low byte first, so 0x7FFF starts as FF 7F, and writing stops at
            // the end of the data instead of growing it.
            const quint32 v = edges[below(int(std::size(edges)))];
            for (int k = 0; k < (below(2) ? 2 : 4) && at + k < data.size(); ++k)
                data[at + k] = char((v >> (8 * k)) & 0xFF);
            break;
        }
        case 2:
            // Keeps the bytes before at. When at equals from, only the protected head remains and
            // the loop ends.
            data.truncate(qMax(from, at));
            break;
        default:
            data.insert(at, QByteArray(1 + below(32), char(g_random())));
            break;
        }
    }
    return data;
}

// The counts of one run. crashes, sanitizerReports and hangs are filled only for the .xls reader
// program, which runs as a separate process; a fault in an in-process reader ends the run before
// it could be counted.
struct Tally {
    int inputs = 0;
    int accepted = 0;
    // Reason to number of inputs. Being a sorted map, it prints by the text of the reason and not
    // by frequency.
    QMap<QString, int> refusals;
    int crashes = 0;
    int sanitizerReports = 0;
    int hangs = 0;
    int violations = 0;
};

void print(const char* reader, const Tally& t, qint64 ms)
{
    // The refused figure is inputs minus accepted, so for the reader program it also takes in
    // crashes, hangs and sanitizer reports. The lines below it list just the refusals that had a
    // reason recorded.
    std::printf("%s: %d inputs in %.1f s; %d read, %d refused; %d crashes, %d sanitizer reports, %d hangs, %d cap "
                "violations\n",
                reader, t.inputs, double(ms) / 1000.0, t.accepted, t.inputs - t.accepted, t.crashes,
                t.sanitizerReports, t.hangs, t.violations);
    for (auto it = t.refusals.cbegin(); it != t.refusals.cend(); ++it)
        std::printf("    %6d  %s\n", it.value(), qPrintable(it.key()));
    // Flushed at once so this summary is already out if a later run ends the process with a fault.
    std::fflush(stdout);
}

// What a read returned must stay within the caps it was given: rows, columns and cells, a cell's
// characters and the characters of the whole read (counted per cell).
bool withinCaps(const Workbook& book, const WorkbookReadOptions& options)
{
    // Both totals run on across all sheets, since those two caps hold for the whole read; the row
    // and column checks are made sheet by sheet.
    qint64 cells = 0, chars = 0;
    for (const WorkbookSheet& sheet : book.sheets) {
        // A maxRows of 0 means the caller set no limit, which leaves only the sheet's own ceiling
        // of 1048576 rows.
        if (sheet.rows.size() > 1048576 || (options.maxRows > 0 && sheet.rows.size() > options.maxRows))
            return false;
        for (const WorkbookRow& row : sheet.rows) {
            if (row.size() > options.limits.maxColumns)
                return false;
            cells += row.size();
            for (const WorkbookCell& cell : row) {
                // Only text cells add characters; numbers, dates and the rest count as 0. A shared
                // text counts again for each cell that names it, so 600 cells of 30,000 characters
                // make 18,000,000.
                const qsizetype length = cell.type() == WorkbookCell::Type::Text ? cell.toText().size() : 0;
                if (length > 32767)
                    return false;
                chars += length;
            }
        }
    }
    return cells <= options.limits.maxCells && chars <= options.limits.maxTextChars;
}

// Half the reads have no row limit and half stop at 101 rows; independently, half read the first
// sheet only. Limits not set here keep their defaults, and withinCaps checks against those same
// values.
WorkbookReadOptions someOptions()
{
    WorkbookReadOptions options;
    options.maxRows = below(2) ? 0 : 101;
    options.firstSheetOnly = below(2);
    options.limits.xlsTimeoutMs = 20000;
    return options;
}

// Records one readWorkbook outcome. The options must be the very ones the read was given, or
// withinCaps would judge it by the wrong limits. A read that breaks a cap counts both as accepted
// and as a violation.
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
        // With the number replaced, "row 12 is …" and "row 977 is …" share one key; otherwise the
        // printed list could grow by a line for each number.
        ++tally.refusals[reason];
    }
}

void fuzzXlsx(int count, const QTemporaryDir& dir)
{
    // Three starting sheets. The first mixes the cell types: shared, inline, styled number,
    // boolean, error, date and formula text. The second leaves out most references, so positions
    // must be counted, then jumps to the last column. The third names texts 0 and 2 in 600 rows:
    // 600 × (4 + 30,000) = 18,002,400 characters.
    const QList<QByteArray> sheets = {
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Kopi</t></is></c><c r=\"B2\" s=\"1\"><v>46096.5</v></c></row>"
        "<row r=\"3\"><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#DIV/0!</v></c><c t=\"d\"><v>2026-03-15T08:30:00</v></c>"
        "<c t=\"str\"><f>A1</f><v>x</v></c></row></sheetData></worksheet>",
        "<worksheet><sheetData><row><c><v>1</v></c><c><v>2.5</v></c></row><row><c r=\"XFD2\"><v>3</v></c></row>"
        "</sheetData></worksheet>",
        // Every row names the shared texts: with a long text, far more characters than bytes.
        "<worksheet><sheetData>" + QByteArray("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>2</v></c></row>").repeated(600)
            + "</sheetData></worksheet>",
    };
    // The sheets refer to these by position: 0 is "name", 1 is "price" split over two runs with a
    // phonetic note, and 2 is the 30,000-character text. Reordering them changes what the sheets
    // test.
    const QByteArray shared = "<sst><si><t>name</t></si><si><r><t>pr</t></r><r><t>ice</t></r><rPh><t>p</t></rPh></si>"
                              "<si><t>" + QByteArray(30000, 'w') + "</t></si></sst>";
    // The second xf, index 1, uses the date format 164. The first sheet's cell with s="1" points
    // at it, so 46096.5 goes through date handling.
    const QByteArray styles = "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
                              "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";
    // Shared texts through an internal entity, 32,000 characters each.
    const QByteArray entityShared = "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"" + QByteArray(4000, 'x')
                                    + "\">]><sst>" + QByteArray("<si><t>&a;&a;&a;&a;&a;&a;&a;&a;</t></si>").repeated(2000) + "</sst>";
    // Each pass overwrites the same file. A fault that ends the process also skips the temporary
    // directory's clean-up, so the input that caused it is still on disk.
    const QString file = dir.filePath(QStringLiteral("fuzz.xlsx"));
    Tally tally;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        // One input in eight uses the entity texts. Each is 8 × 4000 = 32,000 characters, just
        // under the 32767 allowed in a cell, and 2000 of them expand to 64,000,000 characters from
        // a small part.
        const QByteArray& strings = below(8) ? shared : entityShared;
        // The sheet is mutated every time, the shared texts two times in three.
        QList<ZipPart> parts = minimalWorkbookParts(mutateText(sheets.at(below(int(sheets.size())))),
                                                    below(3) ? mutateText(strings) : strings);
        // Here the draw runs the other way: the styles stay intact two times in three, so styled
        // cells usually still find their format.
        parts.append({QStringLiteral("xl/styles.xml"), below(3) ? styles : mutateText(styles)});
        // Each part draws its own packing, deflated three times in four, so one package can mix
        // both kinds.
        for (ZipPart& p : parts)
            p.deflate = below(4) != 0;
        QByteArray bytes = buildZip(parts);
        // The mutations above were made before packing, so they reach the XML readers inside a
        // well-formed package. Only this one input in ten damages the archive itself, where a read
        // may well end before any XML is seen.
        if (below(10) == 0)
            bytes = mutateBytes(bytes, 0);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file));
        // Closing writes out what QFile still buffers; the reader opens the file by name and must
        // find all of it.
        out.close();
        const WorkbookReadOptions options = someOptions();
        take(tally, readWorkbook(file, options), options);
    }
    print("xlsx (in this process)", tally, timer.elapsed());
}

void fuzzXls(int count, const QTemporaryDir& dir, const QString& keep)
{
    using namespace xls_fixture;
    // Cells are row, column and value, counted from 0. The second seed reaches column 255 and row
    // 65535, the last ones an .xls sheet can have, with large gaps between its cells.
    const QList<QByteArray> seeds = {
        xlsFile(QStringLiteral("Produk"), {{0, 0, QStringLiteral("name")}, {0, 1, QStringLiteral("price")},
                                           {1, 0, QStringLiteral("Kopi")}, {1, 1, 25000.5}, {2, 3, -1.0}}),
        xlsFile(QStringLiteral("S"), {{0, 0, 1.0}, {200, 255, QStringLiteral("far")}, {65535, 0, 2.0}}),
        // One long shared text named by many cells.
        [] {
            QList<XlsCell> cells;
            for (int r = 0; r < 600; ++r)
                cells.append({r, 0, QString(30000, QLatin1Char('w'))});
            return xlsFile(QStringLiteral("T"), cells);
        }(),
    };
    const QString file = dir.filePath(QStringLiteral("fuzz.xls"));
    // Two tallies for the same bytes: direct for the reader program on its own, app for
    // readWorkbook. Comparing them shows how the app takes each kind of end.
    Tally direct, app;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        // Three inputs in four keep their first 1536 bytes, so the changes fall further into the
        // file; the fourth may be damaged from its very first byte.
        const QByteArray bytes = mutateBytes(seeds.at(below(int(seeds.size()))), below(4) == 0 ? 0 : 1536);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file));
        out.close();

        // The child's standard output is thrown away. Only how it ends and what it writes to
        // standard error are judged.
        QProcess child;
        child.setStandardOutputFile(QProcess::nullDevice());
        // By convention "--" ends the options, so the path after it cannot be taken for one.
        child.start(xlsReaderProgram(), {QStringLiteral("--max-rows"), QStringLiteral("101"), QStringLiteral("--"), file});
        ++direct.inputs;
        QString kept;
        if (!child.waitForFinished(20000)) {
            // kill() only sends the signal; the wait that follows sees the child gone before its
            // QProcess is destroyed and the next input overwrites the file.
            child.kill();
            child.waitForFinished();
            ++direct.hangs;
            kept = QStringLiteral("hang");
        } else {
            const QByteArray err = child.readAllStandardError();
            // Checked before the exit status, because a sanitizer may end the child with an
            // ordinary exit code or an abort. "runtime error" is the wording of the undefined
            // behaviour sanitizer, which by default reports and carries on, so the child could
            // even exit with 0.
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
        // Copied now because the next pass overwrites the file. The name joins the kind of end and
        // the input's number, such as crash-17.xls. QFile::copy does not replace an existing file,
        // so one from an earlier run into the same directory stays.
        if (!kept.isEmpty() && !keep.isEmpty()) {
            QDir().mkpath(keep);
            QFile::copy(file, QDir(keep).filePath(QStringLiteral("%1-%2.xls").arg(kept).arg(i)));
        }

        // Runs whatever became of the direct run, on the same file, so an input that crashed the
        // program also shows how readWorkbook copes with it.
        const WorkbookReadOptions options = someOptions();
        const Result<Workbook> book = readWorkbook(file, options);
        take(app, book, options);
    }
    // One timer covers both tallies, so each line shows the time of the two readings together.
    print("xls reader program, run directly", direct, timer.elapsed());
    print("xls through readWorkbook (this process)", app, timer.elapsed());
}

// ---- JSON: every model the app reads from the back office

// A model's reader as the repositories call it; true when it took the object.
struct JsonModel {
    // Also the key of the per-model counts in fuzzJson, so two rows must not share a name.
    const char* name;
    const char* route;   // GET route of the demo back office whose answer holds the model
    const char* nested;  // key of the nested object(s) within that answer's objects; empty: the objects themselves
    std::function<bool(const QJsonObject&)> read;
    // Filled by collectSeeds from the route's answers, unless the row brings its own. A model left
    // without seeds is fed from an empty object.
    QList<QJsonObject> seeds{};
};

template <class T>
std::function<bool(const QJsonObject&)> reads()
{
    // Needs a fromJson whose result converts to bool. Branch and BulkImportResult have lambdas of
    // their own that drop the result and return true, so each object given to them counts as read.
    return [](const QJsonObject& o) { return bool(T::fromJson(o)); };
}

QList<JsonModel> jsonModels()
{
    // fuzzJson picks a model by its index here, so adding or moving a row changes the inputs a
    // seed gives. A route may stand in several rows: /orders feeds OrderModel, OrderItemModel,
    // OrderPayment and TransactionModel.
    return {
        {"User", "/users", "", reads<User>()},
        {"EmployeeDetail", "/users", "employee_detail", reads<EmployeeDetail>()},
        {"Store", "/auth/me", "store", reads<auth::Store>()},
        {"Branch", "/branches", "", [](const QJsonObject& o) { (void)Branch::fromJson(o); return true; }},
        {"Category", "/categories", "", reads<product::Category>()},
        {"Product", "/products", "", reads<product::Product>()},
        {"PriceChange", "/products/price-changes", "", reads<product::PriceChange>()},
        {"Customer", "/customers", "", reads<Customer>()},
        {"MembershipLevel", "/membership/levels", "", reads<MembershipLevel>()},
        {"PaymentMethod", "/payment-methods", "", reads<PaymentMethod>()},
        {"Promotion", "/promotions", "", reads<promotion::Promotion>()},
        {"PromotionRule", "/promotions", "rules", reads<promotion::PromotionRule>()},
        {"OrderModel", "/orders", "", reads<OrderModel>()},
        {"OrderItemModel", "/orders", "items", reads<OrderItemModel>()},
        {"OrderPayment", "/orders", "payments", reads<order::OrderPayment>()},
        {"TransactionModel", "/orders", "", reads<TransactionModel>()},
        {"ShiftModel", "/shifts/current", "", reads<ShiftModel>()},
        {"TableModel", "/branches/2/tables", "", reads<TableModel>()},
        {"FloorModel", "/branches/2/floors", "", reads<FloorModel>()},
        {"Attendance", "/hr/attendance/employees", "", reads<Attendance>()},
        {"LeaveRequest", "/hr/leaves", "", reads<LeaveRequest>()},
        {"ShiftChangeRequest", "/hr/shift-changes", "", reads<ShiftChangeRequest>()},
        {"WorkShift", "/hr/shifts", "", reads<WorkShift>()},
        {"EmployeeSchedule", "/hr/schedules", "", reads<EmployeeSchedule>()},
        {"CommissionTier", "/hr/commissions/tiers", "", reads<employee::CommissionTier>()},
        {"SalaryAdvance", "/hr/advances", "", reads<SalaryAdvance>()},
        {"Payroll", "/hr/payroll/summary", "", reads<Payroll>()},
        {"InventoryItem", "/inventory", "", reads<InventoryItem>()},
        {"BillOfMaterials", "/production/bom", "", reads<BillOfMaterials>()},
        {"BOMComponent", "/production/bom", "components", reads<BOMComponent>()},
        {"ProductionOrder", "/production/orders", "", reads<ProductionOrder>()},
        {"GoodsRequisition", "/inventory/requisitions", "", reads<GoodsRequisition>()},
        {"RequisitionItem", "/inventory/requisitions", "items", reads<RequisitionItem>()},
        {"StockTransfer", "/transfers", "", reads<StockTransfer>()},
        {"StockTransferItem", "/transfers", "items", reads<StockTransferItem>()},
        {"Supplier", "/suppliers", "", reads<Supplier>()},
        {"Account", "/accounting/accounts", "", reads<accounting::Account>()},
        {"JournalEntry", "/accounting/journals", "", reads<accounting::JournalEntry>()},
        {"JournalLine", "/accounting/journals", "lines", reads<accounting::JournalLine>()},
        {"SecurityEvent", "/admin/security/logs", "", reads<SecurityEvent>()},
        {"StoreResponse", "/admin/stores", "", reads<StoreResponse>()},
        {"AdminStats", "/admin/stats", "", reads<AdminStats>()},
        {"DailyRevenue", "/admin/stats", "daily_revenue", reads<DailyRevenue>()},
        {"BlogResponse", "/admin/blog", "", reads<BlogResponse>()},
        {"BlogPost", "/admin/blog", "", reads<BlogPost>()},
        {"MonthlyTaxReport", "/admin/tax-reports/monthly", "", reads<MonthlyTaxReport>()},
        {"AnnualTaxReport", "/admin/tax-reports/annual", "", reads<AnnualTaxReport>()},
        {"TaxPreview", "/admin/tax-reports/preview", "", reads<TaxPreview>()},
        {"CompanyExpense", "/admin/expenses", "", reads<CompanyExpense>()},
        {"CustomerDeposit", "/customers/1/deposits", "", reads<CustomerDeposit>()},
        {"MembershipPointLog", "/customers/1/points", "", reads<MembershipPointLog>()},
        {"Meta", "/reports/sales", "meta", reads<Meta>()},
        {"ReservationsCompanion", "/reservations", "",
         [](const QJsonObject& o) { return bool(reservationFromJson(o, QStringLiteral("fuzz"), QDateTime::currentDateTimeUtc())); }},
        {"BulkImportResult", "", "", [](const QJsonObject& o) { (void)BulkImportResult::fromJson(o); return true; },
         {QJsonObject{{"success_count", 3}, {"error_count", 1}, {"errors", QJsonArray{"Row 2: phone is required"}}}}},
        {"CartItem", "", "", reads<CartItem>(), {}},
        {"SerialBatchInfo", "", "", reads<product::SerialBatchInfo>(), {}},
        {"CfdState", "", "", reads<CfdState>(), {}},
    };
}

// The objects an answer holds: a list's objects, the objects of its "data" (list or object), or
// the answer itself.
QList<QJsonObject> answerObjects(const QJsonValue& data)
{
    QList<QJsonObject> out;
    QJsonValue list = data;
    // {"data": [{…}, {…}]} gives two objects and {"id": 1} gives itself. If "data" is plain text
    // or a number, the answer is not unwrapped and counts as the object.
    if (data.isObject() && (data.toObject().value("data").isArray() || data.toObject().value("data").isObject()))
        list = data.toObject().value("data");
    if (list.isArray()) {
        for (const QJsonValue& v : list.toArray())
            if (v.isObject())
                out.append(v.toObject());
    } else if (list.isObject()) {
        out.append(list.toObject());
    }
    return out;
}

// Valid answers of the demo back office, signed in as its owner and as its administrator.
void collectSeeds(QList<JsonModel>& models)
{
    StandInServer server;
    server.enableDemoData();
    if (!server.start())
        qFatal("the demo back office did not start");
    HttpClient client(HttpClient::jsonOptions(server.apiBaseUrl()));
    QStringList tokens;
    for (const auto& [user, password] : {std::pair{"owner", "owner123"}, std::pair{"admin", "admin123"}}) {
        const DemoAnswer login = demoRequest(client, QStringLiteral("POST"), QStringLiteral("/auth/login"), {},
                                             QJsonObject{{"username", user}, {"password", password}});
        tokens.append(login.object().value("token").toString());
    }
    // Answers by route, so a route named by several models is fetched once for each account and
    // not once for each model.
    QHash<QString, QList<QJsonObject>> answers;
    for (JsonModel& model : models) {
        // No route: the row keeps the seeds it was written with, or none.
        if (!*model.route)
            continue;
        const QString route = QString::fromLatin1(model.route);
        if (!answers.contains(route)) {
            QList<QJsonObject> objects;
            for (const QString& token : tokens) {
                const DemoAnswer answer = demoRequest(client, QStringLiteral("GET"), route, token);
                // Answers with an error status are passed over, so a route open to one account
                // only still gives seeds. Objects that both accounts may see are added twice.
                if (answer.status >= 200 && answer.status < 300)
                    objects += answerObjects(answer.data);
            }
            answers.insert(route, objects);
        }
        for (const QJsonObject& o : answers.value(route)) {
            if (!*model.nested) {
                model.seeds.append(o);
                continue;
            }
            // toArray() gives an empty list for anything but an array, so a nested object is added
            // once here and the loop below adds nothing. A missing key adds nothing either.
            const QJsonValue inner = o.value(QLatin1String(model.nested));
            if (inner.isObject())
                model.seeds.append(inner.toObject());
            for (const QJsonValue& v : inner.toArray())
                if (v.isObject())
                    model.seeds.append(v.toObject());
        }
    }
}

// One of fourteen replacements, some built from the old value so that the content stays and only
// its shape changes. Undefined tells mutateField to remove the key.
QJsonValue oddValue(const QJsonValue& was)
{
    switch (below(14)) {
    case 0: return QJsonValue(QJsonValue::Null);
    case 1: return QJsonValue(QJsonValue::Undefined);  // removed
    case 2: return QString();
    case 3: return QString(40000, QLatin1Char('x'));
    case 4: return 1e308;
    case 5: return -1;
    // One more than 2^53, which a double cannot hold: it becomes 9007199254740992.
    case 6: return 9007199254740993.0;
    case 7: return 0.5;
    // Shaped like a timestamp, but month 13, day 45 and 25:61 do not exist.
    case 8: return QStringLiteral("2024-13-45T25:61:00Z");
    case 9: return QJsonArray{was, was};
    case 10: return QJsonObject{{"id", was}};
    // Swaps the type: "12" becomes 12 and 25000 becomes "25000". Text that is no number becomes 0;
    // lists and objects become an empty text.
    case 11: return was.isString() ? QJsonValue(was.toString().toDouble()) : QJsonValue(was.toVariant().toString());
    // toBool() is false for whatever is not a boolean, so this gives false only in place of true.
    case 12: return !was.toBool();
    default: return QStringLiteral("\xF0\x9F\x98\x80 Ü <b>&amp;</b>");
    }
}

// One field, somewhere in the object or its nested objects and lists, given an odd value.
QJsonValue mutateField(const QJsonValue& value, int depth = 0)
{
    if (value.isObject() && !value.toObject().isEmpty()) {
        QJsonObject o = value.toObject();
        const QStringList keys = o.keys();
        const QString key = keys.at(below(int(keys.size())));
        const QJsonValue inner = o.value(key);
        // Goes into a nested object or list half the time and otherwise replaces it whole. The
        // depth limit keeps changes within the upper levels.
        if ((inner.isObject() || inner.isArray()) && depth < 4 && below(2))
            o.insert(key, mutateField(inner, depth + 1));
        else if (const QJsonValue odd = oddValue(inner); odd.isUndefined())
            o.remove(key);
        else
            o.insert(key, odd);
        if (below(8) == 0)  // a key the reader does not know
            o.insert(QStringLiteral("unexpected_%1").arg(below(100)), oddValue(QJsonValue()));
        return o;
    }
    if (value.isArray() && !value.toArray().isEmpty()) {
        QJsonArray a = value.toArray();
        // One time in six the element is dropped, which shortens the list; otherwise the change
        // goes on inside it.
        const int at = below(int(a.size()));
        if (below(6) == 0)
            a.removeAt(at);
        else
            a[at] = mutateField(a.at(at), depth + 1);
        return a;
    }
    // Plain values end the descent here, and so do empty objects and lists, which have no field to
    // pick.
    return oddValue(value);
}

void fuzzJson(int count)
{
    QList<JsonModel> models = jsonModels();
    collectSeeds(models);
    struct ModelTally {
        int inputs = 0;
        int accepted = 0;
    };
    QMap<QString, ModelTally> perModel;
    Tally tally;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        // Models are drawn evenly whatever their number of seeds, so one with a single seed gets
        // about as many inputs as one with hundreds.
        JsonModel& model = models[below(int(models.size()))];
        const QJsonObject seed = model.seeds.isEmpty() ? QJsonObject() : model.seeds.at(below(int(model.seeds.size())));
        QJsonObject input;
        // 0 sends the seed unchanged, 1 mutates its bytes and 2 to 9 change fields, so about eight
        // inputs in ten stay valid JSON with odd content.
        const int way = below(10);
        if (way == 0) {
            input = seed;  // as the back office sends it
        } else if (way == 1) {
            // Bytes mutated: the rest are not objects and never reach a reader.
            const QJsonDocument doc = QJsonDocument::fromJson(mutateText(QJsonDocument(seed).toJson(QJsonDocument::Compact)));
            if (!doc.isObject()) {
                // Counted in the total but not for the model, so the inputs listed per model add
                // up to less than the total.
                ++tally.inputs;
                ++tally.refusals[QStringLiteral("not a JSON object")];
                continue;
            }
            input = doc.object();
        } else {
            // Field by field: one to three fields given odd values.
            QJsonValue v = seed;
            // The number of changes is drawn once, before the loop. Each round starts from the
            // previous result, so one field may be changed twice.
            for (int k = 0, n = 1 + below(3); k < n; ++k)
                v = mutateField(v);
            // An empty seed can turn into a list or a plain value, for which toObject() gives an
            // empty object; the reader is handed an object in every case.
            input = v.toObject();
        }
        ++tally.inputs;
        ModelTally& t = perModel[QString::fromLatin1(model.name)];
        ++t.inputs;
        if (model.read(input)) {
            ++tally.accepted;
            ++t.accepted;
        } else {
            ++tally.refusals[QStringLiteral("refused by its model")];
        }
    }
    print("json models (in this process)", tally, timer.elapsed());
    int reached = 0;
    for (const JsonModel& model : std::as_const(models)) {
        // value() gives zero counts for a model that was never drawn, so it is still listed but
        // not counted as reached, as can happen with a small --json.
        const ModelTally t = perModel.value(QString::fromLatin1(model.name));
        reached += t.inputs > 0 ? 1 : 0;
        std::printf("    %-22s %3d seeds  %7d inputs  %7d read\n", model.name, int(model.seeds.size()), t.inputs, t.accepted);
    }
    std::printf("    %d of %d models reached\n", reached, int(models.size()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int xlsx = 20000, xls = 1000, json = 200000;
    quint64 seed = 50;
    QString keep;
    const QStringList args = app.arguments();
    // Options are read as name and value pairs. An unknown name is skipped with its value, and a
    // last name without a value is ignored. A count that is no number becomes 0, which, like a
    // plain 0, leaves that run without inputs.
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
    // Only critical messages keep their text; debug output and warnings come out empty, so
    // thousands of damaged inputs do not bury the summaries.
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
    QTemporaryDir dir;
    std::printf("seed %llu, reader %s\n", (unsigned long long)seed, qPrintable(xlsReaderProgram()));
    // Reseeded before each run, which makes the three independent. A count only decides where its
    // sequence stops: --json 500 repeats the first 500 inputs of a longer run with the same seed.
    g_random.seed(seed);
    fuzzXlsx(xlsx, dir);
    g_random.seed(seed);
    fuzzXls(xls, dir, keep);
    g_random.seed(seed);
    fuzzJson(json);
    // The exit code is 0 whatever the tallies say, so crashes, hangs and cap violations are to be
    // read from the printed lines.
    return 0;
}
