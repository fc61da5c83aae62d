#pragma once

#include <QList>
#include <QMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/utils/record_list.h"
#include "core/providers/provider_container.h"
#include "features/branch/data/branch.h"
#include "features/inventory/data/production_repository.h"
#include "features/product/models/product.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

// The production page's lists. Each is dropped when the signed-in user changes and otherwise
// read again only when invalidated.
extern const FutureProvider<RecordList<BillOfMaterials>> bomListProvider;
extern const Family<FutureProvider<RecordList<ProductionOrder>>, qint64> productionOrdersProvider;
// Raw and semi-finished materials of the local catalogue.
extern const FutureProvider<QList<product::Product>> materialsListProvider;

// One list tab: loading placeholders, an error, an empty view or the cards, with a refresh.
class ProductionListTab : public QWidget {
    Q_OBJECT
public:
    explicit ProductionListTab(const QString& objectName, QWidget* parent = nullptr);
    // "loading", "error", "empty", "list" or "branch".
    QString state() const { return m_state; }
    QString message() const;
    QList<QWidget*> cards() const { return m_cards; }
    QPushButton* refreshButton() const { return m_refresh; }

    void showLoading();
    void showMessage(const QString& state, const QString& title, const QString& line = {});
    void showCards(const QList<QWidget*>& cards);
    // Names the records the list could not read (none hides the line).
    void showUnreadable(const QString& noun, const UnreadableRecords& unreadable);

Q_SIGNALS:
    void refreshRequested();

private:
    QString m_state;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_line = nullptr;
    QLabel* m_unreadable = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
    QList<QWidget*> m_cards;
    QPushButton* m_refresh = nullptr;
};

// The production page: production orders, recipes and materials as three tabs, with a main action
// that follows the tab (new order, new recipe, new material) and the recipe import.
class ProductionScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProductionScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~ProductionScreen() override;

    // The branch the orders and stock changes are for: the user's own; without one, the branch
    // chosen in the page's picker (none until chosen).
    std::optional<qint64> branchId() const;

    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* mainAction() const { return m_mainAction; }
    QToolButton* importAction() const { return m_import; }
    QComboBox* branchPicker() const { return m_branchPicker; }
    ProductionListTab* ordersTab() const { return m_orders; }
    ProductionListTab* recipesTab() const { return m_recipes; }
    ProductionListTab* materialsTab() const { return m_materials; }

    void selectBranch(qint64 branchId);
    QCoro::Task<> openMainAction();
    QCoro::Task<> _showAdjustStockDialog(product::Product material);
    // Completes an open order after the user confirms; one request at a time per order.
    QCoro::Task<> _complete(ProductionOrder order);

Q_SIGNALS:
    void sheetOpened(QWidget* sheet);
    void completionFinished(qint64 orderId);

private:
    void syncTab();
    void showOrders();
    void showRecipes();
    void showMaterials();
    QCoro::Task<> loadBranches();
    QCoro::Task<> loadBranchStock();
    QWidget* orderCard(const ProductionOrder& order);
    QWidget* recipeCard(const BillOfMaterials& bom);
    QWidget* materialCard(const product::Product& material);

    ProviderContainer& m_container;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<qint64> m_chosenBranch;
    QList<Branch> m_branches;
    QMap<qint64, double> m_branchStock;  // product id -> the branch's quantity
    // Why the branch's stock could not be read; no figure is shown then rather than 0.0.
    std::optional<QString> m_branchStockError;
    int m_stockGeneration = 0;
    QList<qint64> m_completing;
    int m_listenedBranch = -1;
    int m_ordersListener = 0;

    QTabWidget* m_tabs = nullptr;
    QPushButton* m_mainAction = nullptr;
    QToolButton* m_import = nullptr;
    QComboBox* m_branchPicker = nullptr;
    ProductionListTab* m_orders = nullptr;
    ProductionListTab* m_recipes = nullptr;
    ProductionListTab* m_materials = nullptr;
};
