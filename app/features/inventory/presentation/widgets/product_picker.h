#pragma once

#include <QAbstractListModel>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "features/product/models/category.h"
#include "features/product/models/product.h"

class ProviderContainer;
class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QWidget;
class NetworkImageCache;
struct ProductFilter;

// The picker's rows: the products of the latest answer that keep stock, a page at a time as the
// list scrolls (the picker answers moreWanted with the next page).
class ProductPickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, SkuRole, PriceTextRole, StockTextRole, StockLowRole, ImageUrlRole };

    static constexpr int kFirstPageSize = 50;  // more than the dialog shows
    static constexpr int kPageSize = 200;

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // A new answer's first page (complete: nothing follows it).
    void setProducts(QList<product::Product> products, bool complete = true);
    // The next page of the same answer.
    void appendProducts(QList<product::Product> products, bool complete);
    // A page asked for did not come: the next scroll asks again.
    void pageFailed() { m_fetching = false; }
    const QList<product::Product>& products() const { return m_products; }
    bool isComplete() const { return m_complete; }

    // The price cut to a whole number in the app's one money format ("Rp 15.000").
    static QString priceText(double price);
    // The stock label: the quantity cut to a whole number and " Units" (" Unit" in Indonesian).
    static QString stockText(double quantity);

Q_SIGNALS:
    // The view has reached the last row: the page after the product with this id is wanted.
    void moreWanted(qint64 afterId);

private:
    QList<product::Product> m_products;
    bool m_complete = true;
    bool m_fetching = false;
};

// Draws one product row as an inventory card: picture (or a box), name, SKU, price, stock.
class ProductPickerDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ProductPickerDelegate(std::shared_ptr<NetworkImageCache> images, QObject* parent = nullptr);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int kRowHeight = 80;
    static constexpr int kGap = 12;

private:
    std::shared_ptr<NetworkImageCache> m_images;
};

// The catalogue picker: searches the local catalogue, narrowed by category and product type, and
// closes with the product tapped. Only products whose stock is counted are offered. Opened with
// showProductPicker.
class ProductPicker : public QDialog {
    Q_OBJECT
public:
    // productTypeFilter: fixes the list to one product type and hides the type chips.
    explicit ProductPicker(ProviderContainer& container, std::optional<QString> productTypeFilter = std::nullopt,
                           QWidget* parent = nullptr);
    ~ProductPicker() override;

    const std::optional<QString>& productTypeFilter() const { return m_typeFilter; }
    const QString& searchText() const { return m_search; }
    const std::optional<qint64>& chosenCategoryId() const { return m_categoryId; }
    const std::optional<QString>& chosenProductType() const { return m_productType; }
    // The product the picker closed with.
    const std::optional<product::Product>& chosenProduct() const { return m_chosen; }

    QLineEdit* searchField() const { return m_searchField; }
    QListView* listView() const { return m_list; }
    ProductPickerModel* model() const { return m_model; }
    QWidget* typeChipRow() const { return m_typeRow; }  // null with a type filter
    QList<QAbstractButton*> categoryChips() const;
    QList<QAbstractButton*> typeChips() const;
    // The list area's current view: "loading", "error", "empty" or "list"; "" before any query.
    QString listState() const;
    QString errorText() const;

    void chooseCategory(std::optional<qint64> categoryId);
    void chooseProductType(std::optional<QString> productType);
    // Closes the dialog with the product.
    void choose(const product::Product& product);

Q_SIGNALS:
    // A product query's answer is on screen.
    void productsShown();
    void categoriesShown();

private:
    void buildView();
    void refresh();
    void setListState(const QString& state);
    void showCategories(const QList<product::Category>& categories);
    void syncChipStates();
    QCoro::Task<> loadCategories();
    QCoro::Task<> loadProducts();
    QCoro::Task<> loadMoreProducts(qint64 afterId);
    ProductFilter pickerFilter() const;

    ProviderContainer& m_container;
    std::optional<QString> m_typeFilter;
    QString m_search;
    std::optional<qint64> m_categoryId;
    std::optional<QString> m_productType;
    std::optional<product::Product> m_chosen;
    int m_generation = 0;
    bool m_hasAnswer = false;
    bool m_categoriesAsked = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QLineEdit* m_searchField = nullptr;
    QWidget* m_typeRow = nullptr;
    QWidget* m_categoryRow = nullptr;
    QHBoxLayout* m_categoryLayout = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_error = nullptr;
    QListView* m_list = nullptr;
    ProductPickerModel* m_model = nullptr;
};

// Opens the picker as a modal dialog over `parent`; the tapped product, or none when the dialog is
// closed without a choice. One call chooses one product.
QCoro::Task<std::optional<product::Product>> showProductPicker(ProviderContainer& container, QWidget* parent,
                                                               std::optional<QString> productTypeFilter = std::nullopt);
