// The product screens: the view mode behind "POS", the administration list and its filters, the
// editor (offline create with units and tiers, edits that keep what they do not show, the
// manager's branch, refused picture addresses) and their screenshots.

#include <QAbstractButton>
#include <QImage>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "features/product/catalogue_fixture.h"

#include "core/services/network_image_cache.h"
#include "core/widgets/form_field.h"
#include "features/branch/data/branch.h"
#include "features/cart/presentation/pos_product_screen.h"
#include "features/dashboard/main_screen_fixture.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/product/presentation/models/product_list_model.h"
#include "features/product/presentation/product_list_screen.h"
#include "features/product/presentation/screens/add_product_screen.h"
#include "features/product/presentation/screens/product_management_screen.h"
#include "features/product/presentation/widgets/product_card_view.h"
#include "features/product/presentation/widgets/product_filters_widget.h"
#include "features/product/presentation/widgets/unit_variants_editor.h"
#include "features/product/providers/product_filter_providers.h"
#include "features/product/providers/product_sync_provider.h"
#include "features/product/providers/product_view_mode_provider.h"
#include "features/profile/presentation/searchable_dropdown.h"
#include "features/store/settings_test_host.h"
#include "support/till_sizes.h"

namespace {

// Role and user name are the same text. The default branch 2 matches the row that the tests
// insert, and the store id 1 matches their branches and categories; changing one side alone would
// leave the user without local rows.
User userAs(const QString& role, std::optional<qint64> branchId = 2, const QString& systemType = QStringLiteral("retail"))
{
    UserFields f;
    f.id = 9;
    f.username = role;
    f.role = role;
    f.storeId = 1;
    // The id and the embedded branch are set together or not at all, so nullopt gives a user with
    // neither.
    if (branchId) {
        f.branchId = branchId;
        f.branch = Branch(BranchFields{.id = *branchId, .storeId = 1, .name = QStringLiteral("Dago")});
    }
    auth::StoreFields s;
    s.id = 1;
    s.name = QStringLiteral("Toko Maju");
    s.systemType = systemType;
    f.store = auth::Store(s);
    return User(f);
}

// Types as a user does: every key press through the field's own handling.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

// Visibility is judged relative to root, so a widget counts as visible if it would show once root
// is shown. The first match in child order is returned, or null when nothing fits; callers that
// click the result at once rely on a match.
template <class T>
T* findVisible(QWidget* root, const QString& name = QString())
{
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisibleTo(root))
            return w;
    return nullptr;
}

} // namespace

class TestProductScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<CatalogueFixture> f;
    // Owns the window and, through its navigator, the screens. A new host replaces the one before,
    // so pointers to earlier screens must not be used after that.
    std::unique_ptr<SettingsTestHost> host;
    // The directory lasts for the whole run and is deleted with this object.
    QTemporaryDir cacheDir;

    // Being signed in is two separate states, the token and the user, and signing out has to clear
    // both. The states live in the container, so this must be called again after useServer() has
    // put a new container in place.
    void signIn(const User& user)
    {
        setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        setState(*f->container, currentUserProvider, std::optional<User>(user));
    }

    // Lays down products 1 to n with known prices, branches and categories that the tests below
    // count on. A QVERIFY in here ends just this helper, and the calling test goes on with its
    // failure recorded.
    void seedCatalogue(int products = 6)
    {
        QVERIFY(f->exec("INSERT INTO branches (id, store_id, name) VALUES (2, 1, 'Dago')"));
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, branch_id, name) VALUES (4, 1, 2, 'Minuman')"));
        const char* names[] = {"Kopi Susu Gula Aren", "Teh Manis Dingin", "Roti Bakar Coklat Keju Spesial Jumbo",
                               "Air Mineral 600 ml", "Nasi Goreng Kampung", "Es Jeruk Peras"};
        // Price is 5000 + 2500 * i, so product 1 costs 7500 and product 2 costs 10000. Odd ids
        // belong to branch 2 and even ids to none. Ids divisible by 3 get category 99, which this
        // helper gives no row, and the others category 4. Past six the names repeat with the id
        // added, as in "Kopi Susu Gula Aren 7".
        for (int i = 1; i <= products; ++i)
            QVERIFY(f->addProduct(i, QString::fromUtf8(names[(i - 1) % 6]) + (i > 6 ? QStringLiteral(" %1").arg(i) : QString()),
                                  QStringLiteral("SKU-%1").arg(i, 4, 10, QLatin1Char('0')), 5000 + 2500 * i,
                                  i % 2 ? std::optional<qint64>(2) : std::nullopt, i % 3 ? 4 : 99));
    }

    // Needs a signed-in user whose role and view mode lead to the management screen; otherwise the
    // cast gives null and so does this function. The previous window is replaced.
    ProductManagementScreen* showManagement(QSize size)
    {
        host = std::make_unique<SettingsTestHost>(size);
        auto* screen = new ProductListScreen(*f->container);
        host->nav->setHome(screen);
        auto* management = qobject_cast<ProductManagementScreen*>(screen->current());
        // Waiting for the first load and for a pending query lets the caller read row counts
        // straight away.
        if (management)
            settle([&] { return management->model()->hasLoaded() && !management->model()->isQueryPending(); });
        return management;
    }

    // Branch 2 and its category 4 under the given names.
    bool addBranchAndCategory(const QString& branch, const QString& category)
    {
        // The names are pasted into the SQL text between quotes, so they must not contain an
        // apostrophe.
        return f->exec(QStringLiteral("INSERT INTO branches (id, store_id, name) VALUES (2, 1, '%1')").arg(branch))
            && f->exec(QStringLiteral("INSERT INTO categories (id, store_id, branch_id, name) VALUES (4, 1, 2, '%1')").arg(category));
    }

    // The owner's editor of product `id`, loaded, while the category and branch lists cannot be
    // fetched (the editor works from the local rows).
    AddProductScreen* openEditorWithoutLists(qint64 id, QSize size)
    {
        // Both answers must be in place before the editor opens, since that is when it may ask for
        // the lists.
        f->server->on("GET", "/api/categories", StandInAnswer::error(500, "down"));
        f->server->on("GET", "/api/branches", StandInAnswer::error(500, "down"));
        signIn(userAs("owner"));
        auto* management = showManagement(size);
        management->openEditor(id);
        // For an existing product the editor does not have to be on top as soon as openEditor()
        // returns, so the wait covers its arrival and a second one its loading. If either does not
        // happen the result is null, which callers check.
        if (!settle([&] { return qobject_cast<AddProductScreen*>(host->nav->top()); }))
            return nullptr;
        auto* editor = qobject_cast<AddProductScreen*>(host->nav->top());
        return settle([&] { return !editor->isLoading(); }) ? editor : nullptr;
    }

    // A manager of branch 2 ("Dago", category 4) opens a new product's editor, offline.
    AddProductScreen* openNewEditorAsManager()
    {
        // The rows go in before the switch to offline; they stay in the database when the
        // container is replaced.
        if (!f->exec("INSERT INTO branches (id, store_id, name) VALUES (2, 1, 'Dago')")
            || !f->exec("INSERT INTO categories (id, store_id, branch_id, name) VALUES (4, 1, 2, 'Minuman')"))
            return nullptr;
        // The order matters: useServer() brings a new container, so the sign-in and the editor
        // must come after it.
        f->useServer(false);
        signIn(userAs("manager", 2));
        host = std::make_unique<SettingsTestHost>(QSize(800, 600));
        // The editor is pushed directly, without a management screen beneath it, so tests using
        // this helper cannot go back to a list.
        auto* editor = new AddProductScreen(*f->container);
        host->nav->push(editor);
        QCoreApplication::processEvents();
        return editor;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Done once for the whole run: the theme applies to the application, and cached files go
        // to the temporary directory instead of the user's own.
        applyAppTheme();
        setAppCacheDirectory(cacheDir.path());
    }
    void init()
    {
        // A new database, server and container for every test, so ids such as 1 or 7 can be reused
        // freely.
        f = std::make_unique<CatalogueFixture>();
        QVERIFY(f->start());
    }
    void cleanup()
    {
        // The screens hold a reference to the fixture's container, so the window has to go before
        // the fixture does.
        host.reset();
        f->stop();
        f.reset();
    }

    // One ProductListScreen stays up throughout and swaps its content as the mode and the user
    // change; it is not rebuilt between the cases.
    void theViewModeDecidesTheScreenAndOutlastsASignOut()
    {
        seedCatalogue();
        auto& c = *f->container;
        auto* screen = new ProductListScreen(c);
        host = std::make_unique<SettingsTestHost>();
        host->nav->setHome(screen);
        struct Case { const char* role; ProductViewMode mode; bool management; };
        // The mode alone does not decide. Cashier and hr get the selling screen even with the mode
        // on management, while owner and manager get what the mode says.
        for (const Case& k : {Case{"cashier", ProductViewMode::management, false}, Case{"owner", ProductViewMode::management, true},
                              Case{"manager", ProductViewMode::management, true}, Case{"owner", ProductViewMode::pos, false},
                              Case{"hr", ProductViewMode::management, false}}) {
            setState(c, productViewModeProvider, k.mode);
            signIn(userAs(QString::fromLatin1(k.role)));
            // Both casts are checked, so a third kind of content, or none, would fail as well.
            QCOMPARE(bool(qobject_cast<ProductManagementScreen*>(screen->current())), k.management);
            QCOMPARE(bool(qobject_cast<PosProductScreen*>(screen->current())), !k.management);
        }
        // The owner presses "POS", signs out, another manager signs in: still the selling screen.
        setState(c, productViewModeProvider, ProductViewMode::management);
        // The loop ended with an hr user, so the owner has to sign in again before the button can
        // be there.
        signIn(userAs("owner"));
        auto* management = qobject_cast<ProductManagementScreen*>(screen->current());
        QVERIFY(management);
        findVisible<QPushButton>(management, "posModeButton")->click();
        QVERIFY(qobject_cast<PosProductScreen*>(screen->current()));
        // Signing out clears the token and the user but leaves the view mode alone, which is why
        // the next manager still lands on the selling screen.
        setState(c, authTokenProvider, std::optional<QString>());
        setState(c, currentUserProvider, std::optional<User>());
        signIn(userAs("manager"));
        auto* pos = qobject_cast<PosProductScreen*>(screen->current());
        QVERIFY(pos);
        // The way back has to be offered to the new manager too, or the mode left by the owner
        // could not be undone from here.
        QVERIFY(pos->backToManagementButton()->isVisibleTo(pos));
        pos->backToManagementButton()->click();
        QVERIFY(qobject_cast<ProductManagementScreen*>(screen->current()));
    }

    // Filters live in providers shared by both screens, while the text in the fields belongs to
    // each screen; this follows one filter across the switch to show both halves.
    void aFilterTypedInManagementRulesTheSellingScreenAndResetKeepsTheCategory()
    {
        seedCatalogue();
        signIn(userAs("owner"));
        auto* management = showManagement(QSize(1000, 700));
        QVERIFY(management);
        QCOMPARE(management->model()->rowCount(), 6);
        typeInto(management->filters()->searchController(), "Teh");
        // The provider changes with the key presses, but the list's query waits for the debounce
        // time to pass.
        QCOMPARE(f->container->read(productSearchProvider), QStringLiteral("Teh"));
        // The fixture's clock is moved by hand, so the debounce ends without the test waiting in
        // real time.
        f->clock->advance(ProductManagementScreen::kSearchDebounceMs);
        QVERIFY(settle([&] { return !management->model()->isQueryPending(); }));
        QCOMPARE(management->model()->rowCount(), 1);
        management->filters()->filterButton()->click();
        // The field groups the digits while they are typed, yet the provider holds the plain
        // number: "10.000" on screen is 10000 for the query.
        typeInto(management->filters()->minPriceController(), "10000");
        QCOMPARE(management->filters()->minPriceController()->text(), QStringLiteral("10.000"));
        QCOMPARE(f->container->read(productMinPriceProvider), std::optional<double>(10000));
        QVERIFY(!management->filters()->branchDropdown()->isVisibleTo(management));  // not a food court

        // The selling screen's list provider runs under the same filters.
        setState(*f->container, selectedCategoryIdProvider, std::optional<qint64>(4));
        // Product 2 passes the three filters: its name contains "Teh", its price is 5000 + 2 *
        // 2500 = 10000, and 2 is not divisible by 3, so it lies in category 4.
        auto listed = await(readFuture(*f->container, productListProvider));
        QCOMPARE(listed.value().size(), 1);  // "Teh Manis Dingin" at 10,000: the bound is inclusive
        // One rupiah above the price is enough to drop the product, which pins the bound exactly.
        setState(*f->container, productMinPriceProvider, std::optional<double>(10001));
        listed = await(readFuture(*f->container, productListProvider));
        QCOMPARE(listed.value().size(), 0);

        findVisible<QPushButton>(management, "posModeButton")->click();
        auto* screen = qobject_cast<ProductListScreen*>(host->nav->home());
        auto* pos = qobject_cast<PosProductScreen*>(screen->current());
        QVERIFY(pos);
        // The search carries over even though the field on the selling screen, checked next, shows
        // nothing.
        QCOMPARE(f->container->read(productSearchProvider), QStringLiteral("Teh"));
        QVERIFY(pos->filters()->searchController()->text().isEmpty());  // fields start empty
        pos->filters()->filterButton()->click();
        pos->filters()->resetButton()->click();
        // Reset clears the search and the least price, including values typed on the other screen.
        // The category is not part of it and stays at 4.
        QCOMPARE(f->container->read(productSearchProvider), QString());
        QVERIFY(!f->container->read(productMinPriceProvider));
        QCOMPARE(f->container->read(selectedCategoryIdProvider), std::optional<qint64>(4));
    }

    void selectionByLongPressAndTheMenuWork()
    {
        seedCatalogue();
        signIn(userAs("owner"));
        auto* management = showManagement(QSize(1000, 700));
        auto* view = management->listView();
        const QModelIndex first = management->model()->index(0);
        // The view's signals are emitted directly, so the test covers what the screen does with a
        // long press and not how the press is recognised. The long press both starts the selection
        // mode and selects the row.
        Q_EMIT view->longPressed(first);
        Q_EMIT view->tapped(management->model()->index(1));  // in selection mode a tap selects
        // Rows 0 and 1 are products 1 and 2. Outside the selection mode the same tap would not add
        // to a selection.
        QCOMPARE(management->selectedIds(), (QSet<qint64>{1, 2}));
        QVERIFY(management->selectionBar()->isVisibleTo(management));
        QVERIFY(findVisible<QLabel>(management, "selectionTitle")->text().startsWith("2 "));
        QVERIFY(first.data(ProductListModel::SelectedRole).toBool());
        management->_clearSelection();
        // The selection bar takes the place of the app bar, so the app bar being back shows that
        // the mode has ended.
        QVERIFY(management->appBar()->isVisibleTo(management));
        management->showProductMenu(0, QPoint(10, 10));
        QMenu* menu = management->openMenu();
        QVERIFY(menu);
        QStringList values;
        // Separators are written as "-" so that the grouping of the menu is compared along with
        // its order. The comparison uses the actions' data and not their labels, and so does not
        // depend on the language.
        for (QAction* a : menu->actions())
            values << (a->isSeparator() ? QStringLiteral("-") : a->data().toString());
        QCOMPARE(values, (QStringList{"edit", "price", "-", "delete", "print"}));
        menu->close();
        // The branch tag: name, "Global", or the label with the id.
        const QModelIndex global = management->model()->index(1);
        // Row 1 is product 2, and even ids were seeded without a branch; product 1 is odd and
        // belongs to "Dago".
        QCOMPARE(ProductCardDelegate::branchTag(global, "Branch"), QStringLiteral("Global"));
        QCOMPARE(ProductCardDelegate::branchTag(first, "Branch"), QStringLiteral("Dago"));
    }

    // Follows one product through its whole life: created offline under a temporary id, uploaded,
    // then edited online. What matters at the end is that the edit names the server's ids for the
    // units and the tier, so they are updated and not added again.
    void offlineCreateWithUnitsAndATierThenAnOnlineEditSendsTheUnitIds()
    {
        seedCatalogue(2);
        signIn(userAs("owner"));
        f->useServer(false);
        // The second sign-in is needed because going offline replaced the container that held the
        // first.
        signIn(userAs("owner"));
        auto* management = showManagement(QSize(1280, 720));
        QVERIFY(management);
        management->openEditor(std::nullopt);
        auto* editor = qobject_cast<AddProductScreen*>(host->nav->top());
        QVERIFY(editor);
        // Categories depend on the branch, so a hint stands in for the dropdown until a branch is
        // chosen.
        QVERIFY(editor->categoryHint()->isVisibleTo(editor));  // no branch yet
        typeInto(editor->nameField()->lineEdit(), "Kopi Tubruk");
        typeInto(editor->priceField()->lineEdit(), "18000");
        QCOMPARE(editor->priceField()->text(), QStringLiteral("Rp 18.000"));
        // The items are loaded when the menu opens, so choose() must wait until they are there;
        // the category menu below works the same way.
        editor->branchDropdown()->openMenu();
        QVERIFY(settle([&] { return !editor->branchDropdown()->items().isEmpty(); }));
        editor->branchDropdown()->choose(2);
        QVERIFY(editor->categoryDropdown()->isVisibleTo(editor));
        editor->categoryDropdown()->openMenu();
        QVERIFY(settle([&] { return !editor->categoryDropdown()->items().isEmpty(); }));
        editor->categoryDropdown()->choose(4);

        // Two units through the dialog and directly, one tier.
        QTimer::singleShot(0, [] {
            // This is queued before the add button is pressed, so it runs with the dialog already
            // up. A failed check in here leaves the lambda, not the test.
            auto* dialog = modalDialog();
            QVERIFY(dialog);
            auto fields = dialog->findChildren<FormField*>();
            fields.at(0)->setText("Dus");
            // A decimal comma reads as a quantity ("1,5" is one and a half); words do not.
            fields.at(1)->setText("dua belas");
            // A refused factor keeps the dialog open with the reason under the field, so the entry
            // can be corrected in place.
            dialog->findChild<QPushButton*>("confirmButton")->click();
            QVERIFY(dialog->isVisible());
            QCOMPARE(fields.at(1)->errorText(), QStringLiteral("Angka tidak valid"));
            // A unit holding no base units would sell at Rp 0.
            for (const char* none : {"0", "-2", "0.0"}) {
                // Zero, a negative number and zero with a decimal are all read as numbers, so they
                // get a different message from the words above.
                fields.at(1)->setText(none);
                dialog->findChild<QPushButton*>("confirmButton")->click();
                QVERIFY(dialog->isVisible());
                QCOMPARE(fields.at(1)->errorText(), QStringLiteral("Faktor konversi harus lebih dari 0"));
            }
            fields.at(1)->setText("12");
            dialog->findChild<QPushButton*>("confirmButton")->click();
        });
        editor->units()->addButton()->click();
        // The single entry also proves that the refused attempts added nothing.
        QVERIFY(settle([&] { return editor->units()->entries().size() == 1; }));
        QCOMPARE(editor->units()->findChild<QLabel*>("entrySubtitle")->text(), QStringLiteral("1 Dus = 12.0 Satuan Dasar"));
        editor->units()->append(UnitVariantEntry{std::nullopt, "Pak", 6, 100000.0, std::nullopt});
        editor->wholesale()->append(WholesaleRuleEntry{std::nullopt, 10, 16000});
        saveScreenshot(host->window, QStringLiteral("product_editor_1280x720"));
        editor->saveButton()->click();
        // The editor closes itself after a successful save. The pointer is compared here and not
        // used again until it is given a new editor.
        QVERIFY(settle([&] { return host->nav->top() != editor; }));
        QCOMPARE(host->snackText(), QStringLiteral("Produk Berhasil Dibuat"));
        const qint64 tempId = f->shell("SELECT id FROM products WHERE name = 'Kopi Tubruk'").toLongLong();
        // Ids given offline are negative, so they cannot collide with the server's positive ones.
        QVERIFY(tempId < 0);
        QCOMPARE(f->shell(QStringLiteral("SELECT count(*) FROM product_units WHERE product_id = %1").arg(tempId)), "2");
        // The shell joins columns with "|" and prints real numbers with a decimal, hence "10.0"
        // for the quantity 10.
        QCOMPARE(f->shell(QStringLiteral("SELECT min_quantity, price FROM wholesale_prices WHERE product_id = %1").arg(tempId)),
                 "10.0|16000.0");
        // Listed with its branch tag and its temporary id.
        QVERIFY(settle([&] { return management->model()->indexOfId(tempId) >= 0; }));
        // The temporary id works as a normal id in the list, so the row can be found and drawn
        // before the upload.
        const QModelIndex row = management->model()->index(management->model()->indexOfId(tempId));
        QCOMPARE(row.data(ProductListModel::IdRole).toLongLong(), tempId);
        QCOMPARE(ProductCardDelegate::branchTag(row, "Branch"), QStringLiteral("Dago"));

        // Back online: the upload gives the product, its units and its tier the server's ids, and
        // an edit then sends a PUT whose units carry those ids.
        f->server->on("POST", "/api/products", [](const RecordedRequest& request) {
            // The answer is built from the request, as a server storing the product would do, and
            // then gets the ids 501, 9000, 9001 and 7000 that the rest of the test looks for.
            QJsonObject p = request.jsonObject();
            p.insert("id", 501);
            p.insert("store_id", 1);
            p.insert("units", QJsonArray{QJsonObject{{"id", 9000}, {"unit_name", "Dus"}, {"conversion_factor", 12}},
                                         QJsonObject{{"id", 9001}, {"unit_name", "Pak"}, {"conversion_factor", 6},
                                                     {"price", 100000}}});
            p.insert("wholesale_prices", QJsonArray{QJsonObject{{"id", 7000}, {"min_quantity", 10}, {"price", 16000}}});
            return StandInAnswer{201, p};
        });
        f->server->on("PUT", "/api/products/{id}", StandInAnswer{200, QJsonObject{}});
        f->server->on("GET", "/api/categories",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 4}, {"store_id", 1}, {"branch_id", 2}, {"name", "Minuman"}}}});
        f->server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{QJsonObject{{"id", 2}, {"store_id", 1}, {"name", "Dago"}}}});
        f->useServer(true);
        // Signing in comes after useServer() and before the upload, because the new container
        // starts without a user.
        signIn(userAs("owner"));
        // A fresh screen on the new container.
        host.reset();
        // The upload is awaited in full, so the product's row already carries 501 in the next
        // check.
        await(f->products().syncPendingProducts());
        QCOMPARE(f->shell("SELECT id FROM products WHERE name = 'Kopi Tubruk'"), "501");
        // This has to follow the upload: before it the local product has only its temporary id.
        f->serveRecordOf(501);
        management = showManagement(QSize(1280, 720));
        management->openEditor(501);
        QVERIFY(settle([&] { return qobject_cast<AddProductScreen*>(host->nav->top()); }));
        editor = qobject_cast<AddProductScreen*>(host->nav->top());
        // Loading must have finished and both units must be in the form. Saving earlier could send
        // a product without them.
        QVERIFY(settle([&] { return !editor->isLoading() && editor->units()->entries().size() == 2; }));
        editor->saveButton()->click();
        QVERIFY(settle([&] { return !f->server->requestsTo("PUT", "/api/products/{id}").isEmpty(); }));
        const RecordedRequest put = f->server->requestsTo("PUT", "/api/products/{id}").first();
        QCOMPARE(put.path, QStringLiteral("/api/products/501"));
        const QJsonArray units = put.jsonObject().value("units").toArray();
        QCOMPARE(units.size(), 2);
        // A set is used because the order of the units in the request does not matter, just that
        // both server ids are there.
        QSet<qint64> unitIds;
        for (const QJsonValue u : units)
            unitIds.insert(u.toObject().value("id").toInteger());
        QCOMPARE(unitIds, (QSet<qint64>{9000, 9001}));
        QCOMPARE(put.jsonObject().value("wholesale_prices").toArray().first().toObject().value("id").toInteger(), 7000);
    }

    // The form shows a rounded price and has no room for everything it loads. Saving without a
    // change must therefore send the loaded values, not what the fields display.
    void anUntouchedEditKeepsPriceDescriptionAndUnitBarcodes()
    {
        QVERIFY(f->exec("INSERT INTO branches (id, store_id, name) VALUES (2, 1, 'Dago')"));
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, branch_id, name) VALUES (4, 1, 2, 'Minuman')"));
        // The fraction is there to be lost: 15000.6 is displayed as 15.001, so a save that read
        // the field back would send 15001.
        QVERIFY(f->addProduct(7, "Sirup", "SR", 15000.6, 2, 4, "finished_good", true, QStringLiteral("Rasa melon")));
        QVERIFY(f->exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor, barcode) "
                        "VALUES (31, 7, 'Dus', 12, '8991234567890')"));
        f->serveRecordOf(7);
        f->server->on("PUT", "/api/products/{id}", StandInAnswer{200, QJsonObject{}});
        // The lists fail to load here, so the category checked below has to come from the local
        // row.
        auto* editor = openEditorWithoutLists(7, QSize(900, 700));
        QVERIFY(editor);
        QCOMPARE(editor->priceField()->text(), QStringLiteral("Rp 15.001"));
        QCOMPARE(editor->selectedCategory()->id(), 4);
        editor->saveButton()->click();
        QVERIFY(settle([&] { return !f->server->requestsTo("PUT", "/api/products/7").isEmpty(); }));
        const QJsonObject body = f->server->requestsTo("PUT", "/api/products/7").first().jsonObject();
        // The stored 15000.6 is sent although the field shows "Rp 15.001".
        QCOMPARE(body.value("price").toDouble(), 15000.6);
        QCOMPARE(body.value("description").toString(), QStringLiteral("Rasa melon"));
        QVERIFY(settle([&] { return f->shell("SELECT is_synced FROM products WHERE id = 7") == "1"; }));
        QCOMPARE(f->shell("SELECT price, description FROM products WHERE id = 7"), "15000.6|Rasa melon");
        // The unit keeps both its id 31 and its barcode, so scanning that barcode still leads to
        // the product after the save.
        QCOMPARE(f->shell("SELECT id, barcode FROM product_units WHERE product_id = 7"), "31|8991234567890");
        QVERIFY(settle([&] { return host->nav->top() == host->nav->home(); }));
        QCOMPARE(host->snackText(), QStringLiteral("Produk Berhasil Diperbarui"));

        // An edited price is read as typed.
        auto* management = qobject_cast<ProductManagementScreen*>(qobject_cast<ProductListScreen*>(host->nav->home())->current());
        QVERIFY(management);
        management->openEditor(7);
        // The editor is on top before its product is loaded, so both conditions are needed.
        QVERIFY(settle([&] { return qobject_cast<AddProductScreen*>(host->nav->top()) && !qobject_cast<AddProductScreen*>(host->nav->top())->isLoading(); }));
        editor = qobject_cast<AddProductScreen*>(host->nav->top());
        QVERIFY(settle([&] { return editor->selectedCategory().has_value(); }));
        editor->priceField()->lineEdit()->setFocus();
        // Removing the last digit of 15.001 leaves 1500, which the field groups again as "Rp
        // 1.500".
        QTest::keyClick(editor->priceField()->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(editor->priceField()->text(), QStringLiteral("Rp 1.500"));
        editor->saveButton()->click();

        QVERIFY(settle([&] { return f->server->requestsTo("PUT", "/api/products/7").size() == 2; }));
        // Once the field has been edited its text counts, and nothing of the earlier 15000.6
        // remains.
        QCOMPARE(f->server->requestsTo("PUT", "/api/products/7").last().jsonObject().value("price").toDouble(), 1500.0);
    }

    // A product made offline is uploaded by the synchronisation run while its editor is open:
    // the save goes to the server's id, not to a second product.
    void anEditorOpenDuringTheUploadSavesToTheServersId()
    {
        QVERIFY(addBranchAndCategory("Dago", "Minuman"));
        // A negative id marks a product that was made offline and is still to be uploaded.
        QVERIFY(f->addProduct(-5, "Kerupuk", "KRP-1", 13337.5, 2, 4, "finished_good", false));
        QVERIFY(f->exec("UPDATE products SET client_id = 'c-kerupuk' WHERE id = -5"));
        f->server->on("GET", "/api/products", StandInAnswer{200, QJsonArray{}});
        f->server->on("POST", "/api/products", [](const RecordedRequest& request) {
            QJsonObject p = request.jsonObject();
            p.insert("id", 501);
            p.insert("store_id", 1);
            return StandInAnswer{201, p};
        });
        // Any id but 501 is answered with 404, so a save still aimed at -5 would fail visibly.
        f->server->on("PUT", "/api/products/{id}", [](const RecordedRequest& request) {
            return request.path.endsWith("/501") ? StandInAnswer{200, QJsonObject{}}
                                                 : StandInAnswer::error(404, "Product not found");
        });
        // The editor is opened on the temporary id before the upload runs; that overlap is the
        // point of the test.
        auto* editor = openEditorWithoutLists(-5, QSize(800, 600));
        QVERIFY(editor);
        // 13337.5 is displayed rounded up to 13.338, and the last check shows that the stored half
        // survives the save.
        QCOMPARE(editor->priceField()->text(), QStringLiteral("Rp 13.338"));
        await(f->products().syncPendingProducts());
        // The query has no condition, so the single "501" also says that the row was renumbered
        // and not copied.
        QCOMPARE(f->shell("SELECT id FROM products"), "501");
        editor->nameField()->lineEdit()->setText("Kerupuk Udang");
        editor->saveButton()->click();
        QVERIFY(settle([&] { return host->nav->top() == host->nav->home(); }));
        QCOMPARE(host->snackText(), QStringLiteral("Produk Berhasil Diperbarui"));
        // Just the upload's own POST is counted; a second one would mean that the save had created
        // another product.
        QCOMPARE(f->server->requestsTo("POST", "/api/products").size(), 1);
        QCOMPARE(f->server->requestsTo("PUT", "/api/products/{id}").last().path, QStringLiteral("/api/products/501"));
        QCOMPARE(f->shell("SELECT id, name, price, is_synced FROM products"), "501|Kerupuk Udang|13337.5|1");
    }

    // The branch list could not be had (server down, none kept here): an untouched edit still
    // sends the product's own branch rather than making it a product of every branch.
    void anEditWithoutTheBranchListKeepsTheBranch()
    {
        // The category has a row but branch 2 deliberately has none, so its name cannot be found
        // locally either.
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, branch_id, name) VALUES (4, 1, 2, 'Minuman')"));
        QVERIFY(f->addProduct(7, "Sirup", "SR", 15000, 2, 4));
        f->serveRecordOf(7);
        f->server->on("PUT", "/api/products/{id}", StandInAnswer{200, QJsonObject{}});
        auto* editor = openEditorWithoutLists(7, QSize(900, 700));
        QVERIFY(editor);
        // Without a name the branch is shown by its id, so the choice is still visible in the form
        // and is not lost.
        QVERIFY2(editor->branchDropdown()->currentText().endsWith(" #2"), qPrintable(editor->branchDropdown()->currentText()));
        editor->saveButton()->click();
        QVERIFY(settle([&] { return !f->server->requestsTo("PUT", "/api/products/7").isEmpty(); }));
        // A missing or null branch_id would read as 0 here, so the comparison catches both.
        QCOMPARE(f->server->requestsTo("PUT", "/api/products/7").first().jsonObject().value("branch_id").toInteger(), 2);
        QCOMPARE(f->shell("SELECT branch_id FROM products WHERE id = 7"), "2");
    }

    void aManagersNewProductTakesTheManagersBranch()
    {
        auto* editor = openNewEditorAsManager();
        QVERIFY(editor);
        // A manager does not choose the branch: the dropdown is hidden and a read-only field names
        // the manager's own.
        QVERIFY(!editor->branchDropdown()->isVisibleTo(editor));
        QVERIFY(editor->branchReadOnly()->isVisibleTo(editor));
        QCOMPARE(editor->branchReadOnly()->text(), QStringLiteral("Dago"));
        typeInto(editor->nameField()->lineEdit(), "Bakso");
        typeInto(editor->priceField()->lineEdit(), "20000");
        // Saving without a category names it.
        editor->saveButton()->click();
        QCOMPARE(editor->categoryError()->text(), QStringLiteral("Wajib diisi"));
        // The category menu can be opened without choosing a branch first, because the branch is
        // already fixed by the user.
        editor->categoryDropdown()->openMenu();
        QVERIFY(settle([&] { return !editor->categoryDropdown()->items().isEmpty(); }));
        editor->categoryDropdown()->choose(4);
        saveScreenshot(host->window, QStringLiteral("product_editor_800x600"));
        editor->saveButton()->click();
        QVERIFY(settle([&] { return host->snackText() == QStringLiteral("Produk Berhasil Dibuat"); }));
        // Branch 2 was never entered in the form; it comes from the signed-in manager.
        QCOMPARE(f->shell("SELECT branch_id, category_id, price FROM products WHERE name = 'Bakso'"), "2|4|20000.0");

        // A manager without a branch is stopped.
        signIn(userAs("manager", std::nullopt));
        // The new editor is built after the change of user, so that it starts from a manager
        // without a branch.
        auto* second = new AddProductScreen(*f->container);
        host->nav->push(second);
        // Name and price are filled in so that neither of them is what stops the save.
        typeInto(second->nameField()->lineEdit(), "Mie");
        typeInto(second->priceField()->lineEdit(), "1");
        second->saveButton()->click();
        QCOMPARE(host->snackText(), QStringLiteral("Silakan pilih kategori"));
    }

    // Offline, a new product under a SKU (or a unit barcode) the catalogue here already holds
    // would hide the shop's product from the scanner until its upload is refused: the form says
    // so as the code is written and saves nothing; a free code saves.
    void aCodeAnotherProductHoldsIsRefusedAtOnce()
    {
        auto* editor = openNewEditorAsManager();
        QVERIFY(editor);
        // The products are added after the editor has opened, so the check has to look into the
        // database when a code is typed and cannot rely on a list read at the start.
        QVERIFY(f->addProduct(1, "Mie Ayam Bakso", "MKN-001", 20000, 2, 4));
        QVERIFY(f->addProduct(2, "Sirup", "SR", 15000, 2, 4));
        QVERIFY(f->exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor, barcode) "
                        "VALUES (31, 2, 'Dus', 12, '8991234567890')"));
        typeInto(editor->nameField()->lineEdit(), "Nasi Goreng Kampung");
        typeInto(editor->priceField()->lineEdit(), "18000");
        editor->categoryDropdown()->openMenu();
        QVERIFY(settle([&] { return !editor->categoryDropdown()->items().isEmpty(); }));
        editor->categoryDropdown()->choose(4);
        // The first code is a product's SKU. The second is the barcode on a unit of "Sirup", whose
        // own SKU is "SR", and the message still names the product.
        const QList<std::pair<QString, QString>> taken{{"MKN-001", "Mie Ayam Bakso"}, {"8991234567890", "Sirup"}};
        for (const auto& [code, holder] : taken) {
            // Typing adds to what is in the field, so the code from the round before has to be
            // removed first.
            editor->skuField()->lineEdit()->clear();
            typeInto(editor->skuField()->lineEdit(), code);
            // The lookup takes time, so the message is waited for; its own text is printed if it
            // does not come.
            QVERIFY2(settle([&] { return editor->skuField()->errorText() == QStringLiteral("SKU %1 sudah dipakai %2").arg(code, holder); }),
                     qPrintable(editor->skuField()->errorText()));
            QVERIFY(editor->skuField()->errorLabel()->isVisible());
            editor->saveButton()->click();
            // Counting too early would pass even if the save were still under way, so the editor
            // must be idle first.
            QVERIFY(settle([&] { return !editor->isBusy(); }));
            QCOMPARE(f->shell("SELECT count(*) FROM products WHERE name = 'Nasi Goreng Kampung'"), "0");
        }
        editor->skuField()->lineEdit()->clear();
        typeInto(editor->skuField()->lineEdit(), "MKN-002");
        // The message goes away by itself once the code is free; after that the same form saves
        // without being filled in again.
        QVERIFY(settle([&] { return editor->skuField()->errorText().isEmpty(); }));
        editor->saveButton()->click();
        QVERIFY(settle([&] { return host->snackText() == QStringLiteral("Produk Berhasil Dibuat"); }));
        QCOMPARE(f->shell("SELECT sku FROM products WHERE name = 'Nasi Goreng Kampung'"), "MKN-002");
    }

    // Keys typed into the editor's price field are read as the same text pasted would be; a text
    // the reading refuses stays as typed, the field says why and nothing is saved.
    void typedPricesAreReadAsPastedOnes_data()
    {
        // The columns follow the field through time: the text after the last key, the text once
        // the field is left, and then the stored price or the reason for refusing it.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");  // after the last key
        QTest::addColumn<QString>("left");   // once the field is left
        QTest::addColumn<QString>("saved");  // the stored price; empty when refused
        QTest::addColumn<QString>("why");    // the field's message
        const QString notRead = QStringLiteral("Bukan jumlah: tulis misalnya 25.000 atau 25.000,50");
        QTest::newRow("plain digits") << "20000" << "Rp 20.000" << "Rp 20.000" << "20000.0" << "";
        // A comma followed by three digits groups thousands. While typing the text stays as
        // written, and on leaving it is rewritten with dots: "25,000" becomes "Rp 25.000".
        QTest::newRow("english grouping") << "25,000" << "Rp 25,000" << "Rp 25.000" << "25000.0" << "";
        // The dot after two comma groups is a decimal point, so ".50" is kept as a half and
        // rewritten as ",5" without its trailing zero.
        QTest::newRow("english grouping with cents") << "1,250,000.50" << "Rp 1,250,000.50" << "Rp 1.250.000,5"
                                                     << "1250000.5" << "";
        QTest::newRow("dots group thousands") << "1.250.000" << "Rp 1.250.000" << "Rp 1.250.000" << "1250000.0" << "";
        // A comma followed by one digit is a decimal comma, so the thousands are grouped at once:
        // 13337,5 becomes "Rp 13.337,5".
        QTest::newRow("decimal comma") << "13337,5" << "Rp 13.337,5" << "Rp 13.337,5" << "13337.5" << "";
        QTest::newRow("no cents") << "15.000,-" << "Rp 15.000,-" << "Rp 15.000" << "15000.0" << "";
        // An amount below zero is a number, so it gets its own message and not the "not an amount"
        // one; it is also shown without "Rp".
        QTest::newRow("negative") << "-5000" << "-5000" << "-5000" << "" << "Jumlah tidak boleh negatif";
        // One digit after a dot is neither a group of thousands nor written with a decimal comma.
        // The text is refused and not guessed to be 155 or 15,5.
        QTest::newRow("one digit after a dot") << "15.5" << "Rp 15.5" << "Rp 15.5" << "" << notRead;
        QTest::newRow("letters") << "12rb" << "Rp 12rb" << "Rp 12rb" << "" << notRead;
    }
    void typedPricesAreReadAsPastedOnes()
    {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(QString, left);
        QFETCH(QString, saved);
        QFETCH(QString, why);
        auto* editor = openNewEditorAsManager();
        QVERIFY(editor);
        editor->categoryDropdown()->openMenu();
        QVERIFY(settle([&] { return !editor->categoryDropdown()->items().isEmpty(); }));
        // The category is chosen first so that the price is the one thing that can stop the save.
        editor->categoryDropdown()->choose(4);
        typeInto(editor->priceField()->lineEdit(), keys);
        QCOMPARE(editor->priceField()->text(), shown);
        QCOMPARE(editor->priceField()->errorText(), why);
        // The message is also set as the field's accessible description, so a screen reader gives
        // the same reason.
        QCOMPARE(editor->priceField()->lineEdit()->accessibleDescription(), why);
        // The signal is emitted directly, so the rewriting on leaving does not depend on the
        // window having real keyboard focus.
        Q_EMIT editor->priceField()->lineEdit()->editingFinished();  // the price field is left
        QCOMPARE(editor->priceField()->text(), left);
        typeInto(editor->nameField()->lineEdit(), "Bakso");
        editor->saveButton()->click();
        if (saved.isEmpty()) {
            // There is no message to wait for, as the reason is already shown. Pending events are
            // run once, and the empty table then shows that nothing was stored.
            QCoreApplication::processEvents();
            QCOMPARE(editor->priceField()->errorText(), why);
            QCOMPARE(f->shell("SELECT count(*) FROM products"), "0");
            return;
        }
        QVERIFY(settle([&] { return host->snackText() == QStringLiteral("Produk Berhasil Dibuat"); }));
        // The text comes from a real-valued column, which is why the rows write "20000.0" and not
        // "20000".
        QCOMPARE(f->shell("SELECT price FROM products WHERE name = 'Bakso'"), saved);
    }

    // A change the server refused is listed on the management screen with "Ubah" (the editor on
    // the refused values) and "Batalkan perubahan" (the server's copy at once).
    void refusedChangesAreListedWithEditAndDiscard()
    {
        seedCatalogue(2);
        // The refused values use SKU-0002, which product 2 already holds. Name and price (9000)
        // differ from the local row (7500), so it shows which of the two the editor was filled
        // from.
        const QString refused = QStringLiteral(
            R"({"name":"Kopi Dobel","sku":"SKU-0002","price":9000,"category_id":4,"branch_id":2,"image_url":null,)"
            R"("description":null,"track_stock":true,"product_type":"finished_good","has_serial_number":false,)"
            R"("has_batch_number":false,"is_weighable":false,"units":[],"wholesale_prices":[]})");
        // The JSON is bound to the placeholder and not pasted in, so its quotes need no escaping.
        QVERIFY(f->exec("UPDATE products SET upload_error = 'SKU already exists', refused_values = ? WHERE id = 1", {refused}));
        // The server's name differs from both the local and the refused one, so a fetched copy
        // cannot be confused with either.
        f->server->on("GET", "/api/products/1", StandInAnswer{200, jsonOf(
            R"({"id":1,"store_id":1,"name":"Kopi Susu Kantor","sku":"SKU-0001","price":7500,"category_id":4,"branch_id":2})")});
        f->server->on("GET", "/api/categories", StandInAnswer::error(500, "down"));
        f->server->on("GET", "/api/branches", StandInAnswer::error(500, "down"));
        signIn(userAs("owner"));
        auto* screen = showManagement(QSize(1280, 720));
        QVERIFY(screen);
        QVERIFY(settle([&] { return screen->refusedPanel()->isVisible(); }));
        auto* text = screen->refusedPanel()->findChild<QLabel*>("refusedChangeText");
        // The line uses the name of the local row, not the refused "Kopi Dobel", followed by the
        // server's reason.
        QCOMPARE(text->text(), QStringLiteral("Kopi Susu Gula Aren: SKU already exists"));
        auto* change = screen->refusedPanel()->findChild<QPushButton*>("editRefusedButton");
        auto* drop = screen->refusedPanel()->findChild<QPushButton*>("discardRefusedButton");
        QCOMPARE(change->text(), QStringLiteral("Ubah"));
        QCOMPARE(drop->text(), QStringLiteral("Batalkan perubahan"));
        // The label is the same for each refused product, so the accessible name adds the product
        // that the button belongs to.
        QCOMPARE(drop->accessibleName(), QStringLiteral("Batalkan perubahan Kopi Susu Gula Aren"));
        saveScreenshot(host->window, QStringLiteral("product_refused_changes"));

        // "Ubah": the editor on the refused values.
        change->click();
        QVERIFY(settle([&] { return qobject_cast<AddProductScreen*>(host->nav->top()); }));
        auto* editor = qobject_cast<AddProductScreen*>(host->nav->top());
        QVERIFY(settle([&] { return !editor->isLoading(); }));
        // The editor starts from the refused values, so the user corrects the earlier work and
        // does not retype it.
        QCOMPARE(editor->nameField()->text(), QStringLiteral("Kopi Dobel"));
        QCOMPARE(editor->priceField()->text(), QStringLiteral("Rp 9.000"));
        // Leaving without saving keeps the refusal in place, so there is still something to
        // discard below.
        host->nav->pop();
        QCoreApplication::processEvents();

        // "Batalkan perubahan": the server's copy, and the list is empty.
        drop->click();
        QVERIFY(settle([&] { return !screen->refusedPanel()->isVisible(); }));
        // Name and price are the server's, the row counts as synced, and both refusal columns are
        // null, which is what takes it off the panel.
        QCOMPARE(f->shell("SELECT name, price, is_synced, upload_error IS NULL, refused_values IS NULL FROM products WHERE id = 1"),
                 QStringLiteral("Kopi Susu Kantor|7500.0|1|1|1"));
    }

    void aPickedPictureIsUploadedAndAFailedUploadSaysSo()
    {
        QTemporaryDir pics;
        const QString file = pics.filePath("foto.png");
        // A real picture file is needed, since it is prepared under a new name before it is sent.
        QImage image(1600, 800, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(file));
        // The picker is replaced so that no file dialog opens and waits for a person; the override
        // has to be given when the container is built.
        f->useServer(true, false,
                     {productImagePickerProvider.overrideWithValue(
                         [file](QWidget*) -> QCoro::Task<std::optional<QString>> {
                             // The path is copied into the coroutine's own frame and returned from
                             // there, leaving the captured one unchanged for the second pick.
                             const QString copy = file;
                             co_return copy;
                         })});
        signIn(userAs("owner"));
        const QString served = f->server->origin() + "/uploads/p1.png";
        f->server->on("POST", "/api/upload", StandInAnswer{200, QJsonObject{{"url", served}}});
        f->server->on("GET", "/uploads/p1.png", StandInAnswer::raw(200, QByteArray(), "image/png"));
        host = std::make_unique<SettingsTestHost>(QSize(800, 600));
        auto* editor = new AddProductScreen(*f->container);
        host->nav->push(editor);
        Q_EMIT editor->imageBox()->activated();
        // The address is set once the upload has been answered, so this wait also covers preparing
        // the picture.
        QVERIFY(settle([&] { return editor->imageAddress().has_value(); }));
        QCOMPARE(*editor->imageAddress(), served);
        const RecordedRequest upload = f->server->requestsTo("POST", "/api/upload").first();
        QVERIFY(upload.body.contains("name=\"image\""));
        // "foto.png" is sent as "foto_optimized.jpg", so what arrives is not the picked file under
        // its own name.
        QVERIFY(upload.body.contains("filename=\"foto_optimized.jpg\""));
        QVERIFY(!editor->isBusy());

        // The new answer replaces the earlier one for the same path, so the second pick fails
        // where the first succeeded.
        f->server->on("POST", "/api/upload", StandInAnswer::error(500, "disk full"));
        Q_EMIT editor->imageBox()->activated();
        QVERIFY(settle([&] { return host->snackText() == QStringLiteral("Gagal mengunggah gambar"); }));
        // The address of the first upload is dropped as well. The product therefore cannot be
        // saved with a picture other than the one shown.
        QVERIFY(!editor->imageAddress());
        QCOMPARE(editor->imageBox()->shown(), 2);  // the picked file stays shown
    }

    void typeSwitchesFollowTheProductType()
    {
        signIn(userAs("owner"));
        host = std::make_unique<SettingsTestHost>(QSize(800, 600));
        auto* editor = new AddProductScreen(*f->container);
        host->nav->push(editor);
        editor->serialSwitch()->setChecked(true);
        editor->batchSwitch()->setChecked(true);
        // Switching on batches switched off serial numbers, although neither was touched a second
        // time.
        QVERIFY(!editor->serialSwitch()->isChecked());  // one tracking kind at a time
        // A service has no stock: the units disappear, and the switches for stock and batches go
        // off with them.
        editor->typeButton("service")->click();
        QVERIFY(!editor->unitsCard()->isVisibleTo(editor) && !editor->trackStockSwitch()->isChecked());
        QVERIFY(!editor->batchSwitch()->isChecked());
        // With an open price the amount is not fixed in the catalogue, so the field for it is
        // hidden.
        editor->typeButton("open_price")->click();
        QVERIFY(!editor->priceField()->isVisibleTo(editor));
        // Going back restores stock tracking and the units, but the batch choice made before is
        // not brought back.
        editor->typeButton("finished_good")->click();
        QVERIFY(editor->trackStockSwitch()->isChecked() && editor->unitsCard()->isVisibleTo(editor));
        QVERIFY(!editor->serialSwitch()->isChecked() && !editor->batchSwitch()->isChecked());
    }

    void aPictureAddressOfAnotherSchemeShowsThePlaceholder()
    {
        signIn(userAs("owner"));
        host = std::make_unique<SettingsTestHost>(QSize(800, 600));
        // Three addresses of other schemes and one of blanks. They come from the stored product,
        // so the check sits where an address is displayed and not where it is entered.
        for (const char* url : {"file:///etc/hosts", "qrc:/x.png", "data:image/png;base64,iVBOR", "  "}) {
            product::ProductFields fields;
            fields.id = 5;
            fields.name = QStringLiteral("X");
            fields.imageUrl = QString::fromLatin1(url);
            auto* editor = new AddProductScreen(*f->container, product::Product(fields));
            host->nav->push(editor);
            // This is read right after the push, without waiting, so the placeholder is there from
            // the start.
            QCOMPARE(editor->imageBox()->shown(), 0);
            host->nav->pop();
        }
    }

    void screenshotsOfTheAdministrationList()
    {
        seedCatalogue(14);
        signIn(userAs("owner"));
        // Each size gets its own window, while the filter and view states are in the container and
        // carry over to the second round.
        for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
            auto* management = showManagement(size);
            QVERIFY(management);
            QCOMPARE(management->view(), ProductManagementScreen::View::List);
            // Only the rows in view are fetched and drawn: the first page, never all.
            QCOMPARE(management->model()->rowCount(), 14);
            // The long press puts a selected row and the selection bar into the first picture; it
            // is cleared again before the filters are opened.
            Q_EMIT management->listView()->longPressed(management->model()->index(1));
            saveScreenshot(host->window, QStringLiteral("product_list_%1x%2").arg(size.width()).arg(size.height()));
            management->_clearSelection();
            management->filters()->filterButton()->click();
            // The panel slides open in real time, so the picture waits for the animation and 50 ms
            // more.
            QTest::qWait(ProductFiltersWidget::kAnimationMs + 50);
            saveScreenshot(host->window, QStringLiteral("product_list_filters_%1x%2").arg(size.width()).arg(size.height()));
        }
    }

    // A category and a branch named in one long word: the card's tags stop inside the card (cut
    // with "…"), and the card's tooltip gives the name, category and branch whole.
    void longTagsStayInsideTheCard_data() { addTillSizeRows(); }
    void longTagsStayInsideTheCard()
    {
        QFETCH(QSize, size);
        // None of these names has a space, so wrapping at words cannot make them fit and they must
        // be cut.
        const QString branch = QStringLiteral("CabangUtamaPusatKotaDenganNamaSangatPanjangTanpaSpasiSamaSekaliYa");
        const QString category = QStringLiteral("KategoriMinumanDinginDanPanasDenganNamaSangatPanjangTanpaSpasiSama");
        const QString name = QStringLiteral("ProdukDenganNamaSangatPanjangSekaliTanpaSpasiYangTidakMuatDiKartuManapun");
        QVERIFY(addBranchAndCategory(branch, category));
        QVERIFY(f->addProduct(1, name, QStringLiteral("SKU-0001"), 12500000, 2, 4));
        signIn(userAs("owner"));
        auto* management = showManagement(size);
        QVERIFY(management);
        QCOMPARE(management->model()->rowCount(), 1);
        // The model keeps the whole name; shortening happens when the card is drawn.
        QCOMPARE(management->model()->index(0).data(ProductListModel::CategoryNameRole).toString(), category);
        saveScreenshot(host->window, QStringLiteral("product_list_long_tags_%1x%2").arg(size.width()).arg(size.height()));

        ProductCardView* list = management->listView();
        const QRect item = list->visualRect(management->model()->index(0));
        const QRect card = ProductCardDelegate::cardRect(item);
        // The viewport is grabbed, not the list, so that the pixels use the same coordinates as
        // the item and card rectangles.
        const QImage image = list->viewport()->grab().toImage();
        // The card's right padding along the tags' row is the card's white, not a tag's tint.
        for (int y = card.bottom() - 30; y <= card.bottom() - 14; ++y)
            for (int x = card.right() - 10; x <= card.right() - 3; ++x)
                QVERIFY2(image.pixelColor(x, y) == QColor(Qt::white),
                         qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(image.pixelColor(x, y).name())));

        // The help event is handed to the delegate directly, because a real tooltip would need the
        // mouse to rest over the card.
        QHelpEvent tip(QEvent::ToolTip, card.center(), list->viewport()->mapToGlobal(card.center()));
        QStyleOptionViewItem option;
        option.initFrom(list);
        // The option carries the whole item's rectangle, margins included, as the view would pass
        // it.
        option.rect = item;
        QVERIFY(list->itemDelegate()->helpEvent(&tip, list, option, management->model()->index(0)));
        QCOMPARE(QToolTip::text(), QStringList({name, category, branch}).join(QLatin1Char('\n')));
        // The tooltip belongs to the application and not to the window, so it is hidden before the
        // next size runs.
        QToolTip::hideText();
    }

    // Long branch, category and unit names and many units and tiers on a till: the editor does not
    // scroll sideways, its save and remove buttons stay in view, and a long unit name is cut with
    // "…" and kept whole for the mouse and a screen reader.
    void theEditorFitsATillWithLongNames_data() { addTillSizeRows(); }
    void theEditorFitsATillWithLongNames()
    {
        QFETCH(QSize, size);
        const QString branch = QStringLiteral("Cabang Utama Pusat Kota Bandung Jalan Ir H Juanda Nomor Seratus Dua");
        const QString category = QStringLiteral("KategoriMinumanDinginDanPanasSpesialYaa Pilihan Pelanggan Setia Toko");
        const QString unit = QStringLiteral("DusBesarIsiDuaPuluhEmpatBotolKacaUkuranX Kemasan Grosir Pelanggan Tetap");
        QVERIFY(addBranchAndCategory(branch, category));
        QVERIFY(f->addProduct(7, QStringLiteral("Air Mineral Pegunungan Kemasan Botol Kaca Edisi Terbatas Lebaran"),
                              QStringLiteral("SKU-7"), 13337.5, 2, 4));
        // Six units with ids 31 to 36 and six tiers with ids 41 to 46 and least quantities of 10
        // to 60. The unit price is 13337.5 * 2.5 = 33343.75.
        for (int i = 0; i < 6; ++i) {
            // The marker %1 stands twice and one arg() fills both, so the id also ends the name
            // and tells the six units apart.
            QVERIFY(f->exec(QStringLiteral("INSERT INTO product_units (id, product_id, unit_name, conversion_factor, price) "
                                           "VALUES (%1, 7, '%2 %1', 2.5, 33343.75)")
                                .arg(31 + i)
                                .arg(unit)));
            QVERIFY(f->exec(QStringLiteral("INSERT INTO wholesale_prices (id, product_id, min_quantity, price) "
                                           "VALUES (%1, 7, %2, 13000)")
                                .arg(41 + i)
                                .arg(10 * (i + 1))));
        }
        auto* editor = openEditorWithoutLists(7, size);
        QVERIFY(editor);
        QVERIFY(settle([&] { return editor->units()->entries().size() == 6; }));
        QCoreApplication::processEvents();
        saveScreenshot(host->window, QStringLiteral("product_editor_till_%1x%2").arg(size.width()).arg(size.height()));

        auto* scroll = editor->findChild<QScrollArea*>("formScroll");
        QVERIFY(scroll);
        // A maximum of 0 means that the form is no wider than its view, so there is nothing to
        // scroll sideways.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        // View and buttons are both mapped to the window, since each widget's own coordinates
        // start at zero and could not be compared.
        const QRect view(scroll->viewport()->mapTo(&host->window, QPoint(0, 0)), scroll->viewport()->size());
        // Just left and right are compared: the form may scroll up and down, so a button further
        // down is fine.
        auto acrossInView = [&](QWidget* w) {
            const QRect r(w->mapTo(&host->window, QPoint(0, 0)), w->size());
            return r.left() >= view.left() && r.right() <= view.right();
        };
        QVERIFY(acrossInView(editor->saveButton()));
        const auto removes = editor->findChildren<QToolButton*>("deleteEntryButton");
        // Six units and six tiers have one remove button each.
        QCOMPARE(removes.size(), 12);
        for (QToolButton* b : removes)
            QVERIFY2(acrossInView(b), qPrintable(b->accessibleName()));
        // Whole where there is room, else cut; either way whole for a screen reader.
        const QString name = unit + QStringLiteral(" 31");
        // The first match belongs to the first unit, id 31, which is why the expected name ends in
        // " 31".
        auto* title = editor->units()->findChild<QLabel*>("entryTitle");
        auto* line = editor->units()->findChild<QLabel*>("entrySubtitle");
        const QString lineText = QStringLiteral("1 %1 = 2.5 Satuan Dasar").arg(name);
        QVERIFY2(title->text() == name ? title->accessibleName() == name : cutButWhole(title, name), qPrintable(title->text()));
        // The subtitle is longer than the title and has a fixed expectation: whole on screens
        // wider than 800, cut at 800 and below.
        QVERIFY2(size.width() > 800 ? line->text() == lineText && line->accessibleName() == lineText
                                    : cutButWhole(line, lineText),
                 qPrintable(line->text()));
    }

    // This test uses its own container, window and sign-in from MainScreenFixture; the catalogue
    // fixture made by init() stays idle.
    void theMainScreenStartsThePriceListener()
    {
        MainScreenFixture main;
        main.makeContainer();
        main.signIn(testUser("cashier"));
        main.makeWindow(1280, 720);
        // exists() must be asked before any read(), because reading a provider would create it and
        // the check would prove nothing.
        QVERIFY(!main.container->exists(productSyncProvider));
        main.showHome(new DashboardScreen(*main.container));
        QVERIFY(main.container->exists(productSyncProvider));
        QVERIFY(main.container->read(productSyncProvider).state());
        // What the main screen started finishes before the container goes: requests are ended,
        // and statements run in order, so one more statement answering means the earlier ones have.
        auto db = main.container->read(databaseProvider);
        // Several rounds are made because work that ends can start more: a finished request may
        // lead to a statement, and processing events to another request.
        for (int round = 0; round < 3; ++round) {
            main.container->read(dioProvider)->endWorkInFlight();
            QVERIFY(await(db->execute(QStringLiteral("SELECT 1"))).has_value());
            QCoreApplication::processEvents();
        }
    }
};

// These tests show widgets and grab pictures of them, so they need the main function that creates
// the full widget application.
QTEST_MAIN(TestProductScreens)
#include "tst_product_screens.moc"
