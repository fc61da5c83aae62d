/*
 * Fetches production orders, recipes and materials through providers and shows them as cards on
 * three tabs. A change in a provider runs the matching show method, which reads its loading, error
 * or value state and picks one page of the tab: placeholders, a message or cards. Refreshing or
 * completing an order invalidates a provider instead of editing cards, so the same path redraws
 * the list. Orders and stock figures depend on a branch, which must be known before either is
 * read. Stock is held by the screen apart from the catalogue, and a new stock read redraws the
 * material cards. Work that touches the screen after a wait first checks that it still exists.
 */
#include "features/inventory/presentation/production_screen.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/page_header.h"
#include "core/widgets/unreadable_label.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/presentation/import_bom_dialog.h"
#include "features/inventory/presentation/inventory_icons.h"
#include "features/inventory/presentation/inventory_texts.h"
#include "features/inventory/presentation/inventory_ui_utils.h"
#include "features/inventory/presentation/production_sheets.h"
#include "features/product/data/product_repository.h"
#include "l10n/app_localizations.h"

const FutureProvider<RecordList<BillOfMaterials>> bomListProvider(
    QStringLiteral("bomListProvider"), [](Ref& ref) -> QCoro::Task<Result<RecordList<BillOfMaterials>>> {
        // Another user never sees what was fetched for the last one.
        ref.watch(currentUserProvider);
        auto repo = ref.read(productionRepositoryProvider);
        auto task = repo->getBOMs();
        co_return co_await std::move(task);
    });

// Keyed by branch id, so each branch has a list of its own and a completed order invalidates just
// the list of its branch.
const Family<FutureProvider<RecordList<ProductionOrder>>, qint64> productionOrdersProvider =
    makeFamily<FutureProvider<RecordList<ProductionOrder>>, qint64>(
        QStringLiteral("productionOrdersProvider"), [](Ref& ref, qint64 branchId) -> QCoro::Task<Result<RecordList<ProductionOrder>>> {
            ref.watch(currentUserProvider);
            auto repo = ref.read(productionRepositoryProvider);
            auto task = repo->getProductionOrders(branchId);
            co_return co_await std::move(task);
        });

const FutureProvider<QList<product::Product>> materialsListProvider(
    QStringLiteral("materialsListProvider"), [](Ref& ref) -> QCoro::Task<Result<QList<product::Product>>> {
        ref.watch(currentUserProvider);
        auto repo = ref.read(productRepositoryProvider);
        // Each type read by itself: the rest of the catalogue is never built.
        ProductFilter raw;
        raw.productType = QStringLiteral("raw_material");
        ProductFilter semi;
        semi.productType = QStringLiteral("semi_finished");
        auto rawTask = repo->getProducts(raw);
        // The two reads run one after the other, and a failure in either ends the provider with an
        // error. A list holding one material type alone is therefore never passed off as the full
        // list.
        const Result<product::ProductRows> raws = co_await std::move(rawTask);
        if (!raws)
            co_return Err(QStringLiteral("Exception: ") + raws.error());
        auto semiTask = repo->getProducts(semi);
        const Result<product::ProductRows> semis = co_await std::move(semiTask);
        if (!semis)
            co_return Err(QStringLiteral("Exception: ") + semis.error());
        QList<product::Product> materials = raws->toList();
        materials.append(semis->toList());
        // In catalogue order, as one read gave them.
        std::sort(materials.begin(), materials.end(),
                  [](const product::Product& a, const product::Product& b) { return a.id() < b.id(); });
        co_return materials;
    });

namespace {

QString pageText(const char* key)
{
    return inventoryText(key);
}

// Thousands grouped, at most three fraction digits, no trailing zeros, in the shown language.
QString localeDecimal(double value)
{
    const QLocale locale(AppLocalizations::current().localeName() == QLatin1String("id") ? QLocale::Indonesian
                                                                                          : QLocale::English);
    // Three fixed digits are written first and then trimmed: in English 2.5 goes from "2.500" to
    // "2.5", and 1200 goes from "1,200.000" through "1,200." to "1,200".
    QString text = locale.toString(value, 'f', 3);
    const QChar point = locale.decimalPoint().at(0);
    if (text.contains(point)) {
        // Zeros are cut only from text with a decimal point, and the loop stops at that point, so
        // zeros of the whole part stay.
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}

// One line cut with "…": a long name must not push the card's stock figure out of a till's width.
QLabel* boldLabel(const QString& text, int pixelSize, QWidget* parent, const char* objectName)
{
    auto* label = new ElidedLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(true);
    label->setFont(f);
    label->setFullText(text);
    return label;
}

QLabel* greyLabel(const QString& text, QWidget* parent, const char* objectName)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    // Plain text keeps Qt from reading markup in record data such as an order's note, which is
    // shown through this label.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(InventoryColors::midGrey)));
    return label;
}

} // namespace

// ---- ProductionListTab

ProductionListTab::ProductionListTab(const QString& objectName, QWidget* parent) : QWidget(parent)
{
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    auto* top = new QHBoxLayout();
    top->addStretch(1);
    m_refresh = new QPushButton(appIcon(AppIcon::Refresh, QColor::fromRgba(AppColors::primary), 16), pageText("prodRefresh"), this);
    m_refresh->setObjectName(QStringLiteral("productionRefresh"));
    AppTheme::markTextButton(m_refresh);
    connect(m_refresh, &QPushButton::clicked, this, &ProductionListTab::refreshRequested);
    top->addWidget(m_refresh);
    column->addLayout(top);
    m_unreadable = makeUnreadableLabel(QStringLiteral("productionUnreadable"), this);
    column->addWidget(m_unreadable);
    // The order in which pages are added fixes their index: showLoading() uses 0, showMessage() 1
    // and showCards() 2. Adding a page in between means changing those numbers too.
    m_stack = new QStackedWidget(this);
    // 0: loading placeholders, cut to the page's height: they never make the window grow
    auto* loadingArea = new QScrollArea(m_stack);
    loadingArea->setObjectName(QStringLiteral("productionLoading"));
    loadingArea->setFrameShape(QFrame::NoFrame);
    loadingArea->setWidgetResizable(true);
    loadingArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    loadingArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    loadingArea->setFocusPolicy(Qt::NoFocus);
    auto* loading = new QWidget(loadingArea);
    auto* lc = new QVBoxLayout(loading);
    lc->setSpacing(12);
    for (int i = 0; i < 4; ++i) {
        auto* bar = new QProgressBar(loading);
        // An equal minimum and maximum of 0 makes Qt draw a busy bar without a percentage, as the
        // length of the read is unknown.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        bar->setAccessibleName(pageText("invLoading"));
        auto* card = new InventoryCard(bar, 16, {}, std::nullopt, loading);
        card->setFixedHeight(140);
        lc->addWidget(card);
    }
    lc->addStretch(1);
    loadingArea->setWidget(loading);
    m_stack->addWidget(loadingArea);
    // 1: message (error, empty, no branch)
    auto* message = new QWidget(m_stack);
    auto* mc = new QVBoxLayout(message);
    mc->addStretch(1);
    m_title = new QLabel(message);
    m_title->setObjectName(QStringLiteral("productionMessageTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    mc->addWidget(m_title);
    m_line = greyLabel(QString(), message, "productionMessageLine");
    m_line->setAlignment(Qt::AlignCenter);
    mc->addWidget(m_line);
    mc->addStretch(1);
    m_stack->addWidget(message);
    // 2: cards
    auto* scroll = new QScrollArea(m_stack);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    m_cardsLayout = new QVBoxLayout(inner);
    m_cardsLayout->setSpacing(12);
    m_cardsLayout->setContentsMargins(0, 0, 0, 100);  // room for the main action
    // The stretch stays last because showCards() inserts from index 0 in front of it. It takes up
    // the spare height, so a short list sits at the top instead of spreading out.
    m_cardsLayout->addStretch(1);
    scroll->setWidget(inner);
    m_stack->addWidget(scroll);
    column->addWidget(m_stack, 1);
    showLoading();
}

// Gives the title alone, or title and line joined by a line break. Neither label is cleared when
// the tab moves on to loading or cards, so the text describes what is on screen only while state()
// names a message.
QString ProductionListTab::message() const
{
    return m_line->text().isEmpty() ? m_title->text() : m_title->text() + QLatin1Char('\n') + m_line->text();
}

// The notice sits above the stack, so it can be seen together with the cards that could be read.
// The call in the body needs its leading "::", since the member of the same name would otherwise
// hide the three-argument helper.
void ProductionListTab::showUnreadable(const QString& noun, const UnreadableRecords& unreadable)
{
    ::showUnreadable(m_unreadable, noun, unreadable);
}

void ProductionListTab::showLoading()
{
    m_state = QStringLiteral("loading");
    m_stack->setCurrentIndex(0);
}

// The state is stored for state() and also picks the look: "error" gives a red, regular 14 pixel
// title, while other states give a bold 16 pixel one.
void ProductionListTab::showMessage(const QString& state, const QString& title, const QString& line)
{
    m_state = state;
    m_title->setText(title);
    // The empty style sheet matters: it removes the red left by an earlier error when the same
    // label next shows an empty list.
    m_title->setStyleSheet(state == QLatin1String("error") ? QStringLiteral("color: #EF4444;") : QString());
    QFont f = m_title->font();
    f.setBold(state != QLatin1String("error"));
    f.setPixelSize(state == QLatin1String("error") ? 14 : 16);
    m_title->setFont(f);
    m_line->setText(line);
    m_line->setVisible(!line.isEmpty());
    m_stack->setCurrentIndex(1);
}

// Takes cards built without a parent; inserting them into the layout gives them one. The previous
// set is replaced as a whole, so callers pass the full list each time.
void ProductionListTab::showCards(const QList<QWidget*>& cards)
{
    // Deletion is deferred to the event loop, so a handler still running inside an old card can
    // finish. Until then the old cards sit behind the new ones in the layout, but cards() already
    // returns the new set alone.
    for (QWidget* old : std::as_const(m_cards))
        old->deleteLater();
    m_cards = cards;
    for (int i = 0; i < cards.size(); ++i)
        m_cardsLayout->insertWidget(i, cards.at(i));
    m_state = QStringLiteral("list");
    m_stack->setCurrentIndex(2);
}

// ---- ProductionScreen

ProductionScreen::ProductionScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("ProductionScreen"));
    setWindowTitle(pageText("prodTitle"));
    setAccessibleName(pageText("prodTitle"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 12);
    auto* heading = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(inventoryIconPixmap(InventoryIcon::Factory, QColor::fromRgba(InventoryColors::brand), 28));
    heading->addWidget(icon);
    heading->addWidget(greyLabel(pageText("prodSubtitle"), this, "productionSubtitle"), 1);
    column->addLayout(heading);

    auto* header = PageHeader::of(this);
    m_branchPicker = new QComboBox(this);
    m_branchPicker->setObjectName(QStringLiteral("productionBranchPicker"));
    m_branchPicker->setAccessibleName(pageText("invBranch"));
    m_branchPicker->setMinimumWidth(180);
    // Stays hidden for a user with a branch of their own; loadBranches() shows it once it has
    // something to choose from.
    m_branchPicker->hide();
    // The activated signal comes from the user's choice and not from setCurrentIndex(), so
    // selectBranch() can move the picker without calling itself again. Index 0 is the prompt row
    // and carries no branch id.
    connect(m_branchPicker, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            selectBranch(m_branchPicker->itemData(index).toLongLong());
    });
    header->addAction(m_branchPicker);
    m_import = makeHeaderIconButton(AppIcon::Upload, pageText("prodImportExcel"), this);
    m_import->setObjectName(QStringLiteral("productionImportExcel"));
    connect(m_import, &QToolButton::clicked, this, [this] { showDialog(new ImportBOMDialog(m_container, this)); });
    header->addAction(m_import);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("productionTabs"));
    m_orders = new ProductionListTab(QStringLiteral("productionOrdersTab"), m_tabs);
    m_recipes = new ProductionListTab(QStringLiteral("productionRecipesTab"), m_tabs);
    m_materials = new ProductionListTab(QStringLiteral("productionMaterialsTab"), m_tabs);
    m_tabs->addTab(m_orders, appIcon(AppIcon::History, QColor::fromRgba(AppColors::primary), 18), pageText("prodTabOrders"));
    m_tabs->addTab(m_recipes, appIcon(AppIcon::Category, QColor::fromRgba(AppColors::primary), 18), pageText("prodTabBom"));
    m_tabs->addTab(m_materials, appIcon(AppIcon::Cube, QColor::fromRgba(AppColors::primary), 18), pageText("prodTabMaterials"));
    // Connected after the tabs are added, because adding the first one already changes the current
    // index. syncTab() would then use m_mainAction before it is created below. The constructor
    // makes the first call itself once everything exists.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { syncTab(); });
    column->addWidget(m_tabs, 1);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    m_mainAction = new QPushButton(this);
    m_mainAction->setObjectName(QStringLiteral("productionMainAction"));
    connect(m_mainAction, &QPushButton::clicked, this, [this] { openMainAction(); });
    actions->addWidget(m_mainAction);
    column->addLayout(actions);

    // Without a branch there is no order list to invalidate, so the button then does nothing and
    // the request to choose a branch stays on screen.
    connect(m_orders, &ProductionListTab::refreshRequested, this, [this] {
        if (const auto branch = branchId())
            m_container.invalidate(productionOrdersProvider(*branch));
    });
    connect(m_recipes, &ProductionListTab::refreshRequested, this, [this] { m_container.invalidate(bomListProvider); });
    // Material cards combine two sources, the catalogue and the branch's stock, so a refresh has
    // to fetch both.
    connect(m_materials, &ProductionListTab::refreshRequested, this, [this] {
        m_container.invalidate(materialsListProvider);
        loadBranchStock();
    });

    // Recipes and materials do not depend on a branch and are listened to for the life of the
    // page. The orders listener is set up in showOrders(), because its provider needs a branch id.
    m_container.listen(bomListProvider, this, [this] { showRecipes(); });
    m_container.listen(materialsListProvider, this, [this] { showMaterials(); });
    syncTab();
    showRecipes();
    showMaterials();
    // With a known branch, orders and stock start at once. Otherwise the orders tab asks for one
    // and the picker is filled, and selectBranch() later starts the same two reads.
    if (branchId()) {
        showOrders();
        loadBranchStock();
    } else {
        m_orders->showMessage(QStringLiteral("branch"), pageText("invSelectBranch"));
        loadBranches();
    }
}

// Clears the flag from which waiting coroutines built their guard. When one of them resumes later
// it sees false and returns before it touches a member.
ProductionScreen::~ProductionScreen()
{
    *m_alive = false;
}

// The user's own branch wins over the picker: own 3 with chosen 7 gives 3. An own id of 0 or less
// counts as none, so own 0 with chosen 7 gives 7, and with nothing chosen the result is empty.
std::optional<qint64> ProductionScreen::branchId() const
{
    const std::optional<User> user = m_container.read(currentUserProvider);
    if (user && user->branchId() && *user->branchId() > 0)
        return *user->branchId();
    return m_chosenBranch;
}

void ProductionScreen::selectBranch(qint64 branchId)
{
    // Must be set before the two calls below, as both ask branchId() for the branch to read.
    m_chosenBranch = branchId;
    // findData() gives -1 for an id that is not in the picker; the lower bound of 0 turns that
    // into the prompt row.
    m_branchPicker->setCurrentIndex(std::max(0, m_branchPicker->findData(branchId)));
    showOrders();
    loadBranchStock();
}

QCoro::Task<> ProductionScreen::loadBranches()
{
    QPointer<ProductionScreen> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    auto repo = m_container.read(branchRepositoryProvider);
    auto task = repo->getBranches();
    const Result<QList<Branch>> branches = co_await std::move(task);
    // The page may have been closed during the wait, so this test comes before the first use of a
    // member, the snack bar included.
    if (!*guard || !self)
        co_return;
    // After a failed read the picker stays hidden and the orders tab keeps asking for a branch.
    if (!branches) {
        showSnackBar(pageText("invErrorLoading").arg(branches.error()), SnackBarKind::Error);
        co_return;
    }
    // A user without a branch of their own chooses one; nothing falls back to another branch.
    m_branches = *branches;
    m_branchPicker->clear();
    // The prompt takes index 0, which the picker's handler ignores, so the first real branch is at
    // index 1.
    m_branchPicker->addItem(pageText("invSelectBranch"), QVariant());
    for (const Branch& b : std::as_const(m_branches))
        m_branchPicker->addItem(b.name(), b.id());
    m_branchPicker->show();
}

void ProductionScreen::syncTab()
{
    const int tab = m_tabs->currentIndex();
    // The labels follow the order in which the tabs were added, as does the switch in
    // openMainAction(). Moving a tab means changing both, and the index tested for the import
    // button below.
    static const char* labels[] = {"prodNewOrder", "prodNewBom", "prodNewMaterial"};
    // The bound keeps the index inside the array even for -1, which a tab widget reports when it
    // has no current tab.
    m_mainAction->setText(pageText(labels[qBound(0, tab, 2)]));
    m_mainAction->setIcon(appIcon(AppIcon::Plus, Qt::white, 18));
    m_mainAction->setAccessibleName(m_mainAction->text());
    m_import->setVisible(tab == 1);
}

QCoro::Task<> ProductionScreen::openMainAction()
{
    QWidget* sheet = nullptr;
    switch (m_tabs->currentIndex()) {
    case 0: {
        // An order is made for one branch, so the sheet is not built until a branch is known. The
        // recipe and material sheets take no branch and open without one.
        const std::optional<qint64> branch = branchId();
        if (!branch) {
            showSnackBar(pageText("invSelectBranch"), SnackBarKind::Error);
            co_return;
        }
        sheet = new CreateOrderSheet(m_container, *branch);
        break;
    }
    case 1: sheet = new CreateBOMSheet(m_container); break;
    default: sheet = new CreateMaterialSheet(m_container); break;
    }
    // Emitted before the wait, so a receiver gets the sheet while it is being opened and not after
    // it has closed.
    Q_EMIT sheetOpened(sheet);
    auto task = showModalBottomSheet(this, sheet, BottomSheetOptions{.title = QString(), .dismissible = true, .maxWidth = 640});
    // The page can be gone when this wait ends. A step added after it would need the guard that
    // _complete() uses.
    co_await std::move(task);
}

void ProductionScreen::showOrders()
{
    const std::optional<qint64> branch = branchId();
    if (!branch)
        return;
    // This method is also the callback of the listener it registers, so it must not register again
    // on each run. It does so only when the branch differs from the one listened to; -1 means
    // there is none yet.
    if (m_listenedBranch != int(*branch)) {
        // The old branch's listener is dropped first, so changes to a list no longer shown do not
        // redraw this tab.
        if (m_ordersListener && m_listenedBranch >= 0)
            m_container.unlisten(productionOrdersProvider(qint64(m_listenedBranch)), m_ordersListener);
        m_listenedBranch = int(*branch);
        m_ordersListener = m_container.listen(productionOrdersProvider(*branch), this, [this] { showOrders(); });
    }
    const AsyncValue<RecordList<ProductionOrder>>& value = m_container.read(productionOrdersProvider(*branch));
    m_orders->showUnreadable(QStringLiteral("pesanan produksi"), value.hasValue() ? value.value().unreadable : QStringList());
    // Loading and error are ruled out before value() is read for the list, so the last two
    // branches can rely on there being one.
    if (value.isLoading()) {
        m_orders->showLoading();
    } else if (value.hasError()) {
        m_orders->showMessage(QStringLiteral("error"), value.error());
    } else if (value.value().isEmpty()) {
        m_orders->showMessage(QStringLiteral("empty"), pageText("prodNoOrders"), pageText("prodNoOrdersLine"));
    } else {
        QList<QWidget*> cards;
        for (const ProductionOrder& order : value.value())
            cards.append(orderCard(order));
        m_orders->showCards(cards);
    }
}

QWidget* ProductionScreen::orderCard(const ProductionOrder& order)
{
    // Only a pending order is orange; any other status gets the green accent and has no completion
    // button.
    const QColor accent = QColor::fromRgba(order.isPending() ? InventoryColors::orange : InventoryColors::green);
    auto* content = new QWidget();
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout();
    auto* icon = new QLabel(content);
    icon->setPixmap(appIconPixmap(order.isPending() ? AppIcon::Clock : AppIcon::CheckCircle, accent, 24));
    top->addWidget(icon);
    auto* titles = new QVBoxLayout();
    titles->addWidget(boldLabel(order.referenceNumber, 15, content, "orderReference"));
    // Shows the creation time in the device's time zone and the app's language. An order without
    // one shows its number instead, so the line is not left blank.
    const QString when = order.createdAt ? AppLocalizations::current().locale().toString(order.createdAt->toLocalTime(), QStringLiteral("dd MMM yyyy, HH:mm"))
                                         : pageText("prodOrderNumber").arg(order.id);
    titles->addWidget(greyLabel(when, content, "orderWhen"));
    top->addLayout(titles, 1);
    top->addWidget(new StatusPill(order.status, accent, order.isPending() ? AppIcon::Clock : AppIcon::Check, content));
    v->addLayout(top);
    auto* chips = new QHBoxLayout();
    const QString product = order.productName.value_or(QStringLiteral("ID: ") + QString::number(order.productId));
    auto* productLabel = new QLabel(pageText("prodProduct").toUpper() + QStringLiteral("\n") + product, content);
    productLabel->setObjectName(QStringLiteral("orderProduct"));
    chips->addWidget(productLabel, 1);
    auto* quantityLabel =
        new QLabel(pageText("prodQuantity").toUpper() + QStringLiteral("\n") + productionDecimal(order.quantity) + QStringLiteral(" Units"), content);
    quantityLabel->setObjectName(QStringLiteral("orderQuantity"));
    chips->addWidget(quantityLabel, 1);
    v->addLayout(chips);
    if (order.note && !order.note->isEmpty())
        v->addWidget(greyLabel(*order.note, content, "orderNote"));
    if (order.isPending()) {
        auto* complete = new QPushButton(appIcon(AppIcon::Check, Qt::white, 16), pageText("prodComplete"), content);
        complete->setObjectName(QStringLiteral("completeButton"));
        // The list can be rebuilt while a completion is under way. Taking the state from
        // m_completing keeps the new button disabled, where a plain new button would be clickable
        // again.
        complete->setEnabled(!m_completing.contains(order.id));
        // The handler holds its own copy of the order, because the reference belongs to the
        // provider's list, which a reload may replace while the card is still there.
        connect(complete, &QPushButton::clicked, this, [this, order] { _complete(order); });
        v->addWidget(complete);
    }
    auto* card = new InventoryCard(content, 16);
    card->setObjectName(QStringLiteral("productionOrderCard"));
    // _complete() finds the card again by this property, so it must hold the order's id.
    card->setProperty("orderId", order.id);
    card->setAccessibleName(order.referenceNumber);
    return card;
}

// The order is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could dangle after the first wait.
QCoro::Task<> ProductionScreen::_complete(ProductionOrder order)
{
    // One completion per order at a time, and only after the user confirms.
    if (m_completing.contains(order.id))
        co_return;
    // Entered before the question is asked, so a second click while the dialog is open returns at
    // once. Every path that ends with the page still alive must remove the id again, or the
    // order's button stays disabled.
    m_completing.append(order.id);
    QPointer<ProductionScreen> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    // Looks the button up on each call instead of keeping a pointer, since the cards may have been
    // replaced during a wait. If the order is no longer listed, nothing happens.
    auto setBusy = [this, id = order.id](bool busy) {
        for (QWidget* card : m_orders->cards())
            if (card->property("orderId").toLongLong() == id)
                if (auto* button = card->findChild<QPushButton*>(QStringLiteral("completeButton")))
                    button->setEnabled(!busy);
    };
    setBusy(true);
    auto ask = showConfirmDialog(this, pageText("prodComplete"), pageText("prodCompleteQuestion").arg(order.referenceNumber),
                                 pageText("prodComplete"), pageText("invCancel"));
    const bool confirmed = co_await std::move(ask);
    if (!*guard || !self)
        co_return;
    if (!confirmed) {
        m_completing.removeAll(order.id);
        setBusy(false);
        Q_EMIT completionFinished(order.id);
        co_return;
    }
    auto repo = m_container.read(productionRepositoryProvider);
    // Lives across the wait: the same object goes with the request and is asked afterwards whether
    // the outcome is unknown.
    const KeyedWrite write;
    auto task = repo->completeProductionOrder(order.id, write);
    const Result<bool> result = co_await std::move(task);
    if (!*guard || !self)
        co_return;
    // Removed before the list is invalidated, so that cards rebuilt from then on do not treat the
    // order as still being completed.
    m_completing.removeAll(order.id);
    if (!result) {
        // The order can be tried again after an error. The list is read again only if the outcome
        // is unknown; after a definite failure it is left as it is.
        setBusy(false);
        // Completed perhaps, its answer lost: the list shows the order as it now stands.
        if (write.outcomeUnknown())
            m_container.invalidate(productionOrdersProvider(order.branchId));
        showSnackBar(result.error(), SnackBarKind::Error);
    } else {
        // Uses the order's own branch and not branchId(), since another branch may have been
        // picked while the request was running.
        m_container.invalidate(productionOrdersProvider(order.branchId));
        showSnackBar(QStringLiteral("✓ ") + pageText("prodCompleted"), SnackBarKind::Success);
    }
    // Sent after success, failure and, further up, a cancelled question. It is not sent when the
    // page is gone or when the call was turned away because the order was already being completed.
    Q_EMIT completionFinished(order.id);
}

void ProductionScreen::showRecipes()
{
    const AsyncValue<RecordList<BillOfMaterials>>& value = m_container.read(bomListProvider);
    m_recipes->showUnreadable(QStringLiteral("resep"), value.hasValue() ? value.value().unreadable : QStringList());
    if (value.isLoading()) {
        m_recipes->showLoading();
    } else if (value.hasError()) {
        m_recipes->showMessage(QStringLiteral("error"), value.error());
    } else if (value.value().isEmpty()) {
        m_recipes->showMessage(QStringLiteral("empty"), pageText("prodNoBoms"), pageText("prodNoBomsLine"));
    } else {
        QList<QWidget*> cards;
        for (const BillOfMaterials& bom : value.value())
            cards.append(recipeCard(bom));
        m_recipes->showCards(cards);
    }
}

QWidget* ProductionScreen::recipeCard(const BillOfMaterials& bom)
{
    auto* content = new QWidget();
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    // A recipe without a product name is titled by its product id, and the card's accessible name
    // below falls back in the same way.
    v->addWidget(boldLabel(bom.productName.value_or(pageText("prodProductId").arg(bom.productId)), 16, content, "recipeTitle"));
    auto* chips = new QHBoxLayout();
    auto* yields = new QLabel(pageText("prodYields").arg(localeDecimal(bom.quantity)), content);
    yields->setObjectName(QStringLiteral("recipeYield"));
    chips->addWidget(yields);
    chips->addWidget(new QLabel(pageText("prodItems").arg(bom.components.size()), content));
    chips->addStretch(1);
    v->addLayout(chips);
    auto* details = new QWidget(content);
    details->setObjectName(QStringLiteral("recipeComponents"));
    auto* dv = new QVBoxLayout(details);
    dv->setContentsMargins(0, 8, 0, 0);
    dv->addWidget(greyLabel(pageText("prodRequired"), details, "recipeRequired"));
    for (const BOMComponent& c : bom.components) {
        auto* row = new QHBoxLayout();
        auto* name = new ElidedLabel(details);
        name->setFullText(c.name.value_or(pageText("prodComponentId").arg(c.componentProductId)));
        row->addWidget(name, 1);
        row->addWidget(new QLabel(productionDecimal(c.quantityNeeded) + QStringLiteral(" Units"), details));
        dv->addLayout(row);
    }
    // Components start folded away and a tap on the card toggles them. The state lives in this
    // widget alone, so a rebuilt list is folded again.
    details->hide();
    v->addWidget(details);
    auto* card = new InventoryCard(content, 16);
    card->setObjectName(QStringLiteral("recipeCard"));
    card->setAccessibleName(bom.productName.value_or(pageText("prodProductId").arg(bom.productId)));
    card->setOnTap([details] { details->setVisible(!details->isVisible()); });
    return card;
}

// Runs when the catalogue provider changes and also after each accepted stock read. The second
// case redraws the cards with new figures without fetching the catalogue again.
void ProductionScreen::showMaterials()
{
    const AsyncValue<QList<product::Product>>& value = m_container.read(materialsListProvider);
    if (value.isLoading()) {
        m_materials->showLoading();
    } else if (value.hasError()) {
        m_materials->showMessage(QStringLiteral("error"), QStringLiteral("Error: ") + value.error());
    } else if (value.value().isEmpty()) {
        m_materials->showMessage(QStringLiteral("empty"), pageText("prodNoMaterials"), pageText("prodNoMaterialsLine"));
    } else {
        QList<QWidget*> cards;
        for (const product::Product& m : value.value())
            cards.append(materialCard(m));
        m_materials->showCards(cards);
    }
}

QCoro::Task<> ProductionScreen::loadBranchStock()
{
    const std::optional<qint64> branch = branchId();
    if (!branch)
        co_return;
    // Numbers each read. If a refresh starts read 2 while read 1 is still waiting, a late answer
    // to read 1 compares 1 with 2 and is dropped, whatever order the answers arrive in.
    const int generation = ++m_stockGeneration;
    QPointer<ProductionScreen> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    auto repo = m_container.read(inventoryRepositoryProvider);
    auto task = repo->getInventory(*branch);
    const Result<QList<InventoryItem>> items = co_await std::move(task);
    // Only the newest read counts: an older answer would put back figures from before a change.
    if (!*guard || !self || branchId() != branch || generation != m_stockGeneration)
        co_return;
    // Figures and error are cleared together, so after a read there is either a map of quantities
    // or an error, never old figures beside a new error.
    m_branchStock.clear();
    m_branchStockError.reset();
    if (items) {
        // Inserting replaces an earlier entry, so if a product came twice the last quantity would
        // count.
        for (const InventoryItem& item : *items)
            m_branchStock.insert(item.productId(), item.quantity());
    } else {
        m_branchStockError = items.error();
    }
    showMaterials();
}

QWidget* ProductionScreen::materialCard(const product::Product& material)
{
    // Any type other than raw is drawn as semi-finished, which fits because materialsListProvider
    // asks for those two types alone.
    const bool raw = material.productType() == QLatin1String("raw_material");
    const QColor accent = QColor::fromRgba(raw ? InventoryColors::orange : InventoryColors::blue);
    auto* content = new QWidget();
    auto* h = new QHBoxLayout(content);
    h->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(content);
    icon->setPixmap(inventoryIconPixmap(raw ? InventoryIcon::Flask : InventoryIcon::Chip, accent, 28));
    h->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->addWidget(boldLabel(material.name(), 15, content, "materialName"));
    auto* tag = new StatusPill(pageText(raw ? "prodRawMaterial" : "prodSemiFinished"), accent,
                               inventoryIcon(raw ? InventoryIcon::Flask : InventoryIcon::Chip, accent, 12), content);
    texts->addWidget(tag, 0, Qt::AlignLeft);
    texts->addWidget(greyLabel(QStringLiteral("SKU: ") + material.sku(), content, "materialSku"));
    h->addLayout(texts, 1);
    // A material without stock tracking gets no badge, and a tap on its card ends at the first
    // test in _showAdjustStockDialog().
    if (material.trackStock()) {
        // The shown branch's stock; the catalogue keeps none of its own.
        const double quantity = m_branchStock.value(material.id(), material.stockQuantity().value_or(0));
        // After a failed stock read the map is empty and the fallback would look like a real
        // figure, so the badge shows the unknown mark and gives the reason as its tooltip.
        auto* badge = new QLabel(m_branchStockError ? productionUnknown() : productionDecimal(quantity), content);
        badge->setObjectName(QStringLiteral("materialStock"));
        if (m_branchStockError)
            badge->setToolTip(*m_branchStockError);
        badge->setStyleSheet(QStringLiteral("color: #10B981; background: rgba(16,185,129,26); border-radius: 8px;"
                                            " padding: 4px 10px; font-weight: bold;"));
        h->addWidget(badge, 0, Qt::AlignVCenter);
    }
    auto* card = new InventoryCard(content, 16);
    card->setObjectName(QStringLiteral("materialCard"));
    card->setAccessibleName(material.name());
    card->setOnTap([this, material] { _showAdjustStockDialog(material); });
    return card;
}

QCoro::Task<> ProductionScreen::_showAdjustStockDialog(product::Product material)
{
    if (!material.trackStock())
        co_return;
    // Read at the time of the tap, so the change goes to the branch chosen now and not the one
    // chosen when the card was built.
    const std::optional<qint64> branch = branchId();
    if (!branch) {
        showSnackBar(pageText("invSelectBranch"), SnackBarKind::Error);
        co_return;
    }
    // Stays empty when stock could not be read, so the dialog can tell an unknown quantity from a
    // real 0. Otherwise it is the figure on the card, found by the same fallback.
    const std::optional<double> current =
        m_branchStockError ? std::nullopt
                           : std::optional<double>(m_branchStock.value(material.id(), material.stockQuantity().value_or(0)));
    auto* sheet = new AdjustStockDialog(m_container, material, *branch, current);
    QPointer<ProductionScreen> self(this);
    // A saved adjustment changes the branch's stock and not the catalogue, so only the stock is
    // read again; that read then redraws the cards.
    connect(sheet, &AdjustStockDialog::adjusted, this, [self] {
        if (self)
            self->loadBranchStock();
    });
    Q_EMIT sheetOpened(sheet);
    auto task = showModalBottomSheet(this, sheet, BottomSheetOptions{.title = QString(), .dismissible = true, .maxWidth = 640});
    co_await std::move(task);
}
