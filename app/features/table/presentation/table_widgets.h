#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

#include "features/table/models/table_model.h"

class QHBoxLayout;
class QGridLayout;
class QPushButton;
class QToolButton;

namespace table_ui {

// The tables of the floor shown (type "table" only), grouped by section: an empty or missing
// section is the general group; groups sorted by plain character order, tables in list order.
QList<std::pair<QString, QList<TableModel>>> groupBySection(const QList<TableModel>& items,
                                                            std::optional<qint64> floorId);

// The items of every type that lie on the floor shown.
QList<TableModel> itemsOnFloor(const QList<TableModel>& items, std::optional<qint64> floorId);

// A row of pill tabs: "Unassigned" first, then one per floor. Hidden while there are no floors.
class FloorTabStrip : public QScrollArea {
    Q_OBJECT
public:
    FloorTabStrip(int height, QWidget* parent = nullptr);
    void setFloors(const QList<FloorModel>& floors, std::optional<qint64> selected);
    // The tab buttons in order (the first is "Unassigned").
    QList<QPushButton*> tabs() const { return m_tabs; }

Q_SIGNALS:
    void floorChosen(std::optional<qint64> floorId);

private:
    QWidget* m_row = nullptr;
    QHBoxLayout* m_layout = nullptr;
    QList<QPushButton*> m_tabs;
};

// Cards in as many columns of at most `maxCell` pixels as the width allows.
class CardGrid : public QWidget {
public:
    CardGrid(int maxCell, double aspect, QWidget* parent = nullptr);
    void addCard(QWidget* card);
    QList<QWidget*> cards() const { return m_cards; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    int m_maxCell;
    double m_aspect;
    int m_columns = 0;
    QGridLayout* m_grid = nullptr;
    QList<QWidget*> m_cards;
};

// A table card: icon, name and seats; clicked by mouse or keyboard.
QToolButton* makeTableCard(const TableModel& table, const QString& accent, QWidget* parent);

// How a list of table cards is laid out by section.
struct SectionListStyle {
    int titlePixelSize = 16;
    double cardAspect = 1.2;
    int sectionSpacing = 16;
};

// Empties `list` and fills it with a titled card grid per section of the floor's tables; a tap on
// a card calls `onTap`. Gives the section titles in order.
QStringList fillSectionList(QVBoxLayout* list, QWidget* host, const QList<TableModel>& tables,
                            std::optional<qint64> floorId, const SectionListStyle& style,
                            const std::function<void(const TableModel&)>& onTap);

} // namespace table_ui
