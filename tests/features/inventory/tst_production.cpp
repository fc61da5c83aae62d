// Production: the production client's readers and requests, the materials filter, and the
// production page against the stand-in back office (order list, confirmed and guarded completion,
// new orders, recipes and materials, the branch's stock on material cards, a user without a branch).

#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "support/quantity_inputs.h"
#include "support/taken_answers.h"
#include "features/inventory/data/production_repository.h"
#include "features/inventory/presentation/production_screen.h"
#include "features/inventory/presentation/production_sheets.h"
#include "features/inventory/presentation/inventory_ui_utils.h"
#include "inventory_fixture.h"
#include "support/till_sizes.h"

namespace {

// Builds one order as the back office sends it. `created` is a QJsonValue so that a test can pass
// text that is not a date. Branch 3 and product 5 match the signed-in branch and the finished good
// that init() inserts.
QJsonObject order(int id, const QString& status, const QJsonValue& created = "2026-01-10T09:30:00+07:00")
{
    return QJsonObject{{"id", id},           {"branch_id", 3},      {"product_id", 5},
                       {"quantity", 2.5},    {"status", status},    {"created_at", created},
                       {"product", QJsonObject{{"name", "Kopi Susu"}}}};
}

// Makes a product value with just an id, a name and the finished-good type. The sheets take it
// through setProduct(), so the tests need no picker to choose a product.
product::Product finished(qint64 id, const QString& name)
{
    return product::Product({.id = id, .name = name, .productType = QStringLiteral("finished_good")});
}

} // namespace

class TestProduction : public QObject {
    Q_OBJECT
    InventoryFixture fx;
    QJsonArray orders;

    std::shared_ptr<ProductionRepository> repo() { return fx.f->container->read(productionRepositoryProvider); }
    // Pushes a new production page onto the fixture's navigator and returns it for the test to
    // drive. Tests sign in before calling this, because the page asks for the signed-in user's
    // branch when it loads.
    ProductionScreen* open()
    {
        auto* screen = new ProductionScreen(*fx.f->container);
        fx.nav->push(screen);
        return screen;
    }
    // Polls the window's whole child tree for up to five seconds until a widget of type W is
    // visible, and returns null if none appears. The result of the wait is dropped because `found`
    // already tells the caller the outcome.
    template <class W>
    W* visible()
    {
        W* found = nullptr;
        (void)QTest::qWaitFor([&] {
            // The loop has no early exit, so with several visible matches the last one in child
            // order is returned.
            for (auto* w : fx.window->findChildren<W*>())
                if (w->isVisible())
                    found = w;
            return found != nullptr;
        }, 5000);
        return found;
    }
    // Answers the confirmation dialog by ending it directly instead of pressing its buttons. It
    // returns false when no dialog appears or when the visible one has another object name, so
    // callers wrap it in QVERIFY to be sure that the right question was asked.
    bool confirmDialog(bool accept)
    {
        QDialog* dialog = visible<QDialog>();
        if (!dialog || dialog->objectName() != QStringLiteral("confirmDialog"))
            return false;
        accept ? dialog->accept() : dialog->reject();
        return true;
    }

private slots:
    // Sets up the default back office: two orders, no recipes, one stock row, one branch and four
    // local products. A test that needs another answer registers the same route again afterwards,
    // and its later requests get the new answer.
    void init()
    {
        QVERIFY(fx.start());
        // The test object outlives each test function, so the list is reset here. Otherwise orders
        // completed, added or cleared by one test would still be there in the next.
        orders = QJsonArray{order(42, "pending"), order(41, "completed")};
        fx.f->server->on("GET", "/api/production/orders", [this](const RecordedRequest&) { return StandInAnswer{200, orders}; });
        // Marks the order completed before answering, so a list read after the answer shows it
        // done. The handler does not look at the id in the path; it replaces element 0.
        fx.f->server->on("PUT", "/api/production/orders/{id}/complete", [this](const RecordedRequest&) {
            orders[0] = order(42, "completed");
            return StandInAnswer{200, QJsonObject{{"message", "ok"}}};
        });
        // The created order is not sent back: a 201 with an empty object has to be enough for the
        // client to report success.
        fx.f->server->on("POST", "/api/production/orders", StandInAnswer{201, QJsonObject{}});
        fx.f->server->on("GET", "/api/production/bom", StandInAnswer{200, QJsonArray()});
        fx.f->server->on("POST", "/api/production/bom", StandInAnswer{201, QJsonObject{{"id", 9}, {"product_id", 5}}});
        // Only product 7 has a stock row. Its fraction, 12.5, lets the card and sheet tests check
        // that decimals survive.
        fx.f->server->on("GET", "/api/inventory",
                         StandInAnswer{200, QJsonArray{QJsonObject{{"product_id", 7}, {"quantity", 12.5}}}});
        fx.f->server->on("GET", "/api/branches",
                         StandInAnswer{200, QJsonArray{QJsonObject{{"id", 3}, {"name", "Cabang Tiga"}}}});
        // The rows cover the materials filter: 5 is a finished good and 9 has its type in other
        // letter case, so neither is listed, while 7 and 8 are. Product 8 has track_stock 0, which
        // gives a listed material without a stock figure.
        fx.f->exec(QStringLiteral(
            "INSERT INTO products (id, store_id, name, sku, price, category_id, product_type, track_stock) VALUES "
            "(5, 1, 'Kopi Susu', 'KS', 18000, 0, 'finished_good', 1),"
            "(7, 1, 'Biji Kopi', 'BK', 0, 0, 'raw_material', 1),"
            "(8, 1, 'Sirup', 'SR', 0, 0, 'semi_finished', 0),"
            "(9, 1, 'Gula', 'GL', 0, 0, 'Raw_Material', 1)"));
    }
    // Qt Test also runs this after a test that failed, so the next init() starts from a stopped
    // fixture.
    void cleanup() { fx.stop(); }

    // Rows for the recipe reader: the product id and the yield each come under one of two keys, a
    // missing yield reads as 1, and a component may carry nothing but its product id.
    void readers_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<qint64>("productId");
        QTest::addColumn<double>("yield");
        QTest::addColumn<int>("components");
        QTest::newRow("main keys") << QJsonObject{{"product_id", 12}, {"quantity", 4}} << qint64(12) << 4.0 << 0;
        QTest::newRow("other keys") << QJsonObject{{"finished_product_id", 12}, {"yield_quantity", 4}} << qint64(12) << 4.0
                                    << 0;
        QTest::newRow("no yield") << QJsonObject{{"product_id", 12}} << qint64(12) << 1.0 << 0;
        QTest::newRow("bare component")
            << QJsonObject{{"product_id", 1}, {"components", QJsonArray{QJsonObject{{"component_product_id", 7}}}}}
            << qint64(1) << 1.0 << 1;
    }
    // Reads recipes and orders straight from JSON, without a server. The order checks at the end
    // do not depend on the row and run the same way for each.
    void readers()
    {
        QFETCH(QJsonObject, json);
        QFETCH(qint64, productId);
        QFETCH(double, yield);
        QFETCH(int, components);
        const Result<BillOfMaterials> bom = BillOfMaterials::fromJson(json);
        QVERIFY_OK(bom);
        QCOMPARE(bom->productId, productId);
        QCOMPARE(bom->quantity, yield);
        QCOMPARE(bom->components.size(), components);
        // Only the "bare component" row has a component, and calling first() on an empty list is
        // not allowed. The missing name must stay unset, and the missing quantity reads as 0
        // rather than refusing the recipe.
        if (components) {
            QVERIFY(!bom->components.first().name);
            QCOMPARE(bom->components.first().quantityNeeded, 0.0);
        }
        // A creation time that cannot be read leaves createdAt unset but does not refuse the
        // order.
        const Result<ProductionOrder> o = ProductionOrder::fromJson(order(42, "pending", "not a date"));
        QVERIFY_OK(o);
        // The JSON has no reference number, so the reader makes one from the id: 42 gives
        // "PRD-42".
        QCOMPARE(o->referenceNumber, QStringLiteral("PRD-42"));
        QVERIFY(!o->createdAt);
        // The name comes from the nested product object, not from a top-level key.
        QCOMPARE(o->productName, std::optional<QString>(QStringLiteral("Kopi Susu")));
    }

    // Calls the repository without any page: first the bodies it sends, then lists that are partly
    // or wholly unreadable, then error answers, and last the calls made while signed out. The
    // order matters, because the sign-out at the end makes every later call fail.
    void requestsAndFailures()
    {
        fx.signIn(QStringLiteral("manager"), 3);
        QVERIFY_OK(await(repo()->createProductionOrder(3, std::nullopt, 5, 2)));
        // The whole body is compared, so an added or missing key fails the test too. A note that
        // was not given is sent as JSON null rather than left out.
        QCOMPARE(fx.f->server->requestsTo("POST", "/api/production/orders").first().jsonObject(),
                 (QJsonObject{{"branch_id", 3}, {"product_id", 5}, {"quantity", 2.0}, {"note", QJsonValue::Null}}));
        // The arguments run components, product, yield. The component objects must reach the body
        // unchanged, name included.
        QVERIFY_OK(await(repo()->createBOM(QJsonArray{QJsonObject{{"product_id", 7}, {"name", "Biji"}, {"quantity", 1.0}}}, 5, 2.5)));
        QCOMPARE(fx.f->server->requestsTo("POST", "/api/production/bom").first().jsonObject(),
                 (QJsonObject{{"product_id", 5}, {"quantity", 2.5},
                              {"components", QJsonArray{QJsonObject{{"product_id", 7}, {"name", "Biji"}, {"quantity", 1.0}}}}}));
        // One order without a status is named; the others are read.
        orders = QJsonArray{order(1, "pending"), QJsonObject{{"id", 2}, {"branch_id", 3}, {"product_id", 5}}};
        // An unreadable entry must not cost the user the rest of the list: the result is still a
        // success, holds the readable order and carries the refused one in `unreadable`.
        const auto partly = await(repo()->getProductionOrders(3));
        QVERIFY_OK(partly);
        QCOMPARE(partly->size(), 1);
        // The position counts from 0: the order with id 2 is the second entry, so it is named
        // "item 1", followed by its id and the reason.
        QCOMPARE(partly->unreadable.named(), QStringList{QStringLiteral("item 1 (id 2): status is required")});
        QCOMPARE(fx.f->server->requestsTo("GET", "/api/production/orders").last().query.toString(),
                 QStringLiteral("branch_id=3"));
        orders = QJsonArray();
        // A body of JSON null counts as an empty list and not as an error.
        fx.f->server->on("GET", "/api/production/orders", StandInAnswer{200, QJsonValue(QJsonValue::Null)});
        QCOMPARE(await(repo()->getProductionOrders(3))->size(), 0);
        // An object where a list is expected is an error, unlike null above.
        fx.f->server->on("GET", "/api/production/bom", StandInAnswer{200, QJsonObject{}});
        QVERIFY(await(repo()->getBOMs()).error().startsWith(QStringLiteral("Error: ")));
        // When the error answer carries a readable message, that message is what the caller gets.
        fx.f->server->on("PUT", "/api/production/orders/{id}/complete", StandInAnswer::error(409, QStringLiteral("Sudah selesai")));
        QCOMPARE(await(repo()->completeProductionOrder(42)).error(), QStringLiteral("Sudah selesai"));
        // An HTML error page has no message to show, so the repository falls back to its own fixed
        // text instead of passing the markup on.
        fx.f->server->on("PUT", "/api/production/orders/{id}/complete", StandInAnswer::raw(500, "<html>oops</html>", "text/html"));
        QCOMPARE(await(repo()->completeProductionOrder(42)).error(), QStringLiteral("Failed to complete production order"));

        // The record is cleared after signing out, so the empty check at the end covers just these
        // three calls. Each must stop at the missing token before anything is sent.
        fx.f->signOut();
        fx.f->server->clearRequests();
        QCOMPARE(await(repo()->getBOMs()).error(), QStringLiteral("No token found"));
        QCOMPARE(await(repo()->completeProductionOrder(1)).error(), QStringLiteral("No token found"));
        QCOMPARE(await(repo()->createProductionOrder(1, std::nullopt, 1, 1)).error(), QStringLiteral("No token found"));
        QVERIFY(fx.f->server->requests().isEmpty());
    }

    // The orders tab asks for the user's branch; Complete asks first, runs once, and re-reads.
    void completingAnOrder()
    {
        // The user's branch, 3, is what the first order request below must carry as branch_id.
        fx.signIn(QStringLiteral("manager"), 3);
        ProductionScreen* s = open();
        QVERIFY(QTest::qWaitFor([&] { return s->ordersTab()->state() == QStringLiteral("list"); }, 5000));
        QCOMPARE(fx.f->server->requestsTo("GET", "/api/production/orders").first().queryValue("branch_id"),
                 QStringLiteral("3"));
        QCOMPARE(s->ordersTab()->cards().size(), 2);
        fx.screenshot(QStringLiteral("production_orders"));
        // Order 42 is pending and comes first, so its card has the button; the completed order 41
        // on the second card must not offer it.
        auto* complete = s->ordersTab()->cards().first()->findChild<QPushButton*>("completeButton");
        QVERIFY(complete);
        QVERIFY(!s->ordersTab()->cards().at(1)->findChild<QPushButton*>("completeButton"));
        // Declined: nothing is sent.
        complete->click();
        QVERIFY(confirmDialog(false));
        // Nothing signals that a request was not sent, so the test gives a wrongly sent one 50 ms
        // to arrive before it looks.
        QTest::qWait(50);
        QVERIFY(fx.f->server->requestsTo("PUT", "/api/production/orders/42/complete").isEmpty());
        // A second tap while the first waits does nothing.
        QSignalSpy finished(s, &ProductionScreen::completionFinished);
        // The button is looked up again, so the test does not rely on the first card having
        // survived the declined dialog.
        complete = s->ordersTab()->cards().first()->findChild<QPushButton*>("completeButton");
        complete->click();
        // Calls the page's completion directly, since a click on a disabled button would do
        // nothing. This tests the guard inside _complete() itself, while the next line tests that
        // the button is disabled as well.
        s->_complete(ProductionOrder::fromJson(order(42, "pending")).value());
        QVERIFY(!complete->isEnabled());
        QVERIFY(confirmDialog(true));
        QVERIFY(finished.wait(30000));
        // Two attempts were made, the click and the direct call, but one request went out.
        QCOMPARE(fx.f->server->requestsTo("PUT", "/api/production/orders/42/complete").size(), 1);
        // The first read came from opening the page, and the second must follow the completion.
        QVERIFY(QTest::qWaitFor([&] { return fx.f->server->requestsTo("GET", "/api/production/orders").size() == 2; }, 5000));
        // The state is checked before the cards, because the list may still be loading and first()
        // needs a card to be there.
        QVERIFY(QTest::qWaitFor([&] {
            return s->ordersTab()->state() == QStringLiteral("list") &&
                   !s->ordersTab()->cards().first()->findChild<QPushButton*>("completeButton");
        }, 5000));
    }

    // Drives the order sheet from the page's main button: no product, then three refused
    // quantities, then a valid order whose body is compared.
    void newOrderSheet()
    {
        fx.signIn(QStringLiteral("manager"), 3);
        ProductionScreen* s = open();
        // The main button's text follows the current tab; the page opens on the orders tab.
        QCOMPARE(s->mainAction()->text(), QStringLiteral("Pesanan Produksi Baru"));
        QSignalSpy opened(s, &ProductionScreen::sheetOpened);
        s->mainAction()->click();
        // The signal may come during click() or later. QSignalSpy::wait() sees only emissions made
        // after it starts, so the count is checked first; otherwise a sheet that opened at once
        // would look like a timeout.
        QVERIFY(opened.count() == 1 || opened.wait(30000));
        // The signal carries the sheet as a plain QWidget pointer. The cast gives null when
        // another kind of sheet was opened, which the next check catches.
        auto* sheet = qobject_cast<CreateOrderSheet*>(opened.first().first().value<QWidget*>());
        QVERIFY(sheet);
        sheet->confirmButton()->click();
        QCOMPARE(fx.snackText(), QStringLiteral("Silakan pilih produk"));
        sheet->setProduct(finished(5, "Kopi Susu"));
        // Text, a negative number and zero are all refused with the error beside the field.
        for (const QString& bad : {QStringLiteral("abc"), QStringLiteral("-2"), QStringLiteral("0")}) {
            sheet->quantityField()->setText(bad);
            sheet->confirmButton()->click();
            // isHidden() reads the label's own hidden flag, so the check does not depend on
            // whether its parents are on screen.
            QVERIFY(!sheet->quantityError()->isHidden());
        }
        QVERIFY(fx.f->server->requestsTo("POST", "/api/production/orders").isEmpty());
        sheet->quantityField()->setText(QStringLiteral("4"));
        sheet->confirmButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return fx.snackText().contains(QStringLiteral("Pesanan Produksi Berhasil Dibuat")); }, 5000));
        // The text "4" is sent as a number, and the branch is the signed-in user's, which the
        // sheet was not told here.
        QCOMPARE(fx.f->server->requestsTo("POST", "/api/production/orders").first().jsonObject(),
                 (QJsonObject{{"branch_id", 3}, {"product_id", 5}, {"quantity", 4.0}, {"note", QJsonValue::Null}}));
    }

    // Drives the recipe sheet from the second tab: an empty save, a repeated component, an
    // unreadable yield, and then a save with the yield left empty.
    void newRecipeSheet()
    {
        fx.signIn(QStringLiteral("manager"), 3);
        ProductionScreen* s = open();
        s->tabs()->setCurrentIndex(1);
        QCOMPARE(s->mainAction()->text(), QStringLiteral("New BOM"));
        // Import is offered for recipes; the materials tab hides it.
        QVERIFY(!s->importAction()->isHidden());
        // Waiting for the empty state also makes sure the first recipe request is done, which the
        // count of two reads at the end relies on.
        QVERIFY(QTest::qWaitFor([&] { return s->recipesTab()->state() == QStringLiteral("empty"); }, 5000));
        fx.screenshot(QStringLiteral("production_recipes"));
        QSignalSpy opened(s, &ProductionScreen::sheetOpened);
        s->mainAction()->click();
        QVERIFY(opened.count() == 1 || opened.wait(30000));
        auto* sheet = qobject_cast<CreateBOMSheet*>(opened.first().first().value<QWidget*>());
        QVERIFY(sheet);
        sheet->saveButton()->click();
        QCOMPARE(fx.snackText(), QStringLiteral("Silakan isi semua bidang"));
        sheet->setProduct(finished(5, "Kopi Susu"));
        const product::Product beans({.id = 7, .name = "Biji Kopi", .productType = "raw_material"});
        // The first add succeeds and the second returns false with a message, so a material is in
        // the recipe once at most.
        QVERIFY(sheet->addComponent(beans));
        QVERIFY(!sheet->addComponent(beans));
        QCOMPARE(fx.snackText(), QStringLiteral("Komponen sudah ditambahkan"));
        QCOMPARE(sheet->components().size(), 1);
        // A yield that does not read is refused with the reason (it used to go out as 1); an empty
        // one is the default of 1.
        sheet->yieldField()->setText(QStringLiteral("abc"));
        sheet->saveButton()->click();
        QCOMPARE(fx.snackText(), QStringLiteral("Jumlah hasil harus berupa angka lebih dari 0"));
        QVERIFY(fx.f->server->requestsTo("POST", "/api/production/bom").isEmpty());
        sheet->yieldField()->clear();
        sheet->saveButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return fx.snackText().contains(QStringLiteral("BOM Berhasil Dibuat")); }, 5000));
        // A component that was added without a quantity goes out with 1.0, and its name is sent
        // along with its id.
        QCOMPARE(fx.f->server->requestsTo("POST", "/api/production/bom").first().jsonObject(),
                 (QJsonObject{{"product_id", 5}, {"quantity", 1.0},
                              {"components", QJsonArray{QJsonObject{{"product_id", 7}, {"name", "Biji Kopi"}, {"quantity", 1.0}}}}}));
        // The list is read again after the save.
        QVERIFY(QTest::qWaitFor([&] { return fx.f->server->requestsTo("GET", "/api/production/bom").size() == 2; }, 5000));
    }

    // "2,5" is how a till here writes two and a half: the recipe's yield, an order's quantity and a
    // material's adjustment take it as 2.5 rather than a yield of 1 or a refusal; points group
    // thousands ("1.250,5"), as every quantity reads.
    void aDecimalCommaReadsAsThePoint()
    {
        fx.signIn(QStringLiteral("manager"), 3);
        fx.f->server->on("POST", "/api/inventory/update", StandInAnswer{200, QJsonObject{}});
        // The sheets are built on the stack without a page, and their coroutines are awaited
        // directly. QCoro::waitFor runs an event loop until the submission ends, so the request is
        // recorded by the time the next line looks for it.
        CreateBOMSheet recipe(*fx.f->container);
        recipe.setProduct(finished(5, "Roti"));
        QVERIFY(recipe.addComponent(product::Product({.id = 7, .name = "Ragi", .productType = "raw_material"})));
        recipe.yieldField()->setText(QStringLiteral("2,5"));
        QCoro::waitFor(recipe._submit());
        QCOMPARE(fx.f->server->requestsTo("POST", "/api/production/bom").last().jsonObject().value("quantity"),
                 QJsonValue(2.5));

        QCOMPARE(CreateOrderSheet::quantityOf(QStringLiteral("1,5")), std::optional<double>(1.5));
        // The point groups thousands and the comma marks the fraction, so "1.250,5" gives 1250.5.
        QCOMPARE(CreateOrderSheet::quantityOf(QStringLiteral("1.250,5")), std::optional<double>(1250.5));

        AdjustStockDialog adjust(*fx.f->container, product::Product({.id = 7, .name = "Ragi", .productType = "raw_material"}),
                                 3, 0.25);
        adjust.quantityField()->setText(QStringLiteral("0,125"));
        // No action was chosen, so the default adds: the current 0.25 plus 0.125 projects 0.375.
        QCOMPARE(adjust.projectedText(), QStringLiteral("0.375"));
        QCoro::waitFor(adjust.submit());
        // The body carries the amount that was typed, 0.125, and not the projected total.
        QCOMPARE(fx.f->server->requestsTo("POST", "/api/inventory/update").last().jsonObject().value("value"),
                 QJsonValue(0.125));
    }

    // The recipe's yield, an order's quantity and a material's adjustment, typed and pasted as
    // owners write quantities: "1.500" is fifteen hundred, "1,5" one and a half; a text that reads
    // two ways or not at all is refused before anything goes.
    void quantitiesReadAsEveryQuantity_data()
    {
        // The column order matters: the shared helper fills the text and the quantity, and the
        // callback below then appends the field name to the same row.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("quantity"); // -1: refused
        QTest::addColumn<QString>("field");
        // Each input row is repeated for each of the three sheets, with the field in front of the
        // row name, for example "yield: ", so a failure shows which sheet read it wrongly.
        for (const char* field : {"yield", "order", "adjust"})
            addQuantityInputRows(QByteArray(field).append(": ").constData(), false,
                                 [field](QTestData& row) { row << QString::fromLatin1(field); });
    }
    void quantitiesReadAsEveryQuantity()
    {
        QFETCH(QString, text);
        QFETCH(double, quantity);
        QFETCH(QString, field);
        fx.signIn(QStringLiteral("manager"), 3);
        fx.f->server->on("POST", "/api/inventory/update", StandInAnswer{200, QJsonObject{}});
        const product::Product ragi({.id = 7, .name = "Ragi", .productType = "raw_material"});
        // Each branch below sets the route its sheet posts to. The amount travels as "quantity"
        // for recipes and orders but as "value" for a stock adjustment.
        QString path;
        QString key = QStringLiteral("quantity");
        if (field == QLatin1String("yield")) {
            CreateBOMSheet recipe(*fx.f->container);
            recipe.show();
            recipe.setProduct(finished(5, "Roti"));
            QVERIFY(recipe.addComponent(ragi));
            enterAmount(recipe.yieldField(), text, amountRowIsPasted());
            // The field must keep the text exactly as it was entered. If it dropped or changed
            // characters, a refused text could turn into a valid number before it is read.
            QCOMPARE(recipe.yieldField()->text(), text);
            QCoro::waitFor(recipe._submit());
            path = QStringLiteral("/api/production/bom");
        } else if (field == QLatin1String("order")) {
            CreateOrderSheet order(*fx.f->container, 3);
            order.show();
            order.setProduct(finished(5, "Roti"));
            enterAmount(order.quantityField(), text, amountRowIsPasted());
            QCOMPARE(order.quantityField()->text(), text);
            QCoro::waitFor(order.submit());
            // The error label must be hidden for exactly the rows that are accepted, those whose
            // expected quantity is not the -1 marker.
            QCOMPARE(order.quantityError()->isHidden(), quantity >= 0);
            path = QStringLiteral("/api/production/orders");
        } else {
            AdjustStockDialog adjust(*fx.f->container, ragi, 3, 0.25);
            adjust.show();
            enterAmount(adjust.quantityField(), text, amountRowIsPasted());
            QCOMPARE(adjust.quantityField()->text(), text);
            QCoro::waitFor(adjust.submit());
            path = QStringLiteral("/api/inventory/update");
            key = QStringLiteral("value");
        }
        const auto posts = fx.f->server->requestsTo("POST", path);
        // A refused row must send nothing. The test ends here, because first() below needs a
        // request to exist.
        if (quantity < 0) {
            QVERIFY(posts.isEmpty());
            return;
        }
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().jsonObject().value(key).toDouble(), quantity);
    }

    // A yield of 0 or below (or none that reads) would make completing an order divide by it or
    // hand the components back: the sheet refuses it with the reason and sends nothing.
    void aRecipeYieldNotAbove0IsRefused()
    {
        fx.signIn(QStringLiteral("manager"), 3);
        CreateBOMSheet recipe(*fx.f->container);
        recipe.setProduct(finished(5, "Roti"));
        QVERIFY(recipe.addComponent(product::Product({.id = 7, .name = "Ragi", .productType = "raw_material"})));
        // "0,0" is zero written with a decimal comma, and "banyak" is no number at all; both must
        // end like a plain 0.
        for (const char* typed : {"0", "-1", "0,0", "banyak"}) {
            // All four texts give the same message, so the old one is hidden first. Otherwise a
            // try that showed nothing would pass on the message of the one before it.
            fx.messenger->hideCurrentSnackBar();
            recipe.yieldField()->setText(QString::fromLatin1(typed));
            QCoro::waitFor(recipe._submit());
            QVERIFY2(fx.f->server->requestsTo("POST", "/api/production/bom").isEmpty(), typed);
            QCOMPARE(fx.snackText(), QStringLiteral("Jumlah hasil harus berupa angka lebih dari 0"));
        }

    }

    // A recipe the back office stored without sending it back readable is saved: the sheet closes
    // with the success message after one request, not an error inviting a second recipe.
    void recipeTakenWithoutTheRecipeBack_data()
    {
        // The shared helper adds the rows of answers. In the object passed here the id is text
        // instead of a number and the recipe itself is not included.
        addTakenWithoutTheRecordRows(QJsonObject{{"message", "BOM dibuat"}, {"id", "9"}});
    }
    void recipeTakenWithoutTheRecipeBack()
    {
        QFETCH(StandInAnswer, answer);
        fx.f->server->on("POST", "/api/production/bom", answer);
        fx.signIn(QStringLiteral("manager"), 3);
        ProductionScreen* s = open();
        s->tabs()->setCurrentIndex(1);
        QSignalSpy opened(s, &ProductionScreen::sheetOpened);
        s->mainAction()->click();
        QVERIFY(opened.count() == 1 || opened.wait(30000));
        // The sheet may be deleted once it closes. The QPointer then turns null, so the later
        // check accepts either a deleted sheet or a hidden one without touching freed memory.
        QPointer<CreateBOMSheet> sheet = qobject_cast<CreateBOMSheet*>(opened.first().first().value<QWidget*>());
        QVERIFY(sheet);
        sheet->setProduct(finished(5, "Kopi Susu"));
        QVERIFY(sheet->addComponent(product::Product({.id = 7, .name = "Biji Kopi", .productType = "raw_material"})));
        sheet->saveButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return fx.snackText().contains(QStringLiteral("BOM Berhasil Dibuat")); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 5000));
        QCOMPARE(fx.f->server->requestsTo("POST", "/api/production/bom").size(), 1);
    }

    // Materials: raw and semi-finished only (exact type words), the branch's stock on the cards;
    // a new material with an empty SKU is stored locally under a negative id, then posted.
    void materials()
    {
        fx.signIn(QStringLiteral("manager"), 3);
        // The answer is held back, so the test can look at the local row while the request is
        // still open. When it is released, it is a 503.
        fx.f->server->on("POST", "/api/products", StandInAnswer::held(StandInAnswer::error(503, QStringLiteral("sibuk"))));
        ProductionScreen* s = open();
        s->tabs()->setCurrentIndex(2);
        QCOMPARE(s->mainAction()->text(), QStringLiteral("New Material"));
        QVERIFY(s->importAction()->isHidden());
        QVERIFY(QTest::qWaitFor([&] { return s->materialsTab()->state() == QStringLiteral("list"); }, 5000));
        QCOMPARE(s->materialsTab()->cards().size(), 2);  // Biji Kopi and Sirup; not 'Raw_Material'
        // The cards can be there before the stock has been read, so the figure is waited for
        // separately from the list.
        QVERIFY(QTest::qWaitFor([&] {
            auto* badge = s->materialsTab()->cards().first()->findChild<QLabel*>("materialStock");
            return badge && badge->text() == QStringLiteral("12.5");
        }, 5000));
        // Sirup has track_stock 0, so its card has no stock label at all rather than a zero.
        QVERIFY(!s->materialsTab()->cards().at(1)->findChild<QLabel*>("materialStock"));
        fx.screenshot(QStringLiteral("production_materials"));

        QSignalSpy opened(s, &ProductionScreen::sheetOpened);
        s->mainAction()->click();
        QVERIFY(opened.count() == 1 || opened.wait(30000));
        auto* sheet = qobject_cast<CreateMaterialSheet*>(opened.first().first().value<QWidget*>());
        QVERIFY(sheet);
        sheet->nameField()->setText(QStringLiteral("Susu Segar"));
        sheet->createButton()->click();
        // One held request means that the post has reached the server and is still unanswered.
        QVERIFY(QTest::qWaitFor([&] { return fx.f->server->heldCount() == 1; }, 5000));
        // Reads the local row in SQLite itself: whether its id is negative, how long its SKU is,
        // and its type.
        const QString local = fx.f->shell(QStringLiteral("SELECT id < 0, length(sku), product_type FROM products WHERE name = 'Susu Segar'"));
        // The columns are joined with "|": 1 says the id is below zero, and 13 is the length of
        // the SKU that was made although the field was left empty.
        QCOMPARE(local.trimmed(), QStringLiteral("1|13|raw_material"));
        const RecordedRequest post = fx.f->server->requestsTo("POST", "/api/products").first();
        QCOMPARE(post.jsonObject().value("product_type"), QJsonValue("raw_material"));
        // The sheet was given only a name; stock tracking and a price of 0 come from its defaults.
        QCOMPARE(post.jsonObject().value("track_stock"), QJsonValue(true));
        QCOMPARE(post.jsonObject().value("price"), QJsonValue(0.0));
        // Lets the held answer go, so the request does not stay open when the fixture stops.
        fx.f->server->releaseHeld();
    }

    // Card texts: names missing, yields grouped in the shown language, quantities with a decimal.
    void cardTexts()
    {
        fx.signIn(QStringLiteral("manager"), 3);
        // This order has no product object and no creation time, and its status differs from the
        // usual word in one capital letter.
        orders = QJsonArray{QJsonObject{{"id", 7}, {"branch_id", 3}, {"product_id", 12}, {"quantity", 10}, {"status", "Pending"}}};
        fx.f->server->on("GET", "/api/production/bom",
                         StandInAnswer{200, QJsonArray{QJsonObject{
                                                {"product_id", 12},
                                                {"quantity", 1000},
                                                {"components", QJsonArray{QJsonObject{{"component_product_id", 7},
                                                                                      {"quantity_needed", 2}}}}}}});
        ProductionScreen* s = open();
        // Both lists are waited for while the orders tab is showing, so the recipes must load
        // without their tab being opened.
        QVERIFY(QTest::qWaitFor([&] {
            return s->ordersTab()->state() == QStringLiteral("list") && s->recipesTab()->state() == QStringLiteral("list");
        }, 5000));
        QWidget* card = s->ordersTab()->cards().first();
        // Without a creation time the line falls back to the order's id, and the product line
        // below does the same with the product id.
        QCOMPARE(card->findChild<QLabel*>("orderWhen")->text(), QStringLiteral("Order #7"));
        QVERIFY(card->findChild<QLabel*>("orderProduct")->text().endsWith(QStringLiteral("ID: 12")));
        QVERIFY(card->findChild<QLabel*>("orderQuantity")->text().endsWith(QStringLiteral("10.0 Units")));
        QVERIFY(!card->findChild<QPushButton*>("completeButton"));  // "Pending" is not "pending"
        s->tabs()->setCurrentIndex(1);  // names are cut to the width they are shown at
        // Lets the pending layout run, so the title has its real width before its text is
        // compared.
        QCoreApplication::processEvents();
        QWidget* recipe = s->recipesTab()->cards().first();
        QCOMPARE(recipe->findChild<QLabel*>("recipeTitle")->text(), QStringLiteral("Product ID: 12"));
        // The yield of 1000 is grouped with a point, as the shown language writes it.
        QCOMPARE(recipe->findChild<QLabel*>("recipeYield")->text(), QStringLiteral("Menghasilkan 1.000 Unit"));
        auto* details = recipe->findChild<QWidget*>("recipeComponents");
        // The components stay hidden until the card is tapped; tap() stands in for a mouse click.
        QVERIFY(details->isHidden());
        static_cast<InventoryCard*>(recipe)->tap();
        QVERIFY(!details->isHidden());
        QCoreApplication::processEvents();
        // The texts are gathered from all labels under the details, so the check does not depend
        // on how the component rows are nested. The component has no name, so its id is shown, and
        // 2 becomes "2.0 Units".
        QStringList texts;
        for (auto* l : details->findChildren<QLabel*>())
            texts << l->text();
        QVERIFY2(texts.contains(QStringLiteral("Component ID: 7")) && texts.contains(QStringLiteral("2.0 Units")),
                 qPrintable(texts.join('|')));
    }

    // The branch's 12.5 as the current figure; a removal past it projects red and is still allowed.
    void adjustingMaterialStock()
    {
        fx.signIn(QStringLiteral("manager"), 3);
        fx.f->server->on("POST", "/api/inventory/update", StandInAnswer{200, QJsonObject{}});
        ProductionScreen* s = open();
        s->tabs()->setCurrentIndex(2);
        // The list state is checked before first() is called, since there are no cards while the
        // materials load.
        QVERIFY(QTest::qWaitFor([&] {
            auto* badge = s->materialsTab()->state() == QStringLiteral("list")
                              ? s->materialsTab()->cards().first()->findChild<QLabel*>("materialStock")
                              : nullptr;
            return badge && badge->text() == QStringLiteral("12.5");
        }, 5000));
        QSignalSpy opened(s, &ProductionScreen::sheetOpened);
        static_cast<InventoryCard*>(s->materialsTab()->cards().first())->tap();
        QVERIFY(opened.count() == 1 || opened.wait(30000));
        auto* sheet = qobject_cast<AdjustStockDialog*>(opened.first().first().value<QWidget*>());
        QVERIFY(sheet);
        QCOMPARE(sheet->currentText(), QStringLiteral("12.5"));
        sheet->chooseAction(QStringLiteral("remove"));
        sheet->quantityField()->setText(QStringLiteral("20"));
        // 12.5 less 20 projects -7.5.
        QCOMPARE(sheet->projectedText(), QStringLiteral("-7.5"));
        QVERIFY(sheet->projectedIsNegative());
        sheet->quantityField()->setText(QStringLiteral("abc"));
        sheet->confirmButton()->click();
        QCOMPARE(fx.snackText(), QStringLiteral("Jumlah Tidak Valid"));
        sheet->quantityField()->setText(QStringLiteral("5"));
        sheet->confirmButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return fx.snackText() == QStringLiteral("Stok Diperbarui"); }, 5000));
        // The value is the plain positive amount; the direction is in "action". Only the valid 5
        // was posted, since the unreadable text before it was refused.
        QCOMPARE(fx.f->server->requestsTo("POST", "/api/inventory/update").first().jsonObject(),
                 (QJsonObject{{"branch_id", 3}, {"product_id", 7}, {"action", "remove"}, {"value", 5.0}, {"note", ""}}));
        // An untracked material opens nothing.
        opened.clear();
        static_cast<InventoryCard*>(s->materialsTab()->cards().at(1))->tap();
        QTest::qWait(50);
        QCOMPARE(opened.count(), 0);
    }

    // The branch's stock could not be read (offline, a failing back office): the materials say
    // so rather than show every stock as 0.0, and the adjustment sheet projects only a "set".
    void anUnreadStockIsNotShownAsZero()
    {
        fx.signIn(QStringLiteral("manager"), 3);
        fx.f->server->on("GET", "/api/inventory", StandInAnswer::error(503, QStringLiteral("Server sibuk")));
        ProductionScreen* s = open();
        s->tabs()->setCurrentIndex(2);
        // Declared outside the wait so the label that was found can be used afterwards. Each poll
        // looks it up again, so it does not keep pointing at a card from an earlier state.
        QLabel* badge = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            badge = s->materialsTab()->state() == QStringLiteral("list")
                        ? s->materialsTab()->cards().first()->findChild<QLabel*>("materialStock")
                        : nullptr;
            // Waiting for the request as well as the label makes sure the failed read was really
            // tried, and a label showing "0.0" is not accepted as done.
            return badge && fx.f->server->requestsTo("GET", "/api/inventory").size() == 1 && badge->text() != "0.0";
        }, 5000));
        QCOMPARE(badge->text(), QStringLiteral("–"));
        // The reason the stock is unknown is kept in the tooltip, with the back office's own
        // message.
        QVERIFY(badge->toolTip().contains(QStringLiteral("Server sibuk")));
        QSignalSpy opened(s, &ProductionScreen::sheetOpened);
        static_cast<InventoryCard*>(s->materialsTab()->cards().first())->tap();
        QVERIFY(opened.count() == 1 || opened.wait(30000));
        auto* sheet = qobject_cast<AdjustStockDialog*>(opened.first().first().value<QWidget*>());
        QVERIFY(sheet);
        QCOMPARE(sheet->currentText(), QStringLiteral("–"));
        sheet->quantityField()->setText(QStringLiteral("4"));
        // The default action adds to the current stock, which is unknown here, so there is nothing
        // to project. "Set" does not need the current figure, so 4 projects "4.0" below.
        QCOMPARE(sheet->projectedText(), QStringLiteral("–"));
        sheet->chooseAction(QStringLiteral("set"));
        QCOMPARE(sheet->projectedText(), QStringLiteral("4.0"));
    }

    // The back office applied the change but its answer was lost: the card shows the stock as it
    // now stands, the sheet stays open, and Confirm pressed again sends the same change under the
    // same key, which the back office applies once. A decimal remainder that is zero is not
    // projected as below zero.
    void aLostAnswerLeavesNoStaleMaterialStock()
    {
        fx.signIn(QStringLiteral("manager"), 3);
        // The handlers stay registered until cleanup(), after this function has returned. Shared
        // pointers keep the quantity and the keys alive for them.
        auto quantity = std::make_shared<double>(0.3);
        fx.f->server->on("GET", "/api/inventory", [quantity](const RecordedRequest&) {
            return StandInAnswer{200, QJsonArray{QJsonObject{{"product_id", 7}, {"quantity", *quantity}}}};
        });
        auto keys = std::make_shared<QStringList>();
        // Plays a back office that remembers keys: a new key is applied and answered with a 504,
        // while a key already seen gets a 200 and changes nothing. It subtracts without looking at
        // the action, which is enough because this test sends only removals.
        fx.f->server->on("POST", "/api/inventory/update", [quantity, keys](const RecordedRequest& request) {
            const QString key = request.header("Idempotency-Key");
            if (!key.isEmpty() && keys->contains(key))
                return StandInAnswer{200, QJsonObject{{"message", "ok"}}};
            keys->append(key);
            *quantity -= request.jsonObject().value("value").toDouble();
            return StandInAnswer::raw(504, "Gateway Timeout");
        });
        ProductionScreen* s = open();
        s->tabs()->setCurrentIndex(2);
        // Gives an empty string until both the list and the label exist, so it can be polled from
        // the first moment.
        auto badgeText = [&] {
            auto* badge = s->materialsTab()->state() == QStringLiteral("list")
                              ? s->materialsTab()->cards().first()->findChild<QLabel*>("materialStock")
                              : nullptr;
            return badge ? badge->text() : QString();
        };
        QVERIFY(QTest::qWaitFor([&] { return badgeText() == QStringLiteral("0.3"); }, 5000));
        QSignalSpy opened(s, &ProductionScreen::sheetOpened);
        static_cast<InventoryCard*>(s->materialsTab()->cards().first())->tap();
        QVERIFY(opened.count() == 1 || opened.wait(30000));
        auto* sheet = qobject_cast<AdjustStockDialog*>(opened.first().first().value<QWidget*>());
        QVERIFY(sheet);
        sheet->chooseAction(QStringLiteral("remove"));
        QPointer<AdjustStockDialog> alive(sheet);
        sheet->quantityField()->setText(QStringLiteral("0.1"));
        sheet->confirmButton()->click();
        // The message text is not fixed here; it only has to be something other than success.
        QVERIFY(QTest::qWaitFor([&] { return !fx.snackText().isEmpty() && fx.snackText() != QStringLiteral("Stok Diperbarui"); }, 5000));
        // Although the call failed, the card must read the stock again: 0.3 less 0.1 shows as
        // "0.2".
        QVERIFY(QTest::qWaitFor([&] { return badgeText() == QStringLiteral("0.2"); }, 5000));
        QVERIFY(alive && alive->isVisible());
        // Clears the error, so the success message waited for below can come only from the second
        // press.
        fx.messenger->hideCurrentSnackBar();
        sheet->confirmButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return fx.snackText() == QStringLiteral("Stok Diperbarui"); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }, 5000));
        const QList<RecordedRequest> posts = fx.f->server->requestsTo("POST", "/api/inventory/update");
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
        // One subtraction is left standing. Had the repeat been applied too, about 0.1 would
        // remain.
        QCOMPARE(*quantity, 0.3 - 0.1);
        QVERIFY(QTest::qWaitFor([&] { return badgeText() == QStringLiteral("0.2"); }, 5000));

        opened.clear();
        static_cast<InventoryCard*>(s->materialsTab()->cards().first())->tap();
        QVERIFY(opened.count() == 1 || opened.wait(30000));
        sheet = qobject_cast<AdjustStockDialog*>(opened.first().first().value<QWidget*>());
        QVERIFY(sheet);
        sheet->chooseAction(QStringLiteral("remove"));
        // In doubles 0.3 - 0.1 is a little under 0.2, so taking away 0.2 leaves about
        // -0.00000000000000003. That remainder must count as zero and not mark the projection as
        // negative.
        sheet->quantityField()->setText(QStringLiteral("0.2"));
        QVERIFY2(!sheet->projectedIsNegative(), qPrintable(sheet->projectedText()));
        // Still the two posts from before: typing an amount only projects it.
        QCOMPARE(fx.f->server->requestsTo("POST", "/api/inventory/update").size(), 2);
    }

    // The back office made the order (or the recipe) but its answer was lost: the error shows, the
    // sheet stays open, the list is read again and shows it, and Confirm pressed again sends the
    // same content under the same key, which the back office holds once.
    void aLostAnswerMakesNoSecondOrderOrRecipe_data()
    {
        // The tab index chooses the list and the sheet, and the path is the route that sheet posts
        // to.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("path");
        QTest::newRow("order") << 0 << "/api/production/orders";
        QTest::newRow("recipe") << 1 << "/api/production/bom";
    }
    void aLostAnswerMakesNoSecondOrderOrRecipe()
    {
        QFETCH(int, tab);
        QFETCH(QString, path);
        fx.signIn(QStringLiteral("manager"), 3);
        auto boms = std::make_shared<QJsonArray>();
        auto keys = std::make_shared<QStringList>();
        fx.f->server->on("GET", "/api/production/bom", [boms](const RecordedRequest&) { return StandInAnswer{200, *boms}; });
        // Stores a new order or recipe once for each key but answers 504 every time, repeats
        // included. Both presses therefore look like failures to the page, and the list is the
        // only sign that something was made.
        auto make = [this, boms, keys, tab](const RecordedRequest& request) {
            const QString key = request.header("Idempotency-Key");
            if (key.isEmpty() || !keys->contains(key)) {
                keys->append(key);
                // The key was appended just before, so the first new order gets id 51. It goes in
                // front of the two from init().
                if (tab == 0)
                    orders.prepend(order(50 + int(keys->size()), "pending"));
                else
                    boms->append(QJsonObject{{"id", int(boms->size()) + 1}, {"product_id", 5}, {"product_name", "Kopi Susu"}});
            }
            return StandInAnswer::raw(504, "Gateway Timeout");
        };
        fx.f->server->on("POST", path, make);
        ProductionScreen* s = open();
        s->tabs()->setCurrentIndex(tab);
        ProductionListTab* list = tab == 0 ? s->ordersTab() : s->recipesTab();
        QVERIFY(QTest::qWaitFor([&] { return list->state() != QStringLiteral("loading"); }, 5000));
        // init() gives two orders and no recipes; each press below must leave exactly one more
        // than this.
        const int before = tab == 0 ? 2 : 0;
        QSignalSpy opened(s, &ProductionScreen::sheetOpened);
        s->mainAction()->click();
        QVERIFY(opened.count() == 1 || opened.wait(30000));
        QWidget* sheet = opened.first().first().value<QWidget*>();
        QPushButton* confirm = nullptr;
        // The row decides which sheet the main button opened. Both branches fill it with valid
        // content and leave its confirming button in `confirm`, so the rest of the test is shared.
        if (auto* orderSheet = qobject_cast<CreateOrderSheet*>(sheet)) {
            orderSheet->setProduct(finished(5, "Kopi Susu"));
            orderSheet->quantityField()->setText(QStringLiteral("0.7"));
            confirm = orderSheet->confirmButton();
        } else {
            auto* recipeSheet = qobject_cast<CreateBOMSheet*>(sheet);
            QVERIFY(recipeSheet);
            recipeSheet->setProduct(finished(5, "Kopi Susu"));
            QVERIFY(recipeSheet->addComponent(product::Product({.id = 7, .name = "Biji Kopi", .productType = "raw_material"})));
            recipeSheet->yieldField()->setText(QStringLiteral("1.25"));
            confirm = recipeSheet->saveButton();
        }
        QPointer<QWidget> alive(sheet);
        // The second press changes nothing in the sheet, which is what has to keep the key the
        // same.
        for (int press = 1; press <= 2; ++press) {
            fx.messenger->hideCurrentSnackBar();
            confirm->click();
            QVERIFY(QTest::qWaitFor([&] { return fx.f->server->requestsTo("POST", path).size() == press; }, 5000));
            // The button being enabled again means the submission has ended; pressing earlier
            // could be swallowed by a disabled button.
            QVERIFY(QTest::qWaitFor([&] { return confirm->isEnabled() && !fx.snackText().isEmpty(); }, 5000));
            QVERIFY(alive && alive->isVisible());
            // After the second press the count must still be one more than at the start, which
            // shows that the repeat added nothing.
            QVERIFY(QTest::qWaitFor([&] {
                return list->state() == QStringLiteral("list") && list->cards().size() == before + 1;
            }, 5000));
        }
        const QList<RecordedRequest> posts = fx.f->server->requestsTo("POST", path);
        // Checked first, because two requests without the header would also compare as equal.
        QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
        QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
        QCOMPARE(posts[1].jsonObject(), posts[0].jsonObject());
    }

    // A completion the back office carried out but whose answer was lost: the list is read again
    // and shows the order done, so nobody completes it a second time against a stale card.
    void aLostCompletionAnswerShowsTheOrderAsItStands()
    {
        fx.signIn(QStringLiteral("manager"), 3);
        // The order is completed before the 504 goes out, so the page sees a failure while the
        // list already says done.
        fx.f->server->on("PUT", "/api/production/orders/{id}/complete", [this](const RecordedRequest&) {
            orders[0] = order(42, "completed");
            return StandInAnswer::raw(504, "Gateway Timeout");
        });
        ProductionScreen* s = open();
        QVERIFY(QTest::qWaitFor([&] { return s->ordersTab()->state() == QStringLiteral("list"); }, 5000));
        QSignalSpy finished(s, &ProductionScreen::completionFinished);
        s->ordersTab()->cards().first()->findChild<QPushButton*>("completeButton")->click();
        QVERIFY(confirmDialog(true));
        // The signal also comes when the completion failed, so it marks the end of the attempt and
        // not its success.
        QVERIFY(finished.wait(30000));
        // The 504 body is plain text without a message to read, so the repository's fixed text is
        // shown.
        QCOMPARE(fx.snackText(), QStringLiteral("Failed to complete production order"));
        QVERIFY(QTest::qWaitFor([&] {
            return s->ordersTab()->state() == QStringLiteral("list") &&
                   !s->ordersTab()->cards().first()->findChild<QPushButton*>("completeButton");
        }, 5000));
        QCOMPARE(fx.f->server->requestsTo("PUT", "/api/production/orders/42/complete").size(), 1);
    }

    // At a till's 800 x 600 and 1024 x 768 a long material or recipe name is cut with "…" (whole in
    // its tooltip) and the card's stock figure stays in view: the lists never scroll sideways.
    void longNamesFitATill_data()
    {
        addTillSizeRows();
    }
    void longNamesFitATill()
    {
        QFETCH(QSize, size);
        const QString longName =
            QStringLiteral("Biji Kopi Arabika Gayo Wine Process Premium Grade Satu Kemasan Lima Kilogram Ekstra");
        // The name is changed in the local database before the page opens, because the materials
        // tab takes its names from there. The recipe tab gets the same long name from the recipe
        // answer below.
        fx.f->exec(QStringLiteral("UPDATE products SET name = '%1' WHERE id = 7").arg(longName));
        fx.f->server->on("GET", "/api/production/bom",
                         StandInAnswer{200, QJsonArray{QJsonObject{
                                                {"id", 1}, {"product_id", 5}, {"product_name", longName}, {"quantity", 1.25},
                                                {"components", QJsonArray{QJsonObject{{"component_product_id", 7},
                                                                                      {"component_product", QJsonObject{{"name", longName}}},
                                                                                      {"quantity_needed", 0.3}}}}}}});
        // Resized before the page opens, so the cards are laid out for the till's width from the
        // start.
        fx.window->resize(size);
        fx.signIn(QStringLiteral("manager"), 3);
        ProductionScreen* s = open();
        for (const int tab : {1, 2}) {
            s->tabs()->setCurrentIndex(tab);
            ProductionListTab* list = tab == 1 ? s->recipesTab() : s->materialsTab();
            QVERIFY(QTest::qWaitFor([&] { return list->state() == QStringLiteral("list"); }, 5000));
            // Opening the recipe card puts its component row, which also has the long name, into
            // the layout being checked. On the materials tab the stock label has to be there
            // before it can be measured.
            if (tab == 1)
                static_cast<InventoryCard*>(list->cards().first())->tap();
            else
                QVERIFY(QTest::qWaitFor([&] { return list->cards().first()->findChild<QLabel*>("materialStock"); }, 5000));
            QCoreApplication::processEvents();
            fx.screenshot(QStringLiteral("production_long_names_%1_%2x%3").arg(tab).arg(size.width()).arg(size.height()));
            for (QScrollArea* area : list->findChildren<QScrollArea*>())
                QVERIFY(!area->horizontalScrollBar()->isVisible());
            auto* name = list->cards().first()->findChild<QLabel*>(tab == 1 ? "recipeTitle" : "materialName");
            QVERIFY(name);
            // The accessible name must stay whole, even when the visible text is cut.
            QCOMPARE(name->accessibleName(), longName);
            // The tooltip matters only when the text was really cut; at a width where the name
            // fits, it is not checked.
            if (name->text() != longName)
                QCOMPARE(name->toolTip(), longName);
            if (tab == 2) {
                auto* badge = list->cards().first()->findChild<QLabel*>("materialStock");
                // The label's rectangle is moved into window coordinates, so it can be compared
                // with the window's own. A badge pushed out by the long name would stick out at
                // the right, and the failure message gives that edge and the width.
                const QRect shown(badge->mapTo(fx.window.get(), QPoint(0, 0)), badge->size());
                QVERIFY2(fx.window->rect().contains(shown), qPrintable(QStringLiteral("%1,%2").arg(shown.right()).arg(size.width())));
            }
        }
    }

    // Another signed-in user never sees the last one's lists: they are read again.
    void listsFollowTheSignedInUser()
    {
        fx.signIn(QStringLiteral("manager"), 3);
        QVERIFY(QCoro::waitFor(readFuture(*fx.f->container, bomListProvider)).hasValue());
        QCOMPARE(fx.f->server->requestsTo("GET", "/api/production/bom").size(), 1);
        // The second read for the same user must come from the kept list, so the request count
        // stays at 1.
        QVERIFY(QCoro::waitFor(readFuture(*fx.f->container, bomListProvider)).hasValue());
        QCOMPARE(fx.f->server->requestsTo("GET", "/api/production/bom").size(), 1);
        // The branch stays the same and only the user changes, so it is the sign-in that makes the
        // list be read again.
        fx.signIn(QStringLiteral("owner"), 3);
        QVERIFY(QCoro::waitFor(readFuture(*fx.f->container, bomListProvider)).hasValue());
        QCOMPARE(fx.f->server->requestsTo("GET", "/api/production/bom").size(), 2);
    }

    // Without a branch of one's own: nothing is asked for branch 1; the branch is chosen first.
    void userWithoutBranchChoosesOne()
    {
        fx.signIn(QStringLiteral("owner"), std::nullopt);
        ProductionScreen* s = open();
        // The back office has one branch, so a count of 2 means the picker holds one more entry
        // ahead of it, and the branch sits at index 1.
        QVERIFY(QTest::qWaitFor([&] { return s->branchPicker()->count() == 2; }, 5000));
        QCOMPARE(s->ordersTab()->state(), QStringLiteral("branch"));
        QVERIFY(fx.f->server->requestsTo("GET", "/api/production/orders").isEmpty());
        // The main button must ask for a branch instead of opening a sheet that has none to post
        // to.
        s->mainAction()->click();
        QCOMPARE(fx.snackText(), QStringLiteral("Pilih cabang terlebih dahulu"));
        s->branchPicker()->setCurrentIndex(1);
        // QComboBox emits activated() only when a user picks an entry, not on setCurrentIndex(),
        // so the test emits it by hand to have the page act on the choice.
        Q_EMIT s->branchPicker()->activated(1);
        QVERIFY(QTest::qWaitFor([&] { return !fx.f->server->requestsTo("GET", "/api/production/orders").isEmpty(); }, 5000));
        QCOMPARE(fx.f->server->requestsTo("GET", "/api/production/orders").first().queryValue("branch_id"),
                 QStringLiteral("3"));
    }
};

// Supplies main() for this test. The .moc file is included after it because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_MAIN(TestProduction)
#include "tst_production.moc"
