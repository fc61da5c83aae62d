#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "features/branch/data/branch.h"
#include "features/inventory/data/inventory_item.h"

class InventoryCard;
class InventoryListModel;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

// Requisitions of the signed-in user's branch that wait for the owner's decision (the hub's
// badge); "Not logged in" without a user. Computed once per signed-in user.
extern const FutureProvider<int> pendingRequisitionsProvider;

// The stock hub: one branch's stock as a searchable list with type filters; owners and managers
// change a product's stock, import stock from a workbook; everyone exports it; quick actions lead
// to the purchasing and production screens.
class InventoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit InventoryScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~InventoryScreen() override;

    // The branch whose stock is shown (0: none known yet).
    qint64 shownBranchId() const;
    bool mayManageStock() const;
    const QList<Branch>& branches() const { return m_branches; }
    const std::optional<QString>& selectedType() const { return m_type; }

    QComboBox* branchPicker() const { return m_branchPicker; }  // shown to owners with branches
    QToolButton* helpButton() const { return m_help; }
    QLineEdit* searchField() const { return m_search; }
    QListView* listView() const { return m_list; }
    InventoryListModel* model() const { return m_model; }
    QList<InventoryCard*> quickActions() const { return m_tiles; }
    QList<QAbstractButton*> typeChips() const { return m_typeChips; }
    // The requisition badge's text; empty when hidden.
    QString requisitionBadgeText() const;
    // The list area's view: "loading", "error", "empty", "list" or "branch" (no branch to show).
    QString listState() const;
    QString listMessage() const;

    void selectBranch(qint64 branchId);
    void selectType(std::optional<QString> productType);

    QCoro::Task<> _loadBranchesIfNeeded();
    // Fetches the shown branch's stock with the search field's text; only the newest answer shows.
    QCoro::Task<> refresh();
    QCoro::Task<> _showUpdateDialog(InventoryItem item, qint64 branchId);
    QCoro::Task<> _exportInventory(qint64 branchId);
    QCoro::Task<> _openImportDialog();
    // Opens a quick action's page; the list is read again once the page is left.
    QCoro::Task<> _openPage(QWidget* page);

    // The badge text of a count: none at 0 or less, the number to 9, "9+" from 10.
    static QString badgeText(int count);

Q_SIGNALS:
    void branchesLoaded();
    // A stock answer (or its failure) is on screen.
    void listShown();
    // The export has written its file; empty when it wrote none.
    void exportFinished(const QString& path);
    void dialogOpened(QWidget* dialog);

private:
    void buildView();
    QWidget* _buildQuickActions();
    InventoryCard* _buildActionCard(QColor color, QIcon icon, const QString& label, std::function<void()> onTap,
                                    bool withBadge = false);
    QWidget* _buildProductTypeFilters();
    void onTile(int tile);
    void syncBranchPicker();
    void syncTypeChips();
    void syncBadge();
    void setListState(const QString& state, const QString& message = {});
    void snack(const QString& text, bool error = false);

    ProviderContainer& m_container;
    QList<Branch> m_branches;
    qint64 m_selectedBranch = 0;
    std::optional<QString> m_type;
    bool m_branchLoadDone = false;
    int m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QComboBox* m_branchPicker = nullptr;
    QToolButton* m_help = nullptr;
    QLineEdit* m_search = nullptr;
    QList<InventoryCard*> m_tiles;
    QLabel* m_badge = nullptr;
    QList<QAbstractButton*> m_typeChips;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_unreadableLabel = nullptr;
    QListView* m_list = nullptr;
    InventoryListModel* m_model = nullptr;
};
