#include <QtTest>

#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <unistd.h>

#include "core/platform/app_lifecycle.h"
#include "core/platform/session_handoff.h"
#include "core/platform/till_identity.h"
#include "core/utils/currency_formatter.h"
#include "features/auth/data/auth_repository.h"
#include "features/cart/presentation/cart_view.h"
#include "features/cart/providers/cart_provider.h"
#include "features/crm/models/customer.h"
#include "features/crm/providers/customer_providers.h"

#include "features/cfd/presentation/cfd_screen.h"
#include "features/cfd/providers/cfd_provider.h"
#include "features/kitchen/kitchen_fixture.h"
#include "support/till_sizes.h"

namespace {

// One cart line as it stands in a cart_update message. Every line has product id 1 and the same
// SKU, so a test that expects several rows also shows that the display does not merge lines by
// product. Without a unit, `selectedUnit` is sent as an explicit null.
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

// Wraps the lines and the given amounts into a message. An amount left out of `amounts` stays out
// of the message, which lets a test see what the display does without it.
QJsonObject cartUpdate(const QJsonArray& items, const QJsonObject& amounts)
{
    QJsonObject data = amounts;
    data.insert("items", items);
    return QJsonObject{{"type", "cart_update"}, {"data", data}};
}

// Collects the text of every label with this object name below the row. Comparing the result with
// a one-element list therefore proves both the text and that there is exactly one such label; a
// missing label gives an empty list.
QStringList texts(QWidget* row, const char* name)
{
    QStringList out;
    for (QLabel* l : row->findChildren<QLabel*>(QLatin1String(name)))
        out.append(l->text());
    return out;
}

// The restaurant's cashier of branch 3: PB1 10 % and a service fee of Rp 2.000, membership on.
User restaurantCashier()
{
    // fields() gives plain copies, so user and store are changed as field structs and built again
    // at the end. The store has to be put back into `f` after the change, or the membership flag
    // would stay in the local copy.
    UserFields f = testUser(QStringLiteral("cashier"), {.systemType = QStringLiteral("restaurant")}).fields();
    f.branch = Branch({.id = 3, .storeId = 1, .name = QStringLiteral("Resto"), .taxPb1 = 10, .isPb1Enabled = true,
                       .serviceFee = 2000, .isServiceFeeEnabled = true});
    auth::StoreFields s = f.store->fields();
    s.isMembershipEnabled = true;
    f.store = auth::Store(s);
    return User(f);
}

// The id decides which product it is: two dishes with the same id, name and price added to one
// cart end up in one line with a higher quantity, which followsOnlyItsOwnTill() counts on.
product::Product dish(qint64 id, const QString& name, double price)
{
    return product::Product({.id = id, .storeId = 1, .name = name, .sku = QStringLiteral("D%1").arg(id), .price = price,
                             .productType = QStringLiteral("finished_good")});
}

} // namespace

// The cashier's till on the same back office: its own container, database and cart panel.
struct TillBeside {
    // Declared first so that it is destroyed last: the database file lies in this folder and must
    // outlive the container that opens it.
    QTemporaryDir dir;
    // Separate from the display's lifecycle, so a test can pause the display while this till stays
    // connected.
    std::shared_ptr<FakeAppLifecycle> lifecycle = std::make_shared<FakeAppLifecycle>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    // Child of `window` and destroyed with it; not to be deleted on its own.
    CartView* panel = nullptr;

    // `tillId`: the till the display was started beside has the display's id; another till of
    // the branch (none given) has its own, kept in its own folder.
    TillBeside(StandInServer& server, std::optional<QString> tillId = std::nullopt)
    {
        const QString id = tillId.value_or(tillIdIn(dir.path()));
        const QString dbPath = dir.filePath(QStringLiteral("db.sqlite"));
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            databaseProvider.overrideWith([dbPath](Ref&) { return std::make_shared<AppDatabase>(dbPath); }),
            secureStorageProvider.overrideWithValue(std::make_shared<MemorySecureStorage>()),
            preferencesProvider.overrideWithValue(std::make_shared<MemoryPreferences>()),
            connectivityProvider.overrideWithValue(std::make_shared<FakeConnectivityMonitor>()),
            appLifecycleProvider.overrideWithValue(lifecycle),
            apiClientAt(server.apiBaseUrl()),
            tillIdProvider.overrideWithValue(id),
        });
        // Token and user are set before the cart panel is built, so the panel starts in a
        // signed-in session of the restaurant's cashier.
        setState(*container, authTokenProvider, std::optional<QString>(QStringLiteral("till-token")));
        setState(*container, currentUserProvider, std::optional<User>(restaurantCashier()));
        window = std::make_unique<QWidget>();
        window->resize(520, 900);
        new ScaffoldMessenger(window.get());
        panel = new CartView(*container, {}, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panel);
        window->show();
    }
    // The window goes first because its cart panel was built on a reference to the container; the
    // other way round the panel would be left with a dangling reference while it is torn down.
    ~TillBeside()
    {
        window.reset();
        container.reset();
    }
    CartNotifier& cart() { return container->read(cartProvider); }
    // Waits in a nested event loop until the cart has taken the product, so a caller can go on
    // with the next step directly. QVERIFY returns only from this helper: a failed add marks the
    // test as failed, but the calling test runs on.
    void add(const product::Product& p, double quantity = 1)
    {
        const VoidResult r = QCoro::waitFor(cart().addToCart(p, {.quantity = quantity}));
        QVERIFY(r);
    }
    // The till panel's total line, "Total: Rp …".
    QString total() const
    {
        // mid(7) drops the seven characters of "Total: ", so "Total: Rp 82.300" gives "Rp 82.300",
        // in the same form as the display's amountText(). No such label gives an empty string,
        // which fails the comparison.
        for (QLabel* l : window->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("Total: ")))
                return l->text().mid(7);
        return {};
    }
    QString summary(const char* rowName) const
    {
        // A row counts as shown unless it was hidden on purpose. isHidden() is also true for a
        // widget that nobody has shown yet, so the explicit show/hide attribute is asked too;
        // without it such a row would be passed over.
        for (QWidget* r : window->findChildren<QWidget*>(QLatin1String(rowName)))
            if (!r->isHidden() || !r->testAttribute(Qt::WA_WState_ExplicitShowHide))
                return r->findChild<QLabel*>(QStringLiteral("summaryAmount"))->text();
        return {};
    }
};

// The tests share the fixture and the screen pointer through `f` and `screen`. Tests that need
// only a normal window use open(); those that need a special store, window size or a missing
// session go through the fixture's steps themselves, in the same order.
class TestCfdScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<KitchenFixture> f;
    // Valid only while the fixture lives; cleanup() sets it back to null after the fixture is
    // gone.
    CfdScreen* screen = nullptr;

    // The user is signed in before the screen is built, so the welcome text has its store name
    // from the start. Passing std::nullopt opens the display without a session.
    void open(std::optional<User> user = testUser(QStringLiteral("cashier")))
    {
        f->make();
        f->signIn(user);
        f->makeWindow(1280, 720);
        screen = f->showHome(new CfdScreen(*f->container));
    }
    // This display's till: the id it read from its documents folder.
    QString ownTill() { return f->container->read(tillIdProvider); }
    // The message as this display's till sends it (unless it names another till).
    QJsonObject fromOwnTill(QJsonObject message)
    {
        // A `till_id` that is present but null counts as given and is left as it is. That is how a
        // message naming no till can be tested without this helper filling in the id.
        if (!message.contains("till_id"))
            message.insert("till_id", ownTill());
        return message;
    }
    // Goes past the socket into the handler itself, so the screen can be checked right after the
    // call, with no QTRY and no connection.
    void apply(const QJsonObject& message) { f->container->read(cfdProvider).handleMessage(fromOwnTill(message)); }

private Q_SLOTS:
    // QtTest calls this before each data row too, so one till size never inherits the window or
    // cart of another.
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
    // The welcome page is measured first, then a cart with one extreme line, one ordinary line and
    // twenty more that make the list longer than the screen. Widths are compared with sizeHint():
    // an amount must have at least the width it asks for, while the long name must have less,
    // which proves that it really is cut.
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
        // A window system may apply a size later than it was asked for, and the measurements below
        // mean nothing until it has.
        QTRY_COMPARE(f->window->size(), size);
        auto* welcome = screen->findChild<QLabel*>("cfdWelcomeText");
        // The visible text may contain line breaks put in to make it fit, so the whole text is
        // looked for in the accessible name, where it stands unbroken.
        QCOMPARE(welcome->accessibleName(), QStringLiteral("Selamat Datang di ") + store.name);
        QVERIFY(welcome->width() <= size.width());
        const QFontMetrics wfm(welcome->font());
        // Each broken line is measured by itself with the label's own font: even a store name
        // without a single space has to be split into pieces that fit the label.
        for (const QString& line : welcome->text().split(QLatin1Char('\n')))
            QVERIFY2(wfm.horizontalAdvance(line) <= welcome->contentsRect().width(), qPrintable(line));
        f->screenshot(QStringLiteral("customer_display_welcome_") + tag);

        const QString longName = QStringLiteral("Superpanjangnamaproduknasigorengspesialdenganteluratambahansambalhijau");
        // 13 x 12.500.000 is 162.500.000 and 3 x 13.337,5 is 40.012,5, together the subtotal of
        // 162.540.012,5 sent below. The twenty lines added next are filler for the list and are
        // not part of the amounts.
        QJsonArray lines{cartLine(longName, 12500000, 13), cartLine(QStringLiteral("Es Teh"), 13337.5, 3)};
        for (int i = 1; i <= 20; ++i)
            lines.append(cartLine(QStringLiteral("Produk %1").arg(i), 1000 * i, 1));
        apply(cartUpdate(lines, {{"subtotal", 162540012.5}, {"tax", 17879401.4}, {"total", 180419413.9}}));
        // Lets the posted layout events run, so that the widths and positions read below belong to
        // the new rows.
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
            // Only two kinds of label are held to the rule that an amount shows whole: line totals
            // and summary amounts. Names may be cut.
            if (amount->objectName() != QLatin1String("lineTotal") && amount->objectName() != QLatin1String("amount"))
                continue;
            // With 22 lines the later rows may lie below the visible part of the list, so only the
            // first row's total can be expected on screen.
            if (amount->objectName() == QLatin1String("lineTotal") && amount->parentWidget() != first)
                continue;
            QVERIFY2(amount->width() >= amount->sizeHint().width(), qPrintable(amount->text()));
            const QRect shown(amount->mapTo(f->window.get(), QPoint(0, 0)), amount->size());
            QVERIFY2(f->window->rect().contains(shown), qPrintable(amount->text()));
            // Being inside the window is not enough for a line total: the list could still clip
            // it, so it must also lie inside the scroll area's viewport.
            if (amount->objectName() == QLatin1String("lineTotal"))
                QVERIFY(scroll->viewport()->rect().contains(QRect(amount->mapTo(scroll->viewport(), QPoint(0, 0)), amount->size())));
        }
        // The total comes from the message, 180.419.413,9, and is rounded for display to whole
        // rupiah.
        QCOMPARE(screen->amountText("totalRow"), QStringLiteral("Rp 180.419.414"));
    }

    // A second sale after a first, with a long unit name, fractional weights and prices that are
    // not round, at the till sizes: every line keeps its quantity and amount on screen (the long
    // names are cut, whole in the tooltip), no line of the first sale stays, and the total is the
    // till's.
    void secondSaleWithLongUnitAndWeights_data() { addTillSizeRows(); }
    // Rings up three lines, empties the cart and sends a second sale of two. The row count of 2 at
    // the end proves that nothing of the first sale is left.
    void secondSaleWithLongUnitAndWeights()
    {
        QFETCH(QSize, size);
        f->make();
        f->signIn(testUser(QStringLiteral("cashier")));
        f->makeWindow(size.width(), size.height());
        screen = f->showHome(new CfdScreen(*f->container));
        apply(cartUpdate({cartLine("Kopi", 15000, 2), cartLine("Gula", 10000, 1), cartLine("Teh", 5000, 4)},
                         {{"subtotal", 60000}, {"tax", 2500}, {"total", 62500}}));
        // An update without lines ends the sale just as a cart_clear does: the display goes back
        // to the welcome page.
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
        // The unit's own price counts, not the product's 3.000: 1,25 x 1.250.000,5 =
        // 1.562.500,625, shown as 1.562.501. The conversion factor of 24 plays no part once the
        // unit has a price.
        QCOMPARE(texts(rows[0], "lineTotal"), QStringList{"Rp 1.562.501"});
        // 0,375 x 13.337,5 = 5.001,5625, shown as 5.002. The quantity is rounded to one decimal
        // for display only: the rounded 0,4 would give 5.335.
        QCOMPARE(texts(rows[1], "lineTotal"), QStringList{"Rp 5.002"});
        QCOMPARE(texts(rows[1], "lineQuantity"), QStringList{"x0.4"});
        // A tax of zero has no row, and amountText() then gives an empty string rather than "Rp
        // 0".
        QCOMPARE(screen->amountText("taxRow"), QString());
        QCOMPARE(screen->amountText("totalRow"), QStringLiteral("Rp 1.567.502"));
        auto* unit = rows[0]->findChild<QLabel*>("lineUnit");
        // Whether the unit name fits depends on the till size, so either outcome passes: shown in
        // full, or cut with the whole name still available.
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

    // Covers the ways a line gets its amount: plain quantity, fractional quantity, a unit with its
    // own price, and a unit without one. The amounts below the list are read from the message and
    // not added up by the display: the four lines come to 257.000 here, yet the subtotal shown is
    // the 250.000 that was sent.
    void linesAndAmounts()
    {
        open();
        QVERIFY(screen->showsWelcome());
        QCOMPARE(screen->findChild<QLabel*>("cfdWelcomeText")->text(), QStringLiteral("Selamat Datang di Toko Uji"));
        const QJsonObject box{{"id", 5}, {"productId", 1}, {"unitName", "Dus"}, {"conversionFactor", 12}, {"price", 100000}};
        // A unit with a null price is charged by its content: 6 pieces at the product's 2.000 make
        // the 12.000 expected for this row.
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

        // This message has no subtotal. The display must show zero then and not keep the 250.000
        // of the message before it.
        apply(cartUpdate({cartLine("Kopi", 15000, 1)}, {{"tax", 1500}, {"total", 16500}}));
        QCOMPARE(screen->amountText("subtotalRow"), QStringLiteral("Rp 0"));
        QCOMPARE(screen->amountText("taxRow"), QStringLiteral("Rp 1.500"));
    }

    // `welcome` tells whether the message empties the display. Where it is false, the cart shown
    // before must stay as it was, total included.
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
        // The same message as in the "empty items" row, which does empty the display; only the
        // till id differs, so the id alone must decide.
        QJsonObject other = cartUpdate({}, {{"total", 0}});
        other.insert("till_id", "another-till");
        QTest::newRow("another till emptied") << other << false;
        QTest::newRow("another till cleared") << QJsonObject{{"type", "cart_clear"}, {"till_id", "another-till"}} << false;
        QTest::newRow("no till named") << QJsonObject{{"type", "cart_clear"}, {"till_id", QJsonValue::Null}} << false;
    }
    // Every row starts from a display that already shows a cart of 30.000; otherwise "nothing
    // changed" and "emptied" would look the same.
    void messagesThatChangeNothingOrEmpty()
    {
        QFETCH(QJsonObject, message);
        QFETCH(bool, welcome);
        open(std::nullopt);
        // Without a session there is no store to greet from, so the welcome text falls back to the
        // app's name.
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
        // A reason set in this provider takes the place of the general notice that no cashier is
        // signed in.
        setState(*f->container, cfdSessionIssueProvider, QStringLiteral("aplikasi kasir di komputer ini belum berjalan"));
        QCOMPARE(screen->notConnectedText(),
                 QStringLiteral("Tampilan pelanggan belum tersambung: aplikasi kasir di komputer ini belum berjalan"));
        f->signIn(testUser(QStringLiteral("cashier")));
        auto socket = f->container->read(webSocketServiceProvider(QStringLiteral("/ws/cfd")));
        // The socket may already be open by now, so the "connecting" text is checked only while it
        // is still true.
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
        // Puts the two variables back however the function ends, also when a QVERIFY returns
        // early; later tests in this process read the same environment.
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
        // An empty path is the agreed sign that there is no private place for the socket. It is
        // handed to the link below, which must turn it into the notice on screen.
        const QString path = session_handoff::socketPath(tmp.path());
        QCOMPARE(path, QString());

        f->make();
        f->makeWindow(1280, 720);
        screen = f->showHome(new CfdScreen(*f->container));
        CfdSessionLink link(*f->container, path);
        link.start();
        QCOMPARE(screen->notConnectedText(), QStringLiteral("Tampilan pelanggan belum tersambung: tidak ada folder pribadi untuk "
                                                            "menerima sesi dari aplikasi kasir (atur XDG_RUNTIME_DIR)"));
        // No timer left under the link means that no further attempt is scheduled.
        QVERIFY(!link.findChild<QTimer*>());
    }

    // Uses a bare web socket as the till. It sends its cart once and answers nothing, so both
    // connections have to be open before the message goes out.
    void followsTheCashiersCartOverTheSocket()
    {
        open();
        auto display = f->container->read(webSocketServiceProvider(QStringLiteral("/ws/cfd")));
        QTRY_VERIFY(display->isOpen());
        QWebSocket till;
        till.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/cfd?branch_id=3").arg(f->server->port())));
        QTRY_COMPARE(int(till.state()), int(QAbstractSocket::ConnectedState));
        till.sendTextMessage(QString::fromUtf8(
            QJsonDocument(fromOwnTill(cartUpdate({cartLine("Teh", 5000, 3)}, {{"subtotal", 15000}, {"total", 15000}})))
                .toJson(QJsonDocument::Compact)));
        QTRY_VERIFY(!screen->showsWelcome());
        QCOMPARE(screen->amountText("totalRow"), QStringLiteral("Rp 15.000"));
    }

    // A restaurant with PB1 and a service fee: the display shows what the till charges, row by
    // row, and follows a change of the charges that changes no line (a member chosen).
    void showsWhatTheTillCharges()
    {
        open(restaurantCashier());
        QTRY_VERIFY(f->container->read(webSocketServiceProvider(QStringLiteral("/ws/cfd")))->isOpen());
        TillBeside till(*f->server, ownTill());
        QTRY_VERIFY(till.container->read(webSocketServiceProvider(QStringLiteral("/ws/cfd")))->isOpen());
        till.add(dish(1, QStringLiteral("Nasi Goreng"), 25000), 2);
        till.add(dish(2, QStringLiteral("Es Jeruk"), 11500), 2);
        QTRY_COMPARE(screen->amountText("totalRow"), QStringLiteral("Rp 82.300"));
        QCOMPARE(till.total(), QStringLiteral("Rp 82.300"));
        QCOMPARE(screen->amountText("subtotalRow"), QStringLiteral("Rp 73.000"));
        QCOMPARE(screen->amountText("summaryPb1"), QStringLiteral("Rp 7.300"));
        QCOMPARE(screen->amountText("summaryPb1"), till.summary("summaryPb1"));
        QCOMPARE(screen->amountText("summaryServiceFee"), QStringLiteral("Rp 2.000"));
        QVERIFY(screen->findChild<QWidget*>(QStringLiteral("summaryPb1"))->findChild<QLabel*>()->text().startsWith("PB1 (10%)"));

        // A member of 10 %: 73.000 - 7.300 = 65.700, PB1 6.570, fee 2.000: 74.270, paid in cash
        // (the till's first payment row) in whole hundreds: 74.200.
        setState(*till.container, selectedCustomerProvider,
                 std::optional<Customer>(Customer({.id = 9, .name = QStringLiteral("Ani"),
                                                   .membershipLevel = MembershipLevel(
                                                       {.id = 1, .name = QStringLiteral("Gold"), .discountPercent = 10})})));
        QTRY_COMPARE(screen->amountText("totalRow"), QStringLiteral("Rp 74.200"));
        QTRY_COMPARE(till.total(), QStringLiteral("Rp 74.200"));
        // Negative amounts are expected through the same formatter the app has, so the test does
        // not fix how the minus sign is written.
        QCOMPARE(screen->amountText("summaryRounding"), CurrencyFormatter::format(-70.0));
        QCOMPARE(screen->amountText("summaryPb1"), QStringLiteral("Rp 6.570"));
        QCOMPARE(screen->amountText("memberDiscountRow"), CurrencyFormatter::format(-7300.0));
        QVERIFY(QFile::exists(f->screenshot(QStringLiteral("customer_display_charges"))));

        // Emptied: the welcome page, and no fee is left to show.
        till.cart().clearCart();
        QTRY_VERIFY(screen->showsWelcome());
        // The state is checked as well as the page: a service fee of 2.000 still counted for an
        // empty cart would be hidden behind the welcome page.
        QCOMPARE(f->container->read(cfdProvider).state().total, 0.0);
    }

    // The display's socket drops while it shows a cart, and the sale is paid meanwhile: it says
    // it is not connected, and once back it shows the till's cart as it is now, not the paid one.
    void catchesUpWithTheTillAfterItsOwnDrop()
    {
        f->make();
        f->signIn(restaurantCashier());
        f->makeWindow(1280, 720);
        screen = f->showHome(new CfdScreen(*f->container));
        auto display = f->container->read(webSocketServiceProvider(QStringLiteral("/ws/cfd")));
        QTRY_VERIFY(display->isOpen());
        TillBeside till(*f->server, ownTill());
        QTRY_VERIFY(till.container->read(webSocketServiceProvider(QStringLiteral("/ws/cfd")))->isOpen());
        till.add(dish(1, QStringLiteral("Nasi Goreng"), 25000));
        QTRY_VERIFY(!screen->showsWelcome());

        // Pausing the display's lifecycle makes it close its socket. The till has a lifecycle of
        // its own and stays connected, so its changes go out while nobody is listening here.
        f->lifecycle->setState(AppLifecycleState::Paused);
        QTRY_VERIFY(!display->isConnected());
        // A connection that was lost has a different notice from a first connection that is still
        // being made, as seen in saysWhyItIsNotConnected().
        QCOMPARE(screen->notConnectedText(),
                 QStringLiteral("Tampilan pelanggan belum tersambung: koneksi ke server terputus, menyambung kembali…"));
        QVERIFY(screen->findChild<QLabel*>(QStringLiteral("cfdNotConnected"))->isVisible());
        till.cart().clearCart();
        // The new cart differs from the paid one in product and amount: 3 x 11.500 = 34.500
        // against 25.000. The till changes nothing after the display is back, so the right
        // subtotal can only come from catching up.
        till.add(dish(2, QStringLiteral("Es Jeruk"), 11500), 3);

        f->lifecycle->setState(AppLifecycleState::Resumed);
        QTRY_VERIFY(display->isOpen());
        QTRY_COMPARE(screen->lineRows().size(), 1);
        QTRY_COMPARE(screen->amountText("subtotalRow"), QStringLiteral("Rp 34.500"));
        QCOMPARE(screen->notConnectedText(), QString());

        // Paid while the display was away: it comes back to the welcome page.
        f->lifecycle->setState(AppLifecycleState::Paused);
        QTRY_VERIFY(!display->isConnected());
        till.cart().clearCart();
        f->lifecycle->setState(AppLifecycleState::Resumed);
        QTRY_VERIFY(display->isOpen());
        QTRY_VERIFY(screen->showsWelcome());
    }

    // Two tills of one branch, the display beside the first: whatever the second rings up or
    // clears, the display shows the first till's cart, also after its own socket dropped and came
    // back (its request for the cart is answered by its till alone).
    void followsOnlyItsOwnTill()
    {
        f->make();
        f->signIn(restaurantCashier());
        f->makeWindow(1280, 720);
        screen = f->showHome(new CfdScreen(*f->container));
        auto display = f->container->read(webSocketServiceProvider(QStringLiteral("/ws/cfd")));
        QTRY_VERIFY(display->isOpen());
        TillBeside own(*f->server, ownTill());
        TillBeside other(*f->server);
        // The rest of the test would prove nothing if both tills had the same id.
        QVERIFY(other.container->read(tillIdProvider) != ownTill());
        for (TillBeside* till : {&own, &other})
            QTRY_VERIFY(till->container->read(webSocketServiceProvider(QStringLiteral("/ws/cfd")))->isOpen());
        QList<double> totals;  // every total the display was given
        // Records the total at every change of the state. A wrong cart that shows for a moment and
        // is then replaced would go unnoticed if only the text on screen were compared.
        f->container->listen(cfdProvider, screen, [&] { totals.append(f->container->read(cfdProvider).state().total); });

        own.add(dish(1, QStringLiteral("Nasi Goreng"), 25000));
        own.add(dish(2, QStringLiteral("Es Teh"), 5000), 2);
        QTRY_COMPARE(screen->amountText("totalRow"), QStringLiteral("Rp 40.500"));
        // The second till adds, clears and adds again, so both a foreign cart and a foreign clear
        // pass by the display. Its final total is 24.000 + 2.400 + 2.000 = 28.400, a figure the
        // first till never reaches.
        other.add(dish(3, QStringLiteral("Mie Ayam Bakso"), 24000));
        other.cart().clearCart();
        other.add(dish(3, QStringLiteral("Mie Ayam Bakso"), 24000));
        QTRY_COMPARE(other.total(), QStringLiteral("Rp 28.400"));
        // What the second till sent went out before this: it has been relayed by the time the
        // display shows the first till's next change.
        own.add(dish(2, QStringLiteral("Es Teh"), 5000));
        // The first till now has 25.000 + 3 x 5.000 = 40.000, with PB1 4.000 and the fee 2.000.
        // The third tea joins the existing line, so there are still two rows.
        QTRY_COMPARE(screen->amountText("totalRow"), QStringLiteral("Rp 46.000"));
        QCOMPARE(screen->lineRows().size(), 2);
        QVERIFY(!totals.contains(28400.0));

        totals.clear();
        f->lifecycle->setState(AppLifecycleState::Paused);
        QTRY_VERIFY(!display->isConnected());
        f->lifecycle->setState(AppLifecycleState::Resumed);
        QTRY_VERIFY(display->isOpen());
        QTRY_COMPARE(screen->amountText("totalRow"), QStringLiteral("Rp 46.000"));
        other.add(dish(3, QStringLiteral("Mie Ayam Bakso"), 24000));
        // Two bowls now: 48.000 + 4.800 + 2.000. Like 28.400 before, this total must not turn up
        // among those the display was given.
        QTRY_COMPARE(other.total(), QStringLiteral("Rp 54.800"));
        own.cart().clearCart();
        QTRY_VERIFY(screen->showsWelcome());
        own.add(dish(1, QStringLiteral("Nasi Goreng"), 25000));
        QTRY_COMPARE(screen->amountText("totalRow"), QStringLiteral("Rp 29.500"));
        QVERIFY(!totals.contains(28400.0) && !totals.contains(54800.0));
    }

    // A sign-out at the till with lines in its cart: the display shows the welcome page, not the
    // signed-out cashier's lines.
    void tillSignOutEmptiesTheDisplay()
    {
        open(restaurantCashier());
        QTRY_VERIFY(f->container->read(webSocketServiceProvider(QStringLiteral("/ws/cfd")))->isOpen());
        TillBeside till(*f->server, ownTill());
        // Kept from before the sign-out, so that the same socket can be seen closing afterwards.
        auto tillSocket = till.container->read(webSocketServiceProvider(QStringLiteral("/ws/cfd")));
        QTRY_VERIFY(tillSocket->isOpen());
        till.add(dish(1, QStringLiteral("Nasi Goreng"), 25000));
        QTRY_VERIFY(!screen->showsWelcome());
        // Waits for the whole sign-out. The till's connection ends with it, while the display
        // keeps its own session in a separate container; it must still learn that the cart is gone
        // and not go on showing the last lines it received.
        QCoro::waitFor(till.container->read(authRepositoryProvider)->logout());
        QTRY_VERIFY(!tillSocket->isConnected());
        QTRY_VERIFY(screen->showsWelcome());
    }
};

// Creates the application object the widgets need and runs the private slots as tests, with init()
// and cleanup() around each.
QTEST_MAIN(TestCfdScreen)
#include "tst_cfd_screen.moc"
