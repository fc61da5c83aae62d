// The stock import and the recipe import on the shared import dialog: what a workbook's rows
// become on the wire, what the preview lists, the refusals, the failures, and the templates read
// back by openpyxl.

#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "support/taken_answers.h"
#include "core/workbook/workbook.h"
#include "core/workbook/workbook_writer.h"
#include "features/inventory/presentation/import_bom_dialog.h"
#include "features/inventory/presentation/import_stock_dialog.h"
#include "features/inventory/presentation/stock_export.h"
#include "inventory_fixture.h"
#include "support/python_workbook.h"

namespace {

// Builds a text cell. A number passed this way, such as t("2,5"), reaches the import as typed text
// and goes through its reading of separators.
WorkbookCell t(const QString& text)
{
    return WorkbookCell::text(text);
}
// Builds a numeric cell, whose value reaches the import as a number. The tests mix n() and t() on
// purpose: 12.125 as a number stays 12.125, while "4.337" as text becomes 4337.
WorkbookCell n(double v)
{
    return WorkbookCell::number(v);
}

} // namespace

class TestStockImports : public QObject {
    Q_OBJECT
    InventoryFixture fx;

    // Writes a workbook with one sheet into the fixture's folder and returns its path. Writing the
    // same name again replaces the file, which stockImportSecondReadKeepsTheCaps needs in order to
    // grow a file already picked.
    QString writeSheet(const QString& name, const QList<WorkbookRow>& rows)
    {
        WorkbookSheet sheet;
        sheet.name = QStringLiteral("Sheet1");
        sheet.rows = rows;
        const QString path = fx.docs.filePath(name);
        const VoidResult written = writeWorkbook(path, {sheet});
        // A failed write only warns and the path is still returned, so the test then fails at its
        // own checks, with this warning above them in the log.
        if (!written)
            qWarning() << written.error();
        return path;
    }
    // A template, so that it takes the two concrete dialogs as well as their shared base,
    // ExcelImportDialog. True means only that parsing has ended: a sheet refused for missing
    // columns returns true as well, so a test that cares must look at error() or rows().
    template <class D>
    bool pick(D& dialog, const QString& path)
    {
        // Set before _pickFile() runs, because the dialog gets its path from the fixture and not
        // from a person.
        fx.nextPick = path;
        QCoro::waitFor(dialog._pickFile());
        return !dialog.isParsing();
    }
    // Counts the preview frames by object name. findChildren searches the whole tree below the
    // dialog, so the layout around the lines may change, but renaming "importPreviewLine" would
    // bring the count to 0.
    int previewLines(QWidget& dialog)
    {
        int count = 0;
        for (auto* line : dialog.findChildren<QFrame*>(QStringLiteral("importPreviewLine")))
            count += line->parent() != nullptr;
        return count;
    }
    // Returns the rows of the latest POST to this path. With no POST it gives an empty array, so a
    // size check fails cleanly where last() on an empty list would abort the run.
    QJsonArray lastBody(const QString& path)
    {
        const auto posts = fx.f->server->requestsTo("POST", path);
        return posts.isEmpty() ? QJsonArray() : posts.last().json.toArray();
    }

private slots:
    void init()
    {
        // When this fails, Qt Test does not run the test function, so no test goes on without a
        // server.
        QVERIFY(fx.start());
        fx.signIn(QStringLiteral("owner"), 1);
        // The default stock answer is worked out from the request: N rows give N - 1 taken and one
        // error, so 120 rows give 119 and 1. Tests that use it must allow for that extra error in
        // failureCount() and messages(). A test needing another answer registers its own for the
        // same path.
        fx.f->server->on("POST", "/api/inventory/bulk", [](const RecordedRequest& r) {
            const int rows = int(r.json.toArray().size());
            return StandInAnswer{200, QJsonObject{{"success_count", rows - 1},
                                                  {"error_count", 1},
                                                  {"errors", QJsonArray{"Row 2: SKU X not found"}}}};
        });
        // The default recipe answer takes every row and reports no error, so any message in a
        // recipe test that keeps this answer comes from the dialog itself.
        fx.f->server->on("POST", "/api/inventory/bom/bulk", [](const RecordedRequest& r) {
            return StandInAnswer{200, QJsonObject{{"success_count", int(r.json.toArray().size())}, {"error_count", 0}}};
        });
        // No recipe yet: the recipe import reads them before sending.
        fx.f->server->on("GET", "/api/production/bom", StandInAnswer{200, QJsonArray{}});
    }
    // Runs after a failed test too. The dialogs are locals of the test functions, so they are gone
    // before the fixture stops.
    void cleanup() { fx.stop(); }

    // 120 rows: 50 previewed, 120 sent, each row's keys and values as the back office reads them.
    void stockImportSendsEveryRow()
    {
        // The header mixes "SKU" and "Action" with "cost_price", so the columns must be found
        // whatever their case.
        QList<WorkbookRow> rows{{t("SKU"), t("Action"), t("Quantity"), t("cost_price"), t("note")}};
        // The first three rows carry the special cases: row 0 has "ADD", a rupiah cost and a note,
        // row 1 has "move", and row 2 has its quantity as the text "2,5". From row 3 on the action
        // is "set" and the quantity equals the index, so the last row must send 119.
        for (int i = 0; i < 120; ++i)
            rows.append({t(QStringLiteral("SKU-%1").arg(i)), t(i == 0 ? "ADD" : i == 1 ? "move" : "set"),
                         i == 2 ? t("2,5") : n(i), i == 0 ? t("Rp 15.000") : n(0), t(i == 0 ? "opname" : "")});
        // The second argument is the branch, which comes back as branch_id in every row sent.
        ImportStockDialog dialog(*fx.f->container, 3);
        QVERIFY(pick(dialog, writeSheet("stock120.xlsx", rows)));
        QVERIFY2(!dialog.error(), qPrintable(dialog.error().value_or(QString())));
        QCOMPARE(dialog.rows().size(), 120);
        // Only the preview stops at 50; rows() already holds all 120, and so must the request.
        QCOMPARE(previewLines(dialog), 50);
        QCoro::waitFor(dialog._import());
        const QJsonArray body = lastBody("/api/inventory/bulk");
        QCOMPARE(body.size(), 120);
        // Comparing whole objects also catches a key too many. "ADD" goes out in lower case, "Rp
        // 15.000" as 15000, and the quantity 0 is accepted because the cell really holds a number.
        QCOMPARE(body.at(0).toObject(), (QJsonObject{{"branch_id", 3}, {"sku", "SKU-0"}, {"action", "add"}, {"value", 0.0},
                                                     {"cost_price", 15000.0}, {"note", "opname"}}));
        QCOMPARE(body.at(1).toObject().value("action"), QJsonValue("move"));
        QCOMPARE(body.at(2).toObject().value("value"), QJsonValue(2.5));
        QCOMPARE(body.at(119).toObject().value("value"), QJsonValue(119.0));
        // The sheet has a note column, so an empty note goes out as an empty string. "Import bulk"
        // is used only when the column is absent.
        QCOMPARE(body.at(119).toObject().value("note"), QJsonValue(QString()));
        QCOMPARE(dialog.successCount(), 119);
        // The server's "Row 2" is the second row sent. The header takes row 1 of the sheet, so
        // that row is sheet row 3 and the message below has to say so.
        QCOMPARE(dialog.failureCount(), 1);
        // The back office counts the rows it was sent; the sheet's row is said.
        QCOMPARE(dialog.messages(), QStringList{"Row 3: SKU X not found"});
    }

    // The export filled in and imported back: every quantity and cost goes out as the number the
    // sheet shows. "12.125" written by the export is twelve and an eighth, not 12,125 rupiah.
    void anExportedSheetImportsBackAsWritten()
    {
        // The costs have up to three decimals because that is where grouping could go wrong: read
        // as text, "12.125" would become 12125. The quantities include products such as 4.337 *
        // 1.5, which may carry a rounding error in the last digits.
        const QList<InventoryItem> items{
            InventoryItem(1, "Tepung", "T1", 4.337 * 1.5, true, 12.125, "raw_material"),
            InventoryItem(2, "Ragi", "R1", 0.125 * 3, true, 0.125, "raw_material"),
            InventoryItem(3, "Kopi", "K1", 12, true, 13337.5, "finished_good"),
            InventoryItem(4, "Gula", "G1", 1250.5, true, 250.125, "raw_material"),
            InventoryItem(5, "Garam", "G2", 3, true, 999.999, "raw_material")};
        // A row without an action is refused at import, so column 2 is filled with "add" in every
        // row. The loop starts at 1 to leave the header as the export wrote it.
        WorkbookSheet sheet = stockExportSheet(items);
        for (qsizetype r = 1; r < sheet.rows.size(); ++r)
            sheet.rows[r][2] = t("add");
        const QString path = fx.docs.filePath("roundtrip.xlsx");
        QVERIFY(writeWorkbook(path, {sheet}));
        ImportStockDialog dialog(*fx.f->container, 2);
        QVERIFY(pick(dialog, path));
        QCoro::waitFor(dialog._import());
        const QJsonArray body = lastBody("/api/inventory/bulk");
        QCOMPARE(body.size(), items.size());
        // Expected values in the order of the items; 6.5055 is 4.337 * 1.5 and 0.375 is 0.125 * 3.
        // QCOMPARE compares doubles with a small relative tolerance, so a difference in the last
        // bit does not fail the test.
        const double values[] = {6.5055, 0.375, 12, 1250.5, 3};
        const double costs[] = {12.125, 0.125, 13337.5, 250.125, 999.999};
        for (int i = 0; i < 5; ++i) {
            const QJsonObject row = body.at(i).toObject();
            QCOMPARE(row.value("sku").toString(), items.at(i).sku());
            QCOMPARE(row.value("value").toDouble(), values[i]);
            QCOMPARE(row.value("cost_price").toDouble(), costs[i]);
        }
    }

    // A sheet as a person leaves it, written by openpyxl: numbers typed as text (with a comma or
    // blanks), a blank row, a formula without a stored value, money written as rupiah.
    void aSheetFromAnotherProgramIsReadAsMeant()
    {
        if (!openpyxlAvailable())
            QSKIP("openpyxl is not installed");
        const QString path = fx.docs.filePath("people.xlsx");
        // The header is sheet row 1, the two blank rows are 3 and 5, and K4 is row 7. openpyxl
        // stores a formula without computing it, so "=1+1" has no value to read. The third SKU and
        // its note are written as numbers to see that they come back as text.
        const PythonRun run = runPython(QStringLiteral(R"PY(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["SKU", "Action", "Quantity", "Cost_Price", "Note"])
ws.append(["K1", "add", "2,5", "Rp 13.337", "teks"])
ws.append([None, None, None, None, None])
ws.append(["K2", " Set ", " 4.337 ", 12.125, None])
ws.append([])
ws.append([1234567890123, "remove", 6.5055, "1.250,5", 7])
ws.append(["K4", "add", "=1+1", None, None])
wb.save(sys.argv[1])
)PY"),
                                        {path});
        QVERIFY2(run.ok, run.err.constData());
        ImportStockDialog dialog(*fx.f->container, 1);
        QVERIFY(pick(dialog, path));
        QCoro::waitFor(dialog._import());
        const QJsonArray body = lastBody("/api/inventory/bulk");
        // Four rows carry a SKU, but K4 has no readable quantity and is held back, so three go
        // out. The blank rows leave no trace in the request.
        QCOMPARE(body.size(), 3);
        QCOMPARE(body.at(0).toObject(), (QJsonObject{{"branch_id", 1}, {"sku", "K1"}, {"action", "add"}, {"value", 2.5},
                                                     {"cost_price", 13337.0}, {"note", "teks"}}));
        // " 4.337 " as text is grouped as every imported amount and quantity is: four thousand.
        QCOMPARE(body.at(1).toObject(), (QJsonObject{{"branch_id", 1}, {"sku", "K2"}, {"action", "set"}, {"value", 4337.0},
                                                     {"cost_price", 12.125}, {"note", ""}}));
        // A numeric SKU must keep all its digits and not turn into exponent form. "1.250,5" uses
        // both separators, the dot for thousands and the comma for decimals, and gives 1250.5.
        QCOMPARE(body.at(2).toObject(), (QJsonObject{{"branch_id", 1}, {"sku", "1234567890123"}, {"action", "remove"},
                                                     {"value", 6.5055}, {"cost_price", 1250.5}, {"note", "7"}}));
        // The default answer adds an error of its own, so the messages are joined and searched for
        // K4 without relying on its position.
        QVERIFY(dialog.messages().join('|').contains(QStringLiteral("K4")));
    }

    // A row with only a SKU (or without a usable quantity) is refused with a row error, never sent
    // as "set 0"; a sheet without a note column sends "Import bulk"; an empty SKU is skipped.
    void stockImportRefusesRowsWithoutActionOrQuantity()
    {
        // The ONLY-SKU row ends after its first cell, so the import must cope with rows shorter
        // than the header. "banyak" is text that does not read as a number.
        const QString path = writeSheet("partial.xlsx", {{t("sku"), t("action"), t("quantity")},
                                                         {t("A1"), t("add"), n(4)},
                                                         {t("ONLY-SKU")},
                                                         {t("NO-QTY"), t("set"), t("banyak")},
                                                         {t(""), t("add"), n(9)}});
        ImportStockDialog dialog(*fx.f->container, 1);
        QVERIFY(pick(dialog, path));
        // The row with the empty SKU is dropped at picking, while the two unusable rows are still
        // listed. Their refusal comes only with _import().
        QCOMPARE(dialog.rows().size(), 3);
        QCoro::waitFor(dialog._import());
        const QJsonArray body = lastBody("/api/inventory/bulk");
        QCOMPARE(body.size(), 1);
        QCOMPARE(body.at(0).toObject().value("sku"), QJsonValue("A1"));
        QCOMPARE(body.at(0).toObject().value("note"), QJsonValue("Import bulk"));
        // Without a cost_price column the cost is sent as 0.
        QCOMPARE(body.at(0).toObject().value("cost_price"), QJsonValue(0.0));
        // The server's one error plus the two refused rows.
        QCOMPARE(dialog.failureCount(), 3);
        QCOMPARE(dialog.messages().size(), 3);
        // The refused rows come first, in sheet order, and the server's error follows them.
        QVERIFY(dialog.messages().at(0).contains(QStringLiteral("ONLY-SKU")));
        QVERIFY(dialog.messages().at(1).contains(QStringLiteral("NO-QTY")));
    }

    // The stock and recipe imports read amounts and quantities as the other imports do: "15.000"
    // is fifteen thousand and "1.500" fifteen hundred, "0,125" and "2.5" decimals. A cost that
    // does not read, and a recipe quantity or yield that does not read or is not above 0, keep
    // their rows back by sheet row with the reason; the rest goes.
    void importsReadAmountsAndQuantitiesAsTheOthers()
    {
        // A3 has an empty cost, which is no error: its row is among the three sent. A4's cost is
        // not a number and A5's is negative, so both stay back.
        const QString stock = writeSheet("read.xlsx", {{t("sku"), t("action"), t("quantity"), t("cost_price")},
                                                       {t("A1"), t("add"), t("1.500"), t("15.000")},
                                                       {t("A2"), t("add"), t("0,125"), t("Rp 1.250,50")},
                                                       {t("A3"), t("set"), t("2.5"), t("")},
                                                       {t("A4"), t("add"), n(3), t("lima ribu")},
                                                       {t("A5"), t("add"), n(3), t("-500")}});
        ImportStockDialog dialog(*fx.f->container, 1);
        QVERIFY(pick(dialog, stock));
        QCoro::waitFor(dialog._import());
        const QJsonArray body = lastBody("/api/inventory/bulk");
        QCOMPARE(body.size(), 3);
        QCOMPARE(body.at(0).toObject().value("value").toDouble(), 1500.0);
        QCOMPARE(body.at(0).toObject().value("cost_price").toDouble(), 15000.0);
        QCOMPARE(body.at(1).toObject().value("value").toDouble(), 0.125);
        QCOMPARE(body.at(1).toObject().value("cost_price").toDouble(), 1250.5);
        QCOMPARE(body.at(2).toObject().value("value").toDouble(), 2.5);
        const QString stockMessages = dialog.messages().join('|');
        // A4 is the fourth data row below the header, so it is named as sheet row 5, and A5 as row
        // 6.
        QVERIFY2(stockMessages.contains(QStringLiteral("Baris 5 (SKU A4)")), qPrintable(stockMessages));
        QVERIFY2(stockMessages.contains(QStringLiteral("Baris 6 (SKU A5)")), qPrintable(stockMessages));

        // Only the first recipe is usable. The others fail one at a time: a yield of 0, a yield of
        // -1, a quantity of 0, and a quantity that is a word.
        const QString recipes = writeSheet("yield.xlsx", {{t("finished_product"), t("component"), t("quantity_needed"), t("yield_quantity")},
                                                          {t("Kopi Susu"), t("Biji Kopi"), t("1.500"), t("2")},
                                                          {t("Kopi Tubruk"), t("Biji Kopi"), n(10), n(0)},
                                                          {t("Kopi Jahe"), t("Jahe"), n(10), t("-1")},
                                                          {t("Kopi Gula"), t("Gula"), n(0), n(1)},
                                                          {t("Kopi Aren"), t("Aren"), t("sedikit"), n(1)}});
        ImportBOMDialog bom(*fx.f->container);
        QVERIFY(pick(bom, recipes));
        QCoro::waitFor(bom._import());
        const QJsonArray sent = lastBody("/api/inventory/bom/bulk");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).toObject().value("quantity_needed").toDouble(), 1500.0);
        const QStringList why = bom.messages();
        // The default recipe answer reports no errors, so the four messages are exactly the four
        // rows held back, in sheet order from row 3 to row 6.
        QCOMPARE(why.size(), 4);
        QVERIFY2(why.at(0).startsWith(QStringLiteral("Baris 3 (Kopi Tubruk")) && why.at(0).contains(QStringLiteral("yield_quantity harus lebih dari 0")),
                 qPrintable(why.at(0)));
        QVERIFY2(why.at(1).startsWith(QStringLiteral("Baris 4")) && why.at(1).contains(QStringLiteral("yield_quantity")), qPrintable(why.at(1)));
        QVERIFY2(why.at(2).startsWith(QStringLiteral("Baris 5")) && why.at(2).contains(QStringLiteral("quantity_needed")), qPrintable(why.at(2)));
        // Text that does not read is reported as "bukan angka", a different reason from a number
        // that is not above 0.
        QVERIFY2(why.at(3).startsWith(QStringLiteral("Baris 6")) && why.at(3).contains(QStringLiteral("bukan angka")), qPrintable(why.at(3)));
        QCOMPARE(bom.failureCount(), 4);
    }

    void stockImportFailures()
    {
        // Missing columns: refused when picked.
        ImportStockDialog missing(*fx.f->container, 1);
        // The sheet has no action column, and "qty" is not taken for "quantity". pick() still
        // returns true, because parsing did end; the refusal shows in error() and in the empty
        // rows().
        QVERIFY(pick(missing, writeSheet("nocols.xlsx", {{t("sku"), t("qty")}, {t("A"), n(1)}})));
        QVERIFY(missing.error().has_value());
        QVERIFY(missing.rows().isEmpty());

        // A failed request: every row failed, the system's text.
        const QString path = writeSheet("two.xlsx", {{t("sku"), t("action"), t("quantity")},
                                                     {t("A"), t("add"), n(1)},
                                                     {t("B"), t("add"), n(2)}});
        // Replaces the answer from init() for the rest of this test.
        fx.f->server->on("POST", "/api/inventory/bulk", StandInAnswer::error(500, QStringLiteral("Database sibuk")));
        ImportStockDialog failing(*fx.f->container, 1);
        QVERIFY(pick(failing, path));
        QCoro::waitFor(failing._import());
        QCOMPARE(failing.successCount(), 0);
        QCOMPARE(failing.failureCount(), 2);
        QCOMPARE(failing.messages(), QStringList{"Sistem: Database sibuk"});

        // The file gone before the import: "Error: " and both counts 0; the import may be tried again.
        ImportStockDialog gone(*fx.f->container, 1);
        QVERIFY(pick(gone, path));
        // The pick has already parsed the file, so this makes the second read, the one inside
        // _import(), fail.
        QVERIFY(QFile::remove(path));
        // The failing dialog above has already posted to this path, so the check compares the
        // number of posts before and after and does not expect zero.
        const int posts = int(fx.f->server->requestsTo("POST", "/api/inventory/bulk").size());
        QCoro::waitFor(gone._import());
        QCOMPARE(gone.successCount() + gone.failureCount(), 0);
        QCOMPARE(gone.messages().size(), 1);
        QVERIFY(gone.messages().first().startsWith(QStringLiteral("Error: ")));
        QCOMPARE(int(fx.f->server->requestsTo("POST", "/api/inventory/bulk").size()), posts);
        QVERIFY(gone.findChild<QPushButton*>("importButton")->isEnabled());
    }

    // The back office took the rows (2xx) but sent no counts: every row sent counts as imported
    // and the import is not offered again, so "add" rows are not added twice.
    void importTakenWithoutCounts_data()
    {
        // Supplies the data rows, with the "answer" column that the test fetches; the object
        // passed in is a 2xx body holding a message but no counts.
        addTakenWithoutTheRecordRows(QJsonObject{{"message", "Import selesai"}});
    }
    void importTakenWithoutCounts()
    {
        QFETCH(StandInAnswer, answer);
        fx.f->server->on("POST", "/api/inventory/bulk", answer);
        fx.f->server->on("POST", "/api/inventory/bom/bulk", answer);
        ImportStockDialog stock(*fx.f->container, 1);
        QVERIFY(pick(stock, writeSheet("taken.xlsx", {{t("sku"), t("action"), t("quantity")},
                                                      {t("A"), t("add"), n(1.5)},
                                                      {t("B"), t("add"), n(2)}})));
        QCoro::waitFor(stock._import());
        // With no success_count in the answer, the count falls back to the number of rows sent,
        // here 2.
        QCOMPARE(stock.successCount(), 2);
        QCOMPARE(stock.failureCount(), 0);
        QVERIFY(stock.messages().isEmpty());
        // The button is the guard against a second run: a finished import disables it, while a
        // failed one leaves it enabled.
        QVERIFY(!stock.findChild<QPushButton*>("importButton")->isEnabled());
        QCOMPARE(fx.f->server->requestsTo("POST", "/api/inventory/bulk").size(), 1);

        ImportBOMDialog recipes(*fx.f->container);
        QVERIFY(pick(recipes, writeSheet("taken-bom.xlsx", {{t("finished_product"), t("component"), t("quantity_needed")},
                                                            {t("Kopi Susu"), t("Biji Kopi"), n(2)}})));
        QCoro::waitFor(recipes._import());
        QCOMPARE(recipes.successCount(), 1);
        QCOMPARE(recipes.failureCount(), 0);
        QVERIFY(!recipes.findChild<QPushButton*>("importButton")->isEnabled());
        QCOMPARE(fx.f->server->requestsTo("POST", "/api/inventory/bom/bulk").size(), 1);
    }

    // The back office took the rows but its answer was lost (a gateway's 504): the dialog says the
    // failure as before and may be run again; the same rows go again under the same key, so they
    // are taken once; another file is another import with a new key.
    void aLostAnswerRepeatsUnderTheSameKey_data()
    {
        QTest::addColumn<QString>("path");
        // The header is a list holding a single row, so that header + first can be passed straight
        // to writeSheet().
        QTest::addColumn<QList<WorkbookRow>>("header");
        QTest::addColumn<QList<WorkbookRow>>("first");
        QTest::addColumn<QList<WorkbookRow>>("second");
        QTest::addColumn<QString>("message");
        // The stock dialog puts "Sistem: " before the server's text and the recipe dialog shows
        // the text alone, so the expected message is part of the data.
        QTest::newRow("stock") << QStringLiteral("/api/inventory/bulk")
                               << QList<WorkbookRow>{{t("sku"), t("action"), t("quantity")}}
                               << QList<WorkbookRow>{{t("A"), t("add"), n(1.5)}, {t("B"), t("add"), n(2)}}
                               << QList<WorkbookRow>{{t("A"), t("add"), n(3)}} << QStringLiteral("Sistem: Gateway Timeout");
        QTest::newRow("recipes") << QStringLiteral("/api/inventory/bom/bulk")
                                 << QList<WorkbookRow>{{t("finished_product"), t("component"), t("quantity_needed")}}
                                 << QList<WorkbookRow>{{t("Kopi Susu"), t("Biji Kopi"), n(2)}, {t("Kopi Susu"), t("Susu"), n(1)}}
                                 << QList<WorkbookRow>{{t("Teh Susu"), t("Teh"), n(1)}} << QStringLiteral("Gateway Timeout");
    }
    void aLostAnswerRepeatsUnderTheSameKey()
    {
        QFETCH(QString, path);
        QFETCH(QList<WorkbookRow>, header);
        QFETCH(QList<WorkbookRow>, first);
        QFETCH(QList<WorkbookRow>, second);
        QFETCH(QString, message);
        // Adds up the rows received under each key. The handler holds this local by reference, so
        // no request to the path may arrive after the test function has returned.
        QHash<QString, int> taken;
        fx.f->server->on("POST", path, [&taken](const RecordedRequest& r) {
            // The rows are recorded before the 504 goes out, which plays a server that did the
            // work while its answer was lost.
            taken[r.header("Idempotency-Key")] += int(r.json.toArray().size());
            return StandInAnswer::error(504, QStringLiteral("Gateway Timeout"));
        });
        std::unique_ptr<ExcelImportDialog> dialog;
        // Only the recipe path ends in "/bom/bulk"; "/api/inventory/bulk" does not match and gets
        // the stock dialog.
        if (path.endsWith(QLatin1String("/bom/bulk")))
            dialog = std::make_unique<ImportBOMDialog>(*fx.f->container);
        else
            dialog = std::make_unique<ImportStockDialog>(*fx.f->container, 1);
        auto* button = dialog->findChild<QPushButton*>("importButton");
        QVERIFY(pick(*dialog, writeSheet("first.xlsx", header + first)));
        // Both presses use the same dialog and the same file. The counts must start again at each
        // press: with two rows, failureCount() is 2 after the second press, not 4, and there is
        // still one message.
        for (int press = 1; press <= 2; ++press) {
            QVERIFY(button->isEnabled());
            QCoro::waitFor(dialog->_import());
            QCOMPARE(dialog->successCount(), 0);
            QCOMPARE(dialog->failureCount(), int(first.size()));
            QCOMPARE(dialog->messages(), QStringList{message});
        }
        // The second file is picked in the same dialog, so the new key must come from the new pick
        // and not from a new dialog.
        QVERIFY(pick(*dialog, writeSheet("second.xlsx", header + second)));
        QCoro::waitFor(dialog->_import());
        const QList<RecordedRequest> posts = fx.f->server->requestsTo("POST", path);
        QCOMPARE(posts.size(), 3);
        const QString key = posts[0].header("Idempotency-Key");
        QVERIFY(!key.isEmpty());
        QCOMPARE(posts[1].header("Idempotency-Key"), key);
        QCOMPARE(posts[2].json.toArray().size(), second.size());
        QVERIFY(!posts[2].header("Idempotency-Key").isEmpty());
        QVERIFY(posts[2].header("Idempotency-Key") != key);
        // Three posts fall under two keys: both presses share the first, and the second file has
        // its own.
        QCOMPARE(taken.size(), 2);
    }

    // The import reads the file a second time: that read keeps the caps of the first, so a file
    // grown after picking is refused by its bound, not read whole.
    void stockImportSecondReadKeepsTheCaps()
    {
        // Header and one row make 6 cells, well below the cap of 20 set further down, so the first
        // read passes.
        QList<WorkbookRow> rows{{t("sku"), t("action"), t("quantity")}, {t("A"), t("add"), n(1)}};
        const QString path = writeSheet("grows.xlsx", rows);
        ImportStockDialog dialog(*fx.f->container, 1);
        WorkbookLimits limits;
        limits.maxCells = 20;
        // Set before the pick, so that both reads work under the same cap.
        dialog.setWorkbookLimits(limits);
        QVERIFY(pick(dialog, path));
        QCOMPARE(dialog.rows().size(), 1);
        // Ten more rows make 12 rows of 3 cells, 36 in all, which is over the cap of 20.
        for (int i = 0; i < 10; ++i)
            rows.append({t(QStringLiteral("S-%1").arg(i)), t("add"), n(i)});
        // Overwrites the picked file under the same name while the dialog still holds the one row
        // it parsed.
        writeSheet("grows.xlsx", rows);
        const int posts = int(fx.f->server->requestsTo("POST", "/api/inventory/bulk").size());
        QCoro::waitFor(dialog._import());
        // The message names the cell limit, which shows that the second read stopped at the cap
        // and did not fail for some other reason.
        QCOMPARE(dialog.messages(),
                 QStringList{"Error: The workbook holds more than 20 cells, the most one import reads; split it into smaller files"});
        QCOMPARE(int(fx.f->server->requestsTo("POST", "/api/inventory/bulk").size()), posts);
    }

    // " Finished_Product " is recognised; only the template's columns go out, the quantities as
    // numbers when they read as numbers; rows without a component are dropped.
    void recipeImportRows()
    {
        // The first heading has blanks and capitals to be ignored, and "supplier" is not a
        // template column, so its values must not be sent.
        QList<WorkbookRow> rows{{t(" Finished_Product "), t("Component"), t("quantity_needed"), t("yield_quantity"),
                                 t("supplier"), t("note")}};
        rows.append({t("Kopi Susu"), t("Biji Kopi"), t("2.5"), n(2), t("PT Kopi"), t("")});
        rows.append({t("Kopi Susu"), t("Susu"), t("2,5"), t(""), t(""), t("dingin")});
        rows.append({t("Kopi Susu"), t(""), n(1)});
        rows.append({t(""), t(""), t(""), t(""), t(""), t("catatan saja")});
        // These 32 rows and the two complete "Kopi Susu" rows make the 34 expected below. The row
        // without a component and the row with only a note do not count.
        for (int i = 0; i < 32; ++i)
            rows.append({t(QStringLiteral("Roti %1").arg(i)), t("Tepung"), n(0.25)});
        ImportBOMDialog dialog(*fx.f->container);
        QVERIFY(pick(dialog, writeSheet("bom.xlsx", rows)));
        QVERIFY2(!dialog.error(), qPrintable(dialog.error().value_or(QString())));
        QCOMPARE(dialog.rows().size(), 34);
        // The recipe preview stops at 20 lines, where the stock preview stops at 50; the heading
        // still gives the full 34.
        QCOMPARE(previewLines(dialog), 20);
        QCOMPARE(dialog.findChild<QLabel*>("importPreviewHeading")->text(), QStringLiteral("Preview (34 items)"));
        QCoro::waitFor(dialog._import());
        const QJsonArray body = lastBody("/api/inventory/bom/bulk");
        QCOMPARE(body.size(), 34);
        // An empty optional cell leaves its key out: this row has no note, and the next has no
        // yield_quantity. The stock import differs here, sending an empty note as an empty string.
        QCOMPARE(body.at(0).toObject(), (QJsonObject{{"finished_product", "Kopi Susu"}, {"component", "Biji Kopi"},
                                                     {"quantity_needed", 2.5}, {"yield_quantity", 2.0}}));
        QCOMPARE(body.at(1).toObject(), (QJsonObject{{"finished_product", "Kopi Susu"}, {"component", "Susu"},
                                                     {"quantity_needed", 2.5}, {"note", "dingin"}}));
        QCOMPARE(dialog.successCount(), 34);
        QVERIFY(!dialog.findChild<QPushButton*>("importButton")->isEnabled());

        // A failed request counts every row as failed.
        fx.f->server->on("POST", "/api/inventory/bom/bulk", StandInAnswer::error(422, QStringLiteral("Produk tidak ada")));
        ImportBOMDialog failing(*fx.f->container);
        QVERIFY(pick(failing, writeSheet("bom2.xlsx", rows)));
        QCoro::waitFor(failing._import());
        QCOMPARE(failing.failureCount(), 34);
        QCOMPARE(failing.messages(), QStringList{"Produk tidak ada"});
    }

    void templatesReadBackByOpenpyxl()
    {
        if (!openpyxlAvailable())
            QSKIP("openpyxl is not installed");
        ImportStockDialog stock(*fx.f->container, 1);
        QCoro::waitFor(stock._downloadTemplate());
        ImportBOMDialog bom(*fx.f->container);
        QCoro::waitFor(bom._downloadTemplate());
        const QString stockPath = fx.docs.filePath("template_stok_quorvel.xlsx");
        const QString bomPath = fx.docs.filePath("recipe_template.xlsx");
        // Each download opens the saved file, and the order follows the two calls above.
        QCOMPARE(fx.opened, (QStringList{stockPath, bomPath}));
        // For each workbook the script prints one line with the sheet names and then one line per
        // row of every sheet. The fixed line numbers checked below depend on this layout.
        const PythonRun run = runPython(QStringLiteral(R"PY(
import sys, openpyxl
for path in sys.argv[1:]:
    wb = openpyxl.load_workbook(path)
    print(wb.sheetnames)
    for ws in wb.worksheets:
        for r in ws.iter_rows(values_only=True):
            print(list(r))
)PY"),
                                        {stockPath, bomPath});
        QVERIFY2(run.ok, run.err.constData());
        const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.at(0), QStringLiteral("['Sheet1', 'Instruksi']"));
        QCOMPARE(lines.at(1), QStringLiteral("['sku', 'product_name', 'action', 'quantity', 'cost_price', 'note']"));
        QCOMPARE(lines.at(2), QStringLiteral("['Kolom', 'Keterangan']"));
        QCOMPARE(lines.at(7), QStringLiteral("['note', 'Catatan penyesuaian']"));
        QCOMPARE(lines.at(8), QStringLiteral("['Recipes', 'Instructions']"));
        QCOMPARE(lines.at(9), QStringLiteral("['finished_product', 'component', 'quantity_needed', 'yield_quantity', 'note']"));
        QVERIFY2(lines.at(10).startsWith(QStringLiteral("['Cheeseburger', 'Burger Bun', 1, 1,")), qPrintable(lines.at(10)));
        QCOMPARE(lines.at(13), QStringLiteral("['Column', 'Description', 'Required']"));
        // Pins the total, so a row added to or removed from either template fails here even when
        // the lines checked above still match.
        QCOMPARE(lines.size(), 18);
    }
};

// Supplies main() with the application object the dialogs need as widgets. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestStockImports)
#include "tst_stock_imports.moc"
