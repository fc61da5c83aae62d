/*
 * Runs the screen where a branch's tables are listed, placed on a map, edited and printed,
 * together with the dialog for the map's sizes. Loads fill the optional members, and rebuild()
 * derives the visible page from them, so a change of state is followed by a rebuild. Drags are
 * shown at once and saved afterwards; m_dragOrigins, m_storedPositions and m_movesInFlight
 * together decide where an item belongs when answers arrive late or fail. Coroutines that touch
 * the screen after a wait first check that it still exists.
 */
#include "features/table/presentation/table_management_screen.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPagedPaintDevice>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/providers/provider_container.h"
#include "core/services/document_print_service.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/edit_over_record.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/unreadable_label.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/store/presentation/settings_widgets.h"
#include "features/table/data/table_repository.h"
#include "features/table/presentation/add_edit_table_dialog.h"
#include "features/table/presentation/floor_management_dialog.h"
#include "features/table/presentation/floor_map_geometry.h"
#include "features/table/presentation/floor_plan_export.h"
#include "features/table/presentation/table_loading.h"
#include "features/table/presentation/table_map_view.h"
#include "features/table/presentation/table_texts.h"
#include "features/table/presentation/table_widgets.h"

namespace {

// Used as page indexes of m_body.stack, so the order here has to match the order of the pages in
// that stack.
enum ManagementPage { ManagementBusy, ManagementMessage, ManagementList, ManagementMap };

// A size as the settings field shows it: its whole part.
QString mapSizeText(double size)
{
    // 2000.7 is shown as "2000". A size that is not finite gives an empty field, which apply()
    // reads as the default.
    return std::isfinite(size) ? QString::number(qint64(size)) : QString();
}

} // namespace

MapSettingsDialog::MapSettingsDialog(double areaSize, double gridSize, double largestItem, QWidget* parent)
    : QDialog(parent), m_largestItem(largestItem)
{
    setObjectName(QStringLiteral("MapSettingsDialog"));
    setWindowTitle(tableText("tableMapSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    auto* titleRow = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconPixmap(AppIcon::Settings, QColor(AppColors::primary), 22));
    titleRow->addWidget(icon);
    auto* title = new QLabel(tableText("tableMapSettings"), this);
    QFont f = title->font();
    f.setPixelSize(18);
    f.setBold(true);
    title->setFont(f);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto* line = new QLabel(tableText("tableMapSettingsLine"), this);
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: #6B7280;"));
    column->addWidget(line);

    auto* form = new QFormLayout();
    // Builds one form row: the edit and its unit share a wrapper widget, and the edit is returned
    // so that apply() can read it. The lambda adds to the form itself, so the order of the calls
    // is the order of the rows.
    const auto field = [&](const char* label, const QString& text, const QString& hint, AppIcon fieldIcon, const char* name) {
        auto* edit = new QLineEdit(text, this);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(hint);
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        edit->addAction(appIcon(fieldIcon, QColor(AppColors::textSecondary), 18), QLineEdit::LeadingPosition);
        auto* row = new QWidget(this);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(edit, 1);
        rowLayout->addWidget(new QLabel(QStringLiteral("px"), row));
        form->addRow(tableText(label), row);
        // The form ties its label to the wrapper row. The label is pointed at the edit instead, so
        // that it leads to the field that takes the input.
        if (auto* caption = qobject_cast<QLabel*>(form->labelForField(row)))
            caption->setBuddy(edit);
        edit->setAccessibleName(tableText(label));
        return edit;
    };
    m_areaController = field("tableAreaSize", mapSizeText(areaSize), QStringLiteral("e.g. 2000"), AppIcon::Map, "areaField");
    m_gridController = field("tableGridSize", mapSizeText(gridSize), QStringLiteral("e.g. 20"), AppIcon::Category, "gridField");
    column->addLayout(form);

    m_error = table_ui::formErrorLine(this);
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tableText("tableCancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* apply = new QPushButton(tableText("tableApplyDesign"), this);
    apply->setObjectName(QStringLiteral("applyButton"));
    // Enter in either field applies the sizes.
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, &MapSettingsDialog::apply);
    buttons->addWidget(apply);
    column->addLayout(buttons);
}

QString MapSettingsDialog::errorText() const
{
    // isHidden() asks about the label's own state, so the text is also reported while the dialog
    // itself is not on screen; isVisible() would be false then.
    return m_error->isHidden() ? QString() : m_error->text();
}

// Reads both fields, checks them as a pair and closes the dialog only when they are accepted. A
// refusal shows its reason and leaves m_applied untouched.
void MapSettingsDialog::apply()
{
    bool ok = false;
    // Empty or unreadable text is not an error: it stands for the default, 2000 for the area and
    // 20 for the grid. Text that parses as infinity or NaN gets through here and is refused by the
    // check below.
    double area = m_areaController->text().trimmed().toDouble(&ok);
    if (!ok)
        area = floor_map::kDefaultAreaSize;
    double grid = m_gridController->text().trimmed().toDouble(&ok);
    if (!ok)
        grid = floor_map::kDefaultGridSize;
    const QString refused = floor_map::refuseMapSizes(area, grid, m_largestItem);
    if (!refused.isEmpty()) {
        m_error->setText(refused);
        m_error->show();
        return;
    }
    // Stored before accept(), because the caller reads applied() once the dialog closes.
    m_applied = std::make_pair(area, grid);
    accept();
}

// Builds the widgets first and starts the loads last, since rebuild() uses the header buttons, the
// body and the label for unreadable tables without null checks.
TableManagementScreen::TableManagementScreen(ProviderContainer& container, qint64 branchId, const QString& branchName,
                                             QWidget* parent)
    : QWidget(parent), m_container(container), m_branchId(branchId), m_branchName(branchName)
{
    setObjectName(QStringLiteral("TableManagementScreen"));
    setWindowTitle(tableText("tableScreenTitle").arg(branchName));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    PageHeader* header = PageHeader::of(this);
    m_exportButton = makeHeaderIconButton(AppIcon::Printer, tableText("tablePrintMap"), header);
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    connect(m_exportButton, &QToolButton::clicked, this, [this] { _exportMap(); });
    header->addAction(m_exportButton);
    m_settingsButton = makeHeaderIconButton(AppIcon::Settings, tableText("tableMapSettings"), header);
    m_settingsButton->setObjectName(QStringLiteral("mapSettingsButton"));
    connect(m_settingsButton, &QToolButton::clicked, this, [this] { _showMapSettings(); });
    header->addAction(m_settingsButton);
    m_floorsButton = makeHeaderIconButton(AppIcon::SubLevel, tableText("tableManageFloors"), header);
    m_floorsButton->setObjectName(QStringLiteral("floorsButton"));
    connect(m_floorsButton, &QToolButton::clicked, this, [this] { _manageFloors(); });
    header->addAction(m_floorsButton);
    m_viewButton = makeHeaderIconButton(AppIcon::Map, tableText("tableMapView"), header);
    m_viewButton->setObjectName(QStringLiteral("viewToggle"));
    connect(m_viewButton, &QToolButton::clicked, this, [this] {
        setViewMode(m_viewMode == TableViewMode::list ? TableViewMode::map : TableViewMode::list);
    });
    header->addAction(m_viewButton);

    m_tabs = new table_ui::FloorTabStrip(50, this);
    // The strip already shows the chosen tab, so only the id is kept and the page redrawn. No
    // request is needed: m_tables holds the items of every floor.
    connect(m_tabs, &table_ui::FloorTabStrip::floorChosen, this, [this](std::optional<qint64> id) {
        m_selectedFloorId = id;
        rebuild();
    });
    page->addWidget(m_tabs);

    m_body = table_ui::makeTableContent(this, QMargins(16, 12, 16, 12), true);
    m_body.scroll->setWidget(new settings_ui::CentredColumn(m_body.listHost, 900));
    connect(m_body.map, &TableMapView::tableTapped, this, [this](const TableModel& t) { _showDialog(t); });
    // A drag reports in two steps: tableMoved changes the position in memory as the item moves,
    // and tableDragEnded sends the final one to the server.
    connect(m_body.map, &TableMapView::tableMoved, this, &TableManagementScreen::_onTableMoved);
    connect(m_body.map, &TableMapView::tableDragEnded, this, [this](const TableModel& t) { _onTableDragEnd(t); });
    m_unreadable = makeUnreadableLabel(QStringLiteral("unreadableTables"), this);
    page->addWidget(m_unreadable);
    page->addWidget(m_body.stack, 1);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(16, 8, 16, 16);
    bottom->addStretch(1);
    m_addButton = new QPushButton(appIcon(AppIcon::Plus, Qt::white, 20), tableText("tableAdd"), this);
    m_addButton->setObjectName(QStringLiteral("addTableButton"));
    connect(m_addButton, &QPushButton::clicked, this, [this] { _showDialog(std::nullopt); });
    bottom->addWidget(m_addButton);
    page->addLayout(bottom);

    auto* refresh = new QShortcut(QKeySequence::Refresh, this);
    // Refreshes without the busy page, so the current list stays on screen until the answer comes.
    connect(refresh, &QShortcut::activated, this, [this] { _loadTables(true); });

    // Shows the starting state before any answer. The three loads then run side by side without
    // being awaited, and none of them may rely on another having finished.
    rebuild();
    _loadTables(false);
    _loadBranch();
    _loadFloors();
}

TableManagementScreen::~TableManagementScreen() = default;

// Both views draw from the same m_tables, so switching needs a redraw but no load.
void TableManagementScreen::setViewMode(TableViewMode mode)
{
    m_viewMode = mode;
    rebuild();
}

void TableManagementScreen::selectFloor(std::optional<qint64> floorId)
{
    m_selectedFloorId = floorId;
    // Also before the floors came: the strip keeps the choice for them.
    m_tabs->setFloors(m_floors.value_or(QList<FloorModel>()), m_selectedFloorId);
    rebuild();
}

// Empty unless the message page is the one in front, because the label keeps its old text while
// another page is shown.
QString TableManagementScreen::messageText() const
{
    return m_body.stack->currentIndex() == ManagementMessage ? m_body.message->text() : QString();
}

// Uses the messenger that belongs to this screen, else the root one. With neither, the message is
// dropped.
void TableManagementScreen::showMessage(const QString& text, bool error)
{
    ScaffoldMessenger* messenger = ScaffoldMessenger::of(this);
    if (!messenger)
        messenger = ScaffoldMessenger::root();
    if (messenger)
        messenger->showSnackBar(SnackBarOptions{.text = text, .kind = error ? SnackBarKind::Error : SnackBarKind::Info});
}

// Picks one page from the current state, and the order of the tests matters. Busy shows only while
// no list is held. The map comes next, so it opens even when it has no items or the load failed.
// An error fills the page only when there is no older list to show.
void TableManagementScreen::rebuild()
{
    const bool mapMode = m_viewMode == TableViewMode::map;
    m_exportButton->setVisible(mapMode);
    m_settingsButton->setVisible(mapMode);
    table_ui::showViewToggle(m_viewButton, mapMode, QColor(AppColors::textPrimary));
    showUnreadable(m_unreadable, QStringLiteral("meja"), m_tables ? m_tables->unreadable : QStringList());

    if (m_loading && !m_tables) {
        m_body.stack->setCurrentIndex(ManagementBusy);
        return;
    }
    if (mapMode) {
        rebuildMap();
        m_body.stack->setCurrentIndex(ManagementMap);
        return;
    }
    if (m_error && !m_tables) {
        m_body.message->setText(*m_error);
        m_body.stack->setCurrentIndex(ManagementMessage);
        return;
    }
    // Reached in list mode only. An empty list gets a message, whereas the map stays usable
    // without items.
    if (!m_tables || m_tables->isEmpty()) {
        m_body.message->setText(tableText("tableNoneFound"));
        m_body.stack->setCurrentIndex(ManagementMessage);
        return;
    }
    rebuildList();
    m_body.stack->setCurrentIndex(ManagementList);
}

// Also called on its own during a drag, where a full rebuild() for each movement would be needless
// work.
void TableManagementScreen::rebuildMap()
{
    m_body.map->setMapSize(m_areaSize, m_gridSize);
    // Only the chosen floor's items go to the map. Without a chosen floor these are the items
    // assigned to none.
    m_body.map->setTables(table_ui::itemsOnFloor(m_tables.value_or(RecordList<TableModel>()), m_selectedFloorId));
}

// The cards are filled from the whole list, with the chosen floor passed along. A tapped card
// opens the same form as a tapped item on the map.
void TableManagementScreen::rebuildList()
{
    m_groupTitles = table_ui::fillSectionList(m_body.list, m_body.listHost, m_tables.value_or(RecordList<TableModel>()),
                                              m_selectedFloorId, {.titlePixelSize = 18, .cardAspect = 1.0, .sectionSpacing = 24},
                                              [this](const TableModel& t) { _showDialog(t); });
}

// Replaces the list with the server's. A first load clears the error and shows the busy page; a
// refresh leaves the screen as it is until the answer is there. A failed refresh keeps the old
// list.
QCoro::Task<> TableManagementScreen::_loadTables(bool isRefresh)
{
    if (!isRefresh) {
        m_loading = true;
        m_error.reset();
        rebuild();
    }
    auto fetching = table_ui::fetchTables(this, m_container, m_branchId);
    std::optional<Result<RecordList<TableModel>>> fetched = co_await std::move(fetching);
    // Nothing came: either there is no token, and the page stays as it is, or the screen has gone.
    // In the second case no member may be touched, so this has to come before any of them is used.
    if (!fetched)
        co_return;
    // The positions are the stored ones again.
    const bool loaded = bool(*fetched);
    // Noted before keepLoaded moves the result away. A failed load must not clear the drag
    // origins, because the moved positions are then still in the list.
    if (loaded)
        m_dragOrigins.clear();
    table_ui::keepLoaded(std::move(*fetched), m_tables, m_error);
    // Rebuilt from scratch, so deleted items leave no position behind. _onTableDragEnd measures
    // later moves against these values.
    if (loaded) {
        m_storedPositions.clear();
        for (const TableModel& t : std::as_const(*m_tables))
            m_storedPositions.insert(t.id(), QPointF(t.posX(), t.posY()));
    }
    m_loading = false;
    rebuild();
}

// Brings the map's sizes. When the branch cannot be loaded, the sizes held so far stay in use and
// m_branch stays empty, which _saveMapSizes checks.
QCoro::Task<> TableManagementScreen::_loadBranch()
{
    auto loading = table_ui::fetchBranch(this, m_container, m_branchId);
    const std::optional<Branch> branch = co_await std::move(loading);
    if (!branch)
        co_return;
    m_branch = *branch;
    m_areaSize = branch->mapAreaSize();
    m_gridSize = branch->mapGridSize();
    rebuild();
}

// The tab strip does the loading and hands back the floors. An empty optional leaves m_floors
// alone, while an empty list counts as an answer: the branch has no floors.
QCoro::Task<> TableManagementScreen::_loadFloors()
{
    auto loading = m_tabs->loadFloors(m_container, m_branchId);
    std::optional<QList<FloorModel>> floors = co_await std::move(loading);
    if (!floors)
        co_return;
    m_floors = std::move(*floors);
    // Without floors there is no tab left to leave a deleted one by: back to the unassigned items.
    if (m_floors->isEmpty() && m_selectedFloorId) {
        m_selectedFloorId.reset();
        rebuild();
    }
}

// Opens the form for a table, or for a new one when none is given. The table is taken by value
// because the coroutine outlives the caller's reference.
QCoro::Task<> TableManagementScreen::_showDialog(std::optional<TableModel> table)
{
    QPointer<TableManagementScreen> self(this);
    QCoro::Task<QString> editing = AddEditTableDialog::show(m_container, this, m_branchId, table, m_areaSize);
    const QString answer = co_await editing;
    if (!self)
        co_return;
    // The form only reports the wish to delete. The question and the request belong to
    // _confirmDelete, which reloads the list itself.
    if (answer == QLatin1String("DELETE") && table)
        co_await _confirmDelete(*table);
    else
        // Also when closed after a failed save: an answer lost after the server stored the item
        // must not leave the list without it (a second add would make it twice).
        co_await _loadTables(true);
}

// Asks first, then deletes. The list is reloaded after a failure too, because an error does not
// prove that the item is still on the server.
QCoro::Task<> TableManagementScreen::_confirmDelete(TableModel table)
{
    QPointer<TableManagementScreen> self(this);
    QCoro::Task<bool> asking = showConfirmDialog(this, tableText("tableDeleteTitle"),
                                                 tableText("tableDeleteQuestion").arg(table.name()),
                                                 tableText("tableDelete"), tableText("tableCancel"), true);
    const bool confirmed = co_await asking;
    // The screen may have closed while the question was open, so self is tested before the
    // container is read.
    if (!self || !confirmed)
        co_return;
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return;
    auto repository = m_container.read(tableRepositoryProvider);
    QCoro::Task<Result<bool>> deleting = repository->deleteTable(*token, table.id());
    const Result<bool> deleted = co_await deleting;
    if (!self)
        co_return;
    if (!deleted)
        showMessage(tableText("tableDeleteFailed").arg(deleted.error()), true);
    co_await _loadTables(true);
}

// Follows a running drag in memory only; nothing is sent from here. The position is written into
// m_tables, so a redraw or a switch to another view keeps it.
void TableManagementScreen::_onTableMoved(const TableModel& table, double x, double y)
{
    if (!m_tables)
        return;
    for (TableModel& t : *m_tables) {
        if (t.id() == table.id()) {
            // Only the first movement records the origin. A table dragged from 100 through 120 to
            // 140 keeps 100, not the step before.
            if (!m_dragOrigins.contains(t.id()))
                m_dragOrigins.insert(t.id(), QPointF(t.posX(), t.posY()));
            t = t.copyWith(x, y);
            break;
        }
    }
    rebuildMap();
}

// Saves a finished drag. It compares the drop with the last known stored position, merges that
// change into the item as the server has it now, sends the result and finally settles where the
// map shows the item. Several of these can run at once for the same item.
QCoro::Task<> TableManagementScreen::_onTableDragEnd(TableModel table)
{
    // The argument only supplies the id. The position comes from m_tables, and when the item has
    // left the list there is nothing to save.
    std::optional<TableModel> current;
    for (const TableModel& t : m_tables.value_or(RecordList<TableModel>()))
        if (t.id() == table.id())
            current = t;
    if (!current)
        co_return;
    // Taken now: a later drag starts from this one's place.
    std::optional<QPointF> origin;
    if (m_dragOrigins.contains(current->id()))
        origin = m_dragOrigins.take(current->id());
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return;
    const qint64 id = current->id();
    // Fixed before the waits, because another drag can change the item in m_tables while this move
    // is under way.
    const QPointF sent(current->posX(), current->posY());
    // With no stored position known, the place where the drag began is the best base. A known one
    // is not overwritten, since the origin may itself be an unsaved place.
    if (origin && !m_storedPositions.contains(id))
        m_storedPositions.insert(id, *origin);
    // Counted per item, so that only the last answer puts the item in its final place.
    m_movesInFlight[id] += 1;
    QPointer<TableManagementScreen> self(this);
    auto repository = m_container.read(tableRepositoryProvider);
    // Only the move goes, over the item as head office holds it now: a table seated or renamed
    // there meanwhile stays so. The floor is kept: the request leaves "floor_id" out.
    TableInput moved = TableInput::fromTable(*current);
    // This body and the one given to the merge come from the same item, so only the position can
    // differ. Stored at 100,100 and dropped at 140,100, the change is pos_x from 100 to 140.
    QJsonObject opened = TableRepository::editBody(moved, current->floorId());
    // The move is measured from where the server keeps the item as far as this screen knows.
    if (m_storedPositions.contains(id)) {
        const QPointF stored = m_storedPositions.value(id);
        opened.insert(QStringLiteral("pos_x"), stored.x());
        opened.insert(QStringLiteral("pos_y"), stored.y());
    }
    QCoro::Task<Result<TableModel>> reading = repository->getServerTable(*token, m_branchId, id);
    const Result<TableModel> there = co_await reading;
    if (!self)
        co_return;
    // A failed read is passed on as an error rather than ending here, so the move is still counted
    // down and reported below.
    const Result<QJsonObject> thereBody = there ? Result<QJsonObject>(TableRepository::editBody(*there))
                                                : Result<QJsonObject>(Err(there.error()));
    const EditFieldNames names{[](const QString& key) { return tableFieldLabel(key); }, {}};
    auto merging = editToSend(this, opened, TableRepository::editBody(moved, current->floorId()), thereBody, names);
    const EditToSend edit = co_await std::move(merging);
    if (!self)
        co_return;
    // Starts as a failure. When the merge gives no body, nothing is sent and this text, the
    // refusal or a general one, reaches the message at the end.
    Result<TableModel> saved = Err(edit.refusal.isEmpty() ? tableText("tableNotSaved") : edit.refusal);
    if (edit.body) {
        QCoro::Task<Result<TableModel>> saving =
            repository->updateTable(*token, id, TableRepository::fromEditBody(*edit.body).first);
        saved = co_await saving;
        if (!self)
            co_return;
    }
    // Stores the position that was sent, not the one on the map, which may already belong to a
    // later drag. After a failure the older stored position stays valid.
    if (saved)
        m_storedPositions.insert(id, sent);
    // With two moves under way, the first answer lowers the count to 1 and the item is left alone;
    // the second reaches 0 and removes the entry, which allows the correction below.
    if (--m_movesInFlight[id] <= 0)
        m_movesInFlight.remove(id);
    // Once every move of the item is answered, and it is not being dragged again, the map shows
    // where the server keeps it: a refused move is not the place to go back to.
    if (!m_movesInFlight.contains(id) && !m_dragOrigins.contains(id) && m_storedPositions.contains(id) && m_tables) {
        const QPointF kept = m_storedPositions.value(id);
        for (TableModel& t : *m_tables) {
            // Skips the redraw when the item is already in place, which is the usual end of a
            // saved move.
            if (t.id() == id && (t.posX() != kept.x() || t.posY() != kept.y())) {
                t = t.copyWith(kept.x(), kept.y());
                rebuild();
                break;
            }
        }
    }
    // Comes after the item has been put back, so the map already shows the result that the message
    // explains.
    if (!saved)
        showMessage(tableText("tableMoveFailed").arg(saved.error()), true);
}

// Opens the size dialog and hands accepted values to _saveMapSizes.
QCoro::Task<> TableManagementScreen::_showMapSettings()
{
    // Looks at the items of all floors, not only the one shown, because the branch has a single
    // map size. Items of 120 x 80 and 60 x 150 give 150, the smallest area the dialog will accept
    // if that is above the general minimum.
    double largest = 0;
    for (const TableModel& t : m_tables.value_or(RecordList<TableModel>()))
        largest = std::max({largest, t.width(), t.height()});
    QPointer<TableManagementScreen> self(this);
    auto* dialog = new MapSettingsDialog(m_areaSize, m_gridSize, largest, this);
    auto task = showDialog(dialog, [](MapSettingsDialog& d) -> std::optional<std::pair<double, double>> { return d.applied(); });
    const std::optional<std::optional<std::pair<double, double>>> answer = co_await std::move(task);
    // The answer has two layers, the dialog's own and the optional pair from applied(). If either
    // is empty, no sizes were applied.
    if (!self || !answer || !*answer)
        co_return;
    co_await _saveMapSizes((*answer)->first, (*answer)->second);
}

// Shows the new sizes at once and saves them afterwards. A failed save brings a message and leaves
// the chosen sizes on the map.
QCoro::Task<> TableManagementScreen::_saveMapSizes(double areaSize, double gridSize)
{
    m_areaSize = areaSize;
    m_gridSize = gridSize;
    rebuild();
    // The save needs the loaded branch record; without it the sizes apply to this screen only.
    if (!m_branch)
        co_return;
    QPointer<TableManagementScreen> self(this);
    auto repository = m_container.read(branchRepositoryProvider);
    QCoro::Task<Result<Branch>> saving = repository->updateMapSize(m_branch->id(), areaSize, gridSize);
    const Result<Branch> saved = co_await saving;
    if (!self)
        co_return;
    // The server's record replaces the held one, so the next save starts from what was stored.
    if (saved)
        m_branch = *saved;
    else
        showMessage(tableText("tableMapSaveFailed").arg(saved.error()), true);
}

// Prints the floor shown: the items are drawn into a picture, and the picture is placed on a page
// by the layout function that the print service calls.
QCoro::Task<> TableManagementScreen::_exportMap()
{
    // One export at a time. The flag is set only just before the wait, so the early returns below
    // need not reset it.
    if (m_exporting)
        co_return;
    const QList<TableModel> items = table_ui::itemsOnFloor(m_tables.value_or(RecordList<TableModel>()), m_selectedFloorId);
    if (items.isEmpty()) {
        showMessage(tableText("tableExportEmpty"), false);
        co_return;
    }
    const QImage picture = floor_plan::renderPlan(items, m_areaSize, m_gridSize);
    const QByteArray png = floor_plan::encodePng(picture);
    // The bytes are empty when the picture could not be created, and then there is nothing to
    // print.
    if (png.isEmpty())
        co_return;
    const QImage plan = QImage::fromData(png, "PNG");
    const QString branchName = m_branchName;
    const QDateTime printedAt = appClock().now();
    // Shared between this coroutine and the layout, which is moved into the print service.
    // Everything the layout captures is a copy or shared, so it can run without the screen.
    auto failed = std::make_shared<bool>(false);
    DocumentLayout layout = [plan, branchName, printedAt, failed](QPagedPaintDevice& device) {
        const bool drawn = floor_plan::drawPage(device, plan, branchName, printedAt);
        if (!drawn)
            *failed = true;
        return drawn;
    };
    m_exporting = true;
    QPointer<TableManagementScreen> self(this);
    auto printer = m_container.read(documentPrintServiceProvider);
    QCoro::Task<bool> printing = printer->printDocument(this, QStringLiteral("floor_plan_") + branchName, std::move(layout));
    // The returned bool is not used: only a page that could not be drawn is reported here, through
    // the shared flag.
    co_await printing;
    if (!self)
        co_return;
    m_exporting = false;
    if (*failed)
        showMessage(tableText("tableExportFailed").arg(QStringLiteral("the page could not be drawn")), true);
}

// The dialog returns no result, so floors and tables are both reloaded however it was closed. The
// floors load runs alongside the tables load rather than before it.
QCoro::Task<> TableManagementScreen::_manageFloors()
{
    QPointer<TableManagementScreen> self(this);
    QCoro::Task<> managing = FloorManagementDialog::show(m_container, this, m_branchId);
    co_await std::move(managing);
    if (!self)
        co_return;
    _loadFloors();
    co_await _loadTables(true);
}
