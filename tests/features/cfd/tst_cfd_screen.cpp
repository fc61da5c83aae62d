#include <QtTest>

#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <unistd.h>

#include "core/platform/session_handoff.h"

#include "features/cfd/presentation/cfd_screen.h"
#include "features/cfd/providers/cfd_provider.h"
#include "features/kitchen/kitchen_fixture.h"
#include "support/till_sizes.h"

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


    // A long store name, a long one-word product name and totals of hundreds of millions at the
    // till sizes and a portrait tablet: the window keeps its size, nothing scrolls sideways, the
    // names are broken or cut with the whole text kept, and every amount shows whole.
    void longTextsFitTheScreen_data()
    {
        addTillSizeRows();
        QTest::newRow("768x1024") << QSize(768, 1024);
    }
    void longTextsFitTheScreen()
    {
        QFETCH(QSize, size);
        f->make();
        UserFields uf = testUser(QStringLiteral("cashier")).fields();
        auth::StoreFields store = uf.store->fields();
        store.name = QStringLiteral("Tokosembakoyangnamanyasangatpanjangsekalisampaitidakmuatdilayarpelanggan");
        uf.store = auth::Store(store);
        f->signIn(User(uf));
        f->makeWindow(size.width(), size.height());
        screen = f->showHome(new CfdScreen(*f->container));
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        QTRY_COMPARE(f->window->size(), size);
        auto* welcome = screen->findChild<QLabel*>("cfdWelcomeText");
        QCOMPARE(welcome->accessibleName(), QStringLiteral("Selamat Datang di ") + store.name);
        QVERIFY(welcome->width() <= size.width());
        const QFontMetrics wfm(welcome->font());
        for (const QString& line : welcome->text().split(QLatin1Char('\n')))
            QVERIFY2(wfm.horizontalAdvance(line) <= welcome->contentsRect().width(), qPrintable(line));
        f->screenshot(QStringLiteral("customer_display_welcome_") + tag);

        const QString longName = QStringLiteral("Superpanjangnamaproduknasigorengspesialdenganteluratambahansambalhijau");
        QJsonArray lines{cartLine(longName, 12500000, 13), cartLine(QStringLiteral("Es Teh"), 13337.5, 3)};
        for (int i = 1; i <= 20; ++i)
            lines.append(cartLine(QStringLiteral("Produk %1").arg(i), 1000 * i, 1));
        apply(cartUpdate(lines, {{"subtotal", 162540012.5}, {"tax", 17879401.4}, {"total", 180419413.9}}));
        QCoreApplication::processEvents();
        f->screenshot(QStringLiteral("customer_display_long_") + tag);
        QCOMPARE(f->window->size(), size);
        auto* scroll = screen->findChild<QScrollArea*>();
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QWidget* first = screen->lineRows().first();
        auto* name = first->findChild<QLabel*>("lineName");
        QCOMPARE(name->accessibleName(), longName);
        QVERIFY(name->width() < name->sizeHint().width());
        for (QLabel* amount : screen->findChildren<QLabel*>()) {
            if (amount->objectName() != QLatin1String("lineTotal") && amount->objectName() != QLatin1String("amount"))
                continue;
            if (amount->objectName() == QLatin1String("lineTotal") && amount->parentWidget() != first)
                continue;
            QVERIFY2(amount->width() >= amount->sizeHint().width(), qPrintable(amount->text()));
            const QRect shown(amount->mapTo(f->window.get(), QPoint(0, 0)), amount->size());
            QVERIFY2(f->window->rect().contains(shown), qPrintable(amount->text()));
            if (amount->objectName() == QLatin1String("lineTotal"))
                QVERIFY(scroll->viewport()->rect().contains(QRect(amount->mapTo(scroll->viewport(), QPoint(0, 0)), amount->size())));
        }
        QCOMPARE(screen->amountText("totalRow"), QStringLiteral("Rp 180.419.414"));
    }

    // A second sale after a first, with a long unit name, fractional weights and prices that are
    // not round, at the till sizes: every line keeps its quantity and amount on screen (the long
    // names are cut, whole in the tooltip), no line of the first sale stays, and the total is the
    // till's.
    void secondSaleWithLongUnitAndWeights_data() { addTillSizeRows(); }
    void secondSaleWithLongUnitAndWeights()
    {
        QFETCH(QSize, size);
        f->make();
        f->signIn(testUser(QStringLiteral("cashier")));
        f->makeWindow(size.width(), size.height());
        screen = f->showHome(new CfdScreen(*f->container));
        apply(cartUpdate({cartLine("Kopi", 15000, 2), cartLine("Gula", 10000, 1), cartLine("Teh", 5000, 4)},
                         {{"subtotal", 60000}, {"tax", 2500}, {"total", 62500}}));
        apply(cartUpdate({}, {{"total", 0}}));
        QVERIFY(screen->showsWelcome());

        const QString unitName = QStringLiteral("Karton isi 24 botol @ 600 ml (harga grosir)");
        const QJsonObject carton{{"id", 5}, {"productId", 1}, {"unitName", unitName}, {"conversionFactor", 24}, {"price", 1250000.5}};
        apply(cartUpdate({cartLine("Air Mineral", 3000, 1.25, carton), cartLine("Beras", 13337.5, 0.375)},
                         {{"subtotal", 1567502.1875}, {"tax", 0}, {"total", 1567502.1875}}));
        QCoreApplication::processEvents();
        f->screenshot(QStringLiteral("customer_display_units_%1").arg(size.width()));
        QCOMPARE(f->window->size(), size);
        const QList<QWidget*> rows = screen->lineRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(texts(rows[0], "lineTotal"), QStringList{"Rp 1.562.501"});
        QCOMPARE(texts(rows[1], "lineTotal"), QStringList{"Rp 5.002"});
        QCOMPARE(texts(rows[1], "lineQuantity"), QStringList{"x0.4"});
        QCOMPARE(screen->amountText("taxRow"), QString());
        QCOMPARE(screen->amountText("totalRow"), QStringLiteral("Rp 1.567.502"));
        auto* unit = rows[0]->findChild<QLabel*>("lineUnit");
        QVERIFY(unit->text() == unitName || cutButWhole(unit, unitName));
        auto* scroll = screen->findChild<QScrollArea*>();
        for (QWidget* row : rows) {
            for (const char* name : {"lineQuantity", "lineTotal"}) {
                auto* label = row->findChild<QLabel*>(QLatin1String(name));
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
                const QRect shown(label->mapTo(scroll->viewport(), QPoint(0, 0)), label->size());
                QVERIFY2(scroll->viewport()->rect().contains(shown), qPrintable(label->text()));
            }
        }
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
    // Without a session, or before the socket opens, the welcome page says the display is not
    // connected and why; once connected it says nothing.
    void saysWhyItIsNotConnected()
    {
        f->make();
        f->makeWindow(1280, 720);
        screen = f->showHome(new CfdScreen(*f->container));
        QCOMPARE(screen->notConnectedText(),
                 QStringLiteral("Tampilan pelanggan belum tersambung: belum ada kasir yang masuk di komputer ini"));
        setState(*f->container, cfdSessionIssueProvider, QStringLiteral("aplikasi kasir di komputer ini belum berjalan"));
        QCOMPARE(screen->notConnectedText(),
                 QStringLiteral("Tampilan pelanggan belum tersambung: aplikasi kasir di komputer ini belum berjalan"));
        f->signIn(testUser(QStringLiteral("cashier")));
        auto socket = f->container->read(webSocketServiceProvider(QStringLiteral("/ws/cfd")));
        if (!socket->isOpen())
            QVERIFY(screen->notConnectedText().endsWith(QStringLiteral("menghubungkan ke server…")));
        QTRY_VERIFY(socket->isOpen());
        QTRY_COMPARE(screen->notConnectedText(), QString());
        QVERIFY(!screen->findChild<QLabel*>(QStringLiteral("cfdNotConnected"))->isVisible());
    }

    // Where the session cannot be handed over (no private folder for the socket here; no handoff
    // at all on Windows) the display says so once, with what to do, not that the till is not
    // running, and stops asking.
    void withoutAHandoffItSaysWhy()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray tmpdir = qgetenv("TMPDIR");
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", runtime);
            qputenv("TMPDIR", tmpdir);
        });
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        // The fallback folder exists but others can look into it.
        const QString shared = tmp.path() + QStringLiteral("/quorvel-%1").arg(geteuid());
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        const QString path = session_handoff::socketPath(tmp.path());
        QCOMPARE(path, QString());

        f->make();
        f->makeWindow(1280, 720);
        screen = f->showHome(new CfdScreen(*f->container));
        CfdSessionLink link(*f->container, path);
        link.start();
        QCOMPARE(screen->notConnectedText(), QStringLiteral("Tampilan pelanggan belum tersambung: tidak ada folder pribadi untuk "
                                                            "menerima sesi dari aplikasi kasir (atur XDG_RUNTIME_DIR)"));
        QVERIFY(!link.findChild<QTimer*>());
    }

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
