#pragma once

// The till's product screen: the grid of sellable products with search, price, tenant and
// category filters, the barcode-wedge listener, and on windows wider than 900 pixels the cart
// panel beside the grid (3 : 2; 2 : 3 in Pro-Retail mode). Narrower windows reach the cart
// through the cart button of the bar, whose badge counts the cart's lines.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/utils/result.h"
#include "features/cart/presentation/cart_view.h"

class AddToCartFlow;
class BarcodeWedge;
class PosProductGridView;
class ProductFiltersWidget;
class ProductListModel;
class ProviderContainer;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SellingShortcuts;

namespace product {
class Product;
}

class PosProductScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 900;  // wider than this: grid and cart side by side
    static constexpr int kSearchDebounceMs = 150;

    enum class Body { Loading, Error, Empty, Grid };

    explicit PosProductScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~PosProductScreen() override;

    bool isWide() const { return m_wide; }
    Body body() const;

    ProductFiltersWidget* filters() const { return m_filters; }
    QPushButton* backToManagementButton() const { return m_back; }
    PosProductGridView* grid() const { return m_grid; }
    ProductListModel* model() const { return m_model; }
    QToolButton* cartButton() const { return m_cartButton; }
    QLabel* cartBadge() const { return m_cartBadge; }
    QWidget* cartColumn() const { return m_cartColumn; }
    QWidget* productColumn() const { return m_productColumn; }
    CartView* cartView() const { return m_cartView; }
    BarcodeWedge* wedge() const { return m_wedge; }
    AddToCartFlow* addToCartFlow() const { return m_flow; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QLabel* refreshStatus() const { return m_refreshLabel; }
    QWidget* scanningStatus() const { return m_scanning; }
    // The till's shortcuts (search, pay, hold, clear cart), attached to this screen.
    SellingShortcuts& shortcuts() const { return *m_shortcuts; }

    // A scanned code: its product goes to the cart, whatever the filters.
    QCoro::Task<> _processBarcode(QString code);
    QCoro::Task<> _handleAddToCart(product::Product product);
    // The catalogue refresh (the bar's refresh button, F5); resolves to what happened.
    QCoro::Task<VoidResult> refreshCatalogue();
    // Gives the keyboard focus back to the scanner's listener.
    void takeScanFocus();
    // Takes the focus back when it has left the screen (and nothing is open over it).
    void keepScanFocus();
    // Opens the cart page (narrow windows).
    void openCartPage();

Q_SIGNALS:
    // A refresh has ended (its status line says how).
    void refreshFinished(bool ok);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildAppBar();
    QWidget* buildProductContent();
    void applyWidth();
    void applyUser();
    void applyFilters(int delayMs);
    void onListInvalidated();
    void refreshBody();
    void refreshCartBadge();
    void rebuildChips();
    // A dialog or sheet is open over the screen (the success dialog of a paid sale only when
    // `countSuccessDialog`).
    bool otherWindowOpen(bool countSuccessDialog) const;

    ProviderContainer& m_container;
    std::shared_ptr<const bool> m_containerAlive;
    std::shared_ptr<SellingShortcuts> m_shortcuts;
    QVBoxLayout* m_root = nullptr;
    QHBoxLayout* m_row = nullptr;
    QWidget* m_productColumn = nullptr;
    QFrame* m_divider = nullptr;
    QFrame* m_cartColumn = nullptr;
    QPointer<CartView> m_cartView;
    QToolButton* m_cartButton = nullptr;
    QLabel* m_cartBadge = nullptr;
    QPushButton* m_back = nullptr;
    ProductFiltersWidget* m_filters = nullptr;
    QWidget* m_tenantRow = nullptr;
    QHBoxLayout* m_tenantChips = nullptr;
    QWidget* m_categoryRow = nullptr;
    QHBoxLayout* m_categoryChips = nullptr;
    QLabel* m_refreshLabel = nullptr;
    QLabel* m_refreshTime = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_errorLabel = nullptr;
    PosProductGridView* m_grid = nullptr;
    ProductListModel* m_model = nullptr;
    QWidget* m_scanning = nullptr;
    BarcodeWedge* m_wedge = nullptr;
    AddToCartFlow* m_flow = nullptr;
    int m_listListener = -1;
    bool m_wide = false;
    bool m_wideKnown = false;
    bool m_proRetail = false;
    bool m_refreshing = false;
    bool m_expanded = false;
    // The last product was chosen with the keyboard on the grid: the keys stay there after it.
    bool m_keysOnGrid = false;
};
