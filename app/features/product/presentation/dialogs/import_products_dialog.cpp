#include "features/product/presentation/dialogs/import_products_dialog.h"

#include <QHash>
#include <QPointer>

#include <optional>
#include <vector>

#include "core/providers/provider_container.h"
#include "core/utils/currency_formatter.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/product/data/category_repository.h"
#include "features/product/data/product_repository.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable importProductsTable({
    {"impProductsTitle", "Import Products", "Impor Produk"},
    {"impProductsSubtitle", "Upload Excel file to bulk import", "Unggah file Excel untuk impor massal"},
    {"impProductsPreview", "Preview (%1 products)", "Pratinjau (%1 produk)"},
    {"impProductsButton", "Import %1 Products", "Impor %1 Produk"},
});

QString importProductsText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// A price cell as an amount: a number stays its number, text is read as written ("Rp 25.000",
// "25,000"). A price below 0 is no price: such a product would sell for nothing.
std::optional<double> importedPrice(const ImportRow& row)
{
    const auto it = row.constFind(QStringLiteral("price"));
    if (it == row.cend() || it->isEmpty())
        return 0.0;
    const std::optional<double> amount = it->toAmount();
    if (amount && *amount < 0)
        return std::nullopt;
    return amount;
}

ExcelImportShape productImportShape()
{
    ExcelImportShape s;
    s.title = importProductsText("impProductsTitle");
    s.subtitle = importProductsText("impProductsSubtitle");
    s.requiredColumns = {QStringLiteral("name"), QStringLiteral("sku"), QStringLiteral("price")};
    s.optionalColumns = {QStringLiteral("category"), QStringLiteral("description"), QStringLiteral("track_stock")};
    s.keyColumn = QStringLiteral("name");
    s.rowCap = 100;
    s.previewCount = 5;
    s.previewHeading = [](int n) { return importProductsText("impProductsPreview").arg(n); };
    s.importButtonText = [](int n) { return importProductsText("impProductsButton").arg(n); };
    s.previewLine = [](const ImportRow& row) {
        const QString category = row.contains(QStringLiteral("category")) ? importRowText(row, QStringLiteral("category"))
                                                                           : QStringLiteral("No category");
        return ExcelPreviewLine{importRowText(row, QStringLiteral("name")),
                                QStringLiteral("SKU: %1 • %2").arg(importRowText(row, QStringLiteral("sku")), category),
                                CurrencyFormatter::format(importedPrice(row).value_or(0))};
    };
    s.listedMessages = 5;
    s.templateSheets = ImportProductsDialog::templateSheets();
    s.templateFileName = QStringLiteral("product_import_template.xlsx");
    return s;
}

} // namespace

ImportProductsDialog::ImportProductsDialog(ProviderContainer& container, QWidget* parent)
    : ExcelImportDialog(container, productImportShape(), parent)
{
    setObjectName(QStringLiteral("ImportProductsDialog"));
}

QList<WorkbookSheet> ImportProductsDialog::templateSheets()
{
    WorkbookSheet sheet;
    sheet.name = QStringLiteral("Products");
    sheet.rows = {
        workbookTextRow({"name", "sku", "price", "category", "description", "track_stock"}),
        workbookTextRow({"Nasi Goreng", "SKU-001", "25000", "Main Course", "Fried rice with egg", "true"}),
        workbookTextRow({"Es Teh Manis", "SKU-002", "8000", "Beverages", "Sweet iced tea", "false"}),
        workbookTextRow({"Ayam Bakar", "SKU-003", "35000", "Main Course", "Grilled chicken", "true"}),
    };
    return {sheet};
}

QCoro::Task<> ImportProductsDialog::importRows()
{
    auto task = _importProducts();
    co_await std::move(task);
}

// Rows whose requests are under way at once: a slow round trip is paid a quarter as often, and
// the back office is not flooded.
constexpr int kRowsInFlight = 4;

// One import: what its rows need and what they gave, shared by the rows in flight.
struct ImportProductsDialog::ImportRun {
    std::shared_ptr<ProductRepository> products;
    std::optional<qint64> branch;
    QList<ImportRow> rows;
    QList<int> sheetRows;
    QHash<QString, qint64> categoryIds;
    QHash<QString, product::Product> bySku;
    // Rows in workbook order, those of one SKU together in one run: a SKU's second row updates
    // what its first created, so they go one after the other.
    QList<QList<qsizetype>> runs;
    qsizetype nextRun = 0;
    // Each row's result (true: imported; else the failure's message), reported in row order.
    std::vector<std::optional<std::pair<bool, QString>>> results;
    qsizetype reported = 0;
    int created = 0;
    int updated = 0;
};

QCoro::Task<> ImportProductsDialog::_importProducts()
{
    QPointer<ImportProductsDialog> self(this);
    auto alive = container().aliveFlag();
    auto categories = container().read(categoryRepositoryProvider);
    auto run = std::make_shared<ImportRun>();
    run->products = container().read(productRepositoryProvider);
    const std::optional<User> user = container().read(currentUserProvider);
    run->branch = user ? user->branchId() : std::nullopt;
    // The dialog may close while rows are written; everything the rows need is held here.
    run->rows = this->rows();
    run->sheetRows = this->sheetRows();
    beginImport();

    auto categoryTask = categories->getCategories(std::nullopt);
    const Result<QList<product::Category>> categoryList = co_await std::move(categoryTask);
    if (!self || !*alive)
        co_return;
    if (categoryList)
        for (const product::Category& c : *categoryList)
            run->categoryIds.insert(c.name().toLower(), c.id());

    ProductFilter filter;
    filter.branchId = run->branch;
    auto productTask = run->products->getProducts(filter);
    const Result<product::ProductRows> productList = co_await std::move(productTask);
    if (!self || !*alive)
        co_return;
    if (productList)
        for (const product::Product p : *productList)
            run->bySku.insert(p.sku().toLower(), p);

    QHash<QString, qsizetype> runOfSku;
    for (qsizetype i = 0; i < run->rows.size(); ++i) {
        const QString sku = importRowText(run->rows.at(i), QStringLiteral("sku")).trimmed().toLower();
        const auto found = sku.isEmpty() ? runOfSku.cend() : runOfSku.constFind(sku);
        if (found != runOfSku.cend()) {
            run->runs[*found].append(i);
            continue;
        }
        if (!sku.isEmpty())
            runOfSku.insert(sku, run->runs.size());
        run->runs.append(QList<qsizetype>{i});
    }
    run->results.resize(size_t(run->rows.size()));

    std::vector<QCoro::Task<>> lanes;
    for (int lane = 0; lane < kRowsInFlight; ++lane)
        lanes.push_back(importLane(run));
    for (QCoro::Task<>& lane : lanes)
        co_await std::move(lane);
    if (!self || !*alive)
        co_return;
    if (successCount() > 0) {
        QStringList messages = this->messages();
        messages.prepend(AppLocalizations::current().text("xlImportCreatedUpdated").arg(run->created).arg(run->updated));
        setMessages(messages);
    }
    endImport();
}

// Takes the next run of rows until none is left; stops, after the row in progress, when the dialog
// is gone.
QCoro::Task<> ImportProductsDialog::importLane(std::shared_ptr<ImportRun> run)
{
    QPointer<ImportProductsDialog> self(this);
    auto alive = container().aliveFlag();
    while (run->nextRun < run->runs.size()) {
        const QList<qsizetype> rows = run->runs.at(run->nextRun++);
        for (const qsizetype i : rows) {
            auto rowTask = importRow(run, i);
            std::pair<bool, QString> result = co_await std::move(rowTask);
            if (!self || !*alive)
                co_return;
            run->results[size_t(i)] = std::move(result);
            // What is known in row order is shown: the count and messages never run ahead of a
            // row still waiting for its answer.
            while (run->reported < run->rows.size() && run->results[size_t(run->reported)]) {
                const auto& [ok, message] = *run->results[size_t(run->reported)];
                if (ok)
                    recordSuccess();
                else
                    recordFailure(message);
                ++run->reported;
            }
        }
    }
}

// One row through the product store: (true, "") when it was created or updated, else (false, why).
QCoro::Task<std::pair<bool, QString>> ImportProductsDialog::importRow(std::shared_ptr<ImportRun> run, qsizetype i)
{
    const ImportRow& row = run->rows.at(i);
    // Every failure names the sheet's row, as the user sees it.
    const QString at = QStringLiteral("Row %1").arg(run->sheetRows.value(i));
    const QString name = importRowText(row, QStringLiteral("name"));
    // A blank around a SKU (common in typed sheets) would never match a scanned code, nor the
    // product already stored under it; the editor trims it too.
    const QString sku = importRowText(row, QStringLiteral("sku")).trimmed();
    if (name.isEmpty() || sku.isEmpty())
        co_return std::make_pair(false, at + QStringLiteral(" skipped: Missing name or SKU"));
    const std::optional<double> price = importedPrice(row);
    if (!price)
        co_return std::make_pair(
            false, QStringLiteral("%1 (%2): Price is not an amount: %3").arg(at, name, importRowText(row, QStringLiteral("price"))));
    const bool priceGiven = !row.value(QStringLiteral("price")).isEmpty();
    const QString categoryText = importRowText(row, QStringLiteral("category")).toLower();
    const bool categoryGiven = !categoryText.isEmpty();
    const qint64 categoryId = run->categoryIds.value(categoryText, 0);
    const QString description = importRowText(row, QStringLiteral("description"));
    const QString trackText = importRowText(row, QStringLiteral("track_stock"));
    const bool trackStock = trackText.toLower() != QLatin1String("false");

    const auto existing = run->bySku.constFind(sku.toLower());
    if (existing == run->bySku.cend()) {
        // A new product needs its price: a blank cell would sell it at Rp 0.
        if (!priceGiven)
            co_return std::make_pair(false, QStringLiteral("%1 (%2): Price is required").arg(at, name));
        CreateProductOptions options;
        options.branchId = run->branch;
        options.trackStock = trackStock;
        auto create = run->products->createProduct(name, sku, categoryId, std::nullopt,
                                                   description.isEmpty() ? std::nullopt : std::optional<QString>(description),
                                                   *price, options);
        const Result<product::Product> result = co_await std::move(create);
        if (!result)
            co_return std::make_pair(false, QStringLiteral("%1 (%2): %3").arg(at, name, result.error()));
        ++run->created;
        run->bySku.insert(sku.toLower(), *result);
        co_return std::make_pair(true, QString());
    }

    // The workbook holds no picture, type or switches, and an empty cell is no new value:
    // what it does not give stays as stored.
    const product::Product stored = existing.value();
    UpdateProductOptions options;
    options.clientId = stored.clientId();
    options.productType = stored.productType();
    options.hasSerialNumber = stored.hasSerialNumber();
    options.hasBatchNumber = stored.hasBatchNumber();
    options.isWeighable = stored.isWeighable();
    auto update = run->products->updateProduct(
        stored.id(), name, sku, categoryGiven ? categoryId : stored.categoryId(), stored.imageUrl(),
        priceGiven ? *price : stored.price(),
        description.isEmpty() ? stored.description() : std::optional<QString>(description), stored.branchId(),
        trackText.isEmpty() ? stored.trackStock() : trackStock, options);
    const Result<product::Product> result = co_await std::move(update);
    if (!result)
        co_return std::make_pair(false, QStringLiteral("%1 (%2) (update): %3").arg(at, name, result.error()));
    ++run->updated;
    run->bySku.insert(sku.toLower(), *result);
    co_return std::make_pair(true, QString());
}
