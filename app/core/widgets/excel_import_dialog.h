#pragma once

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <limits>
#include <functional>
#include <memory>
#include <optional>

#include "core/utils/result.h"
#include "core/workbook/bulk_import_result.h"
#include "core/workbook/workbook.h"

class ProviderContainer;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QFrame;

// One data row of an import: header text (lower-cased, trimmed) -> the cell under it, for the
// columns that exist both in the header and in the row.
using ImportRow = QHash<QString, WorkbookCell>;

// The text form of a row's cell; "" when the row has no such column.
QString importRowText(const ImportRow& row, const QString& key);

// The one date reading of every import: a date cell, a date serial, ISO text ("2026-12-22",
// with a time after it too), or day/month/year text ("22/12/2026", "22-12-2026", "1/2/26",
// two-digit years in 2000-2099). An empty cell gives an invalid QDate; none when the cell holds
// something else (a word, "31/02/2026", a time of day alone).
std::optional<QDate> importDay(const WorkbookCell& cell);

// The back office's "Row N"/"Baris N" counts the rows it was sent from `base` (1, or 2 when it
// counts a header); each is put back to the sheet's row number (sentRows: the sheet row of each
// sent row, in order). A number outside the rows sent is left as it came.
QStringList sheetNumberedErrors(const QStringList& errors, const QList<int>& sentRows, int base);

// Rows the back office already holds: each key counts the records it has, and every row of the
// workbook with that key uses one up, so a second import of the same file skips all its rows
// while a sheet that holds a row twice on purpose still sends both the first time.
class HeldRecords {
public:
    void add(const QString& key) { ++m_counts[key]; }
    // Every row with this key is held (a sign-in name is one account however often it is named).
    void holdAll(const QString& key) { m_counts[key] = std::numeric_limits<int>::max(); }
    // True when the back office already holds this row (it is then not sent).
    bool take(const QString& key)
    {
        auto it = m_counts.find(key);
        if (it == m_counts.end() || *it <= 0)
            return false;
        --*it;
        return true;
    }

private:
    QHash<QString, int> m_counts;
};

struct ExcelPreviewLine {
    QString title;
    QString subtitle;
    QString trailing;
};

// What one import instance fixes; the dialog is the same for all of them.
struct ExcelImportShape {
    QString title;
    QString subtitle;
    QStringList requiredColumns;  // tested in this order
    QStringList optionalColumns;
    QString keyColumn;            // a row is kept only when this column is non-empty (none: any cell)
    // When set, decides alone which rows are kept (keyColumn is then not used).
    std::function<bool(const ImportRow&)> keepRow;
    int rowCap = 100;             // data rows read under the header, dropped ones included
    int previewCount = 5;
    std::function<QString(int rows)> previewHeading;
    std::function<QString(int rows)> importButtonText;
    std::function<ExcelPreviewLine(const ImportRow&)> previewLine;
    int listedMessages = 5;       // messages listed under the counts
    QList<WorkbookSheet> templateSheets;
    QString templateFileName;
    // Bulk instances: every kept row (as an object of cell texts) in one request.
    std::function<QCoro::Task<Result<BulkImportResult>>(QJsonArray rows)> sendBulk;
    QString messagePrefix;        // put before a failed request's error text
    WorkbookLimits limits{};
};

// The one shape of every Excel import: pick an .xlsx or .xls file, read its first sheet, check the
// required columns, preview a few rows, import, show the counts; and download the template to the
// documents folder. The import step is the bulk request unless a subclass overrides importRows().
class ExcelImportDialog : public QDialog {
    Q_OBJECT
public:
    ExcelImportDialog(ProviderContainer& container, ExcelImportShape shape, QWidget* parent = nullptr);
    ~ExcelImportDialog() override;

    // The state the dialog shows.
    const std::optional<QString>& pickedFile() const { return m_pickedFile; }
    const QList<ImportRow>& rows() const { return m_rows; }
    // The sheet's row number (1 the header) of each of rows(), so messages name the row a user sees.
    const QList<int>& sheetRows() const { return m_sheetRows; }
    bool isParsing() const { return m_parsing; }
    bool isImporting() const { return m_importing; }
    const std::optional<QString>& error() const { return m_error; }
    // What kind of failure error() holds, so an import can word it in its own texts; the detail
    // is the reader's own words (Unreadable) or the missing column's name (MissingColumn).
    enum class ReadFailure { None, PickFailed, Unreadable, NoSheets, Empty, MissingColumn };
    ReadFailure readFailure() const { return m_error ? m_readFailure : ReadFailure::None; }
    const QString& readFailureDetail() const { return m_readFailureDetail; }
    int successCount() const { return m_successCount; }
    int failureCount() const { return m_failureCount; }
    const QStringList& messages() const { return m_messages; }
    int rowsLeftOut() const { return m_rowsLeftOut; }
    const ExcelImportShape& shape() const { return m_shape; }

    void setWorkbookLimits(const WorkbookLimits& limits) { m_shape.limits = limits; }
    // Stops a read of the picked file that is under way (the Cancel button while reading).
    void cancelReading();
    void done(int result) override;

    // The steps behind the file zone, the right button and the template link; they never throw.
    QCoro::Task<> _pickFile();
    QCoro::Task<> _parseExcel();
    QCoro::Task<> _import();
    QCoro::Task<> _downloadTemplate();

Q_SIGNALS:
    void stateChanged();
    void importFinished();
    // Where the template went (also said in a snack bar), or why it could not be made.
    void templateSaved(const QString& path);
    void templateFailed(const QString& error);

protected:
    // A bulk request's rows, the rows refused before sending (messages) and the sheet rows of
    // those sent; `content` is the body as sent, which its repeat key is made from.
    struct ImportBody {
        QJsonArray rows;
        QStringList refused;
        QList<int> sentRows;
        QByteArray content;
    };
    // Runs `build` and serialises its rows on a worker: thousands of rows of texts take more
    // than a frame.
    static QCoro::Task<ImportBody> buildBody(std::function<ImportBody()> build);
    // Takes out of `body` the rows the back office already holds (by `keyOf`; "" is never held)
    // and gives one line per row taken out, `said` of its sheet row and request.
    static QStringList dropHeld(ImportBody& body, HeldRecords& held, const std::function<QString(const QJsonObject&)>& keyOf,
                                const std::function<QString(int sheetRow, const QJsonObject&)>& said);

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The import step; the default sends all rows in one bulk request.
    virtual QCoro::Task<> importRows();
    // Reads the first sheet of the picked file on a worker thread, within the shape's limits and
    // row cap; the reading bar follows it and cancelReading() stops it.
    QCoro::Task<Result<Workbook>> readPickedWorkbook();

    ProviderContainer& container() const { return m_container; }
    // For import steps: counts and messages, redrawn at once.
    void beginImport();
    void recordSuccess();
    void recordFailure(const QString& message);
    void setMessages(QStringList messages);
    void setCounts(int success, int failure);
    void endImport();
    // Ends an import that sends nothing: the rows refused and those already held are said.
    void endImportUnsent(const ImportBody& built, const QStringList& held);
    // Ends a bulk import with the back office's answer to `built`: its counts (the refused rows
    // failed too) and its errors on the sheet's rows (counted from `base`), or a failed request
    // counted against every row sent, its text after `failurePrefix`.
    void endImportAnswered(const ImportBody& built, const QStringList& held, const Result<QJsonObject>& answer, int base,
                           const QString& failurePrefix);

private:
    void buildView();
    void refresh();
    void rebuildPreview();
    void fitToScreen();
    void keepOnScreen();

    ProviderContainer& m_container;
    ExcelImportShape m_shape;
    std::optional<QString> m_pickedFile;
    QList<ImportRow> m_rows;
    QList<int> m_sheetRows;
    bool m_parsing = false;
    bool m_importing = false;
    std::optional<QString> m_error;
    ReadFailure m_readFailure = ReadFailure::None;
    QString m_readFailureDetail;
    int m_successCount = 0;
    int m_failureCount = 0;
    QStringList m_messages;
    int m_rowsLeftOut = 0;
    std::shared_ptr<std::atomic<bool>> m_readCancel;

    QToolButton* m_closeButton = nullptr;
    QPushButton* m_templateLink = nullptr;
    QPushButton* m_fileZone = nullptr;
    QLabel* m_errorBox = nullptr;
    QProgressBar* m_parsingBar = nullptr;
    QFrame* m_preview = nullptr;
    QLabel* m_previewHeading = nullptr;
    QScrollArea* m_previewScroll = nullptr;
    QVBoxLayout* m_previewLines = nullptr;
    QFrame* m_resultBox = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressLabel = nullptr;
    QLabel* m_successLabel = nullptr;
    QLabel* m_failureLabel = nullptr;
    QScrollArea* m_messageScroll = nullptr;
    QLabel* m_messageList = nullptr;
    QPushButton* m_leftButton = nullptr;
    QPushButton* m_rightButton = nullptr;
};
