#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "features/cart/models/cart_item.h"
#include "features/order/models/order_model.h"

class AppLocalizations;

// What one receipt needs besides the order record.
struct ReceiptPrintRequest {
    std::optional<QString> cashierName{};
    std::optional<QString> companyName{};
    bool isLaundry = false;
    const AppLocalizations* localizations = nullptr;  // the calling screen's language
    std::optional<QString> logoUrl{};
    std::optional<QString> npwp{};
    OrderModel order{};
    std::optional<QString> storeAddress{};
    QString storeName{};
    std::optional<double> cashReceived{};
    // The cash rounding already in the order's total; printed on its own row so the rows above
    // the total add up to it.
    double roundingAdjustment = 0;
    // A sale's first receipt opens the cash drawer; reprints and further copies never do.
    bool openCashDrawer = true;
};

// The self-order kiosk's ticket of a submitted order.
struct KioskTicketRequest {
    QDateTime createdAt{};
    std::optional<QString> floorName{};
    bool isDineIn = false;
    bool isLaundry = false;
    bool isPaid = false;
    double total = 0;
    QList<CartItem> items{};
    const AppLocalizations* localizations = nullptr;
    std::optional<QString> tableName{};
    QString transactionId{};
};

// How a print request ended, for the screen that asked for it: printing never shows anything
// itself, so each caller tells the cashier what happened.
struct PrintOutcome {
    enum class Status {
        printed,        // handed to the printer or the print service
        notConfigured,  // no printer set up, receipt printing switched off, or no address
        notConnected,   // a USB or Bluetooth printer is set up but not connected
        failed,         // the printer or the print service refused; `error` says why when known
        cancelled,      // the operator closed the print dialog
    };
    Status status = Status::failed;
    QString error{};

    bool printed() const { return status == Status::printed; }
    // Whether the printer settings are the way out.
    bool needsSettings() const
    {
        return status == Status::notConfigured || status == Status::notConnected || status == Status::failed;
    }
    static PrintOutcome done() { return {Status::printed, {}}; }
    static PrintOutcome of(Status status) { return {status, {}}; }
    static PrintOutcome failure(const QString& error) { return {Status::failed, error}; }
};

// Texts and numbers shared by the printed receipt, the PDF receipt and the kiosk ticket.
namespace receipt_text {

// True when the texts are Indonesian (the language given, else the app's).
bool isIndonesian(const AppLocalizations* localizations);
// The largest amount printed as a number (15 digits).
inline constexpr double kLargestPrice = 999999999999999.0;
// "Rp " and the whole rupiah grouped by "."; the minus sign stays by the digits: "Rp -5.000".
// Amounts beyond kLargestPrice, and NaN or infinity, print as "Rp ###".
QString formatPrice(double amount);
// Local time as 2024-03-05 09:07.
QString formatDate(const QDateTime& time);
// A quantity that always shows a fraction: 1 gives 1.0, 2.5 gives 2.5.
QString formatQuantity(double quantity);
QString orderTypeText(bool isDineIn, bool isLaundry, bool indonesian);
// The change given back on the cash received: what the order's payments record when they record
// it (cash that paid only the part the customer's balance left owes change on that part alone),
// else the cash beyond the total. Cash and change rows print only when it is above 0.
double changeGiven(const OrderModel& order, double cashReceived);
// The first 8 characters of the transaction id, or the order id when there is none.
QString shortTransaction(const OrderModel& order);
// "#" and the first 8 characters of the id in upper case.
QString kioskNumber(const QString& transactionId);
// Paired texts: Indonesian first, then English.
inline QString pick(bool indonesian, const char* id, const char* en)
{
    return QString::fromUtf8(indonesian ? id : en);
}

inline constexpr const char* kPoweredBy = "Powered by Quorvel";
inline constexpr const char* kWebsiteHost = "www.quorvel.id";

} // namespace receipt_text
