#pragma once

// One sale as checkout settles it. The order posted to the back office, the local copy and the
// upload of that copy are all made from this one description, so no road drops what another
// carries (the deposit part, a line's note, each payment's method, who made the sale).

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "core/database/app_database.g.h"
#include "core/providers/provider_container.h"
#include "features/cart/models/cart_item.h"
#include "features/order/models/order_payment.h"

struct CreateOrderOptions;
class User;

// Who made a sale on this till.
struct SaleMaker {
    std::optional<qint64> userId{};
    std::optional<qint64> storeId{};
    std::optional<qint64> branchId{};

    bool operator==(const SaleMaker&) const = default;
};

// The signed-in user as the maker of a sale (nothing when signed out).
SaleMaker saleMakerOf(const std::optional<User>& user);

// The signed-in user as a maker, read afresh at every call (nothing once the container is gone):
// what a write made here records, and whose writes a push may send.
std::function<SaleMaker()> sessionMakerSource(ProviderContainer& container);

class SettledSale {
public:
    struct Line {
        qint64 productId = 0;
        double quantity = 0;
        double unitPrice = 0;
        bool openPrice = false;  // the back office takes the price of such a line from the till
        std::optional<qint64> productUnitId{};
        std::optional<QString> serialNumber{};
        std::optional<QString> batchNumber{};
        std::optional<QString> note{};
    };

    QList<Line> lines;
    QString orderType;
    std::optional<qint64> tableId{};
    std::optional<qint64> customerId{};
    std::optional<QString> customerName{};  // local copy only: never sent
    std::optional<qint64> promotionId{};
    std::optional<QList<order::OrderPayment>> payments{};  // none: posted without payments (kiosk)
    bool useBalance = false;
    double balanceAmount = 0;
    double membershipDiscount = 0;
    double taxPpn = 0;
    double taxPb1 = 0;
    double serviceFee = 0;
    double promotionDiscount = 0;
    double roundingAdjustment = 0;
    double totalAmount = 0;  // what the sale charged (chargedTotal when it was settled)
    qint64 branchId = 0;     // the branch the sale is booked to
    SaleMaker maker;

    // The sale of checkout's cart lines and choices, made by `maker`: its branch is the maker's,
    // else the first line's product's, else 0.
    static SettledSale fromCheckout(const QList<CartItem>& items, const QString& orderType,
                                    std::optional<qint64> tableId, const CreateOrderOptions& options,
                                    const SaleMaker& maker);
    // The sale a local copy holds.
    static SettledSale fromLocalRows(const database::Order& order, const QList<database::OrderItem>& items,
                                     const QList<database::OrderPayment>& payments);

    // The lines at their unit prices, not floored line by line.
    double subtotal() const;
    // The lines less the discounts, plus taxes and fee (never below 0), plus the cash rounding.
    double chargedTotal() const;

    // The body of POST /orders (without the client order id).
    QJsonObject orderBody() const;
    // The sale as POST /sync uploads it: the order body with the time it was made, its client
    // order id and the figures the till settled it with.
    QJsonObject uploadJson(const QDateTime& createdAt, const QString& clientOrderId) const;

    // The local rows: the order (status and times are the caller's), its lines and its payments.
    database::OrdersCompanion orderRow() const;
    QList<database::OrderItemsCompanion> lineRows(qint64 orderId) const;
    static database::OrderPaymentsCompanion paymentRow(const order::OrderPayment& payment, qint64 orderId);
    // A stored payment with its method, when the row names one.
    static order::OrderPayment paymentOf(qint64 methodId, double amount, std::optional<double> cashReceived,
                                         std::optional<double> change, const std::optional<QString>& methodJson);
};
