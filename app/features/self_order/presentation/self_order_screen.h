#pragma once

// The self-order kiosk: the till's window turned into a full-screen menu where customers tap
// products into a cart of their own and check out. Staff leave it only with the signed-in
// account's password.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "features/branch/data/branch.h"
#include "features/product/models/product.h"
#include "features/self_order/presentation/checkout_dialog.h"
#include "features/self_order/presentation/kiosk_panels.h"

class CartSidebar;
class NetworkImageCache;
class ProductGrid;
class ProviderContainer;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class TimerHandle;

class SelfOrderScreen : public QWidget {
    Q_OBJECT
public:
    // Below this body width the cart moves into a bar at the bottom.
    static constexpr int kWideFrom = 800;
    // The cart panel's least width in the wide layout.
    static constexpr int kSidebarMinWidth = 300;

    SelfOrderScreen(ProviderContainer& container, qint64 branchId, const QString& branchName, QWidget* parent = nullptr);
    ~SelfOrderScreen() override;

    qint64 branchId() const { return m_branchId; }
    qint64 _activeBranchId() const;
    QList<product::Product> _filteredProducts() const;

    const QList<product::Product>& products() const { return m_products; }
    const QStringList& categoryLabels() const { return m_labels; }
    QString selectedCategory() const { return m_selectedLabel; }
    bool isLoading() const { return m_loading; }
    bool isFoodCourt() const { return m_foodCourt; }
    const QList<Branch>& tenants() const { return m_tenants; }
    const std::optional<Branch>& selectedTenant() const { return m_selectedTenant; }
    KioskCart& cart() { return m_cart; }
    bool isWide() const { return m_wide; }

    ProductGrid* grid() const { return m_grid; }
    CartSidebar* sidebar() const { return m_sidebar; }
    QWidget* bottomBar() const { return m_bottomBar; }
    QToolButton* exitButton() const { return m_exit; }
    QList<QPushButton*> categoryChips() const { return m_categoryChips; }
    QList<QPushButton*> tenantChips() const { return m_tenantChips; }

    // How long the kiosk waits for a touch before it goes back to its start (the preference
    // kKioskIdlePreference, in seconds; 2 minutes when unset), and how long before that it warns.
    static constexpr const char* kKioskIdlePreference = "kiosk_idle_timeout_seconds";
    static constexpr int kDefaultIdleSeconds = 120;
    static constexpr int kIdleWarningMs = 15 * 1000;
    int idleTimeoutMs() const;
    // The "still there?" notice shown before the kiosk goes back to its start (null when none).
    QWidget* idleWarning() const;
    // Back to the start for the next customer: dialogs closed, cart emptied, all the menu shown.
    void _returnToStart();

    // Runs when a load has finished (tests wait for it).
    QCoro::Task<> _loadData();
    QCoro::Task<> _addToCart(product::Product product);
    void _addItemToList(const product::Product& product, std::optional<ProductUnit> unit = std::nullopt);
    void _clearCart();
    void _showCheckout();
    QCoro::Task<> _handleExit();
    void selectCategory(const QString& label);
    void selectTenant(const Branch& tenant);

Q_SIGNALS:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _enterKioskMode();
    void _exitKioskMode();
    QCoro::Task<> _loadCategories(std::shared_ptr<const bool> alive);
    QCoro::Task<> _loadProducts(std::shared_ptr<const bool> alive);
    void buildHeader(QWidget* menu, QLayout* into);
    void rebuildTenantChips();
    void rebuildCategoryChips();
    void refreshGrid();
    void refreshLoading();
    void refreshBottomBar();
    void applyWidth();
    void showSnack(const QString& text, QRgb color);
    void noteActivity();
    void showIdleWarning();
    void hideIdleWarning();
    bool hasCustomerState() const;
    QCoro::Task<> _reportInterruptedPayment();

    ProviderContainer& m_container;
    qint64 m_branchId;
    QString m_branchName;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<NetworkImageCache> m_images;

    QList<product::Product> m_products;
    QStringList m_labels;
    QString m_selectedLabel;
    bool m_loading = true;
    bool m_foodCourt = false;
    QList<Branch> m_tenants;
    std::optional<Branch> m_selectedTenant;
    KioskCart m_cart;
    bool m_kioskModeOn = false;
    QPointer<QWidget> m_kioskWindow;  // the window put into kiosk mode
    bool m_started = false;
    bool m_wide = true;
    std::shared_ptr<int> m_exitFailures = std::make_shared<int>(0);
    // The unpaid order placed for the cart as it is; forgotten when the cart changes.
    KioskPlacedOrderSlot m_placed = std::make_shared<std::optional<KioskPlacedOrder>>();

    QHBoxLayout* m_body = nullptr;
    QScrollArea* m_tenantRow = nullptr;
    QWidget* m_tenantHost = nullptr;
    QScrollArea* m_categoryRow = nullptr;
    QWidget* m_categoryHost = nullptr;
    QList<QPushButton*> m_tenantChips;
    QList<QPushButton*> m_categoryChips;
    QStackedLayout* m_content = nullptr;
    QWidget* m_busy = nullptr;
    ProductGrid* m_grid = nullptr;
    CartSidebar* m_sidebar = nullptr;
    QWidget* m_bottomBar = nullptr;
    QLabel* m_barTotal = nullptr;
    QLabel* m_barCount = nullptr;
    QToolButton* m_exit = nullptr;
    std::shared_ptr<TimerHandle> m_idleWarn;
    std::shared_ptr<TimerHandle> m_idleReset;
    QPointer<QWidget> m_idleWarning;
    bool m_askingExit = false;
};
