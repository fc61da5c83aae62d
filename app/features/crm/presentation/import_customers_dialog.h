#pragma once

#include "core/network/repeat_key.h"
#include "core/widgets/excel_import_dialog.h"

class ProviderContainer;

// Creates customers from a workbook in one bulk request. Columns: name, phone (required); email,
// address, balance, membership_points. Amounts are read the Indonesian way ("Rp 50.000" is fifty
// thousand); a row whose amount does not read or is negative is not sent and is reported as
// failed. Customers already there (same phone, or the id of an export) and a phone the sheet
// brought on an earlier row are skipped and said so.
class ImportCustomersDialog : public ExcelImportDialog {
    Q_OBJECT
public:
    explicit ImportCustomersDialog(ProviderContainer& container, QWidget* parent = nullptr);

    // The template: one sheet "Customers" with the six columns and two sample rows.
    static QList<WorkbookSheet> templateSheets();
    // An amount cell: a number stays its number, text is read as Indonesian money, and a plain
    // decimal with a point ("50000.0", as the customer export writes) is read as such. An empty
    // or missing cell is 0; none when the text is no amount.
    static std::optional<double> amountOf(const ImportRow& row, const QString& key);
    // A phone number as customers are matched by: its digits, "62" at the start read as "0".
    static QString phoneKey(const QString& phone);
    static constexpr int kExistingPageSize = 500;

protected:
    QCoro::Task<> importRows() override;

private:
    QCoro::Task<> _importCustomers();

    // Importing the same customers again after a lost answer is the same write, not a second one.
    RepeatKey m_key;
};
