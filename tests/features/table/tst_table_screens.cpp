// The floor-plan screens against the stand-in back office: the cashier's picker, a real drag on
// the editable map, the map settings, the printed plan as poppler reads it, the table editor and
// the floor dialogs. Screenshots go to $QUORVEL_TEST_OUTPUT.

#include "features/table/table_fixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/table/presentation/add_edit_table_dialog.h"
#include "features/table/presentation/floor_management_dialog.h"
#include "features/table/presentation/table_management_screen.h"
#include "features/table/presentation/table_map_view.h"
#include "features/table/presentation/table_selection_dialog.h"
#include "features/table/presentation/table_widgets.h"
#include "support/till_sizes.h"

namespace {

// Works the real widgets with clicks, keys and mouse moves, then compares what they show with the
// requests the server recorded and, in places, with the local database or the printed PDF. Answers
// are set before a screen or dialog is opened, since opening it starts the loading; setting them
// again later plays a change made elsewhere. Work that waits on an open dialog is started as a
// task and left unawaited, the dialog is fetched and answered, and the task is awaited afterwards.
// Where no task is at hand, settle() waits for a condition.
QJsonObject branchJson()
{
    // Carries tax and fee fields besides the two map sizes, so the settings test can tell a PUT of
    // just the sizes from one that repeats the whole branch.
    return QJsonObject{{"id", 3},           {"store_id", 1},          {"name", "Cabang Dago"}, {"tax_ppn", 11},
                       {"is_ppn_enabled", true}, {"service_fee", 2000}, {"map_area_size", 2000}, {"map_grid_size", 20}};
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot be started ends here too, since waitForFinished() returns false for
    // it. The marker matches none of the texts looked for, so the check fails and prints it.
    if (!p.waitForFinished(60000))
        return QStringLiteral("<timeout>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

void saveShot(QWidget* widget, const QString& name)
{
    // Without the variable the function does nothing, so an ordinary run writes no pictures.
    const QString dir = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // Lets pending layout and paint events through first; otherwise the picture could show the
    // widget before its last change.
    QCoreApplication::processEvents();
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The echo of a PUT: the body over the id and branch.
StandInAnswer echoItem(const RecordedRequest& r)
{
    // The ids are written over the body, so they win over anything sent. A key the client left
    // out, such as floor_id, is missing from the answer as well.
    QJsonObject o = r.jsonObject();
    o.insert("id", r.param("id").toInt());
    o.insert("branch_id", 3);
    return StandInAnswer{200, o};
}

// `w` lies across the viewport of the scroll area holding it, which has no sideways bar; below
// the fold of a list that scrolls down is fine.
bool onThePage(QWidget* w)
{
    // Climbs to the nearest scroll area above the widget. A null widget never enters the loop and
    // so counts as not on the page, which lets callers pass a findChild() result unchecked.
    QScrollArea* scroll = nullptr;
    for (QWidget* p = w ? w->parentWidget() : nullptr; p && !scroll; p = p->parentWidget())
        scroll = qobject_cast<QScrollArea*>(p);
    // Content wider than the viewport fails even when no bar is showing, because part of it would
    // then be out of reach.
    if (!scroll || scroll->horizontalScrollBar()->isVisible() || scroll->widget()->width() > scroll->viewport()->width())
        return false;
    // Measured in viewport coordinates, and sideways only; the right edge may touch the border but
    // not cross it.
    const int left = w->mapTo(scroll->viewport(), QPoint(0, 0)).x();
    return left >= 0 && left + w->width() <= scroll->viewport()->width();
}

// A card whose name is cut with "…" on its first line, whole in its tooltip.
bool cardCutButWhole(const QToolButton* card, const QString& whole)
{
    // Only the first line of the card is looked at for the cut, U+2026 being the ellipsis. The
    // accessible name may go on after the full name, hence startsWith.
    return card && card->text().section(QLatin1Char('\n'), 0, 0).endsWith(QChar(0x2026)) && card->toolTip() == whole
        && card->accessibleName().startsWith(whole);
}

} // namespace

// The data functions named *_data feed the test of the same name, one run per row. Tests either
// open the whole screen through openScreen() or build a single dialog directly.
class TestTableScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<TableFixture> f;
    // Owns the navigator and the messenger through Qt's parent tree. The two raw pointers below
    // are therefore valid only from openScreen() until cleanup().
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    ScaffoldMessenger* messenger = nullptr;

    // Shows the management screen of branch 3 inside a navigator and waits until its tables and
    // floors are loaded. serveItems() or equivalent routes must be in place before the call.
    TableManagementScreen* openScreen(const QString& branchName = QStringLiteral("Cabang Dago"))
    {
        window = std::make_unique<QWidget>();
        window->resize(1200, 760);
        auto* layout = new QVBoxLayout(window.get());
        // No margins, so the screen gets the full window size that a test sets.
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        layout->addWidget(nav);
        // An empty page lies at the bottom, so the screen is pushed on top of something, as in the
        // running application.
        nav->setHome(new QWidget());
        messenger = new ScaffoldMessenger(window.get());
        auto* screen = new TableManagementScreen(*f->container, 3, branchName);
        nav->push(screen);
        window->show();
        // The outcome is not checked here because QVERIFY contains a plain return and cannot stand
        // in a function that returns a value. A screen that never loads shows up in the caller's
        // next check.
        settle([&] { return !screen->isLoading() && screen->floors(); });
        return screen;
    }

    // Sets the three lists the screen reads. Called again during a test it changes what the next
    // read finds, while what is already on screen stays until then. Left out, floors means a
    // branch without any.
    void serveItems(const QJsonArray& items, const QJsonArray& floors = {})
    {
        f->server->on("GET", "/api/branches/3/tables", StandInAnswer{200, items});
        f->server->on("GET", "/api/branches/3/floors", StandInAnswer{200, floors});
        f->server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{branchJson()}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Applied once for the whole run: text widths, and with them the cutting of names, depend
        // on the application's style. The cast is needed because instance() returns a
        // QCoreApplication.
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            AppTheme::apply(*app);
    }
    void init()
    {
        f = std::make_unique<TableFixture>();
        QVERIFY(f->start());
    }
    void cleanup()
    {
        // The window goes first, because the screen in it was given a reference to the fixture's
        // container and must not outlive it.
        window.reset();
        f->stop();
        f.reset();
    }

    void pickerGroupsSectionsAndReturnsTheTable()
    {
        const QJsonArray floors{QJsonObject{{"id", 7}, {"branch_id", 3}, {"name", "Rooftop"}, {"level", 1}}};
        // One item for each case: two sections, a table without one, a wall, and R1, the only item
        // on floor 7.
        serveItems(QJsonArray{itemJson(1, "T1", 0, 0, "Teras"), itemJson(2, "I1", 100, 0, "Indoor"), itemJson(3, "U1", 200, 0),
                              itemJson(4, "Dinding", 0, 200, QJsonValue(), "wall"), itemJson(5, "R1", 0, 0, "Atap", "table", 7),
                              itemJson(6, "I2", 300, 0, "Indoor")},
                   floors);
        // The task is running from here and is left unawaited, since it completes only when the
        // dialog closes; the choice is collected near the end.
        QCoro::Task<std::optional<TableModel>> picking = TableSelectionDialog::show(*f->container, nullptr, 3);
        auto* dialog = openDialog<TableSelectionDialog>();
        QVERIFY(dialog);
        QVERIFY(settle([&] { return !dialog->isLoading() && dialog->floorTabs()->isVisible(); }));
        // Sections come in alphabetical order, not in the order served, and a table without one is
        // listed under "Umum". "Atap" is missing because R1 lies on another floor.
        QCOMPARE(dialog->groupTitles(), (QStringList{"Indoor", "Teras", "Umum"}));
        QStringList tabs;
        for (QPushButton* tab : dialog->floorTabs()->tabs())
            tabs << tab->text();
        // Items without a floor have a tab of their own, placed before the real floors.
        QCOMPARE(tabs, (QStringList{"Unassigned", "Rooftop"}));
        saveShot(dialog, QStringLiteral("table_picker"));

        dialog->floorTabs()->tabs().at(1)->click();
        QCOMPARE(dialog->groupTitles(), QStringList{"Atap"});
        dialog->floorTabs()->tabs().at(0)->click();

        // In map mode a wall takes no click.
        dialog->setViewMode(TableSelectionDialog::TableViewMode::map);
        TableMapView* map = dialog->mapView();
        // Six items less R1, which is on Rooftop. The wall is drawn here although it cannot be
        // chosen.
        QCOMPARE(map->tables().size(), 5);
        const QPoint wall = *map->viewportCentreOf(4);
        QTest::mouseClick(map->viewport(), Qt::LeftButton, {}, wall);
        QVERIFY(dialog->isVisible());
        // A drag that starts on a table pans the map: nothing is picked and nothing moves on it.
        const QPoint table = *map->viewportCentreOf(1);
        QTest::mousePress(map->viewport(), Qt::LeftButton, {}, table);
        // Moved in steps of 15 pixels up to 60, so the map receives a series of moves like those
        // of a hand, not a single jump.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(map->viewport(), table + QPoint(step * 15, 0));
        QTest::mouseRelease(map->viewport(), Qt::LeftButton, {}, table + QPoint(60, 0));
        QVERIFY(dialog->isVisible());
        // The table's place on the screen shifted by the full 60 pixels while its stored posX,
        // checked next, is still 0: the view moved, not the item.
        QCOMPARE(*map->viewportCentreOf(1), table + QPoint(60, 0));
        QCOMPARE(map->tables().first().posX(), 0.0);
        dialog->setViewMode(TableSelectionDialog::TableViewMode::list);

        QToolButton* card = nullptr;
        // Found by the tableId property because the text on a card can be shortened.
        for (auto* c : dialog->findChildren<QToolButton*>(QStringLiteral("tableCard")))
            if (c->property("tableId").toLongLong() == 6)
                card = c;
        QVERIFY(card);
        card->click();
        // The click closed the dialog and so completed the task started at the top; its value is
        // the table of the clicked card, id 6.
        const std::optional<TableModel> chosen = await(std::move(picking));
        QVERIFY(chosen);
        QCOMPARE(chosen->name(), QStringLiteral("I2"));

        // A branch without any item says so, and offers no map.
        serveItems(QJsonArray{});
        // Built directly and never shown, which is why the toggle is checked below with
        // isHidden(): isVisible() would be false for any child of a hidden dialog.
        TableSelectionDialog empty(*f->container, 3);
        QVERIFY(settle([&] { return !empty.isLoading(); }));
        QCOMPARE(empty.messageText(), QStringLiteral("Tidak ada meja yang tersedia."));
        QVERIFY(empty.viewToggle()->isHidden());
    }

    // A real drag with the mouse: one PUT with the snapped position and no floor_id.
    void dragOnTheMapStoresTheSnappedPosition()
    {
        // Wall, door and an occupied round table are here to give the picture each kind of item.
        // The checks work on item 1, which is dragged, and item 4, which is clicked.
        QJsonObject wall = itemJson(4, "Dinding", 40, 20, QJsonValue(), "wall");
        wall["width"] = 400;
        wall["height"] = 20;
        QJsonObject door = itemJson(5, "Pintu", 460, 20, QJsonValue(), "door");
        door["width"] = 80;
        door["height"] = 20;
        QJsonObject round = itemJson(3, "Meja 3", 500, 300, "Teras");
        round["shape"] = "circle";
        round["is_available"] = false;
        serveItems(QJsonArray{itemJson(1, "Meja 1", 100, 100, "Indoor"), itemJson(2, "Meja 2", 300, 100, "Indoor"), round, wall, door});
        f->server->on("PUT", "/api/tables/{id}", echoItem);
        TableManagementScreen* screen = openScreen();
        // The wall and the door have no section, yet no "Umum" group appears: they are left out of
        // the list and show on the map alone.
        QCOMPARE(screen->groupTitles(), (QStringList{"Indoor", "Teras"}));
        screen->setViewMode(TableManagementScreen::TableViewMode::map);
        QVERIFY(screen->exportButton()->isVisibleTo(window.get()));
        TableMapView* map = screen->mapView();
        // The pixel arithmetic of the drag below rests on this starting zoom.
        QCOMPARE(map->zoom(), 0.8);
        QCOMPARE(map->tables().size(), 5);
        // The first view shows the sheet's corner 400 px in; the arrow keys bring the plan into view.
        for (int i = 0; i < 9; ++i) {
            // Nine steps each way move the view from its starting corner. Without them the item to
            // be dragged might lie outside the viewport and the mouse would miss it.
            QTest::keyClick(map, Qt::Key_Right);
            QTest::keyClick(map, Qt::Key_Down);
        }
        saveShot(window.get(), QStringLiteral("table_map_edit_mode"));

        // Read after the scrolling, because the result is in viewport pixels and changes with the
        // view.
        const QPoint start = *map->viewportCentreOf(1);
        QTest::mousePress(map->viewport(), Qt::LeftButton, {}, start);
        // 0.8 zoom: 100 screen pixels are 125 map units, 100 + 125 = 225 snaps to 220; y moves 5 units (4 px) and snaps back.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(map->viewport(), start + QPoint(step * 10, step == 10 ? 4 : 0));
        QVERIFY(map->isDragging());
        // Released exactly where the last move ended, so the release adds no movement of its own.
        QTest::mouseRelease(map->viewport(), Qt::LeftButton, {}, start + QPoint(100, 4));
        QVERIFY(!map->isDragging());
        QVERIFY(settle([&] { return !f->server->requestsTo("PUT", "/api/tables/{id}").isEmpty(); }));
        // One more round of events after the first request, so a second PUT from the same drag
        // would be there to be counted.
        QCoreApplication::processEvents();
        const QList<RecordedRequest> puts = f->server->requestsTo("PUT", "/api/tables/{id}");
        QCOMPARE(puts.size(), 1);
        // Requests are looked up by the route pattern, but each keeps the path really asked for,
        // which tells which item was sent.
        QCOMPARE(puts.first().path, QStringLiteral("/api/tables/1"));
        const QJsonObject body = puts.first().jsonObject();
        QCOMPARE(body.value("pos_x"), QJsonValue(220.0));
        QCOMPARE(body.value("pos_y"), QJsonValue(100.0));
        QVERIFY(!body.contains("floor_id"));
        // The body holds the whole item and not just its position; a move must not lose the name.
        QCOMPARE(body.value("name"), QJsonValue("Meja 1"));
        QCOMPARE(screen->tables()->first().posX(), 220.0);

        // A click on a wall in edit mode opens the editor for it.
        QTest::mouseClick(map->viewport(), Qt::LeftButton, {}, *map->viewportCentreOf(4));
        // Press and release on one spot count as a click. The editor has to open for a wall too,
        // although the list view offers no card for one.
        auto* editor = openDialog<AddEditTableDialog>();
        QVERIFY(editor);
        QCOMPARE(editor->type(), QStringLiteral("wall"));
        // Closed without saving, so the wall is left alone.
        editor->reject();
    }

    // A refused move puts the item back where the server keeps it; the place a refused move goes
    // back to is the one stored last, not the one first loaded.
    void refusedMoveShowsTheStoredPosition()
    {
        serveItems(QJsonArray{itemJson(1, "Meja 1", 100, 100), itemJson(2, "Meja 2", 300, 100)});
        // Each PUT is refused until this route is set again.
        f->server->on("PUT", "/api/tables/{id}", StandInAnswer::error(500, QStringLiteral("Server sedang sibuk")));
        TableManagementScreen* screen = openScreen();
        screen->setViewMode(TableManagementScreen::TableViewMode::map);
        // Reads a position from the map's own items, so it tells what is drawn; (-1, -1) stands
        // for an item that is missing.
        const auto at = [&](qint64 id) {
            for (const TableModel& t : screen->mapView()->tables())
                if (t.id() == id)
                    return QPointF(t.posX(), t.posY());
            return QPointF(-1, -1);
        };
        // Calls the screen's handlers in the order a drag would: some moves, then the end. It
        // passes map units and so needs no pixel arithmetic.
        const auto drag = [&](double x) {
            const TableModel t = screen->tables()->first();
            screen->_onTableMoved(t, x - 20, 100);
            // The item is fetched again, because the first move has already changed the one the
            // screen holds.
            screen->_onTableMoved(screen->tables()->first(), x, 100);
            // The map follows the drag before anything is sent. A failing check here leaves only
            // the lambda, but the test is still marked as failed.
            QCOMPARE(at(1), QPointF(x, 100));
            await(screen->_onTableDragEnd(screen->tables()->first()));
        };

        drag(220);
        // Two moves and one request: moving alone sends nothing, the end of the drag does.
        QCOMPARE(f->server->requestsTo("PUT", "/api/tables/{id}").size(), 1);
        QCOMPARE(at(1), QPointF(100, 100));
        QCOMPARE(screen->tables()->first().posX(), 100.0);
        // The neighbour shows that putting one item back does not disturb the others.
        QCOMPARE(at(2), QPointF(300, 100));

        // An accepted move in between: from now on 240, no longer 100, is the place to return to.
        f->server->on("PUT", "/api/tables/{id}", echoItem);
        drag(240);
        QCOMPARE(at(1), QPointF(240, 100));

        // The server now keeps it at 240.
        serveItems(QJsonArray{itemJson(1, "Meja 1", 240, 100), itemJson(2, "Meja 2", 300, 100)});
        // The served list was changed as well, because a save reads the tables again before it
        // sends and would otherwise find the item back at 100.
        f->server->on("PUT", "/api/tables/{id}", StandInAnswer::error(500, QStringLiteral("Server sedang sibuk")));
        drag(400);
        QCOMPARE(at(1), QPointF(240, 100));
        // Refused, accepted, refused: three drags and three requests, so a refusal is not retried
        // by itself.
        QCOMPARE(f->server->requestsTo("PUT", "/api/tables/{id}").size(), 3);
    }

    // Two moves of one item in a second, both refused, the first answered first: the item goes
    // back to where the server keeps it, not to the first move's place.
    void twoRefusedMovesShowTheStoredPosition()
    {
        serveItems(QJsonArray{itemJson(1, "Meja 1", 100, 100), itemJson(2, "Meja 2", 300, 100)});
        int puts = 0;
        f->server->on("PUT", "/api/tables/{id}", [&puts](const RecordedRequest&) {
            const StandInAnswer refused = StandInAnswer::error(500, QStringLiteral("Server sedang sibuk"));
            // The first PUT is refused at once and later ones are held back, so the first failure
            // is handled while the second request is still open.
            return ++puts == 1 ? refused : StandInAnswer::held(refused);
        });
        TableManagementScreen* screen = openScreen();
        screen->setViewMode(TableManagementScreen::TableViewMode::map);
        const auto at = [&]() {
            for (const TableModel& t : screen->mapView()->tables())
                if (t.id() == 1)
                    return QPointF(t.posX(), t.posY());
            return QPointF(-1, -1);
        };
        screen->_onTableMoved(screen->tables()->first(), 220, 100);
        // Neither task is awaited yet; the second move has to begin before the first answer has
        // been dealt with.
        auto first = screen->_onTableDragEnd(screen->tables()->first());
        screen->_onTableMoved(screen->tables()->first(), 400, 100);
        auto second = screen->_onTableDragEnd(screen->tables()->first());
        // Waits until the second request has reached the server, which fixes the order of events
        // before the first failure is looked at.
        QVERIFY(settle([&] { return f->server->heldCount() == 1; }));
        await(std::move(first));
        // The first refusal must not touch the item while a newer move is under way, or it would
        // jump from under the owner's hand.
        QCOMPARE(at(), QPointF(400, 100));
        f->server->releaseHeld();
        await(std::move(second));
        QCOMPARE(f->server->requestsTo("PUT", "/api/tables/{id}").size(), 2);
        // Back to 100. A version that remembered the position at the start of each drag would
        // return to 220, a place the server never accepted.
        QCOMPARE(at(), QPointF(100, 100));
        QCOMPARE(screen->tables()->first().posX(), 100.0);
    }

    // With its last floor deleted the screen goes back to the unassigned tables: no tab is left to
    // leave the deleted floor by.
    void deletingTheLastFloorShowsTheUnassignedTables()
    {
        // The only table has no floor, so floor 7 is empty and selecting it gives a list without
        // groups.
        serveItems(QJsonArray{itemJson(1, "U1", 100, 100)},
                   QJsonArray{QJsonObject{{"id", 7}, {"branch_id", 3}, {"name", "Atap"}, {"level", 1}}});
        TableManagementScreen* screen = openScreen();
        QVERIFY(settle([&] { return screen->floors() && !screen->floors()->isEmpty(); }));
        screen->selectFloor(7);
        QCOMPARE(screen->groupTitles(), QStringList());

        serveItems(QJsonArray{itemJson(1, "U1", 100, 100)});
        // Floors are read before tables, so the selection has already been dropped when the tables
        // are shown again. The list now served has no floors, as after a delete.
        await(screen->_loadFloors());
        await(screen->_loadTables(true));
        // No selection stands for the unassigned tables, which the group and the map item below
        // confirm.
        QCOMPARE(screen->selectedFloorId(), std::nullopt);
        QCOMPARE(screen->groupTitles(), QStringList{"Umum"});
        screen->setViewMode(TableManagementScreen::TableViewMode::map);
        QCOMPARE(screen->mapView()->tables().size(), 1);
    }

    // Many tables with long and non-Latin names: the list scrolls down only, and every card lies
    // whole inside it.
    void manyTablesFitTheWidthOfThePicker()
    {
        QJsonArray items;
        // Every seventh name is long and the others have an accent; every third item has no
        // section. Positions fill a grid ten wide: i = 37 lies at 560, 240.
        for (int i = 0; i < 60; ++i)
            items.append(itemJson(100 + i, i % 7 ? QStringLiteral("Méja Teras %1").arg(i)
                                                 : QStringLiteral("Meja Teras Belakang Dekat Jendela %1").arg(i),
                                  (i % 10) * 80, (i / 10) * 80, i % 3 ? QJsonValue("Teras") : QJsonValue()));
        serveItems(items);
        TableSelectionDialog dialog(*f->container, 3);
        dialog.show();
        QVERIFY(settle([&] { return !dialog.isLoading(); }));
        // Cards get their final geometry only once the layout events have run, and the checks
        // below measure pixels.
        QCoreApplication::processEvents();
        auto* list = dialog.findChild<QScrollArea*>(QStringLiteral("tableList"));
        // This bar must really be there: it takes width from the viewport, and the cards have to
        // fit into what is left.
        QVERIFY(list->verticalScrollBar()->isVisible());
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        const QList<QToolButton*> cards = dialog.findChildren<QToolButton*>(QStringLiteral("tableCard"));
        QCOMPARE(cards.size(), 60);
        for (QToolButton* card : cards) {
            const QRect inList(card->mapTo(list->viewport(), QPoint(0, 0)), card->size());
            // QRect::right() is left + width - 1, the last column inside, so it has to stay
            // strictly below the viewport's width.
            QVERIFY2(inList.left() >= 0 && inList.right() < list->viewport()->width(), qPrintable(card->text()));
        }
        saveShot(&dialog, QStringLiteral("table_picker_many"));
    }

    // Floor, section and table names of one long word on a till's screen: the screen's list, the
    // picker and the floor dialog scroll down only; names are cut with "…" and whole in the
    // tooltip and accessible name; the floor dialog's buttons stay on its rows.
    void longNamesFitTillSizes_data()
    {
        // The sizes come from a shared helper that supplies the "size" column, so this test
        // follows any change to that list.
        addTillSizeRows();
    }
    void longNamesFitTillSizes()
    {
        QFETCH(QSize, size);
        // One unbroken run of 120 letters: with no space to break at, the text cannot wrap and has
        // to be shortened or would force the page wider.
        const QString floorName = QStringLiteral("LantaiAtas") + QString(120, QLatin1Char('A'));
        const QString section = QStringLiteral("TerasBelakang") + QString(120, QLatin1Char('B'));
        const QString name = QStringLiteral("MejaJendela") + QString(120, QLatin1Char('M'));
        QJsonArray items;
        for (int i = 0; i < 40; ++i)
            items.append(itemJson(100 + i, name + QString::number(i), (i % 10) * 80, (i / 10) * 80, section));
        serveItems(items, QJsonArray{QJsonObject{{"id", 7}, {"branch_id", 3}, {"name", floorName}, {"level", 1}}});
        TableManagementScreen* screen = openScreen();
        // Resized after loading, so the cards must adapt to a new width and not merely be built
        // for it.
        window->resize(size);
        QVERIFY(settle([&] { return screen->floors() && !screen->findChildren<QToolButton*>("tableCard").isEmpty(); }));
        QCoreApplication::processEvents();
        // Tried repeatedly, since the title is shortened only after its label has received its
        // final width.
        QTRY_VERIFY(cutButWhole(screen->findChild<QLabel*>("sectionTitle"), section));
        for (QToolButton* card : screen->findChildren<QToolButton*>("tableCard")) {
            QVERIFY(onThePage(card));
            // Ids start at 100, so id minus 100 is the number at the end of the name: the card
            // with id 117 must carry the name ending in 17. Each card is thus checked against its
            // own full name.
            QVERIFY2(cardCutButWhole(card, name + QString::number(card->property("tableId").toInt() - 100)), qPrintable(card->text()));
        }
        // Index 0 is the tab for unassigned tables. value() returns null when the tab is missing,
        // where at() would assert.
        QPushButton* tab = screen->findChildren<QPushButton*>("floorTab").value(1);
        QVERIFY(tab && tab->text().endsWith(QChar(0x2026)) && tab->toolTip() == floorName && tab->accessibleName() == floorName);
        // A long name may not push the other tabs away: one tab takes less than half of the
        // window.
        QVERIFY(tab->width() < size.width() / 2);
        saveShot(window.get(), QStringLiteral("table_screen_long_names_%1").arg(size.width()));

        TableSelectionDialog picker(*f->container, 3, window.get());
        picker.show();
        // The picker is given the window as its parent and loads its own data, so it needs its own
        // wait.
        QVERIFY(settle([&] { return !picker.isLoading() && !picker.findChildren<QToolButton*>("tableCard").isEmpty(); }));
        QCoreApplication::processEvents();
        QTRY_VERIFY(cutButWhole(picker.findChild<QLabel*>("sectionTitle"), section));
        for (QToolButton* card : picker.findChildren<QToolButton*>("tableCard"))
            QVERIFY(onThePage(card));
        QVERIFY(cardCutButWhole(picker.findChildren<QToolButton*>("tableCard").first(), name + QStringLiteral("0")));
        saveShot(&picker, QStringLiteral("table_picker_long_names_%1").arg(size.width()));
        // Closed before the floor dialog opens, so the two do not stand on the screen together.
        picker.reject();

        FloorManagementDialog floors(*f->container, 3, window.get());
        floors.show();
        QVERIFY(settle([&] { return !floors.isLoading(); }));
        QCoreApplication::processEvents();
        QTRY_VERIFY(cutButWhole(floors.findChild<QLabel*>("floorName"), floorName));
        // These buttons come after the floor's name in the row; a name that was not shortened
        // would push them out of view.
        QVERIFY(onThePage(floors.findChild<QToolButton*>("editFloor")));
        QVERIFY(onThePage(floors.findChild<QToolButton*>("deleteFloor")));
        saveShot(&floors, QStringLiteral("floor_dialog_long_names_%1").arg(size.width()));
    }

    // The server stored the new table but its answer was lost (a gateway time-out): the editor
    // says so, and once closed the list shows the table as it stands.
    void lostCreateAnswerStillShowsTheTable()
    {
        serveItems(QJsonArray{});
        // Shared between the two handlers, which stay registered in the server after this function
        // has returned; capturing a local variable by reference would leave them with a dangling
        // one.
        auto stored = std::make_shared<bool>(false);
        f->server->on("GET", "/api/branches/3/tables", [stored](const RecordedRequest&) {
            QJsonArray items{itemJson(1, "Meja 1")};
            if (*stored)
                items.append(itemJson(2, "Meja 2"));
            return StandInAnswer{200, items};
        });
        f->server->on("POST", "/api/branches/3/tables", [stored](const RecordedRequest&) {
            *stored = true;
            // The flag is set before the error goes out: the server has the table although the
            // client hears of a failure.
            return StandInAnswer::error(504, QStringLiteral("gateway time-out"));
        });
        TableManagementScreen* screen = openScreen();
        QCOMPARE(screen->tables()->size(), 1);
        // This task lasts as long as the editor is open, so it is awaited only after the cancel
        // button has been pressed.
        QCoro::Task<> editing = screen->_showDialog();
        auto* dialog = openDialog<AddEditTableDialog>();
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Meja 2"));
        await(dialog->_onSave());
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->errorText().isEmpty());
        // Pressed again, it goes under the same key: the back office makes no second "Meja 2".
        await(dialog->_onSave());
        const QList<RecordedRequest> creates = f->server->requestsTo("POST", "/api/branches/3/tables");
        QCOMPARE(creates.size(), 2);
        // Checked first, because two missing keys would also compare as equal.
        QVERIFY(!creates.at(0).header("Idempotency-Key").isEmpty());
        QCOMPARE(creates.at(1).header("Idempotency-Key"), creates.at(0).header("Idempotency-Key"));
        // Leaving by Cancel has to refresh the list too. From the editor's side nothing was saved,
        // but the server may know better.
        dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        await(std::move(editing));
        QVERIFY(screen->tables());
        // Awaiting the task included the reload, so the second table can be checked at once
        // without another wait.
        QCOMPARE(screen->tables()->size(), 2);
        QCOMPARE(screen->groupTitles(), QStringList{"Umum"});
    }

    // Head office seats Meja R5 and gives it six chairs while the screen is open; the owner renames
    // it in the editor or drags it on the map, changes the capacity too, or the tables cannot be
    // read at save time.
    void editGoesOverHeadOfficesTable_data()
    {
        QTest::addColumn<bool>("drag");
        QTest::addColumn<QString>("capacity");  // typed in the editor ("" leaves it)
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<int>("answer");        // to the clash question: 1 save mine, 0 cancel, -1 none asked
        QTest::addColumn<bool>("sent");
        // Rule shown by these rows: a field changed on one side only is taken from that side, and
        // a field changed on both sides is put to the owner as a question.
        QTest::newRow("editor: seated and six there, renamed here") << false << "" << 200 << -1 << true;
        QTest::newRow("editor: capacity on both sides, mine when asked") << false << "8" << 200 << 1 << true;
        QTest::newRow("editor: capacity on both sides, cancelled") << false << "8" << 200 << 0 << false;
        // With the current record unknown there is nothing to compare against, so no PUT may go
        // out.
        QTest::newRow("editor: tables read fails with 500") << false << "" << 500 << -1 << false;
        QTest::newRow("drag: seated and six there, moved here") << true << "" << 200 << -1 << true;
        QTest::newRow("drag: tables read fails with 503") << true << "" << 503 << -1 << false;
    }
    void editGoesOverHeadOfficesTable()
    {
        QFETCH(bool, drag);
        QFETCH(QString, capacity);
        QFETCH(int, readStatus);
        QFETCH(int, answer);
        QFETCH(bool, sent);
        serveItems(QJsonArray{itemJson(1, "Meja R5", 100, 100, "Indoor")});
        f->server->on("PUT", "/api/tables/{id}", echoItem);
        // Opened while the server still lists the old record. The newer one is served only
        // afterwards, which leaves the screen with an outdated copy.
        TableManagementScreen* screen = openScreen();
        QJsonObject theirs = itemJson(1, "Meja R5", 100, 100, "Indoor");
        theirs.insert("is_available", false);
        theirs.insert("capacity", 6);
        f->server->on("GET", "/api/branches/3/tables",
                      readStatus == 200 ? StandInAnswer{200, QJsonArray{theirs}} : StandInAnswer::error(readStatus, "Server sibuk"));
        // Stays null for a drag, and turns null by itself if the dialog is deleted when it closes.
        QPointer<AddEditTableDialog> editor;
        // Optional because only the drag rows have a task to wait for; the editor rows go through
        // the save button.
        std::optional<QCoro::Task<>> moving;
        if (drag) {
            screen->_onTableMoved(screen->tables()->first(), 200, 100);
            moving.emplace(screen->_onTableDragEnd(screen->tables()->first()));
        } else {
            screen->findChild<QToolButton*>(QStringLiteral("tableCard"))->click();
            editor = openDialog<AddEditTableDialog>();
            QVERIFY(editor);
            editor->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Meja R5A"));
            if (!capacity.isEmpty())
                editor->findChild<QLineEdit*>(QStringLiteral("capacityField"))->setText(capacity);
            editor->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        }
        if (answer >= 0) {
            QVERIFY(settle([&] {
                // The editor may itself be the active modal window, so the question is recognised
                // as a modal dialog other than the editor.
                auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                return modal && modal != editor;
            }));
            auto* question = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The question has to name the other side's value, six chairs, or the owner could not
            // choose.
            QVERIFY(question->findChild<QLabel*>("confirmMessage")->text().contains("6"));
            // 1 presses the confirm button and sends the owner's value; 0 cancels, which keeps the
            // editor open.
            question->findChild<QPushButton*>(answer ? "confirmButton" : "cancelButton")->click();
        }
        if (moving)
            await(std::move(*moving));
        if (!sent) {
            if (!drag) {
                // Both a cancelled question and a failed read leave a message in the editor, so
                // one wait covers them. The server's own text is expected only after a failed
                // read.
                QVERIFY(settle([&] { return !editor->errorText().isEmpty(); }));
                if (readStatus != 200)
                    QVERIFY2(editor->errorText().contains("Server sibuk"), qPrintable(editor->errorText()));
                editor->reject();
            }
            // Checked after the editor has reported its error or the drag has finished, when a
            // request would already have been made.
            QVERIFY(f->server->requestsTo("PUT", "/api/tables/{id}").isEmpty());
            return;
        }
        QVERIFY(settle([&] { return !f->server->requestsTo("PUT", "/api/tables/{id}").isEmpty(); }));
        const QJsonObject body = f->server->requestsTo("PUT", "/api/tables/{id}").first().jsonObject();
        // Nobody touched this field here, so it has to come from head office's record and not from
        // the screen's older copy.
        QCOMPARE(body.value("is_available"), QJsonValue(false));
        // Capacity 6 where the owner left it alone, 8 where the owner typed it and confirmed.
        QCOMPARE(body.value("capacity").toInt(), capacity.isEmpty() ? 6 : capacity.toInt());
        QCOMPARE(body.value("name"), QJsonValue(drag ? "Meja R5" : "Meja R5A"));
        QCOMPARE(body.value("pos_x").toDouble(), drag ? 200.0 : 100.0);
    }

    // Delete from the editor asks first, then sends one DELETE and reloads.
    void deleteFromTheEditorAsksThenDeletes()
    {
        serveItems(QJsonArray{itemJson(1, "Meja 1", 100, 100, "Indoor")});
        f->server->on("DELETE", "/api/tables/{id}", StandInAnswer{200, QJsonObject{{"message", "deleted"}}});
        TableManagementScreen* screen = openScreen();
        // The screen has read the list already, so the number of reads is noted and a further one
        // is waited for; a check for any read at all would pass at once.
        const int loads = f->server->requestsTo("GET", "/api/branches/3/tables").size();
        auto* card = screen->findChild<QToolButton*>(QStringLiteral("tableCard"));
        QVERIFY(card);
        card->click();
        auto* editor = openDialog<AddEditTableDialog>();
        QVERIFY(editor);
        editor->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
        // Answers the question the delete button raised.
        QVERIFY(confirmOpenDialog());
        QVERIFY(settle([&] { return f->server->requestsTo("GET", "/api/branches/3/tables").size() > loads; }));
        // Checked after the reload, when the delete must already have been made, so a doubled
        // request would show.
        QCOMPARE(f->server->requestsTo("DELETE", "/api/tables/{id}").size(), 1);
        QCOMPARE(f->server->requestsTo("DELETE", "/api/tables/{id}").first().path, QStringLiteral("/api/tables/1"));
    }

    // Zero is refused where it is typed; a valid pair goes out alone, not over a stale branch.
    void applyDesignRefusesZeroAndSendsOnlyTheMapSizes()
    {
        serveItems(QJsonArray{itemJson(1, "Meja 1", 100, 100)});
        f->server->on("PUT", "/api/branches/3", [](const RecordedRequest& r) {
            // The answer is the full branch with the sent keys laid over it, as an update of
            // single fields gives.
            QJsonObject b = branchJson();
            const QJsonObject body = r.jsonObject();
            for (auto it = body.begin(); it != body.end(); ++it)
                b.insert(it.key(), it.value());
            return StandInAnswer{200, b};
        });
        TableManagementScreen* screen = openScreen();
        // Waits for the branch to be read, so that the settings dialog opens with the served
        // sizes.
        QVERIFY(settle([&] { return !f->server->requestsTo("GET", "/api/branches").isEmpty(); }));
        QCoreApplication::processEvents();
        screen->setViewMode(TableManagementScreen::TableViewMode::map);
        screen->mapSettingsButton()->click();
        auto* dialog = openDialog<MapSettingsDialog>();
        QVERIFY(dialog);
        auto* area = dialog->findChild<QLineEdit*>(QStringLiteral("areaField"));
        auto* grid = dialog->findChild<QLineEdit*>(QStringLiteral("gridField"));
        QCOMPARE(area->text(), QStringLiteral("2000"));
        // After each refusal the same dialog must still be open with a message, so the loop can
        // simply type the next value.
        for (const QString& refused : {QStringLiteral("0"), QStringLiteral("-5")}) {
            grid->setText(refused);
            dialog->findChild<QPushButton*>(QStringLiteral("applyButton"))->click();
            QVERIFY(!dialog->errorText().isEmpty());
            QVERIFY(dialog->isVisible());
        }
        // The grid is valid again, so the refusal that follows is due to the area: 150 is below
        // the smallest map of 200.
        grid->setText("20");
        area->setText("150");
        dialog->apply();
        QVERIFY(dialog->isVisible());
        QVERIFY(f->server->requestsTo("PUT", "/api/branches/3").isEmpty());

        // A fractional area is allowed and must survive unrounded in the request and on the
        // screen.
        area->setText("1500.5");
        grid->setText("25");
        dialog->findChild<QPushButton*>(QStringLiteral("applyButton"))->click();
        QVERIFY(settle([&] { return !f->server->requestsTo("PUT", "/api/branches/3").isEmpty(); }));
        const QJsonObject body = f->server->requestsTo("PUT", "/api/branches/3").first().jsonObject();
        // QJsonObject keeps its keys sorted, so comparing the whole list is stable and also proves
        // that nothing else was sent.
        QCOMPARE(QStringList(body.keys()), (QStringList{"map_area_size", "map_grid_size"}));
        QCOMPARE(body.value("map_area_size"), QJsonValue(1500.5));
        // Both the screen and the map view have to take over the new sizes without being reopened.
        QCOMPARE(screen->areaSize(), 1500.5);
        QCOMPARE(screen->mapView()->gridSize(), 25.0);
    }

    void exportPrintsOneLandscapePage()
    {
        // The third item lies on floor 7, so the unassigned tables shown at the start are the
        // first two.
        serveItems(QJsonArray{itemJson(1, "Meja 1", 100, 100), itemJson(2, "Dinding", 0, 300, QJsonValue(), "wall"),
                              itemJson(3, "Atap 1", 0, 0, QJsonValue(), "table", 7)},
                   QJsonArray{QJsonObject{{"id", 7}, {"branch_id", 3}, {"name", "Atap"}}});
        TableManagementScreen* screen = openScreen();
        screen->setViewMode(TableManagementScreen::TableViewMode::map);
        screen->exportButton()->click();
        // The fixture's printer counts its calls and keeps the PDF bytes, so nothing reaches a
        // real printer.
        QVERIFY(settle([&] { return f->printer->calls == 1; }));
        QCOMPARE(f->printer->jobName, QStringLiteral("floor_plan_Cabang Dago"));
        // Written to the fixture's folder because the poppler tools read a file by its path.
        const QString path = f->dir.filePath("plan.pdf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(f->printer->pdf);
        file.close();
        if (const QString out = qEnvironmentVariable("QUORVEL_TEST_OUTPUT"); !out.isEmpty())
            QFile::copy(path, out + QStringLiteral("/table_floor_plan.pdf"));
        const QString info = run("pdfinfo", {path});
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
        // A4 on its side in points: 297 mm / 25.4 * 72 = 841.89 and 210 mm gives 595.28. The
        // second form allows for sizes rounded to whole points.
        QVERIFY2(info.contains("841.89 x 595.28") || info.contains("842 x 595"), qPrintable(info));
        // The closing "-" sends the text to standard output, where run() collects it.
        const QString text = run("pdftotext", {"-layout", path, "-"});
        QVERIFY2(text.contains("Floor Plan - Cabang Dago"), qPrintable(text));
        // The time comes from the fixture's clock, so it can be compared to the second.
        QVERIFY2(text.contains("Generated on " + f->clock->now().toString("yyyy-MM-dd HH:mm:ss")), qPrintable(text));
        QVERIFY2(text.contains("Powered by Quorvel POS"), qPrintable(text));

        // A floor without items prints nothing.
        screen->selectFloor(99);
        screen->exportButton()->click();
        QCoreApplication::processEvents();
        // Still the one call from before: an empty floor ends in a message, not in a blank page.
        QCOMPARE(f->printer->calls, 1);
        QCOMPARE(messenger->currentText(), QStringLiteral("No tables to export on this floor"));
    }

    // A branch name longer than the page is wide: the title wraps, every word is on the page.
    void exportedTitleKeepsALongBranchName()
    {
        serveItems(QJsonArray{itemJson(1, "Meja 1", 100, 100)});
        const QString branch = QStringLiteral("Rumah Makan Padang Sederhana Cabang Jalan Jenderal Sudirman "
                                              "Kavling Dua Puluh Tiga Bandung Jawa Barat Indonesia");
        TableManagementScreen* screen = openScreen(branch);
        screen->setViewMode(TableManagementScreen::TableViewMode::map);
        screen->exportButton()->click();
        QVERIFY(settle([&] { return f->printer->calls == 1; }));
        const QString path = f->dir.filePath("plan_long.pdf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(f->printer->pdf);
        file.close();
        if (const QString out = qEnvironmentVariable("QUORVEL_TEST_OUTPUT"); !out.isEmpty())
            QFile::copy(path, out + QStringLiteral("/table_floor_plan_long_branch.pdf"));
        // The line breaks of a wrapped title become single spaces through simplified(), so the
        // full name can be looked for as one piece of text.
        const QString text = run("pdftotext", {path, "-"}).simplified();
        QVERIFY2(text.contains(QStringLiteral("Floor Plan - ") + branch), qPrintable(text));
        // A taller title has to take its room from the plan and not push anything onto a second
        // page.
        QVERIFY2(run("pdfinfo", {path}).contains(QRegularExpression("Pages:\\s+1\\n")), "one page");
    }

    void editorSendsParsedSizes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("sent");
        // Only a number above zero written with a decimal point is taken as typed; each of the
        // other entries below is sent as 60.
        QTest::newRow("decimal point") << "75.5" << 75.5;
        QTest::newRow("decimal comma") << "60,5" << 60.0;
        QTest::newRow("letters") << "lebar" << 60.0;
        QTest::newRow("zero") << "0" << 60.0;
        QTest::newRow("negative") << "-5" << 60.0;
    }
    void editorSendsParsedSizes()
    {
        QFETCH(QString, typed);
        QFETCH(double, sent);
        // Adds the ids to the posted body, so the answer reads as a complete record and the save
        // can finish.
        f->server->on("POST", "/api/branches/3/tables", [](const RecordedRequest& r) {
            QJsonObject o = r.jsonObject();
            o.insert("id", 40);
            o.insert("branch_id", 3);
            return StandInAnswer{201, o};
        });
        // Without a table to edit the dialog makes a new one. It is never shown; the save is
        // called and awaited directly.
        AddEditTableDialog dialog(*f->container, 3, std::nullopt);
        dialog.findChild<QLineEdit*>(QStringLiteral("widthField"))->setText(typed);
        await(dialog._onSave());
        QCOMPARE(dialog.answer(), QStringLiteral("SAVED"));
        const QJsonObject body = f->server->requestsTo("POST", "/api/branches/3/tables").first().jsonObject();
        QCOMPARE(body.value("width").toDouble(), sent);
        // The capacity field was left alone, so this is the value a new table starts with.
        QCOMPARE(body.value("capacity"), QJsonValue(4));
        // An empty name is not held back by the editor; it goes out as it stands.
        QCOMPARE(body.value("name"), QJsonValue(""));
    }

    // "Ground" takes an item off its floor (floor_id null, also in the local copy); an untouched
    // choice keeps its floor, another floor moves it.
    void editorSendsTheChosenFloor_data()
    {
        QTest::addColumn<int>("pick");  // -1: untouched
        QTest::addColumn<QJsonValue>("sent");
        QTest::addColumn<QString>("stored");
        // Columns: the index chosen in the box, the floor_id expected in the request, and the same
        // value as the local database shows it, where a null reads as empty text.
        QTest::newRow("untouched") << -1 << QJsonValue(7) << QStringLiteral("7");
        QTest::newRow("ground") << 0 << QJsonValue(QJsonValue::Null) << QString();
        QTest::newRow("another floor") << 2 << QJsonValue(8) << QStringLiteral("8");
    }
    void editorSendsTheChosenFloor()
    {
        QFETCH(int, pick);
        QFETCH(QJsonValue, sent);
        QFETCH(QString, stored);
        const QJsonObject item = itemJson(5, "R1", 0, 0, "Atap", "table", 7);
        serveItems(QJsonArray{item}, QJsonArray{QJsonObject{{"id", 7}, {"branch_id", 3}, {"name", "Atap"}, {"level", 2}},
                                                QJsonObject{{"id", 8}, {"branch_id", 3}, {"name", "Teras"}, {"level", 1}}});
        f->server->on("PUT", "/api/tables/{id}", echoItem);
        AddEditTableDialog dialog(*f->container, 3, TableModel::fromJson(item).value());
        auto* floors = dialog.findChild<QComboBox*>(QStringLiteral("floorBox"));
        // Three entries once the floors have arrived: "Ground" and the two served. Index 2 stands
        // for floor 8, so the box keeps the server's order and does not sort by level.
        QVERIFY(settle([&] { return floors->count() == 3; }));
        QCOMPARE(floors->currentText(), QStringLiteral("Atap"));
        if (pick >= 0) {
            floors->setCurrentIndex(pick);
            // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
            // user, so the signal is sent by hand to stand for one.
            emit floors->activated(pick);
        }
        await(dialog._onSave());
        QCOMPARE(dialog.answer(), QStringLiteral("SAVED"));
        const QJsonObject body = f->server->requestsTo("PUT", "/api/tables/{id}").first().jsonObject();
        // Presence is checked on its own because a null and a missing key mean different things
        // here: null takes the item off its floor, a missing key leaves the floor as it is.
        QVERIFY(body.contains("floor_id"));
        QCOMPARE(body.value("floor_id"), sent);
        QCOMPARE(f->shell("SELECT floor_id FROM restaurant_tables WHERE id = 5"), stored);
    }

    // One press, one request; a failed save keeps the dialog with the error; a size larger than
    // the map is refused before anything is sent.
    void editorReportsFailuresAndSavesOnce()
    {
        // The answer is an error and is also held back, which keeps the save open long enough to
        // look at the dialog in the middle of it.
        f->server->on("POST", "/api/branches/3/tables",
                      StandInAnswer::held(StandInAnswer::error(500, QStringLiteral("Server sedang sibuk"))));
        AddEditTableDialog dialog(*f->container, 3, std::nullopt, 2000);
        dialog.show();
        auto* save = dialog.findChild<QPushButton*>(QStringLiteral("saveButton"));
        // The map size passed to the dialog is 2000, so a width of 2500 cannot fit, and the
        // message has to name the limit.
        dialog.findChild<QLineEdit*>(QStringLiteral("widthField"))->setText("2500");
        save->click();
        QVERIFY(dialog.errorText().contains("2000"));
        QVERIFY(f->server->requestsTo("POST", "/api/branches/3/tables").isEmpty());

        dialog.findChild<QLineEdit*>(QStringLiteral("widthField"))->setText("80");
        dialog.findChild<QLineEdit*>(QStringLiteral("nameField"))->setText("Meja 9");
        save->click();
        save->click();
        // Two presses and one direct call. The call goes past the button, so a disabled button
        // alone would not be enough; the save itself has to ignore a second start.
        dialog._onSave();
        QVERIFY(settle([&] { return f->server->heldCount() == 1; }));
        QVERIFY(!save->isEnabled());
        f->server->releaseHeld();
        QVERIFY(settle([&] { return !dialog.isSaving(); }));
        // Counted after the save has ended, so a request that was merely queued behind the first
        // would be included.
        QCOMPARE(f->server->requestsTo("POST", "/api/branches/3/tables").size(), 1);
        QVERIFY(dialog.isVisible());
        QVERIFY2(dialog.errorText().startsWith("Offline creation not supported: "), qPrintable(dialog.errorText()));
        // An empty answer tells the caller that nothing was saved, and the enabled button lets the
        // owner try again.
        QVERIFY(dialog.answer().isEmpty());
        QVERIFY(save->isEnabled());
    }

    // A 201 without a body is a table made: the editor closes, so it is not saved twice.
    void editorTakesACreatedAnswerWithoutABody()
    {
        f->server->on("POST", "/api/branches/3/tables", StandInAnswer{201});
        AddEditTableDialog dialog(*f->container, 3, std::nullopt, 2000);
        dialog.show();
        dialog.findChild<QLineEdit*>(QStringLiteral("nameField"))->setText("Meja 9");
        dialog.findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        QVERIFY(settle([&] { return !dialog.isSaving(); }));
        // The same answer as after a save with a full body, so whoever opened the editor need not
        // tell the two apart.
        QCOMPARE(dialog.answer(), QStringLiteral("SAVED"));
        QVERIFY2(dialog.errorText().isEmpty(), qPrintable(dialog.errorText()));
        // One request: the empty body is not taken as a reason to send the table again.
        QCOMPARE(f->server->requestsTo("POST", "/api/branches/3/tables").size(), 1);
    }

    void floorWithItemsIsNotDeleted()
    {
        // One item lies on floor 7 and none on floor 8, so the dialog has one floor to refuse and
        // one to delete.
        serveItems(QJsonArray{itemJson(1, "R1", 0, 0, QJsonValue(), "table", 7)},
                   QJsonArray{QJsonObject{{"id", 7}, {"branch_id", 3}, {"name", "Atap"}, {"level", 2}},
                              QJsonObject{{"id", 8}, {"branch_id", 3}, {"name", "Teras"}, {"level", 1}}});
        f->server->on("DELETE", "/api/floors/{id}", StandInAnswer{200, QJsonObject{{"message", "deleted"}}});
        FloorManagementDialog dialog(*f->container, 3);
        dialog.show();
        QVERIFY(settle([&] { return !dialog.isLoading(); }));
        QCOMPARE(dialog.floors()->size(), 2);

        // Can be awaited straight away: a floor with items is refused by a notice, without a
        // question that would have to be answered.
        await(dialog._confirmDelete(dialog.floors()->at(0)));
        QVERIFY2(dialog.noticeText().contains("'Atap' still has 1 item"), qPrintable(dialog.noticeText()));
        QVERIFY(f->server->requestsTo("DELETE", "/api/floors/{id}").isEmpty());

        // Here the question does come up, so the task is left running, the question is confirmed,
        // and only then is the task awaited.
        QCoro::Task<> deleting = dialog._confirmDelete(dialog.floors()->at(1));
        QVERIFY(confirmOpenDialog());
        await(std::move(deleting));
        QCOMPARE(f->server->requestsTo("DELETE", "/api/floors/{id}").size(), 1);
        QCOMPARE(f->server->requestsTo("DELETE", "/api/floors/{id}").first().path, QStringLiteral("/api/floors/8"));
    }

    // The server stored the floor, then deleted it, but both answers were lost: once the form is
    // closed the floor list shows the new floor, so "Add Another Floor" is not pressed for it
    // again; after the delete the error shows and the list is as the server has it.
    void lostFloorAnswerStillShowsTheFloor()
    {
        // Stands for the server's real state; both write handlers change it and then answer with
        // an error. It is shared because they outlive this function's locals.
        auto stored = std::make_shared<bool>(false);
        f->server->on("GET", "/api/branches/3/floors", [stored](const RecordedRequest&) {
            QJsonArray floors{QJsonObject{{"id", 7}, {"branch_id", 3}, {"name", "Atap"}, {"level", 2}}};
            if (*stored)
                floors.append(QJsonObject{{"id", 8}, {"branch_id", 3}, {"name", "Teras"}, {"level", 1}});
            return StandInAnswer{200, floors};
        });
        f->server->on("POST", "/api/branches/3/floors", [stored](const RecordedRequest&) {
            *stored = true;
            return StandInAnswer::error(504, QStringLiteral("gateway time-out"));
        });
        // Mirrors the create: the floor is gone on the server although the client is told of a
        // failure.
        f->server->on("DELETE", "/api/floors/{id}", [stored](const RecordedRequest&) {
            *stored = false;
            return StandInAnswer::error(504, QStringLiteral("gateway time-out"));
        });
        // No tables at all, so the delete further down is not stopped by items on the floor.
        f->server->on("GET", "/api/branches/3/tables", StandInAnswer{200, QJsonArray{}});
        FloorManagementDialog dialog(*f->container, 3);
        dialog.show();
        QVERIFY(settle([&] { return !dialog.isLoading(); }));
        QCOMPARE(dialog.floors()->size(), 1);
        dialog._showAddEditDialog();
        auto* form = openDialog<AddEditFloorDialog>();
        QVERIFY(form);
        form->findChild<QLineEdit*>(QStringLiteral("floorNameField"))->setText("Teras");
        await(form->save());
        QVERIFY(!form->errorText().isEmpty());
        // Pressed again, it goes under the same key; another name is another floor.
        await(form->save());
        // The key belongs to the content as well as to the form: with another name typed, the
        // third request must carry a new one, or the server could take it for a repeat of the
        // first.
        form->findChild<QLineEdit*>(QStringLiteral("floorNameField"))->setText("Teras Belakang");
        await(form->save());
        const QList<RecordedRequest> creates = f->server->requestsTo("POST", "/api/branches/3/floors");
        QCOMPARE(creates.size(), 3);
        QVERIFY(!creates.at(0).header("Idempotency-Key").isEmpty());
        QCOMPARE(creates.at(1).header("Idempotency-Key"), creates.at(0).header("Idempotency-Key"));
        QVERIFY(creates.at(2).header("Idempotency-Key") != creates.at(0).header("Idempotency-Key"));
        form->reject();
        // Closing the form without a success still makes the dialog read the floors again, and the
        // second one turns up.
        QVERIFY(settle([&] { return !dialog.isLoading() && dialog.floors()->size() == 2; }));

        // The list holds two floors here, so the new one, id 8, is at 0 or else at 1; this does
        // not depend on how the list is ordered.
        const FloorModel added = dialog.floors()->at(dialog.floors()->at(0).id() == 8 ? 0 : 1);
        QCOMPARE(added.id(), 8);
        QCoro::Task<> deleting = dialog._confirmDelete(added);
        QVERIFY(confirmOpenDialog());
        await(std::move(deleting));
        // Notice and fresh list go together: the owner reads that the request failed and sees that
        // the floor is gone all the same.
        QVERIFY(!dialog.noticeText().isEmpty());
        QVERIFY(!dialog.isLoading());
        QCOMPARE(dialog.floors()->size(), 1);
    }

    void failedFloorSaveKeepsTheForm()
    {
        f->server->on("POST", "/api/branches/3/floors", StandInAnswer::error(500, QStringLiteral("rusak")));
        AddEditFloorDialog form(*f->container, 3, std::nullopt);
        form.show();
        form.findChild<QLineEdit*>(QStringLiteral("floorNameField"))->setText("Lantai 2");
        // "2.5" is not a whole number, so the request carries level 0, as the last check shows;
        // the entry itself does not block the save.
        form.findChild<QLineEdit*>(QStringLiteral("floorLevelField"))->setText("2.5");
        // Watches the signal that reports success; it must stay silent when the save fails.
        QSignalSpy saved(&form, &AddEditFloorDialog::saved);
        await(form.save());
        QVERIFY(form.isVisible());
        QVERIFY2(form.errorText().startsWith("Failed to create floor: "), qPrintable(form.errorText()));
        QCOMPARE(saved.size(), 0);
        QCOMPARE(f->server->requestsTo("POST", "/api/branches/3/floors").first().jsonObject().value("level"), QJsonValue(0));
    }

    // Head office reorders the floor while the form is open; the owner renames it, or the floors
    // cannot be read at save time.
    void floorEditGoesOverHeadOfficesFloor_data()
    {
        QTest::addColumn<int>("readStatus");
        QTest::newRow("level there, name here: both kept") << 200;
        QTest::newRow("floors read fails with 500: nothing sent") << 500;
    }
    void floorEditGoesOverHeadOfficesFloor()
    {
        QFETCH(int, readStatus);
        // The server already lists level 3, while the form below is opened with a floor at level
        // 1.
        f->server->on("GET", "/api/branches/3/floors",
                      readStatus == 200 ? StandInAnswer{200, QJsonArray{QJsonObject{{"id", 8}, {"branch_id", 3}, {"name", "Atap"}, {"level", 3}}}}
                                        : StandInAnswer::error(readStatus, QStringLiteral("Server sibuk")));
        f->server->on("PUT", "/api/floors/{id}", [](const RecordedRequest& r) {
            QJsonObject o = r.jsonObject();
            o.insert("id", 8);
            o.insert("branch_id", 3);
            return StandInAnswer{200, o};
        });
        // Passed in by hand as the outdated copy, so no list has to be loaded before the form.
        AddEditFloorDialog form(*f->container, 3, FloorModel(8, 3, QStringLiteral("Atap"), 1));
        form.show();
        form.findChild<QLineEdit*>(QStringLiteral("floorNameField"))->setText("Rooftop");
        await(form.save());
        const QList<RecordedRequest> puts = f->server->requestsTo("PUT", "/api/floors/{id}");
        if (readStatus != 200) {
            // Without the current floor the form cannot tell what changed elsewhere, so it sends
            // nothing and shows the server's text.
            QVERIFY(puts.isEmpty());
            QVERIFY2(form.errorText().contains("Server sibuk"), qPrintable(form.errorText()));
            return;
        }
        QCOMPARE(puts.size(), 1);
        // The name comes from the form and the level from the server. Sending the form's own level
        // 1 would undo head office's new order. Comparing the whole object also rules out further
        // keys.
        QCOMPARE(puts.first().jsonObject(), (QJsonObject{{"name", "Rooftop"}, {"level", 3}}));
    }

    // What a screen reader says on each field of the floor form (the level field sits in a box
    // under its label, out of the label's reach as a buddy).
    void floorFieldsAreNamedForScreenReaders()
    {
        AddEditFloorDialog form(*f->container, 3, std::nullopt);
        form.show();
        // Asks Qt's accessibility layer, as a screen reader would. A field that is not found gives
        // no interface and so an empty name, which fails the comparison without a crash.
        const auto nameOf = [&](const char* field) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(form.findChild<QLineEdit*>(QLatin1String(field)));
            return face ? face->text(QAccessible::Name) : QString();
        };
        QCOMPARE(nameOf("floorNameField"), QStringLiteral("Floor Name"));
        QCOMPARE(nameOf("floorLevelField"), QStringLiteral("Level Order"));
    }
};

// Starts a full QApplication, which the widgets need, so a Qt platform plugin must be available
// where this runs.
QTEST_MAIN(TestTableScreens)
#include "tst_table_screens.moc"
