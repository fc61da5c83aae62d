#include "features/crm/presentation/import_customers_dialog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>

#include "core/providers/provider_container.h"
#include "core/utils/currency_formatter.h"
#include "features/crm/data/customer_repository.h"

namespace {

std::optional<QString> customerOptionalText(const ImportRow& row, const QString& key)
{
    const QString text = importRowText(row, key);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

ExcelImportShape customerImportShape()
{
    ExcelImportShape s;
    s.title = QStringLiteral("Import Pelanggan");
    s.subtitle = QStringLiteral("Unggah berkas Excel data pelanggan");
    s.requiredColumns = {QStringLiteral("name"), QStringLiteral("phone")};
    s.optionalColumns = {QStringLiteral("email"), QStringLiteral("address"), QStringLiteral("balance"),
                         QStringLiteral("membership_points")};
    s.keyColumn = QStringLiteral("name");
    s.rowCap = 100;
    s.previewCount = 5;
    s.previewHeading = [](int n) { return QStringLiteral("Pratinjau Pelanggan (%1)").arg(n); };
    s.importButtonText = [](int n) { return QStringLiteral("Impor %1 Pelanggan").arg(n); };
    s.previewLine = [](const ImportRow& row) {
        const QString email = row.contains(QStringLiteral("email")) ? importRowText(row, QStringLiteral("email"))
                                                                    : QStringLiteral("Tidak ada email");
        const std::optional<double> balance = ImportCustomersDialog::amountOf(row, QStringLiteral("balance"));
        return ExcelPreviewLine{importRowText(row, QStringLiteral("name")),
                                QStringLiteral("Telp: %1 • %2").arg(importRowText(row, QStringLiteral("phone")), email),
                                CurrencyFormatter::format(balance.value_or(0))};
    };
    s.listedMessages = 100;
    s.templateSheets = ImportCustomersDialog::templateSheets();
    s.templateFileName = QStringLiteral("customer_import_template.xlsx");
    s.messagePrefix = QStringLiteral("Sistem: ");
    return s;
}

} // namespace

ImportCustomersDialog::ImportCustomersDialog(ProviderContainer& container, QWidget* parent)
    : ExcelImportDialog(container, customerImportShape(), parent)
{
    setObjectName(QStringLiteral("ImportCustomersDialog"));
}

QList<WorkbookSheet> ImportCustomersDialog::templateSheets()
{
    WorkbookSheet sheet;
    sheet.name = QStringLiteral("Customers");
    sheet.rows = {
        workbookTextRow({"name", "phone", "email", "address", "balance", "membership_points"}),
        workbookTextRow({"Budi Santoso", "08123456789", "budi@contoh.com", "Jl. Merdeka No. 10, Jakarta", "50000",
                             "100"}),
        workbookTextRow({"Siti Aminah", "08987654321", "siti@contoh.com", "Jl. Mawar No. 5, Bandung", "0", "0"}),
    };
    return {sheet};
}

std::optional<double> ImportCustomersDialog::amountOf(const ImportRow& row, const QString& key)
{
    const auto it = row.constFind(key);
    if (it == row.cend() || it->isEmpty())
        return 0.0;
    if (const std::optional<double> amount = it->toAmount())
        return amount;
    // Our own export writes plain decimals ("250000.0").
    static const QRegularExpression plainDecimal(QStringLiteral("^\\s*-?\\d+\\.\\d+\\s*$"));
    const QString text = it->toText();
    if (plainDecimal.match(text).hasMatch())
        return text.trimmed().toDouble();
    return std::nullopt;
}

QCoro::Task<> ImportCustomersDialog::importRows()
{
    auto task = _importCustomers();
    co_await std::move(task);
}

QCoro::Task<> ImportCustomersDialog::_importCustomers()
{
    QPointer<ImportCustomersDialog> self(this);
    auto alive = container().aliveFlag();
    auto repository = container().read(customerRepositoryProvider);
    const QList<ImportRow> rows = this->rows();
    beginImport();

    QList<Customer> customers;
    QStringList unread;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ImportRow& row = rows.at(i);
        const QString name = importRowText(row, QStringLiteral("name"));
        const std::optional<double> balance = amountOf(row, QStringLiteral("balance"));
        const std::optional<double> points = amountOf(row, QStringLiteral("membership_points"));
        if (!balance || !points) {
            const QString column = balance ? QStringLiteral("membership_points") : QStringLiteral("balance");
            unread.append(QStringLiteral("%1: %2 \"%3\" bukan angka").arg(name, column, importRowText(row, column)));
            continue;
        }
        CustomerFields f;
        f.name = name;
        f.phone = importRowText(row, QStringLiteral("phone"));
        f.email = customerOptionalText(row, QStringLiteral("email"));
        f.address = customerOptionalText(row, QStringLiteral("address"));
        f.balance = *balance;
        f.membershipPoints = *points;
        customers.append(Customer(std::move(f)));
    }

    if (customers.isEmpty()) {
        setCounts(0, int(unread.size()));
        setMessages(unread);
        endImport();
        co_return;
    }
    const int sent = int(customers.size());
    QJsonArray content;
    for (const Customer& c : std::as_const(customers))
        content.append(c.toJson());
    const KeyedWrite write{m_key.forContent(QJsonDocument(content).toJson(QJsonDocument::Compact))};
    auto task = repository->bulkImportCustomers(std::move(customers), write);
    const Result<BulkImportResult> result = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    if (result) {
        setCounts(result->successCount, result->errorCount + int(unread.size()));
        setMessages(unread + result->errors);
    } else {
        setCounts(0, sent + int(unread.size()));
        setMessages(unread + QStringList{QStringLiteral("Sistem: ") + result.error()});
    }
    endImport();
}
