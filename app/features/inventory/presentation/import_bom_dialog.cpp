/*
 * Turns workbook rows into recipe component lines and sends them to the back office in one
 * request, after two filters that work on different scales. refusalOf() drops single rows with an
 * unusable quantity; holdBack() then drops whole products, those that have a recipe already and
 * those that lost a row. requestRow() feeds the preview, the refusal check and the request alike,
 * so all three see the same reading of a cell. importRows() runs the steps in order: build the
 * body, fetch the existing recipes, hold back, send. Nothing is sent when the recipes cannot be
 * fetched or no row is left.
 */
#include "features/inventory/presentation/import_bom_dialog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

#include <cmath>

#include "core/providers/provider_container.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/data/production_repository.h"
#include "features/inventory/presentation/stock_export.h"

namespace {

// The order matters: templateSheets() writes these as the header and fills its sample rows by
// position, so a column moved here must be moved there too. requestRow() looks up these names and
// no others.
const QStringList kTemplateColumns{QStringLiteral("finished_product"), QStringLiteral("component"),
                                   QStringLiteral("quantity_needed"), QStringLiteral("yield_quantity"),
                                   QStringLiteral("note")};

bool isQuantityColumn(const QString& column)
{
    return column == QLatin1String("quantity_needed") || column == QLatin1String("yield_quantity");
}

// By the imports' shared quantity reading ("2,5" and "2.5" are two and a half, "1.500" fifteen
// hundred); what does not read stays text, and refusalOf() keeps its row back.
QJsonValue quantityValue(const WorkbookCell& cell)
{
    // An unreadable quantity is kept as typed, so the JSON type tells the two cases apart: a
    // number can be checked for its range, a string is refused. refusalOf() tests that type and
    // quotes the text back to the user.
    const std::optional<double> v = cell.toQuantity();
    return v ? QJsonValue(*v) : QJsonValue(cell.toText());
}

QString shownValue(const QJsonValue& v)
{
    return v.isDouble() ? stockDecimalText(v.toDouble()) : v.toString();
}

ExcelImportShape bomShape()
{
    ExcelImportShape shape;
    shape.title = QStringLiteral("Import Recipes (BOM)");
    shape.subtitle = QStringLiteral("Match exact product names for \"Finished Product\" and \"Component\".");
    shape.requiredColumns = {QStringLiteral("finished_product"), QStringLiteral("component")};
    shape.optionalColumns = {QStringLiteral("quantity_needed"), QStringLiteral("yield_quantity"), QStringLiteral("note")};
    shape.keepRow = [](const ImportRow& row) {
        return !importRowText(row, QStringLiteral("finished_product")).isEmpty() &&
               !importRowText(row, QStringLiteral("component")).isEmpty();
    };
    shape.rowCap = 1000000;  // every row is sent
    shape.previewCount = ImportBOMDialog::kPreviewRows;
    shape.previewHeading = [](int rows) { return QStringLiteral("Preview (%1 items)").arg(rows); };
    shape.importButtonText = [](int) { return QStringLiteral("Import"); };
    shape.previewLine = [](const ImportRow& row) {
        const QJsonObject o = ImportBOMDialog::requestRow(row);
        ExcelPreviewLine line;
        line.title = o.value(QStringLiteral("finished_product")).toString() + QStringLiteral(" < ") +
                     o.value(QStringLiteral("component")).toString();
        const QJsonValue qty = o.value(QStringLiteral("quantity_needed"));
        const QJsonValue yield = o.value(QStringLiteral("yield_quantity"));
        // A row with both quantities empty shows "Qty: - / Yield: 1"; the 1 is display only, as
        // requestRow() sends no yield_quantity for an empty cell.
        line.subtitle = QStringLiteral("Qty: ") + (qty.isUndefined() ? QStringLiteral("-") : shownValue(qty)) +
                        QStringLiteral(" / Yield: ") + (yield.isUndefined() ? QStringLiteral("1") : shownValue(yield));
        return line;
    };
    shape.listedMessages = 5;
    shape.templateSheets = ImportBOMDialog::templateSheets();
    shape.templateFileName = QStringLiteral("recipe_template.xlsx");
    return shape;
}

} // namespace

ImportBOMDialog::ImportBOMDialog(ProviderContainer& container, QWidget* parent)
    : ExcelImportDialog(container, bomShape(), parent)
{
    setObjectName(QStringLiteral("ImportBOMDialog"));
    setMinimumWidth(600);
    setMaximumHeight(700);
}

QJsonObject ImportBOMDialog::requestRow(const ImportRow& row)
{
    QJsonObject out;
    for (const QString& column : kTemplateColumns) {
        const auto it = row.constFind(column);
        // An empty cell leaves its key out rather than sending "" or 0, which lets refusalOf()
        // tell a missing value (undefined) from one that does not read (a string).
        if (it == row.cend() || it->isEmpty())
            continue;
        out.insert(column, isQuantityColumn(column) ? quantityValue(*it) : QJsonValue(it->toText()));
    }
    return out;
}

QString ImportBOMDialog::refusalOf(const ImportRow& row)
{
    const QJsonObject o = requestRow(row);
    const auto check = [&o](const char* column, bool required) -> QString {
        const QJsonValue v = o.value(QLatin1String(column));
        if (v.isUndefined())
            return required ? QStringLiteral("%1 kosong").arg(QLatin1String(column)) : QString();
        if (!v.isDouble())
            return QStringLiteral("%1 \"%2\" bukan angka").arg(QLatin1String(column), v.toString());
        // Written as a negated > so that a NaN is refused together with 0 and negatives.
        if (!(v.toDouble() > 0))
            return QStringLiteral("%1 harus lebih dari 0 (%2)").arg(QLatin1String(column), stockDecimalText(v.toDouble()));
        return QString();
    };
    QStringList why;
    // Both columns are checked, so one message can name two problems: an empty quantity_needed
    // with a yield of 0 starts "quantity_needed kosong, yield_quantity harus lebih dari 0".
    for (const QString& w : {check("quantity_needed", true), check("yield_quantity", false)})
        if (!w.isEmpty())
            why.append(w);
    return why.join(QStringLiteral(", "));
}

QList<WorkbookSheet> ImportBOMDialog::templateSheets()
{
    WorkbookSheet recipes;
    recipes.name = QStringLiteral("Recipes");
    WorkbookRow header;
    for (const QString& column : kTemplateColumns)
        header.append(WorkbookCell::text(column));
    recipes.rows.append(header);
    // Three rows with the same finished product show how one recipe of three components is
    // written. The cells follow kTemplateColumns: product, component, quantity 1, yield 1, empty
    // note.
    for (const char* component : {"Burger Bun", "Beef Patty", "Cheese Slice"})
        recipes.rows.append(WorkbookRow{WorkbookCell::text(QStringLiteral("Cheeseburger")),
                                        WorkbookCell::text(QString::fromLatin1(component)), WorkbookCell::number(1),
                                        WorkbookCell::number(1), WorkbookCell::text(QString())});
    WorkbookSheet notes;
    notes.name = QStringLiteral("Instructions");
    const char* rows[][3] = {
        {"Column", "Description", "Required"},
        {"finished_product", "Exact name of product to produce", "Yes"},
        {"component", "Exact name of ingredient/raw material", "Yes"},
        {"quantity_needed", "Amount of component needed per yield", "Yes"},
        {"yield_quantity", "How many finished products this recipe makes (default 1)", "No"},
    };
    for (const auto& r : rows)
        notes.rows.append(WorkbookRow{WorkbookCell::text(QString::fromLatin1(r[0])),
                                      WorkbookCell::text(QString::fromLatin1(r[1])),
                                      WorkbookCell::text(QString::fromLatin1(r[2]))});
    return {recipes, notes};
}

QStringList ImportBOMDialog::holdBack(ImportBody& body, const QList<ImportRow>& parsed, const QList<int>& sheetRows,
                                      const QSet<QString>& withRecipe)
{
    // importRows() builds withRecipe with the same trimming and lower-casing; if the two differed,
    // a product with a recipe would pass unnoticed and be sent again.
    const auto productOf = [](const QString& name) { return name.trimmed().toLower(); };
    // A recipe goes whole or not at all: a product with a row that is not sent keeps its rows back,
    // so it is never made without one of its components.
    QSet<QString> incomplete;
    const QSet<int> sent(body.sentRows.cbegin(), body.sentRows.cend());
    // Rows are matched by sheet row number, so sheetRows must run parallel to parsed. With sheet
    // rows 2, 3 and 4 all for Cheeseburger and row 3 refused, sent is {2, 4}, row 3 puts
    // "cheeseburger" into incomplete, and rows 2 and 4 are held back below.
    for (qsizetype i = 0; i < parsed.size(); ++i)
        if (!sent.contains(sheetRows.value(i)))
            incomplete.insert(productOf(importRowText(parsed.at(i), QStringLiteral("finished_product"))));
    HeldRecords held;
    for (const QJsonValue& v : std::as_const(body.rows)) {
        const QString product = productOf(v.toObject().value(QLatin1String("finished_product")).toString());
        if (withRecipe.contains(product) || incomplete.contains(product))
            held.add(product);
    }
    return dropHeld(
        body, held,
        [productOf](const QJsonObject& row) { return productOf(row.value(QLatin1String("finished_product")).toString()); },
        [withRecipe, productOf](int sheetRow, const QJsonObject& row) {
            const QString product = row.value(QLatin1String("finished_product")).toString();
            // withRecipe is tested first, so a product that is in both sets is reported as already
            // having a recipe.
            return QStringLiteral("Row %1 (%2 < %3): %4, skipped")
                .arg(sheetRow)
                .arg(product, row.value(QLatin1String("component")).toString(),
                     withRecipe.contains(productOf(product)) ? QStringLiteral("this product already has a recipe")
                                                             : QStringLiteral("another row of this recipe was refused"));
        });
}

QCoro::Task<> ImportBOMDialog::importRows()
{
    // The dialog or the container can be destroyed while a task is awaited. Both are checked after
    // each co_await before a member is touched, and the coroutine then leaves without endImport(),
    // as there may be no dialog left to update.
    QPointer<ImportBOMDialog> self(this);
    auto alive = container().aliveFlag();
    beginImport();
    const QList<ImportRow> parsed = rows();
    const QList<int> numbers = sheetRows();
    auto building = buildBody([parsed, numbers] {
        ImportBody built;
        for (qsizetype i = 0; i < parsed.size(); ++i) {
            const ImportRow& row = parsed.at(i);
            // Without a recorded number the row is taken to follow a header on row 1, so index 0
            // is sheet row 2.
            const int sheetRow = i < numbers.size() ? numbers.at(i) : int(i) + 2;
            if (const QString why = refusalOf(row); !why.isEmpty()) {
                built.refused.append(QStringLiteral("Baris %1 (%2 < %3): %4, baris tidak dikirim")
                                         .arg(sheetRow)
                                         .arg(importRowText(row, QStringLiteral("finished_product")),
                                              importRowText(row, QStringLiteral("component")), why));
                continue;
            }
            built.rows.append(requestRow(row));
            built.sentRows.append(sheetRow);
        }
        return built;
    });
    ImportBody built = co_await std::move(building);
    if (!self || !*alive)
        co_return;
    // A product that has a recipe is not given a second one: a second import of the same file
    // changes nothing.
    auto production = container().read(productionRepositoryProvider);
    auto recipesTask = production->getBOMs();
    const Result<RecordList<BillOfMaterials>> recipes = co_await std::move(recipesTask);
    if (!self || !*alive)
        co_return;
    if (!recipes) {
        // The whole import counts as failed, since without the list a product with a recipe could
        // not be told from a new one. Rows refused earlier are still listed.
        setCounts(0, int(parsed.size()));
        setMessages(built.refused + QStringList{QStringLiteral("Existing recipes could not be checked, nothing was imported: ")
                                                + recipes.error()});
        endImport();
        co_return;
    }
    QSet<QString> withRecipe;
    // Matching is by name because the sheet carries no product ids; a recipe without a productName
    // adds nothing to the set.
    for (const BillOfMaterials& bom : *recipes)
        if (bom.productName)
            withRecipe.insert(bom.productName->trimmed().toLower());
    const QStringList present = holdBack(built, parsed, numbers, withRecipe);
    if (built.rows.isEmpty()) {
        endImportUnsent(built, present);
        co_return;
    }
    auto repo = container().read(inventoryRepositoryProvider);
    const KeyedWrite write{m_key.forContent(built.content)};
    auto task = repo->bulkImportBOM(built.rows, write);
    const Result<QJsonObject> answer = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    endImportAnswered(built, present, answer, 1, QString());
}
