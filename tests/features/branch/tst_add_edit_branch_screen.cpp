#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/presentation/add_edit_branch_screen.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/widgets/tile_map.h"
#include "features/branch/presentation/decimal_text.h"
#include "features/settings/presentation/location_picker_screen.h"
#include "features/store/settings_test_host.h"
#include "support/stand_in_server.h"

namespace {

// The branch that the editing tests open, and by default head office's record of it too. Its
// values can be told apart in a saved body: PPN 11, PB1 10, a fee of 2500.5 that is switched off,
// and a map size of 3000 where a new branch gets 2000.
Branch storedBranch(std::optional<QString> email = QStringLiteral("dago@contoh.test"), bool verified = false)
{
    return Branch(BranchFields{.id = 4,
                               .storeId = 1,
                               .name = "Dago",
                               .address = "Jl. Dago 1",
                               .taxPpn = 11,
                               .isPpnEnabled = true,
                               .taxPb1 = 10,
                               .isPb1Enabled = true,
                               .serviceFee = 2500.5,
                               .isServiceFeeEnabled = false,
                               .isTableManagementEnabled = true,
                               .isKitchenDisplayEnabled = true,
                               .commissionRate = 7.5,
                               .email = email,
                               .isEmailVerified = verified,
                               .mapAreaSize = 3000,
                               .mapGridSize = 25,
                               .latitude = -6.2088,
                               .longitude = 106.8456,
                               .attendanceRadius = 100});
}

// A user of store 1 and branch 4, the id of storedBranch. Role and system type are what the tests
// vary to get different parts of the form.
User userOf(const QString& role, const QString& systemType)
{
    return User(UserFields{.id = 5,
                           .username = role,
                           .role = role,
                           .storeId = 1,
                           .branchId = 4,
                           .store = auth::Store(auth::StoreFields{.id = 1, .name = "Toko", .systemType = systemType})});
}

// Reads the text as shown, before any parsing. The name must belong to a line edit below the
// screen, as the pointer is used at once.
QString field(QWidget* screen, const char* name)
{
    return screen->findChild<QLineEdit*>(name)->text();
}

} // namespace

class TestAddEditBranchScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // These members are declared in the order in which they depend on each other, so that without
    // cleanup they would still be destroyed host first, then container, server and directory.
    std::unique_ptr<StandInServer> server;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<SettingsTestHost> host;
    std::optional<QPointF> pickedPoint;
    QJsonArray serverBranches;  // GET /branches: the branch opened, unless a test changes it
    // Any value but 200 turns the branch list into an error answer with this status, which is how
    // a test makes head office unreadable at save time.
    int branchesStatus = 200;
    QList<std::pair<std::optional<double>, std::optional<double>>> pickerCalls;

    void makeContainer(const QString& baseUrl, bool realPicker = false)
    {
        // The host goes first, because its screens were built on the container that is replaced
        // below. init calls this for each test, and a test may call it again for another address
        // or the real map picker, before it opens a form.
        host.reset();
        const QString dbPath = dir->filePath("db.sqlite");
        auto prefs = std::make_shared<MemoryPreferences>();
        // Map tiles from the stand-in (it has none: the map stays blank), never from the internet.
        prefs->setValue(MapServiceSettings::tileUrlKey, server->origin() + QStringLiteral("/tiles/{z}/{x}/{y}"));
        prefs->setValue(MapServiceSettings::searchUrlKey, server->origin());
        std::vector<Override> overrides{
            dioProvider.overrideWith(
                [baseUrl](Ref&) { return std::make_shared<HttpClient>(HttpClient::jsonOptions(baseUrl)); }),
            databaseProvider.overrideWith([dbPath](Ref&) { return std::make_shared<AppDatabase>(dbPath); }),
            preferencesProvider.overrideWithValue(std::static_pointer_cast<Preferences>(prefs)),
        };
        // Unless the map page itself is under test, picking is a coroutine that records its
        // arguments and answers with pickedPoint at once. No map is opened.
        if (!realPicker)
            overrides.push_back(branchLocationPickerProvider.overrideWithValue(
                [this](QWidget*, std::optional<double> lat, std::optional<double> lng)
                    -> QCoro::Task<std::optional<QPointF>> {
                    pickerCalls.append({lat, lng});
                    const auto picked = pickedPoint;
                    co_return picked;
                }));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        setState(*container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        host = std::make_unique<SettingsTestHost>();
    }

    AddEditBranchScreen* open(const User& user, std::optional<Branch> branch)
    {
        // The user is set before the form is built, since role and store type decide which
        // controls the form has.
        setState(*container, currentUserProvider, std::optional<User>(user));
        // Head office gets the same record as the form unless the test has put one there already.
        // It has to be taken from the branch before the next statement moves the branch away.
        if (branch && serverBranches.isEmpty())
            serverBranches = QJsonArray{branch->toJson()};
        auto* screen = new AddEditBranchScreen(*container, std::move(branch));
        host->nav->push(screen);
        // One pass of the event loop lets the pushed screen be shown and laid out, which the
        // visibility and geometry checks rely on.
        QCoreApplication::processEvents();
        return screen;
    }
    // Nothing written: an edit only reads head office's record of the branch it opened on.
    bool nothingWritten() const
    {
        // Any request but the read of /api/branches counts here, so another GET would make the
        // result false as well.
        for (const RecordedRequest& r : server->requests())
            if (r.method != "GET" || r.path != "/api/branches")
                return false;
        return true;
    }
    QJsonObject savedBody(AddEditBranchScreen* screen, const QString& method)
    {
        // Clicks save and waits for the matching request, POST for a new branch and PUT for an
        // edit. When none comes in time the result is an empty object, so the caller's value
        // checks fail and not this helper. It returns the body of the first such request, so it
        // suits a test that saves once.
        QTest::mouseClick(screen->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        if (!settle([&] { return !server->requestsTo(method, method == "POST" ? "/api/branches" : "/api/branches/{id}").isEmpty(); }))
            return {};
        return server->requestsTo(method, method == "POST" ? "/api/branches" : "/api/branches/{id}").first().jsonObject();
    }

private Q_SLOTS:
    // The theme is set once for the application, before the first window, so sizes measured later
    // are those of the themed form.
    void initTestCase() { applyAppTheme(); }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        server = std::make_unique<StandInServer>();
        QVERIFY(server->start());
        // The default answers let a save succeed. A test that needs a failure registers its own
        // answer for the same route afterwards.
        server->on("POST", "/api/branches", StandInAnswer{201, storedBranch().toJson()});
        server->on("PUT", "/api/branches/{id}", StandInAnswer{200, storedBranch().toJson()});
        serverBranches = {};
        branchesStatus = 200;
        // The handler looks at the members when a request comes in and not now, so a test can
        // change serverBranches or branchesStatus between the form's opening read and the read at
        // save time.
        server->on("GET", "/api/branches", [this](const RecordedRequest&) {
            return branchesStatus == 200 ? StandInAnswer{200, serverBranches}
                                         : StandInAnswer::error(branchesStatus, QStringLiteral("Server sibuk"));
        });
        pickedPoint.reset();
        pickerCalls.clear();
        makeContainer(server->apiBaseUrl());
    }
    void cleanup()
    {
        // The reverse of init: the screens go before the container they use, and the container
        // with its database before the directory that holds the file.
        host.reset();
        container.reset();
        server.reset();
        dir.reset();
    }

    void decimalTexts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("isNumber");
        QTest::newRow("point") << "11.5" << 11.5 << true;
        QTest::newRow("comma") << "11,5" << 11.5 << true;
        QTest::newRow("blanks") << "  -6.2088 " << -6.2088 << true;
        QTest::newRow("whole") << "100" << 100.0 << true;
        QTest::newRow("empty") << "" << 0.0 << false;
        // A single comma is a decimal comma, but text with both separators is refused and not
        // guessed at: 1.000,5 gives no number.
        QTest::newRow("two separators") << "1.000,5" << 0.0 << false;
        QTest::newRow("letters") << "11%" << 0.0 << false;
        QTest::newRow("infinity") << "inf" << 0.0 << false;
    }
    void decimalTexts()
    {
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(bool, isNumber);
        const auto parsed = parseDecimalText(typed);
        QCOMPARE(parsed.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*parsed, value);
        // These checks do not depend on the row. A whole number gets a trailing .0, a large one is
        // not put in exponent form, and 0.1 + 0.2 keeps the 17 digits that read back to the same
        // double.
        QCOMPARE(decimalTextWithPoint(11), QStringLiteral("11.0"));
        QCOMPARE(decimalTextWithPoint(-6.2088), QStringLiteral("-6.2088"));
        QCOMPARE(decimalTextWithPoint(1500000), QStringLiteral("1500000.0"));
        QCOMPARE(decimalTextPlain(11.5), QStringLiteral("11.5"));
        QCOMPARE(decimalTextPlain(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    }

    // The owner's form and head office's branch: changed before the form opens (it opens on head
    // office's record, not the list's copy), changed while it is open, on both sides, or not
    // readable at save time. The owner changes only the phone.
    void editGoesOverHeadOfficesBranch_data()
    {
        QTest::addColumn<bool>("beforeOpening");
        QTest::addColumn<QString>("theirPhone");  // empty: head office leaves the phone
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<int>("answer");          // to the clash question: 1 save mine, 0 cancel, -1 none asked
        QTest::addColumn<bool>("sent");
        QTest::newRow("fee and PB1 before opening: shown and kept") << true << "" << 200 << -1 << true;
        QTest::newRow("fee and PB1 while open: kept") << false << "" << 200 << -1 << true;
        QTest::newRow("phone on both sides, mine when asked") << false << "022-999" << 200 << 1 << true;
        QTest::newRow("phone on both sides, cancelled") << false << "022-999" << 200 << 0 << false;
        QTest::newRow("branches read fails with 502: nothing sent") << false << "" << 502 << -1 << false;
    }
    void editGoesOverHeadOfficesBranch()
    {
        QFETCH(bool, beforeOpening);
        QFETCH(QString, theirPhone);
        QFETCH(int, readStatus);
        QFETCH(int, answer);
        QFETCH(bool, sent);
        // Head office's version: the fee goes from 2500.5 to 7500 and PB1 from 10 to 12. PPN stays
        // 11, so the saved body can show changed and unchanged values side by side.
        QJsonObject theirs = storedBranch().toJson();
        theirs.insert("service_fee", 7500);
        theirs.insert("tax_pb1", 12);
        if (!theirPhone.isEmpty())
            theirs.insert("phone", theirPhone);
        if (beforeOpening)
            serverBranches = QJsonArray{theirs};
        AddEditBranchScreen* screen = open(userOf("owner", "retail"), storedBranch());
        // The form was given the copy with 2500.5, so 7.500 in the field proves that head office's
        // record took its place. In the other rows the wait is for that first read to arrive,
        // because changing serverBranches sooner would let the form open on the new record.
        if (beforeOpening)
            QVERIFY(settle([&] { return field(screen, "serviceFeeField") == QStringLiteral("7.500"); }));
        else
            QVERIFY(settle([&] { return !server->requestsTo("GET", "/api/branches").isEmpty(); }));
        serverBranches = QJsonArray{theirs};
        // From here on reads get this status. Set after the opening read, it hits the one made
        // when saving.
        branchesStatus = readStatus;
        screen->findChild<QLineEdit*>("phoneField")->setText("022-123");
        QTest::mouseClick(screen->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        // The phone is the one field both sides changed, 022-123 here and 022-999 there, so it
        // alone needs a question, and the question must show head office's value.
        if (answer >= 0) {
            QVERIFY(settle([] { return modalDialog() != nullptr; }));
            QVERIFY(modalDialog()->findChild<QLabel*>("confirmMessage")->text().contains("022-999"));
            modalDialog()->findChild<QPushButton*>(answer ? "confirmButton" : "cancelButton")->click();
        }
        if (!sent) {
            // Waiting for the form to stop being busy comes first: an empty list of PUTs means
            // nothing while the save is still under way.
            QVERIFY(settle([&] { return !screen->isBusy(); }));
            QVERIFY(server->requestsTo("PUT", "/api/branches/{id}").isEmpty());
            if (readStatus != 200)
                QVERIFY2(host->snackText().startsWith("Tidak disimpan"), qPrintable(host->snackText()));
            return;
        }
        QVERIFY(settle([&] { return !server->requestsTo("PUT", "/api/branches/{id}").isEmpty(); }));
        // The owner's change goes over head office's record: 022-123 comes from the form, 7500 and
        // 12 from head office although the form was handed 2500.5 and 10, and 11 is the same on
        // both sides.
        const QJsonObject body = server->requestsTo("PUT", "/api/branches/{id}").first().jsonObject();
        QCOMPARE(body.value("phone"), QJsonValue("022-123"));
        QCOMPARE(body.value("service_fee").toDouble(), 7500.0);
        QCOMPARE(body.value("tax_pb1").toDouble(), 12.0);
        QCOMPARE(body.value("tax_ppn").toDouble(), 11.0);
    }

    void editingShowsStoredValuesAndSendsThemBack()
    {
        AddEditBranchScreen* screen = open(userOf("owner", "retail"), storedBranch());
        QCOMPARE(screen->findChild<QLabel*>("pageTitle")->text(), QStringLiteral("Edit Profil"));
        // Rates, coordinates and the radius are shown with a decimal point, 11 as 11.0, but the
        // fee is a rupiah amount with grouped thousands: 2500.5 becomes 2.500,5.
        QCOMPARE(field(screen, "ppnField"), QStringLiteral("11.0"));
        QCOMPARE(field(screen, "serviceFeeField"), QStringLiteral("2.500,5"));
        QCOMPARE(field(screen, "latitudeField"), QStringLiteral("-6.2088"));
        QCOMPARE(field(screen, "attendanceRadiusField"), QStringLiteral("100.0"));
        QVERIFY(screen->findChild<QWidget*>("taxSection"));
        QVERIFY(!screen->findChild<QWidget*>("foodCourtNotice"));
        saveScreenshot(host->window, "branch_form_retail_owner");
        auto* scroll = screen->findChild<QScrollArea*>();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        saveScreenshot(host->window, "branch_form_retail_owner_end");

        const QJsonObject body = savedBody(screen, "PUT");
        QCOMPARE(server->requestsTo("PUT", "/api/branches/4").size(), 1);
        QCOMPARE(body.value("tax_ppn").toDouble(), 11.0);
        QCOMPARE(body.value("service_fee").toDouble(), 2500.5);
        // The floor map is not edited here: the stored size goes back unchanged.
        QCOMPARE(body.value("map_area_size").toDouble(), 3000.0);
        QCOMPARE(body.value("map_grid_size").toDouble(), 25.0);
        // PB1 and table management have no control and keep their values.
        QCOMPARE(body.value("tax_pb1").toDouble(), 10.0);
        QCOMPARE(body.value("is_pb1_enabled"), QJsonValue(true));
        QCOMPARE(body.value("is_table_management_enabled"), QJsonValue(true));
        QCOMPARE(body.value("phone"), QJsonValue(""));
        // Depth 1 is the page under the form: a successful save closes the form.
        QVERIFY(settle([this] { return host->nav->depth() == 1; }));
    }

    void typedNumbersAreRead_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("sent");
        QTest::newRow("decimal comma") << "11,5" << 11.5;
        QTest::newRow("decimal point") << "12.25" << 12.25;
        // An emptied rate is sent as 0 and not refused, unlike text that is no number.
        QTest::newRow("empty") << "" << 0.0;
    }
    void typedNumbersAreRead()
    {
        QFETCH(QString, typed);
        QFETCH(double, sent);
        AddEditBranchScreen* screen = open(userOf("owner", "retail"), std::nullopt);
        QCOMPARE(screen->findChild<QLabel*>("pageTitle")->text(), QStringLiteral("Cabang Baru"));
        QCOMPARE(screen->findChild<QPushButton*>("saveButton")->text(), QStringLiteral("Simpan Cabang"));
        QVERIFY(!screen->findChild<QToolButton*>("deleteButton"));
        QCOMPARE(field(screen, "ppnField"), QStringLiteral("0"));
        auto* ppnSwitch = screen->findChild<QCheckBox*>("ppnSwitch");
        // In a new branch PPN starts switched off, and its field stays hidden until the switch is
        // turned on.
        QVERIFY(!ppnSwitch->isChecked());
        auto* ppn = screen->findChild<QLineEdit*>("ppnField");
        QVERIFY(!ppn->isVisible());
        // Clicks near the left end at half height, on the box itself, as the middle of a wide
        // check box may lie beyond its text.
        QTest::mouseClick(ppnSwitch, Qt::LeftButton, {}, QPoint(8, ppnSwitch->height() / 2));
        QVERIFY(ppn->isVisible());
        ppn->clear();
        QTest::keyClicks(ppn, typed);
        QTest::keyClicks(screen->findChild<QLineEdit*>("nameField"), "Kios Baru");
        const QJsonObject body = savedBody(screen, "POST");
        QCOMPARE(body.value("tax_ppn").toDouble(), sent);
        QCOMPARE(body.value("is_ppn_enabled"), QJsonValue(true));
        QCOMPARE(body.value("name"), QJsonValue("Kios Baru"));
        QCOMPARE(body.value("map_area_size").toDouble(), 2000.0);
    }

    void foodCourtTenantKeepsItsTaxes()
    {
        AddEditBranchScreen* screen = open(userOf("owner", "food_court"), storedBranch());
        // A tenant's form has a notice and no tax section. The controls are not built at all, so
        // the stored rates have to travel to the body without passing through a field.
        QVERIFY(screen->findChild<QWidget*>("foodCourtNotice"));
        QVERIFY(!screen->findChild<QWidget*>("taxSection"));
        QVERIFY(!screen->findChild<QCheckBox*>("ppnSwitch"));
        const QJsonObject body = savedBody(screen, "PUT");
        QCOMPARE(body.value("tax_ppn").toDouble(), 11.0);
        QCOMPARE(body.value("is_ppn_enabled"), QJsonValue(true));
        QCOMPARE(body.value("tax_pb1").toDouble(), 10.0);
        QCOMPARE(body.value("service_fee").toDouble(), 2500.5);
        QCOMPARE(body.value("is_service_fee_enabled"), QJsonValue(false));
    }

    void commissionOverrideOnlyForFoodCourtOwners_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("shown");
        QTest::newRow("food court owner") << "owner" << "food_court" << true;
        // Both conditions count: a manager of a food court does not get the switch, nor does an
        // owner of a retail store.
        QTest::newRow("food court manager") << "manager" << "food_court" << false;
        QTest::newRow("retail owner") << "owner" << "retail" << false;
    }
    void commissionOverrideOnlyForFoodCourtOwners()
    {
        QFETCH(QString, role);
        QFETCH(QString, type);
        QFETCH(bool, shown);
        AddEditBranchScreen* screen = open(userOf(role, type), storedBranch());
        QCOMPARE(screen->findChild<QCheckBox*>("commissionOverrideSwitch") != nullptr, shown);
        // Deleting hangs on the role alone, whatever the store type.
        QCOMPARE(screen->findChild<QToolButton*>("deleteButton") != nullptr, role == "owner");
        QVERIFY(screen->findChild<QCheckBox*>("shiftSwitch"));
        QVERIFY(screen->findChild<QCheckBox*>("kitchenDisplaySwitch")->isChecked());
        if (shown)
            saveScreenshot(host->window, "branch_form_food_court_owner");
    }

    // With every switch on, every field is reachable: the fee field appears below "Biaya
    // Layanan", Tab brings it into the viewport clear of the save bar, and what is typed there
    // is what is saved.
    void everyFieldReachableWithEverySwitchOn_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1024x768") << QSize(1024, 768);
    }
    void everyFieldReachableWithEverySwitchOn()
    {
        QFETCH(QSize, size);
        // Sized before the form opens, so it is laid out for this window from the start.
        host->window.resize(size);
        AddEditBranchScreen* screen = open(userOf("owner", "retail"), std::nullopt);
        screen->findChild<QLineEdit*>("nameField")->setText(QStringLiteral("Cabang Dago"));
        for (const char* name : {"ppnSwitch", "serviceFeeSwitch", "shiftSwitch", "kitchenDisplaySwitch"})
            screen->findChild<QCheckBox*>(name)->setChecked(true);
        // The fields that the switches bring up need this pass to take their place in the layout
        // before positions are read.
        QCoreApplication::processEvents();
        auto* scroll = screen->findChild<QScrollArea*>();
        QWidget* window = &host->window;
        auto* save = screen->findChild<QPushButton*>("saveButton");
        // Both rectangles are mapped to window coordinates, as positions inside the scroll area
        // and outside it cannot be compared directly.
        const QRect saveRect(save->mapTo(window, QPoint(0, 0)), save->size());
        const QRect viewport(scroll->viewport()->mapTo(window, QPoint(0, 0)), scroll->viewport()->size());
        QVERIFY2(!viewport.intersects(saveRect), "the save bar lies over the form");
        for (const char* name : {"ppnField", "serviceFeeField", "attendanceRadiusField", "longitudeField"}) {
            auto* field = screen->findChild<QLineEdit*>(name);
            QVERIFY2(field->isVisible(), name);
            // Reached as a keyboard or screen reader user reaches it: focused, then scrolled to.
            field->setFocus(Qt::TabFocusReason);
            scroll->ensureWidgetVisible(field);
            QCoreApplication::processEvents();
            const QRect r(field->mapTo(window, QPoint(0, 0)), field->size());
            QVERIFY2(viewport.contains(r), name);
            // Containment says that the field is in view, and childAt that it is the topmost
            // widget at its centre, with nothing laid over it.
            QCOMPARE(window->childAt(r.center()), field);
        }
        auto* fee = screen->findChild<QLineEdit*>("serviceFeeField");
        fee->setFocus(Qt::TabFocusReason);
        scroll->ensureWidgetVisible(fee);
        QCoreApplication::processEvents();
        fee->selectAll();
        QTest::keyClicks(fee, QStringLiteral("2500"));
        saveScreenshot(host->window, QStringLiteral("branch_form_fee_%1x%2").arg(size.width()).arg(size.height()));
        const QJsonObject body = savedBody(screen, "POST");
        QCOMPARE(body.value("service_fee").toDouble(), 2500.0);
        QCOMPARE(body.value("is_service_fee_enabled").toBool(), true);
    }

    // Scrolled fully down, the form's last rows lie clear of the save bar: a click on the
    // kitchen display switch turns the switch and sends nothing.
    void lastRowsScrollClearOfTheSaveBar_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("editing");
        QTest::newRow("new, 1280x720") << QSize(1280, 720) << false;
        QTest::newRow("edit, 1280x720") << QSize(1280, 720) << true;
        QTest::newRow("new, 1024x768") << QSize(1024, 768) << false;
        QTest::newRow("edit, 1024x768") << QSize(1024, 768) << true;
    }
    void lastRowsScrollClearOfTheSaveBar()
    {
        QFETCH(QSize, size);
        QFETCH(bool, editing);
        host->window.resize(size);
        AddEditBranchScreen* screen = open(userOf("owner", "retail"), editing ? std::optional<Branch>(storedBranch()) : std::nullopt);
        auto* scroll = screen->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // The last rows are the ones at risk of ending up under the save bar, so the form is
        // checked at the end of its scroll range.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        saveScreenshot(host->window, QStringLiteral("branch_form_bottom_%1x%2%3")
                                         .arg(size.width()).arg(size.height()).arg(editing ? "_edit" : ""));
        QWidget* window = &host->window;
        auto* save = screen->findChild<QPushButton*>("saveButton");
        const QRect saveRect(save->mapTo(window, QPoint(0, 0)), save->size());
        const QRect viewport(scroll->viewport()->mapTo(window, QPoint(0, 0)), scroll->viewport()->size());
        QVERIFY2(!viewport.intersects(saveRect), "the save bar lies over the form");

        for (const char* name : {"kitchenDisplaySwitch", "latitudeField", "longitudeField"}) {
            auto* control = screen->findChild<QWidget*>(name);
            const QRect r(control->mapTo(window, QPoint(0, 0)), control->size());
            QVERIFY2(viewport.contains(r), name);
            QCOMPARE(window->childAt(r.center()), control);
        }
        auto* kitchen = screen->findChild<QCheckBox*>("kitchenDisplaySwitch");
        const bool before = kitchen->isChecked();
        // On its title, where a cashier clicks it.
        const QPoint middle = kitchen->mapTo(window, QPoint(kitchen->width() > 60 ? 40 : kitchen->width() / 2, kitchen->height() / 2));
        // The click goes to whichever widget the window has at that point, with the point mapped
        // into it, and not straight to the switch. If the save bar covered the row, the bar would
        // get the click and the checks below would fail.
        QWidget* hit = window->childAt(middle);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window, middle));
        QCoreApplication::processEvents();
        QCOMPARE(kitchen->isChecked(), !before);
        // A successful save would have closed the form, so the form still on top and no write
        // recorded both show that the click missed the button.
        QCOMPARE(host->nav->top(), screen);
        QVERIFY(nothingWritten());
    }

    void pickingALocation()
    {
        AddEditBranchScreen* screen = open(userOf("owner", "retail"), storedBranch());
        auto* pick = screen->findChild<QPushButton*>("pickLocationButton");
        // Text that is no number reaches the picker as nothing, while the latitude beside it is
        // passed as -6.2088. Coming back without a point must leave both texts as they were.
        screen->findChild<QLineEdit*>("longitudeField")->setText("bukan angka");
        QTest::mouseClick(pick, Qt::LeftButton); // the user goes back without a point
        QVERIFY(settle([this] { return pickerCalls.size() == 1; }));
        QCOMPARE(pickerCalls.first().first, std::optional<double>(-6.2088));
        QCOMPARE(pickerCalls.first().second, std::optional<double>());
        QCOMPARE(field(screen, "latitudeField"), QStringLiteral("-6.2088"));
        QCOMPARE(field(screen, "longitudeField"), QStringLiteral("bukan angka"));

        // The point carries the latitude in x and the longitude in y, so -6.9147 lands in the
        // latitude field.
        pickedPoint = QPointF(-6.9147, 107.6098);
        QTest::mouseClick(pick, Qt::LeftButton);
        QVERIFY(settle([this] { return pickerCalls.size() == 2; }));
        QCOMPARE(field(screen, "latitudeField"), QStringLiteral("-6.9147"));
        QCOMPARE(field(screen, "longitudeField"), QStringLiteral("107.6098"));
        QCOMPARE(field(screen, "attendanceRadiusField"), QStringLiteral("100.0"));
    }

    // The real map page: it opens on the typed point and hands the confirmed centre back.
    void pickingOnTheMapPage()
    {
        makeContainer(server->apiBaseUrl(), true);
        AddEditBranchScreen* screen = open(userOf("owner", "retail"), storedBranch());
        // The comma serves as a marker: while the text still holds it, the field has not been
        // written to.
        screen->findChild<QLineEdit*>("latitudeField")->setText("-6,9147");
        screen->findChild<QLineEdit*>("longitudeField")->setText("107.6098");
        auto* pick = screen->findChild<QPushButton*>("pickLocationButton");

        QTest::mouseClick(pick, Qt::LeftButton);
        // The picker is the third page, on top of the form, which is why going back to depth 2
        // below means that it has closed.
        QVERIFY(settle([this] { return qobject_cast<LocationPickerScreen*>(host->nav->top()); }));
        host->nav->pop(); // the back arrow: no point
        QVERIFY(settle([this] { return host->nav->depth() == 2; }));
        QCOMPARE(field(screen, "latitudeField"), QStringLiteral("-6,9147"));

        QTest::mouseClick(pick, Qt::LeftButton);
        QVERIFY(settle([this] { return qobject_cast<LocationPickerScreen*>(host->nav->top()); }));
        auto* picker = qobject_cast<LocationPickerScreen*>(host->nav->top());
        QCOMPARE(picker->selectedLocation(), (LatLng{-6.9147, 107.6098}));
        QTest::mouseClick(picker->findChild<QPushButton*>("confirmLocationButton"), Qt::LeftButton);
        QVERIFY(settle([this] { return host->nav->depth() == 2; }));
        // The page may close before the form has taken the point, so the test waits for the text
        // itself to change.
        QVERIFY(settle([screen] { return field(screen, "latitudeField") != "-6,9147"; }));
        QCOMPARE(parseDecimalText(field(screen, "latitudeField")).value_or(0), -6.9147);
        QCOMPARE(parseDecimalText(field(screen, "longitudeField")).value_or(0), 107.6098);
    }

    void emailBadge_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("badge");
        QTest::newRow("no e-mail") << "" << false << "";
        QTest::newRow("verified") << "a@b.test" << true << "Email Terverifikasi";
        QTest::newRow("unverified") << "a@b.test" << false << "Email Belum Terverifikasi";
    }
    void emailBadge()
    {
        QFETCH(QString, email);
        QFETCH(bool, verified);
        QFETCH(QString, badge);
        AddEditBranchScreen* screen =
            open(userOf("owner", "retail"), storedBranch(email.isEmpty() ? std::nullopt : std::optional(email), verified));
        auto* text = screen->findChild<QLabel*>("emailBadgeText");
        QCOMPARE(text ? text->text() : QString(), badge);
        // The verify button needs an address that is not yet verified, so it is there in the third
        // row alone.
        QCOMPARE(screen->findChild<QPushButton*>("verifyEmailButton") != nullptr, !badge.isEmpty() && !verified);
    }

    void verifyingTheEmail()
    {
        server->on("POST", "/api/branches/verify-email", StandInAnswer{200, QJsonObject{{"message", "ok"}}});
        AddEditBranchScreen* screen = open(userOf("owner", "retail"), storedBranch());
        auto* enter = screen->findChild<QPushButton*>("verifyEmailButton");

        // Three rounds: confirming an empty code, cancelling with a code typed, and confirming
        // with Return. Only the last may send; the check for an empty request list stands after
        // the first two and covers them both.
        QTest::mouseClick(enter, Qt::LeftButton);
        QDialog* dialog = modalDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Verifikasi Email"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("confirmButton"), Qt::LeftButton); // empty code
        QVERIFY(settle([] { return modalDialog() == nullptr; }));

        QTest::mouseClick(enter, Qt::LeftButton);
        dialog = modalDialog();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit*>("verificationCodeField"), "482913");
        QTest::mouseClick(dialog->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
        QVERIFY(server->requestsTo("POST", "/api/branches/verify-email").isEmpty());

        QTest::mouseClick(enter, Qt::LeftButton);
        dialog = modalDialog();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit*>("verificationCodeField"), "482913");
        QTest::keyClick(dialog->findChild<QLineEdit*>("verificationCodeField"), Qt::Key_Return);
        QVERIFY(settle([this] { return host->snackText() == "Email Terverifikasi"; }));
        QCOMPARE(server->requestsTo("POST", "/api/branches/verify-email").first().jsonObject(),
                 (QJsonObject{{"token", "482913"}}));
        // The badge keeps the state the form opened with.
        QCOMPARE(screen->findChild<QLabel*>("emailBadgeText")->text(), QStringLiteral("Email Belum Terverifikasi"));
    }

    void deleting_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("deletes");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << "cancel" << 0 << false << "";
        QTest::newRow("confirmed") << "ok" << 1 << true << "";
        // Offline the request does not reach the server, so no delete is counted; with 403 it does
        // and one is. Both leave the form open with the reason in the message.
        QTest::newRow("offline") << "offline" << 0 << false
                                 << "Offline delete not supported: Cannot reach the server. Check your internet connection.";
        QTest::newRow("refused") << "403" << 1 << false << "Offline delete not supported: Forbidden";
    }
    void deleting()
    {
        QFETCH(QString, answer);
        QFETCH(int, deletes);
        QFETCH(bool, closed);
        QFETCH(QString, message);
        // The address has to change before the form opens, as makeContainer throws the old host
        // away with its screens.
        if (answer == "offline")
            makeContainer(QStringLiteral("http://127.0.0.1:1/api"));
        server->on("DELETE", "/api/branches/{id}",
                   answer == "403" ? StandInAnswer::error(403, "Forbidden") : StandInAnswer{200, QJsonObject{}});
        AddEditBranchScreen* screen = open(userOf("owner", "food_court"), storedBranch());
        // Closing may destroy the form, so it is looked at through a pointer that becomes null
        // with it.
        QPointer<AddEditBranchScreen> guard(screen);
        auto* remove = screen->findChild<QToolButton*>("deleteButton");
        QCOMPARE(remove->toolTip(), QStringLiteral("Hapus Tenant"));
        QTest::mouseClick(remove, Qt::LeftButton);
        QDialog* dialog = modalDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Hapus Tenant"));
        QVERIFY(dialog->findChild<QLabel*>() != nullptr);
        QTest::mouseClick(dialog->findChild<QPushButton*>(answer == "cancel" ? "cancelButton" : "confirmButton"),
                          Qt::LeftButton);
        // Each outcome has its own sign to wait for: the form closed, the dialog gone after a
        // cancel, or a message shown.
        QVERIFY(settle([&] {
            return closed ? host->nav->depth() == 1 : (message.isEmpty() ? modalDialog() == nullptr : !host->snackText().isEmpty());
        }));
        QCOMPARE(server->requestsTo("DELETE", "/api/branches/4").size(), deletes);
        if (!message.isEmpty()) {
            QCOMPARE(host->snackText(), message);
            QCOMPARE(host->nav->depth(), 2);
            QVERIFY(guard && !guard->isBusy());
        }
    }

    // A delete whose answer is lost after the back office acted: the error is said and the form
    // closes to the list, which is read again, rather than offer a second delete it would refuse.
    void aDeleteWhoseAnswerIsLostClosesTheForm()
    {
        int deletes = 0;
        // Counted in the handler, since the call did arrive although the answer is 504. Unlike the
        // 403 and offline cases in deleting, this error closes the form.
        server->on("DELETE", "/api/branches/{id}", [&deletes](const RecordedRequest&) {
            ++deletes;
            return StandInAnswer::error(504, "Gateway Timeout");
        });
        AddEditBranchScreen* screen = open(userOf("owner", "retail"), storedBranch());
        QTest::mouseClick(screen->findChild<QToolButton*>("deleteButton"), Qt::LeftButton);
        QDialog* dialog = modalDialog();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
        QVERIFY(settle([&] { return host->nav->depth() == 1; }));
        QVERIFY(host->snackText().startsWith(QStringLiteral("Offline delete not supported: ")));
        QCOMPARE(deletes, 1);
    }

    void failedSaveKeepsTheForm()
    {
        server->on("PUT", "/api/branches/{id}", StandInAnswer::error(422, "Name is required"));
        AddEditBranchScreen* screen = open(userOf("owner", "retail"), storedBranch());
        screen->findChild<QLineEdit*>("nameField")->clear();
        QTest::mouseClick(screen->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        // Checked straight after the click, before the test waits for anything: the form is busy
        // from the first moment and its button is off, so a second press cannot start another
        // save.
        QVERIFY(screen->isBusy());
        QVERIFY(!screen->findChild<QPushButton*>("saveButton")->isEnabled());
        QVERIFY(settle([this] { return !host->snackText().isEmpty(); }));
        QCOMPARE(host->snackText(), QStringLiteral("Offline update not supported: Name is required"));
        QCOMPARE(host->nav->depth(), 2);
        QVERIFY(!screen->isBusy());
        QCOMPARE(field(screen, "nameField"), QString());
    }

    // The back office made the branch but its answer was lost (a gateway time-out): the second
    // press goes under the same key, so it makes no second branch; a changed form is a new branch.
    void aNewBranchWhoseAnswerWasLostIsMadeOnce()
    {
        int calls = 0;
        // The first call fails as a gateway would, later ones succeed. The counter is captured by
        // reference and set back to 0 for the second half, so the third request overall fails
        // again.
        server->on("POST", "/api/branches", [&calls](const RecordedRequest&) {
            return ++calls == 1 ? StandInAnswer::error(504, "Gateway Timeout") : StandInAnswer{201, storedBranch().toJson()};
        });
        AddEditBranchScreen* screen = open(userOf("owner", "retail"), std::nullopt);
        screen->findChild<QLineEdit*>("nameField")->setText(QStringLiteral("Cabang Timur"));
        auto* save = screen->findChild<QPushButton*>("saveButton");
        QTest::mouseClick(save, Qt::LeftButton);
        // Both conditions are needed: the message shows that the first answer has been dealt with,
        // and a form no longer busy that the button takes a second press.
        QVERIFY(settle([&] { return !screen->isBusy() && !host->snackText().isEmpty(); }));
        QCOMPARE(host->nav->depth(), 2);
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(settle([&] { return host->nav->depth() == 1; }));
        const QList<RecordedRequest> sent = server->requestsTo("POST", "/api/branches");
        QCOMPARE(sent.size(), 2);
        QVERIFY(!sent.at(0).header("Idempotency-Key").isEmpty());
        // The key stays with the form's unchanged content across presses, which lets the server
        // see the second request as a repeat of the first.
        QCOMPARE(sent.at(1).header("Idempotency-Key"), sent.at(0).header("Idempotency-Key"));

        // A second form, or the same form with another name, is another branch.
        calls = 0;
        AddEditBranchScreen* next = open(userOf("owner", "retail"), std::nullopt);
        next->findChild<QLineEdit*>("nameField")->setText(QStringLiteral("Cabang Timur"));
        QTest::mouseClick(next->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        // The count of three is waited for and not the message, since one from the first form
        // could still be standing there.
        QVERIFY(settle([&] { return !next->isBusy() && server->requestsTo("POST", "/api/branches").size() == 3; }));
        next->findChild<QLineEdit*>("nameField")->setText(QStringLiteral("Cabang Barat"));
        QTest::mouseClick(next->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        QVERIFY(settle([&] { return host->nav->depth() == 1; }));
        const QList<RecordedRequest> all = server->requestsTo("POST", "/api/branches");
        QCOMPARE(all.size(), 4);
        // The third request has the same name as the first but comes from another form; the fourth
        // comes from the same form as the third under another name. Both get a new key.
        QVERIFY(all.at(2).header("Idempotency-Key") != sent.at(0).header("Idempotency-Key"));
        QVERIFY(all.at(3).header("Idempotency-Key") != all.at(2).header("Idempotency-Key"));
    }

    // The service fee is rupiah: dots group thousands ("2.500" is Rp 2.500, not Rp 2,5); the PPN
    // is a percentage read with a decimal comma or point.
    void typedFeesAreReadAsAmountsAndRatesAsDecimals_data()
    {
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("ppn");
        QTest::addColumn<double>("sentFee");
        QTest::addColumn<double>("sentPpn");
        QTest::newRow("grouped fee, comma rate") << "2.500" << "11,5" << 2500.0 << 11.5;
        QTest::newRow("plain fee, point rate") << "2500" << "11.5" << 2500.0 << 11.5;
        QTest::newRow("grouped fee with cents") << "25.000,50" << "12" << 25000.5 << 12.0;
        // A comma followed by three digits is read as grouping in an amount, so 25,000 is 25000
        // and not 25. In the rate field a comma is a decimal one, as 11,5 gives 11.5.
        QTest::newRow("english grouping") << "25,000" << "0" << 25000.0 << 0.0;
    }
    void typedFeesAreReadAsAmountsAndRatesAsDecimals()
    {
        QFETCH(QString, fee);
        QFETCH(QString, ppn);
        QFETCH(double, sentFee);
        QFETCH(double, sentPpn);
        AddEditBranchScreen* screen = open(userOf("owner", "retail"), storedBranch());
        for (const auto& [name, text] : {std::pair{"serviceFeeField", fee}, std::pair{"ppnField", ppn}}) {
            auto* edit = screen->findChild<QLineEdit*>(QString::fromLatin1(name));
            edit->clear();
            QTest::keyClicks(edit, text);
        }
        // The stored fee is switched off and stays so here, yet the typed amount is expected in
        // the body.
        const QJsonObject body = savedBody(screen, "PUT");
        QCOMPARE(body.value("service_fee").toDouble(), sentFee);
        QCOMPARE(body.value("tax_ppn").toDouble(), sentPpn);
    }

    void aRateThatIsNotANumberIsRefused_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::newRow("ppn") << "ppnField";
        QTest::newRow("service fee") << "serviceFeeField";
        QTest::newRow("radius") << "attendanceRadiusField";
    }
    void aRateThatIsNotANumberIsRefused()
    {
        QFETCH(QString, fieldName);
        server->on("PUT", "/api/branches/{id}", StandInAnswer{200, QJsonObject{{"id", 4}, {"name", "Dago"}}});
        AddEditBranchScreen* screen = open(userOf("owner", "retail"), storedBranch());
        auto* serviceFeeSwitch = screen->findChild<QCheckBox*>("serviceFeeSwitch");
        // The fee field is shown when its switch is on, and the stored branch has it off. The PPN
        // switch is already on.
        if (!serviceFeeSwitch->isChecked())
            serviceFeeSwitch->setChecked(true);
        auto* edit = screen->findChild<QLineEdit*>(fieldName);
        QVERIFY(edit && edit->isVisible());
        edit->clear();
        QTest::keyClicks(edit, "sebelas");
        QTest::mouseClick(screen->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        QCoreApplication::processEvents();
        auto* message = screen->findChild<QLabel*>(fieldName + "Message");
        QVERIFY(message && message->isVisible());
        // An amount field says why in the words every amount field uses.
        QCOMPARE(message->text(), fieldName == QLatin1String("serviceFeeField")
                                      ? QStringLiteral("Bukan jumlah: tulis misalnya 25.000 atau 25.000,50")
                                      : QStringLiteral("Masukkan angka, misal 11 atau 11,5"));
        // The message stands under the field.
        QVERIFY(message->mapTo(screen, QPoint(0, 0)).y() >= edit->mapTo(screen, QPoint(0, edit->height())).y());
        // The refused field gets the focus, so the user can type the correction at once.
        QCOMPARE(host->window.focusWidget(), edit);
        QVERIFY(!screen->isBusy());
        QVERIFY(nothingWritten());
        saveScreenshot(host->window, QStringLiteral("branch_form_rate_refused_") + fieldName);

        // Corrected, it saves and the message goes.
        edit->clear();
        QTest::keyClicks(edit, "11,5");
        QTest::mouseClick(screen->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        // The message goes as soon as the save is accepted, before the request has been waited
        // for. The same 11,5 is valid in all three fields, as a rate, an amount and a radius.
        QVERIFY(!message->isVisible());
        QVERIFY(settle([&] { return !server->requestsTo("PUT", "/api/branches/{id}").isEmpty(); }));
    }

    void withoutTokenNothingIsSent()
    {
        AddEditBranchScreen* screen = open(userOf("owner", "retail"), storedBranch());
        // The token is taken away after the form has opened, so it is the save that meets a
        // session without one.
        setState(*container, authTokenProvider, std::optional<QString>());
        QTest::mouseClick(screen->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        QCoreApplication::processEvents();
        // With no answer to wait for, the form must neither stay busy nor close.
        QVERIFY(!screen->isBusy());
        QCOMPARE(host->nav->depth(), 2);
        QVERIFY(nothingWritten());
    }
};

QTEST_MAIN(TestAddEditBranchScreen)
#include "tst_add_edit_branch_screen.moc"
