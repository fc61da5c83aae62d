#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/utils/record_list.h"
#include "features/table/models/table_model.h"
#include "features/table/presentation/table_widgets.h"

class ProviderContainer;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TableMapView;

namespace table_selection_dialog {
enum class TableViewMode { list, map };
}

// The cashier's table picker: the branch's tables as cards grouped by section, or on the floor
// map, one floor at a time. Closes with the table clicked (available or not).
class TableSelectionDialog : public QDialog {
    Q_OBJECT
public:
    using TableViewMode = table_selection_dialog::TableViewMode;

    TableSelectionDialog(ProviderContainer& container, qint64 branchId, QWidget* parent = nullptr);
    ~TableSelectionDialog() override;

    // Opens the picker over `parent` and waits: the chosen table, or nothing when closed.
    using QDialog::show;
    static QCoro::Task<std::optional<TableModel>> show(ProviderContainer& container, QWidget* parent, qint64 branchId);

    const std::optional<TableModel>& chosen() const { return m_chosen; }
    TableViewMode viewMode() const { return m_viewMode; }
    void setViewMode(TableViewMode mode);
    std::optional<qint64> selectedFloorId() const { return m_selectedFloorId; }
    bool isLoading() const { return m_isLoading; }
    // The group titles shown in list mode, in order.
    QStringList groupTitles() const;
    table_ui::FloorTabStrip* floorTabs() const { return m_tabs; }
    TableMapView* mapView() const { return m_body.map; }
    QToolButton* viewToggle() const { return m_toggle; }
    QString messageText() const;
    void choose(const TableModel& table);

private:
    QCoro::Task<> _loadTables();
    QCoro::Task<> _loadBranch();
    QCoro::Task<> _loadFloors();
    void rebuild();
    void rebuildList();

    ProviderContainer& m_container;
    qint64 m_branchId;
    std::optional<RecordList<TableModel>> m_tables;
    bool m_isLoading = true;
    std::optional<QString> m_error;
    TableViewMode m_viewMode = TableViewMode::list;
    double m_mapAreaSize = 2000;
    double m_mapGridSize = 20;
    std::optional<QList<FloorModel>> m_floors;
    std::optional<qint64> m_selectedFloorId;
    std::optional<TableModel> m_chosen;

    QToolButton* m_toggle = nullptr;
    table_ui::FloorTabStrip* m_tabs = nullptr;
    table_ui::TableContent m_body;
    QLabel* m_unreadable = nullptr;  // the tables the last load could not read
    QStringList m_groupTitles;
};
