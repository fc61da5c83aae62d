#pragma once

// Orders on the back office, with a local copy of every sale:
//   createOrder: the sale is first written here as "pending_sync" (its lines and payments in the
//     same transaction), then posted to POST /orders with the sale's client order id. Accepted:
//     the copy becomes the order's true status with synced_at set. Refused (4xx): the copy goes.
//     No answer or a 5xx: the copy stays for the next synchronisation, which sends the same
//     client order id, so a sale the server did store is not taken twice.
//   payOrder: POST /orders/{transaction_id}/pay for an order that exists (a kiosk order).
//   checkOrderStatus: the status of one transaction (GET /orders?search=...&limit=1).

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "features/cart/models/cart_item.h"
#include "features/order/data/transaction_model.h"
#include "features/order/models/order_payment.h"

class AppDatabase;
class HttpClient;
class Preferences;

// createOrder's named values.
struct CreateOrderOptions {
    std::optional<qint64> customerId{};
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
    // False for a sale that cannot be finished offline (a gateway invoice follows): when the back
    // office cannot take it, nothing is kept and the result is an error.
    bool keepOfflineCopy = true;
};

// What became of one createOrder.
struct CreatedOrder {
    QJsonObject answer;                   // the back office's answer, or the offline notice
    bool offline = false;                 // kept locally for the next synchronisation
    std::optional<qint64> localOrderId{}; // the local copy (none when it could not be written)
    QString clientOrderId;                // sent with the order and with its upload
};

class OrderRepository {
public:
    static constexpr const char* kOfflineNotice = "Offline: Order saved locally. Will sync when online.";
    // The error of a sale with keepOfflineCopy false that the back office could not take.
    static constexpr const char* kNotReachedText = "The server could not be reached; nothing was charged.";

    using BranchSource = std::function<std::optional<qint64>()>;

    // branchOfSale: the signed-in user's branch (a sale belongs to the till's branch).
    OrderRepository(std::shared_ptr<AppDatabase> db, std::shared_ptr<HttpClient> client,
                    std::shared_ptr<Preferences> preferences, BranchSource branchOfSale = {});

    QCoro::Task<Result<QJsonObject>> createOrder(QString token, QList<CartItem> items, QString orderType,
                                                 std::optional<qint64> tableId, CreateOrderOptions options = {});
    // createOrder with what happened to the local copy.
    QCoro::Task<Result<CreatedOrder>> placeOrder(QString token, QList<CartItem> items, QString orderType,
                                                 std::optional<qint64> tableId, CreateOrderOptions options = {});

    QCoro::Task<Result<QString>> payOrder(QString token, QString transactionId, qint64 paymentMethodId,
                                          std::optional<double> cashReceived, std::optional<double> change,
                                          double amount, bool useBalance = false, double balanceAmount = 0,
                                          std::optional<qint64> customerId = std::nullopt);

    QCoro::Task<std::optional<QString>> checkOrderStatus(QString token, QString transactionId);

    // A local copy whose remaining amount was paid through the gateway: status "paid" and the
    // extra payment rows.
    QCoro::Task<VoidResult> markLocalOrderPaid(qint64 localOrderId, QList<order::OrderPayment> payments);

    // The body of POST /orders (without the client order id).
    static QJsonObject orderBody(const QList<CartItem>& items, const QString& orderType, std::optional<qint64> tableId,
                                 const CreateOrderOptions& options);
    // What the sale charged: the lines less the discounts, plus taxes and fee (never below 0),
    // plus the cash rounding.
    static double chargedTotal(double subtotal, const CreateOrderOptions& options);

private:
    struct LocalCopy {
        qint64 id = 0;
        QDateTime createdAt;
    };
    QCoro::Task<Result<LocalCopy>> _saveLocalOrder(qint64 branchId, QList<CartItem> items, QString orderType,
                                                   std::optional<qint64> tableId, CreateOrderOptions options,
                                                   double totalAmount);
    QCoro::Task<VoidResult> dropLocalOrder(qint64 id);

    std::shared_ptr<AppDatabase> m_db;
    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<Preferences> m_preferences;
    BranchSource m_branchOfSale;
};

extern const Provider<std::shared_ptr<OrderRepository>> orderRepositoryProvider;
