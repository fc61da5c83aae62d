#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "features/product/data/product_repository.h"
#include "features/product/models/category.h"
#include "features/product/models/product.h"
#include "features/promotion/models/promotion_input.h"

class FormField;
class ProviderContainer;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class ProductListModel;
class QIdentityProxyModel;
class QStackedWidget;

// A searchable choice of one catalogue item: a search field over a list that keeps the chosen
// id whatever the search shows; a spinner while the list loads and "Error: …" when it failed.
class PromoItemPicker : public QWidget {
    Q_OBJECT
public:
    struct Item {
        qint64 id = 0;
        QString name;  // what is stored as the chosen name
        QString text;  // what the list shows
        QString searchText;
    };

    PromoItemPicker(const QString& label, const QString& hint, const QString& searchHint, QWidget* parent = nullptr);

    void setLoading();
    void setError(const QString& error);
    void setItems(QList<Item> items);
    // Chooses the item with this id (no change when the list has none).
    void choose(qint64 id);
    std::optional<qint64> chosenId() const { return m_chosenId; }
    std::optional<QString> chosenName() const { return m_chosenName; }
    QLineEdit* searchField() const { return m_search; }
    QComboBox* list() const { return m_list; }

private:
    void refill();

    QList<Item> m_items;
    std::optional<qint64> m_chosenId;
    std::optional<QString> m_chosenName;
    QString m_hint;
    QLineEdit* m_search = nullptr;
    QComboBox* m_list = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_error = nullptr;
};

// A choice of one product of the catalogue: a search field over a list read from the local
// catalogue a page at a time as it scrolls (the selling grid's reading), so that opening it and
// each key cost one page whatever the catalogue's size. The list follows the catalogue's filters
// in force; the typed text narrows it by name or SKU. The choice stays whatever the list shows.
class PromoProductPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchDelayMs = 150;

    PromoProductPicker(ProviderContainer& container, const QString& label, const QString& hint, const QString& searchHint,
                       QWidget* parent = nullptr);

    // The catalogue's filters (search text, branch, price range) the list keeps to.
    void setCatalogueFilter(const ProductFilter& filter);
    // Chooses the row (as a click on it does).
    void chooseRow(int row);
    std::optional<qint64> chosenId() const { return m_chosenId; }
    std::optional<QString> chosenName() const { return m_chosenName; }
    QLineEdit* searchField() const { return m_search; }
    QListView* listView() const { return m_list; }
    ProductListModel* model() const { return m_model; }
    // "Select Product" until a product is chosen, then "Name (SKU)".
    QLabel* chosenLabel() const { return m_chosen; }
    // What the list area shows: "loading", "error", "empty" or "list".
    QString listState() const;

private:
    void applyFilter(int delayMs);
    void showState();

    ProductFilter m_catalogue;
    std::optional<qint64> m_chosenId;
    std::optional<QString> m_chosenName;
    QString m_hint;
    QLabel* m_chosen = nullptr;
    QLineEdit* m_search = nullptr;
    QListView* m_list = nullptr;
    ProductListModel* m_model = nullptr;
    QIdentityProxyModel* m_texts = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_error = nullptr;
};

// Composes one item rule: a product and/or category, a minimum quantity, trigger or reward and
// the reward's kind and value. The rule goes to `onAdd`, then the dialog closes.
class AddRuleDialog : public QDialog {
    Q_OBJECT
public:
    AddRuleDialog(ProviderContainer& container, std::function<void(const PromotionRuleInput&)> onAdd,
                  QWidget* parent = nullptr);
    ~AddRuleDialog() override;

    // The rule the dialog stands for now.
    PromotionRuleInput buildRule() const;
    // Checks the reward value; delivers the rule and closes when it is fine.
    void addRule();

    PromoProductPicker* productPicker() const { return m_product; }
    PromoItemPicker* categoryPicker() const { return m_category; }
    PromoProductPicker* rewardProductPicker() const { return m_rewardProduct; }

private:
    void setTrigger(bool trigger);
    void setRewardType(const QString& type, bool resetValue);
    // The reward value as its type reads it: rupiah through the shared amount reading, a
    // percentage or a count with a decimal comma or point; none when the text is not one.
    std::optional<double> rewardValueOf(const QString& text) const;
    void followCatalogueFilters();
    void reloadCategories();

    ProviderContainer& m_container;
    std::function<void(const PromotionRuleInput&)> m_onAdd;
    bool m_trigger = true;
    QString m_rewardType = QStringLiteral("discount_percentage");

    PromoProductPicker* m_product = nullptr;
    PromoItemPicker* m_category = nullptr;
    PromoProductPicker* m_rewardProduct = nullptr;
    FormField* m_minQty = nullptr;
    QPushButton* m_triggerButton = nullptr;
    QPushButton* m_rewardButton = nullptr;
    QLabel* m_explanation = nullptr;
    QWidget* m_rewardSection = nullptr;
    QComboBox* m_rewardTypeBox = nullptr;
    FormField* m_rewardValue = nullptr;
    QLabel* m_rewardPrefix = nullptr;
    QLabel* m_rewardSuffix = nullptr;
};
