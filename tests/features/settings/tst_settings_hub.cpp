/*
 * Checks the settings hub in two ways: as plain data, by turning the group list for a given user
 * into one line of text, and as a live widget, by clicking tiles and watching the navigator, the
 * messages and the dialogs. The live tests go through one helper that signs a user in and shows
 * the hub inside a fixture, which is rebuilt for each test row so nothing carries over. Tests with
 * a _data partner run once per row, and the row's columns are fetched by name. Expected tile sets
 * are spelled out whole, so a changed role rule shows up as a text difference.
 */
#include <QtTest>

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <qcoro/qcorotask.h>

#include "features/auth/presentation/login_screen.h"
#include "features/cfd/presentation/cfd_screen.h"
#include "features/commission/presentation/commission_settings_screen.h"
#include "features/dashboard/main_screen_fixture.h"
#include "features/order/presentation/order_display_screen.h"
#include "features/printer/services/receipt_printer_service.h"
#include "features/self_order/presentation/self_order_screen.h"
#include "features/settings/presentation/settings_hub.h"
#include "support/log_capture.h"
#include "support/till_sizes.h"

namespace {

// Indexed by the numeric value of HubTile, so the order here must match the enum: value 0 prints
// as StoreSettings and value 31 as Logout. A tile inserted in the middle of the enum needs its
// name at the same position, or the later tiles print under wrong names.
const QStringList kTileNames{
    "StoreSettings", "BranchSettings", "Inventory", "PaymentMethods", "Promotions", "Reservations",
    "TransactionHistory", "Accounting", "ManageEmployees", "CommissionSettings", "ManageCategories", "Crm",
    "SelfOrderKiosk", "PhotoAttendance", "AttendanceHistory", "AdvanceRequest", "AdvanceManagement",
    "WorkShiftMaster", "ShiftAssignment", "PayrollDashboard", "LeavePermit", "ChangeShift", "OrderDisplay",
    "CustomerDisplay", "DeviceSettings", "AppVersion", "OpenCashDrawer", "EditProfile", "SecuritySettings",
    "ShiftManagement", "HelpSupport", "Logout"};

// "Group: Tile Tile | Group: ..." with the groups' kinds.
QString describe(const QList<HubGroupSpec>& groups)
{
    // Looked up by the numeric value of the group kind, so this order is tied to that enum in the
    // same way as the tile names.
    static const QStringList kinds{"Admin", "Personnel", "Account", "Other"};
    QStringList parts;
    for (const auto& g : groups) {
        QStringList tiles;
        for (const auto& t : g.tiles)
            tiles << kTileNames.at(int(t.tile));
        // A group without tiles would still print its kind and a colon, so the expected texts also
        // prove that empty groups are left out of the list.
        parts << kinds.at(int(g.kind)) + QStringLiteral(": ") + tiles.join(QLatin1Char(' '));
    }
    return parts.join(QStringLiteral(" | "));
}

// Runs pending events first, so a dialog that has just been opened or closed is taken into
// account. Gives null when no modal widget is active or when the active one is not a QDialog;
// callers use that null to wait for a dialog to go away.
QDialog* modalDialog()
{
    QCoreApplication::processEvents();
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

} // namespace

class TestSettingsHub : public QObject {
    Q_OBJECT

    std::unique_ptr<MainScreenFixture> f;

    // Builds the scene for the widget tests. The desktop flag comes from the width, with 1100 as
    // the first wide value, so the default 1280 gives the wide hub and 1099 the narrow one. The
    // returned pointer is only good while the current fixture lives.
    SettingsHub* showHub(const User& user, int width = 1280, int height = 800)
    {
        // The container has to be made first, because the hub's constructor is given a reference
        // to it below.
        f->makeContainer();
        f->signIn(user);
        f->makeWindow(width, height);
        return f->showHome(new SettingsHub(*f->container, user, width >= 1100));
    }

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row, not just around each function, so each
    // row gets a fresh container, navigator and messenger. Cleanup also runs when a check has
    // failed and returned early.
    void init() { f = std::make_unique<MainScreenFixture>(); }
    void cleanup() { f.reset(); }

    // Each expected text fixes the order of groups and tiles as well as their presence.
    // Neighbouring rows often differ in one input, which shows what that input controls.
    void tilesByRoleStoreAndWidth_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("systemType");
        QTest::addColumn<bool>("shiftsOn");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("expected");
        QTest::newRow("platform admin")
            << "super_admin" << "retail" << true << true
            << "Account: CustomerDisplay AppVersion EditProfile SecuritySettings | Other: Logout";
        // Compared with the retail row, only CustomerDisplay goes away: the laundry rows never
        // list it.
        QTest::newRow("platform admin, laundry")
            << "super_admin" << "laundry" << true << true
            << "Account: AppVersion EditProfile SecuritySettings | Other: Logout";
        QTest::newRow("retail cashier, shifts on")
            << "cashier" << "retail" << true << true
            << "Admin: Inventory Reservations Crm | Personnel: PhotoAttendance AdvanceRequest LeavePermit ChangeShift"
               " | Account: OrderDisplay CustomerDisplay DeviceSettings AppVersion EditProfile SecuritySettings"
               " ShiftManagement | Other: HelpSupport Logout";
        // Same user as the row above with the shift switch off; ShiftManagement is the one tile
        // that disappears.
        QTest::newRow("retail cashier, shifts off")
            << "cashier" << "retail" << false << true
            << "Admin: Inventory Reservations Crm | Personnel: PhotoAttendance AdvanceRequest LeavePermit ChangeShift"
               " | Account: OrderDisplay CustomerDisplay DeviceSettings AppVersion EditProfile SecuritySettings"
               " | Other: HelpSupport Logout";
        QTest::newRow("hr, retail")
            << "hr" << "retail" << false << true
            << "Admin: ManageEmployees CommissionSettings ManageCategories Crm | Personnel: PhotoAttendance"
               " AttendanceHistory AdvanceRequest AdvanceManagement WorkShiftMaster LeavePermit ChangeShift"
               " | Account: CustomerDisplay DeviceSettings AppVersion EditProfile SecuritySettings"
               " | Other: HelpSupport Logout";
        // The one row that expects OpenCashDrawer, which needs the wide layout. ManageCategories
        // is absent in the food court, and ShiftManagement is absent although shifts are on, since
        // the switch alone does not grant it to an owner.
        QTest::newRow("owner, food court, wide")
            << "owner" << "food_court" << true << true
            << "Admin: StoreSettings BranchSettings Inventory PaymentMethods Promotions Reservations"
               " TransactionHistory Accounting ManageEmployees CommissionSettings Crm SelfOrderKiosk"
               " | Personnel: PhotoAttendance AttendanceHistory AdvanceRequest AdvanceManagement WorkShiftMaster"
               " ShiftAssignment PayrollDashboard LeavePermit ChangeShift | Account: OrderDisplay CustomerDisplay"
               " DeviceSettings AppVersion OpenCashDrawer EditProfile SecuritySettings | Other: HelpSupport Logout";
        QTest::newRow("manager, laundry, narrow")
            << "manager" << "laundry" << false << false
            << "Admin: StoreSettings BranchSettings Inventory PaymentMethods Promotions TransactionHistory"
               " ManageEmployees CommissionSettings ManageCategories Crm | Personnel: PhotoAttendance"
               " AttendanceHistory AdvanceRequest ShiftAssignment PayrollDashboard LeavePermit ChangeShift"
               " | Account: DeviceSettings AppVersion EditProfile SecuritySettings | Other: HelpSupport Logout";
        // The switch is set on the store only, so ShiftManagement in the expected text proves that
        // the store's value was read. The narrow layout does not affect that tile.
        QTest::newRow("food court cashier follows the store's switch")
            << "cashier" << "food_court" << true << false
            << "Admin: Inventory Reservations Crm | Personnel: PhotoAttendance AdvanceRequest LeavePermit ChangeShift"
               " | Account: OrderDisplay CustomerDisplay DeviceSettings AppVersion EditProfile SecuritySettings"
               " ShiftManagement | Other: HelpSupport Logout";
        QTest::newRow("finance, retail")
            << "finance" << "retail" << true << true
            << "Admin: TransactionHistory Accounting Crm | Personnel: PhotoAttendance AdvanceRequest"
               " AdvanceManagement PayrollDashboard LeavePermit ChangeShift | Account: CustomerDisplay"
               " DeviceSettings AppVersion EditProfile SecuritySettings | Other: HelpSupport Logout";
        // Differs from the finance row by a single tile: AdvanceManagement is not offered here.
        QTest::newRow("accounting, retail")
            << "accounting" << "retail" << true << true
            << "Admin: TransactionHistory Accounting Crm | Personnel: PhotoAttendance AdvanceRequest"
               " PayrollDashboard LeavePermit ChangeShift | Account: CustomerDisplay DeviceSettings AppVersion"
               " EditProfile SecuritySettings | Other: HelpSupport Logout";
        // Shifts are on, yet no ShiftManagement is expected for the kitchen; the tile depends on
        // the role as well as on the switch.
        QTest::newRow("kitchen, food court, shifts on")
            << "kitchen" << "food_court" << true << true
            << "Admin: Inventory Crm | Personnel: PhotoAttendance AdvanceRequest LeavePermit ChangeShift"
               " | Account: CustomerDisplay DeviceSettings AppVersion EditProfile SecuritySettings"
               " | Other: HelpSupport Logout";
        QTest::newRow("kitchen, laundry")
            << "kitchen" << "laundry" << false << false
            << "Admin: Inventory Crm | Personnel: PhotoAttendance AdvanceRequest LeavePermit ChangeShift"
               " | Account: DeviceSettings AppVersion EditProfile SecuritySettings | Other: HelpSupport Logout";
        // An unknown role is not an error and does not give an empty hub. It falls back to the
        // tiles open to ordinary staff, losing Inventory, Reservations, OrderDisplay and
        // ShiftManagement compared with a correctly spelt cashier.
        QTest::newRow("misspelt role")
            << "cashir" << "retail" << true << true
            << "Admin: Crm | Personnel: PhotoAttendance AdvanceRequest LeavePermit ChangeShift | Account:"
               " CustomerDisplay DeviceSettings AppVersion EditProfile SecuritySettings | Other: HelpSupport Logout";
    }
    // Calls the grouping function directly with a made-up user, so no container, sign-in or window
    // is needed here.
    void tilesByRoleStoreAndWidth()
    {
        QFETCH(QString, role);
        QFETCH(QString, systemType);
        QFETCH(bool, shiftsOn);
        QFETCH(bool, desktop);
        QFETCH(QString, expected);
        TestUserOptions o;
        o.systemType = systemType;
        // In a food court the store's switch decides, elsewhere the branch's: set only that one.
        (systemType == QLatin1String("food_court") ? o.storeShift : o.branchShift) = shiftsOn;
        QCOMPARE(describe(settingsHubGroups(testUser(role, o), desktop)), expected);
    }

    void commissionTileColourFollowsTheStoreKind()
    {
        TestUserOptions o;
        // Searches the first group only, which for an owner is Admin, where the commission tile
        // sits. The list must not be empty, because first() needs an element.
        auto find = [](const QList<HubGroupSpec>& groups) {
            for (const auto& t : groups.first().tiles)
                if (t.tile == HubTile::CommissionSettings)
                    return t.color;
            return QColor();
        };
        const QColor retail = find(settingsHubGroups(testUser(QStringLiteral("owner"), o), true));
        o.systemType = QStringLiteral("food_court");
        const QColor foodCourt = find(settingsHubGroups(testUser(QStringLiteral("owner"), o), true));
        QVERIFY(retail.saturation() < 40);       // grey
        // The bounds accept a range of shades instead of one exact colour. Blue has to be more
        // than twice red: blue 100 passes with red 49 but fails with red 50.
        QVERIFY(foodCourt.blue() > foodCourt.red() * 2); // dark blue
    }

    void profileCard_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<bool>("hasBranch");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("roleLine");
        QTest::newRow("full") << "kasir" << "Kasir Satu" << true << "K" << "Kasir Satu" << "KASIR • Main";
        // Without a full name the username is shown, and its first letter is raised to a capital
        // for the avatar. Without a branch the role line stops after the role and keeps its
        // trailing space, which the exact comparison requires.
        QTest::newRow("no full name, no branch") << "rina" << "" << false << "R" << "rina" << "KASIR ";
        // With both names empty the card shows fixed fallbacks. The avatar is then "U", which is
        // not the first letter of the "Pengguna" shown beside it.
        QTest::newRow("nothing") << "" << "" << true << "U" << "Pengguna" << "KASIR • Main";
    }
    void profileCard()
    {
        QFETCH(QString, username);
        QFETCH(QString, fullName);
        QFETCH(bool, hasBranch);
        QFETCH(QString, avatar);
        QFETCH(QString, name);
        QFETCH(QString, roleLine);
        TestUserOptions o;
        o.username = username;
        // An empty cell becomes nullopt, so those rows test a user with no full name at all, not
        // one whose full name is an empty string.
        o.fullName = fullName.isEmpty() ? std::nullopt : std::optional<QString>(fullName);
        o.hasBranch = hasBranch;
        auto* hub = showHub(testUser(QStringLiteral("cashier"), o));
        QCOMPARE(hub->findChild<QLabel*>("hubAvatar")->text(), avatar);
        QCOMPARE(hub->findChild<QLabel*>("hubProfileName")->text(), name);
        QCOMPARE(hub->findChild<QLabel*>("hubProfileRole")->text(), roleLine);
    }

    void longNamesFitTheTill_data() { addTillSizeRows(); }
    // A long name or branch name (many words, or one long word) is cut with "…" and whole in the
    // tooltip and accessible name: the hub never scrolls sideways, so a wider card would push the
    // tiles' right side out of reach.
    void longNamesFitTheTill()
    {
        QFETCH(QSize, size);
        const QString oneWord = QStringLiteral("CABANGPASARMINGGUJAKARTASELATANDEKATSTASIUNKERETAAPIPASARMINGGUBARU");
        // The first pair can wrap or be cut between words; the second has no space to break at, so
        // a label that relies on word wrapping would force the card wider.
        const QList<std::pair<QString, QString>> names{
            {QStringLiteral("Raden Ayu Siti Nurhaliza Kusumawardhani Prameswari Hadiningrat Binti Sutomo Wijaya"),
             QStringLiteral("Cabang Pasar Minggu Jakarta Selatan Dekat Stasiun Kereta Api Pasar Minggu Baru")},
            {oneWord, oneWord}};
        for (const auto& [fullName, branchName] : names) {
            TestUserOptions o;
            o.fullName = fullName;
            o.branchName = branchName;
            auto* hub = showHub(testUser(QStringLiteral("owner"), o), size.width(), size.height());
            // Lets the layout settle before any geometry is read.
            QCoreApplication::processEvents();
            QVERIFY2(hub->widget()->width() <= hub->viewport()->width(), qPrintable(fullName));
            for (HubTileCard* tile : hub->findChildren<HubTileCard*>()) {
                // Tiles sit inside nested widgets, so their own x is relative to a parent. Mapping
                // to the viewport gives the position the user sees, and adding the width gives the
                // right edge.
                const QPoint at = tile->mapTo(hub->viewport(), QPoint(0, 0));
                QVERIFY2(at.x() >= 0 && at.x() + tile->width() <= hub->viewport()->width(), qPrintable(tile->text()));
            }
            auto* name = hub->findChild<QLabel*>("hubProfileName");
            QVERIFY2(cutButWhole(name, fullName), qPrintable(name->text()));
            // Measures the shortened text with the label's own font, so a text that was cut but is
            // still too wide fails too.
            QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) <= name->contentsRect().width());
            auto* role = hub->findChild<QLabel*>("hubProfileRole");
            // The full role line is built by the hub's own helper from the same options, so this
            // check does not repeat its format.
            QVERIFY2(cutButWhole(role, hubRoleLine(testUser(QStringLiteral("owner"), o))), qPrintable(role->text()));
            // init runs once per row, but this loop shows two hubs in one row, so the fixture is
            // renewed by hand. Resetting first destroys the old one before the new one is built;
            // plain assignment would have both alive for a moment. The hub and label pointers are
            // dead from here on.
            f.reset();
            f = std::make_unique<MainScreenFixture>();
        }
    }

    void gridColumnsAndTileShape_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("aspect");
        // The two widths lie on either side of the 1100 limit, with 1099 being the last narrow
        // value.
        QTest::newRow("wide") << 1280 << 4 << 1.5;
        QTest::newRow("narrow") << 1099 << 2 << 1.1;
    }
    void gridColumnsAndTileShape()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(double, aspect);
        auto* hub = showHub(testUser(QStringLiteral("owner")), width);
        QVERIFY(!hub->grids().isEmpty());
        for (HubTileGrid* grid : hub->grids()) {
            QCOMPARE(grid->columns(), columns);
            const auto& tiles = grid->tiles();
            // The spacing check below reads the second tile, so each group needs at least two. For
            // an owner the smallest group, Other, has exactly HelpSupport and Logout.
            QVERIFY(tiles.size() >= 2);
            const QRect a = tiles.at(0)->geometry();
            const QRect b = tiles.at(1)->geometry();
            // QRect::right() is left plus width minus one, hence the extra -1. A tile at 0 with
            // width 100 has right 99; a neighbour starting at 116 gives 116 - 99 - 1 = 16.
            QCOMPARE(b.left() - a.right() - 1, 16);
            // The tolerance absorbs rounding to whole pixels: 300 by 201 gives about 1.493 instead
            // of 1.5 and still passes.
            QVERIFY(qAbs(double(a.width()) / a.height() - aspect) < 0.03);
            // The tile at index columns is the first of the second row, so it exists only when the
            // group has more tiles than columns.
            if (tiles.size() > columns)
                QCOMPARE(tiles.at(columns)->geometry().top() - a.bottom() - 1, 16);
        }
        // tileCard gives null for a tile the hub does not show, so the pointer itself tells
        // whether the wide-only drawer tile is there.
        QCOMPARE(bool(hub->tileCard(HubTile::OpenCashDrawer)), width >= 1100);
    }

    void commissionTileInRetailShowsTheNotice()
    {
        auto* hub = showHub(testUser(QStringLiteral("owner")));
        // Taken before the click so the end of the test can show that the notice did not push a
        // screen.
        const int depth = f->navigator->depth();
        hub->tileCard(HubTile::CommissionSettings)->click();
        // The click has to return while the notice is still open. A dialog run in a nested exec()
        // would hold the test inside click() and these checks would not be reached.
        QDialog* notice = modalDialog();
        QVERIFY(notice);
        QCOMPARE(notice->windowTitle(), QStringLiteral("Pengaturan Komisi"));
        QCOMPARE(notice->findChild<QLabel*>("hubRetailNoticeText")->text(),
                 QStringLiteral("Tidak tersedia untuk toko Retail. Ganti ke mode Pujasera untuk mengaktifkan."));
        auto* ok = notice->findChild<QPushButton*>("hubRetailNoticeOk");
        QCOMPARE(ok->text(), QStringLiteral("OKE"));
        ok->click();
        QTRY_VERIFY(!modalDialog());
        QCOMPARE(f->navigator->depth(), depth);
    }

    void commissionTileInFoodCourtOpensTheScreen()
    {
        TestUserOptions o;
        o.systemType = QStringLiteral("food_court");
        auto* hub = showHub(testUser(QStringLiteral("owner"), o));
        hub->tileCard(HubTile::CommissionSettings)->click();
        QVERIFY(qobject_cast<CommissionSettingsScreen*>(f->navigator->top()));
    }

    void branchScreensNeedABranch_data()
    {
        // The tile is carried as a plain int and turned back into HubTile in the test.
        QTest::addColumn<int>("tile");
        QTest::addColumn<bool>("hasBranch");
        QTest::newRow("kiosk without branch") << int(HubTile::SelfOrderKiosk) << false;
        QTest::newRow("order display without branch") << int(HubTile::OrderDisplay) << false;
        QTest::newRow("kiosk with branch") << int(HubTile::SelfOrderKiosk) << true;
        QTest::newRow("order display with branch") << int(HubTile::OrderDisplay) << true;
    }
    void branchScreensNeedABranch()
    {
        QFETCH(int, tile);
        QFETCH(bool, hasBranch);
        TestUserOptions o;
        o.hasBranch = hasBranch;
        auto* hub = showHub(testUser(QStringLiteral("owner"), o));
        hub->tileCard(HubTile(tile))->click();
        if (hasBranch) {
            // Depth 2 means the hub plus the one screen just opened; in the other branch depth 1
            // means the hub is still alone.
            QVERIFY(f->navigator->depth() == 2);
            QVERIFY(qobject_cast<SelfOrderScreen*>(f->navigator->top()) ||
                    qobject_cast<OrderDisplayScreen*>(f->navigator->top()));
            QVERIFY(f->messenger->currentText().isEmpty());
        } else {
            QCOMPARE(f->navigator->depth(), 1);
            QCOMPARE(f->messenger->currentText(), QStringLiteral("Pilih cabang terlebih dahulu"));
        }
    }

    void customerDisplayTilePushesTheNamedRoute()
    {
        auto* hub = showHub(testUser(QStringLiteral("cashier")));
        hub->tileCard(HubTile::CustomerDisplay)->click();
        QVERIFY(qobject_cast<CfdScreen*>(f->navigator->top()));
        // Checks the route name as well as the screen type, so pushing the same screen without its
        // name would fail.
        QCOMPARE(f->navigator->routeName(f->navigator->top()), QStringLiteral("/cfd"));
    }

    void appVersionTileRunsTheManualCheck()
    {
        auto* hub = showHub(testUser(QStringLiteral("cashier")));
        QTRY_COMPARE(f->updateChecks, 0);
        hub->tileCard(HubTile::AppVersion)->click();
        QCOMPARE(f->messenger->currentText(), QStringLiteral("Memeriksa pembaruan..."));
        QCOMPARE(f->updateChecks, 1);
        // Separates a check the user asked for from an automatic one; the count alone would not
        // tell them apart.
        QVERIFY(f->lastUpdateCheckManual);
    }

    // No printer is connected in this build, so the drawer reports the failure.
    void cashDrawerWithoutPrinterReportsTheFailure()
    {
        // Must exist before the click so that the message is caught. "default" is the category Qt
        // uses for logging calls that name none.
        LogCapture log("default");
        auto* hub = showHub(testUser(QStringLiteral("owner")));
        hub->tileCard(HubTile::OpenCashDrawer)->click();
        QTRY_VERIFY(f->messenger->currentSnackBar());
        SnackBar* bar = f->messenger->currentSnackBar();
        QCOMPARE(bar->kind(), SnackBarKind::Error);
        // Only the start is fixed, so the text after it may vary.
        QVERIFY(bar->text().startsWith(QStringLiteral("Gagal membuka laci.")));
        QVERIFY(log.text().contains(QStringLiteral("No printer connected for drawer opening")));
        // Advancing the fixture's clock tests the limit without real waiting: the bar is still
        // there at 4999 and gone at 5000. It is asked for anew each time instead of through the
        // earlier pointer, which may no longer be valid.
        f->clock->advance(4999);
        QVERIFY(f->messenger->currentSnackBar());
        f->clock->advance(1);
        QVERIFY(!f->messenger->currentSnackBar());
    }

    void logoutAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("logout") << "logout";
    }
    void logoutAsksFirst()
    {
        QFETCH(QString, answer);
        auto* hub = showHub(testUser(QStringLiteral("cashier")));
        // The write is asynchronous; waitFor keeps the event loop running until it is done, so the
        // token is stored before logout can start.
        QCoro::waitFor(f->storage->write(QStringLiteral("auth_token"), QStringLiteral("token-1")));
        HubTileCard* tile = hub->tileCard(HubTile::Logout);
        QVERIFY(tile->tileSpec().isDestructive);
        tile->click();
        QDialog* dialog = modalDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->maximumWidth() <= 400);
        QCOMPARE(dialog->findChild<QLabel*>("logoutQuestion")->text(),
                 QStringLiteral("Apakah Anda yakin ingin keluar?"));
        // Escape is sent as a real key press to the dialog and must end like the cancel button,
        // never like a confirmation.
        if (answer == QLatin1String("cancel"))
            dialog->findChild<QPushButton*>("logoutCancel")->click();
        else if (answer == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->findChild<QPushButton*>("logoutConfirm")->click();
        if (answer == QLatin1String("logout")) {
            // Logging out finishes later, so this waits for the login screen. Depth 1 then shows
            // that the hub was removed from the stack, leaving nothing to go back to, and the hub
            // pointer must not be used in this branch.
            QTRY_VERIFY(qobject_cast<LoginScreen*>(f->navigator->top()));
            QCOMPARE(f->navigator->depth(), 1);
            QVERIFY(!f->container->read(authTokenProvider));
        } else {
            QTRY_VERIFY(!modalDialog());
            // Gives a logout started by mistake one more chance to change the screen before the
            // hub is compared with the top.
            QCoreApplication::processEvents();
            QCOMPARE(f->navigator->top(), hub);
            QVERIFY(f->container->read(authTokenProvider));
        }
    }
};

// Supplies main() with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestSettingsHub)
#include "tst_settings_hub.moc"
