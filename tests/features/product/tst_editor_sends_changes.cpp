// The product editor against the demo back office while head office changes the product: a save
// sends only what its user changed, over head office's current record; a field both changed is
// named before it is sent; an offline edit that lost fields to a newer one is listed with both
// values, and "Ubah" sends them again without undoing what head office changed meanwhile.

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "catalogue_fixture.h"
#include "core/widgets/form_field.h"
#include "features/product/presentation/product_list_screen.h"
#include "features/product/presentation/screens/add_product_screen.h"
#include "features/product/presentation/screens/product_management_screen.h"
#include "features/product/presentation/widgets/unit_variants_editor.h"
#include "features/store/settings_test_host.h"
#include "support/demo_back_office.h"
#include "support/demo_catalogue.h"

namespace {

User owner()
{
    UserFields f;
    f.id = 1;
    f.username = QStringLiteral("owner");
    f.role = QStringLiteral("owner");
    f.storeId = 1;
    auth::StoreFields s;
    s.id = 1;
    s.name = QStringLiteral("Toko Maju");
    s.systemType = QStringLiteral("retail");
    f.store = auth::Store(s);
    return User(f);
}

void retype(FormField* field, const QString& text)
{
    QLineEdit* edit = field->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// The words of the open question dialog (title and message).
QString dialogText(QDialog* dialog)
{
    QStringList texts{dialog->windowTitle()};
    for (QLabel* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

// name|price|is_synced of product 2 in the till's database.
QString tillRow(CatalogueFixture& f)
{
    return f.shell(QStringLiteral("SELECT name, price, is_synced FROM products WHERE id = 2"));
}

QString officeRow(DemoBackOffice& demo)
{
    const QJsonObject p = demo_catalogue::product(demo, 2);
    return QStringLiteral("%1|%2").arg(p.value("name").toString(), QString::number(p.value("price").toDouble(), 'f', 1));
}

} // namespace

class TestEditorSendsChanges : public QObject {
    Q_OBJECT
    std::unique_ptr<CatalogueFixture> f;
    std::unique_ptr<SettingsTestHost> host;
    DemoBackOffice* demo = nullptr;

    void connect(bool online)
    {
        f->useServer(online, true);
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        const HttpResult login = await(
            client.post("/auth/login", QJsonValue(QJsonObject{{"username", "owner"}, {"password", "owner123"}})));
        QVERIFY(login);
        setState(*f->container, authTokenProvider, std::optional<QString>(login->data.toObject().value("token").toString()));
        setState(*f->container, currentUserProvider, std::optional<User>(owner()));
    }

    ProductManagementScreen* management()
    {
        auto* list = qobject_cast<ProductListScreen*>(host->nav->home());
        return list ? qobject_cast<ProductManagementScreen*>(list->current()) : nullptr;
    }

    // "Edit Produk" of Mie Ayam Bakso (product 2), loaded.
    AddProductScreen* openEditor()
    {
        if (!host) {
            host = std::make_unique<SettingsTestHost>(QSize(1280, 800));
            host->nav->setHome(new ProductListScreen(*f->container));
        }
        ProductManagementScreen* screen = management();
        if (!screen || !settle([&] { return screen->model()->hasLoaded() && !screen->model()->isQueryPending(); }))
            return nullptr;
        screen->openEditor(2);
        if (!settle([&] { return qobject_cast<AddProductScreen*>(host->nav->top()); }))
            return nullptr;
        auto* editor = qobject_cast<AddProductScreen*>(host->nav->top());
        return settle([&] { return !editor->isLoading() && editor->startedFrom() && editor->selectedCategory(); }) ? editor
                                                                                                                  : nullptr;
    }

    bool closed() { return settle([&] { return host->nav->top() == host->nav->home(); }); }

private Q_SLOTS:
    void initTestCase() { applyAppTheme(); }
    void init()
    {
        f = std::make_unique<CatalogueFixture>();
        demo = f->server->enableDemoData();
        QVERIFY(f->start());
        connect(true);
        QVERIFY_OK(await(f->products().refreshProducts(std::nullopt)));
        QCOMPARE(tillRow(*f), QStringLiteral("Mie Ayam Bakso|20000.0|1"));
    }
    void cleanup()
    {
        host.reset();
        f->stop();
        f.reset();
    }

    // Head office reprices (and adds a wholesale tier) while the editor is open and the till's
    // catalogue refreshes; the user renames only. The rename goes, head office's values stay.
    // With head office down at the save, the change waits with head office's values as its start,
    // so its upload sends the rename alone.
    void aRefreshWhileTheEditorIsOpenIsKept_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("head office down at the save") << false;
    }
    void aRefreshWhileTheEditorIsOpenIsKept()
    {
        QFETCH(bool, online);
        AddProductScreen* editor = openEditor();
        QVERIFY(editor);
        QCOMPARE(editor->priceField()->text(), QStringLiteral("Rp 20.000"));
        demo_catalogue::changeProduct(*demo, 2, {{"price", 23000},
                                                 {"wholesale_prices", QJsonArray{QJsonObject{{"id", 70}, {"min_quantity", 10}, {"price", 21000}}}}});
        QVERIFY_OK(await(f->products().refreshProducts(std::nullopt)));
        QCOMPARE(tillRow(*f), QStringLiteral("Mie Ayam Bakso|23000.0|1"));
        QCOMPARE(editor->priceField()->text(), QStringLiteral("Rp 20.000"));
        if (!online) {
            f->server->on("GET", "/api/products/{id}", StandInAnswer::error(503, "Service Unavailable"));
            f->server->on("PUT", "/api/products/{id}", StandInAnswer::error(503, "Service Unavailable"));
        }
        retype(editor->nameField(), QStringLiteral("Mie Ayam Bakso Spesial"));
        f->server->clearRequests();
        editor->saveButton()->click();
        QVERIFY(closed());
        QVERIFY(!modalDialog());
        QCOMPARE(f->shell("SELECT name, price FROM products WHERE id = 2"), QStringLiteral("Mie Ayam Bakso Spesial|23000.0"));
        QCOMPARE(f->shell("SELECT min_quantity, price FROM wholesale_prices WHERE product_id = 2"), QStringLiteral("10.0|21000.0"));
        if (!online) {
            QCOMPARE(f->shell("SELECT is_synced FROM products WHERE id = 2"), QStringLiteral("0"));
            const QJsonObject base = QJsonDocument::fromJson(f->shell("SELECT base_values FROM products WHERE id = 2").toUtf8()).object();
            QCOMPARE(base.value("price").toDouble(), 23000.0);
            QCOMPARE(base.value("name").toString(), QStringLiteral("Mie Ayam Bakso"));
            QCOMPARE(base.value("wholesale_prices").toArray().size(), 1);
            return;
        }
        QCOMPARE(officeRow(*demo), QStringLiteral("Mie Ayam Bakso Spesial|23000.0"));
        QCOMPARE(demo_catalogue::product(*demo, 2).value("wholesale_prices").toArray().size(), 1);
        QCOMPARE(tillRow(*f), QStringLiteral("Mie Ayam Bakso Spesial|23000.0|1"));
        QCOMPARE(f->shell("SELECT count(*) FROM products WHERE upload_error IS NOT NULL"), QStringLiteral("0"));
    }

    // A unit added by the user goes while head office's new price stays; a unit list the user
    // left alone keeps the one head office added.
    void unitsAreTheUsersOnlyWhereTheUserChangedThem()
    {
        AddProductScreen* editor = openEditor();
        QVERIFY(editor);
        demo_catalogue::changeProduct(*demo, 2, {{"price", 23000}});
        QVERIFY_OK(await(f->products().refreshProducts(std::nullopt)));
        QList<UnitVariantEntry> units = editor->units()->entries();
        units.append(UnitVariantEntry{std::nullopt, QStringLiteral("Porsi Jumbo"), 2, 35000});
        editor->units()->setEntries(units);
        editor->saveButton()->click();
        QVERIFY(closed());
        QCOMPARE(officeRow(*demo), QStringLiteral("Mie Ayam Bakso|23000.0"));
        const QJsonArray sent = demo_catalogue::product(*demo, 2).value("units").toArray();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().toObject().value("unit_name").toString(), QStringLiteral("Porsi Jumbo"));

        // Head office adds a unit of its own; a rename leaves both.
        QJsonArray both = demo_catalogue::product(*demo, 2).value("units").toArray();
        both.append(QJsonObject{{"id", 90}, {"unit_name", "Dus"}, {"conversion_factor", 12}, {"price", QJsonValue::Null}});
        editor = openEditor();
        QVERIFY(editor);
        demo_catalogue::changeProduct(*demo, 2, {{"units", both}});
        QVERIFY_OK(await(f->products().refreshProducts(std::nullopt)));
        retype(editor->nameField(), QStringLiteral("Mie Ayam"));
        editor->saveButton()->click();
        QVERIFY(closed());
        QCOMPARE(demo_catalogue::product(*demo, 2).value("units").toArray().size(), 2);
        QCOMPARE(f->shell("SELECT count(*) FROM product_units WHERE product_id = 2"), QStringLiteral("2"));
    }

    // The price changed on both sides: the editor names it with both values before sending.
    // "Batal" sends nothing and keeps the page; "Simpan milik saya" sends the user's price. Head
    // office's change is found whether the till refreshed or not.
    void aFieldBothChangedIsNamedBeforeItIsSent_data()
    {
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("after a refresh") << true;
        QTest::newRow("only head office knows") << false;
    }
    void aFieldBothChangedIsNamedBeforeItIsSent()
    {
        QFETCH(bool, refreshed);
        AddProductScreen* editor = openEditor();
        QVERIFY(editor);
        demo_catalogue::changeProduct(*demo, 2, {{"price", 23000}});
        if (refreshed)
            QVERIFY_OK(await(f->products().refreshProducts(std::nullopt)));
        retype(editor->priceField(), QStringLiteral("21000"));
        retype(editor->nameField(), QStringLiteral("Mie Ayam Bakso Spesial"));
        f->server->clearRequests();
        editor->saveButton()->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        const QString asked = dialogText(modalDialog());
        QVERIFY2(asked.contains(QStringLiteral("Diubah di kantor pusat")), qPrintable(asked));
        QVERIFY2(asked.contains(QStringLiteral("Harga: kantor pusat Rp 23.000, Anda Rp 21.000")), qPrintable(asked));
        QVERIFY2(!asked.contains(QStringLiteral("Nama")), qPrintable(asked));
        QTest::mouseClick(modalDialog()->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QVERIFY(settle([&] { return !modalDialog() && !editor->isBusy(); }));
        QCOMPARE(host->nav->top(), editor);
        QVERIFY(f->server->requestsTo("PUT", "/api/products/{id}").isEmpty());
        QCOMPARE(officeRow(*demo), QStringLiteral("Mie Ayam Bakso|23000.0"));

        editor->saveButton()->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        auto* mine = modalDialog()->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        QCOMPARE(mine->text(), QStringLiteral("Simpan milik saya"));
        QTest::mouseClick(mine, Qt::LeftButton);
        QVERIFY(closed());
        QCOMPARE(officeRow(*demo), QStringLiteral("Mie Ayam Bakso Spesial|21000.0"));
        QCOMPARE(tillRow(*f), QStringLiteral("Mie Ayam Bakso Spesial|21000.0|1"));
        QCOMPARE(f->shell("SELECT count(*) FROM products WHERE upload_error IS NOT NULL"), QStringLiteral("0"));
    }

    // Head office renames the product; the till cannot read it at save time (a 5xx on the product
    // and on the search, no answer before the time-out, or a connection closed unanswered) though
    // a PUT would pass; the owner changes only the price, online or offline with the upload at the
    // next sign-in. Nothing is sent while the record cannot be read; once it reads, the price alone
    // goes and the new name stays.
    void anUnreadRecordHoldsTheEdit_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("status");
        QTest::newRow("online, 500") << false << 500;
        QTest::newRow("online, 503") << false << 503;
        QTest::newRow("online, time-out") << false << demo_catalogue::kReadNeverAnswers;
        QTest::newRow("online, closed connection") << false << demo_catalogue::kReadConnectionClosed;
        QTest::newRow("offline, uploaded at the next sign-in, 502") << true << 502;
        QTest::newRow("offline, uploaded at the next sign-in, time-out") << true << demo_catalogue::kReadNeverAnswers;
        QTest::newRow("offline, uploaded at the next sign-in, closed connection")
            << true << demo_catalogue::kReadConnectionClosed;
    }
    void anUnreadRecordHoldsTheEdit()
    {
        QFETCH(bool, offline);
        QFETCH(int, status);
        // A read that never answers ends at the client's time-out, on the fake clock.
        const auto timeOutRead = [&](qsizetype readsBefore) {
            if (status != demo_catalogue::kReadNeverAnswers)
                return true;
            if (!settle([&] { return f->server->requestsTo("GET", "/api/products/{id}").size() > readsBefore; }))
                return false;
            f->clock->advance(31 * 1000);
            return true;
        };
        const auto upload = [&] {
            const qsizetype reads = f->server->requestsTo("GET", "/api/products/{id}").size();
            auto task = f->products().syncPendingProducts();
            const bool timedOut = timeOutRead(reads);
            await(std::move(task));
            return timedOut;
        };
        if (offline)
            connect(false);
        AddProductScreen* editor = openEditor();
        QVERIFY(editor);
        demo_catalogue::changeProduct(*demo, 2, {{"name", "Mie Ayam Bakso Kuah"}});
        demo_catalogue::setReadFailure(*demo, status);
        retype(editor->priceField(), QStringLiteral("21000"));
        f->server->clearRequests();
        editor->saveButton()->click();
        if (!offline && status == demo_catalogue::kReadNeverAnswers) {
            // The save reads the record twice (for a clash, then for the merge): each read ends
            // at its time-out.
            qsizetype reads = 0;
            QVERIFY(settle([&] {
                if (f->server->requestsTo("GET", "/api/products/{id}").size() > reads) {
                    reads = f->server->requestsTo("GET", "/api/products/{id}").size();
                    f->clock->advance(31 * 1000);
                }
                return host->nav->top() == host->nav->home();
            }));
        }
        QVERIFY(closed());
        if (offline) {
            host.reset();
            connect(true);
            QVERIFY(upload());
        }
        QVERIFY(f->server->requestsTo("PUT", "/api/products/{id}").isEmpty());
        QCOMPARE(officeRow(*demo), QStringLiteral("Mie Ayam Bakso Kuah|20000.0"));
        QCOMPARE(tillRow(*f), QStringLiteral("Mie Ayam Bakso|21000.0|0"));
        // A second run while it still cannot be read sends nothing either.
        QVERIFY(upload());
        QVERIFY(f->server->requestsTo("PUT", "/api/products/{id}").isEmpty());

        demo_catalogue::setReadFailure(*demo, 0);
        await(f->products().syncPendingProducts());
        QCOMPARE(f->server->requestsTo("PUT", "/api/products/{id}").size(), 1);
        QCOMPARE(officeRow(*demo), QStringLiteral("Mie Ayam Bakso Kuah|21000.0"));
        QCOMPARE(tillRow(*f), QStringLiteral("Mie Ayam Bakso Kuah|21000.0|1"));
    }

    // Offline, the till reprices; head office then renames and reprices. The upload keeps head
    // office's price and the till's lost price is listed, naming both values; "Ubah" opens on it
    // and sends it without undoing the rename; "Batalkan perubahan" drops it.
    void anOfflineEditThatLostIsListedWithBothValues_data()
    {
        QTest::addColumn<bool>("sendAgain");
        QTest::newRow("Ubah") << true;
        QTest::newRow("Batalkan perubahan") << false;
    }
    void anOfflineEditThatLostIsListedWithBothValues()
    {
        QFETCH(bool, sendAgain);
        connect(false);
        AddProductScreen* editor = openEditor();
        QVERIFY(editor);
        retype(editor->priceField(), QStringLiteral("12000"));
        editor->saveButton()->click();
        QVERIFY(closed());
        QCOMPARE(tillRow(*f), QStringLiteral("Mie Ayam Bakso|12000.0|0"));
        demo_catalogue::changeProduct(*demo, 2, {{"name", "Mie Ayam Bakso Kuah"}, {"price", 15000}});

        // The screens go with the container they were made with.
        host.reset();
        connect(true);
        await(f->products().syncPendingProducts());
        QCOMPARE(officeRow(*demo), QStringLiteral("Mie Ayam Bakso Kuah|15000.0"));
        QCOMPARE(tillRow(*f), QStringLiteral("Mie Ayam Bakso Kuah|15000.0|1"));

        host = std::make_unique<SettingsTestHost>(QSize(1280, 800));
        host->nav->setHome(new ProductListScreen(*f->container));
        ProductManagementScreen* screen = management();
        QVERIFY(screen);
        QVERIFY(settle([&] { return screen->refusedPanel()->isVisible(); }));
        auto* text = screen->refusedPanel()->findChild<QLabel*>("refusedChangeText");
        QCOMPARE(text->text(), QStringLiteral("Mie Ayam Bakso Kuah: Harga tidak dikirim: kantor pusat mengubahnya lebih baru "
                                              "menjadi Rp 15.000 (perangkat ini: Rp 12.000)"));
        // A second run sends nothing and the listing stays.
        f->server->clearRequests();
        await(f->products().syncPendingProducts());
        QVERIFY(f->server->requestsTo("PUT", "/api/products/{id}").isEmpty());

        if (sendAgain) {
            screen->refusedPanel()->findChild<QPushButton*>("editRefusedButton")->click();
            QVERIFY(settle([&] { return qobject_cast<AddProductScreen*>(host->nav->top()); }));
            editor = qobject_cast<AddProductScreen*>(host->nav->top());
            QVERIFY(settle([&] { return !editor->isLoading() && editor->startedFrom(); }));
            QCOMPARE(editor->priceField()->text(), QStringLiteral("Rp 12.000"));
            QCOMPARE(editor->nameField()->text(), QStringLiteral("Mie Ayam Bakso Kuah"));
            editor->saveButton()->click();
            QVERIFY(closed());
            QCOMPARE(officeRow(*demo), QStringLiteral("Mie Ayam Bakso Kuah|12000.0"));
        } else {
            screen->refusedPanel()->findChild<QPushButton*>("discardRefusedButton")->click();
            QVERIFY(settle([&] { return !screen->refusedPanel()->isVisible(); }));
            QCOMPARE(officeRow(*demo), QStringLiteral("Mie Ayam Bakso Kuah|15000.0"));
        }
        QCOMPARE(f->shell("SELECT count(*) FROM products WHERE upload_error IS NOT NULL OR refused_values IS NOT NULL"),
                 QStringLiteral("0"));
        QCOMPARE(f->shell("SELECT name, price, is_synced FROM products WHERE id = 2"),
                 sendAgain ? QStringLiteral("Mie Ayam Bakso Kuah|12000.0|1") : QStringLiteral("Mie Ayam Bakso Kuah|15000.0|1"));
    }
};

QTEST_MAIN(TestEditorSendsChanges)
#include "tst_editor_sends_changes.moc"
