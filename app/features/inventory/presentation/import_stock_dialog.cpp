/*
 * Adjusts one branch's stock from a workbook. The preview works on rows already parsed, while
 * importRows() reads the picked file again and builds the request from its first sheet.
 * requestRows() sorts each row with a SKU into sent or refused and notes the sheet row of each one
 * sent; those numbers turn the back office's row errors into rows the user can find. The final
 * counts add the rows refused here to those the back office rejected. Each way out after
 * beginImport() calls endImport(), except when the dialog or its container is gone.
 */
#include "features/inventory/presentation/import_stock_dialog.h"

#include <QJsonDocument>
#include <QPointer>

#include <cmath>

#include "core/providers/provider_container.h"
#include "core/utils/currency_formatter.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/presentation/stock_export.h"

namespace {

// A quantity by the imports' shared reading: "1.500" is fifteen hundred, "2,5" two and a half.
std::optional<double> readQuantity(const WorkbookCell& cell)
{
    return cell.toQuantity();
}

// A cost price by the shared amount reading ("15.000" and "Rp 15.000" are fifteen thousand,
// "1.250,5" grouped); an empty cell is no cost, one that does not read or is below 0 none.
std::optional<double> readCost(const WorkbookCell& cell)
{
    // No cost and a bad cost are different answers: an empty cell gives 0 and the row goes on,
    // while "-5" gives nullopt and requestRows() refuses the row.
    if (cell.isEmpty())
        return 0.0;
    const std::optional<double> amount = cell.toAmount();
    if (!amount || *amount < 0)
        return std::nullopt;
    return amount;
}

WorkbookCell cellOf(const ImportRow& row, const QString& key)
{
    return row.value(key);
}

ExcelImportShape stockShape(ProviderContainer& container, qint64 branchId)
{
    ExcelImportShape shape;
    shape.title = QStringLiteral("Impor Saldo Stok");
    shape.subtitle = QStringLiteral(
        "1. Unduh Template Excel: gunakan format yang benar (Kolom action: add/remove/set).\n"
        "2. Pilih Berkas Excel: unggah berkas yang telah diisi.");
    shape.requiredColumns = {QStringLiteral("sku"), QStringLiteral("action"), QStringLiteral("quantity")};
    shape.optionalColumns = {QStringLiteral("cost_price"), QStringLiteral("note")};
    shape.keyColumn = QStringLiteral("sku");
    // Every row is read and sent; the preview lists the first 50.
    shape.rowCap = 1000000;
    shape.previewCount = ImportStockDialog::kPreviewRows;
    shape.previewHeading = [](int) { return QStringLiteral("Pratinjau Data (Maks. 50 baris):"); };
    shape.importButtonText = [](int) { return QStringLiteral("Impor Stok"); };
    shape.previewLine = [](const ImportRow& row) {
        const QString action = importRowText(row, QStringLiteral("action")).toLower();
        const std::optional<double> quantity = readQuantity(cellOf(row, QStringLiteral("quantity")));
        ExcelPreviewLine line;
        line.title = importRowText(row, QStringLiteral("sku")) + QStringLiteral(" (") + action + QStringLiteral(")");
        // Mirrors the test in requestRows(); if only one of them changed, the preview would
        // announce something other than what the import does.
        if (action.isEmpty() || !quantity) {
            line.subtitle = QStringLiteral("Dilewati: action atau quantity kosong");
        } else {
            line.subtitle = QStringLiteral("Qty: ") + stockDecimalText(*quantity) + QStringLiteral(" | Note: ") +
                            importRowText(row, QStringLiteral("note"));
        }
        line.trailing = CurrencyFormatter::format(row.contains(QStringLiteral("cost_price"))
                                                      ? readCost(cellOf(row, QStringLiteral("cost_price"))).value_or(0)
                                                      : 0);
        return line;
    };
    shape.listedMessages = 1000000;  // every error is listed
    shape.templateSheets = ImportStockDialog::templateSheets();
    shape.templateFileName = QStringLiteral("template_stok_quorvel.xlsx");
    shape.messagePrefix = QStringLiteral("Sistem: ");
    Q_UNUSED(container);
    Q_UNUSED(branchId);
    return shape;
}

} // namespace

ImportStockDialog::ImportStockDialog(ProviderContainer& container, qint64 branchId, QWidget* parent)
    : ExcelImportDialog(container, stockShape(container, branchId), parent), m_branchId(branchId)
{
    setObjectName(QStringLiteral("ImportStockDialog"));
}

QList<WorkbookSheet> ImportStockDialog::templateSheets()
{
    WorkbookSheet data;
    data.name = QStringLiteral("Sheet1");
    WorkbookRow header;
    // requestRows() does not look up product_name, so whatever that column holds is not sent.
    for (const char* name : {"sku", "product_name", "action", "quantity", "cost_price", "note"})
        header.append(WorkbookCell::text(QString::fromLatin1(name)));
    data.rows.append(header);
    WorkbookSheet notes;
    notes.name = QStringLiteral("Instruksi");
    const std::pair<const char*, const char*> rows[] = {
        {"Kolom", "Keterangan"},
        {"sku", "Kode unik produk (Wajib)"},
        {"action", "add (tambah), remove (kurang), set (atur ulang) (Wajib)"},
        {"quantity", "Jumlah stok (Wajib)"},
        {"cost_price", "Harga pokok (Khusus untuk \"add\")"},
        {"note", "Catatan penyesuaian"},
    };
    for (const auto& [a, b] : rows)
        notes.rows.append(WorkbookRow{WorkbookCell::text(QString::fromUtf8(a)), WorkbookCell::text(QString::fromUtf8(b))});
    // The data sheet has to come first, because importRows() takes sheets.first() when a filled-in
    // template comes back.
    return {data, notes};
}

Result<ImportStockDialog::Rows> ImportStockDialog::requestRows(const WorkbookSheet& sheet, qint64 branchId)
{
    Rows out;
    if (sheet.rows.isEmpty())
        return out;
    QStringList header;
    // Columns are found by name, so their order is free and " SKU " matches sku. A name used twice
    // resolves to its first column; an absent one gives -1.
    for (const WorkbookCell& cell : sheet.rows.first())
        header.append(cell.toText().toLower().trimmed());
    const qsizetype sku = header.indexOf(QStringLiteral("sku"));
    const qsizetype action = header.indexOf(QStringLiteral("action"));
    const qsizetype quantity = header.indexOf(QStringLiteral("quantity"));
    const qsizetype cost = header.indexOf(QStringLiteral("cost_price"));
    const qsizetype note = header.indexOf(QStringLiteral("note"));
    if (sku < 0 || action < 0 || quantity < 0)
        return Err(QStringLiteral("Kolom sku, action, atau quantity tidak ditemukan"));
    // A row can be shorter than the header, and cost or note can be -1; both cases read as an
    // empty cell rather than going out of range.
    auto at = [](const WorkbookRow& row, qsizetype column) {
        return column >= 0 && column < row.size() ? row.at(column) : WorkbookCell();
    };
    // Starts at 1 to pass over the header. Index r is sheet row r + 1, so the first data row is
    // reported as row 2.
    for (qsizetype r = 1; r < sheet.rows.size(); ++r) {
        const WorkbookRow& row = sheet.rows.at(r);
        const WorkbookCell skuCell = at(row, sku);
        // A row without a SKU is passed over silently: it is neither sent nor counted as refused.
        if (skuCell.isEmpty())
            continue;
        const QString skuText = skuCell.toText();
        const QString actionText = at(row, action).toText().trimmed().toLower();
        const std::optional<double> value = readQuantity(at(row, quantity));
        // A row without an action or a quantity would read as "set 0" and zero the stock.
        if (actionText.isEmpty() || !value) {
            out.refused.append(QStringLiteral("Baris %1 (SKU %2): action atau quantity kosong, baris tidak dikirim")
                                   .arg(r + 1)
                                   .arg(skuText));
            continue;
        }
        // A sheet with no cost_price column sends 0 for its rows. When the column is there, a
        // filled cell must read as a price of 0 or more, or the row is refused.
        const std::optional<double> costPrice = cost >= 0 ? readCost(at(row, cost)) : std::optional<double>(0.0);
        if (!costPrice) {
            out.refused.append(QStringLiteral("Baris %1 (SKU %2): cost_price \"%3\" bukan harga, baris tidak dikirim")
                                   .arg(r + 1)
                                   .arg(skuText, at(row, cost).toText()));
            continue;
        }
        QJsonObject object;
        object.insert(QStringLiteral("branch_id"), branchId);
        object.insert(QStringLiteral("sku"), skuText);
        object.insert(QStringLiteral("action"), actionText);
        object.insert(QStringLiteral("cost_price"), *costPrice);
        object.insert(QStringLiteral("value"), *value);
        // With a note column the cell's text goes out even when empty; "Import bulk" is used only
        // when the sheet has no such column.
        object.insert(QStringLiteral("note"), note >= 0 ? at(row, note).toText() : QStringLiteral("Import bulk"));
        // send and sheetRows grow in step; importRows() relies on entry n of both meaning the same
        // row.
        out.send.append(object);
        out.sheetRows.append(int(r) + 1);
    }
    return out;
}

QCoro::Task<> ImportStockDialog::importRows()
{
    if (!pickedFile())
        co_return;
    // Taken before the first co_await, since afterwards the dialog may be gone and its members
    // could not be read.
    QPointer<ImportStockDialog> self(this);
    auto alive = container().aliveFlag();
    beginImport();
    // The file is read again (within the same caps): every row is sent, not only the previewed ones.
    auto reading = readPickedWorkbook();
    const Result<Workbook> book = co_await std::move(reading);
    if (!self || !*alive)
        co_return;
    if (!book || book->sheets.isEmpty()) {
        setMessages({QStringLiteral("Error: ") + (book ? QStringLiteral("Sheet not found") : book.error())});
        setCounts(0, 0);
        endImport();
        co_return;
    }
    // Up to a million rows: turned into the request off the window's thread.
    auto unusable = std::make_shared<std::optional<QString>>();
    // The builder holds copies of the sheet and the branch and does not use the dialog. A sheet
    // that fails as a whole is reported through the shared unusable, which stays alive as long as
    // the builder holds it, even when the dialog is gone.
    auto building = buildBody([sheet = book->sheets.first(), branch = m_branchId, unusable] {
        Result<Rows> rows = requestRows(sheet, branch);
        if (!rows) {
            *unusable = rows.error();
            return ImportBody{};
        }
        return ImportBody{rows->send, rows->refused, rows->sheetRows, {}};
    });
    const ImportBody built = co_await std::move(building);
    if (!self || !*alive)
        co_return;
    if (*unusable) {
        setMessages({QStringLiteral("Error: ") + **unusable});
        setCounts(0, 0);
        endImport();
        co_return;
    }
    const int refused = int(built.refused.size());
    // When the SKU rows were all refused, no request is made and the refusals alone are shown.
    if (built.rows.isEmpty() && refused > 0) {
        setMessages(built.refused);
        setCounts(0, refused);
        endImport();
        co_return;
    }
    const int sent = int(built.rows.size());
    auto repo = container().read(inventoryRepositoryProvider);
    const KeyedWrite write{m_key.forContent(built.content)};
    auto task = repo->bulkAdjustInventory(built.rows, write);
    const Result<QJsonObject> answer = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    QStringList messages = built.refused;
    if (answer) {
        // Sheet rows 2, 3 and 4 with row 3 refused leave sentRows as {2, 4}, so an error on the
        // back office's row 2 concerns sheet row 4.
        const BulkImportResult result = BulkImportResult::fromJson(*answer);
        // The back office counts the rows it was sent from 1; the user reads the sheet's rows.
        messages.append(sheetNumberedErrors(result.errors, built.sentRows, 1));
        setMessages(messages);
        // Rows refused here never reached the back office, so its error count lacks them: with 10
        // rows, 2 refused, 7 accepted and 1 rejected, the counts are 7 and 3.
        setCounts(result.successCount, result.errorCount + refused);
    } else {
        messages.append(shape().messagePrefix + answer.error());
        setMessages(messages);
        // A failed call has no per-row result, so the sent rows all count as errors, even though a
        // lost answer can follow a write that went through.
        setCounts(0, sent + refused);
    }
    endImport();
}
