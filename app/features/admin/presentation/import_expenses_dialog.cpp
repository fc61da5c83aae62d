/*
 * Turns worksheet rows of company expenses into one bulk request and fits a general Excel import
 * dialog to them through a shape of titles, columns and preview callbacks. In an import, the
 * parsed rows become JSON objects plus refusal messages, the expenses already booked are fetched,
 * matching rows are dropped, and what is left is sent with a repeat key. Objects and sheet row
 * numbers are appended in pairs, so a message can name the row the user sees. After each wait the
 * dialog and its container are checked before a member is touched.
 */
#include "features/admin/presentation/import_expenses_dialog.h"

#include "core/utils/currency_formatter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

#include "core/providers/provider_container.h"
#include "core/utils/clock.h"
#include "features/admin/data/admin_repository.h"
#include "features/admin/providers/admin_providers.h"

namespace {

// Called while the base class is still being constructed, so it may use only static members of
// ImportExpensesDialog.
ExcelImportShape expenseImportShape()
{
    ExcelImportShape s;
    s.title = QStringLiteral("Import Expenses");
    s.requiredColumns = {QStringLiteral("short_description"), QStringLiteral("amount")};
    s.keyColumn = QStringLiteral("short_description");
    s.rowCap = 5000;
    s.previewCount = 5;
    s.previewHeading = [](int n) { return QStringLiteral("Preview (%1)").arg(n); };
    s.importButtonText = [](int) { return QStringLiteral("Import"); };
    // The amount takes the same path as in the request, so the preview shows the value as it was
    // understood: a number with one decimal (150000 gives "150000.0"), other text unchanged. A row
    // without the key gives a null value, which prints as nothing after the colon.
    s.previewLine = [](const ImportRow& row) {
        const QJsonValue amount = row.contains(QStringLiteral("amount"))
            ? ImportExpensesDialog::amountValue(row.value(QStringLiteral("amount")))
            : QJsonValue();
        const QString amountText = amount.isDouble() ? QString::number(amount.toDouble(), 'f', 1) : amount.toString();
        // The default is for display only: requestBody leaves a missing category out of the
        // object.
        const QString category = row.contains(QStringLiteral("category")) ? importRowText(row, QStringLiteral("category"))
                                                                          : QStringLiteral("operational");
        return ExcelPreviewLine{importRowText(row, QStringLiteral("short_description")) + QStringLiteral(" : ") + amountText,
                                QStringLiteral("Cat: ") + category, QString()};
    };
    s.listedMessages = 3;
    s.templateSheets = ImportExpensesDialog::templateSheets();
    s.templateFileName = QStringLiteral("expense_template.xlsx");
    return s;
}

} // namespace

ImportExpensesDialog::ImportExpensesDialog(ProviderContainer& container, QWidget* parent)
    : ExcelImportDialog(container, expenseImportShape(), parent)
{
    setObjectName(QStringLiteral("ImportExpensesDialog"));
}

const QStringList& ImportExpensesDialog::columns()
{
    // The order decides which refusal a row gets: date is checked before amount, so a row with
    // both wrong reports only its date.
    static const QStringList keys{QStringLiteral("date"), QStringLiteral("short_description"),
                                  QStringLiteral("description"), QStringLiteral("amount"), QStringLiteral("category")};
    return keys;
}

QList<WorkbookSheet> ImportExpensesDialog::templateSheets()
{
    WorkbookSheet expenses;
    expenses.name = QStringLiteral("Expenses");
    // Cells follow the order of the header row below. The amount is a number cell, so it has no
    // separators to interpret.
    WorkbookRow sample = workbookTextRow({"2024-02-06", "Server hosting", "Monthly AWS bill"});
    sample.append(WorkbookCell::number(150000));
    sample.append(WorkbookCell::text(QStringLiteral("hosting")));
    // These header names must stay equal to columns(), the keys by which requestBody finds the
    // cells.
    expenses.rows = {workbookTextRow({"date", "short_description", "description", "amount", "category"}), sample};
    WorkbookSheet instructions;
    instructions.name = QStringLiteral("Instructions");
    instructions.rows = {
        workbookTextRow({"Column", "Description", "Required"}),
        workbookTextRow({"date", "Expense Date (YYYY-MM-DD)", "No (Defaults to today)"}),
        workbookTextRow({"short_description", "Brief title", "Yes"}),
        workbookTextRow({"description", "Detailed description", "No"}),
        workbookTextRow({"amount", "Numeric value", "Yes"}),
        workbookTextRow({"category", "operational, marketing, hosting, salary, equipment, other", "No (Defaults to operational)"}),
    };
    return {expenses, instructions};
}

QJsonValue ImportExpensesDialog::amountValue(const WorkbookCell& cell)
{
    // The cell's own reading comes first; the patterns below see only text that it did not take as
    // an amount.
    if (const std::optional<double> amount = cell.toAmount())
        return *amount;
    const QString text = cell.toText().trimmed();
    // A plain decimal with a point ("150000.0") or thousands grouped by commas in more than one
    // group ("1,500,000"), which cannot be an Indonesian amount.
    static const QRegularExpression plainDecimal(QStringLiteral("^-?\\d+\\.\\d+$"));
    // At least two comma groups are required: "1,500,000.50" matches and becomes 1500000.5, while
    // "1,500" does not match and is returned as text.
    static const QRegularExpression commaGroups(QStringLiteral("^-?\\d{1,3}(,\\d{3}){2,}(\\.\\d+)?$"));
    if (plainDecimal.match(text).hasMatch())
        return text.toDouble();
    if (commaGroups.match(text).hasMatch())
        return QString(text).remove(QLatin1Char(',')).toDouble();
    // Returned as typed, without the trimming used for matching.
    return cell.toText();
}

QJsonArray ImportExpensesDialog::requestRows(const QList<ImportRow>& rows)
{
    // Assumes the header is sheet row 1 and no row was left out, so index 0 is sheet row 2.
    // Refusal messages are discarded here; requestBody gives them.
    QList<int> numbers;
    for (qsizetype i = 0; i < rows.size(); ++i)
        numbers.append(int(i) + 2);
    return requestBody(rows, numbers).rows;
}

ExcelImportDialog::ImportBody ImportExpensesDialog::requestBody(const QList<ImportRow>& rows, const QList<int>& sheetRows)
{
    ImportBody body;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ImportRow& row = rows.at(i);
        QJsonObject object;
        std::optional<QString> refused;
        for (const QString& key : columns()) {
            const auto it = row.constFind(key);
            // An empty cell leaves its key out of the object instead of sending an empty text.
            if (it == row.cend() || it->isEmpty())
                continue;
            if (key == QLatin1String("date")) {
                // "22/12/2026" is the 22nd of December, not a text the back office stores as typed.
                const std::optional<QDate> day = importDay(*it);
                if (!day || !day->isValid()) {
                    // The two texts go into one arg call, which replaces them in a single pass; a
                    // title that contains "%3" is therefore not filled in by mistake.
                    refused = QStringLiteral("Row %1 (%2): date \"%3\" is not a date (use YYYY-MM-DD or DD/MM/YYYY)")
                                  .arg(sheetRows.value(i))
                                  .arg(importRowText(row, QStringLiteral("short_description")), it->toText());
                    // Leaves the column loop with the refusal set, so the half-filled object is
                    // dropped as a whole below.
                    break;
                }
                object.insert(key, day->toString(Qt::ISODate));
                continue;
            }
            if (key == QLatin1String("amount")) {
                // The bounds apply to numbers only: -5000 is refused, 0 passes, and an amount that
                // stayed text is sent as that text.
                const QJsonValue amount = amountValue(*it);
                // An expense is money paid out: a negative or unbounded amount is a mistake in the sheet.
                if (amount.isDouble() && (amount.toDouble() < 0 || amount.toDouble() > CurrencyFormatter::kMaxAmount)) {
                    refused = QStringLiteral("Row %1 (%2): amount \"%3\" %4")
                                  .arg(sheetRows.value(i))
                                  .arg(importRowText(row, QStringLiteral("short_description")), it->toText(),
                                       amount.toDouble() < 0 ? QStringLiteral("cannot be negative")
                                                             : QStringLiteral("is too large"));
                    break;
                }
                object.insert(key, amount);
                continue;
            }
            object.insert(key, QJsonValue(it->toText()));
        }
        if (refused) {
            body.refused.append(*refused);
            continue;
        }
        // Both lists grow together, so entry n of sentRows is the sheet row of object n even after
        // refused rows in between.
        body.rows.append(object);
        body.sentRows.append(sheetRows.value(i));
    }
    return body;
}

QString ImportExpensesDialog::expenseKey(const QDate& day, const QString& shortDescription, const QJsonValue& amount)
{
    // Two decimals make 150000 and 150000.00 the same sum, and trimming and lower case do the same
    // for titles: "2024-02-06|server hosting|150000.00" stands for " Server Hosting " as well.
    const QString sum = amount.isDouble() ? QString::number(amount.toDouble(), 'f', 2) : amount.toString().trimmed();
    return day.toString(Qt::ISODate) + QLatin1Char('|') + shortDescription.trimmed().toLower() + QLatin1Char('|') + sum;
}

QCoro::Task<> ImportExpensesDialog::importRows()
{
    // Taken before the first wait, because the dialog or the container may be gone when the
    // coroutine resumes.
    QPointer<ImportExpensesDialog> self(this);
    auto alive = container().aliveFlag();
    beginImport();
    std::shared_ptr<AdminRepository> repository = container().read(adminRepositoryProvider);
    // The lambda owns copies of the rows and their numbers and calls a static method, so it needs
    // nothing from the dialog while it runs.
    auto building = buildBody([parsed = rows(), numbers = sheetRows()] { return requestBody(parsed, numbers); });
    ImportBody built = co_await std::move(building);
    if (!self || !*alive)
        co_return;
    const int refused = int(built.refused.size());
    // Expenses the back office already has are not booked twice: a second import of the same
    // file skips its rows (a row without a date is booked today, so it is looked for there).
    QStringList present;
    // When every row was refused there is nothing to compare, and the request for the held
    // expenses is spared.
    if (!built.rows.isEmpty()) {
        auto heldTask = repository->getExpenses();
        const Result<RecordList<CompanyExpense>> held = co_await std::move(heldTask);
        if (!self || !*alive)
            co_return;
        if (!held) {
            // Without the held list a duplicate could not be recognised, so nothing is sent. With
            // 10 usable and 2 refused rows the counts are 0 and 12.
            setCounts(0, int(built.rows.size()) + refused);
            setMessages(built.refused
                        + QStringList{QStringLiteral("Existing expenses could not be checked, nothing was imported: ") + held.error()});
            endImport();
            co_return;
        }
        // Both sides build their keys with expenseKey, so a change to its format keeps them
        // comparable.
        HeldRecords booked;
        for (const CompanyExpense& e : *held)
            booked.add(expenseKey(e.date.date(), e.shortDescription, e.amount));
        const QDate today = appClock().now().date();
        present = dropHeld(
            built, booked,
            [today](const QJsonObject& row) {
                // requestBody wrote the date in ISO form, so it can be read back the same way.
                const QString date = row.value(QLatin1String("date")).toString();
                return expenseKey(date.isEmpty() ? today : QDate::fromString(date, Qt::ISODate),
                                  row.value(QLatin1String("short_description")).toString(), row.value(QLatin1String("amount")));
            },
            [](int sheetRow, const QJsonObject& row) {
                return QStringLiteral("Row %1 (%2): already booked, skipped")
                    .arg(sheetRow)
                    .arg(row.value(QLatin1String("short_description")).toString());
            });
    }
    // Reached with no rows when all were refused or all were already booked; no write is made
    // then.
    if (built.rows.isEmpty()) {
        endImportUnsent(built, present);
        co_return;
    }
    // The key comes from a member that lives as long as the dialog, so a later attempt can be
    // recognised as the same write.
    const KeyedWrite write{m_key.forContent(built.content)};
    auto task = repository->bulkImportExpenses(built.rows, write);
    const Result<QJsonObject> result = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    endImportAnswered(built, present, result, 2, QString());
}
