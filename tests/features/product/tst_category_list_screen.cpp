// The category administration screen: who may edit what, the branch the editor asks for, the
// list's views and the calls made on save and delete.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QToolButton>

#include "features/product/catalogue_fixture.h"

#include "features/product/presentation/category_list_screen.h"
#include "features/profile/presentation/searchable_dropdown.h"
#include "features/store/settings_test_host.h"
#include "support/till_sizes.h"

namespace {

// Without a branch id both the id and the branch record stay unset, which is how a user with no
// branch of their own is made. With one, the record is named after the id, so 7 gives "Cabang 7",
// the text the manager test expects in the read-only field.
User categoryUser(const QString& role, std::optional<qint64> branchId, const QString& systemType = QStringLiteral("retail"))
{
    UserFields f;
    f.id = 3;
    f.username = role;
    f.role = role;
    f.storeId = 1;
    if (branchId) {
        f.branchId = branchId;
        f.branch = Branch(BranchFields{.id = *branchId, .storeId = 1, .name = QStringLiteral("Cabang %1").arg(*branchId)});
    }
    auth::StoreFields s;
    s.id = 1;
    s.name = QStringLiteral("Toko");
    s.systemType = systemType;
    f.store = auth::Store(s);
    return User(f);
}

// Builds a category as the test server sends it. An empty branch or parent goes out as an explicit
// JSON null, not as an absent key, so a global category reads "branch_id": null.
QJsonObject categoryJson(qint64 id, const QString& name, std::optional<qint64> branchId, std::optional<qint64> parentId = {},
                         bool withBranch = false)
{
    QJsonObject o{{"id", id}, {"store_id", 1}, {"name", name}};
    o.insert("branch_id", branchId ? QJsonValue(*branchId) : QJsonValue());
    o.insert("parent_id", parentId ? QJsonValue(*parentId) : QJsonValue());
    // The nested record is what gives a chip its name. It is added only on request and is called
    // "Dago" whatever the id, so a category can also be sent with a bare branch id.
    if (withBranch && branchId)
        o.insert("branch", QJsonObject{{"id", *branchId}, {"store_id", 1}, {"name", "Dago"}});
    return o;
}

// Finds a card by the id in its categoryId property. Cards that have been hidden are skipped, so
// nullptr means that no card for this category is on show.
QWidget* cardOf(QWidget* screen, qint64 id)
{
    for (QWidget* w : screen->findChildren<QWidget*>("categoryCard"))
        if (!w->isHidden() && w->property("categoryId").toLongLong() == id)
            return w;
    return nullptr;
}

// Runs `fn` once a modal dialog is up (the editor may wait for the branches first).
void whenDialogOpens(std::function<void()> fn)
{
    // The timer outlives this function, so it is on the heap and deletes itself after firing. Call
    // this before awaiting the editor or the delete: the await ends only when the dialog closes,
    // and the callback is what closes it.
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (!modalDialog() || !modalDialog()->isVisible())
            return;
        // Stopped before fn runs, because fn may spin the event loop itself (the owner test
        // settles inside it) and another tick would then call fn a second time on the same dialog.
        // The deletion is deferred because this code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        fn();
    });
    timer->start();
}

} // namespace

// Each test gets a new fixture with its own server answers, then opens the screen as a given user.
// Tests that need other answers register them on the same route before open(), since the screen
// loads its categories as it opens. Dialogs are driven by a callback armed first, while the test
// awaits the screen's coroutine.
class TestCategoryListScreen : public QObject {
    Q_OBJECT
    std::unique_ptr<CatalogueFixture> f;
    std::unique_ptr<SettingsTestHost> host;

    // Signs the user in, shows the screen in a 1000 by 700 host and returns once loading has
    // ended, so callers can read the categories and cards straight away.
    CategoryListScreen* open(const User& user)
    {
        // Token and user are set before the screen is built, so its first load already runs as
        // this user. With no token the screen shows its unauthorized view instead of the list.
        setState(*f->container, authTokenProvider, std::optional<QString>("tok"));
        setState(*f->container, currentUserProvider, std::optional<User>(user));
        host = std::make_unique<SettingsTestHost>(QSize(1000, 700));
        auto* screen = new CategoryListScreen(*f->container);
        host->nav->push(screen);
        settle([&] { return !screen->isLoading(); });
        return screen;
    }

private Q_SLOTS:
    void initTestCase() { applyAppTheme(); }
    void init()
    {
        f = std::make_unique<CatalogueFixture>();
        QVERIFY(f->start());
        // The default list covers the cases the tests tell apart: 1 is a top-level category of
        // branch 7 with its branch record, 2 is a child of 1 in the same branch, 3 belongs to
        // branch 8 and has no record, and 4 is global.
        f->server->on("GET", "/api/categories",
                      StandInAnswer{200, QJsonArray{categoryJson(1, "Minuman", 7, {}, true), categoryJson(2, "Kopi", 7, 1),
                                                    categoryJson(3, "Makanan", 8), categoryJson(4, "Umum", std::nullopt)}});
        f->server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{QJsonObject{{"id", 7}, {"store_id", 1}, {"name", "Dago"}}}});
    }
    void cleanup()
    {
        // The host goes first because the screen was built on the fixture's container, which must
        // still exist while the widgets are torn down.
        host.reset();
        f->stop();
        f.reset();
    }

    // The editable ids follow from the default list. An owner may edit all four; a manager may
    // edit those whose branch equals their own, so 7 gives 1 and 2, and 8 gives 3. The global
    // category 4 belongs to neither manager.
    void permissionsFollowTheRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<std::optional<qint64>>("branch");
        QTest::addColumn<QList<qint64>>("editable");
        QTest::addColumn<bool>("filter");
        QTest::newRow("owner") << "owner" << std::optional<qint64>(7) << QList<qint64>{1, 2, 3, 4} << true;
        QTest::newRow("manager of 7") << "manager" << std::optional<qint64>(7) << QList<qint64>{1, 2} << false;
        QTest::newRow("manager of 8") << "manager" << std::optional<qint64>(8) << QList<qint64>{3} << false;
        // Same branch as the first manager but nothing editable, so the role decides and not the
        // branch alone.
        QTest::newRow("hr") << "hr" << std::optional<qint64>(7) << QList<qint64>{} << false;
    }
    void permissionsFollowTheRole()
    {
        QFETCH(QString, role);
        QFETCH(std::optional<qint64>, branch);
        QFETCH(QList<qint64>, editable);
        QFETCH(bool, filter);
        auto* screen = open(categoryUser(role, branch));
        QCOMPARE(screen->view(), CategoryListScreen::View::List);
        for (qint64 id : {1, 2, 3, 4}) {
            QWidget* card = cardOf(screen, id);
            QVERIFY(card);
            // findChild also returns hidden widgets, so a card the user may not edit must have no
            // edit button at all; hiding it would fail here.
            const bool hasButtons = card->findChild<QToolButton*>("editButton") != nullptr;
            QCOMPARE(hasButtons, editable.contains(id));
        }
        // isVisibleTo asks whether the dropdown would show if the screen did, so the result does
        // not hang on the window being shown.
        QCOMPARE(screen->branchFilterDropdown()->isVisibleTo(screen), filter);
        // Everyone may create.
        QVERIFY(screen->findChild<QPushButton*>("newCategoryButton")->isVisibleTo(screen));
        // Chips: the branch record's name, the label with the id, "Global"; sub-categories marked.
        QCOMPARE(cardOf(screen, 1)->findChild<QLabel*>("branchChip")->text(), QStringLiteral("Dago"));
        // Category 3 carries no branch record and the branches answer lists only 7, so the chip
        // falls back to a label made from the id.
        QCOMPARE(cardOf(screen, 3)->findChild<QLabel*>("branchChip")->text(), QStringLiteral("Cabang #8"));
        QCOMPARE(cardOf(screen, 4)->findChild<QLabel*>("branchChip")->text(), QStringLiteral("Global"));
        QVERIFY(cardOf(screen, 2)->property("subCategory").toBool());
        if (role == "owner") {
            saveScreenshot(host->window, QStringLiteral("category_list"));
        }
    }

    void aSaveWithoutABranchIsStopped()
    {
        // A user who is not an owner and has no branch of their own.
        auto* screen = open(categoryUser("hr", std::nullopt));
        // A failed QVERIFY inside the callback leaves only the callback, and a dialog that never
        // opens runs none of it. The flag shows that the checks were reached and passed.
        bool checked = false;
        whenDialogOpens([&] {
            auto* dialog = modalDialog();
            QVERIFY(dialog);
            QVERIFY(!dialog->findChild<QLineEdit*>("editorBranchReadOnly"));
            // The name is filled in so that the absent branch is the one thing left to stop the
            // save.
            screen->nameController()->setText("Snack");
            dialog->findChild<QPushButton*>("saveButton")->click();
            QCOMPARE(host->snackText(), QStringLiteral("Silakan pilih cabang"));
            QVERIFY(dialog->isVisible());
            checked = true;
            // The refused save leaves the dialog open, so it has to be closed here or the await on
            // _showEditor would not end.
            dialog->reject();
        });
        await(screen->_showEditor(std::nullopt));
        QVERIFY(checked);
        QVERIFY(f->server->requestsTo("POST", "/api/categories").isEmpty());
    }

    void anOwnerCreatesWithTheChosenBranchAndParent()
    {
        f->server->on("POST", "/api/categories", StandInAnswer{201, categoryJson(9, "Teh", 7, 1)});
        auto* screen = open(categoryUser("owner", 7));
        whenDialogOpens([&] {
            auto* dialog = modalDialog();
            QVERIFY(dialog);
            screen->nameController()->setText("Teh");
            auto* branch = dialog->findChild<SearchableDropdown*>("editorBranchDropdown");
            // The branches need not be in the dropdown when its menu opens, so the items are
            // waited for before 7 is chosen.
            branch->openMenu();
            QVERIFY(settle([&] { return !branch->items().isEmpty(); }));
            branch->choose(7);
            dialog->findChild<SearchableDropdown*>("editorParentDropdown")->choose(1);
            dialog->findChild<QPushButton*>("saveButton")->click();
        });
        await(screen->_showEditor(std::nullopt));
        // Waits for the request and checks that it came, since first() on an empty list is not
        // allowed.
        QVERIFY(settle([&] { return !f->server->requestsTo("POST", "/api/categories").isEmpty(); }));
        const QJsonObject body = f->server->requestsTo("POST", "/api/categories").first().jsonObject();
        QCOMPARE(body.value("name").toString(), QStringLiteral("Teh"));
        QCOMPARE(body.value("branch_id").toInt(), 7);
        QCOMPARE(body.value("parent_id").toInt(), 1);
        // The description was left untouched. An absent key, a null and an empty string all read
        // as an empty string here, so this passes for each of them.
        QCOMPARE(body.value("description").toString(), QString());
    }

    // The hint offers "leave global": an owner may keep a category store-wide, and an edit of a
    // global category leaves it global. What became of each save and delete is said.
    void anOwnerKeepsACategoryGlobalAndEveryOutcomeIsShown()
    {
        f->server->on("PUT", "/api/categories/{id}", StandInAnswer{200, categoryJson(4, "Umum Sekali", std::nullopt)});
        f->server->on("POST", "/api/categories", StandInAnswer::error(422, "Category name already exists"));
        f->server->on("DELETE", "/api/categories/{id}", StandInAnswer{200, QJsonObject{{"message", "Category deleted"}}});
        auto* screen = open(categoryUser("owner", 7));
        QList<product::Category> listed = *screen->categories();
        // The list keeps the server's order, so the global category comes last; the id check below
        // guards that assumption.
        const product::Category global = listed.last();
        QCOMPARE(global.id(), 4);
        whenDialogOpens([&] {
            auto* dialog = modalDialog();
            QVERIFY(dialog);
            // An empty current id is how the dropdown stands for "global".
            QCOMPARE(dialog->findChild<SearchableDropdown*>("editorBranchDropdown")->currentId(), std::optional<qint64>());
            screen->nameController()->setText("Umum Sekali");
            dialog->findChild<QPushButton*>("saveButton")->click();
        });
        await(screen->_showEditor(global));
        QCOMPARE(f->server->requestsTo("PUT", "/api/categories/{id}").size(), 1);
        // The key must be present with a null value. An absent key would give an undefined value,
        // for which isNull() is false, so leaving branch_id out of the request would fail.
        QVERIFY(f->server->requestsTo("PUT", "/api/categories/{id}").first().jsonObject().value("branch_id").isNull());
        QCOMPARE(host->snackText(), QStringLiteral("Kategori diperbarui"));

        // A refused create says so (and is not taken for a success).
        whenDialogOpens([&] {
            screen->nameController()->setText("Minuman");
            modalDialog()->findChild<QPushButton*>("saveButton")->click();
        });
        await(screen->_showEditor(std::nullopt));
        // The server's own message from the 422 answer follows the prefix, so the user learns why
        // the create was refused.
        QCOMPARE(host->snackText(), QStringLiteral("Create failed: Category name already exists"));

        // Deleting asks first; the click on the confirm button lets the awaited _deleteCategory go
        // on to the request.
        whenDialogOpens([&] { modalDialog()->findChild<QPushButton*>("confirmButton")->click(); });
        await(screen->_deleteCategory(3));
        QCOMPARE(host->snackText(), QStringLiteral("Kategori dihapus"));
    }

    // Head office describes "Umum" while its editor is open; the owner renames it. Read at the
    // save, the rename goes over head office's record. When the categories cannot be read then (a
    // 5xx, or a connection closed unanswered), the rename is held here, not sent as the form
    // holds it; once they read again the upload sends it over head office's record. Either way
    // the description stays (the editor shows none as an empty field, which is no change).
    void anEditGoesOverHeadOfficesCategoryOrIsHeld_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("read at the save") << QString();
        QTest::newRow("held: 503") << QStringLiteral("503");
        QTest::newRow("held: closed connection") << QStringLiteral("closed");
    }
    void anEditGoesOverHeadOfficesCategoryOrIsHeld()
    {
        QFETCH(QString, failure);
        // This object is head office's record. Both handlers below capture it by reference, so a
        // change made by the test or by a PUT shows in the next GET.
        QJsonObject umum = categoryJson(4, "Umum", std::nullopt);
        umum.insert("description", QJsonValue());
        bool readable = true;
        f->server->on("GET", "/api/categories", [&](const RecordedRequest&) {
            if (!readable)
                return failure == QLatin1String("closed") ? StandInAnswer::closed()
                                                          : StandInAnswer::error(503, "Service Unavailable");
            return StandInAnswer{200, QJsonArray{categoryJson(1, "Minuman", 7, {}, true), umum}};
        });
        // Merges only the keys that were sent, over the record. A description sent as null would
        // wipe head office's text, while one left out would keep it.
        f->server->on("PUT", "/api/categories/{id}", [&](const RecordedRequest& r) {
            const QJsonObject changes = r.jsonObject();
            for (auto it = changes.begin(); it != changes.end(); ++it)
                umum.insert(it.key(), it.value());
            return StandInAnswer{200, umum};
        });
        auto* screen = open(categoryUser("owner", 7));
        const product::Category opened = screen->categories()->last();
        QCOMPARE(opened.id(), 4);
        whenDialogOpens([&] {
            // By now the screen has loaded the list, so its copy still has no description. The
            // change at head office and, in the held rows, the failing reads both start between
            // that load and the save.
            umum.insert("description", "Barang sehari-hari");
            readable = failure.isEmpty();
            screen->nameController()->setText("Umum Sekali");
            modalDialog()->findChild<QPushButton*>("saveButton")->click();
        });
        await(screen->_showEditor(opened));
        if (!failure.isEmpty()) {
            QVERIFY(f->server->requestsTo("PUT", "/api/categories/{id}").isEmpty());
            // The local row holds the new name, still has no description (1) and is marked as not
            // uploaded (0): the rename is kept, and head office's text is not known here yet.
            QCOMPARE(f->shell("SELECT name, description IS NULL, is_synced FROM categories WHERE id = 4"),
                     QStringLiteral("Umum Sekali|1|0"));
            // Still unread at the next upload: still nothing goes.
            QVERIFY_OK(await(f->categories().syncPendingCategories()));
            QVERIFY(f->server->requestsTo("PUT", "/api/categories/{id}").isEmpty());
            readable = true;
            // With the categories readable again, the upload fetches head office's record first,
            // which is how the description gets into the PUT checked below.
            QVERIFY_OK(await(f->categories().syncPendingCategories()));
        }
        const auto puts = f->server->requestsTo("PUT", "/api/categories/{id}");
        // One request in every row: the direct save sends it at once, the held ones only at the
        // last upload.
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().jsonObject().value("name").toString(), QStringLiteral("Umum Sekali"));
        QCOMPARE(puts.first().jsonObject().value("description").toString(), QStringLiteral("Barang sehari-hari"));
        QCOMPARE(umum.value("description").toString(), QStringLiteral("Barang sehari-hari"));
        // The local row is waited for, as it may be written after the server has the request. It
        // ends with both changes, the owner's name and head office's description, and is marked as
        // uploaded.
        QVERIFY(settle([&] {
            return f->shell("SELECT name, description, is_synced FROM categories WHERE id = 4")
                   == QStringLiteral("Umum Sekali|Barang sehari-hari|1");
        }));
    }

    // A manager keeps the branch rule: the category goes to the manager's own branch.
    void aManagerSavesIntoTheOwnBranch()
    {
        f->server->on("POST", "/api/categories", StandInAnswer{201, categoryJson(9, "Teh", 7)});
        auto* screen = open(categoryUser("manager", 7));
        whenDialogOpens([&] {
            auto* dialog = modalDialog();
            // A manager gets no branch choice, just a read-only field. Its text comes from the
            // user's own branch record, "Cabang 7", not from the server's name for branch 7,
            // "Dago".
            QVERIFY(!dialog->findChild<SearchableDropdown*>("editorBranchDropdown"));
            QCOMPARE(dialog->findChild<QLineEdit*>("editorBranchReadOnly")->text(), QStringLiteral("Cabang 7"));
            screen->nameController()->setText("Teh");
            dialog->findChild<QPushButton*>("saveButton")->click();
        });
        await(screen->_showEditor(std::nullopt));
        QCOMPARE(f->server->requestsTo("POST", "/api/categories").first().jsonObject().value("branch_id").toInt(), 7);
        QCOMPARE(host->snackText(), QStringLiteral("Kategori dibuat"));
    }

    void editingOffersNoParentThatWouldMakeACircle()
    {
        // The edited category is 1, "Minuman". It cannot be its own parent, and neither can its
        // child 2, "Kopi", so 3 and 4 remain. Category 3 is offered although it belongs to another
        // branch.
        auto* screen = open(categoryUser("owner", 7));
        QStringList offered;
        whenDialogOpens([&] {
            auto* dialog = modalDialog();
            QVERIFY(dialog);
            for (const auto& [id, name] : dialog->findChild<SearchableDropdown*>("editorParentDropdown")->items())
                offered << name;
            QCOMPARE(screen->nameController()->text(), QStringLiteral("Minuman"));
            dialog->reject();
        });
        await(screen->_showEditor(screen->categories()->first()));
        QCOMPARE(offered, (QStringList{"Makanan", "Umum"}));
    }

    // A double click on a card (or on its edit button) opens one editor: a second one over it
    // would take the name fields away from the first.
    void aDoubleClickOpensOneEditor()
    {
        auto* screen = open(categoryUser("owner", 7));
        const product::Category withBranch = screen->categories()->first();
        QVERIFY(withBranch.branchId());
        // Holds the dialogs already handled, so one that is still closing at the next tick is not
        // counted or rejected again.
        QSet<QDialog*> seen;
        bool withoutName = false;
        // A repeating timer in place of whenDialogOpens, which stops after the first dialog and
        // would miss a second one. It is declared after the variables its callback captures, so it
        // is destroyed before them.
        QTimer watcher;
        watcher.setInterval(5);
        connect(&watcher, &QTimer::timeout, [&] {
            if (auto* dialog = modalDialog(); dialog && dialog->isVisible() && !seen.contains(dialog)) {
                seen.insert(dialog);
                withoutName |= !dialog->findChild<QLineEdit*>("categoryNameField");
                dialog->reject();
            }
        });
        watcher.start();
        // Both editors are started before either is awaited, as two quick clicks would do.
        // Awaiting the first straight away would close it before the second call, and the guard
        // would go untested.
        auto first = screen->_showEditor(withBranch);
        auto second = screen->_showEditor(withBranch);
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(seen.size(), 1);
        QVERIFY(!withoutName);

        // Closed, it opens again.
        await(screen->_showEditor(withBranch));
        // The count goes from 1 to 2, so the guard against a second editor is released when the
        // first closes.
        QCOMPARE(seen.size(), 2);
    }

    // A category or branch name wider than a till's screen is cut with "…" on the card, whole in
    // its tooltip; the edit and delete buttons stay on the page, not behind a sideways scroll.
    void aLongNameIsCutAndTheButtonsStayOnThePage_data()
    {
        addTillSizeRows();
    }
    void aLongNameIsCutAndTheButtonsStayOnThePage()
    {
        QFETCH(QSize, size);
        const QString name = QStringLiteral("Minuman Serbuk Kopi Susu Gula Aren Ekstra Kental Kemasan Hemat Isi Dua Puluh "
                                            "Empat Sachet dan Bonus Gelas Kaca Bening Rasa Original Tanpa Gula Tambahan");
        const QString branch = QStringLiteral("Cabang Bandung Dago Atas Jalan Ir. H. Juanda Nomor Seratus Dua Puluh Tiga "
                                              "Dekat Terminal Dago dan Taman Hutan Raya Ir. H. Djuanda Kota Bandung Jawa Barat");
        QJsonObject parent = categoryJson(1, name, 7);
        parent.insert("branch", QJsonObject{{"id", 7}, {"store_id", 1}, {"name", branch}});
        // Both cards get the long name, one as a top-level category and one as a sub-category, so
        // both kinds of card are measured.
        f->server->on("GET", "/api/categories", StandInAnswer{200, QJsonArray{parent, categoryJson(2, name, 7, 1)}});
        setState(*f->container, authTokenProvider, std::optional<QString>("tok"));
        setState(*f->container, currentUserProvider, std::optional<User>(categoryUser("owner", 7)));
        // The setup of open() is repeated here because that one has a fixed window size, while
        // this test takes its size from the data row.
        host = std::make_unique<SettingsTestHost>(size);
        auto* screen = new CategoryListScreen(*f->container);
        host->nav->push(screen);
        QVERIFY(settle([&] { return !screen->isLoading(); }));
        auto* viewport = screen->findChild<QScrollArea*>("cardsView")->viewport();
        for (qint64 id : {1, 2}) {
            QWidget* card = cardOf(screen, id);
            QVERIFY(card);
            auto* label = card->findChild<QLabel*>("categoryName");
            // Retried, because the text can be cut only once the layout has given the label its
            // width.
            QTRY_VERIFY(label->text().endsWith(QChar(0x2026)));
            QCOMPARE(label->toolTip(), name);
            QCOMPARE(label->accessibleName(), name);
            for (const char* button : {"editButton", "deleteButton"}) {
                auto* b = card->findChild<QToolButton*>(button);
                QVERIFY2(b, button);
                // The button's rectangle is moved into the viewport's coordinates and must lie
                // wholly inside. In a viewport 800 wide, a button 32 wide at x = 780 would reach
                // 811 and fail.
                const QRect shown(b->mapTo(viewport, QPoint(0, 0)), b->size());
                QVERIFY2(viewport->rect().contains(shown), button);
            }
        }
        // Only card 1 is checked, since its category is the one sent with the long branch record.
        auto* chip = cardOf(screen, 1)->findChild<QLabel*>("branchChip");
        QVERIFY(chip->text().endsWith(QChar(0x2026)));
        QCOMPARE(chip->toolTip(), branch);
    }

    void withoutATokenThePageSaysUnauthorized()
    {
        auto* screen = open(categoryUser("owner", 7));
        // The token is taken away after the list has loaded, and the view is compared without
        // waiting, so the screen has to react to the change at once.
        setState(*f->container, authTokenProvider, std::optional<QString>());
        QCOMPARE(screen->view(), CategoryListScreen::View::Unauthorized);
    }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT is included below,
// after the full definition.
QTEST_MAIN(TestCategoryListScreen)
#include "tst_category_list_screen.moc"
