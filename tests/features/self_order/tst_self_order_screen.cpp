// The kiosk screen against the local catalogue and a scripted back office: the window requests,
// the layout thresholds, the add rules (sold out, serial, merging), categories and food-court
// tenants, a menu of 5,000 products, and leaving with the password.

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"

#include "features/self_order/presentation/kiosk_exit_dialog.h"
#include "features/self_order/presentation/kiosk_panels.h"
#include "features/self_order/presentation/self_order_screen.h"
#include "kiosk_fixture.h"
#include "support/till_sizes.h"

class TestSelfOrderScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<KioskFixture> f;

    SelfOrderScreen* openScreen(QSize size = QSize(1280, 720)) { return f->openScreen(size); }

    // A tap on the grid card of the product with this name.
    static void tapCard(SelfOrderScreen* screen, const QString& name)
    {
        KioskGridView* view = screen->grid()->view();
        KioskProductModel* model = screen->grid()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->productAt(row).name() != name)
                continue;
            const QModelIndex index = model->index(row);
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            return;
        }
        QFAIL(qPrintable(QStringLiteral("no card named ") + name));
    }

    void addProduct(qint64 id, const QString& name, double price, const QString& extra = QString(),
                    std::optional<qint64> branch = std::nullopt, qint64 category = 1)
    {
        QVERIFY(f->cat.addProduct(id, name, QStringLiteral("SKU%1").arg(id), price, branch, category));
        if (!extra.isEmpty())
            QVERIFY(f->cat.exec(QStringLiteral("UPDATE products SET %1 WHERE id = %2").arg(extra).arg(id)));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<KioskFixture>();
        QVERIFY(f->start());
        QVERIFY(f->cat.exec("INSERT INTO categories (id, store_id, name) VALUES (1, 1, 'Makanan'), (2, 1, 'Minuman')"));
    }

    void cleanup()
    {
        f->stop();
        f.reset();
    }


    // Long one-word names and totals of hundreds of millions at the till sizes and a portrait
    // tablet: the cart panel (beside the menu or in the sheet) shows the total and "Checkout"
    // whole, and its lines never scroll sideways.
    void cartPanelFitsTheScreen_data()
    {
        addTillSizeRows();
        QTest::newRow("768x1024") << QSize(768, 1024);
    }
    void cartPanelFitsTheScreen()
    {
        QFETCH(QSize, size);
        const QString longName = QStringLiteral("Superpanjangnamaproduknasigorengspesialdenganteluratambahansambalhijau");
        addProduct(1, longName, 12500000, QStringLiteral("track_stock = 0"));
        addProduct(2, QStringLiteral("Es Teh"), 13337.5, QStringLiteral("track_stock = 0"));
        for (int id = 3; id <= 20; ++id)
            addProduct(id, QStringLiteral("Produk %1").arg(id), 1000 * id, QStringLiteral("track_stock = 0"));
        SelfOrderScreen* screen = openScreen(size);
        QVERIFY(screen);
        for (const product::Product& p : screen->products())
            for (int k = 0; k < 13; ++k)
                screen->_addItemToList(p);
        QCoreApplication::processEvents();
        CartSidebar* panel = screen->sidebar();
        if (!screen->isWide()) {
            screen->bottomBar()->findChild<QPushButton*>("kioskViewCartButton")->click();
            CartBottomSheet* sheet = nullptr;
            QTRY_VERIFY((sheet = f->visible<CartBottomSheet>()));
            panel = sheet->panel();
        }
        QTRY_VERIFY(panel->isVisible() && panel->width() > 0);
        QCoreApplication::processEvents();
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        KioskFixture::screenshot(f->window.get(), QStringLiteral("kiosk_long_cart_") + tag);
        QCOMPARE(panel->totalLabel()->text(), QStringLiteral("Rp 165.364.388"));
        for (QWidget* whole : {static_cast<QWidget*>(panel->totalLabel()), static_cast<QWidget*>(panel->checkoutButton()),
                               static_cast<QWidget*>(panel->clearButton())}) {
            QVERIFY2(whole->width() >= whole->sizeHint().width(), whole->metaObject()->className());
            QVERIFY(panel->rect().contains(QRect(whole->mapTo(panel, QPoint(0, 0)), whole->size())));
        }
        auto* lines = panel->findChild<QListView*>("kioskCartLines");
        QVERIFY(!lines->horizontalScrollBar()->isVisible());
        QCOMPARE(lines->horizontalScrollBar()->maximum(), 0);
    }

    // A long branch name in the header is cut with "…" and keeps the exit button in view; a long
    // product name, cut on its card and in the cart, keeps its whole text as the tooltip there.
    void longNamesAreCutButWhole_data()
    {
        addTillSizeRows();
        QTest::newRow("1280x720") << QSize(1280, 720);
    }
    void longNamesAreCutButWhole()
    {
        QFETCH(QSize, size);
        const QString branchName = QStringLiteral("Restoran Nusantara Cabang Kelapa Gading Mall of Indonesia Lantai Tiga Sayap Timur");
        const QString longName = QStringLiteral("Superpanjangnamaproduknasigorengspesialdenganteluratambahansambalhijau");
        addProduct(1, longName, 15249.6, QStringLiteral("track_stock = 0"));
        f->open(size);
        auto* screen = new SelfOrderScreen(f->c(), 2, branchName);
        QSignalSpy loaded(screen, &SelfOrderScreen::loadFinished);
        auto pushed = f->navigator->push(screen);
        Q_UNUSED(pushed);
        QVERIFY(loaded.wait(30000));
        QCoreApplication::processEvents();
        QVERIFY(cutButWhole(screen->findChild<QLabel*>("kioskBranchName"), branchName));
        auto* exit = screen->findChild<QToolButton*>("kioskExitButton");
        QVERIFY(screen->rect().contains(QRect(exit->mapTo(screen, QPoint(0, 0)), exit->size())));
        QVERIFY(screen->width() <= size.width());

        const QModelIndex card = screen->grid()->model()->index(0);
        QCOMPARE(card.data(Qt::ToolTipRole).toString(), longName);
        QVERIFY(card.data(Qt::AccessibleTextRole).toString().startsWith(longName));
        screen->_addItemToList(screen->products().first());
        QCoreApplication::processEvents();
        const QModelIndex line = screen->sidebar()->model()->index(0);
        QCOMPARE(line.data(Qt::ToolTipRole).toString(), longName);
        QVERIFY(line.data(Qt::AccessibleTextRole).toString().startsWith(longName));
        QCOMPARE(screen->sidebar()->totalLabel()->text(), QStringLiteral("Rp 15.250"));
        KioskFixture::screenshot(f->window.get(), QStringLiteral("kiosk_long_branch_%1x%2").arg(size.width()).arg(size.height()));
    }

    void gridColumnsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        for (auto [w, c] : {std::pair{0, 2}, {599, 2}, {600, 3}, {899, 3}, {900, 4}, {1199, 4}, {1200, 5}, {2400, 5}})
            QTest::addRow("%d", w) << w << c;
    }
    void gridColumnsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(ProductGrid::columnsFor(width), columns);
    }

    // The window goes full screen and frameless on opening; the wide body splits 3:1 (1,280 wide
    // gives the grid 960 and 4 columns); below 800 the cart moves to a bar that only shows with
    // lines; leaving without a signed-in user needs no password and gives the window back.
    void windowModeLayoutAndExitWithoutUser()
    {
        addProduct(1, QStringLiteral("Nasi Goreng"), 25000, QStringLiteral("track_stock = 0"));
        SelfOrderScreen* screen = openScreen();
        QVERIFY(screen);
        QCOMPARE(f->windowMode->calls,
                 (QStringList{"immersive:on", "fullscreen:on", "titlebar:hidden"}));
        QVERIFY(screen->isWide());
        QVERIFY(screen->sidebar()->isVisible());
        QTRY_COMPARE(screen->grid()->width(), 960);
        QCOMPARE(screen->grid()->columnCount(), 4);
        QVERIFY(screen->exitButton()->width() >= 48 && screen->exitButton()->height() >= 48);
        QVERIFY(screen->sidebar()->checkoutButton()->height() >= 48);
        QVERIFY(!screen->sidebar()->checkoutButton()->isEnabled());
        QVERIFY(!screen->sidebar()->clearButton()->isVisible());
        KioskFixture::screenshot(f->window.get(), QStringLiteral("kiosk_screen_empty"));

        f->window->resize(799, 700);
        QTRY_VERIFY(!screen->isWide());
        QVERIFY(!screen->sidebar()->isVisible());
        QVERIFY(!screen->bottomBar()->isVisible());
        tapCard(screen, QStringLiteral("Nasi Goreng"));
        QTRY_VERIFY(screen->bottomBar()->isVisible());
        QCOMPARE(screen->bottomBar()->findChild<QLabel*>("kioskBarCount")->text(), QStringLiteral("1.0 items"));
        f->window->resize(800, 700);
        QTRY_VERIFY(screen->isWide());
        QVERIFY(!screen->bottomBar()->isVisible());

        setState(f->c(), currentUserProvider, std::optional<User>());
        screen->exitButton()->click();
        QTRY_COMPARE(f->navigator->depth(), 1);
        QCOMPARE(f->windowMode->calls, (QStringList{"immersive:on", "fullscreen:on", "titlebar:hidden", "immersive:off",
                                                    "fullscreen:off", "titlebar:normal"}));
    }

    // Sold out (tracked with stock 0) and serial products are refused with their messages; two
    // taps make one line of 2.0; an untracked product without a figure is sold.
    void addRules()
    {
        f->signIn();
        addProduct(1, QStringLiteral("Nasi Goreng"), 25000, QStringLiteral("track_stock = 0"));
        addProduct(2, QStringLiteral("Es Teh"), 5000, QStringLiteral("track_stock = 1, stock_quantity = 0"), std::nullopt, 2);
        addProduct(3, QStringLiteral("Power Bank"), 185000, QStringLiteral("track_stock = 0, has_serial_number = 1"));
        addProduct(4, QStringLiteral("Kopi"), 8000, QStringLiteral("track_stock = 1, stock_quantity = 5"), std::nullopt, 2);
        SelfOrderScreen* screen = openScreen();
        QVERIFY(screen);
        QCOMPARE(screen->grid()->model()->rowCount(), 4);

        tapCard(screen, QStringLiteral("Es Teh"));
        QCoreApplication::processEvents();
        QVERIFY(screen->cart().lines().isEmpty());
        QCOMPARE(f->snackText(), QString());  // the card itself ignores the tap
        QCoro::waitFor(screen->_addToCart(screen->grid()->model()->productAt(1)));
        QCOMPARE(f->snackText(), QStringLiteral("HABIS"));
        QVERIFY(screen->cart().lines().isEmpty());

        tapCard(screen, QStringLiteral("Power Bank"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("Silakan pesan di Kasir untuk item ini"));
        QVERIFY(screen->cart().lines().isEmpty());

        tapCard(screen, QStringLiteral("Nasi Goreng"));
        tapCard(screen, QStringLiteral("Kopi"));
        tapCard(screen, QStringLiteral("Nasi Goreng"));
        QTRY_COMPARE(screen->cart().lines().size(), 2);
        QTRY_COMPARE(screen->cart().lines().first().quantity(), 2.0);
        QCOMPARE(screen->cart().lines().first().product().name(), QStringLiteral("Nasi Goreng"));
        CartSidebar* side = screen->sidebar();
        QCOMPARE(side->model()->data(side->model()->index(0), KioskCartModel::QuantityTextRole).toString(), QStringLiteral("x2.0"));
        QCOMPARE(side->totalLabel()->text(), QStringLiteral("Rp 58.000"));
        QVERIFY(side->clearButton()->isVisible());
        QVERIFY(side->checkoutButton()->isEnabled());
        KioskFixture::screenshot(f->window.get(), QStringLiteral("kiosk_screen"));

        side->clearButton()->click();
        QVERIFY(screen->cart().lines().isEmpty());
        QVERIFY(side->isShowingEmpty());
        QVERIFY(!side->checkoutButton()->isEnabled());
    }

    // A unit chosen in the sheet makes its own line, priced by the unit.
    void unitsMakeTheirOwnLines()
    {
        addProduct(1, QStringLiteral("Air Mineral"), 4000, QStringLiteral("track_stock = 0"));
        SelfOrderScreen* screen = openScreen();
        QVERIFY(screen);
        const product::Product water = screen->grid()->model()->productAt(0);
        // Units that arrived after the menu was read.
        QVERIFY(f->cat.exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor, price) "
                            "VALUES (7, 1, 'Dus', 24, 90000)"));
        screen->_addItemToList(water);
        ProductUnit box;
        {
            const auto units = QCoro::waitFor(f->cat.products().getProductUnits(1));
            QVERIFY(units && units->size() == 1);
            box = units->first();
        }
        screen->_addItemToList(water, box);
        screen->_addItemToList(water, box);
        screen->_addItemToList(water, box);
        QCOMPARE(screen->cart().lines().size(), 2);
        const CartItem& boxes = screen->cart().lines().at(1);
        QCOMPARE(boxes.quantity(), 3.0);
        CartSidebar* side = screen->sidebar();
        const QModelIndex line = side->model()->index(1);
        QCOMPARE(line.data(KioskCartModel::UnitPriceTextRole).toString(), QStringLiteral("Rp 90.000"));
        QCOMPARE(line.data(KioskCartModel::UnitNameRole).toString(), QStringLiteral("Dus"));
        QCOMPARE(line.data(KioskCartModel::QuantityTextRole).toString(), QStringLiteral("x3.0"));
        QCOMPARE(screen->cart().total(), 4000.0 + 270000.0);

        // A tap now opens the unit sheet; dismissing it adds nothing.
        tapCard(screen, QStringLiteral("Air Mineral"));
        QWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = f->visible<QWidget>(QStringLiteral("modalBottomSheet"))));
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!f->visible<QWidget>(QStringLiteral("modalBottomSheet")));
        QCOMPARE(screen->cart().lines().size(), 2);
    }

    // Narrow: "View Cart" opens the cart in a bottom sheet that follows the cart; Clear empties it
    // there and the sheet stays open with Checkout disabled.
    void bottomSheetFollowsTheCart()
    {
        addProduct(1, QStringLiteral("Nasi Goreng"), 25000, QStringLiteral("track_stock = 0"));
        SelfOrderScreen* screen = openScreen(QSize(700, 700));
        QVERIFY(screen);
        QVERIFY(!screen->isWide());
        tapCard(screen, QStringLiteral("Nasi Goreng"));
        QTRY_VERIFY(screen->bottomBar()->isVisible());
        screen->bottomBar()->findChild<QPushButton*>("kioskViewCartButton")->click();
        CartBottomSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = f->visible<CartBottomSheet>()));
        QVERIFY(sheet->panel()->checkoutButton()->isEnabled());
        QCOMPARE(sheet->panel()->totalLabel()->text(), QStringLiteral("Rp 25.000"));
        KioskFixture::screenshot(f->window.get(), QStringLiteral("kiosk_cart_sheet"));
        screen->_addItemToList(screen->products().first());
        QCOMPARE(sheet->panel()->totalLabel()->text(), QStringLiteral("Rp 50.000"));
        sheet->panel()->clearButton()->click();
        QVERIFY(screen->cart().lines().isEmpty());
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->panel()->isShowingEmpty());
        QVERIFY(!sheet->panel()->checkoutButton()->isEnabled());
    }

    // Categories come first as "All Menu"; a chip filters; a product without a category shows only
    // under "All Menu".
    void categoryChipsFilter()
    {
        addProduct(1, QStringLiteral("Nasi Goreng"), 25000, QStringLiteral("track_stock = 0"), std::nullopt, 1);
        addProduct(2, QStringLiteral("Es Teh"), 5000, QStringLiteral("track_stock = 0"), std::nullopt, 2);
        addProduct(3, QStringLiteral("Tanpa Kategori"), 1000, QStringLiteral("track_stock = 0"), std::nullopt, 99);
        SelfOrderScreen* screen = openScreen();
        QVERIFY(screen);
        QCOMPARE(screen->categoryLabels(), (QStringList{"Semua Menu", "Makanan", "Minuman"}));
        QCOMPARE(screen->selectedCategory(), QStringLiteral("Semua Menu"));
        QCOMPARE(screen->grid()->model()->rowCount(), 3);
        QCOMPARE(screen->categoryChips().size(), 3);
        screen->categoryChips().at(2)->click();
        QCOMPARE(screen->grid()->model()->rowCount(), 1);
        QCOMPARE(screen->grid()->model()->productAt(0).name(), QStringLiteral("Es Teh"));
    }

    // A food court lists its tenants, preselects the first and loads its menu; switching keeps the
    // cart and the checkout still belongs to the screen's own branch.
    void foodCourtTenants()
    {
        f->signIn(kioskUser(QStringLiteral("food_court")));
        f->server().on("GET", "/api/branches",
                       StandInAnswer{200, QJsonArray{QJsonObject{{"id", 5}, {"store_id", 1}, {"name", "Bakso Pak Min"}},
                                                     QJsonObject{{"id", 6}, {"store_id", 1}, {"name", "Kopi Kita"}}}});
        addProduct(1, QStringLiteral("Bakso"), 20000, QStringLiteral("track_stock = 0"), 5);
        addProduct(2, QStringLiteral("Kopi Susu"), 18000, QStringLiteral("track_stock = 0"), 6);
        addProduct(3, QStringLiteral("Air Putih"), 3000, QStringLiteral("track_stock = 0"));
        SelfOrderScreen* screen = openScreen();
        QVERIFY(screen);
        QVERIFY(screen->isFoodCourt());
        QCOMPARE(screen->tenantChips().size(), 2);
        QCOMPARE(screen->selectedTenant()->id(), 5);
        QCOMPARE(screen->_activeBranchId(), 5);
        QCOMPARE(screen->grid()->model()->rowCount(), 2);  // the tenant's and the unbranched one
        tapCard(screen, QStringLiteral("Bakso"));
        QTRY_COMPARE(screen->cart().lines().size(), 1);

        QSignalSpy loaded(screen, &SelfOrderScreen::loadFinished);
        screen->tenantChips().at(1)->click();
        QVERIFY(loaded.wait(30000));
        QCOMPARE(screen->selectedTenant()->id(), 6);
        QStringList names;
        for (int row = 0; row < screen->grid()->model()->rowCount(); ++row)
            names << screen->grid()->model()->productAt(row).name();
        names.sort();
        QCOMPARE(names, (QStringList{"Air Putih", "Kopi Susu"}));
        QCOMPARE(screen->cart().lines().size(), 1);
        QCOMPARE(screen->branchId(), 2);
    }

    // 5,000 products: one model, the last card reached by scrolling and sold like any other.
    void fiveThousandProducts()
    {
        QVERIFY(f->cat.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                            "INSERT INTO products (id, store_id, name, sku, price, category_id, track_stock) "
                            "SELECT i, 1, 'Produk ' || i, 'S' || i, 1000 + i, 1, 0 FROM n"));
        SelfOrderScreen* screen = openScreen();
        QVERIFY(screen);
        QCOMPARE(screen->grid()->model()->rowCount(), 5000);
        KioskGridView* view = screen->grid()->view();
        const QModelIndex last = screen->grid()->model()->index(4999);
        // The cards are laid out in batches while the screen stays responsive.
        QTRY_VERIFY((view->scrollToBottom(), view->viewport()->rect().intersects(view->visualRect(last))));
        tapCard(screen, screen->grid()->model()->productAt(4999).name());
        QTRY_COMPARE(screen->cart().lines().size(), 1);
    }

    // The exit check: no account name on the public screen; the password goes to the back office
    // on a request of its own (no bearer token, the till's session untouched); each refusal
    // doubles the wait; an account with two-factor sign-in is asked for its code.
    void exitWithPassword()
    {
        f->signIn();
        SelfOrderScreen* screen = openScreen();
        QVERIFY(screen);
        int logins = 0;
        QList<StandInAnswer> answers{StandInAnswer::error(401, QStringLiteral("Invalid credentials")),
                                     StandInAnswer::error(401, QStringLiteral("Invalid credentials")),
                                     StandInAnswer::error(401, QStringLiteral("2FA code required")),
                                     StandInAnswer{200, QJsonObject{{"token", "fresh"}, {"refresh_token", "r2"}}}};
        f->server().on("POST", "/api/auth/login", [&](const RecordedRequest&) { return answers.at(std::min(logins++, 3)); });

        screen->exitButton()->click();
        KioskExitDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = f->visible<KioskExitDialog>()));
        QVERIFY(!dialog->findChild<QLabel*>("kioskExitMessage")->text().contains(QStringLiteral("pemilik")));
        KioskFixture::screenshot(dialog, QStringLiteral("kiosk_exit_dialog"));

        auto attempt = [&](int waitMs, const QString& expectedError) {
            const int before = logins;
            dialog->confirmButton()->click();
            QVERIFY(dialog->isVerifying());
            f->cat.clock->advance(waitMs - 1);
            QCoreApplication::processEvents();
            QCOMPARE(logins, before);
            QSignalSpy finished(dialog, &KioskExitDialog::checkFinished);
            f->cat.clock->advance(1);
            QVERIFY(finished.wait(30000));
            QCOMPARE(logins, before + 1);
            QCOMPARE(dialog->errorText(), expectedError);
        };
        dialog->passwordField()->setText(QStringLiteral("salah"));
        attempt(800, QStringLiteral("Kata Sandi Salah"));
        attempt(1600, QStringLiteral("Kata Sandi Salah"));
        QVERIFY(!dialog->codeField()->isVisible());
        dialog->passwordField()->setText(QStringLiteral("benar"));
        attempt(3200, QString());
        QVERIFY(dialog->codeField()->isVisible());
        const RecordedRequest first = f->server().requestsTo("POST", "/api/auth/login").first();
        QVERIFY(!first.hasHeader(QStringLiteral("Authorization")));
        QCOMPARE(first.jsonObject(), (QJsonObject{{"username", "pemilik"}, {"password", "salah"}}));

        dialog->codeField()->setText(QStringLiteral("123456"));
        dialog->confirmButton()->click();
        f->cat.clock->advance(3200);
        QTRY_COMPARE(f->navigator->depth(), 1);
        QCOMPARE(f->server().requestsTo("POST", "/api/auth/login").last().jsonObject().value("totp_code").toString(),
                 QStringLiteral("123456"));
        QCOMPARE(*f->c().read(authTokenProvider), QStringLiteral("tok"));
        QCOMPARE(f->windowMode->calls.mid(3), (QStringList{"immersive:off", "fullscreen:off", "titlebar:normal"}));
    }

    // A customer walks away: the empty cart of a restaurant with a service fee owes nothing; with
    // an order begun, a category chosen and the checkout open, the kiosk warns shortly before the
    // idle time is up and then starts over with the checkout closed and the cart empty. A touch
    // keeps the order; the time is a setting.
    void idleKioskStartsOverForTheNextCustomer()
    {
        addProduct(1, QStringLiteral("Nasi Goreng"), 25000, QStringLiteral("track_stock = 0"));
        addProduct(2, QStringLiteral("Es Teh"), 5000, QStringLiteral("track_stock = 0"), std::nullopt, 2);
        f->signIn(kioskUser(QStringLiteral("restaurant"), false, true,
                            Branch(BranchFields{.id = 2, .storeId = 1, .name = QStringLiteral("Resto"), .taxPb1 = 10,
                                                .isPb1Enabled = true, .serviceFee = 2000, .isServiceFeeEnabled = true})));
        SelfOrderScreen* screen = openScreen();
        QVERIFY(screen);
        QCOMPARE(screen->sidebar()->totalLabel()->text(), QStringLiteral("Rp 0"));
        QCOMPARE(screen->idleTimeoutMs(), 120000);

        tapCard(screen, QStringLiteral("Es Teh"));
        QTRY_COMPARE(screen->cart().lines().size(), 1);
        QCOMPARE(screen->sidebar()->totalLabel()->text(), QStringLiteral("Rp 7.500"));
        for (QPushButton* chip : screen->categoryChips())
            if (chip->text() == QStringLiteral("Minuman"))
                QTest::mouseClick(chip, Qt::LeftButton);
        QCOMPARE(screen->selectedCategory(), QStringLiteral("Minuman"));
        QTest::mouseClick(screen->sidebar()->checkoutButton(), Qt::LeftButton);
        CheckoutDialog* checkout = nullptr;
        QTRY_VERIFY((checkout = f->visible<CheckoutDialog>()));

        // A touch before the warning keeps everything and starts the wait again.
        f->cat.clock->advance(100000);
        QTest::mouseClick(checkout, Qt::LeftButton, {}, QPoint(5, 5));
        f->cat.clock->advance(104999);
        QVERIFY(!screen->idleWarning());
        f->cat.clock->advance(1);
        QTRY_VERIFY(screen->idleWarning());
        QVERIFY(screen->idleWarning()->findChild<QLabel*>(QStringLiteral("kioskIdleText"))->text().contains(QStringLiteral("15 detik")));
        QVERIFY(checkout->isVisible());
        QCOMPARE(screen->cart().lines().size(), 1);
        f->cat.clock->advance(15000);
        QTRY_VERIFY(!f->visible<CheckoutDialog>());
        QVERIFY(!screen->idleWarning());
        QVERIFY(screen->cart().lines().isEmpty());
        QCOMPARE(screen->selectedCategory(), QStringLiteral("Semua Menu"));
        QCOMPARE(screen->sidebar()->totalLabel()->text(), QStringLiteral("Rp 0"));
        QCOMPARE(f->navigator->depth(), 2);

        // Nothing to reset: no warning.
        f->cat.clock->advance(200000);
        QVERIFY(!screen->idleWarning());

        // The warning itself: a touch keeps the order.
        f->c().read(preferencesProvider)->setValue(QLatin1String(SelfOrderScreen::kKioskIdlePreference), 60);
        tapCard(screen, QStringLiteral("Nasi Goreng"));
        QTRY_COMPARE(screen->cart().lines().size(), 1);
        f->cat.clock->advance(45000);
        QTRY_VERIFY(screen->idleWarning());
        QTest::mouseClick(screen->idleWarning()->findChild<QPushButton*>(QStringLiteral("kioskIdleStay")), Qt::LeftButton);
        QVERIFY(!screen->idleWarning());
        f->cat.clock->advance(59000);
        QCOMPARE(screen->cart().lines().size(), 1);
        f->cat.clock->advance(1000);
        QTRY_VERIFY(screen->cart().lines().isEmpty());
    }

    // The window manager's close (Alt+F4) while the kiosk runs: refused, and the kiosk's own exit
    // check opens instead (once, however often it is asked); cancelled, the kiosk stays.
    void windowCloseGoesThroughTheExitCheck()
    {
        f->signIn();
        SelfOrderScreen* screen = openScreen();
        QVERIFY(screen);
        QVERIFY(!f->window->close());
        QVERIFY(f->window->isVisible());
        KioskExitDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = f->visible<KioskExitDialog>()));
        QVERIFY(!f->window->close());
        QCoreApplication::processEvents();
        int open = 0;
        for (KioskExitDialog* d : f->window->findChildren<KioskExitDialog*>())
            open += d->isVisible() ? 1 : 0;
        QCOMPARE(open, 1);
        dialog->cancelButton()->click();
        QTRY_VERIFY(!f->visible<KioskExitDialog>());
        QCOMPARE(f->navigator->depth(), 2);
        QVERIFY(f->window->isVisible());
        QCOMPARE(f->windowMode->calls.size(), 3);
    }

    // Enter in the password field does not submit; Cancel keeps the kiosk.
    void enterDoesNotSubmitAndCancelStays()
    {
        f->signIn();
        SelfOrderScreen* screen = openScreen();
        QVERIFY(screen);
        screen->exitButton()->click();
        KioskExitDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = f->visible<KioskExitDialog>()));
        dialog->passwordField()->setText(QStringLiteral("x"));
        QTest::keyClick(dialog->passwordField(), Qt::Key_Return);
        QVERIFY(!dialog->isVerifying());
        QVERIFY(dialog->isVisible());
        dialog->cancelButton()->click();
        QTRY_VERIFY(!f->visible<KioskExitDialog>());
        QCOMPARE(f->navigator->depth(), 2);
        QCOMPARE(f->windowMode->calls.size(), 3);
        QVERIFY(f->server().requestsTo("POST", "/api/auth/login").isEmpty());
    }
};

QTEST_MAIN(TestSelfOrderScreen)
#include "tst_self_order_screen.moc"
