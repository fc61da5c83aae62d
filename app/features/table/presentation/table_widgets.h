#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

#include "features/table/models/table_model.h"

class QDialog;
class ProviderContainer;
class QHBoxLayout;
class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TableMapView;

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
    // Fetches the branch's floors and shows them, the floor chosen last still chosen. The floors,
    // or nothing when none came (no token, a failure, the strip went).
    QCoro::Task<std::optional<QList<FloorModel>>> loadFloors(ProviderContainer& container, qint64 branchId);
    // The tab buttons in order (the first is "Unassigned").
    QList<QPushButton*> tabs() const { return m_tabs; }

Q_SIGNALS:
    void floorChosen(std::optional<qint64> floorId);

private:
    QWidget* m_row = nullptr;
    QHBoxLayout* m_layout = nullptr;
    QList<QPushButton*> m_tabs;
    std::optional<qint64> m_selected;
};

// Cards in as many columns of at most `maxCell` pixels as the width allows.
class CardGrid : public QWidget {
public:
    CardGrid(int maxCell, double aspect, QWidget* parent = nullptr);
    void addCard(QWidget* card);
    QList<QWidget*> cards() const { return m_cards; }
    // Any width will do: the cards are resized to it, so the list never scrolls sideways.
    QSize minimumSizeHint() const override;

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

// A dialog's top row: `leading` (when given), the title in bold `pixelSize` type, `trailing` (when
// given), then a close button ("closeButton", heard as `closeName`) that rejects the dialog.
QHBoxLayout* dialogHeader(QDialog* dialog, const QString& title, int pixelSize, const QString& closeName,
                          QWidget* leading = nullptr, QWidget* trailing = nullptr);

// The hidden red line ("errorText") under a form that says why a save failed.
QLabel* formErrorLine(QWidget* parent);

// The body of a table screen: a busy page, a message ("messageText"), the scrolled list of
// cards ("tableList"; the caller sets its widget around `listHost`) and the map, in that order.
struct TableContent {
    QStackedWidget* stack = nullptr;
    QLabel* message = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* listHost = nullptr;
    QVBoxLayout* list = nullptr;
    TableMapView* map = nullptr;
};
TableContent makeTableContent(QWidget* parent, const QMargins& listMargins, bool editableMap);

// The list/map toggle shows the view it leads to.
void showViewToggle(QToolButton* toggle, bool mapShown, const QColor& color);

} // namespace table_ui
