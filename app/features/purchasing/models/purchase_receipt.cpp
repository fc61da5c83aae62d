/*
 * Holds the rules a purchase receipt must pass before it is sent, and builds the item objects of
 * the request. The check walks the draft from its header to its lines and stops at the first
 * problem, whose localized text it returns. It leans on the same total and whole-quantity helpers
 * that the rest of the draft offers. Building the JSON checks nothing itself, so the check has to
 * run first.
 */
#include "features/purchasing/models/purchase_receipt.h"

#include "core/utils/currency_formatter.h"

#include <QSet>
#include <QTime>

#include <cmath>
#include <limits>

#include "features/purchasing/presentation/purchasing_texts.h"
#include "l10n/app_localizations.h"

qint64 ReceiptLine::wholeQuantity() const
{
    // NaN and infinity have no integer value, so they count as no units.
    if (!std::isfinite(quantity))
        return 0;
    const double whole = std::trunc(quantity);
    // As a double the largest qint64 rounds up to 2^63, which no longer fits. The test therefore
    // uses >= and comes before the cast.
    if (whole >= double(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return qint64(whole);
}

bool ReceiptLine::serialsComplete() const
{
    // An empty list is not complete even when the whole quantity is 0, as for a quantity of 0.5.
    return !serialNumbers.isEmpty() && serialNumbers.size() == wholeQuantity();
}

bool ReceiptLine::batchComplete() const
{
    return batchNumber && !batchNumber->isEmpty();
}

QJsonObject ReceiptLine::toJson() const
{
    QJsonObject item{
        {QStringLiteral("product_id"), productId},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("cost_price"), costPrice},
    };
    if (serialTracked)
        item.insert(QStringLiteral("serial_numbers"), QJsonArray::fromStringList(serialNumbers));
    if (batchTracked) {
        // The key is sent on each batch-tracked line, with an empty text when no number is set,
        // whereas the expiry key is left out when there is no date.
        item.insert(QStringLiteral("batch_number"), batchNumber.value_or(QString()));
        // The date goes out as midnight without a zone: 5 March 2026 becomes
        // "2026-03-05T00:00:00.000".
        if (expiryDate)
            item.insert(QStringLiteral("expiry_date"),
                        QDateTime(*expiryDate, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    }
    return item;
}

double ReceiptDraft::totalAmount() const
{
    double total = 0;
    for (const ReceiptLine& line : lines)
        total += line.quantity * line.costPrice;
    return total;
}

QJsonArray ReceiptDraft::itemsJson() const
{
    QJsonArray items;
    for (const ReceiptLine& line : lines)
        items.append(line.toJson());
    return items;
}

QString otherBranchProductText(const std::optional<QString>& branchName, const AppLocalizations& l10n)
{
    // A missing and an empty branch name both get the fixed fallback.
    const QString name = branchName && !branchName->isEmpty() ? *branchName : QStringLiteral("Other Branch");
    return l10n.text("purchaseProductOtherBranch").arg(name);
}

QString checkReceipt(const ReceiptDraft& draft, const AppLocalizations& l10n)
{
    if (!draft.supplierId)
        return l10n.text("purchaseSelectSupplier");
    // The branch test further down dereferences this id, so it must be known to be set before the
    // lines are looked at.
    if (!draft.branchId)
        return l10n.text("purchaseSelectBranch");
    if (draft.lines.isEmpty())
        return l10n.text("purchaseAddOneItem");
    for (const ReceiptLine& line : draft.lines)
        if (line.productId == 0 || !(line.quantity > 0) || line.costRefused)
            return l10n.text("purchaseFixItems");
    // Past the bound of every amount a total is no longer held to the rupiah.
    for (const ReceiptLine& line : draft.lines)
        if (!(line.quantity * line.costPrice <= CurrencyFormatter::kMaxAmount))
            return l10n.text("purchaseLineTooLarge");
    // Lines that each stay within the bound can still add up past it. The negated comparison also
    // refuses a NaN total, which a plain "greater than" would let through.
    if (!(draft.totalAmount() <= CurrencyFormatter::kMaxAmount))
        return l10n.text("purchaseLineTooLarge");
    // The receiving branch may be chosen after the products.
    for (const ReceiptLine& line : draft.lines)
        if (line.productBranchId && *line.productBranchId != *draft.branchId)
            return otherBranchProductText(line.productBranchName, l10n);
    // The set lives outside the loop, so a serial number repeated on two different lines is found
    // as well.
    QSet<QString> seen;
    for (const ReceiptLine& line : draft.lines) {
        if (line.serialTracked) {
            // Each unit carries its own serial number, so only whole units can arrive.
            if (line.quantity != std::trunc(line.quantity))
                return l10n.text("purchaseSerialWholeQuantity");
            // Quantity 3 with two serial numbers stops here, and the message gets 2 and 3.
            if (line.serialNumbers.size() != line.wholeQuantity())
                return l10n.text("purchaseSerialCount")
                    .arg(line.serialNumbers.size())
                    .arg(line.wholeQuantity());
            // All serials of the line are tested for emptiness before duplicates are looked for,
            // so two empty fields are reported as unfilled and not as repeated.
            for (const QString& serial : line.serialNumbers)
                if (serial.isEmpty())
                    return l10n.text("purchaseSerialsFilled");
            for (const QString& serial : line.serialNumbers) {
                // A scanner's trailing blank does not make another unit.
                const QString key = serial.trimmed();
                // "SN1" and "SN1 " share the key "SN1"; the message shows the serial as entered.
                if (seen.contains(key))
                    return l10n.text("purchaseSerialDuplicate").arg(serial);
                seen.insert(key);
            }
        }
        if (line.batchTracked && !line.batchComplete())
            return l10n.text("purchaseBatchRequired");
    }
    return {};
}

double parseQuantityText(const QString& text)
{
    // The shared quantity reading: "1.500" is fifteen hundred as in a sheet, "1,5" one and a half.
    return CurrencyFormatter::parseQuantity(text).value_or(0);
}
