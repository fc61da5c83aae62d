#include "features/admin/presentation/import_expenses_dialog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

#include "core/providers/provider_container.h"
#include "features/admin/data/admin_repository.h"
#include "features/admin/providers/admin_providers.h"

namespace {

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
    s.previewLine = [](const ImportRow& row) {
        const QJsonValue amount = row.contains(QStringLiteral("amount"))
            ? ImportExpensesDialog::amountValue(row.value(QStringLiteral("amount")))
            : QJsonValue();
        const QString amountText = amount.isDouble() ? QString::number(amount.toDouble(), 'f', 1) : amount.toString();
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
    static const QStringList keys{QStringLiteral("date"), QStringLiteral("short_description"),
                                  QStringLiteral("description"), QStringLiteral("amount"), QStringLiteral("category")};
    return keys;
}

QList<WorkbookSheet> ImportExpensesDialog::templateSheets()
{
    WorkbookSheet expenses;
    expenses.name = QStringLiteral("Expenses");
    WorkbookRow sample = workbookTextRow({"2024-02-06", "Server hosting", "Monthly AWS bill"});
    sample.append(WorkbookCell::number(150000));
    sample.append(WorkbookCell::text(QStringLiteral("hosting")));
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
    if (const std::optional<double> amount = cell.toAmount())
        return *amount;
    const QString text = cell.toText().trimmed();
    // A plain decimal with a point ("150000.0") or thousands grouped by commas in more than one
    // group ("1,500,000"), which cannot be an Indonesian amount.
    static const QRegularExpression plainDecimal(QStringLiteral("^-?\\d+\\.\\d+$"));
    static const QRegularExpression commaGroups(QStringLiteral("^-?\\d{1,3}(,\\d{3}){2,}(\\.\\d+)?$"));
    if (plainDecimal.match(text).hasMatch())
        return text.toDouble();
    if (commaGroups.match(text).hasMatch())
        return QString(text).remove(QLatin1Char(',')).toDouble();
    return cell.toText();
}

QJsonArray ImportExpensesDialog::requestRows(const QList<ImportRow>& rows)
{
    QJsonArray body;
    for (const ImportRow& row : rows) {
        QJsonObject object;
        for (const QString& key : columns()) {
            const auto it = row.constFind(key);
            if (it == row.cend() || it->isEmpty())
                continue;
            object.insert(key, key == QLatin1String("amount") ? amountValue(*it) : QJsonValue(it->toText()));
        }
        body.append(object);
    }
    return body;
}

QCoro::Task<> ImportExpensesDialog::importRows()
{
    QPointer<ImportExpensesDialog> self(this);
    auto alive = container().aliveFlag();
    const int count = int(rows().size());
    beginImport();
    std::shared_ptr<AdminRepository> repository = container().read(adminRepositoryProvider);
    auto building = buildBody([parsed = rows()] { return ImportBody{requestRows(parsed), {}, {}, {}}; });
    const ImportBody built = co_await std::move(building);
    if (!self || !*alive)
        co_return;
    const KeyedWrite write{m_key.forContent(built.content)};
    auto task = repository->bulkImportExpenses(built.rows, write);
    const Result<QJsonObject> result = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    if (result) {
        const BulkImportResult counts = BulkImportResult::fromJson(*result);
        setCounts(counts.successCount, counts.errorCount);
        setMessages(counts.errors);
    } else {
        setCounts(0, count);
        setMessages({result.error()});
    }
    endImport();
}
