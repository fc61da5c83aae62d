/*
 * Builds the forms for creating a production order, a recipe or a material and for changing a
 * material's stock, and sends what was entered through a repository. Each constructor lays out the
 * widgets and wires its buttons to coroutines, which check the input, set a busy flag, wait for
 * the repository and then update the page. After a wait, a coroutine may touch its form only once
 * the lifetime guard, the QPointer and, for a submit, the open state of the sheet have been
 * checked. Success closes the form; a failure unlocks it again. The number and placeholder texts
 * used for stock figures are made here as well.
 */
#include "features/inventory/presentation/production_sheets.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/inventory/data/inventory_item.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/data/production_repository.h"
#include "features/inventory/presentation/inventory_icons.h"
#include "features/inventory/presentation/inventory_texts.h"
#include "features/inventory/presentation/inventory_ui_utils.h"
#include "features/inventory/presentation/production_screen.h"
#include "features/inventory/presentation/widgets/product_picker.h"
#include "features/product/data/product_repository.h"

namespace {

QString sheetText(const char* key)
{
    return inventoryText(key);
}

// A quantity by the shared reading ("2,5" two and a half, "1.500" fifteen hundred).
std::optional<double> readNumber(const QString& text)
{
    return CurrencyFormatter::parseQuantity(text);
}

// Installs the layout shared by the sheets on the given widget, with handle and header already in
// place, and returns it for the caller to fill from the top down. The close button comes back
// through `close` unconnected, so each constructor has to wire it itself.
QVBoxLayout* sheetColumn(QWidget* sheet, const QString& title, const QString& subtitle, QToolButton** close)
{
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(8, 0, 8, 8);
    column->setSpacing(10);
    column->addWidget(new StandardSheetHandle(sheet));
    *close = makeSheetCloseButton(sheet);
    column->addWidget(new SectionHeader(title, subtitle, *close, sheet));
    return column;
}

// Finds the bottom sheet around the content and dismisses it. Content that sits in no sheet is
// left as it is, so callers need no check of their own.
void closeSheetOf(QWidget* content)
{
    if (auto* sheet = ModalBottomSheet::of(content))
        sheet->dismiss();
}

// Tells a submit that has just resumed whether its form is still in use. Content without a
// surrounding sheet counts as open, so a form hosted directly in another widget still handles its
// result; only a sheet that has finished gives false.
bool sheetStillOpen(QWidget* content)
{
    auto* sheet = ModalBottomSheet::of(content);
    return !sheet || !sheet->isFinished();
}

// The buddy has to exist already, which is why the constructors create each input before its
// label. The caller still adds the label to the layout.
QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    AppTheme::markFieldLabel(label);
    return label;
}

// The hint is only a placeholder: an untouched field reads as empty text. The "1" shown in a
// quantity or yield field therefore counts only because the code reading that field turns empty
// into 1.
QLineEdit* field(const QString& objectName, const QString& label, const QString& hint, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setAccessibleName(label);
    return edit;
}

// A button styled as a field. Its text is for display only: it starts as the prompt and becomes
// the product's name in setProduct(), while the choice itself is kept in the sheet's m_productId.
QPushButton* pickerField(const QString& objectName, const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(sheetText("prodTapToSelect"), parent);
    button->setObjectName(objectName);
    button->setAccessibleName(label);
    AppTheme::markFieldButton(button);
    return button;
}

void successBar(const QString& text)
{
    showSnackBar(QStringLiteral("✓ ") + text, SnackBarKind::Success);
}

} // namespace

// Rounds to twelve significant digits first and picks the format afterwards. The order matters:
// 2.9999999999999996 becomes 3 and then takes the whole number path to "3.0", where testing for a
// whole number first would miss it.
QString productionDecimal(double value)
{
    // Twelve digits: the hair binary sums leave (0.3 - 0.1 = 0.19999999999999998) is not shown.
    if (std::isfinite(value))
        value = QString::number(value, 'g', 12).toDouble();
    // The bound keeps the cast within qint64, since casting a double that does not fit is
    // undefined. 1500 gives "1500.0", and -0.0 loses its sign and gives "0.0".
    if (std::isfinite(value) && std::trunc(value) == value && std::abs(value) < 1e15)
        return QString::number(qint64(value)) + QStringLiteral(".0");
    // Fractions, whole numbers from 1e15 up and non-finite values end here. The shortest form that
    // reads back to the same double is used, so 12.5 stays "12.5" without trailing zeros.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A dash rather than a number, so that a stock nobody could read is not mistaken for a stock of 0.
QString productionUnknown()
{
    return QStringLiteral("–");
}

// ---- CreateOrderSheet

CreateOrderSheet::CreateOrderSheet(ProviderContainer& container, qint64 branchId, QWidget* parent)
    : QWidget(parent), m_container(container), m_branchId(branchId)
{
    setObjectName(QStringLiteral("CreateOrderSheet"));
    setAccessibleName(sheetText("prodNewOrder"));
    QToolButton* close = nullptr;
    auto* column = sheetColumn(this, sheetText("prodNewOrder"), sheetText("prodOrderSubtitle"), &close);
    connect(close, &QToolButton::clicked, this, [this] { closeSheetOf(this); });
    m_product = pickerField(QStringLiteral("orderProductField"), sheetText("prodFinishedProduct"), this);
    connect(m_product, &QPushButton::clicked, this, [this] { pickProduct(); });
    column->addWidget(fieldLabel(sheetText("prodFinishedProduct"), m_product, this));
    column->addWidget(m_product);
    m_quantity = field(QStringLiteral("orderQuantityField"), sheetText("prodQuantity"), QStringLiteral("1"), this);
    // Only a hint to on-screen keyboards. It does not restrict what can be typed or pasted, so
    // quantityOf() still has to check the text.
    m_quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(fieldLabel(sheetText("prodQuantity"), m_quantity, this));
    column->addWidget(m_quantity);
    m_quantityError = new QLabel(sheetText("prodQuantityInvalid"), this);
    m_quantityError->setObjectName(QStringLiteral("orderQuantityError"));
    m_quantityError->setStyleSheet(QStringLiteral("color: #EF4444;"));
    m_quantityError->hide();
    column->addWidget(m_quantityError);
    // textEdited fires for the user's typing but not for setText(), so filling the field from code
    // leaves a visible error in place until the next submit or keystroke.
    connect(m_quantity, &QLineEdit::textEdited, this, [this] { m_quantityError->hide(); });
    m_note = field(QStringLiteral("orderNoteField"), sheetText("prodNote"), sheetText("prodNoteHint"), this);
    column->addWidget(fieldLabel(sheetText("prodNote"), m_note, this));
    column->addWidget(m_note);
    m_confirm = new QPushButton(sheetText("invConfirm"), this);
    m_confirm->setObjectName(QStringLiteral("orderConfirmButton"));
    connect(m_confirm, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(m_confirm);
}

// The flag sits in a shared_ptr that is also handed to the guards, so a coroutine resuming later
// can learn that the sheet is gone without reading the sheet itself.
CreateOrderSheet::~CreateOrderSheet()
{
    *m_alive = false;
}

// Keeps the id for the request and shows the name on the button. Calling it again replaces the
// earlier choice.
void CreateOrderSheet::setProduct(const product::Product& product)
{
    m_productId = product.id();
    m_product->setText(product.name());
}

// Separates "nothing typed" from "typed but unusable": blank or only spaces gives 1, "2,5" gives
// 2.5, while "0", "-3" and "abc" give none, which submit() turns into the error label.
std::optional<double> CreateOrderSheet::quantityOf(const QString& text)
{
    if (text.trimmed().isEmpty())
        return 1.0;
    const std::optional<double> v = readNumber(text);
    if (!v || *v <= 0)
        return std::nullopt;
    return v;
}

// Opens the picker for finished goods and waits for the choice. Closing the picker without
// choosing leaves the product picked earlier untouched.
QCoro::Task<> CreateOrderSheet::pickProduct()
{
    // Both are set up before the wait, while the sheet certainly exists. Afterwards they are
    // locals of the coroutine and can be asked even if the sheet has been destroyed in the
    // meantime.
    QPointer<CreateOrderSheet> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    auto task = showProductPicker(m_container, this, QStringLiteral("finished_good"));
    const std::optional<product::Product> chosen = co_await std::move(task);
    if (!*guard || !self || !chosen)
        co_return;
    setProduct(*chosen);
}

// Checks the product and then the quantity, sends the order and acts on the answer. Refused input
// returns before m_busy is set, so the button stays usable after a message.
QCoro::Task<> CreateOrderSheet::submit()
{
    if (m_busy)
        co_return;
    if (!m_productId) {
        showSnackBar(sheetText("prodSelectProduct"), SnackBarKind::Error);
        co_return;
    }
    // "abc", 0 and negative quantities are refused here rather than sent.
    const std::optional<double> quantity = quantityOf(m_quantity->text());
    if (!quantity) {
        m_quantityError->show();
        m_quantity->setFocus();
        co_return;
    }
    // From here a second press returns at the top. The flag is cleared only on the failure path;
    // after a success it stays set, so a click while the sheet is closing cannot send another
    // order.
    m_busy = true;
    m_confirm->setEnabled(false);
    QPointer<CreateOrderSheet> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    // The note and branch are copied so that the key and the request are built from the same
    // values, and the branch is at hand after the wait to refresh the right list.
    const QString note = m_note->text();
    const qint64 branch = m_branchId;
    auto repo = m_container.read(productionRepositoryProvider);
    // Pressed again after a lost answer, the same order goes under the same key: made once.
    const KeyedWrite write{m_key.forBody(QJsonObject{{QStringLiteral("branch_id"), branch},
                                                     {QStringLiteral("product_id"), *m_productId},
                                                     {QStringLiteral("quantity"), *quantity},
                                                     {QStringLiteral("note"), note}})};
    // These arguments carry the same values as the body the key was made from. A field added to
    // one has to be added to the other, or the key no longer stands for what is sent. An empty
    // note is passed as none.
    auto task = repo->createProductionOrder(branch, note.isEmpty() ? std::nullopt : std::optional<QString>(note),
                                            *m_productId, *quantity, write);
    const Result<bool> result = co_await std::move(task);
    // The order of the tests matters: sheetStillOpen() follows `this`, so it may run only after
    // the guard and the QPointer have shown that the sheet exists.
    if (!*guard || !self || !sheetStillOpen(this))
        co_return;
    // Unlocks the form with everything still typed in, so that the same order can be confirmed
    // again unchanged.
    if (!result) {
        m_busy = false;
        m_confirm->setEnabled(true);
        // The order may have been made before its answer was lost: the list shows what stands.
        if (write.outcomeUnknown())
            m_container.invalidate(productionOrdersProvider(branch));
        showSnackBar(result.error(), SnackBarKind::Error);
        co_return;
    }
    // The list is marked stale before the sheet closes, and the message after closing uses only
    // fixed text, so nothing below depends on the sheet's members.
    m_container.invalidate(productionOrdersProvider(branch));
    closeSheetOf(this);
    successBar(sheetText("prodOrderCreated"));
}

// ---- CreateBOMSheet

CreateBOMSheet::CreateBOMSheet(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("CreateBOMSheet"));
    setAccessibleName(sheetText("prodBomTitle"));
    QToolButton* close = nullptr;
    auto* column = sheetColumn(this, sheetText("prodBomTitle"), sheetText("prodBomSubtitle"), &close);
    connect(close, &QToolButton::clicked, this, [this] { closeSheetOf(this); });
    m_product = pickerField(QStringLiteral("bomProductField"), sheetText("prodFinishedProduct"), this);
    connect(m_product, &QPushButton::clicked, this, [this] { pickProduct(); });
    column->addWidget(fieldLabel(sheetText("prodFinishedProduct"), m_product, this));
    column->addWidget(m_product);
    m_yield = field(QStringLiteral("bomYieldField"), sheetText("prodYield"), QStringLiteral("1"), this);
    column->addWidget(fieldLabel(sheetText("prodYield"), m_yield, this));
    column->addWidget(m_yield);
    auto* heading = new QHBoxLayout();
    auto* title = new QLabel(sheetText("prodComponents"), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    heading->addWidget(title, 1);
    m_add = new QPushButton(appIcon(AppIcon::Plus, QColor::fromRgba(AppColors::primary), 16), sheetText("prodAdd"), this);
    m_add->setObjectName(QStringLiteral("bomAddButton"));
    AppTheme::markTextButton(m_add);
    connect(m_add, &QPushButton::clicked, this, [this] { _addItem(); });
    heading->addWidget(m_add);
    column->addLayout(heading);
    // Starts empty and belongs wholly to rebuildComponents(), which clears it each time. A widget
    // added to it from elsewhere would be removed at the next rebuild.
    m_componentList = new QVBoxLayout();
    column->addLayout(m_componentList);
    column->addStretch(1);
    m_save = new QPushButton(sheetText("prodSaveBom"), this);
    m_save->setObjectName(QStringLiteral("bomSaveButton"));
    connect(m_save, &QPushButton::clicked, this, [this] { _submit(); });
    column->addWidget(m_save);
    // Has to come after m_add and m_componentList are created, because it uses both. With no
    // components yet, it puts up the empty state.
    rebuildComponents();
}

CreateBOMSheet::~CreateBOMSheet()
{
    *m_alive = false;
}

void CreateBOMSheet::setProduct(const product::Product& product)
{
    m_productId = product.id();
    m_product->setText(product.name());
}

// Entries are compared by product id, which keeps each product in the recipe at most once. A
// second pick of the same product changes nothing, not even the quantity.
bool CreateBOMSheet::addComponent(const product::Product& product)
{
    for (const QJsonValue& v : std::as_const(m_components)) {
        if (v.toObject().value(QStringLiteral("product_id")).toInteger() == product.id()) {
            showSnackBar(sheetText("prodDuplicate"), SnackBarKind::Error);
            return false;
        }
    }
    // The entry serves two purposes: the cards read it for display, and the whole array is sent as
    // it stands by _submit(). A new component starts at quantity 1.0.
    m_components.append(QJsonObject{{QStringLiteral("product_id"), product.id()},
                                    {QStringLiteral("name"), product.name()},
                                    {QStringLiteral("quantity"), 1.0}});
    rebuildComponents();
    return true;
}

// An index outside the list is ignored. Removing the last component brings the empty state back
// through the rebuild.
void CreateBOMSheet::removeComponent(int index)
{
    if (index < 0 || index >= m_components.size())
        return;
    m_components.removeAt(index);
    rebuildComponents();
}

// Throws away all cards and makes them again from m_components, so the array is the one source for
// what is shown. Each change to the array has to be followed by a call here.
void CreateBOMSheet::rebuildComponents()
{
    // takeAt() hands over the layout item but not its widget, so both have to be disposed of, and
    // the loop ends when it returns null.
    while (QLayoutItem* item = m_componentList->takeAt(0)) {
        // deleteLater() is needed because this can run inside the click of a button that lives in
        // the card being removed. Deleting that card at once would destroy the button while it is
        // still emitting its signal.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // The empty state brings its own add button, so the one in the heading appears only once there
    // is a component.
    m_add->setVisible(!m_components.isEmpty());
    if (m_components.isEmpty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("bomNoComponents"));
        auto* v = new QVBoxLayout(empty);
        v->addWidget(new QLabel(sheetText("prodNoComponents"), empty), 0, Qt::AlignHCenter);
        v->addWidget(new QLabel(sheetText("prodNoComponentsLine"), empty), 0, Qt::AlignHCenter);
        auto* add = new QPushButton(sheetText("prodAddComponent"), empty);
        add->setObjectName(QStringLiteral("bomAddComponentButton"));
        AppTheme::markSecondaryButton(add);
        connect(add, &QPushButton::clicked, this, [this] { _addItem(); });
        v->addWidget(add, 0, Qt::AlignHCenter);
        m_componentList->addWidget(empty);
        return;
    }
    for (int i = 0; i < m_components.size(); ++i) {
        const QJsonObject entry = m_components.at(i).toObject();
        const QString name = entry.value(QStringLiteral("name")).toString();
        auto* row = new QWidget();
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout();
        // An entry without a name is labelled by its product id, so that the card and the remove
        // button's accessible name still tell which component is meant.
        auto* nameLabel = new QLabel(name.isEmpty()
                                         ? sheetText("prodProductId").arg(entry.value(QStringLiteral("product_id")).toInteger())
                                         : name,
                                     row);
        nameLabel->setObjectName(QStringLiteral("bomComponentName"));
        texts->addWidget(nameLabel);
        texts->addWidget(new QLabel(
            QStringLiteral("%1 Units").arg(productionDecimal(entry.value(QStringLiteral("quantity")).toDouble())), row));
        h->addLayout(texts, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("bomRemoveComponent"));
        remove->setIcon(appIcon(AppIcon::Delete, QColor::fromRgba(InventoryColors::red), 18));
        remove->setAccessibleName(sheetText("prodRemove").arg(nameLabel->text()));
        remove->setToolTip(remove->accessibleName());
        // The captured index holds only for the present list, which is enough because every
        // removal rebuilds the cards. With A, B and C, removing B (index 1) creates a new card for
        // C that carries index 1 instead of 2.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeComponent(i); });
        h->addWidget(remove);
        auto* card = new InventoryCard(row, 12, {}, std::nullopt, this);
        card->setObjectName(QStringLiteral("bomComponentCard"));
        m_componentList->addWidget(card);
    }
}

QCoro::Task<> CreateBOMSheet::pickProduct()
{
    QPointer<CreateBOMSheet> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    auto task = showProductPicker(m_container, this, QStringLiteral("finished_good"));
    const std::optional<product::Product> chosen = co_await std::move(task);
    if (!*guard || !self || !chosen)
        co_return;
    setProduct(*chosen);
}

// Serves both add buttons. It asks the picker for raw materials, where pickProduct() asks for
// finished goods, and leaves the duplicate check to addComponent().
QCoro::Task<> CreateBOMSheet::_addItem()
{
    QPointer<CreateBOMSheet> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    auto task = showProductPicker(m_container, this, QStringLiteral("raw_material"));
    const std::optional<product::Product> chosen = co_await std::move(task);
    if (!*guard || !self || !chosen)
        co_return;
    addComponent(*chosen);
}

// Requires a product, at least one component and a usable yield, in that order, then stores the
// recipe. The first check that fails gives its message and ends the call before the form is
// locked.
QCoro::Task<> CreateBOMSheet::_submit()
{
    if (m_busy)
        co_return;
    if (!m_productId || m_components.isEmpty()) {
        showSnackBar(sheetText("prodFillAll"), SnackBarKind::Error);
        co_return;
    }
    // Empty is the default of one; a yield that does not read or is not above 0 would make a
    // production order divide by it or hand its components back.
    const std::optional<double> typedYield =
        m_yield->text().trimmed().isEmpty() ? std::optional<double>(1) : readNumber(m_yield->text());
    // Written as "not above 0" so that a NaN is refused too, since every comparison with NaN is
    // false. "0" and "-2" stop here, while "2,5" goes on as 2.5.
    if (!typedYield || !(*typedYield > 0)) {
        showSnackBar(sheetText("prodYieldPositive"), SnackBarKind::Error);
        m_yield->setFocus();
        co_return;
    }
    const double yield = *typedYield;
    m_busy = true;
    m_save->setEnabled(false);
    QPointer<CreateBOMSheet> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    auto repo = m_container.read(productionRepositoryProvider);
    // Saved again after a lost answer, the same recipe goes under the same key: stored once.
    const KeyedWrite write{m_key.forBody(QJsonObject{{QStringLiteral("product_id"), *m_productId},
                                                     {QStringLiteral("quantity"), yield},
                                                     {QStringLiteral("components"), m_components}})};
    auto task = repo->createBOM(m_components, *m_productId, yield, write);
    const Result<BillOfMaterials> result = co_await std::move(task);
    // The created recipe in the result is not used. The list is loaded anew instead, so only
    // success or failure matters below.
    if (!*guard || !self || !sheetStillOpen(this))
        co_return;
    if (!result) {
        m_busy = false;
        m_save->setEnabled(true);
        // With the outcome unknown the recipe may already be stored, so the list is refreshed
        // although the form reports an error and stays open.
        if (write.outcomeUnknown())
            m_container.invalidate(bomListProvider);
        showSnackBar(result.error(), SnackBarKind::Error);
        co_return;
    }
    m_container.invalidate(bomListProvider);
    closeSheetOf(this);
    successBar(sheetText("prodBomCreated"));
}

// ---- CreateMaterialSheet

CreateMaterialSheet::CreateMaterialSheet(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("CreateMaterialSheet"));
    setAccessibleName(sheetText("prodMaterialTitle"));
    QToolButton* close = nullptr;
    auto* column = sheetColumn(this, sheetText("prodMaterialTitle"), sheetText("prodMaterialSubtitle"), &close);
    connect(close, &QToolButton::clicked, this, [this] { closeSheetOf(this); });
    auto* types = new QHBoxLayout();
    m_raw = makeInventoryChip(sheetText("prodRawMaterial"), QStringLiteral("materialTypeRaw"), this);
    m_semi = makeInventoryChip(sheetText("prodSemiFinished"), QStringLiteral("materialTypeSemi"), this);
    connect(m_raw, &QPushButton::clicked, this, [this] { chooseType(QStringLiteral("raw_material")); });
    connect(m_semi, &QPushButton::clicked, this, [this] { chooseType(QStringLiteral("semi_finished")); });
    types->addWidget(m_raw, 1);
    types->addWidget(m_semi, 1);
    column->addLayout(types);
    m_name = field(QStringLiteral("materialNameField"), sheetText("prodMaterialName"), sheetText("prodMaterialNameHint"), this);
    column->addWidget(fieldLabel(sheetText("prodMaterialName"), m_name, this));
    column->addWidget(m_name);
    m_sku = field(QStringLiteral("materialSkuField"), sheetText("prodSku"), sheetText("prodSkuHint"), this);
    column->addWidget(fieldLabel(sheetText("prodSku"), m_sku, this));
    column->addWidget(m_sku);
    m_cost = field(QStringLiteral("materialCostField"), sheetText("prodUnitCost"), QStringLiteral("0"), this);
    column->addWidget(fieldLabel(sheetText("prodUnitCost"), m_cost, this));
    column->addWidget(m_cost);
    // Attached to the cost field only. submit() later uses the same class to refuse and read the
    // text, so typing, checking and reading have to keep to one formatter.
    AmountInputFormatter().attachWithReason(m_cost);
    m_create = new QPushButton(sheetText("prodCreateMaterial"), this);
    m_create->setObjectName(QStringLiteral("materialCreateButton"));
    connect(m_create, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(m_create);
    // Brings the chips in line with the default in m_type, which they do not show by themselves.
    // Both chips must exist by now.
    chooseType(m_type);
}

CreateMaterialSheet::~CreateMaterialSheet()
{
    *m_alive = false;
}

// Sets both chips from the type rather than trusting the click. Pressing the chip that is already
// selected therefore cannot leave both unchecked.
void CreateMaterialSheet::chooseType(const QString& type)
{
    m_type = type;
    m_raw->setChecked(type == QLatin1String("raw_material"));
    m_semi->setChecked(type == QLatin1String("semi_finished"));
}

// Checks name and cost, creates a stock-tracked product of the chosen type and announces it
// through created(). Unlike the other forms, it sends no repeat key.
QCoro::Task<> CreateMaterialSheet::submit()
{
    if (m_busy)
        co_return;
    if (m_name->text().isEmpty()) {
        showSnackBar(sheetText("prodEnterName"), SnackBarKind::Error);
        co_return;
    }
    // An amount the formatter refuses stops here with the reason as the message, before the value
    // is read further down.
    if (const QString why = AmountInputFormatter::refusal(m_cost->text()); !why.isEmpty()) {
        showSnackBar(why, SnackBarKind::Error);
        co_return;
    }
    // Without a token nothing is created. The test stands before m_busy is set, so returning here
    // leaves the button enabled.
    if (!m_container.read(authTokenProvider))
        co_return;
    m_busy = true;
    m_create->setEnabled(false);
    // A blank SKU, or one of only spaces, is replaced by the current time in milliseconds written
    // as digits, so the product does not go out without one.
    QString sku = m_sku->text().trimmed();
    if (sku.isEmpty())
        sku = QString::number(QDateTime::currentMSecsSinceEpoch());
    // When nothing can be read the cost is 0, the figure the placeholder shows.
    const double price = AmountInputFormatter::read(m_cost->text()).value_or(0);
    CreateProductOptions options;
    options.trackStock = true;
    options.productType = m_type;
    // Copied because the chips can still be pressed while the request runs. The success message
    // has to name the type that was sent, not the one selected by then.
    const QString type = m_type;
    QPointer<CreateMaterialSheet> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    auto repo = m_container.read(productRepositoryProvider);
    // The typed unit cost, held in the local named `price`, goes in as the sixth argument. The
    // third is fixed at 0.
    auto task = repo->createProduct(m_name->text(), sku, 0, std::nullopt, std::nullopt, price, options);
    const Result<product::Product> result = co_await std::move(task);
    if (!*guard || !self || !sheetStillOpen(this))
        co_return;
    if (!result) {
        m_busy = false;
        m_create->setEnabled(true);
        showSnackBar(result.error(), SnackBarKind::Error);
        co_return;
    }
    // Emitted while the sheet is still open and passed by reference to a result that belongs to
    // this coroutine. A receiver that needs the product later has to copy it.
    Q_EMIT created(*result);
    closeSheetOf(this);
    successBar(sheetText(type == QLatin1String("raw_material") ? "prodRawCreated" : "prodSemiCreated"));
}

// ---- AdjustStockDialog

AdjustStockDialog::AdjustStockDialog(ProviderContainer& container, product::Product material, qint64 branchId,
                                     std::optional<double> current, QWidget* parent)
    : QWidget(parent), m_container(container), m_material(std::move(material)), m_branchId(branchId), m_current(current)
{
    setObjectName(QStringLiteral("AdjustStockDialog"));
    setAccessibleName(sheetText("invUpdateStock"));
    QToolButton* close = nullptr;
    // Reads the member and not the constructor's parameter, which has been moved from by now.
    auto* column = sheetColumn(this, sheetText("invUpdateStock"), m_material.name(), &close);
    connect(close, &QToolButton::clicked, this, [this] { closeSheetOf(this); });
    auto* actions = new QHBoxLayout();
    // Pairs each action with the key of its label. The order here is the order of the chips on
    // screen.
    const std::pair<QString, const char*> choices[] = {
        {stock_action::add, "invActionAdd"}, {stock_action::remove, "invActionRemove"}, {stock_action::set, "invActionSet"}};
    for (const auto& [action, label] : choices) {
        auto* b = makeInventoryChip(sheetText(label), QStringLiteral("adjustAction"), this);
        // refresh() finds the active chip by this property, so it has to hold the same string that
        // chooseAction() stores in m_action.
        b->setProperty("action", action);
        // `action` refers into the local array, which is gone when the constructor returns. The
        // click handler therefore gets its own copy.
        const QString a = action;
        connect(b, &QPushButton::clicked, this, [this, a] { chooseAction(a); });
        actions->addWidget(b, 1);
        m_actions.append(b);
    }
    column->addLayout(actions);
    m_quantity = field(QStringLiteral("adjustQuantityField"), sheetText("invQuantity"), QStringLiteral("0"), this);
    m_quantity->setAlignment(Qt::AlignCenter);
    QFont qf = m_quantity->font();
    qf.setPixelSize(28);
    qf.setBold(true);
    m_quantity->setFont(qf);
    // textChanged also fires for setText(), so the projection follows changes made from code. The
    // labels refresh() writes to are created further down, so the field must not be given text
    // before they exist.
    connect(m_quantity, &QLineEdit::textChanged, this, [this] { refresh(); });
    column->addWidget(m_quantity);
    m_note = field(QStringLiteral("adjustNoteField"), sheetText("prodNoteField"), sheetText("prodNoteFieldHint"), this);
    column->addWidget(m_note);
    auto* summary = new QHBoxLayout();
    m_currentLabel = new QLabel(this);
    m_currentLabel->setObjectName(QStringLiteral("adjustCurrent"));
    summary->addWidget(m_currentLabel, 1, Qt::AlignCenter);
    summary->addWidget(new QLabel(QStringLiteral("→"), this));
    m_projected = new QLabel(this);
    m_projected->setObjectName(QStringLiteral("adjustProjected"));
    summary->addWidget(m_projected, 1, Qt::AlignCenter);
    column->addLayout(summary);
    m_confirm = new QPushButton(sheetText("invConfirm"), this);
    m_confirm->setObjectName(QStringLiteral("adjustConfirmButton"));
    connect(m_confirm, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(m_confirm);
    refresh();
}

AdjustStockDialog::~AdjustStockDialog()
{
    *m_alive = false;
}

// Keeps the typed quantity and only reads it differently, so the projection changes at once
// without new input.
void AdjustStockDialog::chooseAction(const QString& action)
{
    m_action = action;
    refresh();
}

QString AdjustStockDialog::currentText() const
{
    return m_current ? productionDecimal(*m_current) : productionUnknown();
}

// Previews the stock for the chosen action. A quantity that cannot be read counts as 0 here so
// that the label stays filled while typing; submit() refuses such text instead.
QString AdjustStockDialog::projectedText() const
{
    // Without the current figure only a "set" says where the stock will stand.
    if (!m_current && m_action != stock_action::set)
        return productionUnknown();
    // The 0 for a missing current figure can be reached only with "set", because the other actions
    // have returned above.
    return productionDecimal(
        stock_action::project(m_action, m_current.value_or(0), readNumber(m_quantity->text()).value_or(0)));
}

// Works from the same inputs as projectedText(), so a change to one belongs in the other. An
// unknown projection is not negative. The answer only chooses the label's colour; submit() does
// not consult it.
bool AdjustStockDialog::projectedIsNegative() const
{
    if (!m_current && m_action != stock_action::set)
        return false;
    const double projected =
        stock_action::project(m_action, m_current.value_or(0), readNumber(m_quantity->text()).value_or(0));
    return stock_quantity::settled(projected) < 0;
}

// Redraws everything that depends on the action and the quantity: chips, both figures and the
// colour. It only reads state, so it can be called as often as needed.
void AdjustStockDialog::refresh()
{
    for (QPushButton* b : std::as_const(m_actions))
        b->setChecked(b->property("action").toString() == m_action);
    m_currentLabel->setText(sheetText("prodCurrentCaps") + QStringLiteral("\n") + currentText());
    m_projected->setText(sheetText("prodProjectedCaps") + QStringLiteral("\n") + projectedText());
    m_projected->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;")
                                   .arg(AppTheme::colorName(projectedIsNegative() ? InventoryColors::red
                                                                                  : InventoryColors::brand)));
}

// Sends the action and the typed value, not the projected figure, so the preview plays no part in
// what is stored.
QCoro::Task<> AdjustStockDialog::submit()
{
    if (m_busy)
        co_return;
    const std::optional<double> value = readNumber(m_quantity->text());
    // Zero is accepted here, unlike in a production order, since setting a stock to 0 is a valid
    // change.
    if (!value || *value < 0) {
        showSnackBar(sheetText("invInvalidQuantity"), SnackBarKind::Error);
        co_return;
    }
    m_busy = true;
    m_confirm->setEnabled(false);
    QPointer<AdjustStockDialog> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    auto repo = m_container.read(inventoryRepositoryProvider);
    const QString note = m_note->text();
    const KeyedWrite write{m_key.forBody(QJsonObject{{QStringLiteral("branch_id"), m_branchId},
                                                     {QStringLiteral("product_id"), m_material.id()},
                                                     {QStringLiteral("action"), m_action},
                                                     {QStringLiteral("value"), *value},
                                                     {QStringLiteral("note"), note}})};
    auto task = repo->updateStock(m_action, m_branchId, m_material.id(), *value, note, write);
    const Result<bool> result = co_await std::move(task);
    if (!*guard || !self || !sheetStillOpen(this))
        co_return;
    if (!result) {
        m_busy = false;
        m_confirm->setEnabled(true);
        // The back office may have applied it before the answer was lost: show the stock as it
        // stands, and keep the sheet open so Confirm pressed again goes under the same key.
        m_container.invalidate(materialsListProvider);
        // Runs on every failure, also when the change was plainly refused, so listeners should
        // take it as a reason to read the stock again and not as proof of a change.
        Q_EMIT adjusted();
        // A definite refusal closes the sheet, and the message below still appears because the
        // result belongs to the coroutine. With the outcome unknown, the typed values stay for the
        // repeat.
        if (!write.outcomeUnknown())
            closeSheetOf(this);
        showSnackBar(result.error(), SnackBarKind::Error);
        co_return;
    }
    m_container.invalidate(materialsListProvider);
    Q_EMIT adjusted();
    closeSheetOf(this);
    showSnackBar(sheetText("invStockUpdated"), SnackBarKind::Success);
}
