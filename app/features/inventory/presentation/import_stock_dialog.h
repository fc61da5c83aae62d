#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "core/network/repeat_key.h"
#include "core/widgets/excel_import_dialog.h"

// Adjusts the stock of many products of one branch from a workbook: each row names a product by
// SKU, an action (add, remove, set) and a quantity, optionally a cost price and a note. Previews
// the first 50 rows; the import reads the file again and sends every row in one request. A row
// without an action or a quantity is refused with a row error rather than sent as "set 0".
class ImportStockDialog : public ExcelImportDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewRows = 50;

    ImportStockDialog(ProviderContainer& container, qint64 branchId, QWidget* parent = nullptr);

    qint64 branchId() const { return m_branchId; }

    // The request rows of a sheet (header first) and the errors of the rows refused; every row
    // whose SKU has a value is either sent or refused.
    struct Rows {
        QJsonArray send;
        QStringList refused;
        QList<int> sheetRows;  // the sheet row of each of `send`
    };
    static Result<Rows> requestRows(const WorkbookSheet& sheet, qint64 branchId);
    // The template: "Sheet1" with the six headers and "Instruksi" with the column notes.
    static QList<WorkbookSheet> templateSheets();

protected:
    QCoro::Task<> importRows() override;

private:
    qint64 m_branchId;
    // Importing the same rows again after a lost answer is the same write: "add" rows would add twice.
    RepeatKey m_key;
};
