#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>

#include "features/order/models/order_model.h"

class KitchenNotifier;
class NotificationSound;
class ProviderContainer;
class QGridLayout;
class QLabel;
class QStackedWidget;

// The order status board for waiting customers: checkouts being prepared on the left, ready for
// pickup on the right, a chime when another order joins those already ready.
class OrderDisplayScreen : public QWidget {
    Q_OBJECT
public:
    OrderDisplayScreen(ProviderContainer& container, qint64 branchId, const QString& branchName, QWidget* parent = nullptr);
    ~OrderDisplayScreen() override;

    // The display numbers of one column, given the (branch-cut) sub-orders, in list order.
    static QStringList _getTransactionsByStatus(const QList<OrderModel>& orders, const QStringList& statuses);
    static QString _getDisplayNumber(const OrderModel& order);

    QStringList preparingNumbers() const { return m_preparing; }
    QStringList readyNumbers() const { return m_ready; }
    // What the board says of its connection; empty while its list is live.
    QString offlineText() const;

private:
    void rebuild();
    void _buildColumn(QGridLayout* grid, QLabel* empty, const QStringList& numbers, bool ready);
    void _checkAndPlaySound(const QList<OrderModel>& shown);
    void _playSound();

    ProviderContainer& m_container;
    qint64 m_branchId;
    QString m_branchName;
    std::shared_ptr<NotificationSound> m_sound;
    QSet<qint64> m_lastReady;
    QStringList m_preparing;
    QStringList m_ready;
    QStackedWidget* m_body = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_offline = nullptr;
    QPointer<KitchenNotifier> m_followed;
    QGridLayout* m_preparingGrid = nullptr;
    QGridLayout* m_readyGrid = nullptr;
    QLabel* m_preparingEmpty = nullptr;
    QLabel* m_readyEmpty = nullptr;
};
