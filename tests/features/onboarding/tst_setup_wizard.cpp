/*
 * Drives the setup wizard through its real widgets against a local server with scripted answers,
 * then checks the recorded requests, the messages shown and the state left in the container.
 * Answers are registered first, then the container is made, a user signed in and a window opened.
 * Some tests open the wizard directly in that window; others show the main screen and wait for it
 * to open the wizard by itself. Helpers fill in the store step and walk to the last step, where
 * one more press on the forward button starts the writes. Each test gets its own fixture and
 * temporary directory.
 */
#include <QtTest>

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include "core/database/app_database.h"
#include "core/widgets/form_field.h"
#include "features/auth/data/auth_repository.h"
#include "features/dashboard/main_screen_fixture.h"
#include "features/auth/presentation/terms_acceptance_screen.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/onboarding/data/onboarding_provider.h"
#include "features/onboarding/presentation/setup_wizard_screen.h"
#include "features/store/presentation/store_settings_screen.h"
#include "support/demo_back_office.h"
#include "support/till_sizes.h"

namespace {

// Finds the form field by object name and returns the line edit inside it. The name must belong to
// a FormField below the given widget, since the search result is used at once.
QLineEdit* edit(QWidget* wizard, const char* name)
{
    return wizard->findChild<FormField*>(name)->lineEdit();
}

// Matches on the type as well as the name, so the cards and the cash switch are looked up
// separately, as QAbstractButton and QCheckBox. The result is null when nothing matches.
QPushButton* button(QWidget* wizard, const char* name)
{
    return wizard->findChild<QPushButton*>(name);
}

// What a widget receives for a double click: a press and release, then the second press as a
// double-click event, and its release.
void doubleClick(QWidget* target)
{
    QTest::mouseClick(target, Qt::LeftButton);
    QTest::mouseDClick(target, Qt::LeftButton);
    QTest::mouseRelease(target, Qt::LeftButton);
}

// One enabled cash method of store 1. The whole array serves as the answer to a list request, and
// its first element as the answer to a create request.
QJsonArray cashOnly()
{
    return QJsonArray{QJsonObject{{"id", 1}, {"store_id", 1}, {"name", "Cash"}, {"type", "cash"}, {"is_enabled", true}}};
}

// "METHOD /path" of each request, in order, leaving out the ones of no interest.
QStringList sequence(const QList<RecordedRequest>& requests, const QStringList& of)
{
    // Order and repeats are kept, so comparing the result with an expected list also catches a
    // step sent twice or too early, which a count per path would miss.
    QStringList out;
    for (const auto& r : requests) {
        const QString entry = r.method + QLatin1Char(' ') + r.path;
        if (of.contains(entry))
            out << entry;
    }
    return out;
}

// Used both as the filter for sequence() and, for a run that writes everything, as the expected
// order. Runs that skip or stop at a step compare with a shorter list but still filter by this
// one, so an unwanted later call shows up.
const QStringList kSetupCalls{"PUT /api/store", "POST /api/payment-methods", "POST /api/categories",
                              "POST /api/products", "GET /api/auth/me"};

} // namespace

// The test slots share the fixture and the directory, which init() and cleanup() replace around
// every test function and every data row. No state therefore passes from one row to the next.
class TestSetupWizard : public QObject {
    Q_OBJECT

    std::unique_ptr<MainScreenFixture> f;
    // Holds the SQLite file that withDatabase() names. It has to exist before a container is made
    // from those overrides, and to outlast the database opened in it.
    std::unique_ptr<QTemporaryDir> dir;

    // Replaces the database provider with one on a file in this test's directory. The lambda
    // copies the path, because it may run long after this function has returned.
    std::vector<Override> withDatabase()
    {
        const QString path = dir->filePath(QStringLiteral("db.sqlite"));
        std::vector<Override> o;
        o.push_back(databaseProvider.overrideWith([path](Ref&) { return std::make_shared<AppDatabase>(path); }));
        return o;
    }

    // Opens the wizard without a main screen around it. Nothing else is there to ask for payment
    // methods or to open a second wizard, so tests using this helper can expect an empty request
    // list until the finish is pressed.
    SetupWizardScreen* openWizard(const User& user)
    {
        // The container comes first because signIn() and the wizard both work on it, and the user
        // must be signed in before the wizard is built, as the wizard fills its fields from that
        // user.
        f->makeContainer(withDatabase());
        f->signIn(user);
        f->makeWindow(1000, 700);
        f->window->show();
        auto* wizard = new SetupWizardScreen(*f->container, f->window.get());
        wizard->show();
        return wizard;
    }

    // Step 0 to 2 with the given texts; stops on the last step.
    // The main screen of a signed-in owner, over the local database.
    DashboardScreen* mainScreenOf(const User& owner)
    {
        // The same order as in openWizard(): container, user, window. The main screen decides by
        // itself whether to open the wizard, so the server's answers must be registered before
        // this call.
        f->makeContainer(withDatabase());
        f->signIn(owner);
        f->makeWindow(1280, 720);
        return f->showHome(new DashboardScreen(*f->container));
    }
    // The wizard the main screen opens, walked to its last step; null when none opened.
    SetupWizardScreen* walkedWizardOf(DashboardScreen* screen)
    {
        // Assigned inside the wait below, so that the pointer returned is the very widget that was
        // seen to be visible.
        SetupWizardScreen* wizard = nullptr;
        // The main screen opens the wizard only after an asynchronous check, so the event loop has
        // to run here. Existing is not enough: the wizard must also be visible before its buttons
        // are pressed.
        if (!QTest::qWaitFor([&] { return (wizard = screen->findChild<SetupWizardScreen*>()) && wizard->isVisible(); }))
            return nullptr;
        // A comparison that fails inside walk() marks the test as failed but returns from walk()
        // alone, so the wizard is still handed back and the caller goes on.
        walk(wizard, QStringLiteral("Toko Uji"), QStringLiteral("Jl. Merdeka 1"));
        return wizard;
    }

    // Expects the wizard on step 0. It overwrites the name and address and leaves the other fields
    // as they are. Both texts must be more than blanks, or the first press stays on step 0 and the
    // comparison after it fails. The payments step is passed with its settings untouched.
    void walk(SetupWizardScreen* wizard, const QString& name, const QString& address)
    {
        edit(wizard, "wizardStoreName")->setText(name);
        edit(wizard, "wizardStoreAddress")->setText(address);
        button(wizard, "wizardForward")->click();
        QCOMPARE(wizard->currentStep(), 1);
        button(wizard, "wizardForward")->click();
        QCOMPARE(wizard->currentStep(), 2);
    }

    // Looks up the messenger from the forward button, so it reads the message bar that serves the
    // wizard's own content. The wizard must still exist; messages that outlive it are read from
    // the fixture's messenger instead.
    QString snackText(SetupWizardScreen* wizard)
    {
        auto* messenger = ScaffoldMessenger::of(wizard->findChild<QPushButton*>("wizardForward"));
        return messenger ? messenger->currentText() : QString();
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainScreenFixture>();
        dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        // The fixture goes first, taking the container with it, so the database is let go before
        // its directory is deleted. In the other order the file could still be open while
        // QTemporaryDir removes it.
        f.reset();
        dir.reset();
    }

    // The last column counts the requests for payment methods. Zero means the answer came from the
    // user alone: another role, a missing store, an empty address or a missing token settles it
    // without asking the server. One means the method list had to decide.
    void whenTheWizardIsNeeded_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("hasStore");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("methods");  // "[]", "cash", "down", "down+cached[]"
        QTest::addColumn<bool>("needed");
        QTest::addColumn<int>("requests");
        QTest::newRow("manager without address") << "manager" << true << "" << true << "[]" << false << 0;
        QTest::newRow("cashier, no store") << "cashier" << false << "" << true << "[]" << false << 0;
        QTest::newRow("owner, no store") << "owner" << false << "" << true << "cash" << true << 0;
        // The empty address settles the question before the list is needed, so the server being
        // down makes no difference and no request goes out.
        QTest::newRow("owner, empty address, offline") << "owner" << true << "" << true << "down" << true << 0;
        QTest::newRow("owner, address, no token") << "owner" << true << "Jl. A" << false << "[]" << false << 0;
        QTest::newRow("owner, no payment method") << "owner" << true << "Jl. A" << true << "[]" << true << 1;
        QTest::newRow("owner, has cash") << "owner" << true << "Jl. A" << true << "cash" << false << 1;
        // With no list from the server and none stored there is no proof that methods are missing,
        // so the wizard is not asked for. The next row differs only in having a stored empty list,
        // which does count as proof.
        QTest::newRow("owner, server down, nothing stored") << "owner" << true << "Jl. A" << true << "down" << false << 1;
        QTest::newRow("owner, server down, stored empty list")
            << "owner" << true << "Jl. A" << true << "down+cached[]" << true << 1;
    }
    void whenTheWizardIsNeeded()
    {
        QFETCH(QString, role);
        QFETCH(bool, hasStore);
        QFETCH(QString, address);
        QFETCH(bool, token);
        QFETCH(QString, methods);
        QFETCH(bool, needed);
        QFETCH(int, requests);
        // Three answers cover the four values of the column: both "down" variants get the 503 and
        // differ only in what is stored locally.
        if (methods == QLatin1String("cash"))
            f->server->on("GET", "/api/payment-methods", StandInAnswer{200, cashOnly()});
        else if (methods == QLatin1String("[]"))
            f->server->on("GET", "/api/payment-methods", StandInAnswer{200, QJsonArray()});
        else
            f->server->on("GET", "/api/payment-methods", StandInAnswer::error(503, "Down"));
        // The list is stored together with the id of the store it belongs to. Both entries are
        // written before the provider is read, since that read is where they are used.
        if (methods == QLatin1String("down+cached[]")) {
            // The copy of the signed-in user's store (store 1).
            f->prefs->setValue(QStringLiteral("cached_payment_methods"), QStringLiteral("[]"));
            f->prefs->setValue(QStringLiteral("cached_payment_methods_store_id"), 1);
        }
        f->makeContainer();
        // Each row sets only the store and address; the other options keep their defaults.
        TestUserOptions o;
        o.hasStore = hasStore;
        o.storeAddress = address;
        // signIn() gives a complete session. Without a token only the user is put in place, which
        // leaves a known owner who cannot call the server.
        if (token)
            f->signIn(testUser(role, o));
        else
            setState(*f->container, currentUserProvider, std::optional<User>(testUser(role, o)));
        // Runs the event loop until the provider's coroutine is done, so the request and its
        // answer are both over when the counts are checked.
        const auto value = QCoro::waitFor(readFuture(*f->container, needsOnboardingProvider));
        // A failed check and an answer of "not needed" are different results. The row with the
        // server down and nothing stored must end in the second, not in an error.
        QVERIFY(value.hasValue());
        QCOMPARE(value.value(), needed);
        QCOMPARE(f->server->requestsTo("GET", "/api/payment-methods").size(), requests);
    }

    // The owner of a store without address signs in: the main screen opens the wizard, which
    // writes the store, a cash method, a category and a product, then refreshes the profile.
    void ownerWithoutAddressFinishesTheWizard()
    {
        DemoBackOffice* demo = f->server->enableDemoData();
        QJsonObject store = demo->store();
        // A default QJsonValue is JSON null, so the store has an address key with no value.
        store.insert("address", QJsonValue());
        demo->setStore(store);
        // Emptying the demo list makes the wizard see a store without any method, so it has a
        // reason to create the cash one.
        demo->state(QStringLiteral("payment_methods")).insert(QStringLiteral("items"), QJsonArray());
        demo->state(QStringLiteral("payment_methods")).insert(QStringLiteral("next_id"), 1);

        f->makeContainer(withDatabase());
        // Logs in through a client of its own, so that the user and the token both come from the
        // demo server and the wizard's later calls carry a token which that server issued.
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        QJsonObject credentials{{"username", "owner"}, {"password", "owner123"}};
        const HttpResult login = QCoro::waitFor(client.post(QStringLiteral("/auth/login"), QJsonValue(credentials)));
        QVERIFY(login);
        const auto owner = User::fromJson(login->data.toObject().value("user").toObject());
        QVERIFY(owner);
        f->signIn(*owner, login->data.toObject().value("token").toString());
        f->makeWindow(1280, 720);
        auto* screen = f->showHome(new DashboardScreen(*f->container));

        SetupWizardScreen* wizard = nullptr;
        // The assignment sits inside the retried condition, so each attempt searches again until
        // the main screen has opened the wizard.
        QTRY_VERIFY((wizard = screen->findChild<SetupWizardScreen*>()) && wizard->isVisible());
        // Filled from the signed-in user: the store's name, the branch's address and phone.
        QCOMPARE(edit(wizard, "wizardStoreName")->text(), QStringLiteral("Toko Demo"));
        QCOMPARE(edit(wizard, "wizardPhone")->text(), QStringLiteral("021-555-0100"));
        QCOMPARE(wizard->systemType(), QStringLiteral("retail"));
        // Screenshots go to the directory named by the environment variable, or to the working
        // directory when it is not set.
        const QString out = qEnvironmentVariable("QUORVEL_TEST_OUTPUT", QDir::currentPath());
        QDir().mkpath(out);
        wizard->grab().save(out + QStringLiteral("/setup_wizard_store_1280x720.png"));
        walk(wizard, QStringLiteral("Kopi Senja"), QStringLiteral("Jl. Kenanga 5, Bandung"));
        // Typed key by key rather than set, so the texts pass through the same input handling as a
        // user's typing. That matters for the price, whose dot is a thousands separator.
        QTest::keyClicks(edit(wizard, "wizardProductName"), QStringLiteral("Cappuccino"));
        QTest::keyClicks(edit(wizard, "wizardPrice"), QStringLiteral("25.000"));
        QCOMPARE(button(wizard, "wizardForward")->text(), QStringLiteral("Finish Setup"));
        wizard->grab().save(out + QStringLiteral("/setup_wizard_product_1280x720.png"));
        // Becomes null when the wizard is deleted. The wait below accepts a hidden or a deleted
        // wizard without touching a dangling pointer.
        QPointer<SetupWizardScreen> guard(wizard);
        button(wizard, "wizardForward")->click();
        // Checked right after the click, before the event loop runs again: the wizard must be busy
        // and its button disabled at once, so that a second press cannot start the writes twice.
        QVERIFY(wizard->isBusy());
        QVERIFY(!button(wizard, "wizardForward")->isEnabled());
        QTRY_VERIFY(!guard || !guard->isVisible());

        const auto requests = f->server->requests();
        // The list is filter and expectation at once, so each of the five calls must have gone out
        // exactly once and in this order.
        QCOMPARE(sequence(requests, kSetupCalls), kSetupCalls);
        const QJsonObject storeBody = f->server->requestsTo("PUT", "/api/store").first().jsonObject();
        // Compares the whole object, so an extra or missing key fails too. The tax number field
        // left empty is sent as an empty string, not dropped.
        QCOMPARE(storeBody, (QJsonObject{{"name", "Kopi Senja"}, {"address", "Jl. Kenanga 5, Bandung"},
                                         {"npwp", ""}, {"system_type", "retail"}}));
        QCOMPARE(f->server->requestsTo("POST", "/api/payment-methods").first().jsonObject(),
                 (QJsonObject{{"name", "Cash"}, {"type", "cash"}}));
        const QJsonObject category = f->server->requestsTo("POST", "/api/categories").first().jsonObject();
        QCOMPARE(category.value("name").toString(), QStringLiteral("General"));
        QCOMPARE(category.value("description").toString(), QStringLiteral("Default category"));
        const QJsonObject product = f->server->requestsTo("POST", "/api/products").first().jsonObject();
        QCOMPARE(product.value("name").toString(), QStringLiteral("Cappuccino"));
        QCOMPARE(product.value("price").toDouble(), 25000.0);  // "25.000" is twenty-five thousand rupiah
        QCOMPARE(product.value("description").toString(), QStringLiteral("My first product"));
        // The prefix, a run of digits, then exactly four uppercase hexadecimal digits.
        QVERIFY(QRegularExpression(QStringLiteral("^PROD-\\d+-[0-9A-F]{4}$")).match(product.value("sku").toString()).hasMatch());

        // The refreshed profile has an address and the store now has a method: no second wizard.
        QCOMPARE(f->container->read(currentUserProvider)->store()->address(), std::optional<QString>("Jl. Kenanga 5, Bandung"));
        // Asks the same question that opened the wizard, now against the refreshed user and the
        // new method list.
        const auto again = QCoro::waitFor(readFuture(*f->container, needsOnboardingProvider));
        QVERIFY(again.hasValue() && !again.value());
        QCoreApplication::processEvents();
        // A closed wizard may still exist for a moment while its deletion is pending, so a hidden
        // one is accepted as well as none.
        QVERIFY(!screen->findChild<SetupWizardScreen*>() || !screen->findChild<SetupWizardScreen*>()->isVisible());
    }

    // An owner who must first accept the terms gets the wizard once they are accepted.
    void wizardOpensOnceTheTermsAreAccepted()
    {
        f->server->on("POST", "/api/auth/terms", StandInAnswer{200, QJsonObject{{"message", "ok"}}});
        f->makeContainer(withDatabase());
        TestUserOptions o;
        o.acceptedTerms = false;
        // The missing address alone is reason enough for a wizard, so only the terms can be
        // holding it back in the first half of this test.
        o.storeAddress = QString();
        f->signIn(testUser(QStringLiteral("owner"), o));
        f->makeWindow(1280, 720);
        auto* screen = f->showHome(new DashboardScreen(*f->container));
        // Waits until the check has finished. Without this, the missing wizard below could simply
        // mean that the answer had not arrived yet.
        QVERIFY(QCoro::waitFor(readFuture(*f->container, needsOnboardingProvider)).hasValue());
        QCoreApplication::processEvents();
        QCOMPARE(screen->view(), DashboardScreen::View::Terms);
        QVERIFY(!screen->findChild<SetupWizardScreen*>());

        auto* terms = screen->findChild<TermsAcceptanceScreen*>();
        QVERIFY(terms);
        terms->findChild<QCheckBox*>()->setChecked(true);
        terms->findChild<QPushButton*>("acceptTermsButton")->click();
        QTRY_COMPARE(screen->view(), DashboardScreen::View::Main);
        SetupWizardScreen* wizard = nullptr;
        QTRY_VERIFY((wizard = screen->findChild<SetupWizardScreen*>()) && wizard->isVisible());
        // One acceptance is sent, although the main screen changes its view and opens the wizard
        // in the same run.
        QCOMPARE(f->server->requestsTo("POST", "/api/auth/terms").size(), 1);
    }

    // Each finishing step that fails is told on the main screen's message bar, which stays after
    // the wizard has closed.
    void finishingStepFailuresShowOnTheMainScreen_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("message");
        // All rows share one server text and differ in the words put before it. The category row
        // has a second prefix, "Create failed:", between the wizard's words and the server's.
        QTest::newRow("payment method") << "POST /api/payment-methods" << "Failed to create payment method: Method limit reached";
        QTest::newRow("category") << "POST /api/categories" << "Failed to create category: Create failed: Method limit reached";
        QTest::newRow("product") << "POST /api/products" << "Failed to create product: Method limit reached";
    }
    void finishingStepFailuresShowOnTheMainScreen()
    {
        QFETCH(QString, failing);
        QFETCH(QString, message);
        const User owner = testUser(QStringLiteral("owner"));
        // An empty list makes the wizard send its create request for the cash method; with a
        // method already there, the first row would have no request to fail.
        f->server->on("GET", "/api/payment-methods", StandInAnswer{200, QJsonArray()});
        f->server->on("PUT", "/api/store", StandInAnswer{200, owner.store()->toJson()});
        f->server->on("GET", "/api/auth/me", StandInAnswer{200, owner.toJson()});
        f->server->on("POST", "/api/payment-methods", StandInAnswer{201, cashOnly().first()});
        f->server->on("POST", "/api/categories", StandInAnswer{201, QJsonObject{{"id", 3}, {"store_id", 1}, {"name", "General"}}});
        // Echoes the product that was sent, with an id and a store added, so the answer always
        // fits the request.
        f->server->on("POST", "/api/products", [](const RecordedRequest& r) {
            QJsonObject p = r.jsonObject();
            p.insert("id", 8);
            p.insert("store_id", 1);
            return StandInAnswer{201, p};
        });
        // Registered after the successful answers so that it takes the place of one of them. The
        // row's text is split at the space: "POST /api/products" gives the method "POST" and the
        // path "/api/products".
        f->server->on(failing.section(' ', 0, 0).toLatin1(), failing.section(' ', 1).toLatin1(),
                      StandInAnswer::error(422, "Method limit reached"));
        auto* wizard = openWizard(owner);
        QPointer<SetupWizardScreen> guard(wizard);
        walk(wizard, QStringLiteral("Toko Uji"), QStringLiteral("Jl. Merdeka 1"));
        // A product name is needed for the category and product requests to go out at all, which
        // the last two rows depend on.
        edit(wizard, "wizardProductName")->setText(QStringLiteral("Teh"));
        button(wizard, "wizardForward")->click();
        // Unlike a failed store update, a failure in these later steps does not keep the wizard
        // open.
        QTRY_VERIFY(!guard || !guard->isVisible());
        // Read from the fixture's messenger, because the wizard that snackText() would need may
        // already be deleted.
        QCOMPARE(f->messenger->currentText(), message);
        QCOMPARE(f->messenger->currentSnackBar()->kind(), SnackBarKind::Error);
    }

    // A second run of the wizard for a store that has its cash method adds no second one, and
    // the store settings page under the wizard shows what the wizard wrote.
    void wizardKeepsOneCashMethodAndTheSettingsPageFresh()
    {
        DemoBackOffice* demo = f->server->enableDemoData();
        QJsonObject store = demo->store();
        // Only the address is cleared. The demo store keeps its payment methods, which is what
        // makes this a second run.
        store.insert("address", QJsonValue());
        demo->setStore(store);

        f->makeContainer(withDatabase());
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        QJsonObject credentials{{"username", "owner"}, {"password", "owner123"}};
        const HttpResult login = QCoro::waitFor(client.post(QStringLiteral("/auth/login"), QJsonValue(credentials)));
        QVERIFY(login);
        const auto owner = User::fromJson(login->data.toObject().value("user").toObject());
        QVERIFY(owner);
        f->signIn(*owner, login->data.toObject().value("token").toString());
        f->makeWindow(1280, 720);
        auto* screen = f->showHome(new DashboardScreen(*f->container));
        auto* settings = new StoreSettingsScreen(*f->container);
        // Pushed before the wait for the wizard, so the page is already open with the old values
        // when the wizard writes the store.
        f->navigator->push(settings);
        auto* address = settings->findChild<QPlainTextEdit*>();
        QVERIFY(address);
        // The starting point for the later comparison: the page opened with no address, so a
        // filled field can only come from the wizard's run.
        QCOMPARE(address->toPlainText(), QString());

        SetupWizardScreen* wizard = nullptr;
        QTRY_VERIFY((wizard = screen->findChild<SetupWizardScreen*>()) && wizard->isVisible());
        QPointer<SetupWizardScreen> guard(wizard);
        walk(wizard, QStringLiteral("Toko Demo"), QStringLiteral("Jl. Kenanga 5, Bandung"));
        button(wizard, "wizardForward")->click();
        QTRY_VERIFY(!guard || !guard->isVisible());

        // These two lines belong together: no method was created, and the list was asked for, so
        // the decision had the server's list to rest on.
        QVERIFY(f->server->requestsTo("POST", "/api/payment-methods").isEmpty());
        QVERIFY(!f->server->requestsTo("GET", "/api/payment-methods").isEmpty());
        // The page was open the whole time and is not reopened here, so it must have taken over
        // the saved store by itself.
        QCOMPARE(address->toPlainText(), QStringLiteral("Jl. Kenanga 5, Bandung"));
        // Saving the page now sends the new address, and no wizard comes back.
        settings->findChild<QToolButton*>("saveButton")->click();
        // The first update is the wizard's, the second is the page's. The last one is checked
        // below, because a page still holding its old values would wipe the address again.
        QTRY_COMPARE(f->server->requestsTo("PUT", "/api/store").size(), 2);
        QCOMPARE(f->server->requestsTo("PUT", "/api/store").last().jsonObject().value("address").toString(),
                 QStringLiteral("Jl. Kenanga 5, Bandung"));
        // Lets the save finish first, since the user changes with it and that could trigger
        // another check for the wizard.
        QTRY_VERIFY(!settings->isBusy());
        QCoreApplication::processEvents();
        QVERIFY(!screen->findChild<SetupWizardScreen*>() || !screen->findChild<SetupWizardScreen*>()->isVisible());
    }

    void storeStepNeedsNameAndAddress_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        // Both rows use blanks instead of empty texts, so they also prove that spaces do not count
        // as input.
        QTest::newRow("blank name") << "   " << "Jl. A" << "Please enter your store name";
        QTest::newRow("blank address") << "Toko" << " " << "Please enter your store address for receipts";
    }
    void storeStepNeedsNameAndAddress()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, message);
        auto* wizard = openWizard(testUser(QStringLiteral("owner")));
        edit(wizard, "wizardStoreName")->setText(name);
        edit(wizard, "wizardStoreAddress")->setText(address);
        // The first step has nothing to go back to, so the back button is hidden there.
        QVERIFY(!button(wizard, "wizardBack")->isVisible());
        button(wizard, "wizardForward")->click();
        QCOMPARE(wizard->currentStep(), 0);
        QCOMPARE(snackText(wizard), message);
        // A refused step leaves no trace on the server; nothing is written before the final press.
        QVERIFY(f->server->requests().isEmpty());
    }

    // The shared helper supplies the rows; the test reads their size from the column "size".
    void longTextsAndBackAndForthAtTheTill_data() { addTillSizeRows(); }
    // Long texts (many words, or one long word) at the till sizes: no step scrolls sideways and
    // the footer's buttons stay in view; going back and forth twice keeps every typed value, and
    // the finish sends them whole.
    void longTextsAndBackAndForthAtTheTill()
    {
        QFETCH(QSize, size);
        // The first text can wrap at its spaces, the second offers no place to break. Together
        // they cover both ways in which a long text can push a layout wider.
        const QString words = QStringLiteral("Toko Sembako dan Kelontong Sumber Rejeki Makmur Jaya Abadi Cabang Pasar Minggu");
        const QString oneWord = QStringLiteral("JLRAYAPASARMINGGUKAVLINGTIGAPULUHDUADEKATSTASIUNKERETAAPIJAKARTASELATAN");
        const User owner = testUser(QStringLiteral("owner"));
        f->server->on("PUT", "/api/store", StandInAnswer{200, owner.store()->toJson()});
        f->server->on("GET", "/api/payment-methods", StandInAnswer{200, cashOnly()});
        f->server->on("POST", "/api/categories", StandInAnswer{201, QJsonObject{{"id", 3}, {"store_id", 1}, {"name", "General"}}});
        f->server->on("GET", "/api/auth/me", StandInAnswer{200, owner.toJson()});
        auto* wizard = openWizard(owner);
        wizard->resize(size);
        // Geometry is only worth checking once the window is on screen with its new size.
        QVERIFY(QTest::qWaitForWindowExposed(wizard));
        edit(wizard, "wizardStoreName")->setText(words);
        edit(wizard, "wizardStoreAddress")->setText(oneWord);
        edit(wizard, "wizardNpwp")->setText(QStringLiteral("01.234.567.8-901.234"));
        // Takes the step's name as the failure message. A failed check returns from the lambda,
        // not from the test, but the failure is still recorded.
        const auto check = [&](const char* step) {
            QCoreApplication::processEvents();
            for (QScrollArea* scroll : wizard->findChildren<QScrollArea*>()) {
                // Scroll areas of steps not on display are skipped; each one is measured when its
                // own step is shown.
                if (!scroll->isVisible())
                    continue;
                QVERIFY2(!scroll->horizontalScrollBar()->isVisible(), step);
                // Checked besides the scroll bar, because content can be wider than the viewport
                // while no bar is shown.
                QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(), step);
            }
            for (const char* name : {"wizardForward", "wizardBack"}) {
                QPushButton* b = button(wizard, name);
                // The back button is hidden on the store step, so it has no position to check
                // there. For a visible button the corner is mapped into the wizard's coordinates,
                // and the whole rectangle must lie inside.
                if (b->isVisible())
                    QVERIFY2(wizard->rect().contains(QRect(b->mapTo(wizard, QPoint(0, 0)), b->size())), step);
            }
        };
        // The product is typed in the first round only. The second round reads the same fields,
        // which shows that leaving the step and coming back kept them.
        for (int round = 0; round < 2; ++round) {
            check("store");
            button(wizard, "wizardForward")->click();
            QCOMPARE(wizard->currentStep(), 1);
            check("payments");
            button(wizard, "wizardForward")->click();
            QCOMPARE(wizard->currentStep(), 2);
            if (round == 0) {
                edit(wizard, "wizardProductName")->setText(words);
                // Typed without a separator; the field groups the digits itself, so 12500 reads as
                // 12.500 below.
                QTest::keyClicks(edit(wizard, "wizardPrice"), QStringLiteral("12500"));
            }
            check("product");
            QCOMPARE(edit(wizard, "wizardProductName")->text(), words);
            QCOMPARE(edit(wizard, "wizardPrice")->text(), QStringLiteral("12.500"));
            button(wizard, "wizardBack")->click();
            button(wizard, "wizardBack")->click();
            QCOMPARE(wizard->currentStep(), 0);
            QCOMPARE(edit(wizard, "wizardStoreName")->text(), words);
            QCOMPARE(edit(wizard, "wizardStoreAddress")->text(), oneWord);
        }
        walk(wizard, words, oneWord);
        button(wizard, "wizardForward")->click();
        // The product is the last create request, so once it has arrived the store update is on
        // record too.
        QTRY_COMPARE(f->server->requestsTo("POST", "/api/products").size(), 1);
        const QJsonObject store = f->server->requestsTo("PUT", "/api/store").first().jsonObject();
        QCOMPARE(store.value("name").toString(), words);
        QCOMPARE(store.value("address").toString(), oneWord);
        const QJsonObject product = f->server->requestsTo("POST", "/api/products").first().jsonObject();
        QCOMPARE(product.value("name").toString(), words);
        // The grouping dot is for display: 12.500 in the field goes out as 12500, not as twelve
        // and a half.
        QCOMPARE(product.value("price").toDouble(), 12500.0);
    }

    // A double click on "Continue" is one press: it moves one step, and on the payments step it
    // does not run on into "Finish Setup" before the product step was seen.
    void aDoubleClickMovesOneStep()
    {
        auto* wizard = openWizard(testUser(QStringLiteral("owner")));
        // The mouse events below are aimed at a real position on the button, so the window has to
        // be shown first.
        QVERIFY(QTest::qWaitForWindowExposed(wizard));
        edit(wizard, "wizardStoreName")->setText(QStringLiteral("Toko"));
        edit(wizard, "wizardStoreAddress")->setText(QStringLiteral("Jl. A"));
        doubleClick(button(wizard, "wizardForward"));
        QCOMPARE(wizard->currentStep(), 1);
        doubleClick(button(wizard, "wizardForward"));
        QCOMPARE(wizard->currentStep(), 2);
        // The forward button finishes the setup on this step, so a second press passed on from the
        // double click would show as a busy wizard or as a request.
        QVERIFY(!wizard->isBusy());
        QVERIFY(wizard->isVisible());
        QVERIFY(f->server->requests().isEmpty());
    }

    // Signed out while the store step was on its way, and someone else signed in: the wizard's
    // remaining steps must not go out under the next user's session.
    void stepsStopWhenTheSessionEnds()
    {
        const User owner = testUser(QStringLiteral("owner"));
        // With no method and a product name typed below, every remaining step would have something
        // to send, so their absence later means that they were stopped.
        f->server->on("GET", "/api/payment-methods", StandInAnswer{200, QJsonArray()});
        // The answer is kept back until releaseHeld(), which leaves time to change the session
        // while the store update is still waiting.
        f->server->on("PUT", "/api/store", StandInAnswer::held(StandInAnswer{200, owner.store()->toJson()}));
        f->server->on("POST", "/api/payment-methods", StandInAnswer{201, cashOnly().first()});
        f->server->on("POST", "/api/categories", StandInAnswer{201, QJsonObject{{"id", 3}, {"store_id", 1}, {"name", "General"}}});
        f->server->on("GET", "/api/auth/me", StandInAnswer{200, owner.toJson()});
        auto* wizard = openWizard(owner);
        QPointer<SetupWizardScreen> guard(wizard);
        walk(wizard, QStringLiteral("Toko Uji"), QStringLiteral("Jl. Merdeka 1"));
        edit(wizard, "wizardProductName")->setText(QStringLiteral("Teh"));
        button(wizard, "wizardForward")->click();
        // Makes sure the update has reached the server; signing out earlier would test a wizard
        // that had not begun to write.
        QTRY_COMPARE(f->server->heldCount(), 1);
        QCoro::waitFor(f->container->read(authRepositoryProvider)->logout());
        // A new token is put in place before the answer is released. Checking merely that some
        // token exists would not be enough to stop the remaining steps.
        setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("next-user")));
        f->server->releaseHeld();
        // Closed either way: by the ended session, or (wrongly) once every step went out.
        QTRY_VERIFY(!guard || !guard->isVisible());
        // Any request made by the logout itself is dropped by the filter, so only the setup's own
        // calls are compared.
        QCOMPARE(sequence(f->server->requests(), kSetupCalls), QStringList{"PUT /api/store"});
    }

    // The store update comes first and the rest depends on it. When it fails, nothing more is sent
    // and the wizard stays on its last step with the button enabled, ready for another try.
    void failedStoreUpdateKeepsTheWizardOpen()
    {
        f->server->on("PUT", "/api/store", StandInAnswer::error(500, "Store locked"));
        auto* wizard = openWizard(testUser(QStringLiteral("owner")));
        walk(wizard, QStringLiteral("Toko"), QStringLiteral("Jl. A"));
        edit(wizard, "wizardProductName")->setText(QStringLiteral("Teh"));
        button(wizard, "wizardForward")->click();
        QTRY_VERIFY(!wizard->isBusy());
        // The wizard is still there, so the message is read from its own messenger, unlike the
        // failures that come after the store step.
        QCOMPARE(snackText(wizard), QStringLiteral("Failed to update store: Store locked"));
        QVERIFY(wizard->isVisible());
        QCOMPARE(wizard->currentStep(), 2);
        QVERIFY(button(wizard, "wizardForward")->isEnabled());
        QCOMPARE(sequence(f->server->requests(), kSetupCalls), QStringList{"PUT /api/store"});
    }

    // Cash off and no product: only the store and the profile are written; with no payment
    // method the main screen opens a new wizard once the first has closed.
    void withoutCashTheWizardComesBack()
    {
        const User owner = testUser(QStringLiteral("owner"));
        // The list stays empty throughout, which opens the first wizard and is still true after it
        // closes.
        f->server->on("GET", "/api/payment-methods", StandInAnswer{200, QJsonArray()});
        f->server->on("PUT", "/api/store", StandInAnswer{200, owner.store()->toJson()});
        f->server->on("GET", "/api/auth/me", StandInAnswer{200, owner.toJson()});
        DashboardScreen* screen = mainScreenOf(owner);
        SetupWizardScreen* first = walkedWizardOf(screen);
        QVERIFY(first);
        QPointer<SetupWizardScreen> guard(first);
        first->findChild<QCheckBox*>("wizardCashSwitch")->setChecked(false);
        button(first, "wizardForward")->click();
        // Waits for the deletion itself, not just for hiding, so the wizard found below cannot be
        // the first one.
        QTRY_VERIFY(!guard);
        QCOMPARE(sequence(f->server->requests(), kSetupCalls), (QStringList{"PUT /api/store", "GET /api/auth/me"}));
        SetupWizardScreen* second = nullptr;
        QTRY_VERIFY((second = screen->findChild<SetupWizardScreen*>()) && second->isVisible());
        // The new wizard starts from the beginning and does not resume where the first one ended.
        QCOMPARE(second->currentStep(), 0);
    }

    // The back office makes the cash method, then cannot be reached when the main screen asks
    // again: the till's stored list has the new method, so no second wizard (and no second "Cash").
    void cashMadeThenBackOfficeOutOpensNoSecondWizard()
    {
        const User owner = testUser(QStringLiteral("owner"));
        // Shared by the two handlers below: the create request clears it, and from then on every
        // list request fails with 503.
        bool reachable = true;
        f->server->on("GET", "/api/payment-methods", [&](const RecordedRequest&) {
            return reachable ? StandInAnswer{200, QJsonArray()} : StandInAnswer::error(503, "Down");
        });
        f->server->on("PUT", "/api/store", StandInAnswer{200, owner.store()->toJson()});
        f->server->on("GET", "/api/auth/me", StandInAnswer{200, owner.toJson()});
        f->server->on("POST", "/api/payment-methods", [&](const RecordedRequest&) {
            reachable = false;
            return StandInAnswer{201, cashOnly().first()};
        });
        DashboardScreen* screen = mainScreenOf(owner);
        SetupWizardScreen* first = walkedWizardOf(screen);
        QVERIFY(first);
        QPointer<SetupWizardScreen> guard(first);
        button(first, "wizardForward")->click();
        QTRY_VERIFY(!guard);
        const auto again = QCoro::waitFor(readFuture(*f->container, needsOnboardingProvider));
        QVERIFY(again.hasValue());
        // The stored list decides here. Had it still been the empty one from before, the answer
        // would be true, as in the row "owner, server down, stored empty list".
        QVERIFY(!again.value());
        QCoreApplication::processEvents();
        QVERIFY(!screen->findChild<SetupWizardScreen*>());
        QCOMPARE(f->server->requestsTo("POST", "/api/payment-methods").size(), 1);
    }

    // The back office takes the store and the cash method, then the profile cannot be read again:
    // the till keeps the saved store (its address and the food court type), and the finished
    // setup is not asked again.
    void profileDownAfterTheSetupOpensNoSecondWizard()
    {
        TestUserOptions o;
        o.storeAddress = QString();
        const User owner = testUser(QStringLiteral("owner"), o);
        // Set by the create request and read by the list request, so the server's list changes the
        // way a real one would.
        bool cashMade = false;
        f->server->on("GET", "/api/payment-methods", [&](const RecordedRequest&) {
            return StandInAnswer{200, cashMade ? cashOnly() : QJsonArray()};
        });
        f->server->on("POST", "/api/payment-methods", [&](const RecordedRequest&) {
            cashMade = true;
            return StandInAnswer{201, cashOnly().first()};
        });
        f->server->on("PUT", "/api/store", [&](const RecordedRequest& request) {
            // Lays the sent fields over the owner's store and returns the result, so the answer
            // carries the new address and system type. The till can learn them from here, as the
            // profile request below fails.
            QJsonObject store = owner.store()->toJson();
            const QJsonObject sent = request.jsonObject();
            for (auto it = sent.begin(); it != sent.end(); ++it)
                store.insert(it.key(), it.value());
            return StandInAnswer{200, store};
        });
        f->server->on("GET", "/api/auth/me", StandInAnswer::error(504, "Gateway Timeout"));
        DashboardScreen* screen = mainScreenOf(owner);
        SetupWizardScreen* first = walkedWizardOf(screen);
        QVERIFY(first);
        QPointer<SetupWizardScreen> guard(first);
        // The helper ends on step 2, so two presses lead back to the store step, where the cards
        // are.
        button(first, "wizardBack")->click();
        button(first, "wizardBack")->click();
        first->findChild<QAbstractButton*>("wizardFoodcourtCard")->click();
        // The first two presses lead from step 0 to step 2, the third one finishes.
        button(first, "wizardForward")->click();
        button(first, "wizardForward")->click();
        button(first, "wizardForward")->click();
        QTRY_VERIFY(!guard);
        // No product name was typed, so neither a category nor a product is sent. The profile
        // request is still tried, and it fails with 504.
        QCOMPARE(sequence(f->server->requests(), kSetupCalls),
                 (QStringList{"PUT /api/store", "POST /api/payment-methods", "GET /api/auth/me"}));
        // Read from the container's state. The profile could not be fetched, so these values must
        // come from the saved store.
        const std::optional<User> user = f->container->read(currentUserProvider);
        QCOMPARE(user->store()->address(), std::optional<QString>(QStringLiteral("Jl. Merdeka 1")));
        QCOMPARE(user->store()->systemType(), QStringLiteral("food_court"));
        const auto again = QCoro::waitFor(readFuture(*f->container, needsOnboardingProvider));
        QVERIFY(again.hasValue());
        QVERIFY(!again.value());
        QCoreApplication::processEvents();
        QVERIFY(!screen->findChild<SetupWizardScreen*>());
    }

    void storeKindOutsideTheCardsIsKept()
    {
        // The refused update keeps the wizard open, which lets the second half of the test go back
        // and pick a card.
        f->server->on("PUT", "/api/store", StandInAnswer::error(500, "stop"));
        TestUserOptions o;
        o.systemType = QStringLiteral("laundry");
        auto* wizard = openWizard(testUser(QStringLiteral("owner"), o));
        auto* retail = wizard->findChild<QAbstractButton*>("wizardRetailCard");
        auto* foodcourt = wizard->findChild<QAbstractButton*>("wizardFoodcourtCard");
        // A type that matches neither card leaves both unchecked, instead of falling back to one
        // of them.
        QVERIFY(!retail->isChecked() && !foodcourt->isChecked());
        walk(wizard, QStringLiteral("Laundry Kilat"), QStringLiteral("Jl. B"));
        button(wizard, "wizardForward")->click();
        QTRY_VERIFY(!wizard->isBusy());
        QCOMPARE(f->server->requestsTo("PUT", "/api/store").first().jsonObject().value("system_type").toString(),
                 QStringLiteral("laundry"));

        // A tapped card replaces it.
        button(wizard, "wizardBack")->click();
        button(wizard, "wizardBack")->click();
        // Choosing a card replaces the kept type, and the wizard then reports the card's value,
        // "food_court".
        foodcourt->click();
        QVERIFY(foodcourt->isChecked() && !retail->isChecked());
        QCOMPARE(wizard->systemType(), QStringLiteral("food_court"));
    }

    void missingTokenIsAnUnexpectedError()
    {
        auto* wizard = openWizard(testUser(QStringLiteral("owner")));
        // The token is removed only after the wizard has opened. Walking the steps still works,
        // because the session is first needed at the final press.
        setState(*f->container, authTokenProvider, std::optional<QString>{});
        walk(wizard, QStringLiteral("Toko"), QStringLiteral("Jl. A"));
        button(wizard, "wizardForward")->click();
        QTRY_VERIFY(!wizard->isBusy());
        // The missing token is caught before anything is sent, so the user sees the general error
        // text and the request list stays empty.
        QCOMPARE(snackText(wizard), QStringLiteral("An unexpected error occurred: No access token"));
        QVERIFY(wizard->isVisible());
        QVERIFY(f->server->requests().isEmpty());
    }

    // The milliseconds of the clock alone would repeat; two SKUs of one instant differ.
    void generatedSkusDoNotRepeat()
    {
        // A set drops duplicates, so 50 entries after 50 calls means that all of them differ.
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i)
            seen.insert(SetupWizardScreen::generateSku());
        QCOMPARE(seen.size(), 50);
        // The digits after the prefix are compared with a fixed value, so the clock behind them
        // must stand still in these tests. The codes above therefore differ by their ending alone.
        QVERIFY(SetupWizardScreen::generateSku().startsWith(QStringLiteral("PROD-1767225600000-")));
    }

    void escapeDoesNotSkipSetup()
    {
        auto* wizard = openWizard(testUser(QStringLiteral("owner")));
        // The key goes to the wizard itself, which must stay visible: the setup cannot be
        // dismissed this way.
        QTest::keyClick(wizard, Qt::Key_Escape);
        QVERIFY(wizard->isVisible());
    }
};

// Supplies main() with an application object and runs the slots. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestSetupWizard)
#include "tst_setup_wizard.moc"
