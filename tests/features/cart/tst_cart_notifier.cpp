#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QWebSocket>
#include <QtTest>

#include "core/services/web_socket_service.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/providers/cart_provider.h"
#include "features/order/providers/pending_orders_provider.h"
#include "support/sync_test_fixture.h"

namespace {

product::Product cartProduct(qint64 id, double price, const QString& type = QStringLiteral("finished_good"))
{
    return product::Product({.id = id, .storeId = 1, .name = QStringLiteral("Produk %1").arg(id),
                             .sku = QStringLiteral("SKU%1").arg(id), .price = price, .productType = type});
}

ProductUnit cartUnit(qint64 id, qint64 productId, const QString& name, double factor,
                     std::optional<double> price = std::nullopt)
{
    return ProductUnit(ProductUnit::Data{.id = id, .productId = productId, .unitName = name,
                                         .conversionFactor = factor, .price = price});
}

const product::Product kRice = cartProduct(1, 10000);
const product::Product kTea = cartProduct(2, 5000);
const product::Product kService = cartProduct(3, 0, QStringLiteral("open_price"));
const ProductUnit kCarton = cartUnit(11, 1, QStringLiteral("Karton"), 12);

} // namespace

class TestCartNotifier : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    CartNotifier& cart() { return f->container->read(cartProvider); }
    const QList<CartItem>& lines() { return cart().state(); }
    void tiers(qint64 productId, QList<std::pair<double, double>> rows)
    {
        for (const auto& [minQuantity, price] : rows)
            f->exec(QStringLiteral("INSERT INTO wholesale_prices (product_id, min_quantity, price) VALUES (?, ?, ?)"),
                    {productId, minQuantity, price});
    }
    void ok(QCoro::Task<VoidResult>&& task)
    {
        const VoidResult r = QCoro::waitFor(std::move(task));
        QVERIFY2(bool(r), r ? "" : qPrintable(r.error()));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        tiers(1, {{10, 9000}, {20, 8000}});
    }
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    // Two cartons of 12 and one piece count 25 base units: the 20-tier prices both lines.
    void tiersPriceEveryLineOfTheProduct()
    {
        ok(cart().addToCart(kRice, {.quantity = 2, .selectedUnit = kCarton}));
        ok(cart().addToCart(kRice));
        QCOMPARE(lines().size(), 2);
        QCOMPARE(*lines()[0].overridePrice(), 96000.0);
        QCOMPARE(*lines()[1].overridePrice(), 8000.0);
        QCOMPARE(lines()[0].total(), 192000.0);
        QCOMPARE(cart().totalAmount(), 200000.0);
    }

    // The tier follows the counted quantity down and up again; a price typed at the till stays.
    void tierPriceFollowsEveryQuantityChange()
    {
        ok(cart().addToCart(kRice, {.quantity = 2, .selectedUnit = kCarton}));
        ok(cart().addToCart(kRice));
        ok(cart().updateQuantity(lines()[0], 1));  // 13 base units: the 10-tier
        QCOMPARE(*lines()[0].overridePrice(), 108000.0);
        QCOMPARE(*lines()[1].overridePrice(), 9000.0);
        ok(cart().updateQuantity(lines()[0], 0));  // 1 piece: no tier, back to the list price
        QCOMPARE(lines().size(), 1);
        QVERIFY(!lines()[0].overridePrice());
        QCOMPARE(lines()[0].unitPrice(), 10000.0);
        ok(cart().updateQuantity(lines()[0], 25));  // the highest tier reached
        QCOMPARE(*lines()[0].overridePrice(), 8000.0);

        // A typed price counts towards the tier but keeps its own price.
        ok(cart().addToCart(kRice, {.quantity = 1, .selectedUnit = cartUnit(12, 1, "Pak", 5),
                                    .overridePrice = 1234}));
        QCOMPARE(*lines()[1].overridePrice(), 1234.0);
        ok(cart().updateQuantity(lines()[0], 1));
        QCOMPARE(*lines()[1].overridePrice(), 1234.0);
        QVERIFY(!lines()[0].overridePrice());  // 1 + 5 base units: below every tier
    }

    void addMergesOnlyEqualLines()
    {
        ok(cart().addToCart(kTea));
        ok(cart().addToCart(kTea));
        QCOMPARE(lines().size(), 1);
        QCOMPARE(lines()[0].quantity(), 2.0);

        ok(cart().addToCart(kTea, {.selectedUnit = cartUnit(21, 2, "Dus", 10, 45000)}));
        ok(cart().addToCart(kTea, {.batchNumber = QStringLiteral("B-1")}));
        ok(cart().addToCart(kTea, {.batchNumber = QStringLiteral("B-1")}));
        QCOMPARE(lines().size(), 3);
        QCOMPARE(lines()[1].total(), 45000.0);
        QCOMPARE(lines()[2].quantity(), 2.0);

        // A line with a note takes no more adds: a new line without a note follows.
        ok(cart().updateNote(lines()[0], QStringLiteral("less sugar")));
        ok(cart().addToCart(kTea));
        QCOMPARE(lines().size(), 4);
        QVERIFY(!lines()[3].note());
        // Giving the new line the same note merges it into the first.
        ok(cart().updateNote(lines()[3], QStringLiteral("less sugar")));
        QCOMPARE(lines().size(), 3);
        QCOMPARE(lines()[0].quantity(), 3.0);
    }

    // A serial number is in the cart once: the second add changes and sends nothing.
    void duplicateSerialIsIgnored()
    {
        ok(cart().addToCart(kTea, {.serialNumber = QStringLiteral("SN-1")}));
        QSignalSpy changed(&cart(), &Notifier::changed);
        ok(cart().addToCart(kTea, {.serialNumber = QStringLiteral("SN-1")}));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(lines().size(), 1);
        ok(cart().addToCart(kTea, {.serialNumber = QStringLiteral("SN-2")}));
        QCOMPARE(lines().size(), 2);
    }

    // Open prices: another price is another line; the same price merges. Tiers never apply.
    void openPricesKeepTheirOwnLines()
    {
        tiers(3, {{1, 1}});
        ok(cart().addToCart(kService, {.overridePrice = 10000}));
        ok(cart().addToCart(kService, {.overridePrice = 15000}));
        ok(cart().addToCart(kService, {.overridePrice = 10000}));
        QCOMPARE(lines().size(), 2);
        QCOMPARE(lines()[0].quantity(), 2.0);
        QCOMPARE(*lines()[0].overridePrice(), 10000.0);
        QCOMPARE(*lines()[1].overridePrice(), 15000.0);
        QCOMPARE(cart().totalAmount(), 35000.0);
    }

    void changingTheUnitMovesOrMergesTheLine()
    {
        ok(cart().addToCart(kRice, {.quantity = 2, .selectedUnit = kCarton}));
        ok(cart().addToCart(kTea));
        ok(cart().updateUnit(lines()[0], cartUnit(12, 1, "Pak", 5)));
        QCOMPARE(lines()[0].product().id(), 2);  // moved to the end
        QCOMPARE(*lines()[1].unitId(), 12);
        QCOMPARE(*lines()[1].overridePrice(), 9000.0 * 5);  // 10 base units: the 10-tier
        ok(cart().addToCart(kRice, {.selectedUnit = kCarton}));
        QCOMPARE(*lines()[1].overridePrice(), 8000.0 * 5);  // 22 base units: the 20-tier
        ok(cart().updateUnit(lines()[2], cartUnit(12, 1, "Pak", 5)));
        QCOMPARE(lines().size(), 2);  // merged into the pack line
        QCOMPARE(lines()[1].quantity(), 3.0);
        QCOMPARE(*lines()[1].overridePrice(), 9000.0 * 5);  // 15 base units
    }

    void quantityChangesAndRemoval()
    {
        ok(cart().addToCart(kTea));
        ok(cart().addToCart(kService, {.overridePrice = 1000}));
        const CartItem service = lines()[1];
        cart().removeFromCart(service);  // open price: applied at once
        QCOMPARE(lines().size(), 1);
        QSignalSpy changed(&cart(), &Notifier::changed);
        ok(cart().updateQuantity(service, 3));  // not in the cart: nothing
        QCOMPARE(changed.count(), 0);
        ok(cart().updateQuantity(lines()[0], -1));
        QVERIFY(lines().isEmpty());
        QCOMPARE(cart().totalAmount(), 0.0);
    }

    // A scan started while a quantity change is still reading its tiers is applied after it.
    void overlappingOperationsApplyInOrder()
    {
        ok(cart().addToCart(kTea));
        auto first = cart().addToCart(kRice, {.quantity = 12});  // reads its tiers on the worker
        QVERIFY(cart().isBusy());
        auto second = cart().updateQuantity(lines()[0], 4);
        cart().removeFromCart(CartItem(kService, 1));
        auto third = cart().addToCart(kService, {.overridePrice = 2500});
        QCOMPARE(lines().size(), 1);  // nothing applied yet
        ok(std::move(third));
        ok(std::move(first));
        ok(std::move(second));
        QCOMPARE(lines().size(), 3);
        QCOMPARE(lines()[0].quantity(), 4.0);
        QCOMPARE(*lines()[1].overridePrice(), 9000.0);
        QCOMPARE(*lines()[2].overridePrice(), 2500.0);

        // A change of a line that a queued scan merges into still finds that line.
        const CartItem shown = lines()[0];
        auto scan = cart().addToCart(cartProduct(4, 700));  // a new product: reads its tiers
        auto merge = cart().addToCart(kTea);
        auto typed = cart().updateQuantity(shown, 9);
        ok(std::move(typed));
        QCOMPARE(lines()[0].quantity(), 9.0);
        QCOMPARE(lines().size(), 4);
    }

    // Tiers are read once while the product is in the cart, again after the tier table changed;
    // a failed read changes nothing.
    void tiersAreReadOncePerProduct()
    {
        ok(cart().addToCart(kRice, {.quantity = 5}));
        ok(cart().updateQuantity(lines()[0], 12));
        QCOMPARE(*lines()[0].overridePrice(), 9000.0);
        tiers(1, {{12, 8500}});  // a catalogue refresh
        ok(cart().updateQuantity(lines()[0], 13));
        QCOMPARE(*lines()[0].overridePrice(), 8500.0);

        // Without the table, only a product whose tiers the cart does not hold yet fails.
        f->exec(QStringLiteral("DROP TABLE wholesale_prices"));
        QSignalSpy failed(&cart(), &CartNotifier::operationFailed);
        const VoidResult r = QCoro::waitFor(cart().addToCart(kTea));
        QVERIFY(!r);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(lines().size(), 1);
        ok(cart().updateQuantity(lines()[0], 11));  // the next operation still runs, on the tiers held
        QCOMPARE(lines()[0].quantity(), 11.0);
        QCOMPARE(*lines()[0].overridePrice(), 9000.0);
    }

    // Every change reaches the customer display; after clearCart it shows the empty cart.
    void changesReachTheCustomerDisplay()
    {
        f->signIn(QStringLiteral("cashier"), 3);
        auto ws = f->container->read(webSocketServiceProvider(QStringLiteral("/ws/cfd")));
        QTRY_VERIFY(ws->isOpen());
        QSignalSpy received(f->server.get(), &StandInServer::webSocketMessageReceived);
        ok(cart().addToCart(kTea, {.quantity = 2}));
        cart().setLoadedTransactionId(QStringLiteral("TX-1"));
        cart().clearCart();
        QVERIFY(lines().isEmpty());
        QVERIFY(!cart().loadedTransactionId());
        QTRY_COMPARE(received.count(), 2);
        const auto message = [&](int i) {
            return QJsonDocument::fromJson(received.at(i).at(1).toString().toUtf8()).object();
        };
        const QJsonObject added = message(0).value("data").toObject();
        QCOMPARE(message(0).value("type").toString(), QStringLiteral("cart_update"));
        QCOMPARE(added.value("subtotal").toDouble(), 10000.0);
        QCOMPARE(added.value("total").toDouble(), 10000.0);
        QCOMPARE(added.value("items").toArray().at(0).toObject().value("quantity").toDouble(), 2.0);
        // Emptied: no line and no charge, every amount 0.
        QCOMPARE(message(1), (QJsonObject{{"type", "cart_update"},
                                          {"till_id", f->container->read(tillIdProvider)},
                                          {"data", QJsonObject{{"items", QJsonArray()}, {"subtotal", 0.0},
                                                               {"membership_discount", 0.0}, {"promotion_discount", 0.0},
                                                               {"tax_ppn", 0.0}, {"tax_pb1", 0.0}, {"tax", 0.0},
                                                               {"service_fee", 0.0}, {"rounding", 0.0}, {"total", 0.0}}}}));
    }

    void displayCatchesUpAfterADrop_data()
    {
        QTest::addColumn<bool>("saleFinished");
        QTest::newRow("sale finished") << true;
        QTest::newRow("line added") << false;
    }
    // The socket drops while the display shows a cart; the sale finishes (or the cart changes)
    // before it is back: once it reopens the display shows the cart as it is now.
    void displayCatchesUpAfterADrop()
    {
        QFETCH(bool, saleFinished);
        f->signIn(QStringLiteral("cashier"), 3);
        auto ws = f->container->read(webSocketServiceProvider(QStringLiteral("/ws/cfd")));
        QTRY_VERIFY(ws->isOpen());
        const QUrl relay(QStringLiteral("ws://127.0.0.1:%1/ws/cfd?branch_id=3").arg(f->server->port()));
        QWebSocket display;
        QStringList shown;
        connect(&display, &QWebSocket::textMessageReceived, this, [&shown](const QString& m) { shown.append(m); });
        display.open(relay);
        QTRY_COMPARE(f->server->openSocketCount(QStringLiteral("/ws/cfd")), 2);
        ok(cart().addToCart(kTea, {.quantity = 2}));
        QTRY_COMPARE(shown.size(), 1);

        f->server->closeAllSockets();
        QTRY_VERIFY(!ws->isConnected());
        QTRY_COMPARE(int(display.state()), int(QAbstractSocket::UnconnectedState));
        if (saleFinished)
            cart().clearCart();
        else
            ok(cart().addToCart(kRice));
        ok(cart().settled());
        display.open(relay);
        QTRY_COMPARE(f->server->openSocketCount(QStringLiteral("/ws/cfd")), 1);
        f->clock->advance(5000);
        QTRY_VERIFY(ws->isOpen());
        const QJsonObject now = CartNotifier::cartUpdateMessage(lines(), nullptr, 0, f->container->read(tillIdProvider));
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(QJsonDocument::fromJson(shown.last().toUtf8()).object(), now);
        QCOMPARE(now.value("data").toObject().value("items").toArray().size(), saleFinished ? 0 : 2);
    }

    // Every till of the branch hears a display's request for the cart: only the till it names
    // answers, and what it sends names it.
    void answersOnlyARequestNamingThisTill()
    {
        f->signIn(QStringLiteral("cashier"), 3);
        auto ws = f->container->read(webSocketServiceProvider(QStringLiteral("/ws/cfd")));
        QTRY_VERIFY(ws->isOpen());
        ok(cart().addToCart(kTea, {.quantity = 2}));
        QWebSocket display;
        QStringList shown;
        connect(&display, &QWebSocket::textMessageReceived, this, [&shown](const QString& m) { shown.append(m); });
        display.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/cfd?branch_id=3").arg(f->server->port())));
        QTRY_COMPARE(f->server->openSocketCount(QStringLiteral("/ws/cfd")), 2);
        // Sent before its own side is connected, a frame would be dropped.
        QTRY_COMPARE(int(display.state()), int(QAbstractSocket::ConnectedState));
        const QString self = f->container->read(tillIdProvider);
        QVERIFY(!self.isEmpty());
        QSignalSpy heard(ws.get(), &WebSocketService::messageReceived);
        display.sendTextMessage(R"({"type":"cart_request","till_id":"another-till"})");
        display.sendTextMessage(R"({"type":"cart_request"})");
        display.sendTextMessage(QStringLiteral(R"({"type":"cart_request","till_id":"%1"})").arg(self));
        // The till answers as it hears: every answer has left before the change that follows.
        QTRY_COMPARE(heard.size(), 3);
        ok(cart().addToCart(kTea));
        const auto total = [](const QString& m) {
            return QJsonDocument::fromJson(m.toUtf8()).object().value("data").toObject().value("total").toDouble();
        };
        QTRY_VERIFY(!shown.isEmpty() && total(shown.last()) == 15000.0);
        QCOMPARE(shown.size(), 2);
        const QJsonObject answer = QJsonDocument::fromJson(shown.first().toUtf8()).object();
        QCOMPARE(answer.value("till_id").toString(), self);
        QCOMPARE(total(shown.first()), 10000.0);
    }

    // The display's reader gives back the same prices; missing values take their defaults.
    void linesReadBackFromTheirJson()
    {
        const CartItem line(kRice, 1.5, std::nullopt, QStringLiteral("B-9"), cartUnit(13, 1, "Sak", 25, 240000),
                            std::nullopt, QStringLiteral("pagi"));
        const auto back = CartItem::fromJson(line.toJson());
        QVERIFY(back);
        QCOMPARE(*back, line);
        QCOMPARE(back->total(), line.total());

        QJsonObject bare = line.toJson();
        bare.remove("quantity");
        QJsonObject unit = bare.value("selectedUnit").toObject();
        unit.remove("conversionFactor");
        unit.remove("price");
        bare.insert("selectedUnit", unit);
        const auto defaults = CartItem::fromJson(bare);
        QVERIFY(defaults);
        QCOMPARE(defaults->quantity(), 0.0);
        QCOMPARE(defaults->conversionFactor(), 1.0);
        QCOMPARE(defaults->unitPrice(), 10000.0);

        QCOMPARE(CartItem(kTea, 2, {}, {}, {}, -5).total(), 0.0);
    }

    void loadedOrderLinesStayAsOrdered_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("product added") << 0;
        QTest::newRow("same product again") << 1;
        QTest::newRow("quantity raised") << 2;
        QTest::newRow("quantity 0") << 3;
        QTest::newRow("line removed") << 4;
        QTest::newRow("unit chosen") << 5;
        QTest::newRow("note written") << 6;
    }
    // A loaded self-order is paid as it was ordered: while it is in the cart no line is added,
    // changed or taken out (each refused with the reason, the order kept), and only emptying the
    // cart ends it, after which a sale of its own is rung up.
    void loadedOrderLinesStayAsOrdered()
    {
        QFETCH(int, change);
        ok(cart().addToCart(kRice, {.quantity = 2}));
        ok(cart().addToCart(kTea));
        cart().setLoadedTransactionId(QStringLiteral("kiosk-ab12cd34ef"));
        const QList<CartItem> ordered = lines();
        QSignalSpy failed(&cart(), &CartNotifier::operationFailed);
        VoidResult result;
        switch (change) {
        case 0: result = QCoro::waitFor(cart().addToCart(kService, {.overridePrice = 3000})); break;
        case 1: result = QCoro::waitFor(cart().addToCart(kTea)); break;
        case 2: result = QCoro::waitFor(cart().updateQuantity(ordered[0], 3)); break;
        case 3: result = QCoro::waitFor(cart().updateQuantity(ordered[1], 0)); break;
        case 4:
            cart().removeFromCart(ordered[1]);
            ok(cart().settled());
            result = Err(failed.isEmpty() ? QString() : failed.first().first().toString());
            break;
        case 5: result = QCoro::waitFor(cart().updateUnit(ordered[0], kCarton)); break;
        case 6: result = QCoro::waitFor(cart().updateNote(ordered[1], QStringLiteral("tanpa gula"))); break;
        }
        const QString reason = QStringLiteral("Kiosk order #KIOSK-AB is paid as it was ordered: its lines cannot be changed. "
                                              "Clear the cart to sell something else.");
        QVERIFY(!result);
        QCOMPARE(result.error(), reason);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(*cart().changeRefusal(), reason);
        QCOMPARE(lines(), ordered);
        QCOMPARE(cart().loadedTransactionId(), std::optional<QString>(QStringLiteral("kiosk-ab12cd34ef")));

        cart().clearCart();
        ok(cart().addToCart(kTea));
        QCOMPARE(lines().size(), 1);
        QVERIFY(!cart().loadedTransactionId());
        QVERIFY(!cart().changeRefusal());
    }

    // A held cart keeps its own copy of the lines and goes back into the cart as it was.
    void heldCartsComeBackAsTheyWere()
    {
        ok(cart().addToCart(kRice, {.quantity = 2, .selectedUnit = kCarton}));
        ok(cart().addToCart(kService, {.overridePrice = 2500}));
        auto& held = f->container->read(pendingOrdersProvider);
        held.add(PendingOrder(lines(), QStringLiteral("dine_in"), TableModel(4, 3, QStringLiteral("Meja 4")),
                              QDateTime::currentDateTime(), QStringLiteral("  meja 5")));
        held.add(PendingOrder({CartItem(kTea, 1), CartItem(kTea, 2.5, {}, QStringLiteral("B"))}, std::nullopt,
                              std::nullopt, QDateTime::currentDateTime(), QStringLiteral("   ")));
        cart().clearCart();
        QCOMPARE(held.state().size(), 2);
        const PendingOrder first = held.state().at(0);
        QCOMPARE(first.initial(), QStringLiteral("M"));
        QCOMPARE(first.id().size(), 36);
        QCOMPARE(held.state().at(1).initial(), QStringLiteral("?"));
        QCOMPARE(held.state().at(1).itemCount(), 3.5);
        QCOMPARE(first.total(), 192000.0 + 2500.0);

        ok(cart().replaceLines(first.items()));
        held.remove(first.id());
        held.remove(QStringLiteral("no-such-id"));
        QCOMPARE(held.state().size(), 1);
        QCOMPARE(lines(), first.items());
        // Still priced by the tiers: one carton is 12 base units, the 10-tier.
        ok(cart().updateQuantity(lines()[0], 1));
        QCOMPARE(*lines()[0].overridePrice(), 108000.0);
    }

    // One serial, one item: neither a second unit nor a quantity dialog can make it two; 0 still
    // removes the line, and a second unit comes as a second scan with its own serial.
    void serialLineAlwaysHoldsOneItem_data()
    {
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("expected");  // -1: the line is gone
        QTest::newRow("plus") << 2.0 << 1.0;
        QTest::newRow("dialog 1.5") << 1.5 << 1.0;
        QTest::newRow("one") << 1.0 << 1.0;
        QTest::newRow("zero removes") << 0.0 << -1.0;
    }
    void serialLineAlwaysHoldsOneItem()
    {
        QFETCH(double, asked);
        QFETCH(double, expected);
        ok(cart().addToCart(kTea, {.quantity = 3, .serialNumber = QStringLiteral("SN-1")}));
        QCOMPARE(lines().first().quantity(), 1.0);
        ok(cart().updateQuantity(lines().first(), asked));
        if (expected < 0) {
            QVERIFY(lines().isEmpty());
            return;
        }
        QCOMPARE(lines().size(), 1);
        QCOMPARE(lines().first().quantity(), expected);
        ok(cart().addToCart(kTea, {.serialNumber = QStringLiteral("SN-2")}));
        QCOMPARE(lines().size(), 2);
        QCOMPARE(cart().totalAmount(), 10000.0);
    }

    // After a sale only what was sold leaves: a line added, or a unit more, while the sale was
    // being paid stays in the cart. settled() waits for changes still in the queue.
    void removeSoldKeepsWhatCameMeanwhile()
    {
        ok(cart().addToCart(kRice, {.quantity = 2}));
        const QList<CartItem> sold = lines();
        auto adding = cart().addToCart(kTea);
        ok(cart().settled());
        QCOMPARE(lines().size(), 2);
        ok(cart().updateQuantity(lines().first(), 3));
        cart().setLoadedTransactionId(QStringLiteral("kiosk-1"));
        cart().removeSold(sold);
        ok(cart().settled());
        QCOMPARE(lines().size(), 2);
        QCOMPARE(lines()[0].product().id(), kRice.id());
        QCOMPARE(lines()[0].quantity(), 1.0);
        QCOMPARE(lines()[1].product().id(), kTea.id());
        QVERIFY(!cart().loadedTransactionId());
        ok(std::move(adding));
    }

    // The cart belongs to whoever filled it: signing out, another user or another store empties
    // it; the same user read again (a profile refresh) keeps it. Held carts belong to the store on
    // this till: only a user of another store drops them.
    void signOutOrStoreChangeDropsCartAndHeldCarts_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("cartKept");
        QTest::addColumn<bool>("heldKept");
        QTest::newRow("sign out") << QStringLiteral("out") << false << true;
        QTest::newRow("other store") << QStringLiteral("store") << false << false;
        QTest::newRow("other user") << QStringLiteral("user") << false << true;
        QTest::newRow("same user again") << QStringLiteral("same") << true << true;
    }
    void signOutOrStoreChangeDropsCartAndHeldCarts()
    {
        QFETCH(QString, change);
        QFETCH(bool, cartKept);
        QFETCH(bool, heldKept);
        const auto user = [](qint64 id, qint64 store, const QString& name) {
            return std::optional<User>(User({.id = id, .username = name, .role = QStringLiteral("cashier"), .storeId = store}));
        };
        setState(*f->container, currentUserProvider, user(2, 1, QStringLiteral("kasir")));
        ok(cart().addToCart(kRice));
        auto& held = f->container->read(pendingOrdersProvider);
        held.add(PendingOrder(lines(), QStringLiteral("dine_in"), std::nullopt, QDateTime::currentDateTime(),
                              QStringLiteral("Meja 1")));
        if (change == QLatin1String("out"))
            setState(*f->container, currentUserProvider, std::optional<User>());
        else if (change == QLatin1String("store"))
            setState(*f->container, currentUserProvider, user(2, 8, QStringLiteral("kasir")));
        else if (change == QLatin1String("user"))
            setState(*f->container, currentUserProvider, user(3, 1, QStringLiteral("kasir2")));
        else
            setState(*f->container, currentUserProvider, user(2, 1, QStringLiteral("kasir (renamed)")));
        ok(cart().settled());
        QCOMPARE(lines().isEmpty(), !cartKept);
        QCOMPARE(held.state().isEmpty(), !heldKept);
        if (change == QLatin1String("out")) {
            // The store's next user finds them; a user of another store does not.
            setState(*f->container, currentUserProvider, user(3, 1, QStringLiteral("kasir2")));
            QCOMPARE(held.state().size(), 1);
            setState(*f->container, currentUserProvider, std::optional<User>());
            setState(*f->container, currentUserProvider, user(4, 8, QStringLiteral("lain")));
            QVERIFY(held.state().isEmpty());
        }
    }
};

QTEST_MAIN(TestCartNotifier)
#include "tst_cart_notifier.moc"
