#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "features/order/data/transaction_model.h"

class ProviderContainer;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class User;

// One past checkout: its figures, lines and payments, with Reprint and, for owners and managers,
// Void. Everything shown comes from the transaction and the signed-in user.
class OrderDetailsScreen : public QWidget {
    Q_OBJECT
public:
    OrderDetailsScreen(ProviderContainer& container, TransactionModel transaction, QWidget* parent = nullptr);
    ~OrderDetailsScreen() override;

    // Void is offered to owners and managers for a sale the server holds that is not void yet.
    static bool canVoid(const std::optional<User>& user, const TransactionModel& transaction);
    // The receipt of a reprint: the first sub-order's keys, the transaction's own figures and the
    // lines of every sub-order.
    static OrderModel receiptRecord(const TransactionModel& transaction);
    // "PPN (11%)" when every rate known for the transaction is the same, else "PPN".
    static QString taxLabel(const QString& name, const QList<double>& rates);

    QCoro::Task<> _voidTransaction();
    QCoro::Task<> _reprint();

    bool isBusy() const { return m_busy; }
    bool isPrinting() const { return m_printing; }
    QPushButton* reprintButton() const { return m_reprint; }
    QPushButton* voidButton() const { return m_void; }
    const TransactionModel& transaction() const { return m_transaction; }

private:
    void rebuild();
    QWidget* buildCard();
    void refreshBusy();
    void refreshPrinting();
    std::optional<User> user() const;
    QList<double> ppnRates() const;
    QList<double> pb1Rates() const;

    ProviderContainer& m_container;
    const TransactionModel m_transaction;
    bool m_busy = false;
    bool m_printing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_reprint = nullptr;
    QPushButton* m_void = nullptr;
};
