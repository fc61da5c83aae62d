#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

#include "features/branch/data/branch.h"
#include "core/utils/record_list.h"
#include "features/table/models/table_model.h"
#include "features/table/presentation/table_widgets.h"

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TableMapView;

namespace table_management_screen {
enum class TableViewMode { list, map };
}

// Area and grid size of the map. "Apply Design" refuses sizes the map cannot use (an area below
// 200 or smaller than the largest item, a grid of 0 or less, or larger than the area).
class MapSettingsDialog : public QDialog {
    Q_OBJECT
public:
    MapSettingsDialog(double areaSize, double gridSize, double largestItem, QWidget* parent = nullptr);
    // Set once "Apply Design" accepted the values.
    const std::optional<std::pair<double, double>>& applied() const { return m_applied; }
    QString errorText() const;
    void apply();

private:
    double m_largestItem;
    QLineEdit* m_areaController = nullptr;
    QLineEdit* m_gridController = nullptr;
    QLabel* m_error = nullptr;
    std::optional<std::pair<double, double>> m_applied;
};

// One branch's floor plan: the tables of the floor shown as cards grouped by section, or the
// floor's tables, walls and doors on an editable map. Adds and edits items, deletes them after a
// question, stores dragged positions, manages floors, sets the map size and prints the plan.
class TableManagementScreen : public QWidget {
    Q_OBJECT
public:
    using TableViewMode = table_management_screen::TableViewMode;

    TableManagementScreen(ProviderContainer& container, qint64 branchId, const QString& branchName,
                          QWidget* parent = nullptr);
    ~TableManagementScreen() override;

    qint64 branchId() const { return m_branchId; }
    const QString& branchName() const { return m_branchName; }

    const std::optional<RecordList<TableModel>>& tables() const { return m_tables; }
    const std::optional<QList<FloorModel>>& floors() const { return m_floors; }
    bool isLoading() const { return m_loading; }
    double areaSize() const { return m_areaSize; }
    double gridSize() const { return m_gridSize; }
    TableViewMode viewMode() const { return m_viewMode; }
    void setViewMode(TableViewMode mode);
    std::optional<qint64> selectedFloorId() const { return m_selectedFloorId; }
    void selectFloor(std::optional<qint64> floorId);
    QStringList groupTitles() const { return m_groupTitles; }
    QString messageText() const;
    TableMapView* mapView() const { return m_body.map; }
    QToolButton* exportButton() const { return m_exportButton; }
    QToolButton* mapSettingsButton() const { return m_settingsButton; }

    QCoro::Task<> _loadTables(bool isRefresh = false);
    QCoro::Task<> _loadBranch();
    QCoro::Task<> _loadFloors();
    QCoro::Task<> _showDialog(std::optional<TableModel> table = std::nullopt);
    QCoro::Task<> _confirmDelete(TableModel table);
    void _onTableMoved(const TableModel& table, double x, double y);
    QCoro::Task<> _onTableDragEnd(TableModel table);
    QCoro::Task<> _showMapSettings();
    // Applies new map sizes: the map at once, the branch on the server with only the map fields.
    QCoro::Task<> _saveMapSizes(double areaSize, double gridSize);
    QCoro::Task<> _exportMap();
    QCoro::Task<> _manageFloors();

private:
    void rebuild();
    void rebuildList();
    void rebuildMap();
    void showMessage(const QString& text, bool error);

    ProviderContainer& m_container;
    qint64 m_branchId;
    QString m_branchName;

    std::optional<RecordList<TableModel>> m_tables;
    bool m_loading = true;
    std::optional<QString> m_error;
    TableViewMode m_viewMode = TableViewMode::list;
    double m_areaSize = 2000;
    double m_gridSize = 20;
    std::optional<Branch> m_branch;
    std::optional<QList<FloorModel>> m_floors;
    std::optional<qint64> m_selectedFloorId;
    // Where a dragged item stood when its drag began; an entry means a drag is under way.
    QHash<qint64, QPointF> m_dragOrigins;
    // Where the server keeps each item (as loaded, or as its last accepted move), and how many of
    // an item's moves are still unanswered: once all are, the item shows the kept place.
    QHash<qint64, QPointF> m_storedPositions;
    QHash<qint64, int> m_movesInFlight;
    bool m_exporting = false;

    QToolButton* m_exportButton = nullptr;
    QToolButton* m_settingsButton = nullptr;
    QToolButton* m_floorsButton = nullptr;
    QToolButton* m_viewButton = nullptr;
    table_ui::FloorTabStrip* m_tabs = nullptr;
    table_ui::TableContent m_body;
    QLabel* m_unreadable = nullptr;  // the tables the last load could not read
    QPushButton* m_addButton = nullptr;
    QStringList m_groupTitles;
};
