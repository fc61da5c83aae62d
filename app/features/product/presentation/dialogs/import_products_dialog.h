#pragma once

#include "core/widgets/excel_import_dialog.h"

class ProviderContainer;

// Creates and updates products from a workbook, row by row through the local-first product store,
// so it also works offline. Columns: name, sku, price (required); category, description,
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
    QCoro::Task<> _importProducts();
};
