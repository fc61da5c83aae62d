#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppLocalizations;

// One line of a purchase receipt as entered: a product, how many arrived at what cost, and the
// tracking data of tracked products.
struct ReceiptLine {
    qint64 productId = 0;  // 0: no product chosen yet
    double quantity = 0;
    double costPrice = 0;
    // The cost field holds a text the amount reading refuses (its cost is not known).
    bool costRefused = false;
    bool serialTracked = false;
    bool batchTracked = false;
    QStringList serialNumbers;
    std::optional<QString> batchNumber;
    std::optional<QDate> expiryDate;
    // The branch the chosen product belongs to (none: a product of every branch).
    std::optional<qint64> productBranchId;
    std::optional<QString> productBranchName;

    // The quantity with its fraction cut off (2.7 -> 2, 0.5 -> 0).
    qint64 wholeQuantity() const;
    bool serialsComplete() const;
    bool batchComplete() const;

    // The item object sent: product_id, quantity, cost_price, then serial_numbers on
    // serial-tracked lines, batch_number (and expiry_date when set) on batch-tracked lines.
    QJsonObject toJson() const;
};

// What Confirm needs to decide.
struct ReceiptDraft {
    std::optional<qint64> supplierId;
    std::optional<qint64> branchId;  // the receiving branch
    QString referenceNo;
    QString note;
    QList<ReceiptLine> lines;

    // The sum over all lines of quantity times cost price.
    double totalAmount() const;
    QJsonArray itemsJson() const;
};

// The first thing that stops the receipt, in the user's words; empty when it may be sent.
// In order: supplier, receiving branch, lines, product and quantity of every line, the branch of
// every line's product, then line by line: whole serial-tracked quantity, serial count, empty
// serials, serials repeated within the receipt, batch number.
QString checkReceipt(const ReceiptDraft& draft, const AppLocalizations& l10n);

// "Produk milik cabang X, ..." for a product of another branch.
QString otherBranchProductText(const std::optional<QString>& branchName, const AppLocalizations& l10n);

// A quantity as typed: "." or "," is the decimal point; anything else that is not a finite number is 0.
double parseQuantityText(const QString& text);
