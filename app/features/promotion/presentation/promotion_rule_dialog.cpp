/*
 * Builds the dialog that adds one item rule to a promotion, along with the two pickers it uses.
 * One picker filters a list held in memory and serves the categories; the other searches the
 * product catalogue through its own list model. Each picker keeps the chosen id and name apart
 * from its visible list, so that searching does not lose the choice. The dialog pushes the
 * catalogue's filters and the loaded categories into the pickers, and a trigger or reward switch
 * decides which inputs count. On "Add Rule" the reward value is validated, the inputs are gathered
 * into a PromotionRuleInput and handed to the callback, and the dialog closes.
 */
#include "features/promotion/presentation/promotion_rule_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/form_field.h"
#include "features/branch/presentation/decimal_text.h"
#include "features/product/data/product_list_query.h"
#include "features/product/presentation/models/product_list_model.h"
#include "features/product/providers/product_filter_providers.h"
#include "features/promotion/presentation/promotion_form_parts.h"

namespace {

// `key` is what goes into the rule and into the box's item data, `item` is the line in the box,
// and `valueLabel` names the value field while that kind is chosen.
struct PromoRewardKind {
    const char* key;
    const char* item;
    const char* valueLabel;
};

// The same keys are compared as literal text in the validator, setRewardType() and
// rewardValueOf(), so a key changed here must be changed there too. The box lists the kinds in
// this order.
const PromoRewardKind kPromoRewardKinds[] = {
    {"discount_percentage", "Discount Percentage (%)", "Discount Percentage"},
    {"discount_fixed", "Fixed Discount (Rp)", "Discount Amount"},
    {"free_product", "Free Product", "Free Units"},
};

// Returns the label so that the caller can tie it to its input with setBuddy().
QLabel* promoDialogHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    return label;
}

// The picker's first two pages: a busy bar while its list loads, then the reason it could not.
QLabel* addLoadingAndError(QStackedWidget* stack, const QString& label)
{
    // Both pickers call this on a new, empty stack. That makes the bar page 0 and the error page
    // 1, the numbers they switch to later.
    auto* spinner = new QProgressBar(stack);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumHeight(6);
    spinner->setAccessibleName(label);
    stack->addWidget(spinner);
    auto* error = new QLabel(stack);
    error->setObjectName(QStringLiteral("pickerError"));
    // Keeps an error text that happens to contain markup from being rendered.
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::error).name()));
    stack->addWidget(error);
    return error;
}

} // namespace

// ---- PromoItemPicker

PromoItemPicker::PromoItemPicker(const QString& label, const QString& hint, const QString& searchHint, QWidget* parent)
    : QWidget(parent), m_hint(hint)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* heading = promoDialogHeading(label, this);
    column->addWidget(heading);
    m_stack = new QStackedWidget(this);
    m_error = addLoadingAndError(m_stack, label);
    // Page 2 holds the search field and the list together, so neither can be used while the items
    // load or after an error.
    auto* chooser = new QWidget(m_stack);
    auto* row = new QVBoxLayout(chooser);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_search = new QLineEdit(chooser);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->setPlaceholderText(searchHint);
    m_search->setAccessibleName(searchHint);
    m_search->setClearButtonEnabled(true);
    m_list = promoChoiceBox(chooser);
    m_list->setObjectName(QStringLiteral("pickerList"));
    // QComboBox shows this hint while its current index is -1, which refill() sets when no listed
    // item is the chosen one.
    m_list->setPlaceholderText(hint);
    m_list->setAccessibleName(label);
    heading->setBuddy(m_list);
    row->addWidget(m_search);
    row->addWidget(m_list);
    m_stack->addWidget(chooser);
    column->addWidget(m_stack);
    // Filters on every keystroke without a delay, since the items are already in memory.
    connect(m_search, &QLineEdit::textChanged, this, [this] { refill(); });
    // `activated` fires only when the user picks an entry. Clearing and refilling the list from
    // code therefore does not overwrite the choice, as currentIndexChanged would.
    connect(m_list, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        m_chosenId = m_list->itemData(index).toLongLong();
        m_chosenName = m_list->itemData(index, Qt::UserRole + 1).toString();
    });
    setLoading();
}

// Only the page changes: the items and the choice stay, so a reload does not make the user choose
// again.
void PromoItemPicker::setLoading()
{
    m_stack->setCurrentIndex(0);
}

void PromoItemPicker::setError(const QString& error)
{
    m_error->setText(QStringLiteral("Error: ") + error);
    m_stack->setCurrentIndex(1);
}

// The choice is remembered by id, so after a reload refill() selects the same item again if the
// new list still has it.
void PromoItemPicker::setItems(QList<Item> items)
{
    m_items = std::move(items);
    refill();
    m_stack->setCurrentIndex(2);
}

// Looks only among the items already set, so it has to come after setItems(). An id that is not
// there leaves the present choice untouched.
void PromoItemPicker::choose(qint64 id)
{
    for (const Item& item : std::as_const(m_items)) {
        if (item.id == id) {
            m_chosenId = item.id;
            m_chosenName = item.name;
            refill();
            return;
        }
    }
}

// Rebuilds the box from m_items, keeping the items whose search text contains what was typed, in
// any letter case: "min" finds "Minuman". An empty search keeps them all. The choice itself is not
// changed here, even when the filter hides it.
void PromoItemPicker::refill()
{
    const QString needle = m_search->text();
    m_list->clear();
    int current = -1;
    for (const Item& item : std::as_const(m_items)) {
        if (!needle.isEmpty() && !item.searchText.contains(needle, Qt::CaseInsensitive))
            continue;
        m_list->addItem(item.text, item.id);
        // The name is stored beside the id because the visible text may differ from it; the
        // handler for `activated` reads it back from the same role.
        m_list->setItemData(m_list->count() - 1, item.name, Qt::UserRole + 1);
        if (m_chosenId && item.id == *m_chosenId)
            current = m_list->count() - 1;
    }
    // Set explicitly once the list is full, so the box shows the chosen item or, at -1, the hint,
    // whatever it selected by itself during filling.
    m_list->setCurrentIndex(current);
}

// ---- PromoProductPicker

namespace {

// Each row as the picker writes it: "Name (SKU)".
class PromoProductTexts : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Also answers the accessible text, so a screen reader hears the same words as shown. The
    // calls to index.data() come back to this method with other roles and go on to the base class,
    // so they do not loop.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return index.data(ProductListModel::NameRole).toString() + QStringLiteral(" (")
                   + index.data(ProductListModel::SkuRole).toString() + QLatin1Char(')');
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

// Unlike the category picker this one does not hold its items: typing changes the model's filter,
// and the model's signals bring showState() to pick the page. The pages are 0 loading, 1 error, 2
// nothing found and 3 list.
PromoProductPicker::PromoProductPicker(ProviderContainer& container, const QString& label, const QString& hint,
                                       const QString& searchHint, QWidget* parent)
    : QWidget(parent), m_hint(hint)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* heading = promoDialogHeading(label, this);
    column->addWidget(heading);
    // The choice has its own line above the list, because the next search may take the chosen row
    // out of the list.
    m_chosen = new QLabel(hint, this);
    m_chosen->setObjectName(QStringLiteral("pickerChosen"));
    m_chosen->setTextFormat(Qt::PlainText);
    m_chosen->setStyleSheet(QStringLiteral("color: #6B7280;"));
    column->addWidget(m_chosen);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->setPlaceholderText(searchHint);
    m_search->setAccessibleName(searchHint);
    m_search->setClearButtonEnabled(true);
    column->addWidget(m_search);
    m_stack = new QStackedWidget(this);
    m_error = addLoadingAndError(m_stack, label);
    auto* none = new QLabel(QStringLiteral("No products found"), m_stack);
    none->setObjectName(QStringLiteral("pickerEmpty"));
    none->setStyleSheet(QStringLiteral("color: #6B7280;"));
    m_stack->addWidget(none);
    // Each picker makes its own model, so searching for the product does not filter the list of
    // reward products.
    m_model = new ProductListModel(container.read(productListQueryProvider), this);
    // An identity proxy keeps the row numbers of its source. The code below relies on that when it
    // takes a row from m_model and uses it in m_texts.
    m_texts = new PromoProductTexts(this);
    m_texts->setSourceModel(m_model);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("pickerList"));
    m_list->setModel(m_texts);
    // Lets the view measure one row and reuse the size, which keeps a long catalogue quick to lay
    // out.
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setAccessibleName(label);
    m_list->setMinimumHeight(120);
    m_list->setMaximumHeight(180);
    m_stack->addWidget(m_list);
    column->addWidget(m_stack);
    heading->setBuddy(m_search);
    // Typing passes a delay to the model so that a search need not run for each letter.
    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilter(kSearchDelayMs); });
    // Enter takes the highlighted row, or the first one if none is highlighted; with an empty list
    // it chooses nothing.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (m_model->rowCount() > 0)
            chooseRow(m_list->currentIndex().isValid() ? m_list->currentIndex().row() : 0);
    });
    // Depending on the platform, one action may send both `clicked` and `activated`. Choosing the
    // same row twice gives the same result, so both can be connected.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { chooseRow(index.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) { chooseRow(index.row()); });
    // A new status or a new set of rows can each change which page is right, so both signals lead
    // to showState().
    connect(m_model, &ProductListModel::statusChanged, this, [this] { showState(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { showState(); });
    showState();
}

// Keeps the filter as the base for later searches and applies it without delay, since it does not
// come from typing.
void PromoProductPicker::setCatalogueFilter(const ProductFilter& filter)
{
    m_catalogue = filter;
    applyFilter(0);
}

// Starts each time from a fresh copy of the catalogue's filter, so deleting the typed text brings
// back exactly that filter plus the product type.
void PromoProductPicker::applyFilter(int delayMs)
{
    ProductFilter filter = m_catalogue;
    // Only goods that are sold as they are.
    filter.productType = QStringLiteral("finished_good");
    const QString typed = m_search->text();
    // A search already set in the catalogue is kept and the typed text narrows it further. With
    // "kopi" there and "susu" typed here, `search` stays "kopi" and `nameOrSku` becomes "susu";
    // without a catalogue search both become "susu".
    if (!typed.isEmpty()) {
        // The search index finds the rows fast; a text found only in a description is no match.
        if (!filter.search || filter.search->isEmpty())
            filter.search = typed;
        filter.nameOrSku = typed;
    }
    m_model->setFilter(filter, delayMs);
    showState();
}

// Every way of choosing ends here: a click, an activation or Enter in the search field. A row
// outside the model's present range is ignored.
void PromoProductPicker::chooseRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const ProductListRow& chosen = m_model->rowAt(row);
    m_chosenId = chosen.id;
    m_chosenName = chosen.name;
    m_chosen->setText(chosen.name + QStringLiteral(" (") + chosen.sku + QLatin1Char(')'));
    m_chosen->setStyleSheet(QStringLiteral("font-weight: 600;"));
    // Moves the highlight as well, which matters when the row was chosen by Enter from the search
    // field.
    m_list->setCurrentIndex(m_texts->index(row, 0));
}

// The words stand in the order of the stack's pages, so a page added or moved in the constructor
// needs the same change here.
QString PromoProductPicker::listState() const
{
    static const char* const kStates[] = {"loading", "error", "empty", "list"};
    return QString::fromLatin1(kStates[m_stack->currentIndex()]);
}

// Asks first whether the model has loaded at all, so the bar stays until then; only after that do
// an error or the number of rows decide the page.
void PromoProductPicker::showState()
{
    if (!m_model->hasLoaded()) {
        m_stack->setCurrentIndex(0);
    } else if (m_model->status() == ProductListModel::Status::Error) {
        m_error->setText(QStringLiteral("Error: ") + m_model->errorText());
        m_stack->setCurrentIndex(1);
    } else {
        m_stack->setCurrentIndex(m_model->rowCount() == 0 ? 2 : 3);
    }
    // A model reset clears the view's current row, so the chosen product is highlighted again if
    // it is still listed. When the filter has removed it, the row is negative and only the line
    // above the list shows the choice.
    if (m_chosenId) {
        const int row = m_model->indexOfId(*m_chosenId);
        if (row >= 0)
            m_list->setCurrentIndex(m_texts->index(row, 0));
    }
}

// ---- AddRuleDialog

AddRuleDialog::AddRuleDialog(ProviderContainer& container, std::function<void(const PromotionRuleInput&)> onAdd,
                             QWidget* parent)
    : QDialog(parent), m_container(container), m_onAdd(std::move(onAdd))
{
    setObjectName(QStringLiteral("AddRuleDialog"));
    setWindowTitle(QStringLiteral("Add Item Rule"));
    setMinimumWidth(440);
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Add Item Rule"), this);
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 18px;"));
    outer->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("Define requirements for this promotion"), this);
    subtitle->setStyleSheet(QStringLiteral("color: #6B7280;"));
    outer->addWidget(subtitle);

    // Only the inputs scroll. The title and the buttons sit in the outer layout, so they stay
    // visible however tall the reward section makes the content.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(12);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    m_product = new PromoProductPicker(container, QStringLiteral("Product"), QStringLiteral("Select Product"),
                                       QStringLiteral("Search product..."), content);
    m_product->setObjectName(QStringLiteral("ruleProductPicker"));
    column->addWidget(m_product);
    m_category = new PromoItemPicker(QStringLiteral("Category"), QStringLiteral("Select Category"),
                                     QStringLiteral("Search category..."), content);
    m_category->setObjectName(QStringLiteral("ruleCategoryPicker"));
    column->addWidget(m_category);

    m_minQty = new FormField(QStringLiteral("Minimum Quantity"), content);
    m_minQty->setObjectName(QStringLiteral("ruleMinQty"));
    m_minQty->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The field starts at 1, the same number buildRule() falls back on when the text is empty or
    // not a whole number.
    m_minQty->setText(QStringLiteral("1"));
    column->addWidget(m_minQty);

    column->addWidget(promoDialogHeading(QStringLiteral("Condition Type"), content));
    auto* toggle = new QHBoxLayout();
    toggle->setSpacing(0);
    m_triggerButton = new QPushButton(QStringLiteral("Trigger"), content);
    m_triggerButton->setObjectName(QStringLiteral("ruleTrigger"));
    m_rewardButton = new QPushButton(QStringLiteral("Reward"), content);
    m_rewardButton->setObjectName(QStringLiteral("ruleReward"));
    for (QPushButton* b : {m_triggerButton, m_rewardButton}) {
        b->setCheckable(true);
        b->setMinimumHeight(36);
        toggle->addWidget(b, 1);
    }
    // The exclusive group keeps one of the two buttons checked: clicking the checked one does not
    // release it.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(m_triggerButton);
    group->addButton(m_rewardButton);
    // `clicked` comes from the user and not from setChecked(), so setTrigger() can set both
    // buttons without being called again.
    connect(m_triggerButton, &QPushButton::clicked, this, [this] { setTrigger(true); });
    connect(m_rewardButton, &QPushButton::clicked, this, [this] { setTrigger(false); });
    column->addLayout(toggle);
    m_explanation = new QLabel(content);
    m_explanation->setObjectName(QStringLiteral("ruleExplanation"));
    m_explanation->setStyleSheet(QStringLiteral("color: #6B7280; font-style: italic;"));
    column->addWidget(m_explanation);

    // All reward inputs share this one parent, so setTrigger() hides or shows them together.
    m_rewardSection = new QWidget(content);
    auto* reward = new QVBoxLayout(m_rewardSection);
    reward->setContentsMargins(0, 0, 0, 0);
    reward->setSpacing(8);
    auto* rewardHeading = new QLabel(QStringLiteral("Reward Details"), m_rewardSection);
    rewardHeading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    reward->addWidget(rewardHeading);
    auto* typeLabel = promoDialogHeading(QStringLiteral("Reward Type"), m_rewardSection);
    m_rewardTypeBox = promoChoiceBox(m_rewardSection);
    m_rewardTypeBox->setObjectName(QStringLiteral("ruleRewardType"));
    m_rewardTypeBox->setAccessibleName(QStringLiteral("Reward Type"));
    typeLabel->setBuddy(m_rewardTypeBox);
    for (const PromoRewardKind& kind : kPromoRewardKinds)
        m_rewardTypeBox->addItem(QString::fromLatin1(kind.item), QString::fromLatin1(kind.key));
    // Only a choice by the user resets the value; the constructor passes false for its first call
    // and keeps the starting text.
    connect(m_rewardTypeBox, &QComboBox::activated, this,
            [this](int index) { setRewardType(m_rewardTypeBox->itemData(index).toString(), true); });
    reward->addWidget(typeLabel);
    reward->addWidget(m_rewardTypeBox);
    m_rewardProduct = new PromoProductPicker(container, QStringLiteral("Reward Product"), QStringLiteral("Select Reward Product"),
                                             QStringLiteral("Search product..."), m_rewardSection);
    m_rewardProduct->setObjectName(QStringLiteral("ruleRewardProductPicker"));
    reward->addWidget(m_rewardProduct);
    m_rewardValue = new FormField(QStringLiteral("Discount Percentage"), m_rewardSection);
    m_rewardValue->setObjectName(QStringLiteral("ruleRewardValue"));
    m_rewardValue->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Fills in the two affix labels, which setRewardType() needs, so it must run before the first
    // call to that method.
    promoDecorate(m_rewardValue, &m_rewardPrefix, &m_rewardSuffix);
    // The condition looks at m_rewardType when it is asked, not now, so the field changes its way
    // of reading as soon as the type changes.
    promoRupiahEntry(m_rewardValue, [this] { return m_rewardType == QLatin1String("discount_fixed"); });
    m_rewardValue->addValidator([this](const QString& text) {
        // Read as the reward type means it ("12,5" % is 12.5 %), never taken as 0 unread. No
        // negative rewards, no more than the whole price.
        const std::optional<double> value = rewardValueOf(text);
        // Both ends count: 0 and 100 pass, 100.5 and -1 are refused. A fixed amount and free units
        // have a lower bound of 0 but no upper one here.
        if (m_rewardType == QLatin1String("discount_percentage")) {
            if (!value || *value < 0 || *value > 100)
                return QStringLiteral("Enter a percentage from 0 to 100");
        } else if (m_rewardType == QLatin1String("discount_fixed")) {
            if (!value || *value < 0)
                return QStringLiteral("Enter an amount in rupiah, such as 5.000");
        } else if (!value || *value < 0) {
            return QStringLiteral("Enter 0 or more");
        }
        // An empty text means there is nothing to object to; any other text is the message for the
        // user.
        return QString();
    });
    m_rewardValue->setText(QStringLiteral("0"));
    reward->addWidget(m_rewardValue);
    column->addWidget(m_rewardSection);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("ruleCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* add = new QPushButton(QStringLiteral("Add Rule"), this);
    add->setObjectName(QStringLiteral("ruleAdd"));
    add->setDefault(true);
    add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; padding: 8px 16px;"
                                      " font-weight: 700; }")
                           .arg(QColor(AppColors::primary).name()));
    connect(add, &QPushButton::clicked, this, &AddRuleDialog::addRule);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(add, 1);
    outer->addLayout(buttons);

    // Brings the buttons, the explanation, the labels and the visible sections in line with the
    // starting values, so it needs all the widgets above to exist.
    setTrigger(true);
    setRewardType(m_rewardType, false);

    // The catalogue's filters in force narrow the product lists, as they narrow the catalogue's own.
    m_container.listen(productSearchProvider, this, [this] { followCatalogueFilters(); });
    m_container.listen(productBranchFilterProvider, this, [this] { followCatalogueFilters(); });
    m_container.listen(productMinPriceProvider, this, [this] { followCatalogueFilters(); });
    m_container.listen(productMaxPriceProvider, this, [this] { followCatalogueFilters(); });
    m_container.listen(categoryListProvider, this, [this] { reloadCategories(); });
    // The listeners report later changes; these two calls fetch the filters and categories as they
    // are when the dialog opens.
    followCatalogueFilters();
    reloadCategories();
}

AddRuleDialog::~AddRuleDialog() = default;

// Both product lists get the same filter; each one adds its own typed search to it in
// applyFilter().
void AddRuleDialog::followCatalogueFilters()
{
    const ProductFilter filter = currentProductFilter(m_container);
    m_product->setCatalogueFilter(filter);
    m_rewardProduct->setCatalogueFilter(filter);
}

// Runs on opening and whenever the category provider changes, and mirrors its three states in the
// picker. A category already chosen is kept through the reload.
void AddRuleDialog::reloadCategories()
{
    const AsyncValue<QList<product::Category>>& value = m_container.read(categoryListProvider);
    if (value.isLoading()) {
        m_category->setLoading();
    } else if (value.hasError()) {
        m_category->setError(value.error());
    } else {
        QList<PromoItemPicker::Item> items;
        // The visible text, the stored name and the text searched in are all the category's name,
        // so the three are passed alike.
        for (const product::Category& c : value.value())
            items.append({c.id(), c.name(), c.name(), c.name()});
        m_category->setItems(items);
    }
}

// The one place that changes the mode, so that the flag, the buttons, the explanation and the
// reward section agree. Values typed in the reward section are kept while it is hidden and are
// there again on switching back.
void AddRuleDialog::setTrigger(bool trigger)
{
    m_trigger = trigger;
    m_triggerButton->setChecked(trigger);
    m_rewardButton->setChecked(!trigger);
    // An empty style sheet returns the unselected button to its normal look.
    m_triggerButton->setStyleSheet(trigger ? QStringLiteral("QPushButton { background: #2563EB; color: white; font-weight: 700; }")
                                           : QString());
    m_rewardButton->setStyleSheet(!trigger ? QStringLiteral("QPushButton { background: #16A34A; color: white; font-weight: 700; }")
                                           : QString());
    m_explanation->setText(trigger ? QStringLiteral("Customer must purchase this item/category.")
                                   : QStringLiteral("This item/category will receive the discount."));
    m_rewardSection->setVisible(!trigger);
}

void AddRuleDialog::setRewardType(const QString& type, bool resetValue)
{
    // Stored before the field's text is touched below, because the rupiah entry and the validator
    // both read m_rewardType to decide how to treat the text.
    m_rewardType = type;
    const int index = m_rewardTypeBox->findData(type);
    // Needed when the type comes from code and not from the box. A key the box does not know
    // leaves its selection as it is.
    if (index >= 0)
        m_rewardTypeBox->setCurrentIndex(index);
    for (const PromoRewardKind& kind : kPromoRewardKinds)
        if (type == QLatin1String(kind.key))
            m_rewardValue->label()->setText(QString::fromLatin1(kind.valueLabel));
    // Follows the label's new text, so a screen reader names the field by what it now means.
    m_rewardValue->lineEdit()->setAccessibleName(m_rewardValue->label()->text());
    const bool fixed = type == QLatin1String("discount_fixed");
    promoSetAffix(m_rewardPrefix, fixed ? QStringLiteral("Rp ") : QString());
    promoSetAffix(m_rewardSuffix, type == QLatin1String("discount_percentage") ? QStringLiteral("%") : QString());
    m_rewardProduct->setVisible(type == QLatin1String("free_product"));
    // A number typed for one kind makes no sense for the next: 5000 rupiah would turn into 5000
    // percent. Free units therefore start again at 1, the two discounts at 0.
    if (resetValue)
        m_rewardValue->setText(type == QLatin1String("free_product") ? QStringLiteral("1") : QStringLiteral("0"));
}

// Used by the validator and by buildRule(), so the number that was checked is the number that is
// stored. Empty means the text could not be read, which is not the same as 0.
std::optional<double> AddRuleDialog::rewardValueOf(const QString& text) const
{
    if (m_rewardType == QLatin1String("discount_fixed"))
        return AmountInputFormatter::read(text);
    return parseDecimalText(text);
}

// Only gathers the inputs and does not check them; addRule() does that beforehand.
PromotionRuleInput AddRuleDialog::buildRule() const
{
    PromotionRuleInput rule;
    rule.productId = m_product->chosenId();
    rule.productName = m_product->chosenName();
    rule.categoryId = m_category->chosenId();
    rule.categoryName = m_category->chosenName();
    rule.minQty = promoWholeNumber(m_minQty->text(), 1);
    rule.isTrigger = m_trigger;
    // A trigger rule leaves the reward type and value at their defaults, even if something was
    // typed before the switch to trigger.
    if (!m_trigger) {
        rule.rewardType = m_rewardType;
        // After a passed validation the value can be read, so the 0 counts only for a call made
        // without validating first.
        rule.rewardValue = rewardValueOf(m_rewardValue->text()).value_or(0);
    }
    rule.rewardProductId = m_rewardProduct->chosenId();
    rule.rewardProductName = m_rewardProduct->chosenName();
    return rule;
}

void AddRuleDialog::addRule()
{
    // The value field is hidden for a trigger rule and its text is not used, so it cannot hold
    // that rule back. A reward that fails keeps the dialog open for correction.
    if (!m_trigger && !m_rewardValue->validate())
        return;
    const PromotionRuleInput rule = buildRule();
    // The callback may be empty, in which case the dialog just closes. It runs before accept(), so
    // the rule has been handed over by the time the dialog reports that it was accepted.
    if (m_onAdd)
        m_onAdd(rule);
    accept();
}
