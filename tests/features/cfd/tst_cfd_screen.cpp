#include <QtTest>

#include <QWebSocket>

#include "features/cfd/presentation/cfd_screen.h"
#include "features/cfd/providers/cfd_provider.h"
#include "features/kitchen/kitchen_fixture.h"

namespace {

QJsonObject cartLine(const QString& name, double price, double quantity, const QJsonValue& unit = QJsonValue::Null)
{
    return QJsonObject{{"product", QJsonObject{{"id", 1}, {"name", name}, {"price", price}, {"sku", "S"}}},
                       {"quantity", quantity},
                       {"selectedUnit", unit},
                       {"overridePrice", QJsonValue::Null},
                       {"serialNumber", QJsonValue::Null},
                       {"batchNumber", QJsonValue::Null},
                       {"note", QJsonValue::Null}};
}

QJsonObject cartUpdate(const QJsonArray& items, const QJsonObject& amounts)
{
    QJsonObject data = amounts;
    data.insert("items", items);
    return QJsonObject{{"type", "cart_update"}, {"data", data}};
}

QStringList texts(QWidget* row, const char* name)
{
    QStringList out;
    for (QLabel* l : row->findChildren<QLabel*>(QLatin1String(name)))
        out.append(l->text());
    return out;
}

} // namespace

class TestCfdScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<KitchenFixture> f;
    CfdScreen* screen = nullptr;

    void open(std::optional<User> user = testUser(QStringLiteral("cashier")))
    {
        f->make();
        f->signIn(user);
        f->makeWindow(1280, 720);
        screen = f->showHome(new CfdScreen(*f->container));
    }
    void apply(const QJsonObject& message) { f->container->read(cfdProvider).handleMessage(message); }

private Q_SLOTS:
    void init() { f = std::make_unique<KitchenFixture>(); }
    void cleanup()
    {
        f.reset();
        screen = nullptr;
    }

    void linesAndAmounts()
    {
        open();
        QVERIFY(screen->showsWelcome());
        QCOMPARE(screen->findChild<QLabel*>("cfdWelcomeText")->text(), QStringLiteral("Selamat Datang di Toko Uji"));
        const QJsonObject box{{"id", 5}, {"productId", 1}, {"unitName", "Dus"}, {"conversionFactor", 12}, {"price", 100000}};
        const QJsonObject pack{{"id", 6}, {"productId", 1}, {"unitName", "Pak"}, {"conversionFactor", 6}, {"price", QJsonValue::Null}};
        apply(cartUpdate({cartLine("Kopi", 15000, 2), cartLine("Gula", 10000, 1.5), cartLine("Air", 3000, 2, box),
                          cartLine("Roti", 2000, 1, pack)},
                         {{"subtotal", 250000}, {"tax", 0}, {"total", 250000}}));
        QVERIFY(!screen->showsWelcome());
        const QList<QWidget*> rows = screen->lineRows();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(texts(rows[0], "lineQuantity"), QStringList{"x2"});
        QCOMPARE(texts(rows[0], "lineTotal"), QStringList{"Rp 30.000"});
        QCOMPARE(texts(rows[1], "lineQuantity"), QStringList{"x1.5"});
        QCOMPARE(texts(rows[1], "lineTotal"), QStringList{"Rp 15.000"});
        QCOMPARE(texts(rows[2], "lineUnit"), QStringList{"Dus"});
        QCOMPARE(texts(rows[2], "lineTotal"), QStringList{"Rp 200.000"});
        QCOMPARE(texts(rows[3], "lineTotal"), QStringList{"Rp 12.000"});
        QCOMPARE(screen->amountText("subtotalRow"), QStringLiteral("Rp 250.000"));
        QCOMPARE(screen->amountText("taxRow"), QString());
        QCOMPARE(screen->amountText("totalRow"), QStringLiteral("Rp 250.000"));
        QVERIFY(QFile::exists(f->screenshot(QStringLiteral("customer_display"))));

        apply(cartUpdate({cartLine("Kopi", 15000, 1)}, {{"tax", 1500}, {"total", 16500}}));
        QCOMPARE(screen->amountText("subtotalRow"), QStringLiteral("Rp 0"));
        QCOMPARE(screen->amountText("taxRow"), QStringLiteral("Rp 1.500"));
    }

    void messagesThatChangeNothingOrEmpty_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<bool>("welcome");
        QTest::newRow("unknown type") << QJsonObject{{"type", "price_update"}} << false;
        QTest::newRow("data not an object") << QJsonObject{{"type", "cart_update"}, {"data", "x"}} << false;
        QTest::newRow("unreadable line")
            << cartUpdate({QJsonObject{{"quantity", 1}}}, {{"total", 1}}) << false;
        QTest::newRow("empty items") << cartUpdate({}, {{"total", 0}}) << true;
        QTest::newRow("cart_clear") << QJsonObject{{"type", "cart_clear"}} << true;
    }
    void messagesThatChangeNothingOrEmpty()
    {
        QFETCH(QJsonObject, message);
        QFETCH(bool, welcome);
        open(std::nullopt);
        QCOMPARE(screen->findChild<QLabel*>("cfdWelcomeText")->text(), QStringLiteral("Selamat Datang di Quorvel POS"));
        apply(cartUpdate({cartLine("Kopi", 15000, 2)}, {{"subtotal", 30000}, {"total", 30000}}));
        apply(message);
        QCOMPARE(screen->showsWelcome(), welcome);
        if (!welcome)
            QCOMPARE(screen->amountText("totalRow"), QStringLiteral("Rp 30.000"));
    }

    // The cashier's cart reaches the display through the stand-in's relay of /ws/cfd.
    void followsTheCashiersCartOverTheSocket()
    {
        open();
        auto display = f->container->read(webSocketServiceProvider(QStringLiteral("/ws/cfd")));
        QTRY_VERIFY(display->isOpen());
        QWebSocket till;
        till.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/cfd?branch_id=3").arg(f->server->port())));
        QTRY_COMPARE(int(till.state()), int(QAbstractSocket::ConnectedState));
        till.sendTextMessage(QString::fromUtf8(QJsonDocument(cartUpdate({cartLine("Teh", 5000, 3)}, {{"subtotal", 15000}, {"total", 15000}}))
                                                   .toJson(QJsonDocument::Compact)));
        QTRY_VERIFY(!screen->showsWelcome());
        QCOMPARE(screen->amountText("totalRow"), QStringLiteral("Rp 15.000"));
    }
};

QTEST_MAIN(TestCfdScreen)
#include "tst_cfd_screen.moc"
