/*
 * Turns workbook rows held by the base import dialog into customers. customerImportShape() gives
 * that dialog its columns, texts, preview and template, while _importCustomers() does the run: it
 * loads the existing customers, sorts the rows into unreadable, already present and new, and sends
 * the new ones in one bulk request. amountOf() and phoneKey() bring cells into a form that can be
 * checked and compared. Counts and messages go back to the base dialog between beginImport() and
 * endImport(), unless the dialog or container has gone during a wait.
 */
#include "features/crm/presentation/import_customers_dialog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include "core/providers/provider_container.h"
#include "core/utils/currency_formatter.h"
#include "features/crm/data/customer_repository.h"

namespace {

// Empty text becomes nullopt, so the customer's field stays unset instead of holding an empty
// string.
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
    // These names are also the keys by which the preview and _importCustomers() read a row, and
    // the header of the template; change them together.
    s.requiredColumns = {QStringLiteral("name"), QStringLiteral("phone")};
    s.optionalColumns = {QStringLiteral("email"), QStringLiteral("address"), QStringLiteral("balance"),
                         QStringLiteral("membership_points")};
    s.keyColumn = QStringLiteral("name");
    s.rowCap = 100;
    s.previewCount = 5;
    s.previewHeading = [](int n) { return QStringLiteral("Pratinjau Pelanggan (%1)").arg(n); };
    s.importButtonText = [](int n) { return QStringLiteral("Impor %1 Pelanggan").arg(n); };
    // The email check asks whether the row has the key, not whether its text is filled. A balance
    // that is not a number previews as 0, while the import itself turns such a row away with a
    // message.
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

// The first row must carry the column names of customerImportShape(). Phones are given as text
// because a number would lose its leading 0.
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

// Keeps "nothing entered" apart from "not a number": a missing or empty cell gives 0.0, a readable
// one its value, and other text nullopt, which the import reports as an error.
std::optional<double> ImportCustomersDialog::amountOf(const ImportRow& row, const QString& key)
{
    const auto it = row.constFind(key);
    if (it == row.cend() || it->isEmpty())
        return 0.0;
    // Goes first, so the plain-decimal pattern below sees only cells that toAmount() declined.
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

// Reduces a phone to a key for comparing: "+62 812-345" becomes "62812345" and then "0812345", the
// same as "0812 345". Text without digits gives an empty key, which callers must not use for
// matching.
QString ImportCustomersDialog::phoneKey(const QString& phone)
{
    QString digits;
    for (const QChar c : phone)
        if (c.isDigit())
            digits.append(c);
    // "+62 812..." and "0812..." are one number.
    if (digits.startsWith(QLatin1String("62")))
        digits.replace(0, 2, QLatin1String("0"));
    return digits;
}

QCoro::Task<> ImportCustomersDialog::_importCustomers()
{
    // Taken before the first wait; after each wait both are checked before the dialog or its
    // container is used again.
    QPointer<ImportCustomersDialog> self(this);
    auto alive = container().aliveFlag();
    auto repository = container().read(customerRepositoryProvider);
    // Local copies keep rows and their sheet numbers in step, even if the dialog's own lists
    // change during a wait.
    const QList<ImportRow> rows = this->rows();
    const QList<int> sheetRows = this->sheetRows();
    beginImport();

    // Customers already there are not created again: matched by phone, or by the back office's id
    // when the sheet carries one (an export read back).
    auto existingTask = repository->getAllCustomers(kExistingPageSize, std::nullopt);
    const Result<QList<Customer>> existing = co_await std::move(existingTask);
    if (!self || !*alive)
        co_return;
    // Without the existing customers, duplicates cannot be ruled out, so the run stops before
    // sending and counts all rows as failed.
    if (!existing) {
        setCounts(0, int(rows.size()));
        setMessages({QStringLiteral("Sistem: pelanggan yang sudah ada tidak dapat diperiksa, tidak ada yang diimpor: ")
                     + existing.error()});
        endImport();
        co_return;
    }
    // Maps the phone key to the customer's name, which the skip message shows. Customers without
    // digits in their phone are left out, or all such rows would match each other.
    QHash<QString, QString> knownPhones;
    QSet<qint64> knownIds;
    for (const Customer& c : *existing) {
        knownIds.insert(c.id());
        if (const QString key = phoneKey(c.phone().value_or(QString())); !key.isEmpty())
            knownPhones.insert(key, c.name());
    }

    QList<Customer> customers;
    QList<int> sentRows;  // the sheet row of each customer sent, in order
    QStringList unread;
    QStringList present;
    QHash<QString, int> sheetPhones;  // phone -> the sheet row that brings it
    // Amounts are checked before duplicates. A row with a bad amount is therefore an error even if
    // its customer exists, and it does not claim its phone, so a later row with the same number
    // can still be sent.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ImportRow& row = rows.at(i);
        const int sheetRow = sheetRows.value(i);
        const QString name = importRowText(row, QStringLiteral("name"));
        const QString where = QStringLiteral("Baris %1 (%2)").arg(sheetRow).arg(name);
        bool readable = true;
        double amounts[2] = {0, 0};
        const QString columns[2] = {QStringLiteral("balance"), QStringLiteral("membership_points")};
        // Stops at the first bad amount, so a row adds at most one message to unread.
        for (int k = 0; k < 2 && readable; ++k) {
            const std::optional<double> amount = amountOf(row, columns[k]);
            if (!amount) {
                unread.append(QStringLiteral("%1: %2 \"%3\" bukan angka").arg(where, columns[k], importRowText(row, columns[k])));
                readable = false;
            } else if (*amount < 0) {
                unread.append(QStringLiteral("%1: %2 tidak boleh negatif (%3)").arg(where, columns[k], importRowText(row, columns[k])));
                readable = false;
            } else {
                amounts[k] = *amount;
            }
        }
        if (!readable)
            continue;
        const QString phone = importRowText(row, QStringLiteral("phone"));
        const QString key = phoneKey(phone);
        bool idOk = false;
        // Empty or non-numeric text leaves idOk false. Such a row, like one with an unknown id, is
        // still compared by phone.
        const qint64 id = importRowText(row, QStringLiteral("id")).trimmed().toLongLong(&idOk);
        if (idOk && knownIds.contains(id)) {
            present.append(QStringLiteral("%1: sudah ada (id %2), dilewati").arg(where).arg(id));
            continue;
        }
        if (!key.isEmpty() && knownPhones.contains(key)) {
            present.append(QStringLiteral("%1: sudah ada (telepon %2, %3), dilewati").arg(where, phone, knownPhones.value(key)));
            continue;
        }
        // The first usable row with a phone wins: if rows 3 and 7 bring the same number, row 7 is
        // skipped and its message names row 3.
        if (!key.isEmpty() && sheetPhones.contains(key)) {
            present.append(QStringLiteral("%1: telepon %2 sama dengan baris %3, dilewati").arg(where, phone).arg(sheetPhones.value(key)));
            continue;
        }
        if (!key.isEmpty())
            sheetPhones.insert(key, sheetRow);
        // The customer keeps the phone as written in the sheet; the key serves for comparing only.
        CustomerFields f;
        f.name = name;
        f.phone = phone;
        f.email = customerOptionalText(row, QStringLiteral("email"));
        f.address = customerOptionalText(row, QStringLiteral("address"));
        f.balance = amounts[0];
        f.membershipPoints = amounts[1];
        customers.append(Customer(std::move(f)));
        // Must grow together with customers, as positions link the two: with sentRows {2, 5, 9},
        // an error for the second customer sent belongs to sheet row 5.
        sentRows.append(sheetRow);
    }

    // Nothing is left to send, so no request goes out. Skipped duplicates appear in the messages
    // but not in the error count: 2 unreadable and 3 present rows give 0 and 2.
    if (customers.isEmpty()) {
        setCounts(0, int(unread.size()));
        setMessages(unread + present);
        endImport();
        co_return;
    }
    // The count and the JSON are taken now because customers is moved into the request below.
    const int sent = int(customers.size());
    QJsonArray content;
    for (const Customer& c : std::as_const(customers))
        content.append(c.toJson());
    // The key is asked for with the customers actually sent, in order, not with the whole sheet;
    // rows skipped above play no part in it.
    const KeyedWrite write{m_key.forContent(QJsonDocument(content).toJson(QJsonDocument::Compact))};
    auto task = repository->bulkImportCustomers(std::move(customers), write);
    const Result<BulkImportResult> result = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    if (result) {
        // Rows refused here never reached the back office, so they are added to its errors: 38
        // stored, 2 refused there and 1 unreadable give 38 and 3.
        setCounts(result->successCount, result->errorCount + int(unread.size()));
        // The back office counts the rows it was sent from 1; the user reads sheet rows.
        setMessages(unread + present + sheetNumberedErrors(result->errors, sentRows, 1));
    } else {
        // A failed request has no result per row, so the whole batch counts as failed: 40 sent and
        // 2 unreadable give 42.
        setCounts(0, sent + int(unread.size()));
        setMessages(unread + present + QStringList{QStringLiteral("Sistem: ") + result.error()});
    }
    endImport();
}
