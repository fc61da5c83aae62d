/*
 * Shows the stock of one branch with shortcuts to the related tasks. The constructor builds the
 * widgets and then, from the event loop, loads the branches; that ends in refresh, the one place
 * that fills the model. Search, type chips, branch picker, closed pages and finished dialogs all
 * lead back to refresh, which reads the current choices from the members. The coroutines that use
 * the screen after a wait first check that it is still alive, and refresh also drops answers that
 * a newer call has overtaken. A separate provider counts waiting requisitions for the badge on one
 * of the tiles.
 */
#include "features/inventory/presentation/inventory_screen.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_combo_box.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/unreadable_label.h"
#include "core/workbook/workbook.h"
#include "core/workbook/workbook_writer.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/presentation/import_stock_dialog.h"
#include "features/inventory/presentation/inventory_hub_links.h"
#include "features/inventory/presentation/inventory_icons.h"
#include "features/inventory/presentation/inventory_list_model.h"
#include "features/inventory/presentation/inventory_texts.h"
#include "features/inventory/presentation/inventory_ui_utils.h"
#include "features/inventory/presentation/production_screen.h"
#include "features/inventory/presentation/stock_export.h"
#include "features/inventory/presentation/widgets/inventory_flow_guide.h"
#include "features/inventory/presentation/widgets/update_stock_dialog.h"

namespace {

// The one word for a requisition that waits for the owner's decision, asked for by the badge;
// "requested" is read as the same state, since older answers use it.
const QString kRequisitionWaiting = QStringLiteral("pending");

// Client and token are taken by value so that the coroutine keeps its own copies while it waits
// for the answer.
QCoro::Task<Result<int>> countWaitingRequisitions(std::shared_ptr<HttpClient> client, QString token,
                                                 std::optional<qint64> branchId)
{
    RequestOptions options;
    options.method = QStringLiteral("GET");
    options.path = QStringLiteral("/inventory/requisitions");
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    QUrlQuery query;
    if (branchId)
        query.addQueryItem(QStringLiteral("branch_id"), QString::number(*branchId));
    query.addQueryItem(QStringLiteral("status"), kRequisitionWaiting);
    options.query = query;
    auto request = client->request(std::move(options));
    const HttpResult answer = co_await std::move(request);
    if (!answer) {
        // The server's own "error" text is preferred, but only if the answer is a JSON object and
        // that field is a string. Otherwise, as with no response at all, the fixed sentence is
        // used.
        const QJsonValue error = answer.error().response && answer.error().response->data.isObject()
                                     ? answer.error().response->data.toObject().value(QStringLiteral("error"))
                                     : QJsonValue();
        co_return Err(error.isString() ? error.toString() : QStringLiteral("Failed to fetch requisitions"));
    }
    // An answer of another shape is an error and not a count of zero, which would look like
    // nothing waiting.
    if (!answer->data.isArray())
        co_return Err(QStringLiteral("Error: the answer is not a list"));
    int count = 0;
    // The status is tested again for each row, so rows in another state do not count even if the
    // answer holds them. A row that is not an object has an empty status and is passed over.
    for (const QJsonValue& row : answer->data.toArray()) {
        const QString status = row.toObject().value(QStringLiteral("status")).toString();
        if (status == kRequisitionWaiting || status == QLatin1String("requested"))
            ++count;
    }
    co_return count;
}

} // namespace

// Ends in an error before any request when there is no user or no token. The user is watched,
// whereas token and client are only read. A user without a branch sends no branch_id. syncBadge
// hides the badge as long as there is no value.
const FutureProvider<int> pendingRequisitionsProvider(
    QStringLiteral("_pendingRequisitionsProvider"), [](Ref& ref) -> QCoro::Task<Result<int>> {
        const std::optional<User> user = ref.watch(currentUserProvider);
        if (!user)
            co_return Err(QStringLiteral("Not logged in"));
        const std::optional<QString> token = ref.read(authTokenProvider);
        if (!token)
            co_return Err(QStringLiteral("No token found"));
        auto task = countWaitingRequisitions(ref.read(dioProvider), *token, user->branchId());
        co_return co_await std::move(task);
    });

InventoryScreen::InventoryScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("InventoryScreen"));
    setWindowTitle(inventoryText("invScreenTitle"));
    setAccessibleName(inventoryText("invScreenTitle"));
    buildView();
    // buildView has to run first, as it creates the badge that syncBadge writes to. The direct
    // call after this line covers a count that is already known.
    m_container.listen(pendingRequisitionsProvider, this, [this] { syncBadge(); });
    syncBadge();
    // Runs once control is back in the event loop, after the constructor has returned, so a caller
    // can connect to branchesLoaded and listShown before they are emitted.
    QTimer::singleShot(0, this, [this] { _loadBranchesIfNeeded(); });
}

InventoryScreen::~InventoryScreen()
{
    *m_alive = false;
}

// Without a messenger around this widget the text is dropped silently.
void InventoryScreen::snack(const QString& text, bool error)
{
    if (auto* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(text, error ? SnackBarKind::Error : SnackBarKind::Info);
}

// The branch that list, import and export work on. For an owner with loaded branches the picker
// decides: an owner of branch 4 who picks 7 gets 7. With an empty branch list the same owner falls
// back to 4, the user's own branch. Zero or less means that no branch is known, and callers have
// to expect it.
qint64 InventoryScreen::shownBranchId() const
{
    const std::optional<User> user = m_container.read(currentUserProvider);
    if (!m_branches.isEmpty() && user && user->isOwner())
        return m_selectedBranch;
    if (user && user->branchId() && *user->branchId() > 0)
        return *user->branchId();
    return m_selectedBranch;
}

// Reads the user on each call, so a change of role counts from the next click. With nobody logged
// in the answer is no.
bool InventoryScreen::mayManageStock() const
{
    const std::optional<User> user = m_container.read(currentUserProvider);
    return user && (user->isOwner() || user->isManager());
}

void InventoryScreen::buildView()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(12);

    // The title bar's branch choice (owners) and help.
    auto* header = PageHeader::of(this);
    // A long branch name is cut in the box rather than take the header from the page's title.
    m_branchPicker = new ElidedComboBox(this);
    m_branchPicker->setObjectName(QStringLiteral("inventoryBranchPicker"));
    m_branchPicker->setAccessibleName(inventoryText("invBranch"));
    m_branchPicker->setMinimumWidth(180);
    m_branchPicker->hide();
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // syncBranchPicker can set the index without starting another selectBranch and refresh.
    connect(m_branchPicker, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            selectBranch(m_branchPicker->itemData(index).toLongLong());
    });
    header->addAction(m_branchPicker);
    m_help = makeHeaderIconButton(AppIcon::Help, inventoryText("invHowItWorks"), this);
    m_help->setObjectName(QStringLiteral("inventoryHelpButton"));
    connect(m_help, &QToolButton::clicked, this, [this] { showInventoryFlowGuide(this); });
    header->addAction(m_help);

    auto* quick = new QLabel(inventoryText("invQuickActions"), this);
    quick->setObjectName(QStringLiteral("inventoryQuickActionsHeading"));
    QFont qf = quick->font();
    qf.setPixelSize(16);
    qf.setBold(true);
    quick->setFont(qf);
    column->addWidget(quick);
    column->addWidget(_buildQuickActions());

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("inventorySearchField"));
    m_search->setPlaceholderText(inventoryText("invSearchHint"));
    m_search->setAccessibleName(inventoryText("invSearchHint"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(appIcon(AppIcon::Search, QColor::fromRgba(InventoryColors::midGrey), 18), QLineEdit::LeadingPosition);
    // Typing alone asks nothing. The text is read by the next refresh, whatever starts it, and by
    // the export.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { refresh(); });
    column->addWidget(m_search);
    column->addWidget(_buildProductTypeFilters());

    // The pages are addressed by number in setListState and listState: 0 is loading, 1 the
    // message, 2 the list. They must be added in this order.
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("inventoryListArea"));
    auto* loading = new QWidget(m_stack);
    auto* lc = new QVBoxLayout(loading);
    auto* bar = new QProgressBar(loading);
    bar->setObjectName(QStringLiteral("inventoryProgress"));
    // An empty range turns the bar into a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    bar->setAccessibleName(inventoryText("invLoading"));
    lc->addStretch(1);
    lc->addWidget(bar, 0, Qt::AlignHCenter);
    lc->addStretch(1);
    m_stack->addWidget(loading);
    m_message = new QLabel(m_stack);
    m_message->setObjectName(QStringLiteral("inventoryListMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // Error texts from the repository land here too; as plain text, any markup in them is shown
    // literally.
    m_message->setTextFormat(Qt::PlainText);
    m_stack->addWidget(m_message);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("inventoryList"));
    m_list->setAccessibleName(inventoryText("invStockList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Holds because the delegate gives each row the same height; rows of differing heights would
    // need this switched off.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Hover has to be reported with no button pressed, or the delegate would not see the
    // mouse-over state that tints the card.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_model = new InventoryListModel(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new InventoryRowDelegate(m_list));
    // Serves both mouse and keyboard. The item goes to the dialog as a copy, so a refresh that
    // replaces the model's rows meanwhile does not pull it away.
    auto open = [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < m_model->items().size())
            _showUpdateDialog(m_model->items().at(index.row()), shownBranchId());
    };
    connect(m_list, &QListView::clicked, this, open);
    connect(m_list, &QListView::activated, this, open);
    m_stack->addWidget(m_list);
    // Placed outside the stack so that the note on unreadable records can stand above the list.
    m_unreadableLabel = makeUnreadableLabel(QStringLiteral("unreadableStock"), this);
    column->addWidget(m_unreadableLabel);
    column->addWidget(m_stack, 1);
    setListState(QStringLiteral("loading"));
}

QWidget* InventoryScreen::_buildQuickActions()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("inventoryQuickActions"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The row has a fixed height and is moved sideways when the window is too narrow for the
    // cards.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    scroll->setFixedHeight(132);
    auto* inner = new QWidget(scroll);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    struct Tile {
        const char* label;
        QRgb color;
        QIcon icon;
        bool badge;
    };
    // The position in this array is the number that onTile receives, so a tile that is moved or
    // inserted here needs the same change in its switch and in its managers' check. One entry may
    // carry the badge flag, since m_badge holds a single label.
    const Tile tiles[] = {
        {"invSuppliers", InventoryColors::blue, appIcon(AppIcon::Store, QColor::fromRgba(InventoryColors::blue)), false},
        {"invStockTransfers", InventoryColors::orange, inventoryIcon(InventoryIcon::Lorry, QColor::fromRgba(InventoryColors::orange)), false},
        {"invPurchaseReceipt", InventoryColors::green, appIcon(AppIcon::EventNote, QColor::fromRgba(InventoryColors::green)), false},
        {"invProduction", InventoryColors::brand, inventoryIcon(InventoryIcon::Factory, QColor::fromRgba(InventoryColors::brand)), false},
        {"invGoodsRequisitions", InventoryColors::purple, appIcon(AppIcon::Approval, QColor::fromRgba(InventoryColors::purple)), true},
        {"invImportBalance", InventoryColors::teal, appIcon(AppIcon::Upload, QColor::fromRgba(InventoryColors::teal)), false},
        {"invExportStock", InventoryColors::blueGrey, appIcon(AppIcon::OutwardArrow, QColor::fromRgba(InventoryColors::blueGrey)), false},
    };
    for (int i = 0; i < int(std::size(tiles)); ++i) {
        auto* card = _buildActionCard(QColor::fromRgba(tiles[i].color), tiles[i].icon, inventoryText(tiles[i].label),
                                      [this, i] { onTile(i); }, tiles[i].badge);
        card->setParent(inner);
        row->addWidget(card);
        m_tiles.append(card);
    }
    row->addStretch(1);
    scroll->setWidget(inner);
    return scroll;
}

InventoryCard* InventoryScreen::_buildActionCard(QColor color, QIcon icon, const QString& label,
                                                 std::function<void()> onTap, bool withBadge)
{
    auto* content = new QWidget();
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* circle = new QLabel(content);
    circle->setFixedSize(44, 44);
    circle->setAlignment(Qt::AlignCenter);
    circle->setPixmap(icon.pixmap(22, 22));
    // The alpha counts to 255, so 26 is about a tenth of the colour. A radius of 22, half of 44,
    // makes the square label a circle.
    circle->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,26); border-radius: 22px;")
                              .arg(color.red())
                              .arg(color.green())
                              .arg(color.blue()));
    v->addWidget(circle, 0, Qt::AlignHCenter);
    if (withBadge) {
        // A small red label at the top right of the icon.
        m_badge = new QLabel(circle);
        m_badge->setObjectName(QStringLiteral("requisitionBadge"));
        m_badge->setAlignment(Qt::AlignCenter);
        m_badge->setStyleSheet(QStringLiteral("background: #EF4444; color: white; border: 1.5px solid white;"
                                              " border-radius: 9px; font-size: 10px; font-weight: bold; padding: 0 4px;"));
        m_badge->setMinimumSize(18, 18);
        // The badge is in no layout and is placed by hand: 26 + 18 = 44 puts its right edge on
        // that of the circle at its smallest width.
        m_badge->move(26, 0);
        m_badge->hide();
    }
    auto* text = new QLabel(label, content);
    text->setObjectName(QStringLiteral("quickActionLabel"));
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    text->setWordWrap(true);
    QFont f = text->font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    text->setFont(f);
    // Room for two lines of the label: at a line spacing of 15 that is 15 * 2 + 2 = 32 pixels.
    text->setMaximumHeight(QFontMetrics(f).lineSpacing() * 2 + 2);
    v->addWidget(text);
    auto* card = new InventoryCard(content, QMargins(8, 12, 8, 8), std::move(onTap));
    card->setObjectName(QStringLiteral("quickAction"));
    card->setFixedWidth(100);
    card->setAccessibleName(label);
    return card;
}

QWidget* InventoryScreen::_buildProductTypeFilters()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("inventoryTypeChips"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    scroll->setFixedHeight(44);
    auto* inner = new QWidget(scroll);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    const std::pair<const char*, const char*> types[] = {
        {"invTypeAll", ""}, {"invTypeRaw", "raw_material"}, {"invTypeFinished", "finished_good"}, {"invTypeSemi", "semi_finished"}};
    // The word is both stored on the chip, where syncTypeChips reads it, and captured by the
    // click. An empty word becomes no filter; the others must equal the product type of the items
    // letter for letter, since refresh compares them directly.
    for (const auto& [key, type] : types) {
        auto* chip = makeInventoryChip(inventoryText(key), QStringLiteral("inventoryTypeChip"), inner, 10, 12);
        const QString word = QString::fromLatin1(type);
        chip->setProperty("productType", word);
        connect(chip, &QPushButton::clicked, this,
                [this, word] { selectType(word.isEmpty() ? std::nullopt : std::optional<QString>(word)); });
        row->addWidget(chip);
        m_typeChips.append(chip);
    }
    row->addStretch(1);
    scroll->setWidget(inner);
    syncTypeChips();
    return scroll;
}

void InventoryScreen::syncTypeChips()
{
    // Sets each chip from m_type instead of trusting its own toggle, so a click on the chosen chip
    // leaves it checked. With no filter, m_type equals no word and just the chip with the empty
    // word is checked.
    for (QAbstractButton* chip : std::as_const(m_typeChips)) {
        const QString word = chip->property("productType").toString();
        chip->setChecked(word.isEmpty() ? !m_type.has_value() : m_type == word);
    }
}

void InventoryScreen::selectType(std::optional<QString> productType)
{
    // Must be stored before the two calls below, as both read it.
    m_type = std::move(productType);
    syncTypeChips();
    refresh();
}

void InventoryScreen::selectBranch(qint64 branchId)
{
    m_selectedBranch = branchId;
    syncBranchPicker();
    refresh();
}

// Shows the picker to owners with at least one branch and hides it from others. It is filled when
// its count differs from the loaded list, so a mere change of selection does not rebuild it.
void InventoryScreen::syncBranchPicker()
{
    const std::optional<User> user = m_container.read(currentUserProvider);
    const bool show = user && user->isOwner() && !m_branches.isEmpty();
    if (show && m_branchPicker->count() != m_branches.size()) {
        m_branchPicker->clear();
        for (const Branch& b : std::as_const(m_branches))
            m_branchPicker->addItem(b.name(), b.id());
    }
    if (show)
        m_branchPicker->setCurrentIndex(m_branchPicker->findData(m_selectedBranch));
    m_branchPicker->setVisible(show);
}

// An empty text means no badge. 9 gives "9", while 10 and above give "9+", which keeps the label
// short.
QString InventoryScreen::badgeText(int count)
{
    if (count <= 0)
        return QString();
    return count >= 10 ? QStringLiteral("9+") : QString::number(count);
}

void InventoryScreen::syncBadge()
{
    if (!m_badge)
        return;
    const AsyncValue<int>& value = m_container.read(pendingRequisitionsProvider);
    const QString text = value.hasValue() ? badgeText(value.value()) : QString();
    m_badge->setText(text);
    m_badge->setVisible(!text.isEmpty());
    // No layout sizes the badge, so it has to fit itself to the new text.
    m_badge->adjustSize();
}

QString InventoryScreen::requisitionBadgeText() const
{
    // isHidden tells whether the badge itself was hidden. isVisible would also be false while the
    // whole screen is not on show, and the text would be lost then.
    return m_badge && !m_badge->isHidden() ? m_badge->text() : QString();
}

// Any word other than "loading" and "list" goes to the message page. The word is kept there as a
// property, which lets listState tell "error", "empty" and "branch" apart although they share a
// page.
void InventoryScreen::setListState(const QString& state, const QString& message)
{
    if (state == QLatin1String("loading")) {
        m_stack->setCurrentIndex(0);
    } else if (state == QLatin1String("list")) {
        m_stack->setCurrentIndex(2);
    } else {
        m_message->setText(message);
        QPalette pal = m_message->palette();
        pal.setColor(QPalette::WindowText, state == QLatin1String("error") ? QColor::fromRgba(InventoryColors::red)
                                                                           : QColor::fromRgba(InventoryColors::midGrey));
        m_message->setPalette(pal);
        m_message->setProperty("state", state);
        m_stack->setCurrentIndex(1);
    }
}

QString InventoryScreen::listState() const
{
    switch (m_stack->currentIndex()) {
    case 0: return QStringLiteral("loading");
    case 2: return QStringLiteral("list");
    default: return m_message->property("state").toString();
    }
}

// Gives the last message set, even while the loading page or the list is in front.
QString InventoryScreen::listMessage() const
{
    return m_message->text();
}

// Chooses the first branch and then starts the first real refresh. Owners and users without a
// branch need the list from the repository; others use their own branch with no request. An id of
// 0 counts as no branch.
QCoro::Task<> InventoryScreen::_loadBranchesIfNeeded()
{
    QPointer<InventoryScreen> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    const std::optional<User> user = m_container.read(currentUserProvider);
    if (!user) {
        m_branchLoadDone = true;
        auto task = refresh();
        co_await std::move(task);
        co_return;
    }
    const bool hasBranch = user->branchId() && *user->branchId() != 0;
    if (user->isOwner() || !hasBranch) {
        auto repo = m_container.read(branchRepositoryProvider);
        auto task = repo->getBranches();
        const Result<QList<Branch>> branches = co_await std::move(task);
        // The screen may be gone after the wait, so this test must come before any member is
        // touched.
        if (!*guard || !self)
            co_return;
        // A failed load is reported but does not stop here: the list stays empty, and
        // shownBranchId falls back to the user's own branch if there is one.
        if (!branches) {
            snack(inventoryText("invErrorLoading").arg(branches.error()), true);
        } else {
            m_branches = *branches;
            if (!m_branches.isEmpty()) {
                const qint64 own = user->branchId().value_or(0);
                const bool listed = own > 0 && std::any_of(m_branches.cbegin(), m_branches.cend(),
                                                           [own](const Branch& b) { return b.id() == own; });
                // The user's own branch wins if it is in the list, else the first one is taken.
                // With 3, 5 and 8 loaded, own branch 5 gives 5 and no own branch gives 3.
                m_selectedBranch = listed ? own : m_branches.first().id();
            }
        }
    } else {
        m_selectedBranch = *user->branchId();
    }
    // Has to be set before refresh below, which otherwise shows the loading page and returns
    // without asking.
    m_branchLoadDone = true;
    syncBranchPicker();
    Q_EMIT branchesLoaded();
    auto fetch = refresh();
    co_await std::move(fetch);
}

// Fetches the stock of the shown branch and puts it in the model. listShown is emitted for a list,
// an empty result, an error and a missing branch, but not when the call is overtaken, the screen
// is gone or the branches are still loading.
QCoro::Task<> InventoryScreen::refresh()
{
    // Counted before the early returns, so these also cancel an older request. If call 1 is still
    // waiting when a change of branch starts call 2, the answer to 1 finds 1 != 2 and is dropped.
    const int generation = ++m_generation;
    QPointer<InventoryScreen> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    // A search or a chip click made this early is not lost: _loadBranchesIfNeeded calls refresh at
    // its end, and that call reads the field and the type as they are then.
    if (!m_branchLoadDone) {
        setListState(QStringLiteral("loading"));
        co_return;
    }
    const qint64 branch = shownBranchId();
    if (branch <= 0) {
        // No branch of the user's own to show: nothing is asked for another store's branch.
        setListState(QStringLiteral("branch"), inventoryText("invSelectBranch"));
        Q_EMIT listShown();
        co_return;
    }
    setListState(QStringLiteral("loading"));
    const QString search = m_search->text();
    auto repo = m_container.read(inventoryRepositoryProvider);
    auto task = repo->getInventory(branch, search);
    const Result<RecordList<InventoryItem>> items = co_await std::move(task);
    // Only the newest request's answer is shown.
    if (!*guard || !self || generation != m_generation)
        co_return;
    // Comes before the error test so that a failed request passes an empty list instead of leaving
    // the former note standing.
    showUnreadable(m_unreadableLabel, QStringLiteral("stok"), items ? items->unreadable : QStringList());
    if (!items) {
        // The model keeps its former rows here; the message page merely covers them.
        setListState(QStringLiteral("error"), items.error());
        Q_EMIT listShown();
        co_return;
    }
    QList<InventoryItem> kept;
    // The type is not part of the request; the answer for branch and search text is narrowed here.
    if (m_type) {
        for (const InventoryItem& item : *items)
            if (item.productType() == *m_type)
                kept.append(item);
    } else {
        kept = *items;
    }
    m_model->setItems(std::move(kept));
    if (m_model->rowCount() == 0)
        setListState(QStringLiteral("empty"), inventoryText("invNoProducts"));
    else
        setListState(QStringLiteral("list"));
    Q_EMIT listShown();
}

void InventoryScreen::onTile(int tile)
{
    const bool manager = mayManageStock();
    // The returned task is dropped on purpose of a plain click handler: a QCoro task starts at
    // once and runs on without being awaited.
    auto push = [this](QWidget* page) { _openPage(page); };
    auto pushLink = [this, push](InventoryHubLink link) {
        const InventoryHubScreenFactory factory = inventoryHubScreen(link);
        // The factory can be empty, in which case a message takes the place of the page.
        if (!factory) {
            snack(inventoryText("invNotAvailable"));
            return;
        }
        push(factory(m_container));
    };
    // Transfers, purchase receipts, production and import need an owner or a manager. Suppliers,
    // requisitions and export stay open to other users.
    const bool managersOnly = tile == 1 || tile == 2 || tile == 3 || tile == 5;
    if (managersOnly && !manager) {
        snack(inventoryText("invOnlyManagers"));
        return;
    }
    switch (tile) {
    case 0: pushLink(InventoryHubLink::Suppliers); break;
    case 1: pushLink(InventoryHubLink::StockTransfers); break;
    case 2: pushLink(InventoryHubLink::PurchaseReceipt); break;
    case 3: push(new ProductionScreen(m_container)); break;
    case 4: pushLink(InventoryHubLink::GoodsRequisitions); break;
    case 5: _openImportDialog(); break;
    case 6: _exportInventory(shownBranchId()); break;
    default: break;
    }
}

QCoro::Task<> InventoryScreen::_openPage(QWidget* page)
{
    QPointer<InventoryScreen> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    Navigator* nav = Navigator::of(this);
    // The page was already created and has no parent to clean it up, so it must be deleted when
    // there is nowhere to show it.
    if (!nav) {
        delete page;
        co_return;
    }
    auto shown = nav->push(page);
    co_await std::move(shown);
    // A receipt, a transfer or a production run there moved the stock this list shows.
    if (!*guard || !self)
        co_return;
    auto fetch = refresh();
    co_await std::move(fetch);
}

QCoro::Task<> InventoryScreen::_openImportDialog()
{
    QPointer<InventoryScreen> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    const qint64 branch = shownBranchId();
    if (branch <= 0) {
        snack(inventoryText("invSelectBranch"));
        co_return;
    }
    auto* dialog = new ImportStockDialog(m_container, branch, this);
    // Emitted before the wait, while the dialog exists but showDialog has not been called yet.
    Q_EMIT dialogOpened(dialog);
    auto task = showDialog(dialog);
    co_await std::move(task);
    if (!*guard || !self)
        co_return;
    // Runs whatever the outcome of the dialog, so the list is fetched again after a cancelled
    // import as well.
    auto fetch = refresh();
    co_await std::move(fetch);
}

// Checks the role first and then whether the stock of the item is counted at all; an unlimited
// item has no quantity to change. The branch is fixed at the click and does not follow the picker.
QCoro::Task<> InventoryScreen::_showUpdateDialog(InventoryItem item, qint64 branchId)
{
    if (!mayManageStock()) {
        snack(inventoryText("invOnlyManagers"));
        co_return;
    }
    if (!item.trackStock()) {
        snack(inventoryText("invUnlimitedStock"));
        co_return;
    }
    QPointer<InventoryScreen> self(this);
    // Refreshes on a reported change without waiting for the dialog to close. The guarded pointer
    // turns the callback into a no-op once the screen is gone.
    auto onChanged = [self] {
        if (self)
            self->refresh();
    };
    auto task = showUpdateStockDialog(m_container, this, std::move(item), branchId, onChanged);
    co_await std::move(task);
}

// Fetches the stock anew instead of writing the model's rows. The search text applies, but the
// type chips do not: with raw material chosen, the sheet still takes in the other types.
// exportFinished carries the path of the file, or an empty string if fetching or writing failed.
QCoro::Task<> InventoryScreen::_exportInventory(qint64 branchId)
{
    QPointer<InventoryScreen> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    auto repo = m_container.read(inventoryRepositoryProvider);
    auto task = repo->getInventory(branchId, m_search->text());
    const Result<RecordList<InventoryItem>> items = co_await std::move(task);
    if (!*guard || !self)
        co_return;
    if (!items) {
        snack(QStringLiteral("Error: ") + items.error(), true);
        Q_EMIT exportFinished(QString());
        co_return;
    }
    const QString folder = documentsDirectory();
    QDir().mkpath(folder);
    // The milliseconds in the name keep a later export from overwriting an earlier one.
    const QString path = folder + QStringLiteral("/stok_ekspor_") +
                         QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".xlsx");
    const VoidResult written = writeWorkbook(path, {stockExportSheet(*items)});
    if (!written) {
        snack(inventoryText("invExportFailed").arg(written.error()), true);
        Q_EMIT exportFinished(QString());
        co_return;
    }
    qDebug().noquote() << "File exported: " + path;
    // The user has moved on, so neither a message nor an opened file interrupts the other page.
    // The file is written all the same and its path is reported.
    if (!isPageStillShown(this)) {
        Q_EMIT exportFinished(path);
        co_return;
    }
    // The written file is said first; rows that could not be read are not in it.
    QString said = inventoryText("invExported").arg(QDir::toNativeSeparators(path));
    if (!items->unreadable.isEmpty())
        said += QLatin1Char('\n') + unreadableRecordsText(QStringLiteral("stok"), items->unreadable);
    snack(said);
    const FileOpener opener = m_container.read(fileOpenerProvider);
    // An empty opener and one that returns false are treated alike. The export still counts as
    // done, and the message names the path so that the file can be opened by hand.
    if (!opener || !opener(path))
        snack(inventoryText("invExportNotOpened").arg(QDir::toNativeSeparators(path)), true);
    Q_EMIT exportFinished(path);
}
