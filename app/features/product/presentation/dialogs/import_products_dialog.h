#pragma once

#include "core/widgets/excel_import_dialog.h"

#include <memory>
#include <utility>

class ProviderContainer;

// Creates and updates products from a workbook, one request per row through the local-first
// product store (so it also works offline), a few rows in flight at once and their results shown
// in row order. Columns: name, sku, price (required); category, description,
// track_stock. An update changes only what the workbook gives: a missing column or an empty
// cell keeps the product's stored value, and its picture, type and switches are kept.
class ImportProductsDialog : public ExcelImportDialog {
    Q_OBJECT
public:
    explicit ImportProductsDialog(ProviderContainer& container, QWidget* parent = nullptr);

    // The product template: one sheet "Products", the six columns and three sample rows.
    static QList<WorkbookSheet> templateSheets();

protected:
    QCoro::Task<> importRows() override;

private:
    struct ImportRun;

    QCoro::Task<> _importProducts();
    QCoro::Task<> importLane(std::shared_ptr<ImportRun> run);
    QCoro::Task<std::pair<bool, QString>> importRow(std::shared_ptr<ImportRun> run, qsizetype index);
};
