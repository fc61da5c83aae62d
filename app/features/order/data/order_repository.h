#pragma once

// Orders on the back office, with a local copy of every sale:
//   createOrder: the sale is first written here as "pending_sync" (its lines and payments in the
//     same transaction), then posted to POST /orders with the sale's client order id. Accepted:
//     the copy becomes the order's true status with synced_at set. Refused (4xx): the copy goes.
//     No answer or a 5xx: the copy stays for the next synchronisation, which sends the same
//     client order id, so a sale the server did store is not taken twice.
//   payOrder: POST /orders/{transaction_id}/pay for an order that exists (a kiosk order).
//   checkOrderStatus: the status of one transaction (GET /orders?search=...&limit=1).
//   getOrders: a page of transactions. Online, the till's unsent sales (synced_at null) come in
//     front of the first page only; offline, the local copies are the pages themselves.
//   fetchPendingKioskOrders, voidOrder, updateKitchenStatus: the back office's alone (a void whose
//     answer was lost is judged by the transaction's status there).

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/database/sql_types.h"
#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "features/cart/models/cart_item.h"
#include "features/order/data/settled_sale.h"
#include "features/order/data/transaction_model.h"
#include "features/order/models/order_payment.h"

class AppDatabase;
class HttpClient;
class Preferences;
class UnsentSales;

// createOrder's named values.
struct CreateOrderOptions {
    std::optional<qint64> customerId{};
    // Kept with the local copy only, so this till's history names the customer.
    std::optional<QString> customerName{};
    std::optional<qint64> promotionId{};
    std::optional<QList<order::OrderPayment>> payments{};
    bool useBalance = false;
    double membershipDiscount = 0;
    double taxPpn = 0;
    double taxPb1 = 0;
    double serviceFee = 0;
    double balanceAmount = 0;
    double promotionDiscount = 0;
    double roundingAdjustment = 0;
    // False for a sale that cannot be finished offline (a gateway invoice follows): its local copy
    // is "pending" and never uploaded; when the back office cannot be reached the copy stays for a
    // retry and placeOrder answers with `reached` false (createOrder with an error).
    bool keepOfflineCopy = true;
    // The same sale sent once more: its local copy and client order id are reused.
    struct Retry {
        std::optional<qint64> localOrderId;
        QString clientOrderId;
    };
    std::optional<Retry> retryOf{};
};

// getOrders' named values.
struct GetOrdersOptions {
    int page = 1;
    std::optional<QString> search{};
    std::optional<qint64> branchId{};
};

// Which local order copies to read, newest first.
struct LocalOrdersQuery {
    bool unsyncedOnly = false;          // only sales still waiting for the upload
    std::optional<QString> search{};    // the shown id (server transaction id, else row number) contains it
    std::optional<QDateTime> start{};   // both ends or neither
    std::optional<QDateTime> end{};
    std::optional<qint64> storeId{};    // this store's copies (and those that name no store)
    int limit = -1;                     // -1: all
    int offset = 0;
};

// What became of one createOrder.
struct CreatedOrder {
    QJsonObject answer;                   // the back office's answer, or the offline notice
    bool offline = false;                 // kept locally for the next synchronisation
    std::optional<qint64> localOrderId{}; // the local copy (none when it could not be written)
    QString clientOrderId;                // sent with the order and with its upload
    std::optional<QString> serverTransactionId{}; // the back office's transaction id, when it gave one
    bool reached = true;                  // false: no answer (or a 5xx) for a sale kept for a retry
    // The request may have been taken but its answer was not read (a time-out, a dropped
    // connection, the session ended under it): the copy waits for settleOpenOrders.
    bool outcomeUnknown = false;
};

// A payment the back office answered: its message, and the order's status when the answer names it
// (a payment short of the order's total leaves it unpaid there).
struct PaidOrder {
    QString message;
    std::optional<QString> status{};
};

class OrderRepository {
public:
    static constexpr const char* kOfflineNotice = "Offline: Order saved locally. Will sync when online.";
    // The error of a sale with keepOfflineCopy false that the back office could not take.
    static constexpr const char* kNotReachedText = "The server could not be reached; nothing was charged.";

    // Local copy states besides "pending_sync" and the back office's own: a sale whose request is
    // under way or whose answer was never read, and a sale waiting for its gateway invoice. Neither
    // is uploaded by the synchronisation; settleOpenOrders ends both through the order routes.
    static constexpr const char* kOutcomeUnknown = "outcome_unknown";
    static constexpr const char* kAwaitingPayment = "awaiting_payment";

    using MakerSource = std::function<SaleMaker()>;

    // makerOfSale: the signed-in user with their store and branch (a sale belongs to the till's
    // branch and is uploaded only under the user who made it).
    // unsent: where a sale is held while its request is in flight (none: a private set).
    OrderRepository(std::shared_ptr<AppDatabase> db, std::shared_ptr<HttpClient> client,
                    std::shared_ptr<Preferences> preferences, MakerSource makerOfSale = {},
                    std::shared_ptr<UnsentSales> unsent = {});

    QCoro::Task<Result<QJsonObject>> createOrder(QString token, QList<CartItem> items, QString orderType,
                                                 std::optional<qint64> tableId, CreateOrderOptions options = {});
    // createOrder with what happened to the local copy.
    QCoro::Task<Result<CreatedOrder>> placeOrder(QString token, QList<CartItem> items, QString orderType,
                                                 std::optional<qint64> tableId, CreateOrderOptions options = {});

    // `write` notes a failure after which the back office may have taken the payment.
    QCoro::Task<Result<PaidOrder>> payOrder(QString token, QString transactionId, qint64 paymentMethodId,
                                            std::optional<double> cashReceived, std::optional<double> change,
                                            double amount, bool useBalance = false, double balanceAmount = 0,
                                            std::optional<qint64> customerId = std::nullopt, KeyedWrite write = {});

    QCoro::Task<std::optional<QString>> checkOrderStatus(QString token, QString transactionId);
    // The back office's record of one transaction, or none when it cannot be read.
    QCoro::Task<std::optional<TransactionModel>> findOrder(QString token, QString transactionId);

    static constexpr int kPageSize = 20;

    QCoro::Task<Result<RecordList<TransactionModel>>> getOrders(QString token, std::optional<QDateTime> start,
                                                           std::optional<QDateTime> end, GetOrdersOptions options = {});
    // The kiosk's unpaid orders of the last `hours` hours, of the till's branch when it has one.
    QCoro::Task<Result<RecordList<TransactionModel>>> fetchPendingKioskOrders(QString token, int hours,
                                                                         std::optional<QString> search,
                                                                         std::optional<qint64> branchId = std::nullopt);
    // POST /orders/{transaction_id}/void. When the answer is lost (a time-out, a 504), the
    // transaction's status at the back office tells whether it was voided.
    QCoro::Task<Result<QString>> voidOrder(QString token, QString transactionId);
    // POST /orders/{transaction_id}/cancel: an order left unpaid (its gateway part abandoned) is
    // no longer one to pay, and its open invoices expire. Cancelled there (also when the answer was
    // lost and the status says so), its local copy `localOrderId` goes: the sale never happened.
    QCoro::Task<Result<QString>> cancelOrder(QString token, QString transactionId,
                                             std::optional<qint64> localOrderId = std::nullopt);
    // voidOrder for a listed transaction; a copy rebuilt from this till's rows is refused, since its
    // id is a local row number that may name another sale on the server.
    QCoro::Task<Result<QString>> voidTransaction(QString token, TransactionModel transaction);
    QCoro::Task<Result<QString>> updateKitchenStatus(QString token, qint64 orderId, QString status);

    // The local copies of these back-office transactions become "void" (offline figures drop them).
    QCoro::Task<VoidResult> markLocalCopiesVoid(QStringList serverTransactionIds);
    // Brings the local copies in line with a page of the back office's history: the transaction
    // id of a copy taken without one (matched by client order id), a copy still waiting for its
    // upload that the back office already holds (taken, as if its lost answer had come), and voids.
    QCoro::Task<VoidResult> reconcileLocalCopies(QList<TransactionModel> serverList);

    // The local copies as transactions: three statements for the whole page (orders, then the
    // lines with their products and the payments of all of them), run as one job.
    QCoro::Task<Result<QList<TransactionModel>>> localTransactions(LocalOrdersQuery query);
    // The statements localTransactions runs, with their parameters (the benchmark runs them
    // directly). The lines and payments take the page's order ids as one JSON array text.
    static QString localOrdersSql(const LocalOrdersQuery& query);
    // The local orders of one store (one parameter, the store's id), for every screen that reads
    // them: its own, and those from before the till recorded the store, which no store can claim.
    static QString ofStoreSql();
    static database::SqlParams localOrdersParams(const LocalOrdersQuery& query);
    static QString localItemsSql();
    static QString localPaymentsSql();

    // A local copy whose remaining amount was paid through the gateway: status "paid" and the
    // extra payment rows.
    QCoro::Task<VoidResult> markLocalOrderPaid(qint64 localOrderId, QList<order::OrderPayment> payments);

    // A gateway order a panel has open now (its invoice shown, or kept for a retry of the same
    // sale): settleOpenOrders leaves it to that panel until released.
    void holdGatewayOrder(qint64 localOrderId);
    void releaseGatewayOrder(qint64 localOrderId);
    // Ends what this till left open, at the next chance (a sign-in, a start, a synchronisation, a
    // checkout): a sale whose answer was never read is sent again under its client order id, so the
    // back office either names the sale it holds or judges it now (a refusal drops the copy); a
    // gateway order of `maker`'s store no panel holds is cancelled (its invoices expire), or marked
    // paid when the customer paid it meanwhile. What was found is returned for the cashier; what
    // cannot be reached now stays for the next chance.
    struct Settlement {
        QStringList notices;
        bool paidMeanwhile = false;  // a gateway order left open was paid: its customer paid already
    };
    // `unreadSales` false: only the gateway orders (a checkout, which must not wait on a sale
    // whose answer the synchronisation will ask for).
    QCoro::Task<Settlement> settleOpenOrders(QString token, SaleMaker maker, bool unreadSales = true);

    // The sales of this till still to be uploaded that `maker`'s user made in their store; one the
    // back office turned down is set aside, never sent again, and not among them.
    QCoro::Task<Result<int>> countUnsentSales(SaleMaker maker);

private:
    struct LocalCopy {
        qint64 id = 0;
        QDateTime createdAt;
    };
    // keepOfflineCopy false: kept "pending" and marked as not for upload (see placeOrder).
    QCoro::Task<Result<LocalCopy>> _saveLocalOrder(SettledSale sale, bool keepOfflineCopy);
    QCoro::Task<VoidResult> dropLocalOrder(qint64 id);
    // The branch whose stock the products show: the signed-in session's (none known: the sale's).
    std::optional<qint64> stockBranch() const;

    std::shared_ptr<AppDatabase> m_db;
    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<Preferences> m_preferences;
    MakerSource m_makerOfSale;
    std::shared_ptr<UnsentSales> m_unsent;
    std::shared_ptr<QSet<qint64>> m_heldGatewayOrders = std::make_shared<QSet<qint64>>();
    std::shared_ptr<bool> m_settling = std::make_shared<bool>(false);
};

extern const Provider<std::shared_ptr<OrderRepository>> orderRepositoryProvider;
