#pragma once

// The kitchen order feed: the one live list of today's sub-orders of the signed-in user's branch
// (every tenant's in a food court). It loads every page of the day, then follows /ws/kitchen:
//   "new_order" {"order": {...}}            added in front unless its id is listed; chimes
//   "update_order" {"order": {...}}         replaces every entry of that id; silent
//   "new_transaction" {"transaction": {...}} its unlisted sub-orders in front; chimes when it has any
// After every reconnection of the socket the day is loaded again (messages missed while it was
// down are not replayed by the server), and a failed load is retried with a growing delay. A load
// that does not reach the back office keeps the list shown and marks the feed offline.
// Messages that arrive during a load are applied after it, in arrival order.
//
// Sales of this till not yet uploaded appear under a negative id and a "LOCAL-" transaction id,
// from the moment they are stored unsent (no reload needed):
// their local row numbers mean nothing to the back office, so they are shown but never advanced.
// The same holds for the till's copies of sales the back office took, listed when its list could
// not be had: they keep the back office's transaction id, but its order ids are not known here.
// Once such a sale has gone up (its local row is gone or synchronised), the day is loaded again:
// the back office's copy takes its place instead of standing beside it.

#include <QAbstractListModel>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "features/order/data/transaction_model.h"
#include "features/order/models/order_model.h"

class NotificationSound;
class OrderRepository;
class TimerHandle;
class User;
class WebSocketService;

using KitchenFeedState = AsyncValue<QList<OrderModel>>;

// The checkout a sub-order belongs to: its transaction id, else its id as decimal text.
QString kitchenTransactionKey(const OrderModel& order);
// True for a sub-order listed from the till's own rows: no back-office order id is known for it.
inline bool isLocalKitchenOrder(const OrderModel& order) { return order.id() <= 0; }

// The sub-orders of a list of transactions, in order; local copies get their feed identity.
QList<OrderModel> kitchenOrdersFromTransactions(const QList<TransactionModel>& transactions);

// Distinct checkouts among the paid sub-orders still "pending" or "cooking" (this till's sales
// waiting for their upload among them); kitchen staff and managers with a branch count only
// their branch's.
int countOpenKitchenCheckouts(const QList<OrderModel>& orders, const std::optional<User>& user);

// The feed's list as a Qt model, changed row by row as frames arrive (a load resets it).
class KitchenOrdersModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, TransactionKeyRole, KitchenStatusRole, BranchIdRole, StatusRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_orders.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<OrderModel>& orders() const { return m_orders; }
    void resetTo(const QList<OrderModel>& orders);
    // The feed's new list, which has `count` new rows at the top / a new row `row`; the list is
    // shared with the feed, not copied.
    void rowsPrepended(int count, const QList<OrderModel>& list);
    void rowReplaced(int row, const QList<OrderModel>& list);

private:
    QList<OrderModel> m_orders;
};

class KitchenNotifier : public StateNotifier<KitchenFeedState> {
    Q_OBJECT
public:
    KitchenNotifier(ProviderContainer& container, std::shared_ptr<NotificationSound> sound);
    ~KitchenNotifier() override;

    // Reads the user and token and starts the first load (not awaited).
    void start();
    // Holds `orders` as loaded data, without loading or listening.
    void startWith(QList<OrderModel> orders);
    // Stops listening and loading for good.
    void dispose();

    // Sends the sub-order's new kitchen status; the list changes when the server echoes it. When
    // the answer is an error, lost or empty, the server may still have made the change: the day is
    // read again, and statusChangeFailed follows only when that list still holds the status the
    // sub-order had when the change was asked (a later change may already have moved it on).
    QCoro::Task<> updateStatus(qint64 orderId, QString status);

    // One decoded /ws/kitchen message (what the socket subscription calls).
    void handleMessage(const QJsonObject& message);
    // Loads the day again, keeping the shown list until the answer is in.
    void reload();

    KitchenOrdersModel* model() const { return m_model.get(); }
    bool isLoading() const { return m_loading; }
    // The last load did not reach the back office: the list shown is kept from before (or is
    // this device's own copies) and may be out of date.
    bool isOffline() const { return m_offline; }
    // The list is the back office's and its socket is open: changes arrive as they happen.
    bool isLive() const;
    int retryDelayMs() const { return m_retryDelayMs; }

Q_SIGNALS:
    // A load finished (successfully or not).
    void loadFinished(bool ok);
    // A status change that the back office's list, read again after it, does not show, or that
    // could not be checked because the back office is not reached; `status` is what was asked.
    void statusChangeFailed(qint64 orderId, const QString& error, const QString& status);
    // isOffline() or the socket's state changed.
    void connectionChanged();

private:
    QCoro::Task<> _initialize();
    QCoro::Task<> load();
    void _listenToWebSocket();
    // Applies one message to `list`; true when the list changed. `live` also tells the model.
    // What a message did to the list, for the model.
    struct ListChange {
        int prepended = 0;
        QList<int> replacedRows;
    };
    bool applyMessage(QList<OrderModel>& list, const QJsonObject& message, ListChange* change, bool* chime);
    bool _addOrder(QList<OrderModel>& list, const OrderModel& order, ListChange* change);
    bool _addOrders(QList<OrderModel>& list, const QList<OrderModel>& orders, ListChange* change);
    bool _updateOrder(QList<OrderModel>& list, const OrderModel& order, ListChange* change);
    void _playSound();
    void scheduleRetry();
    void setOffline(bool offline);
    QCoro::Task<> checkLocalCopies();
    QCoro::Task<> addOwnUnsentSales();

    ProviderContainer& m_container;
    std::shared_ptr<NotificationSound> m_sound;
    std::unique_ptr<KitchenOrdersModel> m_model;
    std::shared_ptr<WebSocketService> m_socket;
    QMetaObject::Connection m_messages;
    QMetaObject::Connection m_reopened;
    QMetaObject::Connection m_closed;
    std::shared_ptr<TimerHandle> m_retry;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QList<QJsonObject> m_arrivedDuringLoad;
    // Status changes whose answer was not a clean success, judged by the next load that starts.
    struct UnconfirmedChange {
        qint64 orderId = 0;
        QString status;
        QString error;
        // What the list showed when the change was asked; unknown for a sub-order not listed.
        std::optional<QString> before;
    };
    QList<UnconfirmedChange> m_unconfirmed;
    QString m_token;
    std::optional<qint64> m_branchFilter;
    bool m_started = false;
    bool m_disposed = false;
    bool m_loading = false;
    bool m_offline = false;
    bool m_reloadPending = false;
    bool m_checkingLocal = false;
    bool m_recheckLocal = false;
    bool m_addingOwn = false;
    bool m_readdOwn = false;
    int m_retryDelayMs = 0;
};

// The feed; dropped and created anew when the signed-in user changes.
extern const NotifierProvider<KitchenNotifier> kitchenProvider;

// A feed that holds the given list and neither loads nor listens (for tests of its readers).
Override fixedKitchenFeed(QList<OrderModel> orders = {});

// The Kitchen destination's badge: open paid checkouts; 0 while loading or failed.
extern const Provider<int> kitchenOrderCountProvider;
