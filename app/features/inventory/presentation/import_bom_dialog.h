#pragma once

#include <QJsonArray>
#include <QSet>

#include "core/network/repeat_key.h"
#include "core/widgets/excel_import_dialog.h"

// Creates many recipes at once from a workbook: each row is one component line (finished product,
// component, quantity needed per yield, optional yield). Rows are sent one by one in one request;
// the back office groups them by finished product and finds both products by exact name. Only the
// template's columns are sent.
class ImportBOMDialog : public ExcelImportDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewRows = 20;

    explicit ImportBOMDialog(ProviderContainer& container, QWidget* parent = nullptr);

    // The request object of one row: the template's columns that hold a value, the two quantity
    // columns as numbers when their text reads as one.
    static QJsonObject requestRow(const ImportRow& row);
    // Why a row cannot go (a quantity needed or a yield that does not read or is not above 0:
    // a recipe with either would make nothing or give stock back); empty when it can.
    static QString refusalOf(const ImportRow& row);
    static QList<WorkbookSheet> templateSheets();

    // Takes out of `body` every row of a product that has a recipe (`withRecipe`, names
    // lower-cased) or one of whose rows is not sent, and names each on its sheet row.
    static QStringList holdBack(ImportBody& body, const QList<ImportRow>& parsed, const QList<int>& sheetRows,
                                const QSet<QString>& withRecipe);

protected:
    QCoro::Task<> importRows() override;

private:
    // Importing the same rows again after a lost answer is the same write, not a second one.
    RepeatKey m_key;
};
