// The selling screen: its layout by window width, the product grid, the barcode wedge (timing,
// scans that bypass filters, none lost), the add-to-cart flow with units, serial numbers and
// open prices, the catalogue refresh's report, and screenshots.

#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>

#include "selling_fixture.h"

#include "features/cart/data/cart_fees.h"
#include "features/cart/presentation/cart_line_dialogs.h"
#include "features/cart/presentation/cart_view.h"
#include "features/cart/presentation/cart_view_state.h"
#include "features/cart/presentation/cash_input_dialog.h"
#include "features/cart/presentation/selling/add_to_cart_flow.h"
#include "features/crm/providers/customer_providers.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/order/presentation/pending_orders_dialog.h"
#include "features/promotion/presentation/add_edit_promotion_screen.h"
#include "features/promotion/presentation/promotion_list_screen.h"
#include "features/promotion/presentation/promotion_selection_sheet.h"
#include "features/promotion/providers/applied_promotion_provider.h"
#include "features/promotion/providers/promotion_providers.h"
#include "features/cart/presentation/selling/barcode_wedge.h"
#include "features/cart/presentation/selling/pos_product_grid.h"
#include "features/cart/presentation/selling/selling_shortcuts.h"
#include "features/product/presentation/models/product_list_model.h"
#include "features/product/presentation/widgets/product_filters_widget.h"
#include "features/product/providers/product_filter_providers.h"
#include "features/order/data/order_repository.h"
#include "features/sync/data/sync_repository.h"

namespace {

// Collects the titles in the order findChildren meets the cards, so a test can compare the list
// with the order in which the sheet laid them out. Unit cards and serial cards share the
// "cardTitle" label name, so one helper serves both sheets. A null sheet gives an empty list,
// which then fails the comparison instead of crashing.
QStringList cardTitles(QWidget* sheet)
{
    QStringList out;
    if (!sheet)
        return out;
    for (QAbstractButton* card : sheet->findChildren<QAbstractButton*>())
        if (card->objectName() == QLatin1String("unitCard") || card->objectName() == QLatin1String("serialCard"))
            if (auto* title = card->findChild<QLabel*>(QStringLiteral("cardTitle")))
                out << title->text();
    return out;
}

// Looks the cards up by object name so that a test can press one by its position, in the same
// order as cardTitles gives the titles. A null sheet gives an empty list, so check the titles or
// the count before indexing into it.
QList<QAbstractButton*> cards(QWidget* sheet, const QString& name)
{
    QList<QAbstractButton*> out;
    if (sheet)
        for (QAbstractButton* card : sheet->findChildren<QAbstractButton*>(name))
            out << card;
    return out;
}

// Every card at least 64 high with its texts whole: the cards once lost their style and shrank
// to bare buttons that cut the unit names and prices.
bool cardsShowTheirTexts(const QList<QAbstractButton*>& shown)
{
    for (QAbstractButton* card : shown) {
        if (card->height() < 64)
            return false;
        // A label squeezed below its size hint draws its text cut, which the card's own height
        // does not reveal: a card 64 high passes the first check and can still hold three labels
        // sharing too little room.
        for (QLabel* text : card->findChildren<QLabel*>())
            if (text->height() < text->sizeHint().height())
                return false;
    }
    // An empty list counts as a failure. Otherwise a sheet that had not built its cards yet would
    // pass, because the loop has nothing to object to.
    return !shown.isEmpty();
}

} // namespace

class TestPosProductScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<SellingFixture> f;

    // The name is built as "Produk <id>", and the snack bar texts expected further down rely on
    // it: product 1 is "Produk 1" in "Menambahkan Produk 1 ke keranjang". The defaults give a
    // finished good in category 1 at 1000; other columns, such as stock tracking or serial flags,
    // are set afterwards through exec().
    bool product(qint64 id, const QString& sku, double price = 1000, const QString& type = QStringLiteral("finished_good"),
                 qint64 categoryId = 1)
    {
        return f->cat.addProduct(id, QStringLiteral("Produk %1").arg(id), sku, price, std::nullopt, categoryId, type);
    }
    // Runs SQL straight on the local database, for columns product() does not take and for rows no
    // screen action would leave there. Wrap it in QVERIFY, since a statement that fails is
    // reported through the returned value alone.
    bool exec(const QString& sql) { return f->cat.exec(sql); }

    // The cart offers cash alone, as the first payment row.
    static void payInCash(CartViewState* state)
    {
        // The fields of the view state are written directly, with no loading step in between, so
        // the change and the reset of the payment rows both have to be announced by hand
        // afterwards. The row starts with amount 0; the amount sent is worked out at the pay
        // press, 60000 for the Rp 60.000 sale in aPromotionSwitchedOffLeavesTheOpenCart.
        const PaymentMethod cash(1, 1, QStringLiteral("Cash"), QStringLiteral("cash"), true);
        state->paymentMethods = QList<PaymentMethod>{cash};
        order::OrderPaymentOptions o;
        o.paymentMethod = cash;
        state->payments = {order::OrderPayment(cash.id(), 0, o)};
        state->notifyChanged();
        emit state->paymentRowsReset();
    }
    // The cart offers a card alone (no cash dialog), as the first payment row.
    static void payByCard(CartViewState* state)
    {
        // Same steps as payInCash with a method of type "card". The pay press then leads straight
        // to the success dialog, which is what payAndClose waits for; with a cash row a
        // CashInputDialog would open first and that wait would time out.
        const PaymentMethod card(2, 1, QStringLiteral("Debit"), QStringLiteral("card"), true);
        state->paymentMethods = QList<PaymentMethod>{card};
        state->payments = {order::OrderPayment(card.id(), 0, {.paymentMethod = card})};
        state->notifyChanged();
        emit state->paymentRowsReset();
    }
    // Presses "Bayar" and closes the success dialog of the sale.
    void payAndClose()
    {
        // Expects at least one cart line and a payment row that opens no cash dialog, so call
        // payByCard first. Waiting for the cart to fall idle keeps a write still under way from
        // being left out of the sale.
        QTRY_VERIFY(!f->cart().isBusy());
        auto* pay = f->screen->cartView()->findChild<QPushButton*>(QStringLiteral("cartPayButton"));
        QTRY_VERIFY(pay->isVisible() && pay->isEnabled());
        pay->click();
        OrderSuccessDialog* success = nullptr;
        // The dialog is looked up again on each try because it appears only after the order has
        // been stored or sent. Visibility is part of the check, since finding a dialog in the
        // window does not prove that it is on show.
        QTRY_VERIFY((success = f->window->findChild<OrderSuccessDialog*>()) && success->isVisible());
        success->doneButton()->click();
        // A modal dialog still open would swallow the next scan or tap, so the helper returns once
        // none is active.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
private Q_SLOTS:
    // Runs before each data row as well as each plain test, so rows share no products, orders or
    // server answers. A test that needs another user signs in again before open(), as
    // layoutFollowsTheWindowWidth and batchSheetShowsExpiryAndQuantityLeft do.
    void init()
    {
        f = std::make_unique<SellingFixture>();
        QVERIFY(f->start());
        f->signIn();
    }
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    // ---- Layout

    void layoutFollowsTheWindowWidth_data()
    {
        // The edge lies between 900 and 901: a window of 900 is still narrow and shows the cart
        // button, one pixel more puts the cart beside the grid. The Pro-Retail row checks the
        // other split of the columns at the same 1280 width.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("proRetail");
        QTest::addColumn<bool>("wide");
        QTest::newRow("1280: grid and cart side by side") << 1280 << false << true;
        QTest::newRow("901: still wide") << 901 << false << true;
        QTest::newRow("900: narrow, cart button") << 900 << false << false;
        QTest::newRow("1280 Pro-Retail: cart wider") << 1280 << true << true;
    }
    void layoutFollowsTheWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, proRetail);
        QFETCH(bool, wide);
        // Replaces the user signed in by init(). It has to come before open(), so that the screen
        // is built for a user with or without Pro-Retail.
        f->signIn(sellingUser(QStringLiteral("cashier"), 2, proRetail));
        QVERIFY(product(1, "SKU1"));
        QVERIFY(f->open(QSize(width, 720)));
        // Confirms that the screen really got the asked width. A window held to a larger minimum
        // size would otherwise make the 900 row test some other width.
        QCOMPARE(f->screen->width(), width);
        QCOMPARE(f->screen->isWide(), wide);
        QCOMPARE(f->screen->cartColumn()->isVisible(), wide);
        QCOMPARE(f->screen->cartButton()->isVisible(), !wide);
        QCOMPARE(f->screen->scanningStatus()->isVisible(), proRetail);
        if (wide) {
            QVERIFY(f->screen->cartView());
            QVERIFY(f->screen->cartView()->isVisible());
            // The expected split is 3 to 2 in favour of the products, or 2 to 3 under Pro-Retail.
            // At 1280 that is about 768 to 512, a ratio of 1.5, or 512 to 768, a ratio of 0.67.
            // The tolerance of 0.05 leaves room for whole pixels and a few pixels of separator.
            const double products = f->screen->productColumn()->width();
            const double cart = f->screen->cartColumn()->width();
            QVERIFY2(std::abs(products / cart - (proRetail ? 2.0 / 3.0 : 1.5)) < 0.05,
                     qPrintable(QStringLiteral("%1 : %2").arg(products).arg(cart)));
        }
        // Tiles have a greatest width and a fixed shape, width over height 0.7, or 0.8 under
        // Pro-Retail. A Pro-Retail tile 150 wide is thus about 187 high: 150 / 187 = 0.802, within
        // the 0.01 allowed for rounding to whole pixels.
        const int maxTile = proRetail ? 150 : 220;
        QVERIFY(f->screen->grid()->tileSize().width() <= maxTile);
        const QSize tile = f->screen->grid()->tileSize();
        QVERIFY(std::abs(double(tile.width()) / tile.height() - (proRetail ? 0.8 : 0.7)) < 0.01);
    }

    void gridColumnsFollowTheRule_data()
    {
        // The expected counts follow the width divided by the greatest tile width plus 12, rounded
        // up. Normal tiles take 232: 464 / 232 is exactly 2, and 465 already starts a third
        // column. Pro-Retail tiles take 162: 640 / 162 = 3.95 gives 4, while 649 is one more than
        // 4 x 162 and gives 5.
        QTest::addColumn<int>("available");
        QTest::addColumn<bool>("proRetail");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << 100 << false << 1;
        QTest::newRow("exactly two") << 464 << false << 2;
        QTest::newRow("a pixel over") << 465 << false << 3;
        QTest::newRow("pro-retail") << 640 << true << 4;
        QTest::newRow("pro-retail, a pixel over four") << 649 << true << 5;
    }
    void gridColumnsFollowTheRule()
    {
        QFETCH(int, available);
        QFETCH(bool, proRetail);
        QFETCH(int, columns);
        QCOMPARE(PosProductGridView::columnsFor(available, proRetail), columns);
        const QSize tile = PosProductGridView::tileSizeFor(available, proRetail);
        // Tiles and the gaps between them must fit in the width, with one gap fewer than there are
        // columns. If the tile width were rounded up rather than down, the row could run a pixel
        // or more over and the last tile would no longer fit.
        QVERIFY(columns * tile.width() + (columns - 1) * PosProductGridView::kGap <= available);
    }

    // The badge counts lines, not quantities, and is hidden while the cart is empty.
    void narrowCartButtonBadgeCountsLines()
    {
        for (int i = 1; i <= 3; ++i)
            QVERIFY(product(i, QStringLiteral("SKU%1").arg(i)));
        // 900 is the widest narrow layout, so the cart button and its badge are on show rather
        // than the cart column.
        QVERIFY(f->open(QSize(900, 720)));
        QVERIFY(f->screen->cartButton()->isVisible());
        QVERIFY(!f->screen->cartBadge()->isVisible());
        for (int i = 1; i <= 3; ++i) {
            product::Product p({.id = i, .storeId = 1, .name = QStringLiteral("Produk %1").arg(i),
                                .sku = QStringLiteral("SKU%1").arg(i), .price = 1000});
            // Five pieces of each of three products make 15 pieces on 3 lines, so the "3" expected
            // below cannot be mistaken for a count of pieces. The awaits run one after another, so
            // each add is finished before the next begins.
            QVERIFY_OK(await(f->cart().addToCart(p, {.quantity = 5})));
        }
        QTRY_COMPARE(f->screen->cartBadge()->text(), QStringLiteral("3"));
        QVERIFY(f->screen->cartBadge()->isVisible());
        // The button opens a page holding the cart panel.
        f->screen->cartButton()->click();
        // The selling screen itself is depth 1; the page with the cart is pushed on top of it as
        // the second.
        QTRY_COMPARE(f->navigator->depth(), 2);
        QVERIFY(f->navigator->top()->findChild<CartView*>());
    }

    // ---- Grid

    // Only finished goods and open-price products, narrowed by the selected category.
    void gridShowsSellableProductsOfTheCategory()
    {
        // One product of each type, so the expected two rows are the finished good and the
        // open-price product. The open-price one sits alone in category 2, which makes the
        // filtered result differ from the unfiltered one in both size and content.
        QVERIFY(product(1, "A", 1000, "finished_good", 1));
        QVERIFY(product(2, "B", 0, "open_price", 2));
        QVERIFY(product(3, "C", 500, "raw_material", 1));
        QVERIFY(product(4, "D", 500, "semi_finished", 1));
        QVERIFY(product(5, "E", 500, "service", 1));
        QVERIFY(f->open());
        QCOMPARE(f->screen->body(), PosProductScreen::Body::Grid);
        QCOMPARE(f->screen->model()->rowCount(), 2);
        // The selection is set on the provider, the same state the filter widgets share, and the
        // grid follows it by itself. An empty optional, set further down, lifts the filter and
        // brings both rows back.
        setState(f->c(), selectedCategoryIdProvider, std::optional<qint64>(2));
        QTRY_COMPARE(f->screen->model()->rowCount(), 1);
        QCOMPARE(f->screen->model()->rowAt(0).id, 2);
        // Search is debounced on the app clock.
        setState(f->c(), selectedCategoryIdProvider, std::optional<qint64>());
        QTRY_COMPARE(f->screen->model()->rowCount(), 2);
        setState(f->c(), productSearchProvider, QStringLiteral("nothing like it"));
        // The grid still shows the old rows here: the query waits on the fixture's clock, which
        // has not moved. Checking for a pending query first proves that the empty state below
        // comes from the debounced search and not from something earlier.
        QVERIFY(f->screen->model()->isQueryPending());
        f->cat.clock->advance(PosProductScreen::kSearchDebounceMs);
        QTRY_COMPARE(f->screen->body(), PosProductScreen::Body::Empty);
    }

    // A tap on a tile adds its product; a sold-out tile does not react. A stock-tracked product
    // without a known stock still sells (the local catalogue has no stock figures).
    void tileTapAddsUnlessSoldOut()
    {
        QVERIFY(product(1, "A"));
        QVERIFY(product(2, "B"));
        // A stock of 0 means sold out, while NULL means the stock is not known and the product
        // still sells. Both rows track stock, so the quantity alone makes the difference.
        QVERIFY(exec("UPDATE products SET track_stock = 1, stock_quantity = 0 WHERE id = 2"));
        QVERIFY(exec("UPDATE products SET track_stock = 1, stock_quantity = NULL WHERE id = 1"));
        QVERIFY(f->open());
        auto* grid = f->screen->grid();
        QTRY_COMPARE(grid->model()->rowCount(), 2);
        const QModelIndex soldOut = grid->model()->index(1, 0);
        // Makes sure that row 1 really is the sold-out product before it is tapped. If the order
        // of the tiles changed, the test would stop here rather than tap the wrong tile and blame
        // the delegate.
        QVERIFY(PosProductTileDelegate::isSoldOut(soldOut));
        // The sold-out tile is tapped first and the good one after it. Had the first tap added
        // anything, the cart would hold two lines, or its first line would be product 2, and the
        // checks below would catch it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(soldOut).center());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
        QTRY_COMPARE(f->lines().size(), 1);
        QCOMPARE(f->lines()[0].product().id(), 1);
        QTRY_COMPARE(f->snackText(), QStringLiteral("Menambahkan Produk 1 ke keranjang"));
        QCOMPARE(f->snackKind(), SnackBarKind::Success);
        // Its scan is refused with the red bar.
        f->scan(QStringLiteral("B"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("HABIS"));
        QCOMPARE(f->snackKind(), SnackBarKind::Error);
        // The refused scan must leave the cart as it was: still the single line of product 1 from
        // the tap.
        QCOMPARE(f->lines().size(), 1);
    }

    // The tile shows the stock this till holds of its branch less its own sales that copy does
    // not include: the last one sold online is sold out, by tap and by scan. Once the back office
    // voids that sale (from this till, or elsewhere and seen in the history) it is for sale again.
    void aVoidedSaleGivesItsStockBackToTheTile_data()
    {
        QTest::addColumn<bool>("here");
        QTest::newRow("voided here") << true;
        QTest::newRow("voided elsewhere, seen in the history") << false;
    }
    void aVoidedSaleGivesItsStockBackToTheTile()
    {
        QFETCH(bool, here);
        QVERIFY(product(1, "STK1"));
        QVERIFY(exec("UPDATE products SET track_stock = 1 WHERE id = 1"));
        // Branch 2 holds exactly one piece of the product. With a single piece, one sale is enough
        // to turn the tile from for sale to sold out and one void enough to turn it back.
        f->cat.server->on("GET", "/api/sync",
                          StandInAnswer{200, jsonOf(R"({"inventory":[{"id":40,"branch_id":2,"product_id":1,"quantity":1}]})")});
        // Shared with the history handler, so the back office's answer for the same sale changes
        // from "paid" to "void" when the test flips it. The handler holds its own reference, which
        // keeps the flag alive for as long as the server may call it.
        auto voided = std::make_shared<bool>(false);
        f->cat.server->on("POST", "/api/orders", StandInAnswer{201, QJsonObject{{"transaction_id", "TRX-9"}}});
        f->cat.server->on("POST", "/api/orders/{id}/void", StandInAnswer{200, QJsonObject{{"message", "ok"}}});
        // The history names the sale by TRX-9, the same id the POST above hands out. That shared
        // id is what lets the till match the entry to its own stored order and take over the new
        // status.
        f->cat.server->on("GET", "/api/orders", [voided](const RecordedRequest&) {
            return StandInAnswer{200, QJsonArray{QJsonObject{{"transaction_id", "TRX-9"},
                                                             {"created_at", "2026-01-01T08:00:00Z"},
                                                             {"status", *voided ? "void" : "paid"},
                                                             {"total_amount", 1000},
                                                             {"sub_orders", QJsonArray{}}}}};
        });
        QVERIFY(f->open());
        // Fills the till's copy of the stock before anything is sold. The sale made later is then
        // newer than the copy and has to be subtracted from it.
        QVERIFY_OK(await(f->c().read(syncRepositoryProvider)->pullData(f->cat.clock->now().addSecs(-86400))));
        auto* grid = f->screen->grid();
        QTRY_COMPARE(grid->model()->rowCount(), 1);
        QVERIFY(!PosProductTileDelegate::isSoldOut(grid->model()->index(0, 0)));

        payByCard(f->screen->cartView()->state());
        f->scan(QStringLiteral("STK1"));
        QTRY_COMPARE(f->lines().size(), 1);
        payAndClose();
        // The order is stored as paid with the back office's id, so this is a sale sent online and
        // not one waiting to be uploaded. The tile has to count it all the same: 1 held less 1
        // sold leaves 0.
        QCOMPARE(f->cat.shell("SELECT status, server_transaction_id FROM orders"), QStringLiteral("paid|TRX-9"));
        QTRY_VERIFY(PosProductTileDelegate::isSoldOut(grid->model()->index(0, 0)));
        f->scan(QStringLiteral("STK1"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("HABIS"));
        // The sale emptied the cart, and the refused scan must not put a line in it.
        QCOMPARE(f->lines().size(), 0);

        *voided = true;
        // Two ways for the till to learn of the void: it sends the void itself, or it reads the
        // order history, where the sale now carries the status "void". Both must end with the
        // stored order marked void, which the next check reads from the database.
        std::shared_ptr<OrderRepository> orders = f->c().read(orderRepositoryProvider);
        if (here)
            QVERIFY_OK(await(orders->voidOrder(QStringLiteral("tok"), QStringLiteral("TRX-9"))));
        else
            QVERIFY_OK(await(orders->getOrders(QStringLiteral("tok"), std::nullopt, std::nullopt)));
        QCOMPARE(f->cat.shell("SELECT status FROM orders"), QStringLiteral("void"));
        // The stock copy itself was not pulled again. The piece returns because the voided order
        // no longer counts against it: 1 held less 0 sold.
        QTRY_VERIFY(!PosProductTileDelegate::isSoldOut(grid->model()->index(0, 0)));
        // Taps the tile as well as asking the delegate, so the test covers the add itself and not
        // just the way the tile is drawn.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
        QTRY_COMPARE(f->lines().size(), 1);
    }

    // ---- Barcode wedge

    void scannedCodeAddsTheProduct()
    {
        QVERIFY(product(1, "SKU1"));
        QVERIFY(f->open());
        QTest::keyClicks(f->screen, QStringLiteral("SKU1"));
        // The keys go to the screen and not to a field, and the wedge gathers them until Enter.
        // The buffer is empty again right after Enter, before the look-up has answered, so a
        // following scan starts clean.
        QCOMPARE(f->screen->wedge()->buffer(), QStringLiteral("SKU1"));
        QTest::keyClick(f->screen, Qt::Key_Return);
        QCOMPARE(f->screen->wedge()->buffer(), QString());
        QTRY_COMPARE(f->lines().size(), 1);
        QCOMPARE(f->lines()[0].product().sku(), QStringLiteral("SKU1"));
        // Focus must come back to the screen after an add; otherwise the next scan would land in
        // whatever widget was left with the focus.
        QTRY_COMPARE(f->window->focusWidget(), f->screen);
    }

    // Keys 600 ms apart never form a code; 499 ms apart they do.
    void keysFurtherApartThanTheBufferAreNoCode()
    {
        QVERIFY(product(1, "SKU1"));
        QVERIFY(f->open());
        for (const QChar c : QStringLiteral("SKU1")) {
            QTest::keyClicks(f->screen, QString(c));
            // At 600 ms the wedge has dropped the key, so the buffer is empty before the next
            // letter arrives. Enter then finds nothing to look up, and that is why neither a line
            // nor a red bar is expected.
            f->cat.clock->advance(600);
            QCOMPARE(f->screen->wedge()->buffer(), QString());
        }
        QTest::keyClick(f->screen, Qt::Key_Return);
        // Nothing is supposed to happen, so there is no change to wait for. A few rounds of the
        // event loop give a wrongly started look-up the chance to add its line or show its bar
        // before the checks.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(f->lines().size(), 0);
        QCOMPARE(f->snackText(), QString());

        // The limit applies to the gap between two keys and not to the whole code: four gaps of
        // 499 ms make almost 2 s in all, and the code still holds together, the last gap being the
        // one before Enter.
        for (const QChar c : QStringLiteral("SKU1")) {
            QTest::keyClicks(f->screen, QString(c));
            f->cat.clock->advance(499);
        }
        // Shift, arrows and function keys neither add nor restart the timer.
        QTest::keyClick(f->screen, Qt::Key_Shift);
        QTest::keyClick(f->screen, Qt::Key_Return);
        QTRY_COMPARE(f->lines().size(), 1);
    }

    void unknownCodeShowsTheRedBar()
    {
        // The catalogue is left empty on purpose, so the code cannot match a product.
        QVERIFY(f->open());
        f->scan(QStringLiteral("SKU1"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("Produk tidak ditemukan: SKU1"));
        QCOMPARE(f->snackKind(), SnackBarKind::Error);
        // Shown for 2 s.
        f->cat.clock->advance(1999);
        // The bar stands at 1999 ms and is gone at 2001 ms, which brackets the 2 s. The clock is
        // the fixture's, so the test does not really wait.
        QTRY_COMPARE(f->snackText(), QStringLiteral("Produk tidak ditemukan: SKU1"));
        f->cat.clock->advance(2);
        QTRY_COMPARE(f->snackText(), QString());
    }

    // Letters typed quickly into the search field and Enter are a scan as well, and stay typed;
    // at a scanner's speed the code leaves the field as it was.
    void typingInTheSearchFieldFeedsTheScanner()
    {
        QVERIFY(f->open());
        QLineEdit* search = f->screen->filters()->searchController();
        search->setFocus();
        // At 100 ms a key the letters are close enough to count as one code, yet slow enough to be
        // a person typing. So ABC is looked up as a scan and also stays in the field.
        f->typeKeys(QStringLiteral("ABC"), 100);
        QCOMPARE(search->text(), QStringLiteral("ABC"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("Produk tidak ditemukan: ABC"));
        // Gives the field a known text first. The letters of a fast scan pass through the focused
        // field, so the check that follows shows that DEF left "kopi" as it was, neither added to
        // nor replaced.
        search->setText(QStringLiteral("kopi"));
        f->scanAtSpeed(QStringLiteral("DEF"));
        QCOMPARE(search->text(), QStringLiteral("kopi"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("Produk tidak ditemukan: DEF"));
    }

    // Ten codes back to back, before any look-up has answered: every one lands.
    void tenScansBackToBackAreAllKept()
    {
        for (int i = 1; i <= 8; ++i)
            QVERIFY(product(i, QStringLiteral("SKU%1").arg(i)));
        QVERIFY(f->open());
        // No waiting between the scans: each one starts while earlier look-ups may still be open.
        // Eight different codes and SKU1 twice more make ten scans on eight lines.
        for (int i = 1; i <= 8; ++i)
            f->scan(QStringLiteral("SKU%1").arg(i));
        f->scan(QStringLiteral("SKU1"));
        f->scan(QStringLiteral("SKU1"));
        QTRY_COMPARE(f->lines().size(), 8);
        // The eighth line can appear before the two repeated scans of SKU1 have been added. The
        // quantities are therefore read once the cart is idle.
        QTRY_VERIFY(!f->cart().isBusy());
        double quantity = 0;
        for (const CartItem& line : f->lines())
            quantity += line.quantity();
        QCOMPARE(quantity, 10.0);
        // SKU1 was scanned once in the loop and twice after it, so its line holds 3 and the seven
        // others 1 each, 10 in all. It is the first line, as it was scanned first.
        QCOMPARE(f->lines()[0].quantity(), 3.0);
    }

    // A scanned product skips search, category and type filters.
    void scansBypassTheFilters()
    {
        // The product is hidden from the grid for three reasons at once: its name does not match
        // "zzz", its category is 7 and not 1, and a raw material is not shown for sale. The scan
        // has to get past all three.
        QVERIFY(product(1, "RAW1", 500, "raw_material", 7));
        setState(f->c(), productSearchProvider, QStringLiteral("zzz"));
        setState(f->c(), selectedCategoryIdProvider, std::optional<qint64>(1));
        QVERIFY(f->open());
        QCOMPARE(f->screen->model()->rowCount(), 0);
        f->scan(QStringLiteral("RAW1"));
        QTRY_COMPARE(f->lines().size(), 1);
        QCOMPARE(f->lines()[0].product().productType(), QStringLiteral("raw_material"));
    }

    // The grid holds only its first page; a scan finds any product of the catalogue, and a tile of
    // a later page, once the grid has scrolled to it, adds its own product.
    void productsBeyondTheFirstPageAreScannedAndTapped()
    {
        // Thirty products more than the first page, so the last ones are not loaded when the
        // screen opens. Were the page 100 rows long, the count would be 130 and the scan would ask
        // for P130.
        const int count = ProductListModel::kFirstPageSize + 30;
        // The price differs from product to product, 1000 plus the id. Comparing it later shows
        // that the scan brought the right row of the catalogue and not merely a line with the
        // right id.
        for (int i = 1; i <= count; ++i)
            QVERIFY(product(i, QStringLiteral("P%1").arg(i), 1000 + i));
        QVERIFY(f->open());
        auto* grid = f->screen->grid();
        QCOMPARE(f->screen->model()->rowCount(), ProductListModel::kFirstPageSize);
        f->scan(QStringLiteral("P%1").arg(count));
        QTRY_COMPARE(f->lines().size(), 1);
        QCOMPARE(f->lines()[0].product().id(), count);
        QCOMPARE(f->lines()[0].product().price(), 1000.0 + count);

        // Scrolling to the end makes the model load the rest. The wait on the row count is needed
        // because the next page arrives after the scroll has returned.
        grid->scrollToBottom();
        QTRY_COMPARE(f->screen->model()->rowCount(), count);
        // Rows count from 0, so row count - 2 is the product with id count - 1: with 130 products,
        // row 128 is product 129. It is not the product already scanned, so the tap opens a second
        // line instead of raising the first one's quantity.
        const QModelIndex late = grid->model()->index(count - 2, 0);
        // visualRect gives a place inside the viewport only for a tile scrolled into view, and the
        // click needs such a place.
        grid->scrollTo(late);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(late).center());
        QTRY_COMPARE(f->lines().size(), 2);
        QCOMPARE(f->lines()[1].product().id(), count - 1);
    }

    // Rows stored while the grid is open come in place; the empty state and the grid swap both ways.
    void storedProductsSwapTheEmptyStateAndTheGrid()
    {
        QVERIFY(f->open());
        QTRY_COMPARE(f->screen->body(), PosProductScreen::Body::Empty);
        // The row is written behind the screen's back, with no refresh call. The open grid has to
        // notice the change in the table, and the same holds for the delete further down.
        QVERIFY(product(7, "P7"));
        QTRY_COMPARE(f->screen->body(), PosProductScreen::Body::Grid);
        QCOMPARE(f->screen->model()->rowAt(0).id, 7);
        QVERIFY(exec("DELETE FROM products WHERE id = 7"));
        QTRY_COMPARE(f->screen->body(), PosProductScreen::Body::Empty);
    }

    // A new till's first pull writes the products, then fills the search index in jobs of its
    // own: a search typed in between finds nothing yet, and shows the product once the index
    // holds it, without another key or a refresh.
    void aSearchTypedDuringTheFirstPullShowsWhatThePullBrought()
    {
        QVERIFY(f->open());
        QTRY_COMPARE(f->screen->body(), PosProductScreen::Body::Empty);
        QJsonArray products;
        for (int i = 1; i <= 1500; ++i)
            products.append(QJsonObject{{"id", i}, {"store_id", 1}, {"name", QStringLiteral("Produk %1").arg(i)},
                                        {"sku", QStringLiteral("P-%1").arg(i)}, {"price", 1000}});
        f->cat.server->on("GET", "/api/sync", StandInAnswer{200, QJsonObject{{"products", products}}});
        SyncRepository& repo = *f->c().read(syncRepositoryProvider);
        // A slice of 500 cuts the 1500 products into several chunks, so there is a moment when the
        // products are stored and the index is still being filled. With the usual slice of 10000
        // they would fit in one.
        repo.setStagingSlice(500);
        bool typed = false;
        // Runs in the middle of the pull, and acts on the first chunk alone. It types a search and
        // moves the clock past the debounce, so the query really runs while the index lacks the
        // product. The empty state is therefore the right answer at that moment.
        repo.setIndexingHook([&](int chunk) {
            if (chunk != 0)
                return;
            typed = true;
            f->screen->filters()->searchController()->setText(QStringLiteral("produk 1499"));
            f->cat.clock->advance(PosProductScreen::kSearchDebounceMs);
            QTRY_VERIFY(!f->screen->model()->isQueryPending());
            QCOMPARE(f->screen->body(), PosProductScreen::Body::Empty);
        });
        // Takes the hook out and restores the slice of 10000 however the test ends, also when a
        // check returns early. The hook refers to local variables by reference and must not
        // outlive them.
        auto unhook = qScopeGuard([&] {
            repo.setIndexingHook({});
            repo.setStagingSlice(10000);
        });
        QVERIFY_OK(await(repo.pullData(f->cat.clock->now().addSecs(-86400))));
        // Proves that the hook ran. Without it, a pull that skipped the indexing step would leave
        // the search untyped, and the checks below would be judging something else.
        QVERIFY(typed);
        // No further key is pressed and no refresh asked for: the open query has to run again by
        // itself once the index has been filled. Of the 1500 names, "produk 1499" matches one.
        QTRY_COMPARE(f->screen->body(), PosProductScreen::Body::Grid);
        QCOMPARE(f->screen->model()->rowCount(), 1);
        QCOMPARE(f->screen->model()->rowAt(0).id, 1499);
    }

    // ---- Adding to the cart

    // Two units, listed by factor; the unit without a price shows the product price times its factor.
    void unitSheetListsUnitsByFactorAndAddsTheChosenOne()
    {
        QVERIFY(product(1, "SKU1", 3000));
        // Karton has the smaller id and is inserted first but has the larger factor, so seeing Pak
        // first proves the order by factor. Pak's price of 0 stands for no price of its own.
        QVERIFY(exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor, price) VALUES "
                     "(11, 1, 'Karton', 12, 30000), (12, 1, 'Pak', 6, 0)"));
        QVERIFY(f->open());
        f->scan(QStringLiteral("SKU1"));
        QWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = f->sheetContent(QStringLiteral("unitSelectionSheet"))));
        QCOMPARE(cardTitles(sheet), QStringList({QStringLiteral("Pak"), QStringLiteral("Karton")}));
        QStringList lines, prices;
        for (QAbstractButton* card : cards(sheet, QStringLiteral("unitCard"))) {
            lines << card->findChild<QLabel*>(QStringLiteral("cardLine"))->text();
            prices << card->findChild<QLabel*>(QStringLiteral("unitPrice"))->text();
        }
        QCOMPARE(lines, QStringList({QStringLiteral("Factor: 6.0"), QStringLiteral("Factor: 12.0")}));
        // Pak shows 3000 x 6 = 18.000, worked out from the product's price. Karton keeps its own
        // 30.000, although 12 times the product price would be 36.000.
        QCOMPARE(prices, QStringList({QStringLiteral("Rp 18.000"), QStringLiteral("Rp 30.000")}));
        // Retried because the cards get their final heights only after the sheet has been laid
        // out.
        QTRY_VERIFY(cardsShowTheirTexts(cards(sheet, QStringLiteral("unitCard"))));
        QCOMPARE(f->lines().size(), 0);  // the add waits for the choice
        // The second card is Karton, going by the order checked above.
        cards(sheet, QStringLiteral("unitCard"))[1]->click();
        QTRY_COMPARE(f->lines().size(), 1);
        QCOMPARE(f->lines()[0].selectedUnit()->unitName(), QStringLiteral("Karton"));
        QTRY_COMPARE(f->window->focusWidget(), f->screen);
    }

    // A product name longer than the sheet at a till's 800x600 is cut with "…" under the title,
    // whole in its tooltip, not at the sheet's edge.
    void aLongNameUnderTheSheetTitleIsCutWithAnEllipsis()
    {
        const QString name = QStringLiteral("Minuman Serbuk Kopi Susu Gula Aren Ekstra Kental Kemasan Hemat Isi Dua Puluh Empat Sachet");
        QVERIFY(product(1, "SKU1", 3000));
        // Renames the product in place, since product() builds the name itself. There is no WHERE
        // because the table holds this one row.
        QVERIFY(exec(QStringLiteral("UPDATE products SET name = '%1'").arg(name)));
        // The unit is there to make the scan open the selection sheet; without one the product
        // would have no unit to choose.
        QVERIFY(exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor, price) VALUES "
                     "(11, 1, 'Karton', 12, 30000)"));
        QVERIFY(f->open(QSize(800, 600)));
        f->scan(QStringLiteral("SKU1"));
        QWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = f->sheetContent(QStringLiteral("unitSelectionSheet"))));
        auto* sub = sheet->findChild<QLabel*>(QStringLiteral("sheetSubtitle"));
        QVERIFY(sub);
        // The name is cut to the label's width, which is known once the sheet has been laid out,
        // hence the retry. The two checks that follow need each other: the cut text fits its
        // label, and the label itself stays inside the sheet.
        QTRY_VERIFY(sub->text().endsWith(QChar(0x2026)));
        QVERIFY(sub->fontMetrics().horizontalAdvance(sub->text()) <= sub->width());
        QVERIFY(sub->geometry().right() <= sheet->width());
        QCOMPARE(sub->toolTip(), name);
    }

    // The look-up names the product's branch (else the user's, else 0); entries are listed; one
    // without quantity closes the sheet and adds nothing; a chosen serial becomes the line's.
    void serialProductAsksTheTrackingListAndAddsTheChosenEntry()
    {
        QVERIFY(product(1, "SER1", 2500000));
        QVERIFY(exec("UPDATE products SET has_serial_number = 1 WHERE id = 1"));
        // Three serials, the middle one with nothing left. The sheet must still list it, and
        // choosing it must add no line, which separates an entry that is shown from one that can
        // be sold.
        f->cat.server->on("GET", "/api/inventory/tracking",
                          StandInAnswer{200, jsonOf(R"([{"id":1,"serial_number":"SN-001","quantity":1},)"
                                                    R"({"id":2,"serial_number":"SN-002","quantity":0},)"
                                                    R"({"id":3,"serial_number":"SN-003","quantity":1}])")});
        QVERIFY(f->open());
        f->scan(QStringLiteral("SER1"));
        QWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = f->sheetContent(QStringLiteral("serialSelectionSheet"))));
        const auto requests = f->cat.server->requestsTo("GET", "/api/inventory/tracking");
        // One scan makes one request. A second one would mean that the list was asked for twice
        // for the same sheet.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].queryValue("branch_id"), QStringLiteral("2"));
        QCOMPARE(requests[0].queryValue("product_id"), QStringLiteral("1"));
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("sheetTitle"))->text(), QStringLiteral("Pilih Nomor Seri"));
        QCOMPARE(cardTitles(sheet), QStringList({"SN-001", "SN-002", "SN-003"}));
        // The progress dialog shown during the look-up has to be gone by the time the sheet is up,
        // or it would lie over the choice.
        QVERIFY(!f->screen->addToCartFlow()->progressDialog());

        cards(sheet, QStringLiteral("serialCard"))[1]->click();  // nothing left of it
        QTRY_VERIFY(!f->sheetContent(QStringLiteral("serialSelectionSheet")));
        // Gives a line wrongly added after the sheet has closed the time to show up, since there
        // is no event to wait for when nothing happens.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(f->lines().size(), 0);

        // The scan is repeated from the start, which also shows that the empty choice before it
        // left the flow ready for the next product.
        f->scan(QStringLiteral("SER1"));
        QTRY_VERIFY((sheet = f->sheetContent(QStringLiteral("serialSelectionSheet"))));
        cards(sheet, QStringLiteral("serialCard"))[2]->click();
        QTRY_COMPARE(f->lines().size(), 1);
        QCOMPARE(f->lines()[0].serialNumber(), std::optional<QString>(QStringLiteral("SN-003")));
        QTRY_COMPARE(f->snackText(), QStringLiteral("Menambahkan Produk 1 ke keranjang"));
    }

    // Offline, a serial this till sold (stored offline, or sold online before the line was cut,
    // which the till's copy of the serials predates) is gone from the picker, by scan and by tile,
    // and its own code scanned adds nothing; the serial left still sells.
    void aSerialSoldIsNotOfferedAgainOffline_data()
    {
        QTest::addColumn<bool>("soldOnline");
        QTest::newRow("sold offline") << false;
        QTest::newRow("sold online, then the line is cut") << true;
    }
    void aSerialSoldIsNotOfferedAgainOffline()
    {
        QFETCH(bool, soldOnline);
        QVERIFY(product(1, "SER1", 2500000));
        QVERIFY(exec("UPDATE products SET has_serial_number = 1 WHERE id = 1"));
        // One switch for both handlers: true makes the tracking list and the order post answer
        // 503, as if the connection were gone. It is shared by pointer so that the handlers see
        // the value at the time of the call and not at the time they were set up.
        auto down = std::make_shared<bool>(false);
        const auto unavailable = [] { return StandInAnswer::error(503, QStringLiteral("Service Unavailable")); };
        f->cat.server->on("GET", "/api/inventory/tracking", [down, unavailable](const RecordedRequest&) {
            return *down ? unavailable()
                         : StandInAnswer{200, jsonOf(R"([{"id":1,"serial_number":"SN-001","quantity":1},)"
                                                     R"({"id":2,"serial_number":"SN-002","quantity":1}])")};
        });
        f->cat.server->on("POST", "/api/orders", [down, unavailable](const RecordedRequest&) {
            return *down ? unavailable() : StandInAnswer{201, QJsonObject{{"transaction_id", "TRX-1"}}};
        });
        QVERIFY(f->open());
        payByCard(f->screen->cartView()->state());

        // Online the picker lists both (and the till keeps them); then the connection goes and
        // SN-001 is sold.
        f->scan(QStringLiteral("SER1"));
        QWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = f->sheetContent(QStringLiteral("serialSelectionSheet"))));
        // This online look-up matters for the rest of the test: it leaves the till a copy of both
        // serials, and that copy is what the picker has to go by later, when the server answers
        // 503.
        QCOMPARE(cardTitles(sheet), QStringList({"SN-001", "SN-002"}));
        *down = !soldOnline;
        cards(sheet, QStringLiteral("serialCard"))[0]->click();
        QTRY_COMPARE(f->lines().size(), 1);
        payAndClose();
        *down = true;
        // Confirms which case was really produced: stored and waiting for upload when the line was
        // down, or paid online. Both keep the serial with the order item, and that is how the till
        // knows later that SN-001 is sold.
        QCOMPARE(f->cat.shell("SELECT o.status, i.serial_number FROM orders o JOIN order_items i ON i.order_id = o.id"),
                 soldOnline ? QStringLiteral("paid|SN-001") : QStringLiteral("pending_sync|SN-001"));

        // The next customer: the tile offers SN-002 alone.
        auto* grid = f->screen->grid();
        QTRY_COMPARE(grid->model()->rowCount(), 1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
        QTRY_VERIFY((sheet = f->sheetContent(QStringLiteral("serialSelectionSheet"))));
        // The till's copy still lists both serials, as it is older than the sale. SN-001 must be
        // left out on the strength of the till's own order.
        QCOMPARE(cardTitles(sheet), QStringList({"SN-002"}));
        cards(sheet, QStringLiteral("serialCard"))[0]->click();
        QTRY_COMPARE(f->lines().size(), 1);
        QCOMPARE(f->lines()[0].serialNumber(), std::optional<QString>(QStringLiteral("SN-002")));
        // The scan below has to reach the screen, so the sheet must be closed first.
        QTRY_VERIFY(!QApplication::activeModalWidget());

        // The sold serial's own code is no way in either.
        f->scan(QStringLiteral("SN-001"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("Produk tidak ditemukan: SN-001"));
        QCOMPARE(f->lines().size(), 1);
        QCOMPARE(f->lines()[0].serialNumber(), std::optional<QString>(QStringLiteral("SN-002")));

        // Its line brought back into a cart (as a cart held before that sale is taken up again):
        // the pay press refuses it by name and sends nothing.
        product::Product ser1({.id = 1, .storeId = 1, .name = QStringLiteral("Produk 1"), .sku = QStringLiteral("SER1"),
                               .price = 2500000, .hasSerialNumber = true});
        // Goes straight to the cart and so past the picker and the scan, the two places that
        // already keep SN-001 out. What is left to stop it is the check at the pay press.
        QVERIFY_OK(await(f->cart().addToCart(ser1, {.serialNumber = QStringLiteral("SN-001")})));
        QTRY_VERIFY(!f->cart().isBusy());
        auto* pay = f->screen->cartView()->findChild<QPushButton*>(QStringLiteral("cartPayButton"));
        QTRY_VERIFY(pay->isVisible() && pay->isEnabled());
        // Counted before the press because the first sale has already tried to post its order. The
        // comparison afterwards is with this number and not with zero.
        const qsizetype posted = f->cat.server->requestsTo("POST", "/api/orders").size();
        pay->click();
        QTRY_COMPARE(f->snackText(), QStringLiteral("Nomor seri SN-001 (Produk 1) sudah terjual di kasir ini. "
                                                    "Hapus barisnya untuk melanjutkan."));
        // The refusal leaves the cart untouched, with SN-002 and the refused SN-001 both still on
        // it, so the cashier can remove the one line and carry on.
        QCOMPARE(f->lines().size(), 2);
        QCOMPARE(f->cat.server->requestsTo("POST", "/api/orders").size(), posted);
        QCOMPARE(f->cat.shell("SELECT count(*) FROM orders"), QStringLiteral("1"));
    }

    // One serial is one item of one line: the picker leaves out a serial already in the cart, a
    // serial product offers no unit of more than one item (its "Dus" of 10), and the pay press
    // refuses a cart whose serial stands for more than one item (a second line: a line with a
    // note does not take in the same serial again).
    void aSerialStandsForOneItemOfOneLine()
    {
        QVERIFY(product(1, "SER1", 2500000));
        QVERIFY(exec("UPDATE products SET has_serial_number = 1 WHERE id = 1"));
        // "Dus" stands for ten pieces and "Unit" for one. A serial names a single piece, so the
        // sheet must offer Unit and leave Dus out.
        QVERIFY(exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor, price) VALUES "
                     "(11, 1, 'Dus', 10, 25000000), (12, 1, 'Unit', 1, 2500000)"));
        f->cat.server->on("GET", "/api/inventory/tracking",
                          StandInAnswer{200, jsonOf(R"([{"id":1,"serial_number":"SN-001","quantity":1},)"
                                                    R"({"id":2,"serial_number":"SN-002","quantity":1}])")});
        QVERIFY(f->open());
        payByCard(f->screen->cartView()->state());
        f->scan(QStringLiteral("SER1"));
        QWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = f->sheetContent(QStringLiteral("unitSelectionSheet"))));
        QCOMPARE(cardTitles(sheet), QStringList({QStringLiteral("Unit")}));
        cards(sheet, QStringLiteral("unitCard"))[0]->click();
        QTRY_VERIFY((sheet = f->sheetContent(QStringLiteral("serialSelectionSheet"))));
        cards(sheet, QStringLiteral("serialCard"))[0]->click();
        QTRY_COMPARE(f->lines().size(), 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());

        f->scan(QStringLiteral("SER1"));
        QTRY_VERIFY((sheet = f->sheetContent(QStringLiteral("unitSelectionSheet"))));
        cards(sheet, QStringLiteral("unitCard"))[0]->click();
        QTRY_VERIFY((sheet = f->sheetContent(QStringLiteral("serialSelectionSheet"))));
        // The server still answers with both serials, as nothing has been sold yet. SN-001 is
        // missing because it is on a line of the open cart.
        QCOMPARE(cardTitles(sheet), QStringList({"SN-002"}));
        cards(sheet, QStringLiteral("serialCard"))[0]->click();
        QTRY_COMPARE(f->lines().size(), 2);
        QTRY_VERIFY(!QApplication::activeModalWidget());

        // SN-001 on a second line, past the picker.
        QVERIFY_OK(await(f->cart().updateNote(f->lines()[0], QStringLiteral("bungkus kado"))));
        product::Product ser1({.id = 1, .storeId = 1, .name = QStringLiteral("Produk 1"), .sku = QStringLiteral("SER1"),
                               .price = 2500000, .hasSerialNumber = true});
        QVERIFY_OK(await(f->cart().addToCart(ser1, {.serialNumber = QStringLiteral("SN-001")})));
        QTRY_VERIFY(!f->cart().isBusy());
        QCOMPARE(f->lines().size(), 3);
        auto* pay = f->screen->cartView()->findChild<QPushButton*>(QStringLiteral("cartPayButton"));
        QTRY_VERIFY(pay->isVisible() && pay->isEnabled());
        pay->click();
        QTRY_COMPARE(f->snackText(), QStringLiteral("Nomor seri SN-001 (Produk 1) dipakai untuk lebih dari satu barang "
                                                    "dalam penjualan ini. Sisakan pada satu baris berisi satu barang "
                                                    "untuk melanjutkan."));
        // The refusal comes before anything leaves the till or is written, so neither a request
        // nor a stored order may exist.
        QVERIFY(f->cat.server->requestsTo("POST", "/api/orders").isEmpty());
        QCOMPARE(f->cat.shell("SELECT count(*) FROM orders"), QStringLiteral("0"));
    }

    // A cart held with batch B-7 in it (5 on the till's last copy) is taken up after an offline
    // sale of one "Pak" (2 pieces) of that batch: the pay press holds the batch's lines, summed in
    // pieces, to the 3 left, online and offline. Without the till's copy of the batch, the back
    // office judges.
    void aBatchLineIsHeldToWhatIsLeftAtThePayPress_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<double>("pieces");  // the held line in pieces
        QTest::addColumn<double>("packs");   // a second held line of the batch, in "Pak" (0: none)
        QTest::addColumn<bool>("copyKept");
        QTest::addColumn<double>("received");  // pieces the back office took in after the till's copy
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("firstOnline");  // the Pak was sold online (the back office took it in)
        // The till's copy says 5 pieces and the Pak sold takes 2, so 3 are left. Four pieces are
        // refused here, and the next row sells exactly 3.
        QTest::newRow("offline, more than is left") << false << 4.0 << 0.0 << true << 0.0 << true << false;
        QTest::newRow("offline, exactly what is left") << false << 3.0 << 0.0 << true << 0.0 << false << false;
        QTest::newRow("online, more than is left") << true << 4.0 << 0.0 << true << 0.0 << true << false;
        QTest::newRow("online, exactly what is left") << true << 3.0 << 0.0 << true << 0.0 << false << false;
        // The back office now says 5 + 4 = 9 and does not yet know of the unsent Pak. Less its 2
        // pieces, 7 are left, so 4 may be sold.
        QTest::newRow("online, stock received since the copy") << true << 4.0 << 0.0 << true << 4.0 << false << false;
        // The same 4 pieces received, but the till is offline and cannot learn of them. It goes by
        // its own copy, 5 - 2 = 3, and refuses 4.
        QTest::newRow("offline, stock received unseen") << false << 4.0 << 0.0 << true << 4.0 << true << false;
        // Neither line alone is more than 3. Summed in pieces they are 2 + 1 x 2 = 4, so the sale
        // is refused; the next row has 1 + 1 x 2 = 3 and passes.
        QTest::newRow("two lines summed, more than is left") << false << 2.0 << 1.0 << true << 0.0 << true << false;
        QTest::newRow("two lines summed, exactly what is left") << true << 1.0 << 1.0 << true << 0.0 << false << false;
        // Nine pieces are more than the batch had, but with the copy deleted and no connection the
        // till has nothing to hold them against, so the sale goes through and is stored for
        // upload.
        QTest::newRow("no copy of the batch on the till") << false << 9.0 << 0.0 << false << 0.0 << false << false;
        // Sold online, then the line is cut: the till's copy predates that sale, which still counts.
        QTest::newRow("sold online, line cut, more than is left") << false << 4.0 << 0.0 << true << 0.0 << true << true;
        // The Pak was taken in by the back office, but the till's copy is older and still says 5.
        // The 2 pieces have to come off it here too, which leaves exactly the 3 on the held line.
        QTest::newRow("sold online, line cut, exactly what is left") << false << 3.0 << 0.0 << true << 0.0 << false << true;
        // Asked again, the back office's quantity holds the sale: it is not counted twice.
        QTest::newRow("sold online, asked again, exactly what is left") << true << 3.0 << 0.0 << true << 0.0 << false << true;
    }
    void aBatchLineIsHeldToWhatIsLeftAtThePayPress()
    {
        QFETCH(bool, online);
        QFETCH(double, pieces);
        QFETCH(double, packs);
        QFETCH(bool, copyKept);
        QFETCH(double, received);
        QFETCH(bool, refused);
        QFETCH(bool, firstOnline);
        QVERIFY(product(1, "BAT1"));
        QVERIFY(exec("UPDATE products SET has_batch_number = 1 WHERE id = 1"));
        // One Pak is 2 pieces. Lines in Pak and lines in pieces draw on the same batch, so
        // quantities have to be turned into pieces before they are compared with the stock.
        QVERIFY(exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor, price) VALUES "
                     "(11, 1, 'Pak', 2, 2000)"));
        auto down = std::make_shared<bool>(false);
        // The back office's stock of the batch. The tracking answer reads it, an accepted order
        // lowers it, and the test raises it for pieces received later, so the server's figures
        // stay consistent throughout the test.
        auto onHand = std::make_shared<double>(5);
        const auto unavailable = [] { return StandInAnswer::error(503, QStringLiteral("Service Unavailable")); };
        f->cat.server->on("GET", "/api/inventory/tracking", [down, onHand, unavailable](const RecordedRequest&) {
            return *down ? unavailable()
                         : StandInAnswer{200, QJsonArray{QJsonObject{{"id", 4}, {"batch_number", "B-7"}, {"quantity", *onHand}}}};
        });
        f->cat.server->on("POST", "/api/orders", [down, onHand, unavailable](const RecordedRequest& request) {
            if (*down)
                return unavailable();
            // The back office takes the pieces sold out of the batch.
            for (const QJsonValue& line : request.jsonObject().value("items").toArray())
                *onHand -= line.toObject().value("quantity").toDouble()
                           * (line.toObject().value("product_unit_id").toInteger() == 11 ? 2 : 1);
            return StandInAnswer{201, QJsonObject{{"transaction_id", "TRX-2"}}};
        });
        QVERIFY(f->open());
        CartView* view = f->screen->cartView();

        // The held cart.
        product::Product bat1({.id = 1, .storeId = 1, .name = QStringLiteral("Produk 1"), .sku = QStringLiteral("BAT1"),
                               .price = 1000, .hasBatchNumber = true});
        const ProductUnit pak(ProductUnit::Data{.id = 11, .productId = 1, .unitName = QStringLiteral("Pak"),
                                                .conversionFactor = 2, .price = 2000});
        // The batch is given directly, so no picker opens, and the quantity may be more than will
        // be left later. That is how a cart held earlier can ask for too much.
        QVERIFY_OK(await(f->cart().addToCart(bat1, {.quantity = pieces, .batchNumber = QStringLiteral("B-7")})));
        if (packs > 0)
            QVERIFY_OK(await(f->cart().addToCart(
                bat1, {.quantity = packs, .selectedUnit = pak, .batchNumber = QStringLiteral("B-7")})));
        QTRY_VERIFY(!f->cart().isBusy());
        view->findChild<QToolButton*>(QStringLiteral("cartHoldButton"))->click();
        HoldOrderDialog* hold = nullptr;
        QTRY_VERIFY((hold = f->window->findChild<HoldOrderDialog*>()) && hold->isVisible());
        hold->accept();
        // Holding empties the cart, which leaves it free for the next customer's sale.
        QTRY_VERIFY(f->lines().isEmpty());

        // The next customer takes one Pak of B-7, picked online; the connection goes as it is paid.
        f->scan(QStringLiteral("BAT1"));
        QWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = f->sheetContent(QStringLiteral("unitSelectionSheet"))));
        cards(sheet, QStringLiteral("unitCard"))[0]->click();
        QTRY_VERIFY((sheet = f->sheetContent(QStringLiteral("serialSelectionSheet"))));
        // The badge still shows the full 5: the pieces on the held cart are not sold, so they do
        // not lower what is offered to the next customer.
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("quantityBadge"))->text(), QStringLiteral("5.0 Left"));
        cards(sheet, QStringLiteral("serialCard"))[0]->click();
        QTRY_COMPARE(f->lines().size(), 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        *down = !firstOnline;
        payByCard(view->state());
        payAndClose();
        // The item is stored as 1.0 of unit 11 and not as 2 pieces. Whoever adds up the sold
        // pieces of the batch has to multiply by the unit's factor.
        QCOMPARE(f->cat.shell("SELECT o.status, i.batch_number, i.quantity, i.product_unit_id FROM orders o "
                              "JOIN order_items i ON i.order_id = o.id"),
                 firstOnline ? QStringLiteral("paid|B-7|1.0|11") : QStringLiteral("pending_sync|B-7|1.0|11"));
        // Removes the till's copy of the batch, for the row that has nothing local to compare
        // with. It comes after the Pak sale because the picker's look-up has just filled this
        // table.
        if (!copyKept)
            QVERIFY(exec("DELETE FROM serial_batch_tracking"));
        *down = !online;
        // The back office's own quantity does not yet count the unsent sale.
        *onHand += received;

        // The held cart taken up again and paid.
        QPushButton* resume = nullptr;
        QTRY_VERIFY((resume = view->findChild<QPushButton*>(QStringLiteral("cartResumeButton"))) && resume->isVisible());
        resume->click();
        PendingOrdersDialog* list = nullptr;
        QTRY_VERIFY((list = f->window->findChild<PendingOrdersDialog*>()) && list->isVisible());
        list->findChild<QPushButton*>(QStringLiteral("pendingOrderResume"))->click();
        // The held cart comes back with the lines it was held with: the one in pieces, and the one
        // in Pak if the row has it.
        QTRY_COMPARE(f->lines().size(), packs > 0 ? 2 : 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        payByCard(view->state());
        QTRY_VERIFY(!f->cart().isBusy());
        auto* pay = view->findChild<QPushButton*>(QStringLiteral("cartPayButton"));
        QTRY_VERIFY(pay->isVisible() && pay->isEnabled());
        // Taken after the first sale, whose own attempt to post is part of the count. The checks
        // below look at what this press adds to it.
        const qsizetype postedBefore = f->cat.server->requestsTo("POST", "/api/orders").size();
        pay->click();
        // A refusal leaves things as they were: no success dialog, the lines still in the cart, no
        // further request, and the Pak sale still the one stored order.
        if (refused) {
            QTRY_COMPARE(f->snackText(), QStringLiteral("Batch B-7 (Produk 1) tinggal 3 di kasir ini (termasuk penjualan "
                                                        "kasir ini). Kurangi jumlahnya di keranjang untuk melanjutkan."));
            QVERIFY(!f->window->findChild<OrderSuccessDialog*>());
            QCOMPARE(f->lines().size(), packs > 0 ? 2 : 1);
            QCOMPARE(f->cat.server->requestsTo("POST", "/api/orders").size(), postedBefore);
            QCOMPARE(f->cat.shell("SELECT count(*) FROM orders"), QStringLiteral("1"));
            return;
        }
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = f->window->findChild<OrderSuccessDialog*>()) && success->isVisible());
        if (online) {
            const auto posted = f->cat.server->requestsTo("POST", "/api/orders");
            // Exactly one more order is posted by this press, and its first item still names the
            // batch, so the batch number survived being held and taken up again.
            QCOMPARE(posted.size(), postedBefore + 1);
            QCOMPARE(posted.last().jsonObject().value("items").toArray().first().toObject().value("batch_number").toString(),
                     QStringLiteral("B-7"));
        } else {
            // Offline the sale is stored for upload. If the Pak was sold online, this is the one
            // waiting order; if not, the Pak sale waits beside it and there are two.
            QCOMPARE(f->cat.shell("SELECT count(*) FROM orders WHERE status = 'pending_sync'"), firstOnline ? QStringLiteral("1") : QStringLiteral("2"));
        }
        success->doneButton()->click();
    }

    void batchSheetShowsExpiryAndQuantityLeft()
    {
        QVERIFY(product(1, "BAT1"));
        QVERIFY(exec("UPDATE products SET has_batch_number = 1 WHERE id = 1"));
        f->cat.server->on("GET", "/api/inventory/tracking",
                          StandInAnswer{200, jsonOf(R"([{"id":4,"batch_number":"B-7","expiry_date":"2027-03-05T00:00:00Z",)"
                                                    R"("quantity":12}])")});
        // Signs in a cashier without a branch, and before open(), so that the look-up finds a
        // branch neither on the product nor on the user.
        f->signIn(sellingUser(QStringLiteral("cashier"), std::nullopt));
        QVERIFY(f->open());
        f->scan(QStringLiteral("BAT1"));
        QWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = f->sheetContent(QStringLiteral("serialSelectionSheet"))));
        // A branch-less product sold by a user without a branch is looked up with branch 0.
        QCOMPARE(f->cat.server->requestsTo("GET", "/api/inventory/tracking")[0].queryValue("branch_id"), QStringLiteral("0"));
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("sheetTitle"))->text(), QStringLiteral("Pilih Batch"));
        // The timestamp in the answer, 2027-03-05T00:00:00Z, is shown as a plain day without its
        // time.
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("cardLine"))->text(), QStringLiteral("Exp: 05 Mar 2027"));
        QTRY_VERIFY(cardsShowTheirTexts(cards(sheet, QStringLiteral("serialCard"))));
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("quantityBadge"))->text(), QStringLiteral("12.0 Left"));
        cards(sheet, QStringLiteral("serialCard"))[0]->click();
        QTRY_COMPARE(f->lines().size(), 1);
        QCOMPARE(f->lines()[0].batchNumber(), std::optional<QString>(QStringLiteral("B-7")));
    }

    void trackingFailuresAreShownAndAddNothing_data()
    {
        // The answer column holds either the JSON body to send or the word "error", which the test
        // turns into a 500.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty list") << "[]" << "Tidak ada nomor seri/batch yang tersedia untuk produk ini";
        // This message goes on with the cause in brackets, which is why the test compares the
        // beginning of the text and not the whole of it.
        QTest::newRow("server down, nothing cached") << "error" << "Offline: No cached serials found (";
    }
    void trackingFailuresAreShownAndAddNothing()
    {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QVERIFY(product(1, "SER1"));
        QVERIFY(exec("UPDATE products SET has_serial_number = 1 WHERE id = 1"));
        if (answer == QLatin1String("error"))
            f->cat.server->on("GET", "/api/inventory/tracking", StandInAnswer::error(500, "boom"));
        else
            f->cat.server->on("GET", "/api/inventory/tracking", StandInAnswer{200, jsonOf(answer.toUtf8().constData())});
        QVERIFY(f->open());
        f->scan(QStringLiteral("SER1"));
        QTRY_VERIFY(f->snackText().startsWith(message));
        // Shown as information and not in the red of an error. In both cases the progress dialog
        // must also be closed, the cart left empty and the focus returned, so the next scan works.
        QCOMPARE(f->snackKind(), SnackBarKind::Info);
        QVERIFY(!f->screen->addToCartFlow()->progressDialog());
        QCOMPARE(f->lines().size(), 0);
        QTRY_COMPARE(f->window->focusWidget(), f->screen);
    }

    // "10000" typed shows 10.000 and adds a line at 10,000; 0 keeps the dialog open.
    void openPriceTypedAddsALineAtThatPrice()
    {
        QVERIFY(product(1, "OPEN1", 0, "open_price"));
        QVERIFY(exec("UPDATE products SET has_serial_number = 1 WHERE id = 1"));  // never asked for
        QVERIFY(f->open());
        f->scan(QStringLiteral("OPEN1"));
        QDialog* dialog = nullptr;
        // The dialog is a child of the screen and not a sheet of the window, so it is looked up
        // there.
        QTRY_VERIFY((dialog = f->screen->findChild<QDialog*>(QStringLiteral("openPriceDialog"))));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Produk 1"));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("openPriceField"));
        auto* add = dialog->findChild<QPushButton*>(QStringLiteral("openPriceAdd"));
        // A price of 0 is refused: pressing the add button leaves the dialog open for another try.
        // The field is cleared afterwards so that the 0 does not end up in front of the next
        // number.
        QTest::keyClicks(field, QStringLiteral("0"));
        add->click();
        QVERIFY(dialog->isVisible());
        field->clear();
        QTest::keyClicks(field, QStringLiteral("10000"));
        // The grouping dots come while typing, so the field's text has to be read back as an
        // amount and not as a decimal number: "10.000" means ten thousand.
        QCOMPARE(field->text(), QStringLiteral("10.000"));
        QCOMPARE(f->lines().size(), 0);
        add->click();
        QTRY_COMPARE(f->lines().size(), 1);
        // The typed price is kept on the line as an override, as the catalogue price of this
        // product is 0.
        QCOMPARE(f->lines()[0].overridePrice(), std::optional<double>(10000));
        QCOMPARE(f->lines()[0].total(), 10000.0);
        // The product is flagged as having serials, yet no list was asked for: for an open-price
        // product the price dialog takes the place of the tracking look-up.
        QVERIFY(f->cat.server->requestsTo("GET", "/api/inventory/tracking").isEmpty());
        QTRY_COMPARE(f->window->focusWidget(), f->screen);
    }

    void openPriceReadsAsEveryAmount_data()
    {
        // A price of 0 in the table means that the text gives no usable price. The dot groups
        // thousands and the comma starts the decimals, so "Rp 1.500,50" reads as 1500.5. A leading
        // minus is refused rather than dropped, otherwise "-5.000" would turn into a price of
        // 5000.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("price");  // 0: refused
        QTest::newRow("grouped") << "10.000" << 10000.0;
        QTest::newRow("minus first, refused") << "-5.000" << 0.0;
        QTest::newRow("decimal comma") << "Rp 1.500,50" << 1500.5;
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
    }
    void openPriceReadsAsEveryAmount()
    {
        QFETCH(QString, text);
        QFETCH(double, price);
        const std::optional<double> read = OpenPriceDialog::priceOf(text);
        // A refused text comes back as an empty optional, which value_or turns into the table's 0.
        QCOMPARE(read.value_or(0), price);
    }

    // ---- Refresh

    // The refresh says what happened: the server's failure is reported, not "Succeeded".
    void refreshReportsWhatHappened()
    {
        QVERIFY(f->open());
        // Set after open(), so the screen is up and running before the failure that the refresh is
        // to report.
        f->cat.server->on("GET", "/api/products", StandInAnswer::error(500, "Database unavailable"));
        const VoidResult failed = await(f->screen->refreshCatalogue());
        // The failure has to reach the caller through the result as well as the cashier through
        // the status text and the red bar, which also carries the server's own words.
        QVERIFY(!failed);
        QCOMPARE(f->screen->refreshStatus()->text(), QStringLiteral("Gagal"));
        QVERIFY2(f->snackText().contains(QStringLiteral("Database unavailable")), qPrintable(f->snackText()));
        QCOMPARE(f->snackKind(), SnackBarKind::Error);

        // Takes the place of the failing answer on the same route, so the second refresh also
        // shows that a failed one does not stand in the way of the next.
        f->cat.server->on("GET", "/api/products",
                          StandInAnswer{200, jsonOf(R"([{"id":40,"store_id":1,"name":"Kopi","sku":"K1","price":15000,)"
                                                    R"("category_id":1,"product_type":"finished_good"}])")});
        const VoidResult done = await(f->screen->refreshCatalogue());
        QVERIFY_OK(done);
        QCOMPARE(f->screen->refreshStatus()->text(), QStringLiteral("Berhasil"));
        // The new product reaches the grid by way of the local catalogue, which may take a moment
        // after the refresh has returned, hence the retry.
        QTRY_COMPARE(f->screen->model()->rowCount(), 1);
        QCOMPARE(f->screen->model()->rowAt(0).name, QStringLiteral("Kopi"));
    }

    // ---- Keyboard

    // The shortcuts name their keys; the search key moves the focus to the search field.
    void shortcutsAreNamedAndSearchFocusesTheField()
    {
        QVERIFY(f->open());
        SellingShortcuts& s = f->screen->shortcuts();
        QCOMPARE(s.pay()->toolTip(), QStringLiteral("Bayar (F12)"));
        QCOMPARE(s.hold()->toolTip(), QStringLiteral("Tahan (F8)"));
        QCOMPARE(s.clearCart()->toolTip(), QStringLiteral("Kosongkan Keranjang (F7)"));
        QVERIFY(f->screen->filters()->searchController()->toolTip().contains(QStringLiteral("F3")));
        // Watches the action itself, so the test shows that the key was answered once without
        // needing a whole sale.
        QSignalSpy pay(s.pay(), &QAction::triggered);
        // Pay answers once the cart holds something to pay for.
        QTest::keyClick(f->screen, Qt::Key_F12);
        // On an empty cart the key does nothing. The same press after the add counts once, so the
        // difference lies in the cart and not in the key.
        QCOMPARE(pay.size(), 0);
        product::Product p({.id = 1, .storeId = 1, .name = QStringLiteral("Produk 1"),
                            .sku = QStringLiteral("SKU1"), .price = 1000});
        QVERIFY_OK(await(f->cart().addToCart(p, {.quantity = 1})));
        // The action is enabled when the cart's change reaches it, a little after the add has
        // finished. Pressing F12 sooner could go unanswered.
        QTRY_VERIFY(s.pay()->isEnabled());
        QTest::keyClick(f->screen, Qt::Key_F12);
        QCOMPARE(pay.size(), 1);
        QTest::keyClick(f->screen, Qt::Key_F3);
        QTRY_VERIFY(f->screen->filters()->searchController()->hasFocus());
        // Neither F12 nor F3 may leave anything in the wedge's buffer, or the next scan would
        // begin with stray characters.
        QCOMPARE(f->screen->wedge()->buffer(), QString());
    }

    // ---- Money on the selling screen

    // A serial line is one item: its "+" cannot be pressed into a second unit and its quantity
    // opens no dialog.
    void plusOnASerialLineChangesNothing()
    {
        QVERIFY(product(1, "SER1", 2500000));
        QVERIFY(f->open());
        // The serial flag is set on the product handed to the cart and not on the stored row, so
        // the line's behaviour under test comes from what the cart was given.
        product::Product p({.id = 1, .storeId = 1, .name = QStringLiteral("Produk 1"), .sku = QStringLiteral("SER1"),
                            .price = 2500000, .hasSerialNumber = true});
        QVERIFY_OK(await(f->cart().addToCart(p, {.serialNumber = QStringLiteral("SN-001")})));
        CartView* view = f->screen->cartView();
        QToolButton* plus = nullptr;
        QTRY_VERIFY((plus = view->findChild<QToolButton*>(QStringLiteral("cartLinePlus"))));
        QVERIFY(!plus->isEnabled());
        // A real click on the disabled button, to show that it does nothing and not merely that it
        // looks greyed out.
        QTest::mouseClick(plus, Qt::LeftButton);
        // Goes past the button and asks the cart directly for 2. The call reports success, yet the
        // line stays at 1, so the rule is kept in the cart itself and not just in its view.
        QVERIFY_OK(await(f->cart().updateQuantity(f->lines().first(), 2)));
        QCOMPARE(f->lines().size(), 1);
        QCOMPARE(f->lines().first().quantity(), 1.0);
        // The quantity of this line must not be a push button, since a button there is what would
        // open the quantity dialog.
        QVERIFY(!qobject_cast<QPushButton*>(view->findChild<QWidget*>(QStringLiteral("cartLineQuantity"))));
    }

    // Deposit and cash on Rp 15.250: the deposit is held to the rounded Rp 15.200, the cash row
    // is 0 (never -50) and no change is handed out.
    void depositAndCashOnARoundedSale()
    {
        QVERIFY(product(1, "P1", 15250));
        QVERIFY(f->open());
        f->cat.server->on("POST", "/api/orders",
                          StandInAnswer{201, QJsonObject{{"transaction_id", "TRX-7"}, {"status", "paid"}}});
        QVERIFY_OK(await(f->cart().addToCart(product::Product({.id = 1, .storeId = 1, .name = QStringLiteral("Produk 1"),
                                                               .sku = QStringLiteral("P1"), .price = 15250}))));
        CartView* view = f->screen->cartView();
        CartViewState* state = view->state();
        payInCash(state);
        // The customer's deposit of 50.000 is more than the sale, so what limits the amount taken
        // from it is the total and not the balance.
        setState(f->c(), selectedCustomerProvider,
                 std::optional<Customer>(Customer({.id = 5, .name = QStringLiteral("Budi"), .balance = 50000})));
        QTRY_VERIFY(view->findChild<QPushButton*>(QStringLiteral("cartBalanceToggle"))->isVisible());
        view->toggleBalance();
        // The deposit covers the rounded total: 15.250 goes down to 15.200. Typing 15250 by hand a
        // few lines below is brought back to the same 15.200.
        QCOMPARE(state->balanceAmount, 15200.0);
        QCOMPARE(view->balanceField()->text(), QStringLiteral("15.200"));
        view->balanceField()->clear();
        QTest::keyClicks(view->balanceField(), QStringLiteral("15250"));
        QCOMPARE(state->balanceAmount, 15200.0);
        QTRY_COMPARE(view->findChild<QLabel*>(QStringLiteral("cartGrandTotal"))->text(), QStringLiteral("Total: Rp 15.200"));

        view->findChild<QPushButton*>(QStringLiteral("cartPayButton"))->click();
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = f->window->findChild<OrderSuccessDialog*>()));
        const QJsonObject body = f->cat.server->requestsTo("POST", "/api/orders").value(0).jsonObject();
        QCOMPARE(body.value("balance_amount").toDouble(), 15200.0);
        // The rounding is sent as its own figure, 15200 - 15250 = -50. The cash row is what the
        // deposit leaves of the rounded total, 15200 - 15200 = 0; worked out against a deposit of
        // 15250 it would have come to -50.
        QCOMPARE(body.value("rounding_adjustment").toDouble(), -50.0);
        const QJsonObject paid = body.value("payments").toArray().first().toObject();
        QCOMPARE(paid.value("amount").toDouble(), 0.0);
        QVERIFY(paid.value("change").toDouble() >= 0);
        // The receipt carries the id given by the back office. Compare
        // emptyAcceptedAnswerEndsTheSaleOnce, where no id comes back.
        QCOMPARE(success->receiptRecord().transactionId(), QStringLiteral("TRX-7"));
        success->doneButton()->click();
    }

    // The back office takes the sale but answers an empty 201: the sale ends as made, once.
    void emptyAcceptedAnswerEndsTheSaleOnce()
    {
        QVERIFY(product(1, "P1", 20000));
        QVERIFY(f->open());
        // Status 201 with no body at all, so there is no transaction id to read. The sale has been
        // taken all the same and must not be treated as failed, or it would be sent a second time.
        f->cat.server->on("POST", "/api/orders", StandInAnswer::raw(201, QByteArray()));
        QVERIFY_OK(await(f->cart().addToCart(product::Product({.id = 1, .storeId = 1, .name = QStringLiteral("Produk 1"),
                                                               .sku = QStringLiteral("P1"), .price = 20000}))));
        CartView* view = f->screen->cartView();
        const PaymentMethod card(2, 1, QStringLiteral("Debit"), QStringLiteral("card"), true);
        order::OrderPaymentOptions o;
        o.paymentMethod = card;
        view->state()->paymentMethods = QList<PaymentMethod>{card};
        view->state()->payments = {order::OrderPayment(card.id(), 0, o)};
        view->state()->notifyChanged();
        QTRY_VERIFY(view->findChild<QPushButton*>(QStringLiteral("cartPayButton"))->isVisible());
        view->findChild<QPushButton*>(QStringLiteral("cartPayButton"))->click();
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = f->window->findChild<OrderSuccessDialog*>()));
        QTRY_VERIFY(f->lines().isEmpty());
        // Paid and marked as synced: the mark keeps the order out of the upload of waiting sales.
        QCOMPARE(f->cat.shell("SELECT status, synced_at IS NOT NULL FROM orders"), QStringLiteral("paid|1"));
        const QString localId = f->cat.shell("SELECT id FROM orders");
        // With no id from the back office, the receipt falls back on the order's local id.
        QCOMPARE(success->receiptRecord().transactionId(), localId);
        success->doneButton()->click();
        QTRY_VERIFY(!f->window->findChild<OrderSuccessDialog*>() || !f->window->findChild<OrderSuccessDialog*>()->isVisible());
        // One request and one stored order after the dialog has been closed: the empty answer led
        // neither to a second send nor to a second record.
        QCOMPARE(f->cat.server->requestsTo("POST", "/api/orders").size(), 1);
        QCOMPARE(f->cat.shell("SELECT count(*) FROM orders"), QStringLiteral("1"));
    }

    // A whole cash sale by keys alone, twice on the same till: scans, F12, the cash typed and
    // Enter, Enter on the receipt dialog; the second sale starts from the keyboard again.
    void twoCashSalesByKeysAlone()
    {
        QVERIFY(product(1, "SKU1", 4500));
        QVERIFY(product(2, "SKU2", 4337));
        QVERIFY(f->open());
        f->cat.server->on("POST", "/api/orders",
                          StandInAnswer{201, QJsonObject{{"transaction_id", "TRX-7"}, {"status", "paid"}}});
        CartViewState* state = f->screen->cartView()->state();
        // Set once, before the loop. The second sale has to find the cash row still usable after
        // the first, without the test setting it again.
        payInCash(state);
        for (int sale = 1; sale <= 2; ++sale) {
            f->scanAtSpeed(QStringLiteral("SKU1"));
            f->scanAtSpeed(QStringLiteral("SKU2"));
            f->scanAtSpeed(QStringLiteral("SKU1"));
            // SKU1 is scanned twice and SKU2 once, so there are two lines and three pieces. The
            // third scan may still be under way when the second line appears, hence the wait for
            // an idle cart that follows.
            QTRY_COMPARE(f->lines().size(), 2);
            QTRY_VERIFY(!f->cart().isBusy());
            QTest::keyClick(f->keyTarget(), Qt::Key_F12);
            CashInputDialog* cashDialog = nullptr;
            QTRY_VERIFY((cashDialog = f->window->findChild<CashInputDialog*>()) && cashDialog->isVisible());
            // Twice 4500 and once 4337 make 13.337, and cash rounds that down to 13.300. The
            // change checked below follows from it: 20000 - 13300 = 6700.
            QCOMPARE(cashDialog->findChild<QLabel*>(QStringLiteral("amountDueValue"))->text(), QStringLiteral("Rp 13.300"));
            // The cash field must have the focus by itself, as the test uses no mouse. The keys go
            // to whatever widget holds the focus, so typing sooner could send them elsewhere.
            QTRY_COMPARE(f->keyTarget(), cashDialog->findChild<QLineEdit*>(QStringLiteral("cashReceivedField")));
            f->typeByHand(QStringLiteral("20000"));
            OrderSuccessDialog* success = nullptr;
            QTRY_VERIFY((success = f->window->findChild<OrderSuccessDialog*>()) && success->isVisible());
            // The count of posted orders equals the number of the sale, so each round adds exactly
            // one.
            QTRY_COMPARE(f->cat.server->requestsTo("POST", "/api/orders").size(), sale);
            const QJsonObject paid = f->cat.server->requestsTo("POST", "/api/orders")
                                         .value(sale - 1).jsonObject().value("payments").toArray().first().toObject();
            QCOMPARE(paid.value("cash_received").toDouble(), 20000.0);
            QCOMPARE(paid.value("change").toDouble(), 6700.0);
            QTest::keyClick(f->keyTarget(), Qt::Key_Return);
            QTRY_VERIFY(!success->isVisible() || !f->window->findChild<OrderSuccessDialog*>());
            QTRY_VERIFY(f->lines().isEmpty());
            // The next round begins with a scan, which a dialog still open would swallow.
            QTRY_VERIFY(!QApplication::activeModalWidget());
        }
        QCOMPARE(f->cat.shell("SELECT count(*) FROM orders"), QStringLiteral("2"));
    }

    // ---- Screenshots

    // The cashier applies code HEMAT15; the owner switches the promotion off in "Promosi" at the
    // same till. The open cart drops it with a word to the cashier, and the sale is paid and
    // stored without its discount.
    void aPromotionSwitchedOffLeavesTheOpenCart()
    {
        QVERIFY(product(1, "P1", 60000));
        QVERIFY(f->open());
        // The one record of the promotion on the back office side. The handlers refer to it by
        // reference, so what the PUT changes is what later reads return. The minimum of 50000 is
        // met by the 60000 sale.
        QJsonObject hemat{{"id", 5}, {"store_id", 1}, {"name", "Hemat 15 Ribu"}, {"type", "fixed_amount"},
                          {"value", 15000}, {"min_subtotal", 50000}, {"code", "HEMAT15"},
                          {"start_date", "2020-01-01"}, {"end_date", "2099-12-31"}};
        StandInServer& server = *f->cat.server;
        server.on("GET", "/api/promotions", [&](const RecordedRequest&) { return StandInAnswer{200, QJsonArray{hemat}}; });
        server.on("GET", "/api/promotions/active", [&](const RecordedRequest&) { return StandInAnswer{200, QJsonArray{hemat}}; });
        server.on("GET", "/api/promotions/validate-code", [&](const RecordedRequest&) { return StandInAnswer{200, hemat}; });
        // Lays the fields sent by the editor over the record and keeps the others, so switching
        // the promotion off does not lose its code or dates.
        server.on("PUT", "/api/promotions/{id}", [&](const RecordedRequest& request) {
            const QJsonObject body = request.jsonObject();
            for (auto it = body.begin(); it != body.end(); ++it)
                hemat.insert(it.key(), it.value());
            return StandInAnswer{200, hemat};
        });
        server.on("POST", "/api/orders", StandInAnswer{201, QJsonObject{{"transaction_id", "TRX-9"}, {"status", "paid"}}});
        // The screen is already open and may have read the promotions before these handlers were
        // in place, so they are read again.
        f->c().invalidate(promotionsProvider);
        QVERIFY_OK(await(f->cart().addToCart(product::Product({.id = 1, .storeId = 1, .name = QStringLiteral("Produk 1"),
                                                               .sku = QStringLiteral("P1"), .price = 60000}))));
        CartView* view = f->screen->cartView();

        // The cashier: the promotion box, the code, "Terapkan".
        QTRY_VERIFY(view->findChild<QToolButton*>(QStringLiteral("cartPromoOpen"))->isVisible());
        view->findChild<QToolButton*>(QStringLiteral("cartPromoOpen"))->click();
        PromotionSelectionSheetView* sheet = nullptr;
        // The sheet takes the code once its own list has been loaded, so the test waits for that
        // as well as for the sheet itself.
        QTRY_VERIFY((sheet = f->window->findChild<PromotionSelectionSheetView*>()) && !sheet->isLoading());
        sheet->findChild<QLineEdit*>(QStringLiteral("promoCodeField"))->setText(QStringLiteral("HEMAT15"));
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("promoCodeApply")), Qt::LeftButton);
        QTRY_COMPARE(view->findChild<QLabel*>(QStringLiteral("cartPromoName"))->text(), QStringLiteral("Hemat 15 Ribu"));
        QTRY_COMPARE(f->c().read(cartFeesProvider).promotionDiscount, 15000.0);

        // The owner: "Promosi", the card, "Aktif" off, save.
        auto* list = new PromotionListScreen(f->c());
        // Pushed on the same navigator, over the selling screen. The open cart stays alive
        // underneath, which is the situation under test.
        auto pushed = f->navigator->push(list);
        Q_UNUSED(pushed);
        QWidget* card = nullptr;
        QTRY_VERIFY((card = list->findChild<QWidget*>(QStringLiteral("promotionCard"))) && card->isVisible());
        QTest::mouseClick(card, Qt::LeftButton);
        AddEditPromotionScreen* editor = nullptr;
        QTRY_VERIFY((editor = qobject_cast<AddEditPromotionScreen*>(f->navigator->top())));
        auto* active = editor->findChild<QCheckBox*>(QStringLiteral("promoActive"));
        // Checked first because the click toggles the box: had it started off, the click would
        // switch the promotion on.
        QVERIFY(active->isChecked());
        active->click();
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("promoSaveButton")), Qt::LeftButton);
        // The editor closes itself after a successful save and the list is on top again, so the
        // PUT counted next has been answered.
        QTRY_COMPARE(f->navigator->top(), static_cast<QWidget*>(list));
        QCOMPARE(server.requestsTo("PUT", "/api/promotions/{id}").size(), 1);
        // Nobody touches the cart here. Saving the promotion is what makes the cart look at the
        // one it has applied and let it go, with a message for the cashier.
        QTRY_VERIFY(!f->c().read(appliedPromotionProvider));
        QTRY_COMPARE(f->snackText(), QStringLiteral("Promo \"Hemat 15 Ribu\" tidak berlaku lagi (dinonaktifkan, berakhir, "
                                                "atau dihapus) dan dilepas dari keranjang."));
        f->navigator->pop();
        QTRY_COMPARE(f->navigator->top(), static_cast<QWidget*>(f->screen));

        // Back at the till: no discount shown, none charged, none stored.
        QCOMPARE(f->c().read(cartFeesProvider).promotionDiscount, 0.0);
        QVERIFY(view->findChild<QLabel*>(QStringLiteral("cartPromoName"))->text() != QStringLiteral("Hemat 15 Ribu"));
        payInCash(view->state());
        view->findChild<QPushButton*>(QStringLiteral("cartPayButton"))->click();
        CashInputDialog* cash = nullptr;
        QTRY_VERIFY((cash = f->window->findChild<CashInputDialog*>()) && cash->isVisible());
        // The full 60000 and not 45000: the amount due is worked out without the dropped discount.
        QCOMPARE(cash->amountDue(), 60000.0);
        cash->cashField()->setText(QStringLiteral("60.000"));
        cash->confirmButton()->click();
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = f->window->findChild<OrderSuccessDialog*>()));
        QVERIFY(!success->findChild<QLabel*>(QStringLiteral("promoDiscountValue")));
        const QJsonObject body = server.requestsTo("POST", "/api/orders").value(0).jsonObject();
        // No trace of the promotion in what is sent: no id, no discount and the full amount on the
        // payment. A leftover id would count as a use of a promotion that gave nothing.
        QVERIFY(body.value("promotion_id").isNull());
        QCOMPARE(body.value("promotion_discount").toDouble(), 0.0);
        QCOMPARE(body.value("payments").toArray().first().toObject().value("amount").toDouble(), 60000.0);
        success->doneButton()->click();
    }

    // Code HEMAT15 (3 uses) applied through the code field, then the pay press asks once more:
    // what the back office counts (its answer, or the till's copy out of reach) plus this till's
    // sales not yet uploaded. A code used up or ended meanwhile leaves the cart with a word and
    // nothing is sent or stored; one still good goes with the sale.
    void aPromoCodeIsCheckedAgainAtThePayPress_data()
    {
        // The limit is 3 uses. The first row is refused because the back office alone already
        // counts 3. In the second it counts 2 and would agree, but a sale waiting on this till
        // makes 3. In the third 1 + 1 = 2, so one use is left.
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("serverCount");
        QTest::addColumn<int>("unsentUses");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("onlineUses");  // this till's sales the back office took after the copy was read
        const QString usedUp = QStringLiteral("Invalid or expired promo code");
        QTest::newRow("online, used up on other tills") << true << 3 << 0 << false << usedUp << 0;
        QTest::newRow("online, the last use in an unsent sale") << true << 2 << 1 << false << usedUp << 0;
        QTest::newRow("online, one use left") << true << 1 << 1 << false << QString() << 0;
        // Offline the till's own copy takes the place of the back office's answer: 2 counted there
        // and 1 unsent make 3. The row with 1 and 1 makes 2 and goes through.
        QTest::newRow("offline, the last use in an unsent sale") << false << 2 << 1 << false << usedUp << 0;
        QTest::newRow("offline, ended meanwhile") << false << 0 << 0 << true << QStringLiteral("Promo code is expired") << 0;
        QTest::newRow("offline, one use left") << false << 1 << 1 << false << QString() << 0;
        // The sale was taken by the back office after the till had read its copy, so the copy's 2
        // does not hold it. Added, it makes 3 and the code is used up.
        QTest::newRow("offline, the last use sold online before the line was cut") << false << 2 << 0 << false << usedUp << 1;
        // The back office's answer holds that sale (its count 2): not counted twice.
        QTest::newRow("online, a use sold online counted once") << true << 2 << 0 << false << QString() << 1;
    }
    void aPromoCodeIsCheckedAgainAtThePayPress()
    {
        QFETCH(bool, online);
        QFETCH(int, serverCount);
        QFETCH(int, unsentUses);
        QFETCH(bool, ended);
        QFETCH(QString, refusal);
        QFETCH(int, onlineUses);
        QVERIFY(product(1, "P1", 60000));
        QVERIFY(f->open());
        // The promotion ends on the fixture's today, so it is good when the code is entered, and
        // moving the clock past midnight is enough to end it.
        const QDate today = f->cat.clock->now().date();
        auto hemat = std::make_shared<QJsonObject>(QJsonObject{
            {"id", 5}, {"store_id", 1}, {"name", "Hemat 15 Ribu"}, {"type", "fixed_amount"}, {"value", 15000},
            {"min_subtotal", 50000}, {"code", "HEMAT15"}, {"usage_limit", 3}, {"usage_count", 0},
            {"start_date", "2020-01-01"}, {"end_date", today.toString(Qt::ISODate)}});
        auto down = std::make_shared<bool>(false);
        const auto unavailable = [] { return StandInAnswer::error(503, QStringLiteral("Service Unavailable")); };
        StandInServer& server = *f->cat.server;
        for (const char* path : {"/api/promotions", "/api/promotions/active"})
            server.on("GET", path, [hemat, down, unavailable](const RecordedRequest&) {
                return *down ? unavailable() : StandInAnswer{200, QJsonArray{*hemat}};
            });
        server.on("GET", "/api/promotions/validate-code", [hemat, down, unavailable](const RecordedRequest&) {
            if (*down)
                return unavailable();
            // The back office judges by its own count alone and knows nothing of sales still
            // waiting on this till. With a count of 2 it accepts the code, so refusing it because
            // of an unsent sale is up to the till.
            if (hemat->value("usage_count").toInt() >= hemat->value("usage_limit").toInt())
                return StandInAnswer::error(400, QStringLiteral("Promo code usage limit reached"));
            return StandInAnswer{200, *hemat};
        });
        server.on("POST", "/api/orders", [down, unavailable](const RecordedRequest&) {
            return *down ? unavailable() : StandInAnswer{201, QJsonObject{{"transaction_id", "TRX-9"}, {"status", "paid"}}};
        });
        f->c().invalidate(promotionsProvider);
        QVERIFY_OK(await(f->cart().addToCart(product::Product({.id = 1, .storeId = 1, .name = QStringLiteral("Produk 1"),
                                                               .sku = QStringLiteral("P1"), .price = 60000}))));
        CartView* view = f->screen->cartView();
        payByCard(view->state());

        // The cashier applies the code while it is good.
        QTRY_VERIFY(view->findChild<QToolButton*>(QStringLiteral("cartPromoOpen"))->isVisible());
        view->findChild<QToolButton*>(QStringLiteral("cartPromoOpen"))->click();
        PromotionSelectionSheetView* sheet = nullptr;
        QTRY_VERIFY((sheet = f->window->findChild<PromotionSelectionSheetView*>()) && !sheet->isLoading());
        sheet->findChild<QLineEdit*>(QStringLiteral("promoCodeField"))->setText(QStringLiteral("HEMAT15"));
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("promoCodeApply")), Qt::LeftButton);
        // The code goes in while the count is still 0, so this step succeeds in each row. What
        // differs comes afterwards.
        QTRY_COMPARE(f->c().read(cartFeesProvider).promotionDiscount, 15000.0);

        // Meanwhile: other tills use it (the till's copy learns it at its next read), this till
        // keeps sales that used it, the connection goes, the day ends.
        hemat->insert("usage_count", serverCount);
        // The provider already holds a value from before, so having one proves nothing. Counting
        // the requests shows that a new read really took place before the test goes on.
        const qsizetype listReads = server.requestsTo("GET", "/api/promotions").size();
        f->c().invalidate(promotionsProvider);
        QTRY_VERIFY(server.requestsTo("GET", "/api/promotions").size() > listReads
                    && f->c().read(promotionsProvider).hasValue());
        // The till's stored copy now has the new count. The offline rows depend on it, as the
        // connection is cut right after.
        QCOMPARE(f->cat.shell("SELECT usage_count FROM promotions"), QString::number(serverCount));
        // Earlier sales of this till with the promotion, still waiting for upload. They carry no
        // promotion_discount, which a check further down uses to tell them from the sale made
        // here.
        for (int i = 0; i < unsentUses; ++i)
            QVERIFY(exec("INSERT INTO orders (branch_id, total_amount, status, promotion_id) VALUES (2, 45000, 'pending_sync', 5)"));
        // Sales already taken in by the back office. The mark, one higher than the highest on the
        // promotions copy, places them after that copy, so they are not part of its count.
        for (int i = 0; i < onlineUses; ++i)
            QVERIFY(exec("INSERT INTO orders (branch_id, total_amount, status, promotion_id, synced_at, booked_mark) "
                         "VALUES (2, 45000, 'paid', 5, 1, (SELECT max(copy_mark) + 1 FROM promotions))"));
        *down = !online;
        if (ended)
            f->cat.clock->setNow(QDateTime(today.addDays(1), QTime(0, 0, 1)));
        // The promotion is still on the cart although the code may be used up or ended by now. Its
        // removal, where expected, is therefore the work of the pay press.
        QVERIFY(f->c().read(appliedPromotionProvider));

        const int checksBefore = server.requestsTo("GET", "/api/promotions/validate-code").size();
        if (refusal.isEmpty()) {
            payAndClose();
            if (online) {
                const QJsonObject body = server.requestsTo("POST", "/api/orders").value(0).jsonObject();
                QCOMPARE(body.value("promotion_id").toInteger(), 5);
                QCOMPARE(body.value("promotion_discount").toDouble(), 15000.0);
            } else {
                // The filter on the discount leaves out the orders inserted above, so this counts
                // the sale just made and no other.
                QCOMPARE(f->cat.shell("SELECT count(*) FROM orders WHERE status = 'pending_sync' AND promotion_discount = 15000"),
                         QStringLiteral("1"));
            }
        } else {
            auto* pay = view->findChild<QPushButton*>(QStringLiteral("cartPayButton"));
            QTRY_VERIFY(pay->isVisible() && pay->isEnabled());
            pay->click();
            QTRY_COMPARE(f->snackText(), QStringLiteral("Kode promo HEMAT15 tidak dapat dipakai lagi (%1) dan dilepas dari "
                                                        "keranjang. Belum ada yang dikirim; periksa total lalu bayar lagi.")
                                             .arg(refusal));
            QVERIFY(!f->c().read(appliedPromotionProvider));
            QTRY_COMPARE(f->c().read(cartFeesProvider).promotionDiscount, 0.0);
            // The promotion goes but the line stays, so the cashier can look at the new total and
            // pay again.
            QCOMPARE(f->lines().size(), 1);
            QVERIFY(!f->window->findChild<OrderSuccessDialog*>());
            // The database holds the orders the test inserted itself and nothing more, and the
            // server has seen no order at all.
            QCOMPARE(f->cat.shell("SELECT count(*) FROM orders"), QString::number(unsentUses + onlineUses));
            QCOMPARE(server.requestsTo("POST", "/api/orders").size(), 0);
        }
        // Each pay press asks the back office about the code exactly once. That holds offline too:
        // the request is tried, answered with 503, and the till then goes by its copy.
        QCOMPARE(server.requestsTo("GET", "/api/promotions/validate-code").size(), checksBefore + 1);
    }

    void screenshots_data()
    {
        // One wide and one narrow layout. The row's name also becomes the name of the picture.
        QTest::addColumn<QSize>("size");
        QTest::newRow("selling-1280x720") << QSize(1280, 720);
        QTest::newRow("selling-800x600") << QSize(800, 600);
    }
    void screenshots()
    {
        QFETCH(QSize, size);
        const char* names[] = {"Kopi Susu Gula Aren", "Teh Tarik", "Roti Bakar Coklat Keju", "Air Mineral 600 ml",
                               "Nasi Goreng Spesial", "Mie Ayam", "Es Jeruk", "Pisang Goreng"};
        // Prices run from 13.500 to 45.000 in steps of 4.500, so the tiles show different amounts.
        for (int i = 0; i < 8; ++i)
            QVERIFY(f->cat.addProduct(i + 1, QString::fromUtf8(names[i]), QStringLiteral("P%1").arg(i + 1),
                                      (i + 3) * 4500.0));
        QVERIFY(f->cat.addProduct(9, QStringLiteral("Jasa Servis"), QStringLiteral("P9"), 0, std::nullopt, 1,
                                  QStringLiteral("open_price")));
        // Product 6, "Mie Ayam", is sold out, so the picture shows that tile beside the normal
        // ones and the open-price one added above.
        QVERIFY(exec("UPDATE products SET track_stock = 1, stock_quantity = 0 WHERE id = 6"));
        QVERIFY(f->open(size));
        f->scan(QStringLiteral("P1"));
        f->scan(QStringLiteral("P2"));
        f->scan(QStringLiteral("P2"));
        f->scan(QStringLiteral("P4"));
        // Four scans make three lines, as P2 is scanned twice.
        QTRY_COMPARE(f->lines().size(), 3);
        QTRY_VERIFY(!f->cart().isBusy());
        // In the narrow layout the cart shows as the button's badge, which is updated a little
        // after the lines. Without the wait the picture could be taken with an old count.
        if (!f->screen->isWide())
            QTRY_COMPARE(f->screen->cartBadge()->text(), QStringLiteral("3"));
        QCoreApplication::processEvents();
        SellingFixture::screenshot(f->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

// Supplies main() with a QApplication, which the widgets need. The generated moc file is included
// below it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestPosProductScreen)
#include "tst_pos_product_screen.moc"
