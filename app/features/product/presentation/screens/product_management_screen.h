#pragma once

#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "features/product/models/product.h"

class ProviderContainer;
class ProductCardView;
class ProductFiltersWidget;
class ProductListModel;
class QLabel;
class QVBoxLayout;
struct UploadRefusal;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QMenu;
class User;

// The product administration list: the local catalogue under the shared filter bar, refreshed
// from the server on demand, leading to the editor, price changes, import, labels and deletion.
class ProductManagementScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Error, Empty, List };
    static constexpr int kSearchDebounceMs = 150;

    explicit ProductManagementScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~ProductManagementScreen() override;

    View view() const;
    ProductListModel* model() const { return m_model; }
    ProductCardView* listView() const { return m_list; }
    ProductFiltersWidget* filters() const { return m_filters; }
    const QSet<qint64>& selectedIds() const { return m_selected; }
    QString refreshStatus() const;
    QWidget* selectionBar() const { return m_selectionBar; }
    QWidget* appBar() const { return m_appBar; }
    // The changes the server refused, each with "Ubah" and "Batalkan perubahan"; hidden when none.
    QWidget* refusedPanel() const { return m_refusedPanel; }
    QMenu* openMenu() const;

    bool _isSelectionMode() const { return !m_selected.isEmpty(); }
    void _toggleSelection(qint64 id);
    void _clearSelection();
    // Pull-to-refresh: the server's matching products into the local store, then the list again.
    QCoro::Task<> _refresh();
    QCoro::Task<> loadRefusals();
    void showRefusedChanges(const QList<UploadRefusal>& refusals);
    QCoro::Task<> editRefused(qint64 id, std::optional<QString> refusedValues);
    QCoro::Task<> discardRefused(qint64 id);
    // The bulk price change of the selected products that the current filters still show.
    QCoro::Task<> _changeSelectedPrices();
    QCoro::Task<> _confirmDelete(product::Product product);
    QCoro::Task<> _printBarcode(product::Product product);
    void _showImportDialog();
    // Opens the editor for the product with this id (read whole from the store), or a new one.
    QCoro::Task<> openEditor(std::optional<qint64> id);
    // The card menu of one row, at a screen position.
    void showProductMenu(int row, const QPoint& globalPos);

private:
    void refreshView();
    void refreshSelection();
    void applyFilters(int delayMs);
    void onListInvalidated();
    QCoro::Task<> runMenuAction(qint64 id, QString action);
    QCoro::Task<std::optional<product::Product>> productOf(qint64 id);

    ProviderContainer& m_container;
    std::shared_ptr<const bool> m_containerAlive;
    ProductListModel* m_model = nullptr;
    ProductCardView* m_list = nullptr;
    ProductFiltersWidget* m_filters = nullptr;
    QWidget* m_appBar = nullptr;
    QWidget* m_selectionBar = nullptr;
    QLabel* m_selectionTitle = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_errorLabel = nullptr;
    QProgressBar* m_busy = nullptr;
    QLabel* m_refreshLabel = nullptr;
    QLabel* m_refreshTime = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QSet<qint64> m_selected;
    bool m_expanded = false;
    bool m_refreshing = false;
    int m_listListener = 0;
    QMenu* m_menu = nullptr;
    QWidget* m_refusedPanel = nullptr;
    QVBoxLayout* m_refusedRows = nullptr;
};
