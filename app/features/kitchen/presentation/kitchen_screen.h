#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

#include "features/auth/models/user.h"
#include "features/branch/data/branch.h"
#include "features/order/models/order_model.h"

class ProviderContainer;
class KitchenNotifier;
class QGridLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;

// One checkout on the board: its sub-orders in board order, and those this user is shown.
struct KitchenCheckout {
    QString key;
    QList<OrderModel> members;
    QList<OrderModel> shown;
};

namespace kitchen_board {

// The board's checkouts from the feed: filtered by the history switch, sorted (cashiers see
// ready sections first), grouped by transaction key, newest first, and cut to the user's branch
// for kitchen staff and managers.
QList<KitchenCheckout> buildBoard(const QList<OrderModel>& feed, bool history, const std::optional<User>& user);
int columnCount(int width);

enum class HeaderTone { Cooking, Done, Waiting };
HeaderTone headerTone(const QList<OrderModel>& members);

struct StatusAction {
    const char* labelKey;
    const char* laundryLabelKey;
    QRgb colour;
    QString next;
};
StatusAction actionFor(const QString& kitchenStatus);
bool canAdvance(const std::optional<User>& user, const OrderModel& order);

} // namespace kitchen_board

// The kitchen display ("Order Processing" in laundries): today's checkouts of the branch as
// cards whose sections advance each sub-order's kitchen status. Cards are kept per checkout and
// redrawn only when what they show changed.
class KitchenScreen : public QWidget {
    Q_OBJECT
public:
    KitchenScreen(ProviderContainer& container, const Branch& branch, QWidget* parent = nullptr);
    ~KitchenScreen() override;

    bool isHistory() const { return m_history; }
    void setHistory(bool history);
    // The card widgets shown, in board order (tests and screenshots).
    QList<QWidget*> cards() const;
    int columns() const { return m_columns; }
    // How many cards were built since the screen opened (a redraw reuses unchanged ones).
    int cardsBuilt() const { return m_cardsBuilt; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void placeCards();
    void fitCardWidths();
    QWidget* buildCard(const KitchenCheckout& checkout, const std::optional<User>& user, bool laundry);
    QWidget* buildSection(const OrderModel& order, const std::optional<User>& user, bool laundry, QWidget* parent);
    void openPrinterSettings();
    QCoro::Task<> printCard(QList<OrderModel> shown, bool laundry);
    void followFeed(KitchenNotifier& feed);

    ProviderContainer& m_container;
    Branch m_branch;
    bool m_history = false;
    int m_columns = 1;
    int m_cardsBuilt = 0;

    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_historyButton = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyHint = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_board = nullptr;
    QGridLayout* m_grid = nullptr;

    struct Card {
        QString signature;
        QWidget* widget = nullptr;
    };
    QPointer<KitchenNotifier> m_followed;
    QHash<QString, Card> m_cards;
    QList<QString> m_order;
};
