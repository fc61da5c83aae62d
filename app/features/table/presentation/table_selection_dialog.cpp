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
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/table/data/table_repository.h"
#include "features/table/presentation/table_map_view.h"
#include "features/table/presentation/table_texts.h"
#include "features/table/presentation/table_loading.h"
#include "features/table/presentation/table_widgets.h"

namespace {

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

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(tableText("tablePickTitle"), this);
    QFont f = title->font();
    f.setPixelSize(20);
    f.setBold(true);
    title->setFont(f);
    header->addWidget(title, 1);
    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("viewToggle"));
    m_toggle->setAutoRaise(true);
    m_toggle->setIconSize(QSize(22, 22));
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        setViewMode(m_viewMode == TableViewMode::list ? TableViewMode::map : TableViewMode::list);
    });
    header->addWidget(m_toggle);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setIcon(appIcon(AppIcon::Close, QColor(AppColors::textSecondary)));
    close->setToolTip(tableText("tableClose"));
    close->setAccessibleName(tableText("tableClose"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    m_tabs = new table_ui::FloorTabStrip(40, this);
    connect(m_tabs, &table_ui::FloorTabStrip::floorChosen, this, [this](std::optional<qint64> id) {
        m_selectedFloorId = id;
        rebuild();
    });
    column->addWidget(m_tabs);

    m_content = new QStackedWidget(this);
    m_content->addWidget(makeBusyPage(tableText("tableLoading")));
    m_message = new QLabel();
    m_message->setObjectName(QStringLiteral("messageText"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_content->addWidget(m_message);
    m_listScroll = new QScrollArea();
    m_listScroll->setObjectName(QStringLiteral("tableList"));
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setWidgetResizable(true);
    m_listHost = new QWidget();
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    m_listScroll->setWidget(m_listHost);
    m_content->addWidget(m_listScroll);
    m_map = new TableMapView(false);
    connect(m_map, &TableMapView::tableTapped, this, &TableSelectionDialog::choose);
    m_content->addWidget(m_map);
    column->addWidget(m_content, 1);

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
    std::optional<std::optional<TableModel>> result = co_await std::move(task);
    co_return result ? *result : std::nullopt;
}

void TableSelectionDialog::choose(const TableModel& table)
{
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
    return m_content->currentIndex() == PickerMessage ? m_message->text() : QString();
}

QCoro::Task<> TableSelectionDialog::_loadTables()
{
    m_isLoading = true;
    m_error.reset();
    QPointer<TableSelectionDialog> self(this);
    auto loading = table_ui::fetchTables(m_container, m_branchId);
    std::optional<Result<QList<TableModel>>> tables = co_await std::move(loading);
    if (!self || !tables)
        co_return;
    table_ui::keepLoaded(std::move(*tables), m_tables, m_error);
    m_isLoading = false;
    rebuild();
}

QCoro::Task<> TableSelectionDialog::_loadBranch()
{
    QPointer<TableSelectionDialog> self(this);
    auto loading = table_ui::fetchBranch(m_container, m_branchId);
    const std::optional<Branch> branch = co_await std::move(loading);
    if (!self || !branch)
        co_return;
    m_mapAreaSize = branch->mapAreaSize();
    m_mapGridSize = branch->mapGridSize();
    rebuild();
}

QCoro::Task<> TableSelectionDialog::_loadFloors()
{
    QPointer<TableSelectionDialog> self(this);
    auto loading = table_ui::fetchFloors(m_container, m_branchId);
    std::optional<Result<QList<FloorModel>>> floors = co_await std::move(loading);
    if (!self || !floors || !*floors)
        co_return;
    m_floors = std::move(**floors);
    m_tabs->setFloors(*m_floors, m_selectedFloorId);
}

void TableSelectionDialog::rebuild()
{
    const bool hasItems = m_tables && !m_tables->isEmpty();
    m_toggle->setVisible(!m_isLoading && !m_error && hasItems);
    const bool listMode = m_viewMode == TableViewMode::list;
    const QString tip = listMode ? tableText("tableMapView") : tableText("tableListView");
    m_toggle->setIcon(appIcon(listMode ? AppIcon::Map : AppIcon::Category, QColor(AppColors::primary)));
    m_toggle->setToolTip(tip);
    m_toggle->setAccessibleName(tip);

    if (m_isLoading) {
        m_content->setCurrentIndex(PickerBusy);
    } else if (m_error) {
        m_message->setText(*m_error);
        m_content->setCurrentIndex(PickerMessage);
    } else if (!hasItems) {
        m_message->setText(tableText("tableNoneAvailable"));
        m_content->setCurrentIndex(PickerMessage);
    } else if (!listMode) {
        m_map->setMapSize(m_mapAreaSize, m_mapGridSize);
        m_map->setTables(table_ui::itemsOnFloor(*m_tables, m_selectedFloorId));
        m_content->setCurrentIndex(PickerMap);
    } else {
        rebuildList();
        m_content->setCurrentIndex(PickerList);
    }
}

void TableSelectionDialog::rebuildList()
{
    m_groupTitles = table_ui::fillSectionList(m_list, m_listHost, m_tables.value_or(QList<TableModel>()),
                                              m_selectedFloorId, {.titlePixelSize = 16, .cardAspect = 1.2, .sectionSpacing = 16},
                                              [this](const TableModel& t) { choose(t); });
}
