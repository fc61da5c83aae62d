/*
 * Builds the parts that table screens share: floor tabs, card lists by section, dialog headers and
 * the stacked body. For a list, fillSectionList() has groupBySection() filter and group the
 * tables, then makes a CardGrid per group and fills it with cards from makeTableCard(). The grid
 * sizes its cards to the width at hand and cuts their names again through fitCardText(), which
 * reads the full texts from properties set on the card. FloorTabStrip keeps its own selection and
 * reports a click with floorChosen(); refilling the list or the map is left to the host.
 */
#include "features/table/presentation/table_widgets.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/elided_label.h"
#include "features/table/presentation/floor_map_geometry.h"
#include "features/table/presentation/table_loading.h"
#include "features/table/presentation/table_map_view.h"
#include "features/table/presentation/table_texts.h"

namespace table_ui {

namespace {
// Limits the text alone, in pixels; the tab's padding of 16 on each side comes on top, so a cut
// tab is a little wider than this.
constexpr int kTabTextWidth = 220;
} // namespace

// Tables join their group in input order and the groups are sorted afterwards. For example, A1 in
// "Patio", A2 without a section and A3 in "Patio" give "General" with A2, then "Patio" with A1 and
// A3.
QList<std::pair<QString, QList<TableModel>>> groupBySection(const QList<TableModel>& items, std::optional<qint64> floorId)
{
    QList<std::pair<QString, QList<TableModel>>> groups;
    const QString general = tableText("tableGeneralSection");
    for (const TableModel& t : items) {
        if (!t.isTable() || !floor_map::onFloor(t, floorId))
            continue;
        // The general group goes by its translated name: a section that really bears that name
        // falls into the same group, and the group's place in the order changes with the language.
        const QString name = t.section() && !t.section()->isEmpty() ? *t.section() : general;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == name; });
        if (it == groups.end())
            groups.append({name, {t}});
        else
            it->second.append(t);
    }
    // The comparison is case-sensitive and ignores the locale, so "Zone" comes before "bar".
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return groups;
}

// Walls and doors are kept, unlike in groupBySection(), because the map draws them too.
QList<TableModel> itemsOnFloor(const QList<TableModel>& items, std::optional<qint64> floorId)
{
    QList<TableModel> out;
    for (const TableModel& t : items)
        if (floor_map::onFloor(t, floorId))
            out.append(t);
    return out;
}

FloorTabStrip::FloorTabStrip(int height, QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("floorTabs"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFixedHeight(height);
    m_row = new QWidget(this);
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(12, 4, 12, 4);
    m_layout->setSpacing(8);
    setWidget(m_row);
    // Stays hidden until setFloors() brings at least one floor.
    hide();
}

void FloorTabStrip::setFloors(const QList<FloorModel>& floors, std::optional<qint64> selected)
{
    m_selected = selected;
    // deleteLater() and not delete: floorChosen() is emitted from inside a tab's click handler,
    // and a host that calls setFloors() from there would otherwise destroy the button whose
    // handler is still running.
    for (QPushButton* tab : std::as_const(m_tabs))
        tab->deleteLater();
    m_tabs.clear();
    // takeAt() hands over the layout item, which has to be deleted here. That does not delete the
    // button it held, and it also clears the stretch left by the previous fill.
    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item;
    setVisible(!floors.isEmpty());
    if (floors.isEmpty())
        return;
    const QString primary = AppTheme::colorName(AppColors::primary);
    const auto add = [&](const QString& label, std::optional<qint64> id) {
        // A long floor name is cut, so one tab never fills the strip; whole in its tooltip.
        QFont bold = font();
        // Measured in bold because the checked tab is drawn bold; a text fitted in normal weight
        // could be clipped once its tab is chosen.
        bold.setBold(true);
        const QString shown = QFontMetrics(bold).elidedText(label, Qt::ElideRight, kTabTextWidth);
        auto* tab = new QPushButton(shown, m_row);
        tab->setObjectName(QStringLiteral("floorTab"));
        tab->setAccessibleName(label);
        if (shown != label)
            tab->setToolTip(label);
        tab->setCheckable(true);
        // Two empty optionals compare equal, so "Unassigned" is checked when no floor is selected.
        // An id that belongs to none of the floors leaves every tab unchecked.
        tab->setChecked(selected == id);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setStyleSheet(
            QStringLiteral("QPushButton { border-radius: 14px; padding: 4px 16px; background: #F3F4F6; color: #4B5563;"
                           " border: 1px solid #D1D5DB; font-weight: normal; }"
                           "QPushButton:checked { background: %1; color: white; border: 1px solid %1; font-weight: bold; }")
                .arg(primary));
        connect(tab, &QPushButton::clicked, this, [this, tab, id] {
            m_selected = id;
            // A checkable button flips on each click, so a click on the chosen tab would uncheck
            // it. Setting all tabs by hand keeps exactly the clicked one checked, and setChecked()
            // does not emit clicked(), so nothing loops.
            for (QPushButton* other : std::as_const(m_tabs))
                other->setChecked(other == tab);
            Q_EMIT floorChosen(id);
        });
        m_layout->addWidget(tab);
        m_tabs.append(tab);
    };
    add(tableText("tableUnassigned"), std::nullopt);
    for (const FloorModel& f : floors)
        add(f.name(), f.id());
    m_layout->addStretch(1);
}

namespace {

// The card's name cut with "…" to its width (a button clips, it does not cut); whole in the tooltip.
void fitCardText(QToolButton* card, int width)
{
    // Read from the property and not from the button's text, which may already be cut; this way a
    // card that grows gets its full name back.
    const QString name = card->property("tableName").toString();
    QFont bold = card->font();
    bold.setBold(true);
    // Leaves 16 pixels of the card free, so a 150 pixel card has 134 for the name. The lower bound
    // keeps the width positive on a very narrow card.
    const QString shown = QFontMetrics(bold).elidedText(name, Qt::ElideRight, std::max(1, width - 16));
    card->setText(shown + QLatin1Char('\n') + card->property("tableSeats").toString());
    card->setToolTip(shown != name ? name : QString());
}

} // namespace

CardGrid::CardGrid(int maxCell, double aspect, QWidget* parent) : QWidget(parent), m_maxCell(maxCell), m_aspect(aspect)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(12);
    m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void CardGrid::addCard(QWidget* card)
{
    card->setParent(this);
    m_cards.append(card);
    // relayout() never computes fewer than one column, so 0 cannot match its result and the new
    // card is sure to be placed even when the column count stays the same.
    m_columns = 0;
    relayout();
}

QSize CardGrid::minimumSizeHint() const
{
    // The layout's own hint would be the width of a row of fixed-size cards, and the grid could
    // then not get narrower than it is now. The height is the one relayout() has set.
    return QSize(0, minimumHeight());
}

void CardGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Takes the smallest column count whose cells fit within m_maxCell, then shares the width out.
// With a maximum of 150 and a width of 500, ceil(512 / 162) gives 4 columns and (500 - 36) / 4
// gives cells of 116. At an aspect of 1.2 they are 96 high, so ten cards fill 3 rows and need 3 *
// 96 + 24 = 312 pixels.
void CardGrid::relayout()
{
    const int width = std::max(1, this->width());
    // A row of n cells has only n - 1 gaps of 12, so one gap is added to the width to let each
    // cell count with its own gap. The 12 must equal the spacing set in the constructor.
    const int columns = std::max(1, int(std::ceil(double(width + 12) / double(m_maxCell + 12))));
    const int cell = std::min(m_maxCell, std::max(40, (width - 12 * (columns - 1)) / columns));
    for (QWidget* card : std::as_const(m_cards)) {
        card->setFixedSize(cell, int(cell / m_aspect));
        if (auto* button = qobject_cast<QToolButton*>(card))
            fitCardText(button, cell);
    }
    // The grid asks for the height of all its rows, so a section in a scrolled list is never cut.
    const int rows = m_cards.isEmpty() ? 0 : int((m_cards.size() + columns - 1) / columns);
    setMinimumHeight(rows > 0 ? rows * int(cell / m_aspect) + 12 * (rows - 1) : 0);
    // Sizes, names and height are up to date by now; the cards have to move only when the column
    // count changes, which spares the layout work during most steps of a resize.
    if (columns == m_columns)
        return;
    m_columns = columns;
    // removeWidget() only takes a card out of the layout; it remains a child of the grid and is
    // placed again below. With 4 columns, index 5 lands in row 1, column 1.
    for (QWidget* card : std::as_const(m_cards))
        m_grid->removeWidget(card);
    for (int i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards.at(i), i / columns, i % columns);
}

// An unavailable table gets grey colours but stays enabled and can be clicked. The click itself is
// connected by the caller.
QToolButton* makeTableCard(const TableModel& table, const QString& accent, QWidget* parent)
{
    auto* card = new QToolButton(parent);
    card->setObjectName(QStringLiteral("tableCard"));
    card->setProperty("tableId", table.id());
    const bool available = table.isAvailable();
    card->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    card->setIcon(appIcon(AppIcon::Table, available ? QColor(accent) : QColor(AppColors::hint), 32));
    card->setIconSize(QSize(32, 32));
    const QString seats = tableText("tableSeats").arg(table.capacity());
    // Both properties must be set before fitCardText() runs, since it builds the visible text from
    // them. The width of 150 is only a first fit; the grid fits the text again to the real cell.
    card->setProperty("tableName", table.name());
    card->setProperty("tableSeats", seats);
    fitCardText(card, 150);
    card->setAccessibleName(table.name() + QStringLiteral(", ") + seats);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(available
                            ? QStringLiteral("QToolButton { background: white; border: 1px solid #E5E7EB; border-radius: 12px;"
                                             " font-weight: bold; color: #111827; }"
                                             "QToolButton:focus { border: 2px solid %1; }")
                                  .arg(accent)
                            : QStringLiteral("QToolButton { background: #F3F4F6; border: none; border-radius: 12px;"
                                             " font-weight: bold; color: #6B7280; }"
                                             "QToolButton:focus { border: 2px solid %1; }")
                                  .arg(accent));
    return card;
}

QStringList fillSectionList(QVBoxLayout* list, QWidget* host, const QList<TableModel>& tables,
                            std::optional<qint64> floorId, const SectionListStyle& style,
                            const std::function<void(const TableModel&)>& onTap)
{
    // The item is deleted at once, its widget only later: a refill may be started by a click on
    // one of these very cards. Spacings and the closing stretch have no widget, hence the check.
    while (QLayoutItem* item = list->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    QStringList titles;
    const QString accent = AppTheme::colorName(AppColors::primary);
    for (const auto& [name, sectionTables] : groupBySection(tables, floorId)) {
        titles.append(name);
        // Cut when long: a title wider than the list would scroll it sideways.
        auto* title = new ElidedLabel(host);
        title->setObjectName(QStringLiteral("sectionTitle"));
        QFont f = title->font();
        f.setPixelSize(style.titlePixelSize);
        f.setBold(true);
        title->setFont(f);
        title->setStyleSheet(QStringLiteral("color: %1; margin-bottom: 8px;").arg(accent));
        title->setFullText(name);
        list->addWidget(title);
        auto* grid = new CardGrid(150, style.cardAspect, host);
        for (const TableModel& t : sectionTables) {
            QToolButton* card = makeTableCard(t, accent, grid);
            // The handler holds its own copies of the callback and the table, because the grouped
            // list is gone once this function returns. With the grid as context, the connection
            // ends when the grid is destroyed.
            QObject::connect(card, &QToolButton::clicked, grid, [onTap, t] { onTap(t); });
            grid->addCard(card);
        }
        list->addWidget(grid);
        list->addSpacing(style.sectionSpacing);
    }
    // Takes up the spare height so that short lists stay at the top. The next fill removes it
    // along with everything else.
    list->addStretch(1);
    return titles;
}

QCoro::Task<std::optional<QList<FloorModel>>> FloorTabStrip::loadFloors(ProviderContainer& container, qint64 branchId)
{
    auto loading = fetchFloors(this, container, branchId);
    std::optional<Result<RecordList<FloorModel>>> floors = co_await std::move(loading);
    // The outer optional is empty when no answer came, the inner result is false on a failure. In
    // both cases the tabs already shown stay as they are.
    if (!floors || !*floors)
        co_return std::nullopt;
    // m_selected is read after the wait, so a tab chosen while the floors were loading stays
    // chosen. The tabs have to be built before the next line moves the list away.
    setFloors(**floors, m_selected);
    std::optional<QList<FloorModel>> kept(std::move(**floors));
    co_return kept;
}

// The layout comes back without an owner, so the caller has to add it to the dialog's layout. The
// title takes all the spare width, which pushes `trailing` and the close button to the right edge.
QHBoxLayout* dialogHeader(QDialog* dialog, const QString& title, int pixelSize, const QString& closeName, QWidget* leading,
                          QWidget* trailing)
{
    auto* header = new QHBoxLayout();
    if (leading)
        header->addWidget(leading);
    auto* label = new QLabel(title, dialog);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    header->addWidget(label, 1);
    if (trailing)
        header->addWidget(trailing);
    auto* close = new QToolButton(dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setIcon(appIcon(AppIcon::Close, QColor(AppColors::textSecondary)));
    close->setAccessibleName(closeName);
    close->setToolTip(closeName);
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    header->addWidget(close);
    return header;
}

QLabel* formErrorLine(QWidget* parent)
{
    auto* error = new QLabel(parent);
    error->setObjectName(QStringLiteral("errorText"));
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
    // Takes no room while hidden; the caller sets the text and shows the line when there is an
    // error.
    error->hide();
    return error;
}

// Hosts switch pages by index, so the order of the addWidget() calls is part of the contract. The
// pages are made without a parent because the stack takes them over. `listHost` is the exception:
// it has no owner until the caller puts it into `scroll`.
TableContent makeTableContent(QWidget* parent, const QMargins& listMargins, bool editableMap)
{
    TableContent content;
    content.stack = new QStackedWidget(parent);
    content.stack->addWidget(makeBusyPage(tableText("tableLoading")));
    content.message = new QLabel();
    content.message->setObjectName(QStringLiteral("messageText"));
    content.message->setAlignment(Qt::AlignCenter);
    content.message->setWordWrap(true);
    content.stack->addWidget(content.message);
    content.scroll = new QScrollArea();
    content.scroll->setObjectName(QStringLiteral("tableList"));
    content.scroll->setFrameShape(QFrame::NoFrame);
    content.scroll->setWidgetResizable(true);
    content.listHost = new QWidget();
    content.list = new QVBoxLayout(content.listHost);
    content.list->setContentsMargins(listMargins);
    // Gaps come from fillSectionList(), which adds the style's own spacing after each section;
    // layout spacing would add to it.
    content.list->setSpacing(0);
    content.stack->addWidget(content.scroll);
    content.map = new TableMapView(editableMap);
    content.stack->addWidget(content.map);
    return content;
}

void showViewToggle(QToolButton* toggle, bool mapShown, const QColor& color)
{
    // The button shows an icon without text, so the same words serve as tooltip and accessible
    // name. They are set only here, so a change of view needs a new call.
    const QString tip = mapShown ? tableText("tableListView") : tableText("tableMapView");
    toggle->setIcon(appIcon(mapShown ? AppIcon::Category : AppIcon::Map, color));
    toggle->setToolTip(tip);
    toggle->setAccessibleName(tip);
}

} // namespace table_ui
