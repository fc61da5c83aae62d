/*
 * Shows the goods requisitions of one branch or of all, and takes each through its life: creating,
 * approving or rejecting, canceling, and fulfilling from another branch. The screen loads a list
 * into cards; a card opens a detail sheet whose buttons depend on the user's role and the
 * requisition's status, and a separate sheet builds a new one. A sheet that reports a change makes
 * the screen read the list again. Network calls are coroutines on the widgets themselves, so code
 * after an await first checks that the widget still exists before it touches members. Quantities
 * are doubles, trimmed back to their written decimals before they are compared, shown or sent.
 */
#include "features/purchasing/presentation/goods_requisition_screen.h"

#include "core/utils/currency_formatter.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cmath>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/providers/provider_container.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/branch/presentation/decimal_text.h"
#include "features/purchasing/data/purchasing_api.h"
#include "features/purchasing/data/requisition_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/presentation/inventory_hub_links.h"
#include "features/inventory/presentation/inventory_ui_utils.h"
#include "features/purchasing/presentation/purchasing_texts.h"
#include "features/purchasing/presentation/purchasing_widgets.h"

namespace {

// The leading FF is the alpha byte. QColor::fromRgba keeps alpha, so a value written without it
// would paint nothing.
constexpr QRgb kRequisitionEmerald = 0xFF059669;
constexpr QRgb kRequisitionDarkGrey = 0xFF616161;

// The awaiting test belongs to GoodsRequisition, so this screen and the model agree on which
// statuses still wait for a decision. A status not matched here falls through to grey instead of
// failing.
QColor requisitionStatusColor(const QString& status)
{
    if (GoodsRequisition::isAwaitingStatus(status))
        return QColor::fromRgba(purchasing_ui::kOrange);
    if (status == QLatin1String("approved"))
        return QColor::fromRgba(purchasing_ui::kBlue);
    if (status == QLatin1String("fulfilled"))
        return QColor::fromRgba(kRequisitionEmerald);
    if (status == QLatin1String("rejected"))
        return QColor::fromRgba(purchasing_ui::kRed);
    if (status == QLatin1String("canceled"))
        return QColor::fromRgba(kRequisitionDarkGrey);
    return QColor::fromRgba(purchasing_ui::kGrey);
}

// Keeps the same cases in the same order as requisitionStatusColor, because the card's pill takes
// its colour from one and its icon from the other. A status added to just one of them would show a
// mismatched pill.
AppIcon requisitionStatusIcon(const QString& status)
{
    if (GoodsRequisition::isAwaitingStatus(status))
        return AppIcon::Clock;
    if (status == QLatin1String("approved"))
        return AppIcon::CheckCircle;
    if (status == QLatin1String("fulfilled"))
        return AppIcon::Check;
    if (status == QLatin1String("rejected"))
        return AppIcon::Error;
    if (status == QLatin1String("canceled"))
        return AppIcon::Close;
    return AppIcon::Help;
}

// A quantity one unit up or down, to as many places as it was written with: 2.7 less one is 1.7,
// where the binary sum would show and send 1.7000000000000002.
double requisitionStepped(double quantity, int step)
{
    // The decimals are counted in the plain text. 12.25 has its point at index 2 and a size of 5,
    // so places is 2 and one step up formats as "13.25". 3 has no point, so places is 0 and the
    // result is "4".
    const QString written = decimalTextPlain(quantity);
    const qsizetype point = written.indexOf(QLatin1Char('.'));
    const int places = point < 0 ? 0 : int(written.size() - point - 1);
    return QString::number(quantity + step, 'f', places).toDouble();
}

QString requisitionTime(const QDateTime& at)
{
    // Converted to local time first, so the card and the detail sheet show the same moment on the
    // user's clock, whatever zone the value came in.
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}


// A branch's stock as the stock client lists it: the quantity of the first row of each product,
// and the rows it could not read (any of which may be the row of a product without one here).
struct BranchStock {
    // Product id to quantity. A missing key is not the same as 0: its meaning depends on whether
    // unreadable is empty.
    QHash<qint64, double> onHand;
    UnreadableRecords unreadable;
};

// Reads a branch's stock for FulfillDialog::_checkStock. A failed request passes its error on
// unchanged, so the caller can tell it from a branch that has no stock.
QCoro::Task<Result<BranchStock>> requisitionStockOf(ProviderContainer& container, qint64 branchId)
{
    auto repository = container.read(inventoryRepositoryProvider);
    auto task = repository->getInventory(branchId);
    const Result<RecordList<InventoryItem>> items = co_await std::move(task);
    if (!items)
        co_return Err(items.error());
    BranchStock stock;
    // Kept beside the quantities so the caller can tell "no row for this product" from "a row that
    // could not be read".
    stock.unreadable = items->unreadable;
    for (const InventoryItem& item : *items) {
        // The first row wins and later rows are neither added nor allowed to replace it: rows of 5
        // and then 3 for one product leave 5.
        if (!stock.onHand.contains(item.productId()))
            stock.onHand.insert(item.productId(), item.quantity());
    }
    co_return stock;
}

} // namespace

// The stock hub's "Goods Requisitions" action.
static const InventoryHubScreen goodsRequisitionHubScreen(InventoryHubLink::GoodsRequisitions,
                                                          [](ProviderContainer& c) -> QWidget* {
                                                              // No parent is passed, so the new screen belongs to
                                                              // whoever calls this builder.
                                                              return new GoodsRequisitionScreen(c);
                                                          });

// ---- GoodsRequisitionScreen

GoodsRequisitionScreen::GoodsRequisitionScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("GoodsRequisitionScreen"));
    setWindowTitle(purchasingText("reqTitle"));
    // The role is read once here and kept in m_isOwner. It decides which widgets exist, so later
    // code tests m_isOwner or the widget pointer and does not ask for the role again.
    const std::optional<User>& user = m_container.read(currentUserProvider);
    m_isOwner = user && user->isOwner();

    if (m_isOwner)
        m_filterButton = purchasing_ui::addHeaderAction(this, AppIcon::Filter, purchasingText("reqFilterBranch"),
                                                        QStringLiteral("requisitionFilterAction"), [this] { _showFilterSheet(); });
    purchasing_ui::addHeaderAction(this, AppIcon::Refresh, purchasingText("reqRefresh"), QStringLiteral("requisitionRefreshAction"),
                                   [this] { _refreshRequisitions(); });
    // QKeySequence::Refresh is the platform's own refresh key, usually F5. It runs the same reload
    // as the header button.
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    connect(f5, &QShortcut::activated, this, [this] { _refreshRequisitions(); });
    purchasing_ui::addHeaderAction(this, AppIcon::Plus, purchasingText("reqNew"), QStringLiteral("requisitionAddAction"),
                                   [this] { _createRequisition(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 0);
    // The branch line is built for an owner alone. For other users m_branchLine stays null, which
    // is why each later use tests it first.
    if (m_isOwner) {
        m_branchLine = new QPushButton(this);
        m_branchLine->setObjectName(QStringLiteral("requisitionBranchLine"));
        m_branchLine->setFlat(true);
        m_branchLine->setStyleSheet(QStringLiteral("text-align:left;color:#616161;"));
        connect(m_branchLine, &QPushButton::clicked, this, [this] { _showFilterSheet(); });
        column->addWidget(m_branchLine, 0, Qt::AlignLeft);
    }
    // Built without a parent because it is handed to the ListPage below as the view for an empty
    // list. Its button starts the same flow as the header's plus action.
    auto* empty = new QWidget();
    empty->setObjectName(QStringLiteral("requisitionListEmpty"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* emptyIcon = new QLabel(empty);
    emptyIcon->setPixmap(appIconBadge(AppIcon::EventNote, QColor::fromRgba(purchasing_ui::kBrand), 88));
    emptyColumn->addWidget(emptyIcon, 0, Qt::AlignCenter);
    auto* emptyTitle = new QLabel(purchasingText("noDataFound"), empty);
    emptyTitle->setStyleSheet(purchasing_ui::boldStyle());
    emptyColumn->addWidget(emptyTitle, 0, Qt::AlignCenter);
    emptyColumn->addWidget(new QLabel(purchasingText("reqEmptyHint"), empty), 0, Qt::AlignCenter);
    auto* emptyAdd = new QPushButton(appIcon(AppIcon::Plus, QColor::fromRgba(purchasing_ui::kBrand)),
                                     purchasingText("reqNew"), empty);
    emptyAdd->setObjectName(QStringLiteral("requisitionEmptyAdd"));
    connect(emptyAdd, &QPushButton::clicked, this, [this] { _createRequisition(); });
    emptyColumn->addWidget(emptyAdd, 0, Qt::AlignCenter);
    emptyColumn->addStretch(1);
    m_page = new purchasing_ui::ListPage(purchasingText("reqLoading"), QStringLiteral("requisitionListError"), empty,
                                         QMargins(0, 8, 0, 16), this);
    m_page->setUnreadableNoun(QStringLiteral("permintaan barang"));
    column->addWidget(m_page, 1);
    // Sets a first text while the branches are still loading; _initData writes it again once they
    // are known.
    if (m_branchLine)
        m_branchLine->setText(branchLineText() + QStringLiteral("  ▾"));
    // Comes last because a QCoro task starts running at once, up to its first suspension. For a
    // user who is not an owner that already reaches m_page->load inside this constructor, so
    // m_page must exist by then.
    _initData();
}

QString GoodsRequisitionScreen::errorText() const
{
    return m_page->errorText();
}

// Names the current filter for the owner's branch line. It depends on m_branches, so the text has
// to be set again whenever the branches or the choice change.
QString GoodsRequisitionScreen::branchLineText() const
{
    // No value and 0 both mean all branches. _refreshRequisitions relies on the same rule when it
    // turns an empty choice into 0.
    if (!m_branchId || *m_branchId == 0)
        return purchasingText("reqAllBranches");
    for (const Branch& b : m_branches)
        if (b.id() == *m_branchId)
            return b.name();
    // Reached when the chosen id is not in m_branches, for example because the branch list failed
    // to load.
    return QStringLiteral("Unknown");
}

// Settles which branch to show, then loads the list. An owner waits for the branch names first;
// another user goes straight on with their own branch.
QCoro::Task<void> GoodsRequisitionScreen::_initData()
{
    QPointer<GoodsRequisitionScreen> self(this);
    // Two guards are needed after an await: the QPointer notices that this widget was deleted, and
    // the flag tells whether the container behind m_container, held by reference, is still there.
    auto alive = m_container.aliveFlag();
    const std::optional<User> user = m_container.read(currentUserProvider);
    if (m_isOwner) {
        auto repository = m_container.read(branchRepositoryProvider);
        auto task = repository->getBranches();
        const Result<QList<Branch>> branches = co_await std::move(task);
        if (!*alive || !self)
            co_return;
        // A failed branch request is not fatal. m_branches keeps what it had, and the requisitions
        // are loaded all the same.
        if (branches)
            m_branches = *branches;
        // An owner starts with all branches, even when their user record names one.
        m_branchId.reset();
    } else {
        m_branchId = user ? user->branchId() : std::nullopt;
    }
    m_started = true;
    if (m_branchLine)
        m_branchLine->setText(branchLineText() + QStringLiteral("  ▾"));
    auto load = _refreshRequisitions();
    co_await std::move(load);
}

// The single way the list is read, shared by the header button, the shortcut, the filter and the
// sheets. It uses the m_branchId of the moment, so a caller sets the filter before it calls.
QCoro::Task<void> GoodsRequisitionScreen::_refreshRequisitions()
{
    auto repository = m_container.read(requisitionRepositoryProvider);
    // An empty choice becomes 0, so the repository gets a value in both cases: none gives 0,
    // branch 7 gives 7.
    const std::optional<qint64> branch = m_branchId.value_or(0);
    // The page runs the request, fills m_requisitions and calls buildCard for the records. The
    // lambda holds this, so the page must not call it once the screen is gone; the alive flag goes
    // along for the container's side of that.
    auto loading = m_page->load(m_container.aliveFlag(), repository->getRequisitions(branch), m_requisitions,
                                [this](const GoodsRequisition& r) { return buildCard(r); });
    // On false this coroutine ends without touching a member, so it does not matter here whether
    // the screen still exists.
    const bool shown = co_await std::move(loading);
    if (shown)
        Q_EMIT loaded();
}

// Applies a filter: an id for one branch, nothing for all. The label changes at once, before the
// new list has arrived.
void GoodsRequisitionScreen::chooseBranch(std::optional<qint64> branchId)
{
    m_branchId = branchId;
    if (m_branchLine)
        m_branchLine->setText(branchLineText() + QStringLiteral("  ▾"));
    _refreshRequisitions();
}

// Lets an owner pick a branch. The coroutine sleeps while the sheet is open and applies the choice
// once it closes; closing without a choice leaves the filter as it was.
QCoro::Task<void> GoodsRequisitionScreen::_showFilterSheet()
{
    // Other users see their own branch and have no filter button, but the method guards itself as
    // well.
    if (!m_isOwner)
        co_return;
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("requisitionFilterSheet"));
    auto* column = new QVBoxLayout(content);
    column->addWidget(purchasing_ui::sheetHandle(content), 0, Qt::AlignHCenter);
    auto* title = new QLabel(purchasingText("reqFilterTitle"), content);
    title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:16px;"));
    column->addWidget(title);
    // Adds one choice to the sheet. The checked state just marks the current filter; what the user
    // picks travels in the map given to closeWith.
    auto entry = [content, column](const QString& text, bool selected, QVariant id) {
        auto* button = new QPushButton(appIcon(AppIcon::Store, QColor(0x61, 0x61, 0x61)), text, content);
        button->setObjectName(QStringLiteral("requisitionFilterEntry"));
        button->setFlat(true);
        button->setCheckable(true);
        button->setChecked(selected);
        button->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:10px;} QPushButton:checked{"
                                             "background:#E8F5E9;font-weight:bold;}"));
        // The content is the connection's context, so the handler goes away with the sheet's
        // widgets. It captures copies, because entry and its arguments are gone by the time of a
        // click.
        QObject::connect(button, &QPushButton::clicked, content, [content, id] {
            if (auto* sheet = ModalBottomSheet::of(content))
                sheet->closeWith(QVariantMap{{QStringLiteral("id"), id}});
        });
        column->addWidget(button);
    };
    // "All branches" carries an invalid QVariant as its id. The map around it is what makes this
    // answer different from closing the sheet without choosing.
    entry(purchasingText("reqAllBranches"), !m_branchId || *m_branchId == 0, QVariant());
    column->addWidget(purchasing_ui::divider(content));
    for (const Branch& b : std::as_const(m_branches))
        entry(b.name(), m_branchId && *m_branchId == b.id(), QVariant(b.id()));
    // Sent before the sheet is shown, while the content is complete and its buttons can already be
    // found.
    Q_EMIT sheetOpened(content);
    QPointer<GoodsRequisitionScreen> self(this);
    BottomSheetOptions options;
    options.maxWidth = 520;
    auto task = showModalBottomSheet(this, content, options);
    const QVariant picked = co_await std::move(task);
    // A sheet closed by other means gives no map, and the filter stays. The test on self comes
    // first because the screen may have been deleted while the sheet was open.
    if (!self || picked.typeId() != QMetaType::QVariantMap)
        co_return;
    // Branch 7 comes back as {"id": 7} and gives 7; "All branches" comes back as a map with an
    // invalid id and gives no value, which chooseBranch takes as all.
    const QVariant id = picked.toMap().value(QStringLiteral("id"));
    chooseBranch(id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt);
}

// Opens the sheet for a new requisition. The list is read again in two cases: when the sheet ends
// with a saved requisition, and while it is still open, on each failed save.
QCoro::Task<void> GoodsRequisitionScreen::_createRequisition()
{
    auto* sheet = new CreateRequisitionSheet(m_container);
    // The answer alone may have been lost: the list behind shows what the back office holds.
    connect(sheet, &CreateRequisitionSheet::saveFailed, this, [this] { _refreshRequisitions(); });
    Q_EMIT sheetOpened(sheet);
    auto showing = purchasing_ui::showChangeSheet(this, sheet, 720);
    const bool created = co_await std::move(showing);
    if (created)
        _refreshRequisitions();
}

// Takes the requisition by value because this coroutine outlives the call. A reload in the
// meantime may replace m_requisitions, and a reference into it would then dangle.
QCoro::Task<void> GoodsRequisitionScreen::openDetails(GoodsRequisition requisition)
{
    auto* sheet = new RequisitionDetailSheet(m_container, std::move(requisition));
    Q_EMIT sheetOpened(sheet);
    auto showing = purchasing_ui::showChangeSheet(this, sheet, 720);
    const bool changed = co_await std::move(showing);
    // Reads the list again when the sheet reports a change. That includes a write whose outcome is
    // unknown, since the sheet closes itself in that case too.
    if (changed)
        _refreshRequisitions();
}

// Builds one card for the list page. The card shows data as of the last load; a change is shown by
// building new cards, not by updating this one.
QWidget* GoodsRequisitionScreen::buildCard(const GoodsRequisition& requisition)
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* top = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    auto* reference = new QLabel(requisition.referenceNumber, body);
    reference->setObjectName(QStringLiteral("requisitionReference"));
    reference->setStyleSheet(purchasing_ui::boldStyle());
    // QLabel guesses between plain and rich text by default. Forcing plain text makes names and
    // notes that contain markup characters show as they were typed.
    reference->setTextFormat(Qt::PlainText);
    texts->addWidget(reference);
    auto* branch = new QLabel(purchasingText("reqRequestFor").arg(requisition.branchName), body);
    branch->setObjectName(QStringLiteral("requisitionBranch"));
    branch->setTextFormat(Qt::PlainText);
    texts->addWidget(branch);
    QWidget* created = purchasing_ui::infoRow(AppIcon::Calendar, requisitionTime(requisition.createdAt), body);
    created->setObjectName(QStringLiteral("requisitionCreated"));
    texts->addWidget(created);
    top->addLayout(texts, 1);
    QWidget* pill = purchasing_ui::statusPill(requisition.status, requisitionStatusColor(requisition.status),
                                              requisitionStatusIcon(requisition.status), body);
    pill->setObjectName(QStringLiteral("requisitionStatus"));
    top->addWidget(pill, 0, Qt::AlignTop);
    column->addLayout(top);
    auto* count = new QLabel(purchasingText("reqItems").arg(requisition.items.size()), body);
    count->setObjectName(QStringLiteral("requisitionItemCount"));
    count->setStyleSheet(QStringLiteral("background:#E3F2FD;color:#1E88E5;border-radius:6px;padding:2px 8px;"));
    column->addWidget(count, 0, Qt::AlignLeft);
    // A missing note and an empty one look the same: no note box at all.
    if (requisition.note && !requisition.note->isEmpty()) {
        auto* note = new QLabel(QStringLiteral("“ ") + *requisition.note, body);
        note->setObjectName(QStringLiteral("requisitionNote"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("font-style:italic;background:#FAFAFA;border-radius:8px;padding:8px;"));
        column->addWidget(note);
    }
    // The click handler keeps its own copy of the requisition, so it does not depend on
    // m_requisitions, which the next load fills anew.
    auto* card = new InventoryCard(body, 16, [this, requisition] { openDetails(requisition); }, std::nullopt, m_page->listPage());
    card->setObjectName(QStringLiteral("requisitionCard"));
    // Ties the widget to its record, as cards otherwise share one object name.
    card->setProperty("requisitionId", requisition.id);
    return card;
}

// ---- RequisitionDetailSheet

RequisitionDetailSheet::RequisitionDetailSheet(ProviderContainer& container, GoodsRequisition requisition,
                                               QWidget* parent)
    : QWidget(parent), m_container(container), m_requisition(std::move(requisition))
{
    // The whole sheet is built from the requisition passed in and requests nothing itself. After a
    // decision it closes instead of redrawing, and the list behind it brings the new state.
    setObjectName(QStringLiteral("RequisitionDetailSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 16);
    column->addWidget(purchasing_ui::sheetHandle(this), 0, Qt::AlignHCenter);
    QVBoxLayout* titles = purchasing_ui::lineSheetTitles(m_requisition.referenceNumber, this);
    auto* created = new QLabel(purchasingText("reqCreatedAt").arg(requisitionTime(m_requisition.createdAt)), this);
    created->setObjectName(QStringLiteral("requisitionDetailCreated"));
    created->setStyleSheet(QStringLiteral("color:#757575;"));
    titles->addWidget(created);
    QVBoxLayout* listColumn =
        purchasing_ui::lineSheetBody(this, column, titles, QStringLiteral("requisition"), m_requisition.items.size(), 10);
    // The rows need the widget that carries the list's layout as their parent, and lineSheetBody
    // returns just the layout.
    QWidget* list = listColumn->parentWidget();
    if (m_requisition.items.isEmpty()) {
        QLabel* none = purchasing_ui::centredText(list);
        none->setObjectName(QStringLiteral("requisitionNoItems"));
        none->setText(purchasingText("reqNoItems"));
        listColumn->addWidget(none);
    }
    for (const RequisitionItem& item : std::as_const(m_requisition.items))
        listColumn->addWidget(purchasing_ui::productLine(item.productName, item.productId, item.quantity, purchasing_ui::kBrand,
                                                         purchasing_ui::boldStyle(), QStringLiteral("requisition"), list));
    listColumn->addStretch(1);

    const std::optional<User>& user = m_container.read(currentUserProvider);
    const bool owner = user && user->isOwner();
    // Decides the button row. An owner gets Reject and Approve while a decision is awaited, or
    // Cancel and Fulfil once it is approved. In all other cases no row is made and the button
    // pointers stay null.
    const bool mayDecide = owner && m_requisition.isAwaitingDecision();
    const bool approved = owner && m_requisition.status == QLatin1String("approved");
    if (mayDecide || approved) {
        m_actions = new QWidget(this);
        m_actions->setObjectName(QStringLiteral("requisitionActions"));
        auto* row = new QHBoxLayout(m_actions);
        row->setContentsMargins(0, 8, 0, 0);
        const QString outlined = QStringLiteral("QPushButton{color:#E53935;border:1px solid #E53935;border-radius:10px;"
                                                "padding:10px;background:white;} QPushButton:disabled{color:#BDBDBD;"
                                                "border-color:#BDBDBD;}");
        if (mayDecide) {
            m_reject = new QPushButton(purchasingText("reqReject"), m_actions);
            m_reject->setObjectName(QStringLiteral("requisitionReject"));
            m_reject->setStyleSheet(outlined);
            // The words sent here are the same ones requisitionStatusColor and
            // requisitionStatusIcon compare with, so a change of spelling has to be made in all of
            // them.
            connect(m_reject, &QPushButton::clicked, this, [this] { _updateStatus(QStringLiteral("rejected")); });
            row->addWidget(m_reject, 1);
            m_approve = purchasing_ui::filledButton(purchasingText("reqApprove"), purchasing_ui::kGreen, m_actions);
            m_approve->setObjectName(QStringLiteral("requisitionApprove"));
            connect(m_approve, &QPushButton::clicked, this, [this] { _updateStatus(QStringLiteral("approved")); });
            row->addWidget(m_approve, 1);
        } else {
            m_cancel = new QPushButton(purchasingText("reqCancel"), m_actions);
            m_cancel->setObjectName(QStringLiteral("requisitionCancel"));
            m_cancel->setStyleSheet(outlined);
            connect(m_cancel, &QPushButton::clicked, this, [this] { _cancelRequisition(); });
            row->addWidget(m_cancel, 1);
            m_fulfill = purchasing_ui::filledButton(purchasingText("reqMarkFulfilled"), kRequisitionEmerald, m_actions);
            m_fulfill->setObjectName(QStringLiteral("requisitionFulfill"));
            m_fulfill->setIcon(appIcon(AppIcon::Check, Qt::white));
            connect(m_fulfill, &QPushButton::clicked, this, [this] { _fulfillRequisition(); });
            // Stretch 2 against Cancel's 1: where size limits allow, the main action takes about
            // two thirds of the row.
            row->addWidget(m_fulfill, 2);
        }
        column->addWidget(m_actions);
    }
    setMinimumHeight(420);
}

void RequisitionDetailSheet::snack(const QString& text, bool error)
{
    purchasing_ui::snack(this, text, error ? SnackBarKind::Error : SnackBarKind::Info);
}

// Locks the sheet during a write and unlocks it afterwards. m_busy stops a second action in code;
// the disabled buttons show it to the user.
void RequisitionDetailSheet::setBusy(bool busy)
{
    m_busy = busy;
    // The buttons are made in pairs, so testing m_approve also covers m_reject, and testing
    // m_fulfill below also covers m_cancel. Creating one without the other would break this.
    if (m_approve) {
        purchasing_ui::setButtonBusy(m_approve, busy, purchasingText("reqApprove"));
        m_reject->setEnabled(!busy);
        m_reject->setText(busy ? QStringLiteral("…") : purchasingText("reqReject"));
    }
    if (m_fulfill) {
        purchasing_ui::setButtonBusy(m_fulfill, busy, purchasingText("reqMarkFulfilled"));
        m_cancel->setEnabled(!busy);
    }
}

// Sends a new status and closes the sheet on success. It serves Approve and Reject directly and
// Cancel through _cancelRequisition, which adds the reason as the note. The arguments are taken by
// value because they are used after the await.
QCoro::Task<void> RequisitionDetailSheet::_updateStatus(QString status, std::optional<QString> note)
{
    if (m_busy)
        co_return;
    setBusy(true);
    QPointer<RequisitionDetailSheet> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(requisitionRepositoryProvider);
    // Each call makes a new KeyedWrite. It stays in a local across the await because it is asked
    // afterwards whether the outcome is known.
    const KeyedWrite write;
    auto task = repository->updateRequisitionStatus(m_requisition.id, status, note, write);
    const Result<bool> result = co_await std::move(task);
    if (!*alive || !self)
        co_return;
    // The user may have closed the sheet while the request ran. The widget can still exist then,
    // so this is tested apart from self, and nothing more is shown on it.
    if (purchasing_ui::sheetClosed(this))
        co_return;
    setBusy(false);
    if (!result) {
        // Only the answer may have been lost: the list is read again and shows the requisition as
        // the back office now holds it, rather than offer the same decision on a stale one.
        if (write.outcomeUnknown()) {
            purchasing_ui::closeSheetSaying(this, result.error(), SnackBarKind::Error);
            co_return;
        }
        // Here the failure is certain, so the sheet stays open with its buttons enabled again and
        // the user can retry.
        snack(result.error(), true);
        co_return;
    }
    purchasing_ui::closeSheetSaying(this, purchasingText("reqStatusDone").arg(status));
}

// Asks for a reason, then hands over to _updateStatus. The sheet is not marked busy while the
// dialog is open; _updateStatus tests m_busy again when its turn comes.
QCoro::Task<void> RequisitionDetailSheet::_cancelRequisition()
{
    if (m_busy)
        co_return;
    auto* dialog = new CancelReasonDialog(this);
    Q_EMIT dialogOpened(dialog);
    QPointer<RequisitionDetailSheet> self(this);
    auto task = showDialog(dialog, [](CancelReasonDialog& d) { return d.reason(); });
    const std::optional<QString> reason = co_await std::move(task);
    // No reason means the dialog was dismissed. A reason that gets here is not blank, because the
    // dialog does not accept an empty one.
    if (!self || !reason)
        co_return;
    auto update = _updateStatus(QStringLiteral("canceled"), *reason);
    co_await std::move(update);
}

// Runs in three stages: load the branches, let the user pick a source whose stock covers the need,
// then send the transfer. Each stage ends with an await, so the checks for a deleted or closed
// sheet come back after it.
QCoro::Task<void> RequisitionDetailSheet::_fulfillRequisition()
{
    if (m_busy)
        co_return;
    QPointer<RequisitionDetailSheet> self(this);
    auto alive = m_container.aliveFlag();
    auto branchesTask = m_container.read(branchRepositoryProvider)->getBranches();
    const Result<QList<Branch>> loaded = co_await std::move(branchesTask);
    if (!*alive || !self)
        co_return;
    if (purchasing_ui::sheetClosed(this))
        co_return;
    // A failed request is treated like an empty list, so both end with the same message that there
    // are no sources.
    const QList<Branch> branches = loaded ? *loaded : QList<Branch>();
    if (branches.isEmpty()) {
        snack(purchasingText("reqNoSources"));
        co_return;
    }
    // The requesting branch cannot supply itself, and FulfillDialog leaves it out. Checking here
    // means the dialog opens with at least one branch to choose from.
    bool other = false;
    for (const Branch& b : branches)
        other = other || b.id() != m_requisition.branchId;
    if (!other) {
        snack(purchasingText("reqNoOtherBranches"));
        co_return;
    }
    auto* dialog = new FulfillDialog(m_container, m_requisition, branches, this);
    Q_EMIT dialogOpened(dialog);
    auto ask = showDialog(dialog, [](FulfillDialog& d) { return d.chosenSourceId(); });
    // Two layers of optional: the outer one is empty when the dialog was dismissed, the inner one
    // when no source was chosen. Both must hold a value before anything is sent.
    const std::optional<std::optional<qint64>> chosen = co_await std::move(ask);
    if (!*alive || !self || !chosen || !*chosen)
        co_return;
    if (purchasing_ui::sheetClosed(this))
        co_return;
    setBusy(true);
    // The source id as text is the content, "12" for branch 12, since the requisition is fixed for
    // this sheet. m_fulfillKey is a member, so unlike the write in _updateStatus it carries over
    // from one attempt to the next.
    const KeyedWrite write{m_fulfillKey.forContent(QByteArray::number(**chosen))};
    auto task = m_container.read(requisitionRepositoryProvider)->fulfillRequisition(m_requisition.id, **chosen, write);
    const Result<bool> result = co_await std::move(task);
    if (!*alive || !self)
        co_return;
    if (purchasing_ui::sheetClosed(this))
        co_return;
    setBusy(false);
    if (!result) {
        // The transfer may have been made: show the list as it now stands, not a second Fulfil.
        if (write.outcomeUnknown()) {
            purchasing_ui::closeSheetSaying(this, result.error(), SnackBarKind::Error);
            co_return;
        }
        // A known failure keeps the sheet open, so the user can try again with the same source or
        // another one.
        snack(result.error(), true);
        co_return;
    }
    purchasing_ui::closeSheetSaying(this, purchasingText("reqFulfilled"));
}

// ---- CancelReasonDialog

CancelReasonDialog::CancelReasonDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CancelReasonDialog"));
    setWindowTitle(purchasingText("reqCancelTitle"));
    auto* column = new QVBoxLayout(this);
    auto* band = new QLabel(purchasingText("reqCancelTitle"), this);
    band->setStyleSheet(QStringLiteral("background:#FFEBEE;color:#C62828;font-weight:bold;padding:12px;border-radius:8px;"));
    column->addWidget(band);
    auto* text = new QLabel(purchasingText("reqCancelText"), this);
    text->setWordWrap(true);
    column->addWidget(text);
    m_reason = purchasing_ui::textArea(purchasingText("reqReason"), purchasingText("reqReasonHint"),
                                       QStringLiteral("cancelReasonField"), column, this);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("cancelReasonMessage"));
    m_message->setStyleSheet(QStringLiteral("color:#E53935;"));
    // Hidden until a confirm without a reason, so the dialog does not open with a complaint.
    m_message->hide();
    column->addWidget(m_message);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_keep = new QPushButton(purchasingText("reqKeepIt"), this);
    m_keep->setObjectName(QStringLiteral("cancelReasonKeep"));
    connect(m_keep, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_keep);
    m_confirm = purchasing_ui::filledButton(purchasingText("reqConfirmCancel"), purchasing_ui::kRed, this);
    m_confirm->setObjectName(QStringLiteral("cancelReasonConfirm"));
    // accept() is reached with a reason that is not blank; otherwise the dialog stays open with
    // its message.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (reason().isEmpty()) {
            // Said in the dialog itself: a bar under it would hide behind the dialog.
            m_message->setText(purchasingText("reqProvideReason"));
            m_message->show();
            purchasing_ui::snack(parentWidget(), purchasingText("reqProvideReason"));
            return;
        }
        accept();
    });
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    m_reason->setFocus();
}

// Read from the field at each call, so the caller that asks after acceptance gets what was
// confirmed. Trimming turns a text of spaces and line breaks into an empty one, which the confirm
// button refuses.
QString CancelReasonDialog::reason() const
{
    return m_reason->toPlainText().trimmed();
}

// ---- FulfillDialog

FulfillDialog::FulfillDialog(ProviderContainer& container, GoodsRequisition requisition, QList<Branch> branches,
                             QWidget* parent)
    : QDialog(parent), m_container(container), m_requisition(std::move(requisition))
{
    setObjectName(QStringLiteral("FulfillDialog"));
    setWindowTitle(purchasingText("reqFulfillTitle"));
    // Drops the branch that asked for the goods and keeps the order of the rest. The combo box is
    // filled from the same list, so its entry 0 is m_candidates.first(), which _initSource relies
    // on.
    for (const Branch& b : branches)
        if (b.id() != m_requisition.branchId)
            m_candidates.append(b);
    auto* column = new QVBoxLayout(this);
    auto* band = new QLabel(purchasingText("reqFulfillTitle"), this);
    band->setStyleSheet(QStringLiteral("background:#E8F5E9;color:#2E7D32;font-weight:bold;padding:12px;border-radius:8px;"));
    column->addWidget(band);
    column->addWidget(new QLabel(purchasingText("reqSelectSource"), this));
    auto* label = new QLabel(purchasingText("reqSourceBranch"), this);
    m_source = new QComboBox(this);
    m_source->setObjectName(QStringLiteral("fulfillSource"));
    m_source->setAccessibleName(purchasingText("reqSourceBranch"));
    label->setBuddy(m_source);
    for (const Branch& b : std::as_const(m_candidates))
        m_source->addItem(appIcon(AppIcon::Store, QColor(0x61, 0x61, 0x61)), b.name(), b.id());
    column->addWidget(label);
    column->addWidget(m_source);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("fulfillProgress"));
    // A range of 0 to 0 makes QProgressBar show a moving busy bar, as the length of the stock
    // request is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(4);
    m_progress->setAccessibleName(purchasingText("reqCheckingStock"));
    column->addWidget(m_progress);
    m_warningBox = new QWidget(this);
    m_warningBox->setObjectName(QStringLiteral("fulfillWarnings"));
    m_warningBox->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget. A bare style would also reach the labels inside and give
    // them their own background and corners.
    m_warningBox->setStyleSheet(QStringLiteral("QWidget#fulfillWarnings{background:#FFEBEE;border-radius:8px;}"));
    auto* warningColumn = new QVBoxLayout(m_warningBox);
    auto* warningTitle = new QLabel(purchasingText("reqInsufficient"), m_warningBox);
    warningTitle->setStyleSheet(QStringLiteral("color:#C62828;font-weight:bold;"));
    warningColumn->addWidget(warningTitle);
    m_warningText = new QLabel(m_warningBox);
    m_warningText->setObjectName(QStringLiteral("fulfillWarningText"));
    m_warningText->setWordWrap(true);
    m_warningText->setTextFormat(Qt::PlainText);
    warningColumn->addWidget(m_warningText);
    column->addWidget(m_warningBox);
    m_infoBox = new QWidget(this);
    m_infoBox->setObjectName(QStringLiteral("fulfillInfo"));
    m_infoBox->setAttribute(Qt::WA_StyledBackground);
    m_infoBox->setStyleSheet(QStringLiteral("QWidget#fulfillInfo{background:#E3F2FD;border-radius:8px;}"));
    auto* infoColumn = new QVBoxLayout(m_infoBox);
    auto* info = new QLabel(purchasingText("reqFulfillInfo"), m_infoBox);
    info->setWordWrap(true);
    infoColumn->addWidget(info);
    column->addWidget(m_infoBox);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(purchasingText("reqCancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("fulfillCancel"));
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancelButton);
    m_fulfill = purchasing_ui::filledButton(purchasingText("reqFulfillButton"), kRequisitionEmerald, this);
    // A button reads "&" as a shortcut mark: doubled, it shows as written.
    m_fulfill->setText(purchasingText("reqFulfillButton").replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_fulfill->setObjectName(QStringLiteral("fulfillConfirm"));
    // Repeats the conditions under which refresh() enables the button, so a requisition is not
    // accepted during a check or with a warning standing.
    connect(m_fulfill, &QPushButton::clicked, this, [this] {
        if (m_sourceId && !m_checking && m_warnings.isEmpty())
            accept();
    });
    buttons->addWidget(m_fulfill);
    column->addLayout(buttons);
    // activated fires when the user picks an entry, not when code sets the index, so _initSource
    // has to start the first check itself. Picking the same entry again also fires it and repeats
    // the check, which gives a way to retry after a failed one.
    connect(m_source, &QComboBox::activated, this, [this](int index) {
        m_sourceId = m_source->itemData(index).toLongLong();
        _checkStock(*m_sourceId);
    });
    // Comes last because it leads to refresh(), which touches the progress bar, both boxes and the
    // button.
    _initSource();
}

void FulfillDialog::_initSource()
{
    // With no candidates m_sourceId stays empty, and refresh() then leaves the Fulfil button
    // disabled.
    if (m_candidates.isEmpty()) {
        refresh();
        return;
    }
    m_source->setCurrentIndex(0);
    m_sourceId = m_candidates.first().id();
    _checkStock(*m_sourceId);
}

// Derives the whole display from m_checking, m_warnings and m_sourceId, so any change to these
// must be followed by a call. Exactly one of the three areas is visible: the progress bar during a
// check, otherwise the warnings if there are some, otherwise the info box.
void FulfillDialog::refresh()
{
    m_progress->setVisible(m_checking);
    m_warningBox->setVisible(!m_checking && !m_warnings.isEmpty());
    m_infoBox->setVisible(!m_checking && m_warnings.isEmpty());
    QStringList lines;
    for (const QString& w : std::as_const(m_warnings))
        lines << QStringLiteral("• ") + w;
    m_warningText->setText(lines.join(QLatin1Char('\n')));
    m_fulfill->setEnabled(m_sourceId && !m_checking && m_warnings.isEmpty());
    // The warnings arrive after the dialog is shown and wrap: it grows to show every line.
    if (QLayout* l = layout(); l && isVisible()) {
        // The layout caches its sizes. Without these two calls the height below could be measured
        // from the old warning text.
        l->invalidate();
        l->activate();
        // Wrapped labels get taller as the dialog gets narrower, so the height is asked for at the
        // current width. The dialog grows when needed and does not shrink again when a later check
        // has fewer warnings.
        const int needed = l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : l->totalSizeHint().height();
        if (needed > height())
            resize(width(), needed);
    }
}

// Compares the branch's stock with what the requisition needs and leaves one warning for each
// product that falls short or is not known. Several checks may be under way at once when the user
// changes the source quickly; the one for the chosen branch decides.
QCoro::Task<void> FulfillDialog::_checkStock(qint64 branchId)
{
    // Set before the request so that Fulfil is disabled at once and the previous branch's warnings
    // disappear.
    m_checking = true;
    m_warnings.clear();
    refresh();
    QPointer<FulfillDialog> self(this);
    auto alive = m_container.aliveFlag();
    auto task = requisitionStockOf(m_container, branchId);
    const Result<BranchStock> stock = co_await std::move(task);
    if (!*alive || !self)
        co_return;
    // Counts answers as they arrive, including those dropped just below.
    ++m_answers;
    // An answer for a branch no longer chosen says nothing about the chosen one.
    if (m_sourceId != branchId)
        co_return;
    QStringList warnings;
    if (!stock) {
        // A failed request becomes a warning too. Since warnings block Fulfil, stock that could
        // not be checked does not pass as sufficient.
        warnings << purchasingText("reqStockCheckFailed").arg(stock.error());
    } else {
        // One product on several lines leaves the source once for all of them: weigh their sum,
        // named at its first line.
        QHash<qint64, double> needed;
        // operator[] starts a new product at 0, so lines of 2 and 3 for one product give a need of
        // 5. Weighed line by line, a stock of 4 would wrongly cover both.
        for (const RequisitionItem& item : std::as_const(m_requisition.items))
            needed[item.productId] += item.quantity;
        QSet<qint64> weighed;
        for (const RequisitionItem& item : std::as_const(m_requisition.items)) {
            if (weighed.contains(item.productId))
                continue;
            weighed.insert(item.productId);
            // Lines of 0.1 and 0.2 add up to 0.30000000000000004 in binary. Twelve digits bring
            // that back to 0.3, so a stock of 0.3 is enough; unrounded, it would count as short.
            const double need = QString::number(needed.value(item.productId), 'g', 12).toDouble();
            // Without a row that reads, a row that does not may be this product's: its stock is
            // not known, not 0, and the check does not pass.
            if (!stock->onHand.contains(item.productId) && !stock->unreadable.isEmpty()) {
                warnings << purchasingText("reqNeedUnknown").arg(item.productName, decimalTextWithPoint(need));
                continue;
            }
            // To twelve significant digits: 0.7 summed three times is the 2.1 it stands for, both
            // when it covers a need and when it is shown.
            const double onHand = QString::number(stock->onHand.value(item.productId, 0), 'g', 12).toDouble();
            // Equal stock is enough: 5 covers a need of 5. A product with no row, when all rows
            // could be read, counts as 0, so a need of 2 gives a warning.
            if (onHand < need)
                warnings << purchasingText("reqNeedHave")
                                .arg(item.productName, decimalTextWithPoint(need), decimalTextWithPoint(onHand));
        }
    }
    // The new state is set as a whole before refresh() runs. Clearing m_checking without the
    // warnings in place would enable Fulfil for a moment.
    m_checking = false;
    m_warnings = warnings;
    refresh();
}

// ---- CreateRequisitionSheet

CreateRequisitionSheet::CreateRequisitionSheet(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_chooseProduct(catalogueProductChooser(container))
{
    setObjectName(QStringLiteral("CreateRequisitionSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 16);
    column->addWidget(purchasing_ui::sheetHandle(this), 0, Qt::AlignHCenter);
    auto* header = new QHBoxLayout();
    auto* title = new QLabel(purchasingText("reqNew"), this);
    title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:20px;"));
    header->addWidget(title, 1);
    QToolButton* close = purchasing_ui::sheetCloseButton(this, QStringLiteral("createRequisitionClose"), purchasingText("supplierClose"));
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(purchasing_ui::divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* bodyColumn = new QVBoxLayout(body);
    // Shown in place of the lines while there are none; rebuildLines switches it.
    m_empty = new QWidget(body);
    m_empty->setObjectName(QStringLiteral("requisitionStart"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    auto* emptyIcon = new QLabel(m_empty);
    emptyIcon->setPixmap(appIconBadge(AppIcon::Cart, QColor::fromRgba(purchasing_ui::kBrand), 72));
    emptyColumn->addWidget(emptyIcon, 0, Qt::AlignCenter);
    auto* startTitle = new QLabel(purchasingText("reqStart"), m_empty);
    startTitle->setStyleSheet(purchasing_ui::boldStyle());
    emptyColumn->addWidget(startTitle, 0, Qt::AlignCenter);
    emptyColumn->addWidget(new QLabel(purchasingText("reqStartHint"), m_empty), 0, Qt::AlignCenter);
    bodyColumn->addWidget(m_empty);
    m_linesColumn = new QVBoxLayout();
    m_linesColumn->setSpacing(10);
    bodyColumn->addLayout(m_linesColumn);
    m_add = new QPushButton(appIcon(AppIcon::Plus, QColor::fromRgba(purchasing_ui::kBrand)),
                            purchasingText("reqAddAnotherItem"), body);
    m_add->setObjectName(QStringLiteral("requisitionAddItem"));
    connect(m_add, &QPushButton::clicked, this, [this] { _addItem(); });
    bodyColumn->addWidget(m_add);
    m_branchBox = new QWidget(body);
    auto* branchColumn = new QVBoxLayout(m_branchBox);
    branchColumn->setContentsMargins(0, 0, 0, 0);
    auto* branchLabel = new QLabel(purchasingText("reqRequestForBranch"), m_branchBox);
    m_branchSelector = new QComboBox(m_branchBox);
    m_branchSelector->setObjectName(QStringLiteral("requisitionBranchSelector"));
    m_branchSelector->setAccessibleName(purchasingText("reqRequestForBranch"));
    branchLabel->setBuddy(m_branchSelector);
    // Follows the user's choices alone. When _loadBranches sets the index from code this does not
    // run, so it sets m_branchId itself.
    connect(m_branchSelector, &QComboBox::activated, this,
            [this](int index) { m_branchId = m_branchSelector->itemData(index).toLongLong(); });
    branchColumn->addWidget(branchLabel);
    branchColumn->addWidget(m_branchSelector);
    // Stays hidden until an owner's branches have loaded. For other users it is not shown, as
    // their branch is taken from their user record.
    m_branchBox->hide();
    bodyColumn->addWidget(m_branchBox);
    m_note = purchasing_ui::textArea(purchasingText("reqNotes"), purchasingText("reqNotesHint"),
                                     QStringLiteral("requisitionNoteField"), bodyColumn, body);
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    m_confirm = purchasing_ui::filledButton(purchasingText("purchaseConfirm"), purchasing_ui::kBrand, this);
    m_confirm->setObjectName(QStringLiteral("requisitionConfirm"));
    m_confirm->setIcon(appIcon(AppIcon::Check, Qt::white));
    connect(m_confirm, &QPushButton::clicked, this, [this] { _submit(); });
    column->addWidget(m_confirm);
    setMinimumHeight(480);
    // There are no lines yet, but this call sets the visibility of the start hint.
    rebuildLines();
    // Queued so that loading begins from the event loop, after this constructor has returned. With
    // this as its context, the call is dropped if the sheet is destroyed first.
    QMetaObject::invokeMethod(this, [this] { _loadBranches(); }, Qt::QueuedConnection);
}

// Decides for which branch the requisition is made. Until it has run m_branchId may be empty, and
// _submit then stops with a message instead of sending.
QCoro::Task<void> CreateRequisitionSheet::_loadBranches()
{
    const std::optional<User> user = m_container.read(currentUserProvider);
    // A user who is not an owner orders for their own branch, so no request is needed and this
    // path finishes without suspending.
    if (!user || !user->isOwner()) {
        m_branchId = user ? user->branchId() : std::nullopt;
        m_started = true;
        co_return;
    }
    QPointer<CreateRequisitionSheet> self(this);
    auto alive = m_container.aliveFlag();
    auto task = m_container.read(branchRepositoryProvider)->getBranches();
    const Result<QList<Branch>> branches = co_await std::move(task);
    if (!*alive || !self)
        co_return;
    m_started = true;
    // Without a list the selector stays hidden and m_branchId is left as it was.
    if (!branches)
        co_return;
    m_branches = *branches;
    // The owner's own branch is preferred, and the first in the list is taken if they have none.
    // With an empty list and no own branch the value stays empty.
    m_branchId = user->branchId();
    if (!m_branchId && !m_branches.isEmpty())
        m_branchId = m_branches.first().id();
    for (const Branch& b : std::as_const(m_branches))
        m_branchSelector->addItem(b.name(), b.id());
    // findData looks up the id stored with the entries, not the name. It gives -1 for an id that
    // is not in the list, and the selector then shows no entry.
    m_branchSelector->setCurrentIndex(m_branchId ? m_branchSelector->findData(*m_branchId) : -1);
    m_branchBox->setVisible(!m_branches.isEmpty());
}

// QList::value gives null for a line out of range, so a wrong index yields null instead of a
// crash. The button is found by the object name set in rebuildLines and is valid until the next
// rebuild.
QPushButton* CreateRequisitionSheet::minusButton(int line) const
{
    return m_lineCards.value(line) ? m_lineCards.value(line)->findChild<QPushButton*>(QStringLiteral("quantityMinus")) : nullptr;
}

QPushButton* CreateRequisitionSheet::plusButton(int line) const
{
    return m_lineCards.value(line) ? m_lineCards.value(line)->findChild<QPushButton*>(QStringLiteral("quantityPlus")) : nullptr;
}

QPushButton* CreateRequisitionSheet::quantityButton(int line) const
{
    return m_lineCards.value(line) ? m_lineCards.value(line)->findChild<QPushButton*>(QStringLiteral("quantityValue")) : nullptr;
}

// Changes one line's quantity in the data and on its card. It does not judge the number: the minus
// button and the quantity dialog keep it above 0.
void CreateRequisitionSheet::setQuantity(int line, double quantity)
{
    if (line < 0 || line >= m_items.size())
        return;
    // toObject() returns a copy, so the changed object must be put back with replace() or the edit
    // would be lost.
    QJsonObject item = m_items.at(line).toObject();
    item.insert(QStringLiteral("quantity"), quantity);
    m_items.replace(line, item);
    // Just the text is updated, without a rebuild. The plus and minus buttons call this from their
    // own click, and a rebuild would delete them while the click is still being handled.
    if (QPushButton* value = quantityButton(line))
        value->setText(decimalTextWithPoint(quantity));
}

// Makes the cards anew from m_items. It has to run after lines are added or removed, because the
// handlers below remember a line by its index, which would otherwise point at a different line.
void CreateRequisitionSheet::rebuildLines()
{
    // Deleting a widget also takes it out of its layout, so m_linesColumn needs no clearing of its
    // own.
    qDeleteAll(m_lineCards);
    m_lineCards.clear();
    const QString squareStyle = QStringLiteral("QPushButton{background:white;border:1px solid #E0E0E0;border-radius:6px;"
                                               "min-width:28px;min-height:28px;}");
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QJsonObject line = m_items.at(i).toObject();
        const qint64 productId = line.value(QStringLiteral("product_id")).toInteger();
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* top = new QHBoxLayout();
        auto* icon = new QLabel(content);
        icon->setPixmap(appIconBadge(AppIcon::Cube, QColor::fromRgba(purchasing_ui::kBrand), 36));
        top->addWidget(icon);
        auto* texts = new QVBoxLayout();
        const QJsonValue nameValue = line.value(QStringLiteral("name"));
        // A line whose name is missing or not a string still gets a title: product 7 shows as
        // "Product #7".
        auto* name = new QLabel(nameValue.isString() ? nameValue.toString() : QStringLiteral("Product #%1").arg(productId),
                                content);
        name->setObjectName(QStringLiteral("requisitionLineName"));
        name->setStyleSheet(purchasing_ui::boldStyle());
        name->setWordWrap(true);
        name->setTextFormat(Qt::PlainText);
        texts->addWidget(name);
        texts->addWidget(new QLabel(purchasingText("reqIdLine").arg(productId), content));
        top->addLayout(texts, 1);
        // Gets the list, the index and the rebuild callback, so that after a removal the cards and
        // their indexes match m_items again.
        QPushButton* remove = purchasing_ui::removeLineButton(m_items, i, QStringLiteral("requisitionLineRemove"), this,
                                                              [this] { rebuildLines(); }, content);
        top->addWidget(remove, 0, Qt::AlignTop);
        column->addLayout(top);
        auto* strip = new QWidget(content);
        strip->setObjectName(QStringLiteral("quantityStrip"));
        strip->setAttribute(Qt::WA_StyledBackground);
        strip->setStyleSheet(QStringLiteral("QWidget#quantityStrip{background:#F5F5F5;border-radius:8px;}"));
        auto* row = new QHBoxLayout(strip);
        row->addWidget(new QLabel(purchasingText("reqQuantity"), strip));
        row->addStretch(1);
        auto* minus = new QPushButton(QStringLiteral("−"), strip);
        minus->setObjectName(QStringLiteral("quantityMinus"));
        minus->setAccessibleName(purchasingText("reqLess"));
        minus->setStyleSheet(squareStyle);
        connect(minus, &QPushButton::clicked, this, [this, i] {
            // Read at the moment of the click, not when the card is built, because setQuantity
            // changes the data without rebuilding the card.
            const double q = m_items.at(i).toObject().value(QStringLiteral("quantity")).toDouble();
            // Steps down from above 1, so the result stays above 0: 1.5 becomes 0.5, while 1 and
            // 0.5 stay as they are.
            if (q > 1)
                setQuantity(int(i), requisitionStepped(q, -1));
        });
        row->addWidget(minus);
        auto* value = new QPushButton(decimalTextWithPoint(line.value(QStringLiteral("quantity")).toDouble()), strip);
        value->setObjectName(QStringLiteral("quantityValue"));
        value->setFlat(true);
        value->setAccessibleName(purchasingText("reqEditQuantity"));
        connect(value, &QPushButton::clicked, this, [this, i] { _showQuantityDialog(int(i)); });
        row->addWidget(value);
        auto* plus = new QPushButton(QStringLiteral("+"), strip);
        plus->setObjectName(QStringLiteral("quantityPlus"));
        plus->setAccessibleName(purchasingText("reqMore"));
        plus->setStyleSheet(squareStyle);
        connect(plus, &QPushButton::clicked, this, [this, i] {
            // Adds a whole unit and keeps the decimals: 2.5 becomes 3.5. There is no upper limit
            // here.
            setQuantity(int(i), requisitionStepped(m_items.at(i).toObject().value(QStringLiteral("quantity")).toDouble(), 1));
        });
        row->addWidget(plus);
        column->addWidget(strip);
        QWidget* card = purchasing_ui::card(content, 12);
        card->setObjectName(QStringLiteral("requisitionLineCard"));
        m_linesColumn->addWidget(card);
        // Appended in the order of m_items, so card i belongs to line i. The button getters and
        // setQuantity depend on this.
        m_lineCards.append(card);
    }
    m_empty->setVisible(m_items.isEmpty());
}

// The product chooser writes into m_items directly, and the cards follow once it reports an
// addition. The key "name" passed to it is the one rebuildLines reads for the title.
QCoro::Task<void> CreateRequisitionSheet::_addItem()
{
    auto adding = purchasing_ui::addChosenProduct(this, m_container.aliveFlag(), m_chooseProduct, m_items,
                                                  QStringLiteral("name"));
    const bool added = co_await std::move(adding);
    if (added)
        rebuildLines();
}

// Edits a quantity by typing, which allows values the whole steps cannot reach. The line is
// remembered by index while the dialog is open.
QCoro::Task<void> CreateRequisitionSheet::_showQuantityDialog(int line)
{
    if (line < 0 || line >= m_items.size())
        co_return;
    auto* dialog = new QuantityDialog(m_items.at(line).toObject().value(QStringLiteral("quantity")).toDouble(), this);
    Q_EMIT dialogOpened(dialog);
    QPointer<CreateRequisitionSheet> self(this);
    auto task = showDialog(dialog, [](QuantityDialog& d) { return d.value(); });
    const std::optional<std::optional<double>> result = co_await std::move(task);
    // The outer optional is empty when the dialog was dismissed, the inner one when it holds no
    // value. setQuantity checks the index again, which covers a list that got shorter in the
    // meantime.
    if (self && result && *result)
        setQuantity(line, **result);
}

// Checks the input, sends the requisition and closes the sheet on success. On failure the sheet
// stays open with the lines and the note kept, so the user can send again.
QCoro::Task<void> CreateRequisitionSheet::_submit()
{
    if (m_submitting)
        co_return;
    if (m_items.isEmpty()) {
        purchasing_ui::snack(this, purchasingText("reqAddOne"));
        co_return;
    }
    if (!m_branchId) {
        purchasing_ui::snack(this, purchasingText("reqSelectBranch"));
        co_return;
    }
    // Set before the request, so a second click returns at the top and does not create a second
    // requisition.
    m_submitting = true;
    purchasing_ui::setButtonBusy(m_confirm, true, purchasingText("purchaseConfirm"));
    QPointer<CreateRequisitionSheet> self(this);
    auto alive = m_container.aliveFlag();
    // Read once and used for both the key and the request. Reading the field twice could give a
    // key that belongs to a different text than the one sent.
    const QString note = m_note->toPlainText();
    // The key is taken from the body built of the same branch, lines and note that are sent below,
    // so these arguments must stay the same in both calls.
    const QString key = m_key.forBody(RequisitionRepository::requisitionBody(*m_branchId, m_items, note));
    auto task = m_container.read(requisitionRepositoryProvider)->createRequisition(*m_branchId, m_items, note, key);
    const Result<bool> result = co_await std::move(task);
    if (!*alive || !self)
        co_return;
    // saveCameBack gets the button, its label and m_submitting, because this method does not reset
    // them itself. If it returns false for a failed save and the sheet is still open, saveFailed
    // makes the list behind load again.
    if (purchasing_ui::saveCameBack(this, result, m_confirm, purchasingText("purchaseConfirm"), m_submitting))
        purchasing_ui::closeSheetSaying(this, purchasingText("reqCreatedMsg"));
    else if (!result && !purchasing_ui::sheetClosed(this))
        Q_EMIT saveFailed();
}

// ---- QuantityDialog

QuantityDialog::QuantityDialog(double quantity, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("QuantityDialog"));
    setWindowTitle(purchasingText("reqEditQuantity"));
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(purchasingText("reqEditQuantity"), this);
    title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:16px;"));
    column->addWidget(title);
    column->addWidget(new QLabel(purchasingText("reqEnterQuantity"), this));
    auto* label = new QLabel(purchasingText("reqQuantity"), this);
    auto* row = new QHBoxLayout();
    // Shown in the same format as on the line's card, so the user starts from the text they
    // clicked.
    m_field = new QLineEdit(decimalTextWithPoint(quantity), this);
    m_field->setObjectName(QStringLiteral("quantityField"));
    // Merely suggests a number keyboard to input methods. It does not stop other characters from
    // being typed, so the text is checked on confirm.
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field->setAccessibleName(purchasingText("reqQuantity"));
    label->setBuddy(m_field);
    row->addWidget(m_field, 1);
    row->addWidget(new QLabel(purchasingText("reqUnits"), this));
    column->addWidget(label);
    column->addLayout(row);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(purchasingText("supplierCancel"), this);
    cancel->setObjectName(QStringLiteral("quantityCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_confirm = purchasing_ui::filledButton(purchasingText("purchaseConfirm"), purchasing_ui::kBrand, this);
    m_confirm->setObjectName(QStringLiteral("quantityConfirm"));
    // Makes Enter in the field confirm the dialog.
    m_confirm->setDefault(true);
    // The test is written as not greater than 0, which turns away 0, negative numbers and also
    // NaN, for which each comparison is false.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // The shared quantity reading ("2,5" two and a half, "1.500" fifteen hundred).
        const std::optional<double> v = CurrencyFormatter::parseQuantity(m_field->text());
        // Stays open on anything but a number above 0.
        if (!v || !(*v > 0))
            return;
        // Stored just before accept(), so the value the sheet reads afterwards has passed the
        // check.
        m_value = *v;
        accept();
    });
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    // With the old number selected, typing replaces it at once.
    m_field->selectAll();
    m_field->setFocus();
}
