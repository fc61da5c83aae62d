/*
 * Loads a branch's tables, its map size and its floors side by side and lets the user pick one
 * table from cards or from a map. The table load, the map size, the floor tabs and the view toggle
 * each store their result in members and then call rebuild(), which works out from those members
 * alone which page shows and fills it. A click on a card or on the map ends in choose(), which
 * keeps the table and accepts the dialog. The static show() waits for that and passes the kept
 * table to its caller.
 */
#include "features/table/presentation/table_selection_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/database/app_database.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/unreadable_label.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/table/data/table_repository.h"
#include "features/table/presentation/table_map_view.h"
#include "features/table/presentation/table_texts.h"
#include "features/table/presentation/table_loading.h"
#include "features/table/presentation/table_widgets.h"

namespace {

// The values are page indices in the body's stack, so their order must match the order in which
// makeTableContent() adds its pages: busy 0, message 1, list 2, map 3.
enum PickerPage { PickerBusy, PickerMessage, PickerList, PickerMap };

} // namespace

TableSelectionDialog::TableSelectionDialog(ProviderContainer& container, qint64 branchId, QWidget* parent)
    : QDialog(parent), m_container(container), m_branchId(branchId)
{
    setObjectName(QStringLiteral("TableSelectionDialog"));
    setWindowTitle(tableText("tablePickTitle"));
    resize(600, 600);
    setMaximumSize(600, 600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(10);

    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("viewToggle"));
    m_toggle->setAutoRaise(true);
    m_toggle->setIconSize(QSize(22, 22));
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        setViewMode(m_viewMode == TableViewMode::list ? TableViewMode::map : TableViewMode::list);
    });
    column->addLayout(table_ui::dialogHeader(this, tableText("tablePickTitle"), 20, tableText("tableClose"), nullptr, m_toggle));

    m_tabs = new table_ui::FloorTabStrip(40, this);
    // The strip marks the clicked tab itself, so only the id is kept here. An empty id is the
    // "Unassigned" tab, not the lack of a choice.
    connect(m_tabs, &table_ui::FloorTabStrip::floorChosen, this, [this](std::optional<qint64> id) {
        m_selectedFloorId = id;
        rebuild();
    });
    column->addWidget(m_tabs);

    m_body = table_ui::makeTableContent(this, QMargins(0, 0, 0, 0), false);
    // makeTableContent() leaves the scroll area empty; without this line the cards would be built
    // in a widget that sits on no page.
    m_body.scroll->setWidget(m_body.listHost);
    connect(m_body.map, &TableMapView::tableTapped, this, &TableSelectionDialog::choose);
    m_unreadable = makeUnreadableLabel(QStringLiteral("unreadableTables"), this);
    column->addWidget(m_unreadable);
    column->addWidget(m_body.stack, 1);

    // m_isLoading starts as true, so this first call shows the busy page before an answer is in.
    // The loads are not awaited and may finish in any order.
    rebuild();
    _loadTables();
    _loadBranch();
    _loadFloors();
}

TableSelectionDialog::~TableSelectionDialog() = default;

QCoro::Task<std::optional<TableModel>> TableSelectionDialog::show(ProviderContainer& container, QWidget* parent, qint64 branchId)
{
    auto* dialog = new TableSelectionDialog(container, branchId, parent);
    auto task = showDialog(dialog, [](TableSelectionDialog& d) -> std::optional<TableModel> { return d.chosen(); });
    // The outer optional is the answer of showDialog() itself, the inner one is chosen(). Either
    // being empty gives the caller nothing.
    std::optional<std::optional<TableModel>> result = co_await std::move(task);
    co_return result ? *result : std::nullopt;
}

void TableSelectionDialog::choose(const TableModel& table)
{
    // Stored before accept(), because show() reads chosen() for its answer once the dialog ends.
    m_chosen = table;
    accept();
}

void TableSelectionDialog::setViewMode(TableViewMode mode)
{
    m_viewMode = mode;
    rebuild();
}

QStringList TableSelectionDialog::groupTitles() const
{
    return m_groupTitles;
}

QString TableSelectionDialog::messageText() const
{
    // The label keeps its last text while another page shows, so the current page decides whether
    // that text counts.
    return m_body.stack->currentIndex() == PickerMessage ? m_body.message->text() : QString();
}

QCoro::Task<> TableSelectionDialog::_loadTables()
{
    m_isLoading = true;
    m_error.reset();
    // keepFetched() fills m_tables and m_error. Without an answer the coroutine returns before it
    // touches a member or redraws.
    auto loading = table_ui::keepFetched(table_ui::fetchTables(this, m_container, m_branchId), m_tables, m_error);
    const bool answered = co_await std::move(loading);
    if (!answered)
        co_return;
    m_isLoading = false;
    rebuild();
}

QCoro::Task<> TableSelectionDialog::_loadBranch()
{
    auto loading = table_ui::fetchBranch(this, m_container, m_branchId);
    const std::optional<Branch> branch = co_await std::move(loading);
    if (!branch)
        co_return;
    // Until the branch arrives, or when it does not, the map is drawn with the members' defaults:
    // area 2000, grid 20.
    m_mapAreaSize = branch->mapAreaSize();
    m_mapGridSize = branch->mapGridSize();
    rebuild();
}

QCoro::Task<> TableSelectionDialog::_loadFloors()
{
    // The strip shows the tabs itself and keeps its selection, so the tables already drawn stay
    // right and no rebuild() follows.
    auto loading = m_tabs->loadFloors(m_container, m_branchId);
    std::optional<QList<FloorModel>> floors = co_await std::move(loading);
    if (floors)
        m_floors = std::move(*floors);
}

void TableSelectionDialog::rebuild()
{
    // Counts the items of the whole branch, not of the chosen floor: a floor without tables gives
    // an empty list, while the "none available" message needs a branch without items.
    const bool hasItems = m_tables && !m_tables->isEmpty();
    m_toggle->setVisible(!m_isLoading && !m_error && hasItems);
    const bool listMode = m_viewMode == TableViewMode::list;
    table_ui::showViewToggle(m_toggle, !listMode, QColor(AppColors::primary));
    showUnreadable(m_unreadable, QStringLiteral("meja"), m_tables ? m_tables->unreadable : QStringList());

    // The order matters: loading hides an older error or list, and an error comes before the empty
    // check, since a failed load may leave no tables and would otherwise read as "none available".
    // Only the page about to show is filled, which is why each change of view or floor has to come
    // through here.
    if (m_isLoading) {
        m_body.stack->setCurrentIndex(PickerBusy);
    } else if (m_error) {
        m_body.message->setText(*m_error);
        m_body.stack->setCurrentIndex(PickerMessage);
    } else if (!hasItems) {
        m_body.message->setText(tableText("tableNoneAvailable"));
        m_body.stack->setCurrentIndex(PickerMessage);
    } else if (!listMode) {
        m_body.map->setMapSize(m_mapAreaSize, m_mapGridSize);
        m_body.map->setTables(table_ui::itemsOnFloor(*m_tables, m_selectedFloorId));
        m_body.stack->setCurrentIndex(PickerMap);
    } else {
        rebuildList();
        m_body.stack->setCurrentIndex(PickerList);
    }
}

void TableSelectionDialog::rebuildList()
{
    // The titles are refreshed only when the list is built, so in map mode groupTitles() still
    // gives those of the last list.
    m_groupTitles = table_ui::fillSectionList(m_body.list, m_body.listHost, m_tables.value_or(RecordList<TableModel>()),
                                              m_selectedFloorId, {.titlePixelSize = 16, .cardAspect = 1.2, .sectionSpacing = 16},
                                              [this](const TableModel& t) { choose(t); });
}
