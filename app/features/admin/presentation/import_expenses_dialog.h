#pragma once

#include <QJsonArray>
#include <QJsonValue>

#include "core/network/repeat_key.h"
#include "core/widgets/excel_import_dialog.h"

class ProviderContainer;

// The platform company's expenses from a workbook in one bulk request. Columns: date,
// short_description (required), description, amount (required), category; only these go out.
class ImportExpensesDialog : public ExcelImportDialog {
    Q_OBJECT
public:
    explicit ImportExpensesDialog(ProviderContainer& container, QWidget* parent = nullptr);

    static const QStringList& columns();
    // The template: "Expenses" (header and one sample row) and "Instructions".
    static QList<WorkbookSheet> templateSheets();
    // An amount cell as sent: a number, or Indonesian money read with its sign ("Rp 150.000" is
    // 150000, "-5000" is -5000); a cell that reads as no amount goes as its text.
    static QJsonValue amountValue(const WorkbookCell& cell);
    // The request body: one object per row with the template's columns that the row fills, the
    // date as "yyyy-MM-dd" however it was typed; a row whose date is none is refused on its sheet
    // row (sheetRows: the sheet row of each of `rows`).
    static QJsonArray requestRows(const QList<ImportRow>& rows);
    static ImportBody requestBody(const QList<ImportRow>& rows, const QList<int>& sheetRows);
    // What tells one booked expense from another: its day, title and amount.
    static QString expenseKey(const QDate& day, const QString& shortDescription, const QJsonValue& amount);

protected:
    QCoro::Task<> importRows() override;

private:
    // Importing the same rows again after a lost answer is the same write, not a second one.
    RepeatKey m_key;
};
