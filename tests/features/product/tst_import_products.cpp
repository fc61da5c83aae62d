// The product import: the template round trip, workbooks written by another program, the row cap,
// refused files, updates that keep what the workbook does not give, and the dialog's texts.

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>

#include "features/product/catalogue_fixture.h"

#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/widgets/snack_bar.h"
#include "core/workbook/workbook.h"
#include "core/workbook/workbook_writer.h"
#include "features/branch/data/branch.h"
#include "features/product/presentation/dialogs/import_products_dialog.h"
#include "core/network/http_client.h"
#include "support/demo_back_office.h"
#include "support/demo_store_data.h"
#include "support/file_pickers.h"
#include "support/python_workbook.h"
#include "support/zip_fixture.h"

namespace {

// With no branch given, both branchId and branch stay unset, so the user is an owner of store 1
// who is tied to no branch. When one is given, the id and the Branch object are filled together so
// that they agree.
User ownerOfBranch(std::optional<qint64> branchId)
{
    UserFields f;
    f.id = 9;
    f.username = QStringLiteral("owner");
    f.role = QStringLiteral("owner");
    f.storeId = 1;
    if (branchId) {
        f.branchId = branchId;
        f.branch = Branch(BranchFields{.id = *branchId, .storeId = 1, .name = QStringLiteral("Dago")});
    }
    return User(f);
}

// Every cell is stored as text, prices and true/false values included, so rows built here go
// through the import's text parsing. A cell that has to be a real number or date is built with
// WorkbookCell::number or WorkbookCell::date instead.
WorkbookRow texts(std::initializer_list<QString> cells)
{
    WorkbookRow row;
    for (const QString& c : cells)
        row.append(WorkbookCell::text(c));
    return row;
}

// Does nothing unless QUORVEL_TEST_OUTPUT names a folder, so a plain test run writes no pictures.
// The result of save is not checked: a picture that cannot be written does not fail a test.
void saveScreenshot(QWidget* dialog, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // The dialog's content changes between pictures, so it is sized to its present content before
    // it is grabbed.
    dialog->adjustSize();
    dialog->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Gives an empty string both for a label that does not exist and for one that is hidden.
// isVisibleTo is used rather than isVisible because the dialogs are never shown here: it tells
// whether the label would be seen if root were.
QString labelText(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QLatin1String(name));
    return label && label->isVisibleTo(root) ? label->text() : QString();
}

} // namespace

// Each test gets a fresh fixture from init and drives a dialog through its coroutines, _pickFile
// and _import, instead of clicking. The members below are the levers: the fake picker and opener
// capture this and read them when called, so a test can change an answer after the container has
// been set up.
class TestImportProducts : public QObject {
    Q_OBJECT
    std::unique_ptr<CatalogueFixture> f;
    // One directory serves the whole run, so files written by one test are still there for the
    // next. Tests therefore write under their own file names or overwrite what they find.
    QTemporaryDir docs;
    QString nextPick;                 // what the fake file dialog answers
    QStringList opened;               // files handed to the system's default application
    bool viewerAnswers = true;        // false: no application opens .xlsx here
    qint64 nextId = 100;

    // Each call gives a new dialog on the same container, and so on the same database and server.
    // A second import in one test needs this, because a dialog turns its import button off after a
    // successful import.
    std::unique_ptr<ImportProductsDialog> openDialog()
    {
        return std::make_unique<ImportProductsDialog>(*f->container);
    }

    // Picks `file` in a dialog and reads it.
    void pick(ImportProductsDialog& dialog, const QString& file)
    {
        // Has to be set before _pickFile runs, since the fake picker reads it at the moment it is
        // asked.
        nextPick = file;
        await(dialog._pickFile());
    }

    // Returns an empty string when the file could not be written. Passed to pick, that looks like
    // a cancelled file dialog, so the test then fails on its row count rather than on a read
    // error.
    QString writeOurs(const QString& name, const QList<WorkbookRow>& rows)
    {
        const QString file = docs.filePath(name);
        const VoidResult written = writeWorkbook(file, {WorkbookSheet{QStringLiteral("Sheet1"), rows, 0}});
        return written ? file : QString();
    }

private Q_SLOTS:
    // QtTest runs this before each test function, and before each data row of refusedFiles.
    void init()
    {
        QVERIFY(docs.isValid());
        // Sends template downloads into the temporary directory, so that a test run leaves nothing
        // in the real documents folder.
        setDocumentsDirectory(docs.path());
        f = std::make_unique<CatalogueFixture>();
        QVERIFY(f->start());
        nextId = 100;
        // Category names in the workbooks are matched against this list. "Snacks", used in some
        // tests, is left out of it, so those rows show what an unknown category does.
        f->server->on("GET", "/api/categories", StandInAnswer{200, jsonOf(R"([
            {"id":7,"store_id":1,"name":"Main Course"},{"id":8,"store_id":1,"name":"Beverages"}])")});
        // The answer is the request's own body with an id and store added, so the values that end
        // up in the local database are the ones the dialog sent.
        f->server->on("POST", "/api/products", [this](const RecordedRequest& r) {
            QJsonObject p = r.jsonObject();
            p["id"] = nextId++;
            p["store_id"] = 1;
            return StandInAnswer{201, p};
        });
        // As for a create, the sent body comes back, here with the id taken from the path. A field
        // dropped from an update would be missing from the answer too.
        f->server->on("PUT", "/api/products/{id}", [](const RecordedRequest& r) {
            QJsonObject p = r.jsonObject();
            p["id"] = r.param("id").toLongLong();
            p["store_id"] = 1;
            return StandInAnswer{200, p};
        });
        // Stands in for the system's file dialog. The extensions have to be exactly xlsx and xls,
        // in that order; anything else answers with an error, so a changed filter makes the tests
        // fail.
        const FileOpenPicker picker = [this](QWidget*, QString, QStringList extensions) -> QCoro::Task<Result<std::optional<QString>>> {
            const QString file = nextPick;
            if (extensions != QStringList{QStringLiteral("xlsx"), QStringLiteral("xls")})
                co_return Err(QStringLiteral("unexpected filter"));
            // An empty optional inside a successful result means the user chose nothing, which is
            // different from the Err above.
            if (file.isEmpty())
                co_return std::optional<QString>();
            co_return std::optional<QString>(file);
        };
        // The path is recorded even when the answer is false, so opened shows what was attempted,
        // not what succeeded.
        const FileOpener opener = [this](const QString& path) {
            opened.append(path);
            return viewerAnswers;
        };
        f->useServer(true, false, {fileOpenPickerProvider.overrideWithValue(picker),
                                   fileOpenerProvider.overrideWithValue(opener)});
        // The token and user are put into the container after useServer has set it up. A test that
        // calls useServer again has to set both again, as templateWithoutCategoryImports does.
        setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        // Branch 2 is what the round trip expects as branch_id in the products it creates.
        setState(*f->container, currentUserProvider, std::optional<User>(ownerOfBranch(2)));
        // These are members of the one test object, so without this a value left by an earlier
        // test would carry over.
        opened.clear();
        viewerAnswers = true;
        nextPick.clear();
    }

    // QtTest calls this after a failed test as well, since a failing check only returns from the
    // test function. The fixture is stopped before it is destroyed, and the documents directory is
    // changed last, when nothing of the fixture is alive to use it.
    void cleanup()
    {
        f->stop();
        f.reset();
        setDocumentsDirectory(QString());
    }

    // A till without a spreadsheet program still gets the template: where it was saved is the
    // message, and nothing calls it a failure.
    void templateWithoutAViewerIsStillSaved()
    {
        QWidget host;
        // The message about the saved file goes to whichever messenger is set as the root, so one
        // is installed for this test and its text can be read back.
        ScaffoldMessenger messenger(&host);
        ScaffoldMessenger::setRoot(&messenger);
        auto dialog = openDialog();
        viewerAnswers = false;
        QSignalSpy saved(dialog.get(), &ExcelImportDialog::templateSaved);
        QSignalSpy failed(dialog.get(), &ExcelImportDialog::templateFailed);
        await(dialog->_downloadTemplate());
        const QString file = docs.filePath(QStringLiteral("product_import_template.xlsx"));
        QVERIFY(QFileInfo::exists(file));
        // The opener's refusal must not turn a finished save into a failure: one templateSaved and
        // no templateFailed.
        QCOMPARE(saved.size(), 1);
        QCOMPARE(failed.size(), 0);
        // The text is copied and the root cleared before the two checks on it. A failing check
        // returns at once, and messenger is a local object that the root must not outlive.
        const QString shown = messenger.currentText();
        ScaffoldMessenger::setRoot(nullptr);
        // The message shows the path in the platform's own form, with backslashes on Windows, so
        // the expected path is converted too. Only the beginning is compared, which leaves room
        // for further text after the path.
        QVERIFY2(shown.startsWith(QStringLiteral("Template disimpan di: ") + QDir::toNativeSeparators(file)), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("Gagal")), qPrintable(shown));
    }

    // The template downloads to the documents folder, is opened, reads back in openpyxl, and
    // imported unchanged creates its three products; imported again it updates them.
    void templateRoundTrip()
    {
        auto dialog = openDialog();
        QSignalSpy saved(dialog.get(), &ExcelImportDialog::templateSaved);
        await(dialog->_downloadTemplate());
        await(dialog->_downloadTemplate());  // overwrites
        const QString file = docs.filePath(QStringLiteral("product_import_template.xlsx"));
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved.last().first().toString(), file);
        QCOMPARE(opened, QStringList({file, file}));

        // openpyxl is a second opinion on the file, independent of the reader in this program.
        // Without it only this block is left out; the import below still runs.
        if (openpyxlAvailable()) {
            // The Python lines start in the first column because indentation counts in Python, and
            // the raw string would keep any that was added.
            const PythonRun run = runPython(QStringLiteral(R"PY(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb[wb.sheetnames[0]]
print(json.dumps({"sheets": wb.sheetnames, "rows": [list(r) for r in ws.iter_rows(values_only=True)]}))
)PY"), {file});
            QVERIFY2(run.ok, run.err.constData());
            const QJsonObject o = QJsonDocument::fromJson(run.out).object();
            QCOMPARE(o.value("sheets").toArray(), QJsonArray({"Products"}));
            const QJsonArray rows = o.value("rows").toArray();
            // One header row and three products. The price comes back as the string "8000" and the
            // stock switch as "false", which shows that the template keeps them as text cells.
            QCOMPARE(rows.size(), 4);
            QCOMPARE(rows.at(0).toArray(), QJsonArray({"name", "sku", "price", "category", "description", "track_stock"}));
            QCOMPARE(rows.at(2).toArray(), QJsonArray({"Es Teh Manis", "SKU-002", "8000", "Beverages", "Sweet iced tea", "false"}));
        }

        pick(*dialog, file);
        QCOMPARE(dialog->rows().size(), 3);
        QVERIFY(!dialog->error());
        auto* importButton = dialog->findChild<QPushButton*>("importButton");
        QCOMPARE(importButton->text(), QStringLiteral("Impor 3 Produk"));
        QVERIFY(importButton->isEnabled());
        QCOMPARE(labelText(dialog.get(), "importPreviewHeading"), QStringLiteral("Pratinjau (3 produk)"));
        saveScreenshot(dialog.get(), QStringLiteral("import_products_preview"));

        // The product table starts empty, so no SKU is found and all three rows are created.
        await(dialog->_import());
        QCOMPARE(dialog->successCount(), 3);
        QCOMPARE(dialog->failureCount(), 0);
        QCOMPARE(dialog->messages(), QStringList{"Dibuat: 3, Diperbarui: 0"});
        QCOMPARE(labelText(dialog.get(), "importSuccessLabel"), QStringLiteral("✓ 3 berhasil diimpor"));
        QCOMPARE(labelText(dialog.get(), "importMessages"), QStringLiteral("Dibuat: 3, Diperbarui: 0"));
        QVERIFY(!importButton->isEnabled());  // one import per opening
        saveScreenshot(dialog.get(), QStringLiteral("import_products_result"));
        // Once something has been imported there is nothing left to cancel, so the left button
        // says close. allRowsFailing checks the opposite case.
        QCOMPARE(dialog->findChild<QPushButton*>("importCancelButton")->text(), QStringLiteral("Tutup"));
        const auto posts = f->server->requestsTo("POST", "/api/products");
        QCOMPARE(posts.size(), 3);
        // The text "25000" has to leave as a JSON number, and "Main Course" as its id, 7.
        QCOMPARE(posts.at(0).jsonObject().value("price").toDouble(), 25000.0);
        QCOMPARE(posts.at(0).jsonObject().value("category_id").toInteger(), 7);
        QCOMPARE(posts.at(0).jsonObject().value("branch_id").toInteger(), 2);
        QCOMPARE(posts.at(1).jsonObject().value("track_stock").toBool(), false);
        // shell gives columns separated by a bar and rows by a line break. Sorting by SKU makes
        // the order independent of the order in which the rows were stored.
        QCOMPARE(f->shell("SELECT name, sku, price, category_id, description, track_stock FROM products ORDER BY sku"),
                 QStringLiteral("Nasi Goreng|SKU-001|25000.0|7|Fried rice with egg|1\n"
                                "Es Teh Manis|SKU-002|8000.0|8|Sweet iced tea|0\n"
                                "Ayam Bakar|SKU-003|35000.0|7|Grilled chicken|1"));

        // The three SKUs now exist locally, so the same file leads to updates. The POST count
        // staying at 3 and the table at three rows show that no duplicate was made.
        auto again = openDialog();
        pick(*again, file);
        await(again->_import());
        QCOMPARE(again->successCount(), 3);
        QCOMPARE(again->messages(), QStringList{"Dibuat: 0, Diperbarui: 3"});
        QCOMPARE(f->server->requestsTo("POST", "/api/products").size(), 3);
        QCOMPARE(f->shell("SELECT count(*) FROM products"), QStringLiteral("3"));
    }

    // An update changes only what the workbook gives: the picture, type, switches, branch and
    // (with the column missing or its cell empty) description, category and stock switch stay.
    void updateKeepsWhatTheWorkbookDoesNotGive()
    {
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, name) VALUES (8, 1, 'Beverages')"));
        // Kopi has a picture, a type, three switches and no branch, none of which the workbook has
        // a column for. If the import built the product from the row alone, the final SELECT would
        // show them gone, or the owner's branch 2 in place of NULL.
        QVERIFY(f->exec("INSERT INTO products (id, store_id, branch_id, name, sku, price, category_id, image_url, "
                        "description, track_stock, product_type, has_serial_number, has_batch_number, is_weighable, "
                        "is_synced) VALUES (5, 1, NULL, 'Kopi', 'KOPI-1', 10000, 8, 'http://img/kopi.jpg', "
                        "'Arabica', 0, 'service', 1, 1, 1, 1)"));
        QVERIFY(f->exec("INSERT INTO products (id, store_id, name, sku, price, category_id, description, is_synced) "
                        "VALUES (6, 1, 'Teh', 'TEH-1', 5000, 8, 'Melati', 1)"));
        // An update goes over the back office's record, read first.
        f->server->on("GET", "/api/products/{id}", [](const RecordedRequest& r) {
            // The answers repeat the two rows inserted above, so back office and local table agree
            // before the import.
            const bool kopi = r.param("id") == "5";
            return StandInAnswer{200, QJsonObject{{"id", kopi ? 5 : 6}, {"store_id", 1}, {"branch_id", QJsonValue()},
                                                  {"name", kopi ? "Kopi" : "Teh"}, {"sku", kopi ? "KOPI-1" : "TEH-1"},
                                                  {"price", kopi ? 10000 : 5000}, {"category_id", 8},
                                                  {"image_url", kopi ? QJsonValue("http://img/kopi.jpg") : QJsonValue()},
                                                  {"description", kopi ? "Arabica" : "Melati"}, {"track_stock", false},
                                                  {"product_type", kopi ? "service" : "finished_good"},
                                                  {"has_serial_number", kopi}, {"has_batch_number", kopi},
                                                  {"is_weighable", kopi}}};
        });
        // Headers match in mixed case and there is no category column. "kopi-1" finds KOPI-1
        // whatever the case and is stored as typed; "Rp 12.500" becomes 12500; its empty
        // description and switch keep "Arabica" and 0. " TEH-1 " is trimmed before the lookup, and
        // its empty price keeps 5000.
        const QString file = writeOurs(QStringLiteral("update.xlsx"), {
            texts({"Name", "SKU", "Price", "Description", "Track_Stock"}),
            texts({"Kopi Baru", "kopi-1", "Rp 12.500", "", ""}),
            texts({"Teh Baru", " TEH-1 ", "", "Teh hijau", "FALSE"}),  // blanks around the SKU
        });
        QVERIFY(!file.isEmpty());
        auto dialog = openDialog();
        pick(*dialog, file);
        await(dialog->_import());
        QCOMPARE(dialog->messages(), QStringList{"Dibuat: 0, Diperbarui: 2"});
        // ifnull makes a missing branch visible as "all"; a NULL would print as nothing and be
        // easy to misread.
        QCOMPARE(f->shell("SELECT name, sku, price, category_id, image_url, description, track_stock, product_type, "
                          "has_serial_number, has_batch_number, is_weighable, ifnull(branch_id, 'all') FROM products ORDER BY id"),
                 QStringLiteral("Kopi Baru|kopi-1|12500.0|8|http://img/kopi.jpg|Arabica|0|service|1|1|1|all\n"
                                "Teh Baru|TEH-1|5000.0|8||Teh hijau|0|finished_good|0|0|0|all"));
        // The request is checked as well as the local table, so that the back office is known to
        // receive the kept values.
        const QJsonObject put = f->server->requestsTo("PUT", "/api/products/5").first().jsonObject();
        QCOMPARE(put.value("image_url").toString(), QStringLiteral("http://img/kopi.jpg"));
        QCOMPARE(put.value("product_type").toString(), QStringLiteral("service"));
    }

    // A workbook written by openpyxl (formula, date, number stored as text, rupiah texts) imports
    // the same values as the same rows written by us.
    void otherProgramsWorkbookImportsLikeOurs()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        const QString theirs = docs.filePath(QStringLiteral("theirs.xlsx"));
        // The target path goes in as the script's argument, so the script holds no path of its
        // own.
        const PythonRun run = runPython(QString::fromUtf8(kOpenpyxlProductsScript), {theirs});
        QVERIFY2(run.ok, run.err.constData());
        // The same five products with each kind of cell: real numbers, a date, and prices as text.
        // The date cell lands in the description, where it has to read 2026-03-15. In "1.250,5"
        // the point groups thousands and the comma starts the decimals, giving 1250.5.
        const QString ours = writeOurs(QStringLiteral("ours.xlsx"), {
            texts({"name", "sku", "price", "category", "description"}),
            {WorkbookCell::text("Kopi Susu"), WorkbookCell::text("KS-1"), WorkbookCell::number(25000),
             WorkbookCell::text("Beverages"), WorkbookCell::date(QDateTime(QDate(2026, 3, 15), QTime(0, 0)))},
            texts({"Teh Tarik", "KS-2", "25000", "Beverages", "number stored as text"}),
            texts({"Roti Bakar", "KS-3", "Rp 25.000", "Snacks", "rupiah text"}),
            texts({"Pisang Goreng", "KS-4", "1.250,5", "Snacks", "decimal comma"}),
            {WorkbookCell::text("Kerupuk"), WorkbookCell::text("KS-5"), WorkbookCell::number(1250.5),
             WorkbookCell::text("Snacks"), WorkbookCell::text("real number")},
        });
        // Beverages resolves to 8. Snacks is not among the server's categories, and such a product
        // is stored with category 0 instead of being refused.
        const QString expected = QStringLiteral("Kopi Susu|KS-1|25000.0|8|2026-03-15\n"
                                                "Teh Tarik|KS-2|25000.0|8|number stored as text\n"
                                                "Roti Bakar|KS-3|25000.0|0|rupiah text\n"
                                                "Pisang Goreng|KS-4|1250.5|0|decimal comma\n"
                                                "Kerupuk|KS-5|1250.5|0|real number");
        // Both files hold the same SKUs, so the table is emptied before each. Otherwise the second
        // file would update the products of the first and report none created.
        for (const QString& file : {theirs, ours}) {
            QVERIFY(f->exec("DELETE FROM products"));
            auto dialog = openDialog();
            pick(*dialog, file);
            QVERIFY2(!dialog->error(), qPrintable(dialog->error().value_or(QString())));
            await(dialog->_import());
            QCOMPARE(dialog->messages(), QStringList{"Dibuat: 5, Diperbarui: 0"});
            QCOMPARE(f->shell("SELECT name, sku, price, category_id, description FROM products ORDER BY sku"), expected);
        }
    }

    // 150 data rows: the first 100 are read (an empty name among them is dropped, not replaced),
    // and the dialog says how many were left out.
    void rowCap()
    {
        QList<WorkbookRow> rows{texts({"name", "sku", "price"})};
        // Data row 10 gets an empty name. It still uses up one of the 100 places, so 99 rows
        // remain and the last is P100, not P101.
        for (int i = 1; i <= 150; ++i)
            rows.append(texts({i == 10 ? QString() : QStringLiteral("P%1").arg(i), QStringLiteral("S%1").arg(i), "1000"}));
        auto dialog = openDialog();
        pick(*dialog, writeOurs(QStringLiteral("long.xlsx"), rows));
        QCOMPARE(dialog->rows().size(), 99);
        QCOMPARE(importRowText(dialog->rows().last(), "name"), QStringLiteral("P100"));
        // Counts only the rows beyond the cap, 150 - 100. The nameless row is not part of it.
        QCOMPARE(dialog->rowsLeftOut(), 50);
        // Five rows are listed and the rest counted: 99 - 5 = 94.
        QCOMPARE(labelText(dialog.get(), "previewMore"), QStringLiteral("... and 94 more"));
        QCOMPARE(labelText(dialog.get(), "previewLeftOut"),
                 QStringLiteral("Hanya 100 baris pertama yang dibaca: 50 baris lainnya dilewati"));
        await(dialog->_import());
        QCOMPARE(dialog->successCount(), 99);
        QCOMPARE(f->server->requestsTo("POST", "/api/products").size(), 99);
    }

    // Files that are not workbooks, or that unpack past the caps, are refused with a message and
    // nothing is sent.
    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("renamed text file") << QByteArray("name,sku,price\nKopi,K-1,25000\n")
                                           << "Failed to parse Excel: The file is not an Excel workbook (.xlsx or .xls)";
        // A sheet with all required columns and a good product row, so that its size is the only
        // reason to refuse it.
        QByteArray sheet = "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>name</t></is></c>"
                           "<c t=\"inlineStr\"><is><t>sku</t></is></c><c t=\"inlineStr\"><is><t>price</t></is></c></row>"
                           "<row r=\"2\"><c t=\"inlineStr\"><is><t>Kopi</t></is></c><c t=\"inlineStr\"><is><t>K-1</t></is></c>"
                           "<c><v>1</v></c></row>";
        // A megabyte of blanks between the last row and the closing tag keeps the XML valid and
        // packs down to almost nothing.
        sheet += QByteArray(1024 * 1024, ' ') + "</sheetData></worksheet>";
        const QByteArray bomb = buildZip(minimalWorkbookParts(sheet));
        // Proves that the file itself is tiny, so the refusal can only come from its unpacked
        // size.
        QVERIFY(bomb.size() < 4096);
        QTest::newRow("zip bomb") << bomb << "Failed to parse Excel: The workbook is too large when unpacked (over 256 KB)";
        // The same sheet, but its zip entry claims 1000 bytes, well under the 256 KB limit. A
        // check of the declared size alone would let it through; the bytes really unpacked have to
        // be counted.
        QList<ZipPart> lying = minimalWorkbookParts(sheet);
        lying.last().claimedSize = 1000;
        QTest::newRow("zip bomb, lying size") << buildZip(lying)
                                              << "Failed to parse Excel: The workbook is too large when unpacked (over 256 KB)";
        // The sheet has only a Name header, so sku and price are both missing; the message names
        // sku. "Name" itself counts as present despite its capital.
        QTest::newRow("no price column")
            << buildZip(minimalWorkbookParts("<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>Name</t></is></c>"
                                             "</row></sheetData></worksheet>"))
            << "Kolom wajib tidak ada: sku";
        QTest::newRow("empty sheet") << buildZip(minimalWorkbookParts("<worksheet><sheetData/></worksheet>"))
                                     << "File Excel kosong";
    }

    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const QString file = docs.filePath(QStringLiteral("refused.xlsx"));
        QVERIFY(writeBytes(file, bytes));
        auto dialog = openDialog();
        // The lower limit makes a one-megabyte sheet enough for the test. It has to be set before
        // pick, which is when the file is read.
        WorkbookLimits limits;
        limits.maxEntrySize = 256 * 1024;
        dialog->setWorkbookLimits(limits);
        pick(*dialog, file);
        QCOMPARE(dialog->error(), std::optional<QString>(error));
        QCOMPARE(labelText(dialog.get(), "importErrorBox"), error);
        QVERIFY(dialog->rows().isEmpty());
        QVERIFY(!dialog->findChild<QPushButton*>("importButton")->isEnabled());
        // _import is called directly, past the disabled button, to show that it does nothing
        // without rows. The whole request list has to be empty, so not even the categories are
        // asked for.
        await(dialog->_import());
        QVERIFY(f->server->requests().isEmpty());
    }

    // Rows that cannot be imported are counted and said; the others go on.
    void rowFailures()
    {
        // Takes the place of the handler from init for this test: the SKU "DUP" is refused as the
        // back office would refuse a duplicate, and others are created as usual.
        f->server->on("POST", "/api/products", [this](const RecordedRequest& r) {
            if (r.jsonObject().value("sku").toString() == QLatin1String("DUP"))
                return StandInAnswer::error(422, QStringLiteral("SKU already exists"));
            QJsonObject p = r.jsonObject();
            p["id"] = nextId++;
            p["store_id"] = 1;
            return StandInAnswer{201, p};
        });
        // "25.5" is refused: a point before a single digit neither groups thousands nor counts as
        // a decimal sign here. "OK-1" is created at 1000, then "ok-1" finds it despite the case
        // and updates it to 2000.
        const QString file = writeOurs(QStringLiteral("bad.xlsx"), {
            texts({"name", "sku", "price", "category"}),
            texts({"Tanpa SKU", "", "1000", ""}),
            texts({"Harga Aneh", "H-1", "25.5", ""}),
            texts({"Ganda", "DUP", "1000", ""}),
            texts({"Baik", "OK-1", "Rp 1.000", "main course "}),
            texts({"Baik Lagi", "ok-1", "2000", "MAIN COURSE"}),
            texts({"Tanpa Harga", "NP-1", "", ""}),
        });
        auto dialog = openDialog();
        pick(*dialog, file);
        // The row without a SKU is kept and fails later with a message, unlike a row without a
        // name, which rowCap shows is dropped while reading.
        QCOMPARE(dialog->rows().size(), 6);
        await(dialog->_import());
        // Counts rows, not products: OK-1 and ok-1 are two successes on one product. In the
        // messages the header is row 1, so the first data row is named as row 2.
        QCOMPARE(dialog->successCount(), 2);
        QCOMPARE(dialog->failureCount(), 4);
        // A new product's price left blank is a row error, as an unreadable one is: never Rp 0.
        QCOMPARE(dialog->messages(), (QStringList{"Dibuat: 1, Diperbarui: 1", "Row 2 skipped: Missing name or SKU",
                                                  "Row 3 (Harga Aneh): Price is not an amount: 25.5",
                                                  "Row 4 (Ganda): SKU already exists", "Row 7 (Tanpa Harga): Price is required"}));
        QCOMPARE(labelText(dialog.get(), "importFailureLabel"), QStringLiteral("✗ 4 gagal"));
        // "main course " with its blank matches no category and goes without one; the update's
        // "MAIN COURSE" does.
        QVERIFY(f->server->requestsTo("POST", "/api/products").last().jsonObject().value("category_id").isNull());
        QCOMPARE(f->shell("SELECT name, sku, price, category_id FROM products"), QStringLiteral("Baik Lagi|ok-1|2000.0|7"));
    }

    // Prices as a workbook written by openpyxl holds them: a comma or a point before exactly three
    // digits groups thousands; a price below 0 is refused by its row, not stored.
    void pricesWrittenEitherWayAndNegativesRefused()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        const QString file = docs.filePath(QStringLiteral("prices.xlsx"));
        const PythonRun run = runPython(QStringLiteral(R"PY(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["name", "sku", "price"])
ws.append(["Rupiah Koma", "P-1", "Rp 25,000"])
ws.append(["Koma", "P-2", "25,000"])
ws.append(["Titik", "P-3", "Rp 25.000"])
ws.append(["Jutaan", "P-4", "1,250,000.50"])
ws.append(["Minus Teks", "P-5", "-Rp 2.500"])
ws.append(["Minus Angka", "P-6", -3000])
ws.append(["Koma Desimal", "P-7", "12,5"])
ws.append(["Tanpa Sen", "P-8", "Rp 15.000,-"])
wb.save(sys.argv[1])
)PY"), {file});
        QVERIFY2(run.ok, run.err.constData());
        auto dialog = openDialog();
        pick(*dialog, file);
        QCOMPARE(dialog->rows().size(), 8);
        await(dialog->_import());
        // Of the eight rows only the two negative ones fail, one a text and one a real number.
        // "1,250,000.50" has commas that group and a point before two digits, so it is 1250000.5;
        // "12,5" has a comma before one digit and is 12.5; the ",-" after 15.000 adds nothing.
        QCOMPARE(dialog->successCount(), 6);
        QCOMPARE(dialog->messages(), (QStringList{"Dibuat: 6, Diperbarui: 0", "Row 6 (Minus Teks): Price is not an amount: -Rp 2.500",
                                                  "Row 7 (Minus Angka): Price is not an amount: -3000"}));
        QCOMPARE(f->shell("SELECT sku, price FROM products ORDER BY sku"),
                 QStringLiteral("P-1|25000.0\nP-2|25000.0\nP-3|25000.0\nP-4|1250000.5\nP-7|12.5\nP-8|15000.0"));
    }

    // The app's own template with its category cells emptied imports into the demo back office:
    // a row without a category goes without one. Nine failing rows are each named by their sheet
    // row, the first few listed and the rest counted.
    void templateWithoutCategoryImports()
    {
        auto* demo = f->server->enableDemoData();
        // nextPick is still empty here and gets its value in pick. The file opener is not
        // replaced, since this test does not download the template through the dialog.
        f->useServer(true, true, {fileOpenPickerProvider.overrideWithValue(pickerAnswering(nextPick))});
        setState(*f->container, currentUserProvider, std::optional<User>(ownerOfBranch(1)));
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        // The demo back office gives out its own token, so the test logs in for one instead of
        // using the fixed token from init.
        const HttpResult login =
            await(client.post("/auth/login", QJsonValue(QJsonObject{{"username", "owner"}, {"password", "owner123"}})));
        QVERIFY(login);
        setState(*f->container, authTokenProvider, std::optional<QString>(login->data.toObject().value("token").toString()));
        QList<WorkbookSheet> sheets = ImportProductsDialog::templateSheets();
        // A reference into sheets, so the changes below end up in what writeWorkbook saves.
        QList<WorkbookRow>& rows = sheets.first().rows;
        // Starts at 1 to leave the header alone. Column 3 is category, after name, sku and price.
        for (qsizetype r = 1; r < rows.size(); ++r)
            rows[r][3] = WorkbookCell::text(QString());
        // The template fills sheet rows 1 to 4, so these nine are rows 5 to 13, the numbers that
        // the messages checked below have to name.
        for (int i = 1; i <= 9; ++i)
            rows.append(texts({QStringLiteral("Tanpa SKU %1").arg(i), "", "1000", "", "", ""}));
        const QString file = docs.filePath(QStringLiteral("tanpa_kategori.xlsx"));
        QVERIFY(writeWorkbook(file, sheets));
        // The demo data may bring products of its own, so the result is compared with the count
        // before the import.
        const qsizetype before = demo_data::products(*demo).size();
        auto dialog = openDialog();
        pick(*dialog, file);
        await(dialog->_import());
        QCOMPARE(dialog->successCount(), 3);
        QCOMPARE(dialog->failureCount(), 9);
        const QList<RecordedRequest> posts = f->server->requestsTo("POST", "/api/products");
        QVERIFY2(posts.size() == 3, qPrintable(dialog->messages().join('\n') + QString::number(posts.size())));
        // isNull is false for a key that is absent, so each body has to carry category_id with an
        // explicit null.
        for (const RecordedRequest& post : posts)
            QVERIFY(post.jsonObject().value("category_id").isNull());
        QCOMPARE(demo_data::products(*demo).size(), before + 3);
        // Index 0 holds the created and updated counts, so the row messages start at 1.
        QCOMPARE(dialog->messages().at(1), QStringLiteral("Row 5 skipped: Missing name or SKU"));
        QCOMPARE(dialog->messages().last(), QStringLiteral("Row 13 skipped: Missing name or SKU"));
        // There are ten messages, the counts and nine failures. The label shows five of them and
        // counts the other five.
        QCOMPARE(labelText(dialog.get(), "importMessages").split(QLatin1Char('\n')).last(), QStringLiteral("... dan 5 lainnya"));
    }

    // Rows go four at a time and are answered newest first: the results still come in row order
    // (the progress and messages never run ahead of a row still waiting), no row is lost or sent
    // twice, and a SKU's second row waits for its first and then updates it.
    void rowsInFlightAreReportedInRowOrder()
    {
        // Shared and captured by value because the handlers stay registered until cleanup, after
        // this function's locals are gone.
        auto made = std::make_shared<QHash<QString, QJsonObject>>();
        // Held answers wait on the server until the test releases them, which gives it control
        // over the order in which rows finish. The product is recorded when its request arrives,
        // not when its answer is released.
        f->server->on("POST", "/api/products", [this, made](const RecordedRequest& r) {
            if (r.jsonObject().value("sku").toString() == QLatin1String("DUP"))
                return StandInAnswer::held(StandInAnswer::error(422, QStringLiteral("SKU already exists")));
            QJsonObject p = r.jsonObject();
            p["id"] = nextId++;
            p["store_id"] = 1;
            made->insert(QString::number(p.value("id").toInteger()), p);
            return StandInAnswer::held(StandInAnswer{201, p});
        });
        // An update goes over the product as the back office holds it, read first.
        f->server->on("GET", "/api/products/{id}", [made](const RecordedRequest& r) {
            // Answered at once, so only creates and updates count as held. An update sent before
            // its product was created would get the 404 and show up as a failure.
            return made->contains(r.param("id")) ? StandInAnswer{200, made->value(r.param("id"))}
                                                 : StandInAnswer::error(404, QStringLiteral("Product not found"));
        });
        f->server->on("PUT", "/api/products/{id}", [](const RecordedRequest& r) {
            QJsonObject p = r.jsonObject();
            p["id"] = r.param("id").toLongLong();
            p["store_id"] = 1;
            return StandInAnswer::held(StandInAnswer{200, p});
        });
        // Ten data rows, sheet rows 2 to 11. Row 3 has no SKU and is never sent, so the first four
        // requests are A, B, DUP and C. Row 7 repeats A's SKU in lower case and must wait for row
        // 2.
        const QString file = writeOurs(QStringLiteral("many.xlsx"), {
            texts({"name", "sku", "price"}),
            texts({"A", "A-1", "1000"}),
            texts({"Tanpa SKU", "", "1000"}),
            texts({"B", "B-1", "1000"}),
            texts({"Ganda", "DUP", "1000"}),
            texts({"C", "C-1", "1000"}),
            texts({"A lagi", "a-1", "2000"}),
            texts({"D", "D-1", "1000"}),
            texts({"E", "E-1", "1000"}),
            texts({"F", "F-1", "1000"}),
            texts({"G", "G-1", "1000"}),
        });
        auto dialog = openDialog();
        pick(*dialog, file);
        QCOMPARE(dialog->rows().size(), 10);
        auto sent = [this] {
            return f->server->requestsTo("POST", "/api/products").size() + f->server->requestsTo("PUT", "/api/products/{id}").size();
        };
        // Kept without awaiting it, so that the test can look in while the import is under way.
        // The QTRY checks run the event loop that moves it forward.
        auto importing = dialog->_import();
        QTRY_COMPARE(f->server->heldCount(), 4);
        QCOMPARE(sent(), 4);
        // C, the newest, answers first: the next row goes out, but nothing is counted while A
        // (row 2) waits.
        f->server->releaseHeldAt(3);
        // "A lagi" comes next in the sheet but is waiting for A, so a later row fills the free
        // place. Waiting for the earlier SKU does not hold up the others.
        QTRY_COMPARE(sent(), 5);
        QCOMPARE(f->server->heldCount(), 4);
        QCOMPARE(labelText(dialog.get(), "importProgressLabel"), QStringLiteral("Mengimpor... 0/10"));
        QCOMPARE(dialog->successCount() + dialog->failureCount(), 0);

        QList<int> done;
        int most = 0;
        // Notes the reported progress, then releases the newest held answer, until the import
        // ends. A is answered only when nothing newer is held, the hardest case for reporting in
        // row order.
        while (!importing.isReady()) {
            QTRY_VERIFY(importing.isReady() || f->server->heldCount() > 0);
            most = std::max(most, f->server->heldCount());
            done << dialog->successCount() + dialog->failureCount();
            f->server->releaseHeldAt(f->server->heldCount() - 1);
        }
        await(std::move(importing));
        // The limit of four is reached and never seen exceeded.
        QCOMPARE(most, 4);
        // Progress that ever went back would leave this list unsorted.
        QVERIFY2(std::is_sorted(done.begin(), done.end()), qPrintable(QString::number(done.size())));
        // Seven creates and one update; with the two failures that accounts for all ten rows.
        QCOMPARE(dialog->successCount(), 8);
        QCOMPARE(dialog->failureCount(), 2);
        QCOMPARE(dialog->messages(), (QStringList{"Dibuat: 7, Diperbarui: 1", "Row 3 skipped: Missing name or SKU",
                                                  "Row 5 (Ganda): SKU already exists"}));
        QStringList posted;
        for (const RecordedRequest& r : f->server->requestsTo("POST", "/api/products"))
            posted << r.jsonObject().value("sku").toString();
        // The order of sending is not part of the promise, so the list is sorted. Each SKU appears
        // once, and "a-1" is absent because that row went out as an update.
        posted.sort();
        QCOMPARE(posted, (QStringList{"A-1", "B-1", "C-1", "D-1", "DUP", "E-1", "F-1", "G-1"}));
        const auto updates = f->server->requestsTo("PUT", "/api/products/{id}");
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.first().jsonObject().value("name").toString(), QStringLiteral("A lagi"));
        // Both statements run in one call and print one line each. The SKU is compared in lower
        // case because an update stores it as the workbook typed it.
        QCOMPARE(f->shell("SELECT count(*) FROM products; SELECT name || ' ' || price FROM products WHERE lower(sku) = 'a-1'"),
                 QStringLiteral("7\nA lagi 2000.0"));
    }

    // All rows failing leaves the import button on and the left button on "Batal".
    void allRowsFailing()
    {
        const QString file = writeOurs(QStringLiteral("fail.xlsx"), {
            texts({"name", "sku", "price"}), texts({"A", "", "1"}), texts({"B", "", "1"}), texts({"C", "", "1"})});
        auto dialog = openDialog();
        pick(*dialog, file);
        await(dialog->_import());
        // The success label is shown even when it has zero to report.
        QCOMPARE(labelText(dialog.get(), "importSuccessLabel"), QStringLiteral("✓ 0 berhasil diimpor"));
        QCOMPARE(labelText(dialog.get(), "importFailureLabel"), QStringLiteral("✗ 3 gagal"));
        QCOMPARE(dialog->findChild<QPushButton*>("importCancelButton")->text(), QStringLiteral("Batal"));
        // Nothing was imported, so the import stays available, unlike in templateRoundTrip, where
        // success turns the button off.
        QVERIFY(dialog->findChild<QPushButton*>("importButton")->isEnabled());
    }
};

// Supplies main with the application object that widgets need before any can be created. The moc
// output is included below it because the Q_OBJECT class is defined in this source file, not in a
// header.
QTEST_MAIN(TestImportProducts)
#include "tst_import_products.moc"
