#pragma once

// The demo back office's orders and gateway invoices, for tests that look inside.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class DemoBackOffice;
struct RecordedRequest;

namespace demo_checkout {

// How POST /orders answers: "" (takes the order), "503" or "504" (answers so, stores nothing),
// "stored_503" (stores the order, then answers 503; likewise "stored_504", "stored_401"), "422"
// (answers 422 {"error": "Stok habis"}).
void setOrderFailure(DemoBackOffice& demo, const QString& mode);
// POST /orders decides at once but its answer waits for StandInServer::releaseHeld().
void holdOrderAnswers(DemoBackOffice& demo, bool hold);

// A transaction the back office holds (as GET /orders lists it); a kiosk order for example.
void addTransaction(DemoBackOffice& demo, const QJsonObject& transaction);
QJsonObject transaction(DemoBackOffice& demo, const QString& transactionId);
// The transactions matching GET /orders' "search" and "status" (all without them), newest first.
QJsonArray listTransactions(DemoBackOffice& demo, const RecordedRequest& request);

// The invoices created, in order. Opening one makes its order wait; paying it (only while it is
// open: an expired one is refused) adds its payment row to the order, which is paid once none of
// its invoices is open. `invoiceId` may be "latest" or the order's transaction id
// (the newest open invoice of either); false when none matches.
QJsonArray invoices(DemoBackOffice& demo);
bool markInvoicePaid(DemoBackOffice& demo, const QString& invoiceId);
// The order's invoices still open become expired (their page takes no payment); how many.
int expireOpenInvoices(DemoBackOffice& demo, const QString& transactionId);

// Why an uploaded sale cannot be booked (a product the catalogue does not hold, figures that do
// not add up); empty when it can.
QString saleProblem(DemoBackOffice& demo, const QJsonObject& order, int branchId);
// A sale uploaded by POST /sync, stored like one from POST /orders (at the prices and figures it
// carries, the uploader as its cashier, its own created_at); the new transaction id, empty when
// saleProblem refuses it.
QString storeSyncedSale(DemoBackOffice& demo, const QJsonObject& order, int accountId, int branchId);
// Gives back what a sale took (stock, serials and batches, deposit, points earned) when it is
// voided or an unpaid order is cancelled; once.
void bookVoid(DemoBackOffice& demo, QJsonObject& transaction);

// The figures of a cashier's shift, from the paid sales that cashier made since it opened:
// the sales total and the cash the drawer should hold (opening cash + cash taken − change).
struct ShiftFigures {
    double sales = 0;
    double expectedCash = 0;
};
ShiftFigures shiftFigures(DemoBackOffice& demo, const QJsonObject& shift);

// Every sale the back office holds by its client order id, from POST /orders and from POST /sync
// together; each id once.
QStringList heldClientOrderIds(DemoBackOffice& demo);
// How many times a sale arrived through either path (more than once means a duplicate was kept).
int storedCount(DemoBackOffice& demo, const QString& clientOrderId);
// POST /orders that were dropped as repeats of a stored client order id.
int droppedRepeats(DemoBackOffice& demo);

} // namespace demo_checkout
