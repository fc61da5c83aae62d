#pragma once

// The cashier's search of pending self-order (kiosk) orders: the orders of the last hours, a
// search by order id, and per order "Cart" (take it to the cart) or "Pay" (take the payment at
// once). The search resolves to the order to load into the cart, or nothing.

#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "features/cart/models/cart_item.h"
#include "features/order/data/transaction_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

// Opens the search over `parent` and waits: the order to load into the cart, or nothing.
using KioskOrderSearch = std::function<QCoro::Task<std::optional<TransactionModel>>(QWidget* parent)>;
extern const StateProvider<KioskOrderSearch> kioskOrderSearchProvider;

// The cart lines of a kiosk order as the customer ordered them: the order's own price, unit
// (when this till knows it) and note per line; lines without a product are left out, and equal
// lines (product, unit, price and note) are merged.
QCoro::Task<QList<CartItem>> kioskOrderCartLines(ProviderContainer& container, TransactionModel order);

class KioskOrderSearchDialog : public QDialog {
    Q_OBJECT
public:
    KioskOrderSearchDialog(ProviderContainer& container, QWidget* parent = nullptr);
    ~KioskOrderSearchDialog() override;

    // The window of the query: 2 hours in a food court, else 24.
    int windowHours() const;
    const QList<TransactionModel>& orders() const { return _orders; }
    bool isLoading() const { return _isLoading; }
    const std::optional<QString>& error() const { return _error; }
    // The order chosen for the cart when the dialog was accepted.
    const std::optional<TransactionModel>& chosen() const { return m_chosen; }

    QLineEdit* searchField() const { return m_search; }
    QToolButton* clearButton() const { return m_clear; }
    QLabel* subtitle() const { return m_subtitle; }
    QPushButton* retryButton() const { return m_retry; }
    QToolButton* closeButton() const { return m_closeButton; }
    QList<QWidget*> cards() const { return m_cards; }

    QCoro::Task<> _fetchOrders(std::optional<QString> search = std::nullopt);
    void choose(const TransactionModel& order);
    QCoro::Task<> _showPaymentDialog(TransactionModel order);

Q_SIGNALS:
    void fetched();

private:
    void refresh();
    QWidget* _buildOrderCard(const TransactionModel& order);

    ProviderContainer& m_container;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QList<TransactionModel> _orders;
    bool _isLoading = false;
    std::optional<QString> _error;
    std::optional<TransactionModel> m_chosen;
    int m_generation = 0;

    QLabel* m_subtitle = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QToolButton* m_closeButton = nullptr;
    QStackedLayout* m_body = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_errorView = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_emptyView = nullptr;
    QWidget* m_listView = nullptr;
    QVBoxLayout* m_list = nullptr;
    QList<QWidget*> m_cards;
};
