#pragma once

// The cashier's payment of one pending kiosk order, straight from the kiosk order search: one of
// the store's enabled payment methods, the cash received for cash, and the payment is recorded on
// the back office; the success dialog then shows the sale and offers the receipt.

#include <QDialog>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "features/order/data/transaction_model.h"
#include "features/payment/models/payment_method.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace order {

class KioskPaymentDialog : public QDialog {
    Q_OBJECT
public:
    KioskPaymentDialog(ProviderContainer& container, TransactionModel transaction, QWidget* parent = nullptr);
    ~KioskPaymentDialog() override;

    const TransactionModel& transaction() const { return m_transaction; }
    const QList<PaymentMethod>& paymentMethods() const { return _paymentMethods; }
    std::optional<qint64> selectedMethodId() const { return _selectedMethodId; }
    bool isProcessing() const { return _isProcessing; }

    QList<QPushButton*> methodChips() const { return m_chips; }
    QLineEdit* cashField() const { return m_cash; }
    QWidget* cashRow() const { return m_cashRow; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

    void selectMethod(qint64 id);
    QCoro::Task<> _fetchPaymentMethods();
    QCoro::Task<> _processPayment();

Q_SIGNALS:
    void methodsLoaded();
    void processed();

private:
    void refresh();
    void rebuildChips();
    void snack(const QString& text, int durationMs = 4000);

    ProviderContainer& m_container;
    TransactionModel m_transaction;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool _isProcessing = false;
    QList<PaymentMethod> _paymentMethods;
    std::optional<qint64> _selectedMethodId;

    QWidget* m_chipRow = nullptr;
    QList<QPushButton*> m_chips;
    QWidget* m_cashRow = nullptr;
    QLineEdit* m_cash = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace order
