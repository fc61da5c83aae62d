// The stock and recipe imports against the demo back office: the stock export imported back
// changes nothing, a recipe workbook imported twice makes each recipe once, and the back office's
// row numbers are said as the sheet's.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include "core/network/http_client.h"
#include "core/workbook/workbook.h"
#include "core/workbook/workbook_writer.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/data/production_repository.h"
#include "features/inventory/presentation/import_bom_dialog.h"
#include "features/inventory/presentation/import_stock_dialog.h"
#include "features/inventory/presentation/inventory_screen.h"
#include "inventory_fixture.h"
#include "support/python_workbook.h"

namespace {

WorkbookCell t(const char* text)
{
    return WorkbookCell::text(QString::fromUtf8(text));
}
WorkbookCell n(double v)
{
    return WorkbookCell::number(v);
}

} // namespace

class TestStockRoundTrips : public QObject {
    Q_OBJECT
    InventoryFixture fx;

    QString sheetFile(const QString& name, const QList<WorkbookRow>& rows)
    {
        WorkbookSheet sheet{QStringLiteral("Sheet1"), rows, 0};
        const QString path = fx.docs.filePath(name);
        return writeWorkbook(path, {sheet}) ? path : QString();
    }
    template <class D, class... Args>
    std::unique_ptr<D> importOnce(const QString& file, Args... args)
    {
        auto dialog = std::make_unique<D>(*fx.f->container, args...);
        fx.nextPick = file;
        await(dialog->_pickFile());
        if (dialog->error())
            qWarning() << *dialog->error();
        await(dialog->_import());
        return dialog;
    }
    // sku -> quantity of branch 1, as the back office holds it.
    QMap<QString, double> stock()
    {
        QMap<QString, double> out;
        const auto items = await(fx.f->container->read(inventoryRepositoryProvider)->getInventory(1));
        if (items)
            for (const InventoryItem& item : *items)
                out.insert(item.sku(), item.quantity());
        return out;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(fx.start());
        fx.f->server->enableDemoData();
        HttpClient client(HttpClient::jsonOptions(fx.f->server->apiBaseUrl()));
        const HttpResult login =
            await(client.post("/auth/login", QJsonValue(QJsonObject{{"username", "owner"}, {"password", "owner123"}})));
        QVERIFY(login);
        setState(*fx.f->container, authTokenProvider, std::optional<QString>(login->data.toObject().value("token").toString()));
        setState(*fx.f->container, currentUserProvider,
                 std::optional<User>(User({.id = 1, .username = "owner", .role = "owner", .branchId = 1})));
    }
    void cleanup() { fx.stop(); }

    // The stock screen's export, judged by openpyxl (every row "set" to what it holds), imported
    // back as it is: every row is taken and no quantity moves; twice, still nothing moves.
    void stockExportImportsBackUnchanged()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        const QMap<QString, double> before = stock();
        QVERIFY(before.size() >= 5);
        auto* screen = new InventoryScreen(*fx.f->container);
        fx.nav->push(screen);
        QSignalSpy exported(screen, &InventoryScreen::exportFinished);
        screen->_exportInventory(1);
        QVERIFY(exported.wait());
        const QString path = exported.first().first().toString();
        QVERIFY(!path.isEmpty());
        const PythonRun run = runPython(QStringLiteral(
            "import sys, json, openpyxl\nws = openpyxl.load_workbook(sys.argv[1]).active\n"
            "print(json.dumps([[c.value for c in r] for r in ws.iter_rows()]))"), {path});
        QVERIFY2(run.ok, run.err.constData());
        const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(rows.at(0).toArray(), (QJsonArray{"sku", "product_name", "action", "quantity", "cost_price", "note"}));
        QCOMPARE(rows.size(), before.size() + 1);
        for (qsizetype r = 1; r < rows.size(); ++r)
            QCOMPARE(rows.at(r).toArray().at(2).toString(), QStringLiteral("set"));

        for (int round = 1; round <= 2; ++round) {
            const auto dialog = importOnce<ImportStockDialog>(path, qint64(1));
            QCOMPARE(dialog->successCount(), int(before.size()));
            QCOMPARE(dialog->failureCount(), 0);
            QCOMPARE(stock(), before);
        }
    }

    // Recipes: the same workbook in a second dialog sends only what the back office does not
    // have, and names the rows of a product that has its recipe; the back office keeps one
    // recipe per product (the demo's own for Kopi Susu Gula Aren among them). A row it refuses
    // is said on its sheet row, counted past the blank row the sheet has.
    void recipesImportedTwiceAreMadeOnce()
    {
        const QString file = sheetFile(QStringLiteral("resep.xlsx"), {
            {t("finished_product"), t("component"), t("quantity_needed"), t("yield_quantity")},
            {t("Mie Ayam Bakso"), t("Gula Aren Cair"), n(0.02), n(1)},
            {},
            {t("Mie Ayam Bakso"), t("Sirup Karamel"), n(0.03), n(1)},
            {t("Es Teh Manis"), t("Daun Teh"), n(1), n(1)},
            {t("Kopi Susu Gula Aren"), t("Sirup Karamel"), n(1), n(1)},
        });
        const auto first = importOnce<ImportBOMDialog>(file);
        QCOMPARE(first->successCount(), 2);
        QCOMPARE(first->failureCount(), 1);
        QCOMPARE(first->messages(),
                 (QStringList{"Row 6 (Kopi Susu Gula Aren < Sirup Karamel): this product already has a recipe, skipped",
                              "Row 5: product not found"}));

        const auto second = importOnce<ImportBOMDialog>(file);
        const QList<RecordedRequest> posts = fx.f->server->requestsTo("POST", "/api/inventory/bom/bulk");
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts.last().json.toArray().size(), 1);  // only the row it refused goes again
        QCOMPARE(second->successCount(), 0);
        QCOMPARE(second->messages(),
                 (QStringList{"Row 2 (Mie Ayam Bakso < Gula Aren Cair): this product already has a recipe, skipped",
                              "Row 4 (Mie Ayam Bakso < Sirup Karamel): this product already has a recipe, skipped",
                              "Row 6 (Kopi Susu Gula Aren < Sirup Karamel): this product already has a recipe, skipped",
                              "Row 5: product not found"}));
        const auto recipes = await(fx.f->container->read(productionRepositoryProvider)->getBOMs());
        QVERIFY(recipes);
        QCOMPARE(recipes->size(), 2);
        for (const BillOfMaterials& bom : *recipes)
            QCOMPARE(bom.components.size(), 2);
    }
};

QTEST_MAIN(TestStockRoundTrips)
#include "tst_stock_round_trips.moc"
