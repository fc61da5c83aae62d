// The shared stock elements and the product picker: the picker over a local catalogue (type and
// category filters, products without stock keeping never offered, latest query wins, no token
// asks nothing), its row texts, and the flow guide's four steps.

#include <QAbstractButton>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "features/inventory/presentation/inventory_ui_utils.h"
#include "features/inventory/presentation/widgets/inventory_flow_guide.h"
#include "features/inventory/presentation/widgets/product_picker.h"
#include "support/sync_test_fixture.h"

class TestInventoryElements : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;
    // Parent of the cards, pickers and dialogs. It must go before the fixture stops, because the
    // pickers below it were built on the fixture's container.
    std::unique_ptr<QWidget> window;

    // Saves a picture only when QUORVEL_TEST_OUTPUT names a folder; in a plain run it returns at
    // once. Pending events are handled before the grab, so that layout changes still in the queue
    // are in the picture.
    void screenshot(QWidget* w, const QString& name)
    {
        const QString dir = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QCoreApplication::processEvents();
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // The names in model order, so comparing with a list checks the order too. The model fills a
    // page at a time, so a long catalogue gives just the rows loaded so far.
    static QStringList names(ProductPicker& picker)
    {
        QStringList out;
        for (const auto& p : picker.model()->products())
            out << p.name();
        return out;
    }
    static QStringList chipTexts(const QList<QAbstractButton*>& chips)
    {
        QStringList out;
        for (auto* c : chips)
            out << c->text();
        return out;
    }
    // The count is the total since the spy was made, not the number of further signals: a test
    // that has waited for 1 waits for 2 next. It is false after five seconds without enough
    // signals, or when the list state is still empty, which is the state of a picker that has
    // asked nothing.
    bool waitShown(ProductPicker& picker, QSignalSpy& spy, int count)
    {
        return QTest::qWaitFor([&] { return spy.count() >= count; }, 5000) && !picker.listState().isEmpty();
    }

private slots:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        // When this check fails, Qt Test does not run the test function, so the tests need not ask
        // whether the server is up.
        QVERIFY(f->start());
        f->signIn(QStringLiteral("owner"), 1);
        f->server->on("GET", "/api/categories",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"name", "Minuman"}},
                                                    QJsonObject{{"id", 2}, {"name", "Bahan"}}}});
        // The same ids and names as in the server's answer above, so the category chips read the
        // same from either source. The products below refer to these two ids.
        f->exec(QStringLiteral("INSERT INTO categories (id, store_id, name) VALUES (1, 1, 'Minuman'), (2, 1, 'Bahan')"));
        // (name, sku, price, category, type, track_stock, image)
        f->exec(QStringLiteral(
            "INSERT INTO products (id, store_id, name, sku, price, category_id, product_type, track_stock, image_url) VALUES "
            "(1, 1, 'Kopi Susu', 'KS1', 15000.75, 1, 'finished_good', 1, ''),"
            "(2, 1, 'Biji Kopi', 'BK1', 90000, 2, 'raw_material', 1, NULL),"
            "(3, 1, 'Gula Aren', 'GA1', 12000, 2, 'raw_material', 0, NULL),"
            "(4, 1, 'Sirup', 'SR1', 30000, 2, 'semi_finished', 1, NULL),"
            "(5, 1, 'Jasa Antar', 'JA1', 5000, 1, 'service', 0, NULL)"));
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
    }
    void cleanup()
    {
        // Deletes the widgets still parented to the window while the container they were given is
        // still running.
        window.reset();
        f->stop();
    }

    void sharedElementsShowWhatTheyAreGiven()
    {
        // The pill turns its text into capitals itself, and both its own text and the label inside
        // it must show that.
        StatusPill pill(QStringLiteral("Out of Stock"), QColor(0xEF4444), AppIcon::Warning);
        QCOMPARE(pill.text(), QStringLiteral("OUT OF STOCK"));
        QCOMPARE(pill.findChild<QLabel*>("statusPillText")->text(), QStringLiteral("OUT OF STOCK"));

        int taps = 0;
        // With a callback the card is tappable, with an empty one it is not. Passing no colour
        // gives the white background checked below.
        auto* tappable = new InventoryCard(new QLabel(QStringLiteral("isi")), 12, [&] { ++taps; }, std::nullopt, window.get());
        auto* still = new InventoryCard(new QLabel(QStringLiteral("diam")), 12, {}, QColor(Qt::yellow), window.get());
        auto* column = new QVBoxLayout(window.get());
        column->addWidget(tappable);
        column->addWidget(still);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(tappable->background(), QColor(Qt::white));
        QTest::mouseClick(tappable, Qt::LeftButton, {}, tappable->rect().center());
        tappable->setFocus();
        QTest::keyClick(tappable, Qt::Key_Return);
        QTest::keyClick(tappable, Qt::Key_Space);
        // One each from the mouse click, Return and Space; a key that fired twice or not at all
        // would change the sum.
        QCOMPARE(taps, 3);
        QVERIFY(!still->isTappable());
        // A card without an action takes no focus, so keyboard users do not stop on something they
        // cannot press.
        QCOMPARE(still->focusPolicy(), Qt::NoFocus);
        QSignalSpy stillTaps(still, &InventoryCard::tapped);
        QTest::mouseClick(still, Qt::LeftButton, {}, still->rect().center());
        QCOMPARE(stillTaps.count(), 0);

        SectionHeader plain(QStringLiteral("Judul"));
        // Without a subtitle there is no label at all, not an empty one, so callers must expect
        // null here.
        QVERIFY(!plain.subtitleLabel());
        auto* close = makeSheetCloseButton(nullptr);
        SectionHeader full(QStringLiteral("Judul"), QStringLiteral("Sub"), close);
        QCOMPARE(full.subtitleLabel()->text(), QStringLiteral("Sub"));
        QCOMPARE(full.trailing(), close);
        QVERIFY(!close->accessibleName().isEmpty());

        StandardSheetHandle handle;
        handle.resize(200, handle.sizeHint().height());
        QCOMPARE(handle.height(), 28);
        // The bar is 40 by 4 and centred: (200 - 40) / 2 = 80 from the left and (28 - 4) / 2 = 12
        // from the top. The width is set above so that these figures are fixed.
        QCOMPARE(handle.barRect(), QRect(80, 12, 40, 4));
    }

    // A type filter hides the type chips and keeps only that type; products without stock
    // keeping are never listed.
    void pickerListsOnlyStockKeptProductsOfTheFilter()
    {
        ProductPicker raw(*f->container, QStringLiteral("raw_material"), window.get());
        // The spy is connected before show(), so the first list cannot be missed.
        QSignalSpy shown(&raw, &ProductPicker::productsShown);
        raw.show();
        QVERIFY(waitShown(raw, shown, 1));
        QVERIFY(!raw.typeChipRow());
        // Gula Aren is a raw material too, but its track_stock is 0, which leaves Biji Kopi alone.
        QCOMPARE(names(raw), QStringList{QStringLiteral("Biji Kopi")});
        QCOMPARE(raw.listState(), QStringLiteral("list"));

        ProductPicker all(*f->container, std::nullopt, window.get());
        QSignalSpy allShown(&all, &ProductPicker::productsShown);
        QSignalSpy cats(&all, &ProductPicker::categoriesShown);
        all.show();
        QVERIFY(waitShown(all, allShown, 1));
        // The categories may have come while the products were awaited. wait() counts new signals
        // alone, so without the check of the count it could sit out its 30 seconds for a signal
        // already sent.
        QVERIFY(cats.count() > 0 || cats.wait(30000));
        // The service type has no chip of its own, although the catalogue holds a service.
        QCOMPARE(chipTexts(all.typeChips()),
                 (QStringList{"Semua Jenis", "Produk Jadi", "Bahan Baku", "Setengah Jadi"}));
        QCOMPARE(chipTexts(all.categoryChips()), (QStringList{"Semua", "Minuman", "Bahan"}));
        // Five products less the two with track_stock 0, Gula Aren and Jasa Antar.
        QCOMPARE(names(all).size(), 3);
        QVERIFY(!names(all).contains(QStringLiteral("Gula Aren")));
        QVERIFY(!names(all).contains(QStringLiteral("Jasa Antar")));
        screenshot(&all, QStringLiteral("product_picker"));

        // Category, then "All" again.
        all.categoryChips().at(2)->click();
        QVERIFY(waitShown(all, allShown, 2));
        QCOMPARE(all.chosenCategoryId(), std::optional<qint64>(2));
        // Three products are in category 2, but Gula Aren keeps no stock, so Biji Kopi and Sirup
        // remain.
        QCOMPARE(names(all).size(), 2);
        QVERIFY(all.categoryChips().at(2)->isChecked());
        all.categoryChips().at(2)->click();  // tapping the chosen chip keeps it
        QVERIFY(all.categoryChips().at(2)->isChecked());
        all.categoryChips().at(0)->click();
        // Waits for the rows rather than a signal count, so the result does not depend on whether
        // the repeated tap above loaded the list again.
        QVERIFY(QTest::qWaitFor([&] { return names(all).size() == 3; }, 5000));
        QVERIFY(!all.chosenCategoryId());

        // Type chip, then a search that finds nothing.
        all.typeChips().at(3)->click();
        // Chip 3 is "Setengah Jadi", and Sirup is the one semi-finished product. The category was
        // put back to "all" before, so the type alone decides here.
        QVERIFY(QTest::qWaitFor([&] { return names(all) == QStringList{QStringLiteral("Sirup")}; }, 5000));
        all.typeChips().at(0)->click();
        QTest::keyClicks(all.searchField(), QStringLiteral("zzz"));
        QVERIFY(QTest::qWaitFor([&] { return all.listState() == QStringLiteral("empty"); }, 5000));
    }

    // A long catalogue comes a page at a time as the list scrolls; untracked products never count
    // towards a page, and a row of a later page closes the picker with its own product.
    void pickerFetchesPagesAsItScrolls()
    {
        // Ids 101..400; every third one keeps no stock.
        f->exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 101 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
            "INSERT INTO products (id, store_id, name, sku, price, category_id, product_type, track_stock) "
            "SELECT i, 1, 'Stok ' || i, 'ST' || i, 1000 + i, 1, 'finished_good', i % 3 <> 0 FROM n"));
        // A check that fails inside a helper returns from the helper only. Without this the test
        // would go on with a catalogue that was not filled.
        if (QTest::currentTestFailed())
            return;
        ProductPicker picker(*f->container, QStringLiteral("finished_good"), window.get());
        QSignalSpy shown(&picker, &ProductPicker::productsShown);
        picker.show();
        QVERIFY(waitShown(picker, shown, 1));
        // A full first page although every third product in the range is left out: the filter
        // applies before the page is cut, not after.
        QCOMPARE(picker.model()->rowCount(), ProductPickerModel::kFirstPageSize);
        QVERIFY(!picker.model()->isComplete());
        QListView* list = picker.listView();
        // One scroll is not enough, since each page that arrives moves the bottom further down.
        // Every poll scrolls again until the model says that it has everything.
        QVERIFY(QTest::qWaitFor([&] {
            list->scrollToBottom();
            return picker.model()->isComplete();
        }, 20000));
        // From 101 to 400 there are 100 multiples of 3, so 200 products remain and Kopi Susu makes
        // 201. The numbers all have three digits, so order by name and order by id agree.
        QList<qint64> expected{1};  // Kopi Susu
        for (int i = 101; i <= 400; ++i)
            if (i % 3 != 0)
                expected.append(i);
        QList<qint64> ids;
        for (const auto& p : picker.model()->products())
            ids.append(p.id());
        // Comparing the whole list shows a row lost or doubled where two pages meet, which a count
        // alone could hide.
        QCOMPARE(ids, expected);

        const QModelIndex late = picker.model()->index(picker.model()->rowCount() - 1);
        // The row must be inside the viewport before the click, because visualRect() of a row
        // scrolled away lies outside the visible area.
        list->scrollTo(late);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(late).center());
        QVERIFY(picker.chosenProduct());
        // The last row is i = 400, which 3 does not divide, and its price is 1000 + 400. Both
        // figures come from a late page, so a mix-up with a row of the first page would show.
        QCOMPARE(picker.chosenProduct()->id(), 400);
        QCOMPARE(picker.chosenProduct()->price(), 1400.0);
    }

    // Quick typing: only the newest query's answer is shown.
    void pickerShowsTheNewestQueryOnly()
    {
        ProductPicker picker(*f->container, std::nullopt, window.get());
        QSignalSpy shown(&picker, &ProductPicker::productsShown);
        picker.show();
        QVERIFY(waitShown(picker, shown, 1));
        QTest::keyClicks(picker.searchField(), QStringLiteral("kop"));
        // Replaces the text at once, while queries for "kop" may still be under way. Their answers
        // would list other products than Sirup.
        picker.searchField()->setText(QStringLiteral("sirup"));
        QVERIFY(QTest::qWaitFor([&] { return names(picker) == QStringList{QStringLiteral("Sirup")}; }, 5000));
        // Gives a late answer to an older query time to arrive and overwrite the list. Without the
        // pause the second check would repeat the first.
        QTest::qWait(50);
        QCOMPARE(names(picker), QStringList{QStringLiteral("Sirup")});
    }

    void pickerRowTexts_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("priceText");
        // Cut and not rounded: rounding 15000.75 would give 15.001.
        QTest::newRow("fraction cut") << 15000.75 << "Rp 15.000";
        QTest::newRow("grouped") << 1250000.0 << "Rp 1.250.000";
        QTest::newRow("zero") << 0.0 << "Rp 0";
    }
    void pickerRowTexts()
    {
        QFETCH(double, price);
        QFETCH(QString, priceText);
        QCOMPARE(ProductPickerModel::priceText(price), priceText);
        // Stock label: a whole number, red below 5.
        ProductPickerModel model;
        // The four rows are just under the limit of 5, exactly on it, without a stock figure, and
        // a sum that binary numbers leave slightly under 5.
        model.setProducts({product::Product({.id = 1, .name = "A", .stockQuantity = 4.9}),
                           product::Product({.id = 2, .name = "B", .stockQuantity = 5.0}),
                           product::Product({.id = 3, .name = "C"}),
                           product::Product({.id = 4, .name = "D", .stockQuantity = 8.2 - 3.2})});
        // 4.9 shows its whole units, 4, and is low because it is below 5; row B with exactly 5.0
        // is not.
        QCOMPARE(model.index(0).data(ProductPickerModel::StockTextRole).toString(), QStringLiteral("4 Unit"));
        QCOMPARE(model.index(0).data(ProductPickerModel::StockLowRole).toBool(), true);
        QCOMPARE(model.index(1).data(ProductPickerModel::StockLowRole).toBool(), false);
        // A product without a stock figure gives no text at all, so that unknown stock is not
        // shown as zero.
        QVERIFY(!model.index(2).data(ProductPickerModel::StockTextRole).isValid());
        // 8.2 - 3.2 is 5 to the user, not 4.999999999999999.
        QCOMPARE(model.index(3).data(ProductPickerModel::StockTextRole).toString(), QStringLiteral("5 Unit"));
        QCOMPARE(model.index(3).data(ProductPickerModel::StockLowRole).toBool(), false);
    }

    // The awaited picker: a tapped row completes with its product; the close button and Escape
    // with nothing.
    void showProductPickerCompletesWithTheChoice()
    {
        // Two layers: the outer one says whether the dialog has finished, the inner one whether a
        // product was chosen. Closing without a choice is an outer value that holds an empty inner
        // one.
        std::optional<std::optional<product::Product>> result;
        // The coroutine works through references to the test's locals, and its closure must
        // outlive it. That is why run is a named local and each run is awaited to its end before
        // the function returns.
        auto run = [&]() -> QCoro::Task<> {
            auto task = showProductPicker(*f->container, window.get(), QStringLiteral("finished_good"));
            result = co_await std::move(task);
        };
        run();
        ProductPicker* picker = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            picker = window->findChild<ProductPicker*>();
            return picker && picker->isVisible() && picker->listState() == QStringLiteral("list");
        }, 5000));
        QVERIFY(picker->searchField()->hasFocus() || QTest::qWaitFor([&] { return picker->searchField()->hasFocus(); }, 2000));
        QListView* list = picker->listView();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        QVERIFY(result->has_value());
        QCOMPARE((*result)->name(), QStringLiteral("Kopi Susu"));

        // Cleared so that the wait below cannot be satisfied by the first run's answer.
        result.reset();
        run();
        // The first picker may still be a child of the window after it closed, so findChild()
        // could return that one. Taking the visible picker gives the one just opened.
        QVERIFY(QTest::qWaitFor([&] {
            picker = nullptr;
            for (auto* p : window->findChildren<ProductPicker*>())
                if (p->isVisible())
                    picker = p;
            return picker != nullptr;
        }, 5000));
        picker->findChild<QToolButton*>("pickerCloseButton")->click();
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        QVERIFY(!result->has_value());
    }

    // Without a token nothing is asked: no chips, an empty list area; the dialog still closes.
    void pickerWithoutTokenAsksNothing()
    {
        // Signed out first and the request log cleared after it, so whatever is logged from here
        // on was asked by the picker.
        f->signOut();
        f->server->clearRequests();
        ProductPicker picker(*f->container, std::nullopt, window.get());
        picker.show();
        // Time for a request to go out if the picker were to send one; the checks for "nothing"
        // below would otherwise pass too early.
        QTest::qWait(50);
        QCOMPARE(picker.listState(), QString());
        QVERIFY(picker.categoryChips().isEmpty());
        QVERIFY(f->server->requestsTo("GET", "/api/categories").isEmpty());
        picker.findChild<QToolButton*>("pickerCloseButton")->click();
        QVERIFY(!picker.isVisible());
    }

    void flowGuideHasFourStepsWithLinesBetween()
    {
        InventoryFlowGuide guide;
        const auto steps = guide.steps();
        QCOMPARE(steps.size(), 4);
        // Steps 0, 1 and 2 carry a line to the next one; the last has nothing to lead to.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(steps.at(i)->property("hasLine").toBool(), i < 3);
        QCOMPARE(steps.at(0)->findChild<QLabel*>("guideStepTitle")->text(), QStringLiteral("1. Pengadaan"));

        bool closed = false;
        auto run = [&]() -> QCoro::Task<> {
            auto task = showInventoryFlowGuide(window.get());
            co_await std::move(task);
            closed = true;
        };
        run();
        InventoryFlowGuide* shown = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            // The guide built at the top of this test has no parent, so the search below the
            // window finds the one the dialog shows.
            shown = window->findChild<InventoryFlowGuide*>();
            return shown && shown->isVisible();
        }, 5000));
        screenshot(window.get(), QStringLiteral("inventory_flow_guide"));
        shown->findChild<QToolButton*>("guideCloseButton")->click();
        QVERIFY(QTest::qWaitFor([&] { return closed; }, 5000));
    }
};

QTEST_MAIN(TestInventoryElements)
#include "tst_inventory_elements.moc"
