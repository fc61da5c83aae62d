#pragma once

// The kiosk's display pieces: the product grid and the cart panel (beside the menu, or in a
// bottom sheet on narrow screens). They keep no state: the kiosk screen gives them its products,
// its cart and its actions, and they only read. Both lists are Qt model/view, so a menu of
// thousands of products costs only the cards in view.

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "features/auth/models/user.h"
#include "features/cart/data/cart_fees.h"
#include "features/cart/models/cart_item.h"
#include "features/product/models/product.h"

class NetworkImageCache;
class QLabel;
class QLayout;
class QPushButton;
class QStackedLayout;

// The kiosk cart: the customer's lines, owned by the kiosk screen and lent to every panel.
// Only the screen changes it; every change is announced once.
class KioskCart : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QList<CartItem>& lines() const { return m_lines; }
    void setLines(QList<CartItem> lines);
    // The signed-in user whose store or branch sets the taxes and the service fee.
    void setUser(std::optional<User> user);
    const std::optional<User>& user() const { return m_user; }
    // The plain sum of the line totals.
    double subtotal() const;
    // The order's taxes and fee by the till's own fee rule (no customer, no promotion).
    CartFees fees() const;
    // What the order costs, as the back office books it.
    double total() const { return fees().total; }
    // The sum of the quantities.
    double itemCount() const;

Q_SIGNALS:
    void changed();

private:
    QList<CartItem> m_lines;
    std::optional<User> m_user;
};

// Sold out: stock is counted and the known figure is not above 0 (the till's rule, so both agree).
bool kioskIsSoldOut(const product::Product& product);

// The products of the grid.
class KioskProductModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { ProductRole = Qt::UserRole + 1, SoldOutRole, ImageUrlRole, PriceTextRole };
    using QAbstractListModel::QAbstractListModel;
    void setProducts(QList<product::Product> products);
    const product::Product& productAt(int row) const { return m_products.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A picture has arrived: the cards showing it are drawn again.
    void pictureReady(const QString& url);

private:
    QList<product::Product> m_products;
};

class KioskGridView : public QListView {
    Q_OBJECT
public:
    explicit KioskGridView(QWidget* parent = nullptr);
    // The room around the cards, inside the scrolling area.
    void setMargins(int margin) { setViewportMargins(margin, margin, margin, margin); }
Q_SIGNALS:
    void tapped(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool tappable(const QModelIndex& index) const;
    QPersistentModelIndex m_pressed;
};

class ProductGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 16;
    static constexpr int kMargin = 24;
    static constexpr double kAspect = 0.8;  // width : height of a card

    ProductGrid(std::shared_ptr<NetworkImageCache> images, std::function<void(const product::Product&)> onTap,
                QWidget* parent = nullptr);

    void setProducts(QList<product::Product> products);
    // The columns for the width available to the grid.
    static int columnsFor(int width);
    int columnCount() const { return m_columns; }
    QSize cardSize() const { return m_card; }

    KioskProductModel* model() const { return m_model; }
    KioskGridView* view() const { return m_view; }
    bool isShowingEmpty() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    std::function<void(const product::Product&)> m_onTap;
    KioskProductModel* m_model = nullptr;
    KioskGridView* m_view = nullptr;
    QWidget* m_empty = nullptr;
    QStackedLayout* m_stack = nullptr;
    int m_columns = 2;
    QSize m_card;
};

// The kiosk cart's lines.
class KioskCartModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { UnitPriceTextRole = Qt::UserRole + 1, UnitNameRole, QuantityTextRole, ImageUrlRole };
    explicit KioskCartModel(const KioskCart& cart, QObject* parent = nullptr);
    void reload();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void pictureReady(const QString& url);

private:
    const KioskCart& m_cart;
    int m_rows = 0;
};

// The subtotal and the charges of a kiosk order, as the till's cart panel lists them, into
// `layout` (emptied first).
void fillKioskSummary(QLayout* layout, const KioskCart& cart);

// "My Order": the lines, the total and Checkout. Follows the cart while it is shown.
class CartSidebar : public QWidget {
    Q_OBJECT
public:
    CartSidebar(const KioskCart& cart, std::shared_ptr<NetworkImageCache> images, std::function<void()> onClear,
                std::function<void()> onCheckout, QWidget* parent = nullptr);

    QPushButton* clearButton() const { return m_clear; }
    QPushButton* checkoutButton() const { return m_checkout; }
    QLabel* totalLabel() const { return m_total; }
    KioskCartModel* model() const { return m_model; }
    bool isShowingEmpty() const;

private:
    void refresh();

    const KioskCart& m_cart;
    KioskCartModel* m_model = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_checkout = nullptr;
    QLabel* m_total = nullptr;
    QLayout* m_summary = nullptr;
    QStackedLayout* m_stack = nullptr;
};

// The cart panel with a drag handle, as the bottom sheet shows it.
class CartBottomSheet : public QWidget {
    Q_OBJECT
public:
    CartBottomSheet(const KioskCart& cart, std::shared_ptr<NetworkImageCache> images, std::function<void()> onClear,
                    std::function<void()> onCheckout, QWidget* parent = nullptr);
    CartSidebar* panel() const { return m_panel; }

private:
    CartSidebar* m_panel = nullptr;
};

// Opens the cart in a bottom sheet over the window of `context` and returns at once.
void showCartBottomSheet(QWidget* context, const KioskCart& cart, std::shared_ptr<NetworkImageCache> images,
                         std::function<void()> onCheckout, std::function<void()> onClear);
