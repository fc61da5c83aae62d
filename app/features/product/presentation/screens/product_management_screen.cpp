/*
 * Runs the product list page: filters, a card list, selection for bulk price changes, a
 * per-product menu and a panel of changes the server refused. Filter providers feed applyFilters,
 * which hands the whole filter to ProductListModel; the model's signals lead to refreshView, which
 * picks the body page. Actions work from product ids and read the product again through productOf
 * before acting. After a write, the list provider is invalidated and the model reloaded. Much of
 * this is coroutine work, so a QPointer to the screen is checked after a wait before members are
 * used.
 */
#include "features/product/presentation/screens/product_management_screen.h"

#include <QDialog>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/database/app_database.h"
#include "core/services/document_print_service.h"
#include "core/services/network_image_cache.h"
#include "core/session/session_access.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/presentation/serial_batch_guide.h"
#include "features/product/data/product_list_query.h"
#include "features/product/presentation/catalogue_texts.h"
#include "features/product/presentation/dialogs/barcode_label_dialog.h"
#include "features/product/presentation/dialogs/change_price_dialog.h"
#include "features/product/presentation/dialogs/import_products_dialog.h"
#include "features/product/presentation/models/product_list_model.h"
#include "features/product/presentation/screens/add_product_screen.h"
#include "features/product/presentation/screens/price_change_history_screen.h"
#include "features/product/presentation/widgets/catalogue_form.h"
#include "features/product/presentation/widgets/product_card_view.h"
#include "features/product/presentation/widgets/product_filters_widget.h"
#include "features/product/providers/product_filter_providers.h"
#include "features/product/providers/product_sync_provider.h"
#include "features/product/providers/product_view_mode_provider.h"
#include "features/product/providers/upload_refusal_provider.h"
#include "features/product/services/barcode_labels.h"

namespace {

// The name is set as the accessible name in either case, because an icon-only button has no text
// for a screen reader; the flag only decides whether it is a tooltip too.
QToolButton* productBarButton(QWidget* parent, const QIcon& icon, const QString& name, bool tooltip, const char* objectName)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(objectName));
    b->setIcon(icon);
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setAccessibleName(name);
    if (tooltip)
        b->setToolTip(name);
    return b;
}

// The delete question; "Hapus" runs `onDelete` with the dialog still open, and the dialog stays
// open while it answers false (no token).
class DeleteProductDialog : public QDialog {
public:
    // Wires only the cancel button. What a click on the delete button does, and when the dialog
    // then closes, is up to the code that opens it.
    DeleteProductDialog(const QString& name, QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("deleteProductDialog"));
        setWindowTitle(catText("catDeleteProduct"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 16);
        auto* head = new QHBoxLayout();
        auto* icon = new QLabel(this);
        icon->setPixmap(appIconPixmap(AppIcon::Warning, QColor(AppColors::error), 28));
        head->addWidget(icon);
        auto* title = new QLabel(catText("catDeleteProduct"), this);
        QFont f = title->font();
        f.setPixelSize(18);
        f.setBold(true);
        title->setFont(f);
        head->addWidget(title, 1);
        column->addLayout(head);
        auto* text = new QLabel(catText("catDeleteProductAsk").arg(name), this);
        text->setWordWrap(true);
        text->setMinimumWidth(320);
        column->addWidget(text);
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        auto* cancel = new QPushButton(catText("catCancel"), this);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        confirm = new QPushButton(catText("catDelete"), this);
        confirm->setObjectName(QStringLiteral("confirmDeleteButton"));
        // With auto-default off, QDialog doesn't choose this button as the one that Enter presses.
        confirm->setAutoDefault(false);
        confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; padding: 8px 16px; }")
                                   .arg(QColor(AppColors::error).name()));
        row->addWidget(cancel);
        row->addWidget(confirm);
        column->addLayout(row);
    }
    // Public so the opener can attach its own handler; the button is a child of the dialog and
    // goes with it.
    QPushButton* confirm = nullptr;
};

} // namespace

// Builds the page from top to bottom, then connects the model, the refusals and the filter
// providers, and last sets the first state. The closing calls need the model, both bars and the
// stack to exist, so they have to stay at the end.
ProductManagementScreen::ProductManagementScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_containerAlive(container.aliveFlag())
{
    setObjectName(QStringLiteral("ProductManagementScreen"));
    setWindowTitle(catText("catProductsTitle"));
    // Watching starts the price-update listener when nothing else has.
    (void)m_container.read(productSyncProvider);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // App bar outside selection mode.
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("productAppBar"));
    auto* bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(16, 8, 12, 8);
    auto* title = new QLabel(catText("catProductsTitle"), m_appBar);
    title->setObjectName(QStringLiteral("pageTitle"));
    // The selection bar's title reuses this font, so the heading looks the same when the bars
    // change places.
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    bar->addWidget(title, 1);
    const QColor iconColor(AppColors::textPrimary);
    auto* guide = productBarButton(m_appBar, appIcon(AppIcon::Help, iconColor), catText("catTrackingGuide"), true, "guideButton");
    connect(guide, &QToolButton::clicked, this, [this] { showSerialBatchGuide(this); });
    bar->addWidget(guide);
    auto* pos = new QPushButton(appIcon(AppIcon::Till, QColor(AppColors::primary), 20), QStringLiteral("POS"), m_appBar);
    pos->setObjectName(QStringLiteral("posModeButton"));
    AppTheme::markTextButton(pos);
    // Only the view mode provider is set; this screen doesn't navigate by itself.
    connect(pos, &QPushButton::clicked, this, [this] { setState(m_container, productViewModeProvider, ProductViewMode::pos); });
    bar->addWidget(pos);
    auto* history = productBarButton(m_appBar, appIcon(AppIcon::History, iconColor), catText("catPriceHistory"), true, "historyButton");
    // The new page is created only once a navigator is found; otherwise it would be left without
    // an owner.
    connect(history, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->push(new PriceChangeHistoryScreen(m_container));
    });
    bar->addWidget(history);
    auto* import = productBarButton(m_appBar, appIcon(AppIcon::Upload, iconColor), catText("catImportExcel"), true,
                                    "importButton");
    connect(import, &QToolButton::clicked, this, [this] { _showImportDialog(); });
    bar->addWidget(import);
    auto* add = productBarButton(m_appBar, appIcon(AppIcon::Plus, iconColor), catText("catAddProduct"), false, "addProductButton");
    connect(add, &QToolButton::clicked, this, [this] { openEditor(std::nullopt); });
    bar->addWidget(add);
    column->addWidget(m_appBar);

    // App bar in selection mode.
    m_selectionBar = new QWidget(this);
    m_selectionBar->setObjectName(QStringLiteral("selectionAppBar"));
    m_selectionBar->setAttribute(Qt::WA_StyledBackground, true);
    QColor tint(AppColors::primary);
    tint.setAlphaF(0.1);
    // The name is written with its alpha part; the plain "#RRGGBB" form would lose the
    // transparency and paint the bar in solid colour.
    m_selectionBar->setStyleSheet(QStringLiteral("#selectionAppBar { background: %1; }").arg(tint.name(QColor::HexArgb)));
    auto* sel = new QHBoxLayout(m_selectionBar);
    sel->setContentsMargins(8, 8, 12, 8);
    auto* close = productBarButton(m_selectionBar, appIcon(AppIcon::Close, iconColor), catText("catClearSelection"), true,
                                   "clearSelectionButton");
    connect(close, &QToolButton::clicked, this, [this] { _clearSelection(); });
    sel->addWidget(close);
    m_selectionTitle = new QLabel(m_selectionBar);
    m_selectionTitle->setObjectName(QStringLiteral("selectionTitle"));
    m_selectionTitle->setFont(tf);
    sel->addWidget(m_selectionTitle, 1);
    auto* change = new QPushButton(appIcon(AppIcon::PriceChange, QColor(AppColors::primary), 20),
                                   catText("catChangePrice"), m_selectionBar);
    change->setObjectName(QStringLiteral("bulkChangePriceButton"));
    AppTheme::markTextButton(change);
    connect(change, &QPushButton::clicked, this, [this] { _changeSelectedPrices(); });
    sel->addWidget(change);
    column->addWidget(m_selectionBar);

    // Filters.
    m_filters = new ProductFiltersWidget(m_container, this);
    // The filter widget only asks to be toggled. The open or closed state is kept here and handed
    // back to it.
    connect(m_filters, &ProductFiltersWidget::toggleRequested, this, [this] {
        m_expanded = !m_expanded;
        m_filters->setExpanded(m_expanded);
    });
    connect(m_filters, &ProductFiltersWidget::resetRequested, m_filters, &ProductFiltersWidget::resetAll);
    column->addWidget(m_filters);

    // Changes the server refused: the till holds the server's copy (or, for a product made here,
    // the refused one) until the owner edits and sends the change again or drops it.
    m_refusedPanel = new QFrame(this);
    m_refusedPanel->setObjectName(QStringLiteral("refusedChangesPanel"));
    m_refusedPanel->setAccessibleName(catText("catRefusedTitle"));
    auto* refusedColumn = new QVBoxLayout(m_refusedPanel);
    refusedColumn->setContentsMargins(16, 4, 12, 4);
    auto* refusedTitle = new QLabel(catText("catRefusedTitle"), m_refusedPanel);
    refusedTitle->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(QColor(AppColors::error).name()));
    refusedColumn->addWidget(refusedTitle);
    // showRefusedChanges empties and refills this inner layout, so the panel's title above it
    // stays untouched.
    m_refusedRows = new QVBoxLayout();
    refusedColumn->addLayout(m_refusedRows);
    m_refusedPanel->setVisible(false);
    column->addWidget(m_refusedPanel);

    // The refresh line (pull-to-refresh on a desktop: the button or F5).
    auto* refreshRow = new QHBoxLayout();
    refreshRow->setContentsMargins(16, 0, 12, 0);
    m_refreshLabel = new QLabel(this);
    m_refreshLabel->setObjectName(QStringLiteral("refreshStatus"));
    m_refreshLabel->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::textSecondary).name()));
    m_refreshTime = new QLabel(this);
    m_refreshTime->setObjectName(QStringLiteral("refreshTime"));
    m_refreshTime->setStyleSheet(m_refreshLabel->styleSheet());
    refreshRow->addWidget(m_refreshLabel);
    refreshRow->addWidget(m_refreshTime, 1);
    m_refreshButton = productBarButton(this, appIcon(AppIcon::Refresh, iconColor, 18), catText("catRefresh"), true, "refreshButton");
    m_refreshButton->setToolTip(catText("catRefresh") + QStringLiteral(" (F5)"));
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { _refresh(); });
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    // F5 works only while the focus is inside this screen. A window-wide shortcut would clash with
    // that of another page in the same window, such as the price change history, and Qt fires
    // neither handler normally when two shortcuts are ambiguous.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { _refresh(); });
    refreshRow->addWidget(m_refreshButton);
    column->addLayout(refreshRow);

    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("listBusy"));
    // An equal minimum and maximum of 0 makes Qt show a moving busy bar, as there is no progress
    // to measure.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedHeight(3);
    m_busy->setAccessibleName(catText("catLoading"));
    m_busy->setVisible(false);
    column->addWidget(m_busy);

    // Body.
    m_body = new QStackedWidget(this);
    auto* loading = catalogueLoadingView();
    m_body->addWidget(loading);

    m_errorLabel = catalogueErrorView();
    m_body->addWidget(m_errorLabel);

    auto* empty = new QWidget();
    empty->setObjectName(QStringLiteral("emptyView"));
    auto* ec = new QVBoxLayout(empty);
    ec->addStretch();
    auto* emptyIcon = new QLabel(empty);
    emptyIcon->setPixmap(appIconPixmap(AppIcon::Inventory, QColor(AppColors::hint), 64));
    emptyIcon->setAlignment(Qt::AlignCenter);
    ec->addWidget(emptyIcon);
    auto* emptyText = new QLabel(catText("catNoProducts"), empty);
    emptyText->setAlignment(Qt::AlignCenter);
    ec->addWidget(emptyText);
    auto* emptyAdd = new QPushButton(appIcon(AppIcon::Plus, Qt::white, 18), catText("catAddProduct"), empty);
    emptyAdd->setObjectName(QStringLiteral("emptyAddProductButton"));
    connect(emptyAdd, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    ec->addWidget(emptyAdd, 0, Qt::AlignCenter);
    ec->addStretch();
    m_body->addWidget(empty);

    m_model = new ProductListModel(m_container.read(productListQueryProvider), this);
    // Created without a parent; the stack becomes its owner when it is added below.
    m_list = new ProductCardView();
    m_list->setAccessibleName(catText("catProductsTitle"));
    auto images = m_container.read(networkImageCacheProvider);
    // The delegate gets a function, not a finished text, so the branch label follows the current
    // user. With nobody signed in the label is made from a null user.
    m_list->setItemDelegate(new ProductCardDelegate(
        images,
        [this] {
            const auto& user = m_container.read(currentUserProvider);
            return catBranchLabel(user ? &*user : nullptr);
        },
        m_list));
    m_list->setModel(m_model);
    // A picture that arrives late is passed to the model, which is how a card already on screen
    // can come to show it.
    connect(images.get(), &NetworkImageCache::finished, m_model, &ProductListModel::pictureReady);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    // The same tap means two things: it adds to or removes from the selection while one is being
    // made, and opens the editor otherwise. The id is used because a row number can point to
    // another product after a reload.
    connect(m_list, &ProductCardView::tapped, this, [this](const QModelIndex& index) {
        const qint64 id = index.data(ProductListModel::IdRole).toLongLong();
        if (_isSelectionMode())
            _toggleSelection(id);
        else
            openEditor(id);
    });
    // A long press toggles in either mode, which makes it the way into selection.
    connect(m_list, &ProductCardView::longPressed, this,
            [this](const QModelIndex& index) { _toggleSelection(index.data(ProductListModel::IdRole).toLongLong()); });
    connect(m_list, &ProductCardView::menuRequested, this,
            [this](const QModelIndex& index, const QPoint& at) { showProductMenu(index.row(), at); });
    // Both signals are needed: a status change can bring up the error page or the busy bar, and a
    // reset can move the body between the list and the empty page.
    connect(m_model, &ProductListModel::statusChanged, this, [this] { refreshView(); });
    connect(m_model, &ProductListModel::modelReset, this, [this] { refreshView(); });

    // Refusals kept with their rows mark them, including ones met while the list shows.
    auto repository = m_container.read(productRepositoryProvider);
    connect(repository.get(), &ProductRepository::uploadRefused, this, [this] { loadRefusals(); });
    loadRefusals();

    // Search text and prices change with each key typed, so they wait for the debounce time; a
    // branch is picked in one step and applies at once.
    m_container.listen(productSearchProvider, this, [this] { applyFilters(kSearchDebounceMs); });
    m_container.listen(productMinPriceProvider, this, [this] { applyFilters(kSearchDebounceMs); });
    m_container.listen(productMaxPriceProvider, this, [this] { applyFilters(kSearchDebounceMs); });
    m_container.listen(productBranchFilterProvider, this, [this] { applyFilters(0); });
    // The branch label is read from the current user while painting, so a repaint is enough and no
    // data has to be loaded.
    m_container.listen(currentUserProvider, this, [this] { m_list->viewport()->update(); });
    // The editor, a deletion and a bulk price change invalidate the list provider: read again.
    // Listened to without building it, so nothing loads the whole catalogue.
    QPointer<ProductManagementScreen> self(this);
    // The listener is held by the container's element, not by this screen. That is why it goes
    // through a guarded pointer and why the handle is kept for the destructor to remove.
    m_listListener = m_container.element(productListProvider).addListener([self] {
        if (self)
            self->onListInvalidated();
    });

    refreshSelection();
    applyFilters(0);
    refreshView();
}

// The container may go first, and the provider may no longer exist in it; the listener is removed
// only when both are still there.
ProductManagementScreen::~ProductManagementScreen()
{
    if (*m_containerAlive && m_container.exists(productListProvider))
        m_container.element(productListProvider).removeListener(m_listListener);
}

// The filter is put together afresh from all the providers on each call, so callers needn't say
// which one changed. The redraw follows at once because a waiting query already shows the busy
// bar.
void ProductManagementScreen::applyFilters(int delayMs)
{
    m_model->setFilter(currentProductFilter(m_container), delayMs);
    refreshView();
}

// Turns an invalidation from elsewhere into a reload. Suppose the search text has just changed and
// the model is still waiting out its delay: the two filters differ, so nothing is done here and
// the waiting query brings the new rows.
void ProductManagementScreen::onListInvalidated()
{
    const auto& value = m_container.elementFor(productListProvider).get();
    // Only an invalidation (the value dropped), and only when the filters have not moved on: a
    // filter change reaches the model by its own way.
    if (!value.isLoading() || !sameProductFilter(currentProductFilter(m_container), m_model->filter()))
        return;
    m_model->reload();
}

// The order of the tests decides: nothing loaded yet is Loading, whatever else holds. An error
// counts only without rows, so a failed reload leaves the cards already shown in place.
ProductManagementScreen::View ProductManagementScreen::view() const
{
    if (!m_model->hasLoaded())
        return View::Loading;
    if (m_model->status() == ProductListModel::Status::Error && m_model->rowCount() == 0)
        return View::Error;
    if (m_model->rowCount() == 0)
        return View::Empty;
    return View::List;
}

void ProductManagementScreen::refreshView()
{
    const View v = view();
    m_errorLabel->setText(catText("catErrorPrefix").arg(m_model->errorText()));
    m_body->setCurrentIndex(int(v));
    // Before the first load the loading page already tells the user to wait, so the thin bar is
    // kept for later queries.
    m_busy->setVisible(m_model->hasLoaded() && m_model->isQueryPending());
}

QString ProductManagementScreen::refreshStatus() const
{
    return m_refreshLabel->text();
}

// The one place that brings the bars, the count and the model's marks in line with m_selected;
// each change to the set has to be followed by a call to it.
void ProductManagementScreen::refreshSelection()
{
    const bool selecting = _isSelectionMode();
    m_appBar->setVisible(!selecting);
    m_selectionBar->setVisible(selecting);
    m_selectionTitle->setText(catText("catSelected").arg(m_selected.size()));
    m_model->setSelectedIds(m_selected);
}

void ProductManagementScreen::_toggleSelection(qint64 id)
{
    if (m_selected.contains(id))
        m_selected.remove(id);
    else
        m_selected.insert(id);
    refreshSelection();
}

// Also run after a completed bulk price change, so the next one starts from an empty selection.
void ProductManagementScreen::_clearSelection()
{
    m_selected.clear();
    refreshSelection();
}

// Reads the refusals kept for the current store and spreads them to two places: marks on the cards
// and rows in the panel. It runs at the start, when the repository reports a refusal, and after
// one is discarded.
QCoro::Task<> ProductManagementScreen::loadRefusals()
{
    QPointer<ProductManagementScreen> self(this);
    auto task = readUploadRefusals(m_container.read(databaseProvider), m_container.read(sessionAccessProvider)->currentStoreId());
    const auto refusals = co_await std::move(task);
    // A failed read leaves the former marks and panel as they were, since it says nothing about
    // whether refusals remain.
    if (!self || !refusals)
        co_return;
    QHash<qint64, QString> marks;
    QList<UploadRefusal> products;
    for (const UploadRefusal& r : *refusals)
        if (r.kind == UploadRefusal::Kind::Product) {
            // Marks are kept by product id, so of two refusals for one product the later text
            // stands on the card, while the panel lists both.
            marks.insert(r.id, r.error);
            products.append(r);
        }
    m_model->setRefusals(marks);
    showRefusedChanges(products);
}

// Builds all rows anew from the given list and hides the panel when it is empty, so it must be
// given the full list and not just an addition.
void ProductManagementScreen::showRefusedChanges(const QList<UploadRefusal>& refusals)
{
    while (QLayoutItem* item = m_refusedRows->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const UploadRefusal& r : refusals) {
        auto* row = new QWidget(m_refusedPanel);
        row->setObjectName(QStringLiteral("refusedChange"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        // Both values go in by one arg call, so a "%2" within a product's name stays as typed and
        // isn't replaced by the error.
        auto* text = new QLabel(QStringLiteral("%1: %2").arg(r.name, r.error), row);
        text->setObjectName(QStringLiteral("refusedChangeText"));
        text->setWordWrap(true);
        line->addWidget(text, 1);
        auto* change = new QPushButton(catText("catRefusedEdit"), row);
        change->setObjectName(QStringLiteral("editRefusedButton"));
        // The buttons read the same in every row, so the product's name is added for those who
        // only hear them.
        change->setAccessibleName(catText("catRefusedEdit") + QStringLiteral(" ") + r.name);
        AppTheme::markTextButton(change);
        const qint64 id = r.id;
        // Copied, like the id, because the buttons outlive the list they were built from.
        const std::optional<QString> values = r.refusedValues;
        connect(change, &QPushButton::clicked, this, [this, id, values] { editRefused(id, values); });
        line->addWidget(change);
        auto* drop = new QPushButton(catText("catRefusedDiscard"), row);
        drop->setObjectName(QStringLiteral("discardRefusedButton"));
        drop->setAccessibleName(catText("catRefusedDiscard") + QStringLiteral(" ") + r.name);
        AppTheme::markTextButton(drop);
        connect(drop, &QPushButton::clicked, this, [this, id] { discardRefused(id); });
        line->addWidget(drop);
        m_refusedRows->addWidget(row);
    }
    m_refusedPanel->setVisible(!refusals.isEmpty());
}

// Opens the editor on the refused version of a product. Arguments are taken by value since the
// coroutine outlives the click that started it, and the row with its button may be gone by the
// time the product is read.
QCoro::Task<> ProductManagementScreen::editRefused(qint64 id, std::optional<QString> refusedValues)
{
    QPointer<ProductManagementScreen> self(this);
    auto task = productOf(id);
    std::optional<product::Product> product = co_await std::move(task);
    if (!self || !product)
        co_return;
    // The editor opens on the refused values, for the owner to correct and send again; the
    // stored copy is what the edit begins from, so those values count as the owner's changes.
    const product::Product stored = *product;
    if (refusedValues) {
        const QJsonObject o = QJsonDocument::fromJson(refusedValues->toUtf8()).object();
        // Fields are laid over the stored ones. For name, sku, price and the other plain fields,
        // an absent key or wrong type keeps the stored value. Branch, picture and description can
        // be empty, so there anything but a value of the right type means none. From {"price":
        // 12000, "branch_id": null} come the new price, the stored name and no branch.
        product::ProductFields f = product->fields();
        f.name = o.value(QLatin1String("name")).toString(f.name);
        f.sku = o.value(QLatin1String("sku")).toString(f.sku);
        f.price = o.value(QLatin1String("price")).toDouble(f.price);
        // toInteger reads a 64-bit number, which the ids need; toInt would stop at 32 bits.
        f.categoryId = o.value(QLatin1String("category_id")).toInteger(f.categoryId);
        const QJsonValue branch = o.value(QLatin1String("branch_id"));
        f.branchId = branch.isDouble() ? std::optional<qint64>(branch.toInteger()) : std::nullopt;
        const QJsonValue image = o.value(QLatin1String("image_url"));
        f.imageUrl = image.isString() ? std::optional<QString>(image.toString()) : std::nullopt;
        const QJsonValue description = o.value(QLatin1String("description"));
        f.description = description.isString() ? std::optional<QString>(description.toString()) : std::nullopt;
        f.trackStock = o.value(QLatin1String("track_stock")).toBool(f.trackStock);
        f.productType = o.value(QLatin1String("product_type")).toString(f.productType);
        f.hasSerialNumber = o.value(QLatin1String("has_serial_number")).toBool(f.hasSerialNumber);
        f.hasBatchNumber = o.value(QLatin1String("has_batch_number")).toBool(f.hasBatchNumber);
        f.isWeighable = o.value(QLatin1String("is_weighable")).toBool(f.isWeighable);
        product = product::Product(std::move(f));
    }
    if (Navigator* nav = Navigator::of(this)) {
        auto* editor = new AddProductScreen(m_container, product);
        editor->startFrom(stored);
        nav->push(editor);
    }
}

// Drops the refused change through the repository. A failure shows its message and leaves the row
// for another try; only a success touches the list and the panel.
QCoro::Task<> ProductManagementScreen::discardRefused(qint64 id)
{
    QPointer<ProductManagementScreen> self(this);
    auto alive = m_containerAlive;
    auto repository = m_container.read(productRepositoryProvider);
    auto task = repository->discardRefusedChange(id);
    const VoidResult dropped = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    if (!dropped) {
        if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(dropped.error(), SnackBarKind::Error);
        co_return;
    }
    // Invalidating tells other users of the provider, and the reload serves this screen's model.
    // Reading the refusals again is what removes the row.
    m_container.invalidate(productListProvider);
    m_model->reload();
    loadRefusals();
}

// Fetches products from the server under the current filters, then has the list read again. Title,
// button and time are updated around the wait.
QCoro::Task<> ProductManagementScreen::_refresh()
{
    // Disabling the button is not enough, because F5 calls this directly; the flag stops a second
    // run while the first is waiting.
    if (m_refreshing)
        co_return;
    m_refreshing = true;
    m_refreshLabel->setText(catText("catRefreshing"));
    m_refreshButton->setEnabled(false);
    QPointer<ProductManagementScreen> self(this);
    if (m_container.read(authTokenProvider)) {
        RefreshFilter filter;
        filter.search = m_container.read(productSearchProvider);
        filter.minPrice = m_container.read(productMinPriceProvider);
        filter.maxPrice = m_container.read(productMaxPriceProvider);
        const auto& branch = m_container.read(productBranchFilterProvider);
        // Only the branch's id is taken, and before the wait, because `branch` refers to a value
        // inside the container.
        const std::optional<qint64> branchId = branch ? std::optional<qint64>(branch->id()) : std::nullopt;
        auto repository = m_container.read(productRepositoryProvider);
        auto alive = m_containerAlive;
        auto task = repository->fetchAndStoreProducts(branchId, filter);
        co_await std::move(task);
        // When the screen is gone there is no label or button left to restore, so the method just
        // ends.
        if (!self || !*alive)
            co_return;
        m_container.invalidate(productListProvider);
        // The list is read again whether or not anything else holds the provider.
        m_model->reload();
    }
    m_refreshing = false;
    m_refreshButton->setEnabled(true);
    m_refreshLabel->setText(catText("catRefreshDone"));
    m_refreshTime->setText(catText("catLastUpdated").arg(appClock().now().time().toString(QStringLiteral("HH:mm:ss"))));
}

// Reads one product by id. The result has two layers, a read that can fail and a product that may
// not exist; both come back as none, and callers then do nothing.
QCoro::Task<std::optional<product::Product>> ProductManagementScreen::productOf(qint64 id)
{
    auto query = m_container.read(productListQueryProvider);
    auto task = query->productById(id);
    auto product = co_await std::move(task);
    if (!product || !*product)
        co_return std::nullopt;
    co_return **product;
}

// With no id the editor opens for a new product and nothing is read.
QCoro::Task<> ProductManagementScreen::openEditor(std::optional<qint64> id)
{
    QPointer<ProductManagementScreen> self(this);
    std::optional<product::Product> product;
    if (id) {
        auto task = productOf(*id);
        product = co_await std::move(task);
        // An id whose product can't be found stops here. Going on would open the editor with no
        // product, which is the form for adding a new one.
        if (!self || !product)
            co_return;
    }
    if (Navigator* nav = Navigator::of(this))
        nav->push(new AddProductScreen(m_container, product));
}

// Reads the selected products under the current filter and hands them to the price dialog. With
// nothing found no dialog opens.
QCoro::Task<> ProductManagementScreen::_changeSelectedPrices()
{
    QPointer<ProductManagementScreen> self(this);
    auto query = m_container.read(productListQueryProvider);
    auto task = query->productsWithIds(currentProductFilter(m_container), m_selected);
    auto products = co_await std::move(task);
    if (!self || !products || products->isEmpty())
        co_return;
    auto* dialog = new ChangePriceDialog(m_container, *products, this);
    const int code = co_await showDialog(dialog);
    // Closing the dialog without accepting keeps the selection, so the user can try again without
    // picking the products once more.
    if (!self || code != QDialog::Accepted)
        co_return;
    _clearSelection();
    m_container.invalidate(productListProvider);
    m_model->reload();
}

// The row is checked first, since the model may have changed between the press and this call. From
// there on only the id is used: the menu stays open while rows can still move.
void ProductManagementScreen::showProductMenu(int row, const QPoint& globalPos)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const qint64 id = m_model->rowAt(row).id;
    if (m_menu)
        m_menu->deleteLater();
    // popup() returns at once, so the menu can't be a local object; it lives on as a child of the
    // screen until the next one replaces it.
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("productMenu"));
    m_menu->setAccessibleName(catText("catProductMenu"));
    auto add = [this, id](const QIcon& icon, const QString& text, const QString& value) {
        QAction* a = m_menu->addAction(icon, text);
        a->setData(value);
        // Takes its own copies of the id and the action word, because the helper and its arguments
        // are gone when an entry is chosen.
        connect(a, &QAction::triggered, this, [this, id, value] { runMenuAction(id, value); });
    };
    const QColor c(AppColors::textPrimary);
    add(appIcon(AppIcon::Pencil, c, 18), catText("catEditProduct"), QStringLiteral("edit"));
    add(appIcon(AppIcon::PriceChange, c, 18), catText("catChangePrice"), QStringLiteral("price"));
    m_menu->addSeparator();
    add(appIcon(AppIcon::Delete, QColor(AppColors::error), 18), QStringLiteral("Delete"), QStringLiteral("delete"));
    add(appIcon(AppIcon::Printer, c, 18), catText("catPrintBarcode"), QStringLiteral("print"));
    m_menu->popup(globalPos);
}

QMenu* ProductManagementScreen::openMenu() const
{
    return m_menu;
}

// Runs the chosen entry on a product read at that moment, so one that has vanished since the menu
// opened is left alone. An unknown action word does nothing.
QCoro::Task<> ProductManagementScreen::runMenuAction(qint64 id, QString action)
{
    QPointer<ProductManagementScreen> self(this);
    auto task = productOf(id);
    const std::optional<product::Product> product = co_await std::move(task);
    if (!self || !product)
        co_return;
    if (action == QLatin1String("edit")) {
        if (Navigator* nav = Navigator::of(this))
            nav->push(new AddProductScreen(m_container, product));
    } else if (action == QLatin1String("price")) {
        QList<product::Product> one{*product};
        // Unlike deleting and printing, this isn't waited for: nothing follows here that needs the
        // dialog's answer.
        showDialog(new ChangePriceDialog(m_container, one, this));
    } else if (action == QLatin1String("delete")) {
        co_await _confirmDelete(*product);
    } else if (action == QLatin1String("print")) {
        co_await _printBarcode(*product);
    }
}

// Asks before deleting and does the deletion while the dialog is open. The product is passed by
// value because the coroutine waits for the dialog.
QCoro::Task<> ProductManagementScreen::_confirmDelete(product::Product product)
{
    QPointer<ProductManagementScreen> self(this);
    auto* dialog = new DeleteProductDialog(product.name(), this);
    QPointer<DeleteProductDialog> guard(dialog);
    auto alive = m_containerAlive;
    // Shared by all clicks on the button, so a second click during the deletion is ignored. It
    // isn't set back, because the dialog is closed whether the deletion succeeds or fails.
    auto busy = std::make_shared<bool>(false);
    connect(dialog->confirm, &QPushButton::clicked, dialog, [this, self, guard, alive, busy, id = product.id()]() {
        if (*busy || !*alive || !m_container.read(authTokenProvider))
            return;  // no token: nothing happens and the dialog stays
        *busy = true;
        // This coroutine captures nothing and takes all it needs as parameters. Parameters are
        // copied into the coroutine's frame, whereas captures would stay in the lambda object,
        // which is destroyed when the click handler returns.
        auto run = [](ProductManagementScreen* screen, QPointer<ProductManagementScreen> self,
                      QPointer<DeleteProductDialog> guard, std::shared_ptr<const bool> alive, qint64 id) -> QCoro::Task<> {
            // `screen` is used only before the first wait; from then on the guarded `self` stands
            // in for it.
            auto repository = screen->m_container.read(productRepositoryProvider);
            auto task = repository->deleteProduct(id);
            const VoidResult result = co_await std::move(task);
            // The dialog may have been cancelled meanwhile. That doesn't stop a deletion already
            // sent, so its outcome is still reported on the screen below.
            if (guard)
                guard->accept();
            if (!self || !*alive)
                co_return;
            if (result) {
                self->m_container.invalidate(productListProvider);
                self->m_model->reload();
                ScaffoldMessenger* messenger = ScaffoldMessenger::of(self);
                if (messenger)
                    messenger->showSnackBar(catText("catProductDeleted"), SnackBarKind::Success);
            } else if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(self)) {
                messenger->showSnackBar(result.error(), SnackBarKind::Error);
            }
        };
        run(this, self, guard, alive, id);
    });
    // The dialog's code is not looked at, as the click handler has already dealt with the result.
    co_await showDialog(dialog);
}

// Asks for the label settings and prints them; a dialog closed without settings ends it.
QCoro::Task<> ProductManagementScreen::_printBarcode(product::Product product)
{
    QPointer<ProductManagementScreen> self(this);
    auto alive = m_containerAlive;
    auto ask = showDialog(new BarcodeLabelDialog(m_container, product, this),
                          [](BarcodeLabelDialog& dialog) { return dialog.labelRequest(); });
    const std::optional<QVariantMap> request = co_await std::move(ask);
    if (!self || !*alive || !request)
        co_return;
    // A missing entry counts as 1, but a value that isn't a number becomes 0, and the check below
    // then stops before the printer is involved.
    const int quantity = request->value(QStringLiteral("quantity"), 1).toInt();
    const int columns = request->value(QStringLiteral("columns"), 1).toInt();
    if (quantity <= 0 || columns <= 0)
        co_return;
    // Failures while building or printing show nothing; the screen stays as it was.
    auto printer = m_container.read(documentPrintServiceProvider);
    // The painting function holds copies of the product and the numbers, so it doesn't depend on
    // the dialog or on when the print service calls it.
    auto print = printer->printDocument(this, barcode_labels::jobName(product),
                                        [product, quantity, columns](QPagedPaintDevice& device) {
                                            return barcode_labels::paint(device, product, quantity, columns);
                                        });
    co_await std::move(print);
}

void ProductManagementScreen::_showImportDialog()
{
    showDialog(new ImportProductsDialog(m_container, this));
}
