/*
 * A dialog for finding one product by search text, category and product type, with a coroutine
 * that shows it and returns the choice. Each filter control writes its field and calls refresh,
 * which loads the first page anew. Scrolling makes the model emit moreWanted, and the picker
 * answers with the next page of the same query. m_generation ties every product answer to the
 * query that asked for it, so late ones are dropped. After each repository await the code checks
 * that the dialog and container still live before it touches a member.
 */
#include "features/inventory/presentation/widgets/product_picker.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/providers/provider_container.h"
#include "core/utils/currency_formatter.h"
#include "core/services/network_image_cache.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "features/auth/providers/auth_providers.h"
#include "features/inventory/data/inventory_item.h"
#include "features/inventory/presentation/inventory_icons.h"
#include "features/inventory/presentation/inventory_texts.h"
#include "features/inventory/presentation/inventory_ui_utils.h"
#include "features/product/data/category_repository.h"
#include "features/product/data/product_repository.h"
#include "features/product/models/category.h"
#include "l10n/app_localizations.h"

namespace {

// Builds a strip that scrolls sideways and returns its scroll area; the inner layout comes back
// through `layout`. That layout ends in a stretch which must stay last, so callers insert chips at
// count() - 1 to keep them packed to the left.
QWidget* sidewaysRow(QWidget* parent, QHBoxLayout** layout, const QString& objectName)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Room for the chips and, when they overflow, the scroll bar under them.
    scroll->setFixedHeight(44 + scroll->horizontalScrollBar()->sizeHint().height());
    auto* inner = new QWidget(scroll);
    inner->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    row->addStretch(1);
    scroll->setWidget(inner);
    *layout = row;
    return scroll;
}

} // namespace

// ---- ProductPickerModel

int ProductPickerModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows, and a product has no children.
    return parent.isValid() ? 0 : int(m_products.size());
}

// Cuts the fraction instead of rounding it, so 12.99 is formatted as 12.
QString ProductPickerModel::priceText(double price)
{
    return CurrencyFormatter::format(std::trunc(price));
}

QString ProductPickerModel::stockText(double quantity)
{
    return inventoryText("invUnits").arg(stock_quantity::wholeUnits(quantity));
}

// Serves both the standard roles and the ones the delegate paints from. The two stock roles give
// an invalid QVariant for a product without a stock quantity, which the delegate takes as "draw no
// pill"; a quantity of 0 is still a value and gets one.
QVariant ProductPickerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_products.size())
        return {};
    const product::Product& p = m_products.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
    case Qt::ToolTipRole:  // the row elides a long name
        return p.name();
    case Qt::AccessibleTextRole:
        return p.name() + QStringLiteral(", SKU: ") + p.sku() + QStringLiteral(", ") + priceText(p.price());
    case SkuRole:
        return QStringLiteral("SKU: ") + p.sku();
    case PriceTextRole:
        return priceText(p.price());
    case StockTextRole:
        return p.stockQuantity() ? QVariant(stockText(*p.stockQuantity())) : QVariant();
    case StockLowRole:
        // The limit itself is not low: a settled quantity of 4 gives true, 5 gives false.
        return p.stockQuantity() ? QVariant(stock_quantity::settled(*p.stockQuantity()) < 5) : QVariant();
    case ImageUrlRole:
        return p.imageUrl().value_or(QString());
    default:
        return {};
    }
}

// Replaces the whole list for a new query. The flags are set before endResetModel because views
// may call canFetchMore while handling the reset. Clearing m_fetching lets the new list ask for
// pages even if a page of the old one is still on its way.
void ProductPickerModel::setProducts(QList<product::Product> products, bool complete)
{
    beginResetModel();
    m_products = std::move(products);
    m_complete = complete;
    m_fetching = false;
    endResetModel();
}

void ProductPickerModel::appendProducts(QList<product::Product> products, bool complete)
{
    // Views ask for more from inside the insertion signals: the state is final before them.
    m_complete = complete;
    // An empty page must skip the insertion, since its last row would come before its first. It
    // can still change m_complete and so end the paging.
    if (!products.isEmpty()) {
        // The row range is inclusive: 20 products added to 50 take rows 50 to 69. It has to be
        // announced before the list changes.
        beginInsertRows({}, int(m_products.size()), int(m_products.size() + products.size() - 1));
        m_products.append(std::move(products));
        endInsertRows();
    }
    // Cleared only after the insertion signals, so a view that calls fetchMore from inside them is
    // refused and no second request starts in the middle of this one.
    m_fetching = false;
}

// An empty model never asks for more, because the next page is requested by the last product's id.
// The first page therefore has to come through setProducts.
bool ProductPickerModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_complete && !m_fetching && !m_products.isEmpty();
}

// Only sends the request; the products arrive later through appendProducts. The flag is raised
// before the signal so that repeated calls from the view while scrolling do not ask for the same
// page twice.
void ProductPickerModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    m_fetching = true;
    Q_EMIT moreWanted(m_products.last().id());
}

// ---- ProductPickerDelegate

ProductPickerDelegate::ProductPickerDelegate(std::shared_ptr<NetworkImageCache> images, QObject* parent)
    : QStyledItemDelegate(parent), m_images(std::move(images))
{
    // paint looks up the picture's state each time it runs, so a finished picture needs only a
    // repaint request to the parent widget. Without a cache nothing is connected and each row
    // shows the box icon.
    if (m_images) {
        connect(m_images.get(), &NetworkImageCache::finished, this, [this] {
            if (auto* view = qobject_cast<QWidget*>(this->parent()))
                view->update();
        });
    }
}

QSize ProductPickerDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // No width of its own: the list stretches each row to the viewport, so no sideways scroll bar.
    Q_UNUSED(option);
    // The height includes the gap between cards, which paint takes off the bottom of the row
    // again; the two must agree.
    return QSize(0, kRowHeight + kGap);
}

// Draws one card from the model's roles. The price and stock column is measured before the name,
// because the name and SKU get only the width left between the picture and that column.
void ProductPickerDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(1, 0, -1, -kGap);
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool focused = option.state & QStyle::State_HasFocus;
    p->setPen(Qt::NoPen);
    // A faint shadow 3 px lower, painted first so that the card covers all but its lower edge.
    p->setBrush(QColor(0, 0, 0, 8));
    p->drawRoundedRect(QRectF(card).translated(0, 3), InventoryCard::kRadius, InventoryCard::kRadius);
    p->setPen(QPen(focused ? QColor::fromRgba(AppColors::primary) : QColor::fromRgba(InventoryColors::lightGrey),
                   focused ? 2 : 1));
    p->setBrush(hovered ? QColor(0xF9, 0xFA, 0xFB) : QColor(Qt::white));
    // The half pixel inset puts a 1 px pen on whole pixels; with antialiasing it would otherwise
    // blur over two.
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), InventoryCard::kRadius, InventoryCard::kRadius);

    // Picture: the product's image cropped to fill, else a box on light grey.
    const QRect pic(card.left() + 12, card.top() + (card.height() - 56) / 2, 56, 56);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(pic), 16, 16);
    const QString url = index.data(ProductPickerModel::ImageUrlRole).toString();
    // A missing cache or an empty address counts as None, and any state but Ready falls through to
    // the box icon.
    const auto state = (m_images && !url.isEmpty()) ? m_images->state(url) : NetworkImageCache::State::None;
    if (state == NetworkImageCache::State::Ready) {
        const QImage image = m_images->image(url);
        p->save();
        p->setClipPath(clip);
        // Scaled to cover the square and centred on it, with the clip cutting the excess. A 200 x
        // 100 picture becomes 112 x 56 and loses about 28 px on each side.
        const QSize scaled = image.size().scaled(pic.size(), Qt::KeepAspectRatioByExpanding);
        p->drawImage(QRect(pic.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled), image);
        p->restore();
    } else {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0xF3, 0xF4, 0xF6));
        p->drawPath(clip);
        p->drawPixmap(QRect(pic.center() - QPoint(14, 14), QSize(28, 28)),
                      inventoryIconPixmap(InventoryIcon::Box, QColor::fromRgba(AppColors::hint), 28));
    }

    // Price and stock at the end.
    QFont priceFont = option.font;
    priceFont.setPixelSize(15);
    priceFont.setBold(true);
    const QString price = index.data(ProductPickerModel::PriceTextRole).toString();
    const int priceW = QFontMetrics(priceFont).horizontalAdvance(price) + 4;
    const QVariant stock = index.data(ProductPickerModel::StockTextRole);
    QFont stockFont = option.font;
    stockFont.setPixelSize(11);
    stockFont.setBold(true);
    // The 12 px are 6 px of padding on either side of the pill's text. Width 0 without stock
    // leaves the price alone to set the width of the column.
    const int stockW = stock.isValid() ? QFontMetrics(stockFont).horizontalAdvance(stock.toString()) + 12 : 0;
    const int endW = qMax(priceW, stockW);
    const int endRight = card.right() - 14;
    // With stock the price sits near the top to leave room for the pill under it; without stock it
    // is centred in the card's height.
    const QRect priceRect(endRight - priceW, card.top() + (stock.isValid() ? 16 : (card.height() - 22) / 2), priceW, 22);
    p->setFont(priceFont);
    p->setPen(QColor::fromRgba(AppColors::primary));
    p->drawText(priceRect, Qt::AlignRight | Qt::AlignVCenter, price);
    if (stock.isValid()) {
        const QColor c = QColor::fromRgba(index.data(ProductPickerModel::StockLowRole).toBool() ? InventoryColors::red
                                                                                                 : InventoryColors::green);
        const QRect pill(endRight - stockW, priceRect.bottom() + 6, stockW, 18);
        QColor tint = c;
        tint.setAlphaF(0.1);
        p->setPen(Qt::NoPen);
        p->setBrush(tint);
        p->drawRoundedRect(QRectF(pill), 6, 6);
        p->setFont(stockFont);
        p->setPen(c);
        p->drawText(pill, Qt::AlignCenter, stock.toString());
    }

    // Name and SKU.
    const int textLeft = pic.right() + 14;
    // Stops 12 px short of the wider of price and pill, so neither the name nor the SKU can run
    // into them.
    const int textRight = endRight - endW - 12;
    QFont nameFont = option.font;
    nameFont.setPixelSize(16);
    nameFont.setBold(true);
    p->setFont(nameFont);
    p->setPen(QColor::fromRgba(AppColors::textPrimary));
    // The width is held at 0 or more, since a very narrow list could leave less than nothing
    // between the picture and the price.
    const QRect nameRect(textLeft, card.top() + 18, qMax(0, textRight - textLeft), 22);
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(nameFont).elidedText(index.data(ProductPickerModel::NameRole).toString(), Qt::ElideRight,
                                                  nameRect.width()));
    QFont skuFont = option.font;
    skuFont.setPixelSize(12);
    p->setFont(skuFont);
    p->setPen(QColor::fromRgba(InventoryColors::midGrey));
    const QRect skuRect(textLeft, nameRect.bottom() + 4, nameRect.width(), 18);
    p->drawText(skuRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(skuFont).elidedText(index.data(ProductPickerModel::SkuRole).toString(), Qt::ElideRight,
                                                 skuRect.width()));
    p->restore();
}

// ---- ProductPicker

ProductPicker::ProductPicker(ProviderContainer& container, std::optional<QString> productTypeFilter, QWidget* parent)
    : QDialog(parent), m_container(container), m_typeFilter(std::move(productTypeFilter)), m_productType(m_typeFilter)
{
    setObjectName(QStringLiteral("ProductPicker"));
    setWindowTitle(inventoryText("invPickerTitle"));
    setAccessibleName(inventoryText("invPickerTitle"));
    setMaximumSize(500, 700);
    resize(500, 640);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Has to come before listen and refresh, which reach the model, the chip rows and the stack
    // built here.
    buildView();
    // A new sign-in (or sign-out) asks again with the new token.
    m_container.listen(authTokenProvider, this, [this] {
        // Categories are otherwise asked for only once, so the flag must be cleared for refresh to
        // load them again under the new token.
        m_categoriesAsked = false;
        refresh();
    });
    refresh();
    // Runs once control is back in the event loop, after the constructor has finished. The timer's
    // context and the QPointer both cover a field that is gone by then.
    QTimer::singleShot(0, m_searchField, [field = QPointer<QLineEdit>(m_searchField)] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

// The flag is shared with the guards of suspended coroutines. Lowering it here tells them, when
// they resume, not to touch this dialog.
ProductPicker::~ProductPicker()
{
    *m_alive = false;
}

void ProductPicker::buildView()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(12);

    auto* close = makeSheetCloseButton(this);
    close->setObjectName(QStringLiteral("pickerCloseButton"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    column->addWidget(new SectionHeader(inventoryText("invPickerTitle"), inventoryText("invPickerSubtitle"), close, this));

    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("pickerSearchField"));
    m_searchField->setPlaceholderText(inventoryText("invSearchHint"));
    m_searchField->setAccessibleName(inventoryText("invSearchHint"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->addAction(appIcon(AppIcon::Search, QColor::fromRgba(AppColors::primary), 18), QLineEdit::LeadingPosition);
    // Each change of the text starts a query at once, without a delay; the generation check in
    // loadProducts keeps slower, older answers from replacing newer ones.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_search = text;
        refresh();
    });
    column->addWidget(m_searchField);

    // A type fixed by the caller leaves this row out, so the user cannot change it; typeChips
    // allows for the missing row.
    if (!m_typeFilter) {
        QHBoxLayout* typeLayout = nullptr;
        m_typeRow = sidewaysRow(this, &typeLayout, QStringLiteral("pickerTypeChips"));
        // Each pair is a label key and the word put into the filter. The empty word of the first
        // chip stands for no type filter and becomes nullopt on a click.
        const std::pair<const char*, const char*> types[] = {
            {"invTypeAllTypes", ""}, {"invTypeFinished", "finished_good"}, {"invTypeRaw", "raw_material"},
            {"invTypeSemi", "semi_finished"}};
        for (const auto& [label, type] : types) {
            auto* chip = makeInventoryChip(inventoryText(label), QStringLiteral("pickerTypeChip"), m_typeRow);
            const QString word = QString::fromLatin1(type);
            chip->setProperty("productType", word);
            connect(chip, &QPushButton::clicked, this, [this, word] {
                chooseProductType(word.isEmpty() ? std::nullopt : std::optional<QString>(word));
            });
            typeLayout->insertWidget(typeLayout->count() - 1, chip);
        }
        column->addWidget(m_typeRow);
    }

    m_categoryRow = sidewaysRow(this, &m_categoryLayout, QStringLiteral("pickerCategoryChips"));
    // Stays hidden until loadCategories has an answer to show.
    m_categoryRow->hide();
    column->addWidget(m_categoryRow);

    // The order in which pages are added below is their index, and both listState and setListState
    // rely on it. A new page has to be added to all three in the same place.
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("pickerListArea"));
    // 0: nothing asked (no token)
    m_stack->addWidget(new QWidget(m_stack));
    // 1: loading
    auto* loading = new QWidget(m_stack);
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* bar = new QProgressBar(loading);
    bar->setObjectName(QStringLiteral("pickerProgress"));
    // Equal limits of 0 make Qt show a busy bar with no percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    bar->setAccessibleName(inventoryText("invLoading"));
    bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }").arg(AppTheme::colorName(AppColors::primary)));
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(bar, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_stack->addWidget(loading);
    // 2: error
    m_error = new QLabel(m_stack);
    m_error->setObjectName(QStringLiteral("pickerError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_stack->addWidget(m_error);
    // 3: empty
    auto* empty = new QWidget(m_stack);
    empty->setObjectName(QStringLiteral("pickerEmpty"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* circle = new QLabel(empty);
    circle->setFixedSize(96, 96);
    circle->setAlignment(Qt::AlignCenter);
    circle->setPixmap(inventoryIconPixmap(InventoryIcon::Box, QColor::fromRgba(AppColors::hint), 48));
    circle->setStyleSheet(QStringLiteral("background: #F3F4F6; border-radius: 48px;"));
    emptyColumn->addWidget(circle, 0, Qt::AlignHCenter);
    auto* emptyText = new QLabel(inventoryText("invNoProducts"), empty);
    emptyText->setObjectName(QStringLiteral("pickerEmptyText"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);
    // 4: list
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("pickerList"));
    m_list->setAccessibleName(inventoryText("invPickerTitle"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without mouse tracking and hover the rows would not follow the pointer, and the delegate's
    // hover colour depends on that.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_model = new ProductPickerModel(this);
    connect(m_model, &ProductPickerModel::moreWanted, this, [this](qint64 afterId) { loadMoreProducts(afterId); });
    m_list->setModel(m_model);
    // The list is passed as the delegate's parent because the delegate sends its repaint requests
    // there.
    m_list->setItemDelegate(new ProductPickerDelegate(m_container.read(networkImageCacheProvider), m_list));
    // Shared by mouse clicks and by activation, such as the Enter key. The row is checked against
    // the current products before it is used.
    auto pick = [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < m_model->products().size())
            choose(m_model->products().at(index.row()));
    };
    connect(m_list, &QListView::clicked, this, pick);
    connect(m_list, &QListView::activated, this, pick);
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);
    // Marks the chips that match the starting filter; with no type given that is the chip for all
    // types.
    syncChipStates();
}

// Sorted by the number each chip got on creation, so the result follows the order on screen and
// not that of the object tree.
QList<QAbstractButton*> ProductPicker::categoryChips() const
{
    QList<QAbstractButton*> out;
    for (auto* b : m_categoryRow->findChildren<QAbstractButton*>(QStringLiteral("pickerCategoryChip")))
        out.append(b);
    std::sort(out.begin(), out.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->property("order").toInt() < b->property("order").toInt();
    });
    return out;
}

QList<QAbstractButton*> ProductPicker::typeChips() const
{
    if (!m_typeRow)
        return {};
    return m_typeRow->findChildren<QAbstractButton*>(QStringLiteral("pickerTypeChip"));
}

// The inverse of setListState: turns the visible page's index back into its name, with an empty
// name for the blank page.
QString ProductPicker::listState() const
{
    switch (m_stack->currentIndex()) {
    case 1: return QStringLiteral("loading");
    case 2: return QStringLiteral("error");
    case 3: return QStringLiteral("empty");
    case 4: return QStringLiteral("list");
    default: return QString();
    }
}

QString ProductPicker::errorText() const
{
    return m_error->text();
}

// nullopt means all categories. The chips are set from the stored filter before the query starts,
// so they show the choice without waiting for the answer.
void ProductPicker::chooseCategory(std::optional<qint64> categoryId)
{
    m_categoryId = categoryId;
    syncChipStates();
    refresh();
}

void ProductPicker::chooseProductType(std::optional<QString> productType)
{
    m_productType = std::move(productType);
    syncChipStates();
    refresh();
}

// The product is stored before accept, because whoever waits for the dialog reads it through
// chosenProduct once the dialog has ended.
void ProductPicker::choose(const product::Product& product)
{
    m_chosen = product;
    accept();
}

// Derives each chip's checked state from the filter fields, so the fields stay the one source and
// a click cannot leave the two apart. A chip with no type word or no category id is the "all" chip
// and is checked when that filter is unset.
void ProductPicker::syncChipStates()
{
    for (QAbstractButton* chip : typeChips()) {
        const QString word = chip->property("productType").toString();
        chip->setChecked(word.isEmpty() ? !m_productType.has_value() : m_productType == word);
    }
    for (QAbstractButton* chip : categoryChips()) {
        const QVariant id = chip->property("categoryId");
        chip->setChecked(id.isNull() ? !m_categoryId.has_value() : m_categoryId == id.toLongLong());
    }
}

void ProductPicker::setListState(const QString& state)
{
    static const QStringList states{QString(), QStringLiteral("loading"), QStringLiteral("error"), QStringLiteral("empty"),
                                    QStringLiteral("list")};
    // A name that is not in the list gives index -1, which is raised to 0, the blank page.
    m_stack->setCurrentIndex(int(qMax<qsizetype>(0, states.indexOf(state))));
}

// The common entry for every filter change and token change. Signed out, it also raises the
// generation, so that product answers still on their way cannot fill the list that was just
// cleared.
void ProductPicker::refresh()
{
    const bool signedIn = m_container.read(authTokenProvider).has_value();
    if (!signedIn) {
        // Nothing is asked without a token: no chips, an empty list area.
        ++m_generation;
        // Makes the first query after the next sign-in show the loading page again.
        m_hasAnswer = false;
        m_model->setProducts({});
        showCategories({});
        m_categoryRow->hide();
        setListState(QString());
        return;
    }
    if (!m_categoriesAsked) {
        // Set before the request, so that typing while the categories load does not ask for them
        // again. It stays set after a failure too, until the token changes.
        m_categoriesAsked = true;
        loadCategories();
    }
    loadProducts();
}

QCoro::Task<> ProductPicker::loadCategories()
{
    auto self = QPointer<ProductPicker>(this);
    // Taken before the await, while the members are still valid. It joins the dialog's flag and
    // the container's, as either may go while the request runs.
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    auto repo = m_container.read(categoryRepositoryProvider);
    auto task = repo->getCategories(std::nullopt);
    const Result<QList<product::Category>> categories = co_await std::move(task);
    if (!*guard || !self)
        co_return;
    // A failure shows no chips; the products still show.
    showCategories(categories ? *categories : QList<product::Category>{});
    // Needed as well as the empty list, because showCategories still adds the "all" chip after a
    // failure; hiding the row keeps that lone chip from view.
    m_categoryRow->setVisible(bool(categories));
    Q_EMIT categoriesShown();
}

// Rebuilds the category chips from scratch: an "all" chip first, then one per category in the
// given order. It is also called with an empty list to clear the row on sign-out.
void ProductPicker::showCategories(const QList<product::Category>& categories)
{
    // Stops at one item, the trailing stretch. takeAt hands over the layout item but not its chip,
    // so the two are released separately, the chip once the event loop runs again.
    while (m_categoryLayout->count() > 1) {
        QLayoutItem* item = m_categoryLayout->takeAt(0);
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // Signed out, not even the "all" chip is put back.
    if (!m_container.read(authTokenProvider).has_value())
        return;
    QWidget* inner = m_categoryLayout->parentWidget();
    int order = 0;
    auto add = [&](const QString& label, std::optional<qint64> id) {
        auto* chip = makeInventoryChip(label, QStringLiteral("pickerCategoryChip"), inner);
        // The invalid value marks the "all" chip; syncChipStates reads it as null and compares it
        // with an unset category.
        chip->setProperty("categoryId", id ? QVariant(*id) : QVariant());
        chip->setProperty("order", order++);
        connect(chip, &QPushButton::clicked, this, [this, id] { chooseCategory(id); });
        m_categoryLayout->insertWidget(m_categoryLayout->count() - 1, chip);
    };
    add(inventoryText("invAll"), std::nullopt);
    for (const product::Category& c : categories)
        add(c.name(), c.id());
    // The new chips know nothing of a category chosen earlier, so their state is taken from
    // m_categoryId.
    syncChipStates();
}

// Loads the first page of the current filter under a new generation number. If typing starts
// queries 5 and 6, the answer to 5 finds m_generation at 6 and is dropped, whichever of the two
// arrives first.
QCoro::Task<> ProductPicker::loadProducts()
{
    const int generation = ++m_generation;
    // The loading page appears only until the first answer. Later queries leave the previous list
    // or message in place until theirs arrives, which avoids a flicker on each key.
    if (!m_hasAnswer)
        setListState(QStringLiteral("loading"));
    auto self = QPointer<ProductPicker>(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    const ProductFilter filter = pickerFilter();
    auto repo = m_container.read(productRepositoryProvider);
    auto task = repo->getProductsPage(filter, std::nullopt, ProductPickerModel::kFirstPageSize);
    Result<ProductPage> page = co_await std::move(task);
    // Only the newest query's answer is shown.
    if (!*guard || !self || generation != m_generation)
        co_return;
    // An error counts as an answer too, so the next query keeps the message on screen instead of
    // going back to the loading page.
    m_hasAnswer = true;
    if (!page) {
        m_error->setText(page.error());
        // Only the visible page changes here; the model keeps the products of the last good
        // answer.
        setListState(QStringLiteral("error"));
        Q_EMIT productsShown();
        co_return;
    }
    // The page is complete when nothing follows it; the model then stops asking for more.
    m_model->setProducts(std::move(page->products), page->complete);
    setListState(m_model->rowCount() == 0 ? QStringLiteral("empty") : QStringLiteral("list"));
    Q_EMIT productsShown();
}

// Used for the first page and the later ones alike, so that both describe the same query and the
// pages fit together.
ProductFilter ProductPicker::pickerFilter() const
{
    ProductFilter filter;
    filter.search = m_search;
    filter.categoryId = m_categoryId;
    filter.productType = m_productType;
    // Only products whose stock is counted are offered.
    filter.trackedOnly = true;
    return filter;
}

// Continues the current query after the product with the given id. It reads the generation without
// raising it, since this is no new query. If a filter changes meanwhile, loadProducts raises the
// number and this page is dropped instead of being added to a list it does not belong to.
QCoro::Task<> ProductPicker::loadMoreProducts(qint64 afterId)
{
    const int generation = m_generation;
    auto self = QPointer<ProductPicker>(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    const ProductFilter filter = pickerFilter();
    auto repo = m_container.read(productRepositoryProvider);
    auto task = repo->getProductsPage(filter, afterId, ProductPickerModel::kPageSize);
    Result<ProductPage> page = co_await std::move(task);
    if (!*guard || !self || generation != m_generation)
        co_return;
    if (!page) {
        // The rows already loaded stay on screen and no error page replaces them; only the model
        // is told.
        m_model->pageFailed();
        co_return;
    }
    m_model->appendProducts(std::move(page->products), page->complete);
}

// Shows the picker and resolves to the chosen product, or to nullopt when it ends without one.
QCoro::Task<std::optional<product::Product>> showProductPicker(ProviderContainer& container, QWidget* parent,
                                                               std::optional<QString> productTypeFilter)
{
    auto* picker = new ProductPicker(container, std::move(productTypeFilter), parent);
    auto task = showDialog(picker, [](ProductPicker& p) { return p.chosenProduct(); });
    const std::optional<std::optional<product::Product>> out = co_await std::move(task);
    std::optional<product::Product> result;
    // Two levels are unwrapped: the outer optional is the dialog's result, the inner one the
    // product it held. If either is empty, the caller gets the same nullopt.
    if (out && *out)
        result = **out;
    co_return result;
}
