/*
 * Builds the selling screen as an app bar over a product column and a cart column, and keeps it in
 * step with the provider container. Chips and filter fields write provider cells; listeners on
 * those cells redraw the chips and hand a new filter to the list model, whose status picks the
 * page shown. A grid tap and a scanned code both end in _handleAddToCart, which runs the
 * add-to-cart flow. Keyboard focus is shared state here: after dialogs, cart changes and finished
 * passes it returns to the screen so scans are heard. Coroutines check that the screen still
 * exists after waiting before they touch it.
 */
#include "features/cart/presentation/pos_product_screen.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "core/database/app_database.h"
#include "core/services/network_image_cache.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/presentation/cart_view.h"
#include "features/cart/presentation/selling/add_to_cart_flow.h"
#include "features/cart/presentation/selling/barcode_wedge.h"
#include "features/cart/presentation/selling/pos_product_grid.h"
#include "features/cart/presentation/selling/selling_shortcuts.h"
#include "features/cart/presentation/selling/selling_texts.h"
#include "features/cart/presentation/serial_batch_guide.h"
#include "features/cart/providers/cart_provider.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/product/data/product_list_query.h"
#include "features/product/data/product_repository.h"
#include "features/product/presentation/models/product_list_model.h"
#include "features/product/presentation/widgets/product_filters_widget.h"
#include "features/product/providers/product_filter_providers.h"
#include "features/product/providers/product_sync_provider.h"
#include "features/product/providers/product_view_mode_provider.h"
#include "features/reservation/presentation/reservation_list_screen.h"

namespace {

// Fill of a selected tenant chip; the "all" chips and the category chips use the primary colour
// instead.
constexpr QRgb kTenantOrange = 0xFFF97316;
constexpr QRgb kPanelGrey = 0xFFF3F4F6;
constexpr QRgb kBadgeRed = 0xFFEF4444;

// A pill-shaped chip: filled with `color` and white text when selected, else white with a grey
// border and dark text.
QPushButton* makeChip(QWidget* parent, const QString& text, bool selected, QColor color, bool semiBold,
                      const char* objectName)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(objectName));
    b->setCheckable(true);
    b->setChecked(selected);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    // %4 stands twice in the template and arg() fills both places, so the fill and the border of a
    // checked chip have the same colour.
    b->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 6px 14px; min-height: 20px; font-weight: %1;"
                                    " background: white; color: %2; border: 1px solid %3; }"
                                    "QPushButton:checked { background: %4; color: white; border: 1px solid %4; }")
                         .arg(semiBold ? QStringLiteral("600") : QStringLiteral("normal"),
                              QColor(AppColors::textPrimary).name(), QColor(AppColors::border).name(), color.name()));
    return b;
}

// Empties a chip row, its trailing stretch included, so that rebuildChips can fill it from
// nothing. The chips go through deleteLater because a rebuild can be set off by the click of a
// chip in this very row, and that button must outlive its own signal.
void clearRow(QHBoxLayout* row)
{
    while (QLayoutItem* item = row->takeAt(0)) {
        // The stretch item has no widget, so widget() is null for it.
        if (QWidget* w = item->widget())
            w->deleteLater();
        // takeAt() hands the item over to the caller, and deleting the item does not delete the
        // widget it held.
        delete item;
    }
}

// Returns the scroll area for the parent layout and passes the inner row layout back through
// `layout`. rebuildChips later finds the chips' parent through that layout's parentWidget(), so
// the layout has to stay installed on the host.
QWidget* chipRow(QWidget* parent, QHBoxLayout** layout, const char* objectName, const QString& accessibleName)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QLatin1String(objectName));
    scroll->setAccessibleName(accessibleName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A chip is at least 20 + 2 × 6 + 2 × 1 = 34 pixels high, and with the row's margins of 6
    // above and below that makes 46, which fits into 50.
    scroll->setFixedHeight(50);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* host = new QWidget();
    *layout = new QHBoxLayout(host);
    (*layout)->setContentsMargins(16, 6, 16, 6);
    (*layout)->setSpacing(8);
    // The scroll area takes ownership of the host. The layout is installed before this call, as
    // QScrollArea needs it to size and show the contents.
    scroll->setWidget(host);
    return scroll;
}

QToolButton* barButton(QWidget* parent, AppIcon icon, const QString& tip, const char* objectName)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(objectName));
    b->setIcon(appIcon(icon, QColor(AppColors::textPrimary)));
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setToolTip(tip);
    // The button shows only an icon, so the tooltip text doubles as its name for screen readers.
    b->setAccessibleName(tip);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

} // namespace

// The order matters: the widgets come first, because the listeners and the first apply calls use
// m_filters, m_grid, m_model and the chip rows without null checks. The listeners follow, and the
// first state is applied last. The container's alive flag is kept beside the reference, since the
// reference alone cannot tell whether the container still exists.
PosProductScreen::PosProductScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_containerAlive(container.aliveFlag()),
      m_shortcuts(container.read(sellingShortcutsProvider))
{
    setObjectName(QStringLiteral("PosProductScreen"));
    setWindowTitle(sellText("sellProductsTitle"));
    // The screen itself is the scanner's focus holder (a Tab stop, named as its page).
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(sellText("sellProductsTitle"));
    (void)m_container.read(productSyncProvider);

    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    m_root->addWidget(buildAppBar());

    m_row = new QHBoxLayout();
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_productColumn = buildProductContent();
    // The factors 3 here and 2 for the cart column are starting values; applyWidth sets them again
    // from the store's mode.
    m_row->addWidget(m_productColumn, 3);
    m_divider = new QFrame(this);
    m_divider->setObjectName(QStringLiteral("cartDivider"));
    m_divider->setFixedWidth(1);
    m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(QColor(AppColors::border).name()));
    m_row->addWidget(m_divider);
    m_cartColumn = new QFrame(this);
    m_cartColumn->setObjectName(QStringLiteral("cartColumn"));
    m_cartColumn->setAttribute(Qt::WA_StyledBackground, true);
    // The rule names the frame by its id, so the background and the border do not spread to the
    // widgets inside the cart column.
    m_cartColumn->setStyleSheet(QStringLiteral("#cartColumn { background: %1; border-left: 1px solid %2; }")
                                    .arg(QColor(kPanelGrey).name(), QColor(AppColors::border).name()));
    auto* cartLayout = new QVBoxLayout(m_cartColumn);
    cartLayout->setContentsMargins(0, 0, 0, 0);
    cartLayout->setSpacing(0);
    auto* cartTopLine = new QFrame(m_cartColumn);
    cartTopLine->setFixedHeight(1);
    cartTopLine->setStyleSheet(QStringLiteral("background: %1;").arg(QColor(AppColors::border).name()));
    cartLayout->addWidget(cartTopLine);
    m_row->addWidget(m_cartColumn, 2);
    m_root->addLayout(m_row, 1);
    // The columns share the width by their stretch alone (3:2, or 2:3 in Pro-Retail): the cart
    // panel's contents elide rather than push the grid aside on a narrow wide window.
    m_productColumn->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_cartColumn->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // Shortcuts: search is the screen's; pay, hold and clear cart are the cart panel's.
    m_shortcuts->attachTo(this);
    // openCartPage attaches the same shortcuts to the cart page, so this action can fire while the
    // screen itself is hidden. The search field must not be given the focus then.
    connect(m_shortcuts->search(), &QAction::triggered, this, [this] {
        if (!isVisible())
            return;
        QLineEdit* search = m_filters->searchController();
        search->setFocus(Qt::ShortcutFocusReason);
        search->selectAll();
    });
    m_filters->searchController()->setToolTip(SellingShortcuts::tooltipFor(m_shortcuts->search()));

    // Scanner and the add-to-cart flow.
    m_wedge = new BarcodeWedge(this);
    // The returned task is dropped on purpose-free terms: a QCoro task starts at the call and runs
    // on without its handle. The code is passed by value, so it stays valid after the signal's
    // argument is gone.
    connect(m_wedge, &BarcodeWedge::scanned, this, [this](const QString& code) { _processBarcode(code); });
    m_flow = new AddToCartFlow(m_container, this);
    // std::exchange stands first in the condition, so the flag is spent by this pass even when the
    // grid is hidden or a window is open. A later pass that began with a scan then ends with the
    // focus on the screen, not on the grid.
    connect(m_flow, &AddToCartFlow::passFinished, this, [this] {
        // A product chosen from the grid by keyboard leaves the keys on the grid for the next one
        // (the scanner still hears them there).
        if (std::exchange(m_keysOnGrid, false) && m_grid->isVisible() && !otherWindowOpen(true))
            m_grid->setFocus(Qt::OtherFocusReason);
        else
            takeScanFocus();
    });

    m_container.listen(currentUserProvider, this, [this] { applyUser(); });
    m_container.listen(categoryListProvider, this, [this] { rebuildChips(); });
    m_container.listen(branchListProvider, this, [this] { rebuildChips(); });
    // A chosen tenant or category filters at once (delay 0), while the search text and the two
    // prices pass kSearchDebounceMs, so that typing need not start a read for every key.
    m_container.listen(productBranchFilterProvider, this, [this] {
        rebuildChips();
        applyFilters(0);
    });
    m_container.listen(selectedCategoryIdProvider, this, [this] {
        rebuildChips();
        applyFilters(0);
    });
    m_container.listen(productSearchProvider, this, [this] { applyFilters(kSearchDebounceMs); });
    m_container.listen(productMinPriceProvider, this, [this] { applyFilters(kSearchDebounceMs); });
    m_container.listen(productMaxPriceProvider, this, [this] { applyFilters(kSearchDebounceMs); });
    // The focus check is queued, so it runs from the event loop and judges where the focus is
    // after the current handlers have returned, not in the middle of a redraw.
    m_container.listen(cartProvider, this, [this] {
        refreshCartBadge();
        // After any change of the cart the keys go back where the scanner hears them (a redraw
        // of the lines once sent them to the app bar, where a scan fell on deaf ears).
        QMetaObject::invokeMethod(this, &PosProductScreen::keepScanFocus, Qt::QueuedConnection);
    });
    // Saves, deletions and price changes elsewhere invalidate the list provider: read again.
    // Listened to without building it, so nothing loads the whole catalogue.
    QPointer<PosProductScreen> self(this);
    // This listener is not tied to an owner object as the listen() calls above are. The QPointer
    // guards the callback, and the returned id is kept because the destructor needs it to remove
    // the listener.
    m_listListener = m_container.element(productListProvider).addListener([self] {
        if (self)
            self->onListInvalidated();
    });

    // applyUser comes first because it sets the Pro-Retail mode, draws the chips and settles the
    // layout. refreshBody closes the setup so that the stack shows the page that matches the
    // model's present state.
    applyUser();
    applyFilters(0);
    refreshCartBadge();
    refreshBody();
}

PosProductScreen::~PosProductScreen()
{
    // The flag is tested before the container is touched, since the container may have been
    // destroyed before the screen. exists() comes next, so a listener is removed only from an
    // element that is still there.
    if (*m_containerAlive && m_container.exists(productListProvider))
        m_container.element(productListProvider).removeListener(m_listListener);
}

QWidget* PosProductScreen::buildAppBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("posAppBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(4);
    auto* title = new QLabel(sellText("sellProductsTitle"), bar);
    title->setObjectName(QStringLiteral("posTitle"));
    QFont f = title->font();
    f.setPixelSize(20);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    // The title takes all spare width, which pushes the status labels and the buttons to the right
    // edge.
    row->addWidget(title, 1);

    m_refreshLabel = new QLabel(bar);
    m_refreshLabel->setObjectName(QStringLiteral("refreshStatus"));
    m_refreshLabel->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::textSecondary).name()));
    row->addWidget(m_refreshLabel);
    m_refreshTime = new QLabel(bar);
    m_refreshTime->setObjectName(QStringLiteral("refreshTime"));
    m_refreshTime->setStyleSheet(m_refreshLabel->styleSheet());
    row->addWidget(m_refreshTime);
    // Pull-to-refresh on a desktop: the button or F5.
    m_refreshButton = barButton(bar, AppIcon::Refresh, sellText("sellRefresh") + QStringLiteral(" (F5)"), "refreshButton");
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { refreshCatalogue(); });
    // The shortcut and the button both call refreshCatalogue, whose m_refreshing flag turns a
    // second call away. The shortcut's context limits it to times when the focus is on the screen
    // or one of its child widgets.
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { refreshCatalogue(); });
    row->addWidget(m_refreshButton);

    auto* help = barButton(bar, AppIcon::Help, sellText("sellTrackingGuide"), "trackingGuideButton");
    connect(help, &QToolButton::clicked, this, [this] {
        // A coroutine lambda without captures: its parameter is copied into the coroutine's frame,
        // while a capture would live in the lambda object, which is gone after this statement. The
        // screen can be closed while the guide is open, so the pointer is tested again before the
        // focus is taken.
        [](QPointer<PosProductScreen> self) -> QCoro::Task<> {
            auto task = showSerialBatchGuide(self);
            co_await std::move(task);
            if (self)
                self->takeScanFocus();
        }(this);
    });
    row->addWidget(help);
    auto* reservations = barButton(bar, AppIcon::Calendar, sellText("sellReservations"), "reservationsButton");
    connect(reservations, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->push(new ReservationListScreen(m_container));
    });
    row->addWidget(reservations);

    m_cartButton = barButton(bar, AppIcon::Cart, sellText("sellCart"), "cartButton");
    // The badge is a child of the button but in no layout; refreshCartBadge sizes it and moves it
    // to the top right corner.
    m_cartBadge = new QLabel(m_cartButton);
    m_cartBadge->setObjectName(QStringLiteral("cartBadge"));
    m_cartBadge->setAlignment(Qt::AlignCenter);
    // Clicks on the badge pass through to the cart button beneath it.
    m_cartBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cartBadge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 8px; font-size: 10px;"
                                              " font-weight: bold; padding: 0 4px;")
                                   .arg(QColor(kBadgeRed).name()));
    m_cartBadge->setMinimumSize(16, 16);
    m_cartButton->setMinimumSize(40, 34);
    connect(m_cartButton, &QToolButton::clicked, this, [this] { openCartPage(); });
    row->addWidget(m_cartButton);
    return bar;
}

// Stacks the column from top to bottom: the way back to management, the filters, the tenant and
// category rows, the body pages and the scanning strip. Only the body has a stretch, so it takes
// the height the others leave. Which of the rows are visible is decided later by applyUser and
// rebuildChips.
QWidget* PosProductScreen::buildProductContent()
{
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("productColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* backRow = new QHBoxLayout();
    backRow->setContentsMargins(16, 0, 12, 0);
    backRow->addStretch(1);
    m_back = new QPushButton(appIcon(AppIcon::More, QColor(AppColors::primary), 18), sellText("sellBackToManagement"), column);
    m_back->setObjectName(QStringLiteral("backToManagementButton"));
    AppTheme::markTextButton(m_back);
    connect(m_back, &QPushButton::clicked, this,
            [this] { setState(m_container, productViewModeProvider, ProductViewMode::management); });
    backRow->addWidget(m_back);
    layout->addLayout(backRow);

    m_filters = new ProductFiltersWidget(m_container, column);
    // The filter widget only asks for the change; the screen holds the expanded state and passes
    // it back.
    connect(m_filters, &ProductFiltersWidget::toggleRequested, this, [this] {
        m_expanded = !m_expanded;
        m_filters->setExpanded(m_expanded);
    });
    // Empties the three fields and the search, branch and price cells; the category stays.
    connect(m_filters, &ProductFiltersWidget::resetRequested, m_filters, &ProductFiltersWidget::resetAll);
    layout->addWidget(m_filters);

    m_tenantRow = chipRow(column, &m_tenantChips, "tenantChips", sellText("sellTenants"));
    layout->addWidget(m_tenantRow);
    m_categoryRow = chipRow(column, &m_categoryChips, "categoryChips", sellText("sellCategories"));
    layout->addWidget(m_categoryRow);

    // The pages must be added in the order of the Body enumerators, because refreshBody uses the
    // enum value as the page index: Loading is 0, Error 1, Empty 2 and Grid 3. A new page needs
    // its enumerator at the same position.
    m_body = new QStackedWidget(column);
    auto* loading = new QWidget();
    loading->setObjectName(QStringLiteral("gridLoading"));
    auto* lc = new QVBoxLayout(loading);
    lc->addStretch(1);
    auto* spinner = new QProgressBar(loading);
    // An empty range makes the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    spinner->setAccessibleName(sellText("sellLoading"));
    lc->addWidget(spinner, 0, Qt::AlignCenter);
    lc->addStretch(1);
    m_body->addWidget(loading);

    m_errorLabel = new QLabel();
    m_errorLabel->setObjectName(QStringLiteral("gridError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::error).name()));
    m_body->addWidget(m_errorLabel);

    auto* empty = new QWidget();
    empty->setObjectName(QStringLiteral("gridEmpty"));
    auto* ec = new QVBoxLayout(empty);
    ec->addStretch(1);
    auto* emptyIcon = new QLabel(empty);
    emptyIcon->setPixmap(appIconPixmap(AppIcon::Inventory, QColor(AppColors::hint), 64));
    emptyIcon->setAlignment(Qt::AlignCenter);
    ec->addWidget(emptyIcon);
    auto* emptyText = new QLabel(sellText("sellNoProducts"), empty);
    emptyText->setObjectName(QStringLiteral("gridEmptyText"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::textSecondary).name()));
    ec->addWidget(emptyText);
    ec->addStretch(1);
    m_body->addWidget(empty);

    // One cache serves both sides: the grid is built with it, and its finished signal goes to the
    // model, so a picture that arrives late is reported there.
    auto images = m_container.read(networkImageCacheProvider);
    m_grid = new PosProductGridView(images);
    m_model = new ProductListModel(m_container.read(productListQueryProvider), this);
    m_grid->setModel(m_model);
    connect(images.get(), &NetworkImageCache::finished, m_model, &ProductListModel::pictureReady);
    // The grid reports only an id. The product is read again from the query, so what goes to the
    // cart is the stored product at the time of the tap and not the row the grid has drawn.
    connect(m_grid, &PosProductGridView::tapped, this, [this](qint64 id) {
        // A click does not give the grid the focus; Space on it does.
        m_keysOnGrid = m_grid->hasFocus();
        // As with the guide button, everything the coroutine needs comes in as parameters, which
        // live in its frame. The container is used only before the wait.
        [](QPointer<PosProductScreen> self, ProviderContainer* container, qint64 id) -> QCoro::Task<> {
            auto query = container->read(productListQueryProvider);
            auto task = query->productById(id);
            const auto product = co_await std::move(task);
            // Three cases end the tap without adding anything: the screen is gone, the read
            // failed, or the read worked but found no product with this id. Only after all three
            // tests may the value be unwrapped twice.
            if (!self || !product || !*product)
                co_return;
            auto add = self->_handleAddToCart(**product);
            co_await std::move(add);
        }(this, &m_container, id);
    });
    m_body->addWidget(m_grid);
    // The page depends on the model's status and on its row count, so both signals lead to the
    // same refresh.
    connect(m_model, &ProductListModel::statusChanged, this, [this] { refreshBody(); });
    connect(m_model, &ProductListModel::modelReset, this, [this] { refreshBody(); });
    layout->addWidget(m_body, 1);

    // Pro-Retail: a strip that always waits for the scanner.
    m_scanning = new QFrame(column);
    m_scanning->setObjectName(QStringLiteral("scanningStatus"));
    m_scanning->setAttribute(Qt::WA_StyledBackground, true);
    QColor tint(AppColors::primary);
    tint.setAlphaF(0.1);
    // The name is written with its alpha part; the plain name() would drop it and paint the strip
    // in the full primary colour.
    m_scanning->setStyleSheet(QStringLiteral("#scanningStatus { background: %1; }").arg(tint.name(QColor::HexArgb)));
    auto* sr = new QHBoxLayout(m_scanning);
    sr->setContentsMargins(16, 8, 16, 8);
    auto* scanSpinner = new QProgressBar(m_scanning);
    scanSpinner->setRange(0, 0);
    scanSpinner->setTextVisible(false);
    scanSpinner->setFixedSize(40, 6);
    sr->addWidget(scanSpinner);
    auto* scanText = new QLabel(sellText("sellWaitingForScan"), m_scanning);
    scanText->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(QColor(AppColors::primaryDark).name()));
    sr->addWidget(scanText, 1);
    layout->addWidget(m_scanning);
    return column;
}

// The order of the tests is the order of precedence. A list that has not loaded yet also has no
// rows, so testing the row count first would show "no products" in place of the spinner. An error
// wins over rows that are still in the model.
PosProductScreen::Body PosProductScreen::body() const
{
    if (!m_model->hasLoaded())
        return Body::Loading;
    if (m_model->status() == ProductListModel::Status::Error)
        return Body::Error;
    if (m_model->rowCount() == 0)
        return Body::Empty;
    return Body::Grid;
}

// The error text is set on each call, whichever page is chosen, so it is already current when the
// error page comes up.
void PosProductScreen::refreshBody()
{
    m_errorLabel->setText(sellText("sellErrorPrefix") + m_model->errorText());
    m_body->setCurrentIndex(int(body()));
}

// Takes the filter built from the shared provider cells, then sets the category from its own cell
// and limits the list to sellable products. The delay is handed to the model along with the
// filter.
void PosProductScreen::applyFilters(int delayMs)
{
    ProductFilter filter = currentProductFilter(m_container);
    filter.categoryId = m_container.read(selectedCategoryIdProvider);
    filter.sellableOnly = true;
    m_model->setFilter(filter, delayMs);
}

// The listener is called for other changes of the provider too, so the value is looked at first.
// An invalidation shows as loading and starts one reload; when a value or an error follows, the
// call returns here without a second one.
void PosProductScreen::onListInvalidated()
{
    const auto& value = m_container.elementFor(productListProvider).get();
    if (!value.isLoading())
        return;
    m_model->reload();
}

// Applies what depends on the signed-in user. Without a user, or without a store, the screen falls
// back to the ordinary mode: no scanning strip and the 3:2 split. The back button is for owners
// and managers only.
void PosProductScreen::applyUser()
{
    const auto& user = m_container.read(currentUserProvider);
    m_back->setVisible(user && (user->isOwner() || user->isManager()));
    m_proRetail = user && user->store() && user->store()->isProRetail();
    m_grid->setProRetail(m_proRetail);
    m_scanning->setVisible(m_proRetail);
    rebuildChips();
    // applyWidth returns early while the window stays on the same side of the breakpoint. The
    // split also depends on m_proRetail, so the remembered width is dropped here to make the new
    // factors take effect without a resize.
    m_wideKnown = false;
    applyWidth();
}

// Draws both chip rows anew from the providers and keeps no chip between calls. The checked look
// therefore comes from the stored branch and category, and a change made elsewhere shows here as
// well.
void PosProductScreen::rebuildChips()
{
    clearRow(m_tenantChips);
    clearRow(m_categoryChips);
    const auto& user = m_container.read(currentUserProvider);
    const bool foodCourt = user && user->store() && user->store()->isFoodcourt();
    const QColor accent(AppColors::primary);
    const auto& branch = m_container.read(productBranchFilterProvider);
    const auto& selectedCategory = m_container.read(selectedCategoryIdProvider);
    QWidget* tenantHost = m_tenantChips->parentWidget();
    QWidget* categoryHost = m_categoryChips->parentWidget();

    // Tenants (food courts only): every tap also clears the category.
    bool tenantRowShown = false;
    if (foodCourt) {
        const auto& branches = m_container.read(branchListProvider);
        // While the branches are loading, the row is visible but has no chips; an error hides it.
        tenantRowShown = !branches.hasError();
        if (branches.hasValue()) {
            auto* all = makeChip(tenantHost, sellText("sellAll"), !branch, accent, false, "tenantChipAll");
            connect(all, &QPushButton::clicked, this, [this] {
                setState(m_container, productBranchFilterProvider, std::optional<Branch>());
                setState(m_container, selectedCategoryIdProvider, std::optional<qint64>());
            });
            m_tenantChips->addWidget(all);
            for (const Branch& b : branches.value()) {
                auto* chip = makeChip(tenantHost, b.name(), branch && branch->id() == b.id(), QColor(kTenantOrange),
                                      false, "tenantChip");
                // The branch is captured by value, because the loop reference into the provider's
                // list need not be valid any more when the click comes.
                connect(chip, &QPushButton::clicked, this, [this, b] {
                    const auto& current = m_container.read(productBranchFilterProvider);
                    // Tapping the chosen tenant again clears the choice. The comparison uses the
                    // value at the time of the click and is made before setState replaces it.
                    const bool same = current && current->id() == b.id();
                    setState(m_container, productBranchFilterProvider,
                             same ? std::optional<Branch>() : std::optional<Branch>(b));
                    setState(m_container, selectedCategoryIdProvider, std::optional<qint64>());
                });
                m_tenantChips->addWidget(chip);
            }
        }
    }
    // The stretch keeps the chips to the left; clearRow removes it with them on the next rebuild.
    m_tenantChips->addStretch(1);
    m_tenantRow->setVisible(tenantRowShown);

    // Categories: one row outside food courts (an empty strip while loading); in a food court
    // only while a tenant is chosen and has categories.
    const auto& categories = m_container.read(categoryListProvider);
    // In a food court a category is kept when it has no branch, has branch 0, or belongs to the
    // chosen tenant. With tenant 5 chosen, categories of branch 0 and 5 stay and one of branch 7
    // is left out. Elsewhere the whole list is kept.
    QList<product::Category> shown;
    if (categories.hasValue())
        for (const auto& c : categories.value())
            if (!foodCourt || !c.branchId() || *c.branchId() == 0 || (branch && *c.branchId() == branch->id()))
                shown.append(c);
    bool categoryRowShown = false;
    if (!foodCourt)
        categoryRowShown = !categories.hasError();
    else
        categoryRowShown = branch && categories.hasValue() && !shown.isEmpty();
    if (categories.hasValue() && categoryRowShown) {
        auto* all = makeChip(categoryHost, sellText("sellAll"), !selectedCategory, accent, true, "categoryChipAll");
        connect(all, &QPushButton::clicked, this,
                [this] { setState(m_container, selectedCategoryIdProvider, std::optional<qint64>()); });
        m_categoryChips->addWidget(all);
        for (const auto& c : shown) {
            // An empty optional never equals an id, so without a chosen category only the "all"
            // chip is checked.
            auto* chip = makeChip(categoryHost, c.name(), selectedCategory == c.id(), accent, true, "categoryChip");
            // Tapping the chosen category clears it, in the same way as with tenants; the tenant
            // is left as it is.
            connect(chip, &QPushButton::clicked, this, [this, id = c.id()] {
                const auto& current = m_container.read(selectedCategoryIdProvider);
                setState(m_container, selectedCategoryIdProvider,
                         current == id ? std::optional<qint64>() : std::optional<qint64>(id));
            });
            m_categoryChips->addWidget(chip);
        }
    }
    m_categoryChips->addStretch(1);
    m_categoryRow->setVisible(categoryRowShown);
}

// Switches between the two layouts. The comparison is strict, so a screen 900 pixels wide is still
// narrow and one of 901 is wide. Resizing within one side ends at the early return.
void PosProductScreen::applyWidth()
{
    const bool wide = width() > kWideBreakpoint;
    if (m_wideKnown && wide == m_wide)
        return;
    m_wideKnown = true;
    m_wide = wide;
    // Going back to a narrow width only hides the column. The panel stays alive in it, so it is
    // not built or connected a second time.
    if (wide && !m_cartView) {
        // The panel is built the first time it is shown; after a sale it stays in place.
        m_cartView = new CartView(m_container, [] {}, m_cartColumn);
        // The scanner keeps the focus: every dialog the panel opens gives it back when it closes.
        connect(m_cartView, &CartView::dialogClosed, this, &PosProductScreen::takeScanFocus);
        connect(m_cartView, &CartView::focusLeft, this, &PosProductScreen::takeScanFocus);
        m_cartColumn->layout()->addWidget(m_cartView);
    }
    m_divider->setVisible(wide);
    m_cartColumn->setVisible(wide);
    // The divider takes one pixel and the rest is split by these factors. At a width of 1001 the
    // grid gets 600 and the cart 400 pixels; in Pro-Retail it is 400 and 600.
    m_row->setStretchFactor(m_productColumn, m_proRetail ? 2 : 3);
    m_row->setStretchFactor(m_cartColumn, m_proRetail ? 3 : 2);
    m_cartButton->setVisible(!wide);
    refreshCartBadge();
}

// Shows the number of entries in the cart, not the number of pieces: one line with a quantity of 3
// counts as 1.
void PosProductScreen::refreshCartBadge()
{
    const qsizetype lines = m_container.read(cartProvider).state().size();
    m_cartBadge->setText(QString::number(lines));
    // The size must be settled before the move, since the position is worked out from the badge's
    // width: a button 40 wide and a badge 16 wide give x = 24. The lower bound of 0 keeps a wide
    // badge from starting left of the button.
    m_cartBadge->adjustSize();
    m_cartBadge->move(std::max(0, m_cartButton->width() - m_cartBadge->width()), 0);
    m_cartBadge->setVisible(lines > 0);
    m_cartButton->setAccessibleName(lines > 0 ? sellText("sellCartLines").arg(lines) : sellText("sellCart"));
}

// Builds a new page with its own cart view on each call. That view uses the same container as the
// side panel, so both work on one cart. The navigator is looked up first, so nothing is created
// when there is none to push to.
void PosProductScreen::openCartPage()
{
    Navigator* nav = Navigator::of(this);
    if (!nav)
        return;
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("cartPage"));
    page->setWindowTitle(sellText("sellCart"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* pageCart = new CartView(m_container, {}, page);
    layout->addWidget(pageCart);
    connect(pageCart, &CartView::dialogClosed, this, &PosProductScreen::takeScanFocus);
    // When the focus leaves the cart view it goes to the page, not to the selling screen behind
    // it. The page is a scope of the scanner listener, so scans are still heard there.
    connect(pageCart, &CartView::focusLeft, page, [page] { page->setFocus(Qt::OtherFocusReason); });
    page->setFocusPolicy(Qt::StrongFocus);
    // The cart page is part of the sale: a scan there goes to the cart as well.
    m_wedge->addScope(page);
    m_shortcuts->attachTo(page);
    nav->push(page);
}

void PosProductScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth();
    // Called here as well because applyWidth often returns early, and the badge must follow the
    // button's width.
    refreshCartBadge();
}

void PosProductScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyWidth();
    // isVisible() is already true inside the show event, so takeScanFocus does not turn this call
    // away.
    takeScanFocus();
}

void PosProductScreen::mousePressEvent(QMouseEvent* event)
{
    // A click that no control takes gives the focus back to the scanner's listener.
    QWidget::mousePressEvent(event);
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
}

// The focused button gets the key first; only a key it does not use goes on to the ordinary
// handling.
void PosProductScreen::keyPressEvent(QKeyEvent* event)
{
    if (pressFocusedButton(this, event))
        return;
    QWidget::keyPressEvent(event);
}

// Takes the focus from wherever it is, the search field included. Callers that must leave a
// focused field alone use keepScanFocus.
void PosProductScreen::takeScanFocus()
{
    if (!isVisible())
        return;
    setFocus(Qt::OtherFocusReason);
}

void PosProductScreen::keepScanFocus()
{
    if (!isVisible() || otherWindowOpen(true))
        return;
    // The window's own focus widget is asked, which is known even while another application is
    // active. A focus on the screen or on one of its children, such as the search field, is left
    // alone; a missing focus or one outside the screen is taken back.
    QWidget* focus = window()->focusWidget();
    if (!focus || (focus != this && !isAncestorOf(focus)))
        takeScanFocus();
}

// Looks for two kinds of windows, as sheets are searched for among the window's children and not
// only as modal widgets. Callers that would move the focus pass true, so that the success dialog
// keeps it; the scanner passes false, so that a scan can start the next sale.
bool PosProductScreen::otherWindowOpen(bool countSuccessDialog) const
{
    if (QWidget* modal = QApplication::activeModalWidget())
        if (countSuccessDialog || !qobject_cast<OrderSuccessDialog*>(modal))
            return true;
    // A sheet that has finished but is still visible no longer counts as open.
    for (ModalBottomSheet* sheet : window()->findChildren<ModalBottomSheet*>())
        if (sheet->isVisible() && !sheet->isFinished())
            return true;
    return false;
}

QCoro::Task<> PosProductScreen::_handleAddToCart(product::Product product)
{
    auto task = m_flow->_handleAddToCart(std::move(product));
    co_await std::move(task);
}

// Refuses first, before any waiting, then looks the code up, reads the stock if the product is
// counted, and joins the path of the grid tap. After each wait the state of the screen is tested
// again, because it can be closed or covered in between.
QCoro::Task<> PosProductScreen::_processBarcode(QString code)
{
    QPointer<PosProductScreen> self(this);
    // Copied into the coroutine's frame, because the member cannot be read once the screen is
    // gone.
    auto alive = m_containerAlive;
    // A scan is never lost unsaid: while the sale is being paid, or a window over the screen
    // waits for an answer (a held cart to resume, a unit, a quantity), it is refused by name.
    // The success dialog of a paid sale does not stop it: the scan starts the next sale.
    auto red = [this](const QString& text) {
        if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(this)) {
            messenger->hideCurrentSnackBar();
            messenger->showSnackBar(SnackBarOptions{.text = text, .kind = SnackBarKind::Error, .durationMs = 2000});
        }
    };
    if (m_container.read(cartProvider).isBeingPaid()) {
        red(sellText("sellBeingPaid").arg(code));
        co_return;
    }
    if (otherWindowOpen(false)) {
        red(sellText("sellCloseFirst").arg(code));
        co_return;
    }
    auto repository = m_container.read(productRepositoryProvider);
    auto lookup = repository->getProductBySku(code);
    const std::optional<product::Product> product = co_await std::move(lookup);
    // The order is needed: the pointer shows whether `this` still exists, and only then may `this`
    // be used. A result that comes after the page has been left is dropped without a message.
    if (!self || !*alive || !isPageStillShown(this))
        co_return;
    if (!product) {
        red(sellText("sellProductNotFound") + code);
        co_return;
    }
    // The catalogue's reads carry no stock figure; the row's own is asked for a counted product.
    std::optional<double> stock;
    if (product->trackStock()) {
        auto db = m_container.read(databaseProvider);
        auto stockTask = db->select(QStringLiteral("SELECT \"stock_quantity\" FROM \"products\" WHERE \"id\" = ?1"),
                                    {product->id()});
        const auto rows = co_await std::move(stockTask);
        if (!self || !*alive || !isPageStillShown(this))
            co_return;
        // A failed read, a missing row and a NULL all leave the stock empty, so isSoldOut can tell
        // "not known" from a stored 0.
        if (rows && !rows->isEmpty() && !rows->first().values().first().isNull())
            stock = rows->first().values().first().toDouble();
    }
    if (isSoldOut(product->trackStock(), stock)) {
        red(sellText("sellSoldOut"));
        co_return;
    }
    auto add = _handleAddToCart(*product);
    co_await std::move(add);
}

// Runs one refresh at a time and settles the button, the status line and the time at the end. A
// call made during a refresh returns a success at once and emits no refreshFinished, so that
// result does not mean that anything was fetched.
QCoro::Task<VoidResult> PosProductScreen::refreshCatalogue()
{
    if (m_refreshing)
        co_return VoidResult();
    // Set before the first wait, so a second call already finds it. Disabling the button alone
    // would not stop F5.
    m_refreshing = true;
    m_refreshButton->setEnabled(false);
    m_refreshLabel->setText(sellText("sellRefreshing"));
    QPointer<PosProductScreen> self(this);
    auto alive = m_containerAlive;
    VoidResult outcome;
    // Without a token the repository is not asked and the grid is not read again; the error takes
    // the same way to the status line and the snack bar as a failed fetch.
    if (!m_container.read(authTokenProvider)) {
        outcome = Err(sellText("sellRefreshSignedOut"));
    } else {
        RefreshFilter filter;
        filter.search = m_container.read(productSearchProvider);
        filter.minPrice = m_container.read(productMinPriceProvider);
        filter.maxPrice = m_container.read(productMaxPriceProvider);
        const auto& branch = m_container.read(productBranchFilterProvider);
        // The id is copied out before the wait, so the call does not depend on the provider's
        // value staying as it is. The chosen category is not part of the request.
        const std::optional<qint64> branchId = branch ? std::optional<qint64>(branch->id()) : std::nullopt;
        auto repository = m_container.read(productRepositoryProvider);
        auto task = repository->refreshProducts(branchId, filter);
        outcome = co_await std::move(task);
        // The members must not be touched here any more, but the caller still gets the outcome.
        if (!self || !*alive)
            co_return outcome;
        // The grid shows what is stored now, whatever the fetch did.
        m_container.invalidate(productListProvider);
        m_model->reload();
    }
    m_refreshing = false;
    m_refreshButton->setEnabled(true);
    m_refreshLabel->setText(sellText(outcome ? "sellRefreshDone" : "sellRefreshFailed"));
    // This is the time at which the attempt ended, whether it succeeded or failed.
    m_refreshTime->setText(sellText("sellLastUpdated")
                               .replace(QStringLiteral("%T"), appClock().now().time().toString(QStringLiteral("HH:mm:ss"))));
    if (!outcome) {
        if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(this)) {
            messenger->hideCurrentSnackBar();
            messenger->showSnackBar(SnackBarOptions{.text = sellText("sellRefreshFailedMessage") + outcome.error(),
                                                    .kind = SnackBarKind::Error});
        }
    }
    // Emitted last, when the flag is cleared and the labels are set, so a slot sees the finished
    // state and can start another refresh.
    Q_EMIT refreshFinished(bool(outcome));
    co_return outcome;
}
