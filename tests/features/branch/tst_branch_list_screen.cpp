/*
 * Runs the branch list screen in a test window against a local HTTP server, a temporary database
 * and a connectivity monitor that the tests control, then checks what each role and store type
 * sees. The fixture is rebuilt for every test, and the screen gets its services from the provider
 * container. A test registers the server's answers first, then opens the screen as a chosen user
 * and waits for the first load to end. After that it finds widgets by object name, clicks them and
 * reads the navigation depth or the current view. Tests that need another database path, server
 * address or window size replace the container or the host before opening the screen.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/connectivity.h"
#include "core/platform/platform_providers.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/presentation/add_edit_branch_screen.h"
#include "features/branch/presentation/branch_list_screen.h"
#include "features/store/settings_test_host.h"
#include "features/table/presentation/table_management_screen.h"
#include "support/stand_in_server.h"
#include "support/till_sizes.h"

namespace {

// The record holds only some of a branch's keys. The default address is not empty, so a test that
// wants the address line missing has to pass "" itself.
QJsonObject branchJson(int id, const QString& name, bool tables = false, const QString& address = "Jl. Asia Afrika 8")
{
    return QJsonObject{{"id", id},           {"store_id", 1}, {"name", name}, {"address", address},
                       {"phone", "022-7300"}, {"is_table_management_enabled", tables}};
}

// The store id is 1, the same as the store_id in branchJson, so user and branches belong together.
// By default the user sits in branch 2 and the store's own table switch is off.
User userOf(const QString& role, const QString& systemType, std::optional<qint64> branchId = 2,
            bool storeTables = false)
{
    return User(UserFields{.id = 5,
                           .username = role,
                           .role = role,
                           .storeId = 1,
                           .branchId = branchId,
                           .store = auth::Store(auth::StoreFields{.id = 1,
                                                                  .name = "Toko Maju",
                                                                  .systemType = systemType,
                                                                  .isTableManagementEnabled = storeTables})});
}

// Finds the cards by object name at any depth and skips those without a branchId property. The
// test is isHidden() and not !isVisible(), because a widget inside a hidden parent is not visible
// even when it was never hidden itself.
QList<QWidget*> cards(QWidget* screen)
{
    QList<QWidget*> out;
    for (QWidget* w : screen->findChildren<QWidget*>(QStringLiteral("branchCard")))
        if (!w->property("branchId").isNull() && !w->isHidden())
            out.append(w);
    return out;
}

// Returns nullptr when no visible card carries the id, so a test can use it both to find a card
// and to notice that it is gone.
QWidget* cardOf(QWidget* screen, qint64 id)
{
    for (QWidget* card : cards(screen))
        if (card->property("branchId").toLongLong() == id)
            return card;
    return nullptr;
}

// The name a card shows; empty while the list is being rebuilt and the card is not there yet.
QString nameShown(QWidget* screen, qint64 id)
{
    // Card and label are both checked for null, so this can be polled while the list changes
    // without dereferencing a missing widget.
    QWidget* card = cardOf(screen, id);
    auto* label = card ? card->findChild<QLabel*>(QStringLiteral("branchName")) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

class TestBranchListScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<StandInServer> server;
    std::unique_ptr<ProviderContainer> container;
    // Shared with the container: the test keeps this pointer to change the connection while the
    // screen listens to the same object.
    std::shared_ptr<FakeConnectivityMonitor> monitor;
    // Declared last and therefore destroyed first if cleanup() has not emptied it; its screens
    // were built with a reference to the container.
    std::unique_ptr<SettingsTestHost> host;

    // Can be called again inside a test to swap the server address or database path. The old host
    // goes first, because its screens refer to the container that is about to be replaced. The
    // monitor must already exist; it is kept, so a connection state set earlier carries over to
    // the new container.
    void makeContainer(const QString& baseUrl, const QString& dbPath)
    {
        host.reset();
        // The lambdas copy the address and the path, so they do not depend on the parameters still
        // being alive when a provider is built.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            dioProvider.overrideWith(
                [baseUrl](Ref&) { return std::make_shared<HttpClient>(HttpClient::jsonOptions(baseUrl)); }),
            databaseProvider.overrideWith([dbPath](Ref&) { return std::make_shared<AppDatabase>(dbPath); }),
            connectivityProvider.overrideWithValue(std::static_pointer_cast<ConnectivityMonitor>(monitor)),
        });
        setState(*container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        host = std::make_unique<SettingsTestHost>();
    }

    // Opens the list as the given user and waits for its first load.
    BranchListScreen* open(const User& user)
    {
        // The user is set before the screen is constructed, so its first build already knows the
        // role and the store type.
        setState(*container, currentUserProvider, std::optional<User>(user));
        auto* screen = new BranchListScreen(*container);
        // The host has one page of its own below this one, so the depth is 2 while the list is on
        // top. The tests count from there: still 2 means that nothing opened, 3 means that a page
        // was pushed.
        host->nav->push(screen);
        // A load that does not finish in time gives nullptr, and the caller's QVERIFY(screen) then
        // fails the test. QVERIFY cannot be used here, since it returns without a value and this
        // method returns a pointer.
        if (!settle([screen] { return !screen->isBusy(); }))
            return nullptr;
        return screen;
    }

private Q_SLOTS:
    void initTestCase() { applyAppTheme(); }
    void init()
    {
        // The order matters: makeContainer() needs the server's address, the directory's path and
        // the monitor, so all three are ready before it runs.
        dir = std::make_unique<QTemporaryDir>();
        server = std::make_unique<StandInServer>();
        QVERIFY(server->start());
        monitor = std::make_shared<FakeConnectivityMonitor>();
        makeContainer(server->apiBaseUrl(), dir->filePath("db.sqlite"));
    }
    void cleanup()
    {
        // Goes from user to used: the screens refer to the container, and the container's
        // providers use the server and the database file in the directory.
        host.reset();
        container.reset();
        server.reset();
        dir.reset();
    }

    // Each row gives the store type and the words expected for it: a food court speaks of
    // "Tenant", a retail store of "Cabang".
    void labelsFollowTheStoreType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("add");
        QTest::addColumn<QString>("empty");
        QTest::addColumn<QString>("emptyLine");
        // One language a line: the unit's word follows the app's language.
        QTest::newRow("food court") << "food_court" << "Kelola Tenant" << "Tenant Baru" << "Belum Ada Tenant"
                                    << "Tambahkan tenant pertama Anda untuk mulai berjualan.";
        QTest::newRow("retail") << "retail" << "Kelola Cabang" << "Cabang Baru" << "Belum Ada Cabang"
                                << "Tambahkan cabang pertama Anda untuk mulai berjualan.";
    }
    void labelsFollowTheStoreType()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(QString, add);
        QFETCH(QString, empty);
        QFETCH(QString, emptyLine);
        // A successful answer with no branches leads to the Empty view, which is different from a
        // failed load.
        server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{}});
        BranchListScreen* screen = open(userOf("owner", type));
        QVERIFY(screen);
        QCOMPARE(screen->view(), BranchListScreen::View::Empty);
        QCOMPARE(screen->findChild<QLabel*>("pageTitle")->text(), title);
        auto* addButton = screen->findChild<QPushButton*>("addBranchButton");
        QVERIFY(addButton->isVisible() && addButton->isEnabled());
        QCOMPARE(addButton->text(), add);
        // Joins every label of the empty view, so the check does not depend on which label holds
        // which text, and a failure prints all that was shown.
        const QString shown = [&] {
            QStringList texts;
            for (QLabel* l : screen->findChild<QWidget*>("emptyView")->findChildren<QLabel*>())
                texts << l->text();
            return texts.join('|');
        }();
        QVERIFY2(shown.contains(empty) && shown.contains(emptyLine), qPrintable(shown));
    }

    // A manager sees all three branches but can open only the one in their own profile, here id 2.
    // There is no add button either.
    void managerOpensOnlyTheirOwnBranch()
    {
        server->on("GET", "/api/branches",
                   StandInAnswer{200, QJsonArray{branchJson(1, "Pusat"), branchJson(2, "Dago"), branchJson(3, "Braga")}});
        BranchListScreen* screen = open(userOf("manager", "retail", 2));
        QVERIFY(screen);
        QCOMPARE(screen->view(), BranchListScreen::View::List);
        QCOMPARE(cards(screen).size(), 3);
        QVERIFY(!screen->findChild<QPushButton*>("addBranchButton")->isVisible());
        // Clicks the cards of the other branches as well as looking for the button, because a card
        // reacts to a click on its own body. The depth has to stay at 2.
        for (qint64 id : {1, 3}) {
            QWidget* card = cardOf(screen, id);
            QVERIFY(card);
            QVERIFY(!card->findChild<QToolButton*>("editButton"));
            QTest::mouseClick(card, Qt::LeftButton);
            QCOMPARE(host->nav->depth(), 2);
        }
        auto* edit = cardOf(screen, 2)->findChild<QToolButton*>("editButton");
        QVERIFY(edit && edit->isEnabled());
        QCOMPARE(edit->toolTip(), QStringLiteral("Edit Profil"));
        // Clicks the card and not its button; both are ways into the form. The depth goes from 2
        // to 3, and the form must hold branch 2.
        QTest::mouseClick(cardOf(screen, 2), Qt::LeftButton);
        QCOMPARE(host->nav->depth(), 3);
        auto* form = qobject_cast<AddEditBranchScreen*>(host->nav->top());
        QVERIFY(form);
        QCOMPARE(form->branch()->id(), 2);
    }

    void cashierOpensNothing()
    {
        // The branch has table management on and is the cashier's own, so only the role can be the
        // reason that both buttons are missing.
        server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{branchJson(2, "Dago", true)}});
        BranchListScreen* screen = open(userOf("cashier", "retail", 2));
        QVERIFY(screen);
        QWidget* card = cardOf(screen, 2);
        QVERIFY(!card->findChild<QToolButton*>("editButton") && !card->findChild<QToolButton*>("tablesButton"));
        QTest::mouseClick(card, Qt::LeftButton);
        QCOMPARE(host->nav->depth(), 2);
    }

    // In a food court the store's switch is enough, even with the tenant's off. In retail only the
    // branch's own switch counts, so store on and branch off gives no button. A laundry gets none
    // even with both switches on.
    void manageTablesAction_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("storeTables");
        QTest::addColumn<bool>("branchTables");
        QTest::addColumn<bool>("shown");
        QTest::newRow("food court switch on, tenant off") << "food_court" << true << false << true;
        QTest::newRow("food court both off") << "food_court" << false << false << false;
        QTest::newRow("retail branch on") << "retail" << false << true << true;
        QTest::newRow("retail store on does not count") << "retail" << true << false << false;
        QTest::newRow("laundry never") << "laundry" << true << true << false;
    }
    void manageTablesAction()
    {
        QFETCH(QString, type);
        QFETCH(bool, storeTables);
        QFETCH(bool, branchTables);
        QFETCH(bool, shown);
        server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{branchJson(7, "Kios 7", branchTables)}});
        // The owner's profile names branch 1 while the card is branch 7, so the button does not
        // depend on the owner's own branch.
        BranchListScreen* screen = open(userOf("owner", type, 1, storeTables));
        QVERIFY(screen);
        auto* tables = cardOf(screen, 7)->findChild<QToolButton*>("tablesButton");
        // Compares presence with the expected value, so a button that should not be there fails
        // too. Rows that expect none end here, as there is nothing to click.
        QCOMPARE(tables != nullptr, shown);
        if (!tables)
            return;
        QCOMPARE(tables->toolTip(), QStringLiteral("Kelola Meja"));
        QTest::mouseClick(tables, Qt::LeftButton);
        // The cast gives nullptr if another kind of page is on top, so this checks the page's type
        // before its branch id and name are read.
        auto* page = qobject_cast<TableManagementScreen*>(host->nav->top());
        QVERIFY(page);
        QCOMPARE(page->branchId(), 7);
        QCOMPARE(page->branchName(), QStringLiteral("Kios 7"));
    }

    void emptyAddressShowsNoLine()
    {
        // Only the first branch has an empty address. Its label must be missing altogether and not
        // blank, while its phone label shows that the rest of the card was built as usual.
        server->on("GET", "/api/branches",
                   StandInAnswer{200, QJsonArray{branchJson(1, "Pusat", false, ""), branchJson(2, "Dago")}});
        BranchListScreen* screen = open(userOf("owner", "retail"));
        QVERIFY(screen);
        QVERIFY(!cardOf(screen, 1)->findChild<QLabel*>("branchAddress"));
        QVERIFY(cardOf(screen, 2)->findChild<QLabel*>("branchAddress")->text().contains("Jl. Asia Afrika 8"));
        QVERIFY(cardOf(screen, 1)->findChild<QLabel*>("branchPhone"));
        saveScreenshot(host->window, "branch_list_retail_owner");
    }

    // A name wider than a till's screen is cut with "…" on its card, whole in its tooltip; the
    // card's buttons stay on the page instead of behind a sideways scroll.
    void aLongNameIsCutAndTheButtonsStayOnThePage_data()
    {
        addTillSizeRows();
    }
    void aLongNameIsCutAndTheButtonsStayOnThePage()
    {
        QFETCH(QSize, size);
        const QString name = QStringLiteral("Cabang Bandung Dago Atas Jalan Ir. H. Juanda Nomor Seratus Dua Puluh Tiga "
                                            "Dekat Terminal Dago dan Taman Hutan Raya Ir. H. Djuanda");
        server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{branchJson(7, name, true)}});
        // Replaces the host from init() with one of the row's size. This has to come before
        // open(), which pushes the screen onto the current host; the container stays the same.
        host = std::make_unique<SettingsTestHost>(size);
        BranchListScreen* screen = open(userOf("owner", "retail", 1));
        QVERIFY(screen);
        QWidget* card = cardOf(screen, 7);
        QVERIFY(card);
        auto* label = card->findChild<QLabel*>("branchName");
        // The cut depends on the width that the layout gives the label, so the check is repeated
        // until the text ends with U+2026, the single "…" character.
        QTRY_VERIFY(label->text().endsWith(QChar(0x2026)));
        QCOMPARE(label->toolTip(), name);
        // The full name is also kept for screen readers, which would otherwise get the shortened
        // text.
        QCOMPARE(label->accessibleName(), name);
        auto* viewport = screen->findChild<QScrollArea*>("listView")->viewport();
        for (const char* button : {"editButton", "tablesButton"}) {
            auto* b = card->findChild<QToolButton*>(button);
            QVERIFY2(b, button);
            // Puts the button's rectangle into the viewport's coordinates. It must lie wholly
            // inside: a button that sticks out by one pixel on the right fails.
            const QRect shown(b->mapTo(viewport, QPoint(0, 0)), b->size());
            QVERIFY2(viewport->rect().contains(shown), button);
        }
    }

    void losingTheNetworkShowsTheOfflineView()
    {
        server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{branchJson(1, "Pusat")}});
        BranchListScreen* screen = open(userOf("owner", "food_court"));
        QVERIFY(screen);
        QCOMPARE(screen->view(), BranchListScreen::View::List);
        // The view is compared right after the change, with no waiting, so the screen has to react
        // within setKinds() itself.
        monitor->setKinds({ConnectionKind::None});
        QCOMPARE(screen->view(), BranchListScreen::View::Offline);
        QVERIFY(!screen->findChild<QPushButton*>("addBranchButton")->isEnabled());
        // A disabled button ignores the click, so the depth stays at 2 and no form opens while
        // offline.
        QTest::mouseClick(screen->findChild<QPushButton*>("addBranchButton"), Qt::LeftButton);
        QCOMPARE(host->nav->depth(), 2);
        saveScreenshot(host->window, "branch_list_offline");
        monitor->setKinds({ConnectionKind::None}); // a repeated event changes nothing
        monitor->setKinds({ConnectionKind::Wifi});
        QCOMPARE(screen->view(), BranchListScreen::View::List);
        // Still one request after going offline and back: the list returns from what was already
        // loaded, without asking the server again.
        QCOMPARE(server->requestsTo("GET", "/api/branches").size(), 1);
    }

    void startingOfflineShowsTheOfflineView()
    {
        // Set before the screen exists. The server would answer with a branch, so the Offline view
        // can only come from the connection state and not from a failed request.
        monitor->setKinds({ConnectionKind::None});
        server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{branchJson(1, "Pusat")}});
        BranchListScreen* screen = open(userOf("owner", "retail"));
        QVERIFY(screen);
        // Waits separately for the offline state, because the end of the first load does not by
        // itself mean that the state has reached the screen.
        QVERIFY(settle([screen] { return screen->isOffline(); }));
        QCOMPARE(screen->view(), BranchListScreen::View::Offline);
    }

    // No answer from the back office and no readable local copy: offline, whatever the error says.
    void unreachableServerWithoutLocalCopyIsOffline()
    {
        // Both sources fail: nothing is expected to listen on port 1 of this machine, and the
        // database path is a directory, which SQLite cannot open as a file.
        makeContainer(QStringLiteral("http://127.0.0.1:1/api"), dir->path());
        BranchListScreen* screen = open(userOf("owner", "retail"));
        QVERIFY(screen);
        QCOMPARE(screen->view(), BranchListScreen::View::Offline);
        QVERIFY(screen->errorText().isEmpty());
    }

    void unreadableLocalCopyAfterAServerErrorShowsTheError()
    {
        // The local copy is unreadable here as well, but the server does answer, with status 500.
        // That difference leads to the Error view and not to Offline.
        makeContainer(server->apiBaseUrl(), dir->path());
        server->on("GET", "/api/branches", StandInAnswer::error(500, "boom"));
        BranchListScreen* screen = open(userOf("owner", "food_court"));
        QVERIFY(screen);
        QCOMPARE(screen->view(), BranchListScreen::View::Error);
        QStringList texts;
        for (QLabel* l : screen->findChild<QWidget*>("errorView")->findChildren<QLabel*>())
            texts << l->text();
        // The list's contains() needs one label with exactly this text. The joined string in the
        // next check is searched for a part only, since the words after "Offline load failed: "
        // may vary.
        QVERIFY2(texts.contains("Gagal memuat tenant"), qPrintable(texts.join('|')));
        QVERIFY(texts.join('|').contains("Offline load failed: "));
    }

    void savingTheFormReloadsTheListQuietly()
    {
        server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{branchJson(1, "Pusat")}});
        BranchListScreen* screen = open(userOf("owner", "retail"));
        QVERIFY(screen);
        QTest::mouseClick(cardOf(screen, 1)->findChild<QToolButton*>("editButton"), Qt::LeftButton);
        auto* form = qobject_cast<AddEditBranchScreen*>(host->nav->top());
        QVERIFY(form);
        // The save reads head office's record first; only the reload after the PUT is held.
        auto saved = std::make_shared<bool>(false);
        // Both handlers share the flag through a shared_ptr that each of them copies. The PUT sets
        // it, and from then on a GET gets the new name and is held back.
        server->on("PUT", "/api/branches/{id}", [saved](const RecordedRequest&) {
            *saved = true;
            return StandInAnswer{200, branchJson(1, "Pusat Baru")};
        });
        // Takes the place of the answer registered for this route at the start of the test.
        server->on("GET", "/api/branches", [saved](const RecordedRequest&) {
            if (!*saved)
                return StandInAnswer{200, QJsonArray{branchJson(1, "Pusat")}};
            return StandInAnswer::held(StandInAnswer{200, QJsonArray{branchJson(1, "Pusat Baru")}});
        });
        QTest::mouseClick(form->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        // Waits for two things together: the form has closed, so the depth is back to 2, and the
        // reload has reached the server, where it is held. Only then is it certain that the next
        // checks run during the reload.
        QVERIFY(settle([this] { return host->nav->depth() == 2 && server->heldCount() == 1; }));
        // The reload runs behind the list that is still shown: no spinner.
        QCOMPARE(screen->view(), BranchListScreen::View::List);
        QVERIFY(!screen->isBusy());
        server->releaseHeld();
        // Polls through nameShown(), which gives an empty string while the card is missing, so the
        // rebuild of the list cannot break the wait.
        QVERIFY(settle([screen] { return nameShown(screen, 1) == "Pusat Baru"; }));
    }

    void refreshKeepsTheListAndTellsTheTime()
    {
        server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{branchJson(1, "Pusat")}});
        BranchListScreen* screen = open(userOf("owner", "retail"));
        QVERIFY(screen);
        server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{branchJson(1, "Pusat"), branchJson(2, "Dago")}});
        // The result is kept without waiting, so the next two checks see the screen while the
        // refresh is under way: the old list still shown and the status "Menyegarkan...".
        auto refresh = screen->_refresh();
        QCOMPARE(screen->view(), BranchListScreen::View::List);
        QCOMPARE(screen->findChild<QLabel*>("refreshStatus")->text(), QStringLiteral("Menyegarkan..."));
        QVERIFY(settle([&] { return refresh.isReady(); }));
        // Waits for the cards separately, as a finished refresh does not promise that the widgets
        // have been rebuilt.
        QVERIFY(settle([screen] { return cards(screen).size() == 2; }));
        QVERIFY(screen->findChild<QLabel*>("refreshStatus")->text().startsWith("Terakhir diperbarui pada "));
    }

    void aFailedRefreshDoesNotClaimAnUpdate_data()
    {
        QTest::addColumn<int>("status");  // 0: nothing answers
        QTest::newRow("server error") << 500;
        QTest::newRow("unreachable") << 0;
    }
    void aFailedRefreshDoesNotClaimAnUpdate()
    {
        // The list read from the local copy is what was there before, not news.
        QFETCH(int, status);
        server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{branchJson(1, "Pusat")}});
        BranchListScreen* screen = open(userOf("owner", "retail"));
        QVERIFY(screen);
        // The first refresh succeeds, so the label holds a time. The failed one then has to
        // replace that text, not merely leave an empty label alone.
        auto refreshed = screen->_refresh();
        QVERIFY(settle([&] { return refreshed.isReady(); }));
        QVERIFY(screen->findChild<QLabel*>("refreshStatus")->text().startsWith("Terakhir diperbarui pada "));

        // Status 0 destroys the server, so the next request finds nobody listening. Resetting the
        // empty pointer again in cleanup() does no harm.
        if (status)
            server->on("GET", "/api/branches", StandInAnswer::error(status, "boom"));
        else
            server.reset();
        auto failed = screen->_refresh();
        QVERIFY(settle([&] { return failed.isReady(); }));
        // The one branch loaded earlier stays on screen, although the refresh failed.
        QCOMPARE(cards(screen).size(), 1);
        const QString shown = screen->findChild<QLabel*>("refreshStatus")->text();
        QVERIFY2(!shown.startsWith("Terakhir diperbarui"), qPrintable(shown));
        QCOMPARE(shown, QStringLiteral("Gagal"));
    }
};

// Creates a QApplication, which widgets need. The .moc file is included after the class because
// Q_OBJECT is used in a .cpp file.
QTEST_MAIN(TestBranchListScreen)
#include "tst_branch_list_screen.moc"
