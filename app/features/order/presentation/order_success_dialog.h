#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "features/cart/models/cart_item.h"
#include "features/crm/models/customer.h"
#include "features/order/models/order_model.h"
#include "features/order/models/order_payment.h"

class ProviderContainer;
class QLabel;
class QPushButton;
class User;

// The summary of the sale as charged: the cart's own fee figures (the promotion taken off before
// the taxes are worked out, as at the till) plus the cash rounding.
struct SuccessFees {
    double taxPpn = 0;
    double taxPb1 = 0;
    double serviceFee = 0;
    double membershipDiscount = 0;
    double promotionDiscount = 0;
    double roundingAdjustment = 0;
    double total = 0;
};

// The dialog that ends a paid sale: a short celebration, the order summary, the receipt on
// request, and Done, which closes it and then runs onClose.
class QKeyEvent;

class OrderSuccessDialog : public QDialog {
    Q_OBJECT
public:
    struct Inputs {
        QList<CartItem> items;
        QList<order::OrderPayment> payments;
        std::optional<double> cashReceived;
        QString orderType;
        std::optional<Customer> customer;
        double promotionDiscount = 0;
        double roundingAdjustment = 0;
        std::function<void()> onClose;
        // The sale's own id as the history shows it: the back office's transaction id, or the
        // local order's number while the sale waits for upload. The receipt prints it.
        QString transactionId;
    };

    OrderSuccessDialog(ProviderContainer& container, Inputs inputs, QWidget* parent = nullptr);
    ~OrderSuccessDialog() override;

    static double subtotalOf(const QList<CartItem>& items);
    SuccessFees _calculateFees(double subtotal) const;
    // The record that the receipt prints.
    OrderModel receiptRecord() const;

    bool isPrinting() const { return _isPrinting; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* doneButton() const { return m_done; }
    // What the last print did, and the way to the printer settings when they are the cure.
    QLabel* printOutcomeLabel() const { return m_printOutcome; }
    QPushButton* printerSettingsButton() const { return m_printerSettings; }

    QCoro::Task<> _printReceipt();

    // Done is the only way out.
    void reject() override {}

protected:
    // Enter held down since the cash dialog repeats: its repeats must not close this one before
    // the change is read.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void finishWithDone();
    std::optional<User> user() const;

    ProviderContainer& m_container;
    Inputs m_in;
    bool _isPrinting = false;
    bool m_closed = false;
    QPushButton* m_print = nullptr;
    QPushButton* m_done = nullptr;
    QLabel* m_printOutcome = nullptr;
    QPushButton* m_printerSettings = nullptr;
    QWidget* m_confetti = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
