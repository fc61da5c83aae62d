#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CartItem;
class CartNotifier;
class CartViewState;
class ProviderContainer;
class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// Enter (or the keypad's) on a focused push or tool button of `scope` presses it as Space does;
// true when it did. A button that already takes Enter (a dialog's default) never lets it come here.
bool pressFocusedButton(QWidget* scope, QKeyEvent* event);

// The cart and payment panel of the till: beside the product grid on wide windows and alone on
// the cashier's Cart tab. It draws the sale from the cart, the held carts, the signed-in user,
// the selected customer, the applied promotion and its own state, and redraws when any changes.
//
// Pay (F12), hold (F8) and clear (F7) are the till's shared shortcut actions, so they work while
// the selling screen's scan field keeps the focus. Every dialog the panel opens ends with
// dialogClosed(), for the host to take the focus back.
class CartView : public QWidget {
    Q_OBJECT
public:
    // `onCheckoutSuccess` runs after a successful sale; without it the panel leaves its route.
    explicit CartView(ProviderContainer& container, std::function<void()> onCheckoutSuccess = {},
                      QWidget* parent = nullptr);
    ~CartView() override;

    CartViewState* state() const { return m_state; }

    QAction* payAction() const { return m_payAction; }
    QAction* holdAction() const { return m_holdAction; }
    QAction* clearAction() const { return m_clearAction; }

    // The panel's actions, awaitable (the buttons and shortcuts start them).
    QCoro::Task<void> holdOrder();
    QCoro::Task<void> showPendingOrders();
    QCoro::Task<void> showQuantityInputDialog(CartItem line);
    QCoro::Task<void> showUpdateNoteDialog(CartItem line);
    QCoro::Task<void> clearCartAfterConfirmation();
    QCoro::Task<void> selectTable();
    QCoro::Task<void> handleCustomerQuickSearch(QString text);
    QCoro::Task<void> choosePromotion();
    QCoro::Task<void> openCustomerSheet();

    void setOrderType(const QString& orderType);
    void toggleBalance();
    void toggleSplit();
    void addPayment();
    void removePayment(int row);
    void choosePaymentMethod(int row, qint64 methodId);
    // "Remaining" of a split row.
    void fillRemaining(int row);

    QLineEdit* amountField(int row) const;
    QLineEdit* balanceField() const { return m_balanceField; }
    QLineEdit* customerSearchField() const { return m_customerSearch; }

Q_SIGNALS:
    // A dialog or sheet of the panel has closed.
    void dialogClosed();
    // The control that held the keyboard focus went with a redraw and has no successor (its line
    // left the cart): the host takes the focus back.
    void focusLeft();

protected:
    // A click on the promotion box or the customer card opens its sheet.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Parts;

    void buildHeader(QVBoxLayout* layout);
    void buildEmptyPage();
    void buildOrderCard();
    void buildBottom();
    void watchCartFailures();
    void redraw();
    void redrawHeader();
    void redrawOrderCard();
    void rebuildLines();
    void redrawBottom();
    void rebuildPaymentRows();
    // Tab follows the panel as it is drawn, top to bottom: lines before payment and pay.
    void orderTabChain();
    void syncAmountFields(bool reset);
    QLineEdit* makeAmountField(double amount);
    void onCustomerChanged();
    void onBalanceEdited(const QString& text);
    void updateLineImage(const QString& url);
    QCoro::Task<void> runCheckout();
    QCoro::Task<void> runKioskSearch();
    template <class Fn>
    void start(Fn fn);

    ProviderContainer& m_container;
    CartViewState* m_state = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QPointer<CartNotifier> m_watchedCart;
    bool m_shownBefore = false;
    std::unique_ptr<Parts> p;

    QAction* m_payAction = nullptr;
    QAction* m_holdAction = nullptr;
    QAction* m_clearAction = nullptr;
    QLineEdit* m_balanceField = nullptr;
    QLineEdit* m_customerSearch = nullptr;
    QList<QLineEdit*> m_amountFields;
    std::optional<qint64> m_customerId;
    QString m_rowsKey;
    QString m_linesKey;
};
