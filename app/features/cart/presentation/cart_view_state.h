#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/order/models/order_payment.h"
#include "features/payment/models/payment_method.h"
#include "features/table/models/table_model.h"

class CartItem;
class Customer;
class OrderRepository;
class ProviderContainer;
class QWidget;

// The choices of the sale in progress (order type, table, payment rows, split mode, balance use)
// and the actions that end a sale. The cart panel owns one as its child and shows it; checkout
// reads and updates it. Whoever changes a field calls notifyChanged() so the panel redraws.
class CartViewState : public QObject {
    Q_OBJECT
public:
    // `panel` is the widget the state belongs to: dialogs open over it, and once it is gone the
    // actions in flight end without touching it.
    CartViewState(ProviderContainer& container, QWidget* panel);
    ~CartViewState() override;

    ProviderContainer& container() const { return m_container; }
    QWidget* panel() const { return m_panel; }

    QString orderType = QStringLiteral("dine_in");
    std::optional<TableModel> selectedTable;
    std::optional<QList<PaymentMethod>> paymentMethods;
    // One row per amount field of the panel, same order; the panel keeps each row's `amount` in
    // step with its field as the cashier types.
    QList<order::OrderPayment> payments;
    bool isSplitPayment = false;
    bool isProcessing = false;
    bool useBalance = false;
    double balanceAmount = 0;
    // The part of the selected customer's deposit that this till's sales not yet uploaded take:
    // the deposit left is the back office's balance less it (refreshUnsentDeposit reads it).
    double unsentDeposit = 0;
    // Run after a successful sale; absent on the cashier's Cart tab, where the panel leaves its
    // route instead.
    std::function<void()> onCheckoutSuccess;

    void notifyChanged() { emit changed(); }

    // A row's method type: its own method's, else the loaded method with its id.
    QString rowType(const order::OrderPayment& row) const;
    // The method a new sale starts with: the first enabled "cash" method, else the first one.
    std::optional<PaymentMethod> defaultMethod() const;
    // The payment rows of a new sale: split mode off, the first row alone with nothing taken yet
    // (its method kept, a deposit without a customer back to the default).
    void resetPaymentRows();
    // The customer went: rows paid by deposit return to the default method.
    void dropDepositRows();
    // The selected customer's deposit as this till sees it: the back office's balance less what
    // its unsent sales take.
    double depositLeft(const Customer& customer) const;
    // Reads unsentDeposit for the selected customer (0 without one) and holds the balance used to
    // what is left.
    QCoro::Task<void> refreshUnsentDeposit();

    // The pay action: checks, the order request and the success hand-off.
    QCoro::Task<void> checkout();
    // The cash received, or nothing when the cashier cancels.
    QCoro::Task<std::optional<double>> showCashInputDialog(double amountDue);
    // Fills paymentMethods and, when there is none yet, the default payment row. Run once when
    // the panel starts.
    QCoro::Task<void> loadPaymentMethods();
    QCoro::Task<void> showOrderSuccessDialog(QList<CartItem> items, std::optional<double> cashReceived,
                                             std::optional<Customer> customer, QString orderType,
                                             QList<order::OrderPayment> payments,
                                             double promotionDiscount, double roundingAdjustment = 0,
                                             QString transactionId = {});
    // Loads a pending self-order into the cart for payment.
    QCoro::Task<void> showKioskOrderSearch();

signals:
    void changed();
    // The payment rows were replaced as a whole (a sale ended, the methods loaded): the panel
    // rebuilds its amount fields from `payments`.
    void paymentRowsReset();

private:
    // An order created for a gateway payment that has not been paid yet: a retry of the same sale
    // pays it instead of creating another.
    struct GatewayOrder {
        QString transactionId;  // empty: sent, but the back office's answer is not known yet
        QString signature;
        std::optional<qint64> localOrderId;
        QString clientOrderId;
    };
    struct Sale;

    bool isGone() const;
    void showMessage(const QString& text, bool success = false);
    QCoro::Task<void> gatewayPath(Sale sale);
    // What tells one gateway sale from another (lines, other rows, choices, the digital amount).
    QString gatewaySignature(const Sale& sale, double digitalAmount) const;
    // The gateway order left unpaid is settled another way: cancelled on the back office (its
    // invoices expire) and its local copy dropped. False, with the reason shown, when it could not be.
    QCoro::Task<bool> abandonGatewayOrder(QString token);
    // The open invoices of this transaction expire before it is paid another way; false, with the
    // reason shown, when one could not (paid meanwhile, no answer).
    QCoro::Task<bool> expireOpenInvoicesOf(QString transactionId);
    // The panel's gateway order from now on; the repository leaves the one held to this panel.
    void keepGatewayOrder(std::optional<GatewayOrder> order);
    QCoro::Task<void> orderPath(Sale sale);
    QCoro::Task<void> loadedOrderPath(Sale sale);
    QCoro::Task<void> successHandOff(const Sale& sale, QList<order::OrderPayment> rows, double rounding);
    void resetForNextSale();

    ProviderContainer& m_container;
    std::optional<GatewayOrder> m_gatewayOrder;
    std::weak_ptr<OrderRepository> m_gatewayHolder;
    // Invoices asked for and not yet paid, by transaction id and amount.
    struct OpenInvoice {
        QString url;
        QString id;  // the back office's invoice id (empty when it gave none)
    };
    QHash<QString, OpenInvoice> m_openInvoices;
    // Loaded orders whose payment was sent without a readable outcome: it may have been taken.
    QSet<QString> m_unansweredPayments;
    QPointer<QWidget> m_panel;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
