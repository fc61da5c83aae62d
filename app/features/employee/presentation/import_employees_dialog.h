#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTime>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/network/repeat_key.h"
#include "core/widgets/excel_import_dialog.h"
#include "core/workbook/bulk_import_result.h"

class Preferences;

// Helpers the three staff imports share.
namespace staff_import {

// A cell as the staff imports read it: whole numbers as digits, dates as the UTC ISO-8601 text of
// that moment with milliseconds ("2024-01-15T00:00:00.000Z"), a time of day as "HH:mm:ss",
// truth values as "true"/"false".
QString cellText(const WorkbookCell& cell);
QString rowText(const ImportRow& row, const QString& key);
// The day a date column names as the rows send it ("2026-12-21"), for a date cell, a serial or
// typed text alike; the cell's text when it names no day.
QString dayText(const ImportRow& row, const QString& key);
// The column's text read as a whole number; none for an empty cell, a decimal or a word.
std::optional<qint64> wholeNumber(const ImportRow& row, const QString& key);
// A join date as the back office's lists read it back: the imports' one date reading (importDay),
// an ISO-8601 text as typed, any other day as "2024-01-15T00:00:00.000Z", an empty cell as "".
// None for anything else.
std::optional<QString> dateText(const WorkbookCell& cell);
// A time of day as "HH:mm" with the days it runs past midnight: a time cell, a duration cell
// ("26:00", stored as a day and two hours) or an "H:mm[:ss]" text with hours up to 47. None
// for anything else.
struct ClockTime {
    QTime time;
    int nextDays = 0;
};
std::optional<ClockTime> clockTime(const WorkbookCell& cell);
// The back office's "Baris N"/"Row N" counts the rows sent from 2; the user's sheet numbers them
// with the rows left out, so each is put back to the sheet's number.
QStringList sheetNumbered(const QStringList& errors, const QList<int>& sheetRows);

struct Texts {
    QString required;        // "Wajib: ..."
    QString optional;        // "Opsional: ..."
    QString templateLink;    // "Unduh Template"
    QString successLine;     // "%1 karyawan berhasil diimpor"
    QString failureLine;     // "%1 karyawan gagal diimpor"
};
// Puts the staff imports' fixed texts on the shared dialog, and keeps them there as it redraws.
void applyTexts(ExcelImportDialog* dialog, const Texts& texts);
// Words a reading failure of a staff import in Indonesian, as the rest of these dialogs are:
// "Gagal memproses Excel: " and the cause, a missing column naming the import's `required`
// columns. A file that cannot be read as a workbook keeps the reader's own words in the box's
// tooltip. A failed file pick keeps the dialog's own text.
void showReadFailure(ExcelImportDialog* dialog, const QString& required);

// The template's branch list sheet: "ID Cabang", "Nama Cabang", "Alamat", one row per branch
// (header alone when the list cannot be had).
QCoro::Task<WorkbookSheet> branchSheet(ProviderContainer& container);
// Writes the template to the documents folder under `fileName` and opens it; the written path,
// or the failure's text.
Result<QString> saveTemplate(ProviderContainer& container, const QList<WorkbookSheet>& sheets, const QString& fileName);

} // namespace staff_import

// The shared dialog with the staff imports' own steps: writing the template and sending the rows.
class StaffImportDialog : public ExcelImportDialog {
    Q_OBJECT
public:
    using ExcelImportDialog::ExcelImportDialog;

    // A row's request, or why the row cannot be sent (said on its row, not sent).
    using RowRequest = std::function<Result<QJsonObject>(const ImportRow&)>;
    using BulkSend = std::function<QCoro::Task<Result<QJsonObject>>(QJsonArray, KeyedWrite)>;
    // What the back office already holds, as keys of requests: a request whose key it holds is
    // not sent again.
    struct Held {
        HeldRecords records;
        std::function<QString(const QJsonObject&)> keyOf;
    };
    struct HeldCheck {
        std::function<QCoro::Task<Result<Held>>(QJsonArray requests)> load;
        std::function<QString(int sheetRow, const QJsonObject&)> said;
    };

Q_SIGNALS:
    void templateWritten(const QString& path);

protected:
    // Writes the template whose last sheet is the store's branch list; a failure is said with
    // "Failed to save template: ", the written path only when `announce`.
    QCoro::Task<> writeBranchTemplate(std::function<QList<WorkbookSheet>(const WorkbookSheet&)> sheets, bool announce);
    // Saves the template and tells where it went; a failure is said after `failurePrefix`.
    void saveTemplateOf(const QList<WorkbookSheet>& sheets, const QString& fileName, const QString& failurePrefix,
                        bool announce);
    // Sends every parsed row that has a request in one request, the others counted as failed on
    // their sheet rows; when the request fails every row counts as failed and its text is shown
    // after `failurePrefix`.
    // With `held`, the rows the back office already holds are skipped and named; when what it
    // holds cannot be read, nothing is sent.
    QCoro::Task<> sendRows(RowRequest toRequest, BulkSend send, QString failurePrefix, HeldCheck held = {});
    // The requests of the parsed rows (on a worker); a refused row is said as "Baris N: why", or
    // "Baris N (name): why" with `rowName`.
    static ImportBody requestBody(const QList<ImportRow>& parsed, const QList<int>& sheetRows, const RowRequest& toRequest,
                                  const std::function<QString(const ImportRow&)>& rowName = {});

    // Importing the same rows again after a lost answer is the same write, not a second one.
    RepeatKey m_key;
};

// The preference that names the password the back office gives imported accounts without one.
inline constexpr char kEmployeeImportDefaultPasswordKey[] = "employee_import_default_password";
QString employeeImportDefaultPassword(const Preferences& preferences);

// Creates many staff accounts at once from a workbook: full_name and role required; position,
// base_salary, join_date, password and branch_id optional.
class ImportEmployeesDialog : public StaffImportDialog {
    Q_OBJECT
public:
    explicit ImportEmployeesDialog(ProviderContainer& container, QWidget* parent = nullptr);

    // The request row of one parsed row: exactly the seven keys the back office reads; why not,
    // for a join date or salary the back office could not take.
    static Result<QJsonObject> requestRow(const ImportRow& row);
    // The amount reading of the app: "3.500.000", "Rp 3,500,000", "Rp 4.250.000,-" and 3500000
    // read as such, an empty cell as 0; none when not an amount.
    static std::optional<double> salaryOf(const ImportRow& row);
    // The full names of the sent rows without a password that the server created (they got the
    // store's default password); none when its answer does not tell which rows it refused.
    static std::optional<QStringList> createdWithDefaultPassword(const QJsonArray& sent, const BulkImportResult& result);
    static QList<WorkbookSheet> templateSheets(const WorkbookSheet& branches);

    QCoro::Task<> _downloadTemplate();

protected:
    QCoro::Task<> importRows() override;
};
