#include "features/inventory/presentation/import_bom_dialog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <cmath>

#include "core/providers/provider_container.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/presentation/stock_export.h"

namespace {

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
        if (!(v.toDouble() > 0))
            return QStringLiteral("%1 harus lebih dari 0 (%2)").arg(QLatin1String(column), stockDecimalText(v.toDouble()));
        return QString();
    };
    QStringList why;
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

QCoro::Task<> ImportBOMDialog::importRows()
{
    QPointer<ImportBOMDialog> self(this);
    auto alive = container().aliveFlag();
    beginImport();
    auto building = buildBody([parsed = rows(), sheetRows = sheetRows()] {
        ImportBody built;
        for (qsizetype i = 0; i < parsed.size(); ++i) {
            const ImportRow& row = parsed.at(i);
            const int sheetRow = i < sheetRows.size() ? sheetRows.at(i) : int(i) + 2;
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
    const ImportBody built = co_await std::move(building);
    if (!self || !*alive)
        co_return;
    const int sent = int(built.rows.size());
    const int refused = int(built.refused.size());
    if (sent == 0) {
        setMessages(built.refused);
        setCounts(0, refused);
        endImport();
        co_return;
    }
    auto repo = container().read(inventoryRepositoryProvider);
    const KeyedWrite write{m_key.forContent(built.content)};
    auto task = repo->bulkImportBOM(built.rows, write);
    const Result<QJsonObject> answer = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    if (answer) {
        const BulkImportResult result = BulkImportResult::fromJson(*answer);
        setCounts(result.successCount, result.errorCount + refused);
        setMessages(built.refused + result.errors);
    } else {
        setCounts(0, sent + refused);
        setMessages(built.refused + QStringList{answer.error()});
    }
    endImport();
}
