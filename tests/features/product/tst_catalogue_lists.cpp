// The product lists' data: key-set pages, the list model (latest query wins, debounce, lazy
// fetch), the shared filter cells, the price bounds, the amount fields and the picture cache.

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QDialog>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>

#include <algorithm>

#include "support/quantity_inputs.h"
#include "features/product/catalogue_fixture.h"

#include "core/services/network_image_cache.h"
#include "core/widgets/form_field.h"
#include "features/product/data/product_list_query.h"
#include "features/product/data/product_search.h"
#include "features/product/presentation/models/product_list_model.h"
#include "features/product/presentation/widgets/amount_field.h"
#include "features/product/presentation/widgets/unit_variants_editor.h"
#include "features/product/providers/product_filter_providers.h"
#include "features/product/providers/product_view_mode_provider.h"
#include "features/store/settings_test_host.h"

namespace {

// Reads just the rows the model already holds. It never calls fetchMore, so a part-read list gives
// a part list of ids, in the model's own order.
QList<qint64> idsOf(const ProductListModel& model)
{
    QList<qint64> ids;
    for (int i = 0; i < model.rowCount(); ++i)
        ids.append(model.rowAt(i).id);
    return ids;
}

// Encodes a plain red picture in memory, so the picture test can serve real PNG bytes of a chosen
// size without a file on disk.
QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes straight into bytes and has to be open for writing before save() can use
    // it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Ids (ascending) of the products the search text finds by LIKE alone, as the catalogue searched
// before it had the trigram index.
QList<qint64> likeOnlyIds(AppDatabase& db, const QString& search)
{
    ProductFilter filter;
    filter.search = search;
    database::SqlParams params;
    // buildProductWhere fills params while it builds the text, so the two belong together and go
    // into the same select. SearchIndexUse::None is what keeps the index tables out of the
    // condition.
    const QString where = product::detail::buildProductWhere(filter, params, product::detail::SearchIndexUse::None);
    auto rows = await(db.select(QStringLiteral("SELECT \"id\" FROM \"products\" WHERE ") + where
                                    + QStringLiteral(" ORDER BY \"id\""),
                                params));
    // A query that fails gives an empty list here, the same answer as a search without matches.
    // The two other id helpers below do the same.
    QList<qint64> ids;
    if (rows)
        for (const auto& r : *rows)
            ids.append(r.value(0).toInt());
    return ids;
}

// Ids the trigram index alone offers for the text (before LIKE checks them), ascending.
QList<qint64> indexCandidates(AppDatabase& db, const QString& text)
{
    // Asks the full-text table directly, past the product query, so entries left behind or missing
    // there show up instead of being filtered out by LIKE. The rowid is the product's id.
    auto rows = await(db.select(QStringLiteral("SELECT rowid FROM products_search WHERE products_search MATCH ? ORDER BY rowid"),
                                {product::detail::searchPhrase(text)}));
    QList<qint64> ids;
    if (rows)
        for (const auto& r : *rows)
            ids.append(r.value(0).toInt());
    return ids;
}

// Ids the narrow table of texts offers for a short text (before LIKE checks them), ascending.
QList<qint64> shortTextCandidates(AppDatabase& db, const QString& text)
{
    // instr compares exactly, so the lower-cased search text meets the stored text only where that
    // is lower case too. SQLite's lower() folds ASCII letters alone, the same limit LIKE has.
    auto rows = await(db.select(QStringLiteral("SELECT id FROM products_text WHERE instr(text, lower(?)) > 0 ORDER BY id"),
                                {text}));
    QList<qint64> ids;
    if (rows)
        for (const auto& r : *rows)
            ids.append(r.value(0).toInt());
    return ids;
}

} // namespace

// Lets the data tables carry a list of ids as a column type, for addColumn and QFETCH alike.
Q_DECLARE_METATYPE(QList<qint64>)

class TestCatalogueLists : public QObject {
    Q_OBJECT
    std::unique_ptr<CatalogueFixture> f;

private Q_SLOTS:
    // QtTest runs this before each test function and again before each data row, so every row
    // starts with a new fixture and its ids may repeat those of other tests.
    void init()
    {
        f = std::make_unique<CatalogueFixture>();
        QVERIFY(f->start());
    }
    void cleanup()
    {
        // The fixture is stopped while it still exists and destroyed afterwards; the next init()
        // then builds a new one.
        f->stop();
        f.reset();
    }

    void pagesWalkTheFilteredCatalogueInIdOrderWithoutGapsOrRepeats()
    {
        QVERIFY(f->exec("INSERT INTO branches (id, store_id, name) VALUES (2, 1, 'Dago')"));
        // Odd ids are Kopi and even ones Teh. Ids divisible by 3 get no branch, the others get
        // branch 2: product 3 is a Kopi without a branch, product 5 a Kopi in branch 2.
        for (int i = 1; i <= 130; ++i)
            QVERIFY(f->addProduct(i, i % 2 ? QStringLiteral("Kopi %1").arg(i) : QStringLiteral("Teh %1").arg(i),
                                  QStringLiteral("S%1").arg(i), 1000 * i, i % 3 ? std::optional<qint64>(2) : std::nullopt));
        // The negative id sorts before the positive ones, so this row has to open the first page.
        // It has no branch either.
        QVERIFY(f->addProduct(-5, "Kopi lokal", "L1", 500, std::nullopt, 1, "finished_good", false));
        auto query = f->container->read(productListQueryProvider);
        ProductFilter filter;
        filter.search = QStringLiteral("kopi");
        filter.branchId = 2;
        QList<qint64> seen;
        std::optional<qint64> after;
        // There are 66 matches (65 odd ids and -5), which makes pages of 20, 20, 20 and 6. The
        // bound of ten rounds ends the loop if a page never reports itself complete.
        for (int guard = 0; guard < 10; ++guard) {
            auto page = await(query->page(filter, after, 20));
            QVERIFY_OK(page);
            for (const auto& r : page->rows)
                seen.append(r.id);
            // Checked before last() is called, because a complete page may be empty, and last() on
            // an empty list is not allowed.
            if (page->complete)
                break;
            // The last id seen is the key for the next page. Unlike an offset, it does not shift
            // when rows before it come or go.
            after = page->rows.last().id;
        }
        // Multiples of 3 are expected as well: a product without a branch passes the filter for
        // branch 2. Leaving those out of the query would drop 3, 9, 15 and also -5.
        QList<qint64> expected{-5};
        for (int i = 1; i <= 130; i += 2)
            expected.append(i);
        QCOMPARE(seen, expected);
        // Only the listed columns, with the joined names.
        auto first = await(query->page(filter, std::nullopt, 2));
        QVERIFY_OK(first);
        // The two rows are -5, which has no branch, and 1, which is in branch 2; so the joined
        // name is looked for in the second row.
        QCOMPARE(first->rows.at(1).branchName, std::optional<QString>("Dago"));
        QVERIFY(!first->complete);
    }

    // Each row gives a search text and the ids it must find, in ascending order. The products
    // themselves are added in the test function, and the ids refer to them.
    void searchFindsExactlyWhatLikeAloneFinds_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<qint64>>("ids");
        using Ids = QList<qint64>;
        QTest::newRow("word, any case, name and description") << "kopi" << Ids{-11, 1, 2};
        QTest::newRow("upper case with a blank") << "KOPI h" << Ids{2};
        // The blank is part of the text searched for: "i s" sits inside "Kopi Susu", which a
        // search split into words would not see.
        QTest::newRow("across a word boundary") << "i s" << Ids{1};
        QTest::newRow("description only") << "GULA AREN" << Ids{1};
        QTest::newRow("digits of a SKU") << "001" << Ids{1};
        QTest::newRow("punctuation and digits") << "-00" << Ids{1, 2, 3, 4};
        QTest::newRow("accented letter, same case") << "café" << Ids{3};
        QTest::newRow("accented letter, other case: LIKE folds ASCII only") << "CAFÉ" << Ids{};
        QTest::newRow("umlaut, other case") << "äpfel" << Ids{};
        QTest::newRow("umlaut, same case") << "ÄPF" << Ids{4};
        // The percent sign must be matched as itself. Taken as a LIKE wildcard, "50%" would mean
        // 50 followed by anything, and "%" alone would list the whole catalogue.
        QTest::newRow("percent with digits") << "50%" << Ids{5};
        QTest::newRow("percent, short") << "0%" << Ids{5};
        QTest::newRow("percent alone") << "%" << Ids{5};
        // Product 12, "Es Teh", is the counter-example: with the underscore as a wildcard for one
        // character, "s_t" would match its "s T" too.
        QTest::newRow("underscore inside") << "s_t" << Ids{6};
        QTest::newRow("underscore alone") << "_" << Ids{6};
        QTest::newRow("double quotes") << "\"lapis\"" << Ids{7};
        QTest::newRow("quote and blank") << "s\" l" << Ids{7};
        QTest::newRow("backslash") << "k\\s" << Ids{8};
        // The text has to reach the statement as a bound value. Pasted into the SQL, its quote
        // would end the string and the rest would make the condition true for all products.
        QTest::newRow("single quote and statement text") << "' OR 1=1 --" << Ids{};
        // Length counts in characters: the emoji, the blank and the letter are three, although
        // they take four UTF-16 units in a QString.
        QTest::newRow("emoji and more: three characters") << QStringLiteral("\U0001F379 j") << Ids{9};
        QTest::newRow("emoji alone: one character, two UTF-16 units") << QStringLiteral("\U0001F379") << Ids{9};
        QTest::newRow("three letters") << "teh" << Ids{6, 10, 12};
        QTest::newRow("two letters") << "eH" << Ids{6, 10, 12};
        QTest::newRow("one letter") << "j" << Ids{9};
        QTest::newRow("two letters, descriptions only, other case") << "NG" << Ids{1, 9};
        QTest::newRow("two letters, SKUs only") << "-0" << Ids{1, 2, 3, 4};
        // Product 10 is named "Teh" and its SKU is "T-10". Joined without a separator they would
        // read "TehT-10" and match "hT", so the texts of one product must stay apart.
        QTest::newRow("two letters across name and SKU: no match") << "hT" << Ids{};
        QTest::newRow("last letter of a name") << "H" << Ids{2, 6, 8, 10, 12};
        // Product 1 has "Kopi Susu" as its name and "gula" in its description, but no single text
        // holds the whole phrase, so it is not found.
        QTest::newRow("words of name and description together") << "kopi susu gula" << Ids{};
        // Blanks are searched for literally. Were the text trimmed to nothing and the filter
        // dropped, this row would list every product.
        QTest::newRow("three blanks") << "   " << Ids{};
        QTest::newRow("nothing matches") << "zzz" << Ids{};
    }
    // Runs each search four ways on the same twelve products: LIKE alone, the full product list,
    // the paged list, and the query plan, which shows that the intended table was really used.
    void searchFindsExactlyWhatLikeAloneFinds()
    {
        QFETCH(QString, search);
        QFETCH(QList<qint64>, ids);
        QVERIFY(f->addProduct(1, "Kopi Susu", "KS-001", 1000, std::nullopt, 1, "finished_good", true, QStringLiteral("Kopi dengan gula aren")));
        QVERIFY(f->addProduct(2, "KOPI HITAM", "KH-002"));
        QVERIFY(f->addProduct(3, "Café Latte", "CL-003", 1000, std::nullopt, 1, "finished_good", true, QStringLiteral("Susu segar")));
        QVERIFY(f->addProduct(4, "ÄPFEL Saft", "AP-004"));
        QVERIFY(f->addProduct(5, "Diskon 50% Roti", "PCT-5"));
        QVERIFY(f->addProduct(6, "Es_Teh", "UNDER-6"));
        QVERIFY(f->addProduct(7, "Kue \"Lapis\" Legit", "KUE-7"));
        QVERIFY(f->addProduct(8, "Back\\slash", "BS-8"));
        QVERIFY(f->addProduct(9, QStringLiteral("Es \U0001F379 Jeruk"), "EJ-9", 1000, std::nullopt, 1, "finished_good", true, QStringLiteral("dingin")));
        QVERIFY(f->addProduct(10, "Teh", "T-10"));
        QVERIFY(f->addProduct(-11, "kopi lokal", "L-11", 1000, std::nullopt, 1, "finished_good", false, QStringLiteral("belum terkirim")));
        QVERIFY(f->addProduct(12, "Es Teh", "ESTEH-12"));

        // Today's answer and the one of the search before the index agree with the table.
        QCOMPARE(likeOnlyIds(*f->db, search), ids);
        ProductFilter filter;
        filter.search = search;
        auto all = await(f->products().getProducts(filter));
        QVERIFY_OK(all);
        QList<qint64> found;
        for (const auto& p : *all)
            found.append(p.id());
        // The expected ids are ascending, while the order getProducts lists its products in is not
        // what is being checked here.
        std::sort(found.begin(), found.end());
        QCOMPARE(found, ids);
        // The list's pages, two rows at a time, walk the same rows in id order.
        auto query = f->container->read(productListQueryProvider);
        QList<qint64> paged;
        std::optional<qint64> after;
        // Pages of two make most searches with several matches cross a page border: the five
        // matches of "H" come as 2, 2 and 1. A search without matches must report its first, empty
        // page as complete, or last() below would have no row.
        for (int guard = 0; guard < 20; ++guard) {
            auto page = await(query->page(filter, after, 2));
            QVERIFY_OK(page);
            for (const auto& r : page->rows)
                paged.append(r.id);
            if (page->complete)
                break;
            after = page->rows.last().id;
        }
        QCOMPARE(paged, ids);
        // Three characters or more are looked up in the index; fewer cannot be.
        const auto plan = product::detail::buildProductPage(filter, std::nullopt, 10);
        // Explains the very statement the list runs, with its own parameters. Column 3 of SQLite's
        // EXPLAIN QUERY PLAN holds the readable step, such as a scan of a table.
        auto explained = await(f->db->select(QStringLiteral("EXPLAIN QUERY PLAN ") + plan.sql, plan.params));
        QVERIFY_OK(explained);
        QString detail;
        for (const auto& r : *explained)
            detail += r.value(3).toText() + QLatin1Char('\n');
        // Compared in both directions: a long text that misses the index fails, and so does a
        // short one that goes through it. SQLite marks a step on a full-text table with the words
        // VIRTUAL TABLE.
        QCOMPARE(detail.contains(QStringLiteral("VIRTUAL TABLE")), product::detail::searchUsesIndex(filter));
        // Fewer are looked for in the narrow table of texts.
        QCOMPARE(detail.contains(QStringLiteral("products_text")), product::detail::searchUsesShortTexts(filter));
    }

    // Sends the products through each kind of write, then compares the raw candidates of both
    // search tables with LIKE. In the end three products remain: 1 "Susu Murni", 2 "Teh Tawar" and
    // 30 "Roti Bakar".
    void theSearchIndexFollowsEveryWriteToProducts()
    {
        auto& db = *f->db;
        QVERIFY(f->addProduct(1, "Kopi Susu", "KS-1"));
        QVERIFY(f->addProduct(2, "Teh Manis", "TM-2", 1000, std::nullopt, 1, "finished_good", true, QStringLiteral("pakai gula")));
        QVERIFY(f->addProduct(-3, "Roti Bakar", "RB-3", 1000, std::nullopt, 1, "finished_good", false));
        QCOMPARE(indexCandidates(db, "kopi"), QList<qint64>{1});

        // Renamed, description cleared, local id moved to the server's, deleted, replaced whole.
        QVERIFY(f->exec("UPDATE products SET name = 'Kopi Tubruk' WHERE id = 1"));
        QVERIFY(f->exec("UPDATE products SET description = NULL, name = 'Teh Tawar' WHERE id = 2"));
        // The id is also the key of the search entry, so the entry has to move along: "roti" must
        // lead to 30 and no longer to -3.
        QVERIFY(f->exec("UPDATE products SET id = 30 WHERE id = -3"));
        // A replace removes the old row inside the insert. SQLite runs delete triggers for that
        // removal only when recursive triggers are on, so this is the write where the old name's
        // words are easiest to leave behind.
        QVERIFY(f->exec("INSERT OR REPLACE INTO products (id, store_id, name, sku, price, category_id) "
                        "VALUES (1, 1, 'Susu Murni', 'SM-1', 2000, 1)"));
        // Shares its name with what product 1 was called before the replace. After the delete, a
        // hit for "tubruk" or "kopi" could come only from a stale entry of one of the two.
        QVERIFY(f->addProduct(4, "Kopi Tubruk", "KT-4"));
        QVERIFY(f->exec("DELETE FROM products WHERE id = 4"));
        // The pull's upsert writes every column again, changed or not.
        QVERIFY(f->exec("INSERT INTO products (id, store_id, name, sku, price, category_id) VALUES (2, 1, 'Teh Tawar', 'TM-2', 1000, 1) "
                        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, sku = excluded.sku, price = 1500"));

        // The index alone now offers exactly what LIKE finds: nothing left behind, nothing missing.
        for (const char* text : {"kopi", "tubruk", "gula", "manis", "tawar", "susu", "roti", "SM-", "RB-"})
            QCOMPARE(indexCandidates(db, QString::fromUtf8(text)), likeOnlyIds(db, QString::fromUtf8(text)));
        QCOMPARE(indexCandidates(db, "roti"), QList<qint64>{30});
        QCOMPARE(indexCandidates(db, "tawar"), QList<qint64>{2});
        QCOMPARE(indexCandidates(db, "kopi"), QList<qint64>{});
        // The same for the narrow table the short searches read.
        for (const char* text : {"k", "ko", "gu", "ma", "w", "su", "r", "SM", "-3", "b"})
            QCOMPARE(shortTextCandidates(db, QString::fromUtf8(text)), likeOnlyIds(db, QString::fromUtf8(text)));
        QCOMPARE(shortTextCandidates(db, "ti"), QList<qint64>{30});
        // The file stays sound for the sqlite3 shell too.
        QCOMPARE(f->shell("INSERT INTO products_search(products_search) VALUES('integrity-check'); "
                          "SELECT group_concat(rowid) FROM products_search WHERE products_search MATCH 'susu';"),
                 QStringLiteral("1"));
    }

    void theModelFetchesLazilyAndTheLatestFilterWins()
    {
        // Ids 1 to 200 are Nasi and 201 to 260 are Mie, so the count and the first row alone tell
        // whose rows the model shows.
        for (int i = 1; i <= 260; ++i)
            QVERIFY(f->addProduct(i, i <= 200 ? QStringLiteral("Nasi %1").arg(i) : QStringLiteral("Mie %1").arg(i),
                                  QStringLiteral("S%1").arg(i), 1000));
        ProductListModel model(f->container->read(productListQueryProvider));
        // The tester checks the model's signals; it also asks for more rows on every change.
        auto tester = std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ProductFilter nasi;
        nasi.search = QStringLiteral("Nasi");
        ProductFilter mie;
        mie.search = QStringLiteral("Mie");
        // Two filters one after the other: only the second one's rows ever show.
        QSignalSpy loaded(&model, &ProductListModel::firstPageLoaded);
        // Both filters are set without returning to the event loop, so the second arrives before
        // the first one's rows can be delivered. The answer for Nasi must then be dropped, which
        // the single firstPageLoaded confirms.
        model.setFilter(nasi);
        model.setFilter(mie);
        QVERIFY(settle([&] { return !model.isQueryPending() && model.isComplete(); }));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(model.rowCount(), 60);
        QCOMPARE(model.rowAt(0).name, QStringLiteral("Mie 201"));
        QVERIFY(model.isComplete());
        QVERIFY(!model.canFetchMore({}));

        // A big result: a first page, then more only when asked.
        tester.reset();
        model.setFilter(nasi);
        QVERIFY(settle([&] { return !model.isQueryPending(); }));
        QCOMPARE(model.rowCount(), ProductListModel::kFirstPageSize);
        QVERIFY(model.canFetchMore({}));
        model.fetchMore({});
        // While a page is on its way the model says there is nothing to fetch. A view that asks
        // repeatedly would otherwise start the same page twice and add its rows double.
        QVERIFY(!model.canFetchMore({}));  // one page at a time
        QVERIFY(settle([&] { return model.rowCount() > ProductListModel::kFirstPageSize; }));
        QCOMPARE(model.rowCount(), 200);
        QVERIFY(model.isComplete());
        QCOMPARE(idsOf(model).last(), 200);
    }

    // A write while the list is scrolled past its first page: the rows are read again as far as
    // they were shown and changed in place, so the view keeps its place and its current row; a
    // row that went is taken out, one that came is put in at its place.
    void aWriteKeepsTheListScrolledPastItsFirstPage()
    {
        for (int i = 1; i <= 400; ++i)
            QVERIFY(f->addProduct(i, QStringLiteral("Nasi %1").arg(i), QStringLiteral("S%1").arg(i), 1000));
        // (No model tester here: it asks for every page, and the list must stay part-read.)
        ProductListModel model(f->container->read(productListQueryProvider));
        QListView view;
        view.resize(300, 400);
        view.setUniformItemSizes(true);
        // The view is real because it holds what a reset would destroy: the scroll position and
        // the current index. It may also ask the model for more rows by itself.
        view.setModel(&model);
        view.show();
        model.setFilter(ProductFilter{.search = QStringLiteral("Nasi")});
        QVERIFY(settle([&] { return model.hasLoaded() && !model.isQueryPending(); }));
        // The second page arrives when asked for.
        model.fetchMore({});
        // canFetchMore is false while a page is loading as well as at the end of the list. Waiting
        // for it to be true means that the second page has arrived and more rows remain.
        QVERIFY(settle([&] { return model.rowCount() > ProductListModel::kFirstPageSize && model.canFetchMore({}); }));
        const int shown = model.rowCount();
        QCOMPARE(shown, ProductListModel::kFirstPageSize + ProductListModel::kPageSize);
        const QModelIndex target = model.index(model.indexOfId(200));
        view.setCurrentIndex(target);
        view.scrollTo(target, QAbstractItemView::PositionAtTop);
        const int scrolled = view.verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        // Watched from here on, after the first load. A reset would make the view drop its current
        // index and scroll position, so the changes below must come as row signals.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        // Renamed beyond the first page: only that row changes.
        QVERIFY(f->exec("UPDATE products SET name = 'Nasi uduk' WHERE id = 230"));
        QVERIFY(settle([&] { return model.rowAt(model.indexOfId(230)).name == QStringLiteral("Nasi uduk"); }));
        QCOMPARE(model.rowCount(), shown);
        QCOMPARE(view.verticalScrollBar()->value(), scrolled);
        QCOMPARE(view.currentIndex().data(ProductListModel::IdRole).toLongLong(), 200);

        // One row above the current one goes, one comes: the current row stays the same product.
        QVERIFY(f->exec("DELETE FROM products WHERE id = 120"));
        QVERIFY(settle([&] { return model.indexOfId(120) < 0; }));
        // One row fewer, not refilled from behind: the model reads again up to the last row shown,
        // not up to a number of rows.
        QCOMPARE(model.rowCount(), shown - 1);
        QCOMPARE(view.currentIndex().data(ProductListModel::IdRole).toLongLong(), 200);
        QVERIFY(f->addProduct(-3, QStringLiteral("Nasi lokal"), QStringLiteral("L3"), 1000));
        // -3 sorts before 1 and so belongs at row 0. Every other row moves down by one, and the
        // view's current index has to move with product 200.
        QVERIFY(settle([&] { return model.indexOfId(-3) == 0; }));
        QCOMPARE(model.rowCount(), shown);
        QCOMPARE(view.currentIndex().data(ProductListModel::IdRole).toLongLong(), 200);
        QCOMPARE(resets.count(), 0);

        // The next page continues after the last row shown, without gaps or repeats.
        model.fetchMore({});
        QVERIFY(settle([&] { return model.isComplete(); }));
        // Product -3 first, then 1 to 400 without the deleted 120. A next page that started at a
        // row count instead of the last id could skip or repeat a row after the delete and the
        // insert.
        QList<qint64> expected{-3};
        for (int i = 1; i <= 400; ++i)
            if (i != 120)
                expected.append(i);
        QCOMPARE(idsOf(model), expected);

        // A reload after a save elsewhere reads the same rows in place as well.
        view.setCurrentIndex(model.index(model.indexOfId(380)));
        model.reload();
        QVERIFY(settle([&] { return !model.isQueryPending(); }));
        QCOMPARE(idsOf(model), expected);
        QCOMPARE(view.currentIndex().data(ProductListModel::IdRole).toLongLong(), 380);
        QCOMPARE(resets.count(), 0);
    }

    void searchTypingIsDebouncedAndTheRowsOfTheOldFilterStayUntilTheNewOnesCome()
    {
        for (int i = 1; i <= 5; ++i)
            QVERIFY(f->addProduct(i, QStringLiteral("Roti %1").arg(i), QStringLiteral("R%1").arg(i)));
        ProductListModel model(f->container->read(productListQueryProvider));
        model.setFilter(ProductFilter{});
        QVERIFY(settle([&] { return model.hasLoaded() && !model.isQueryPending(); }));
        QCOMPARE(model.rowCount(), 5);
        // Created after the first load, so it counts just the loads that the typing causes.
        QSignalSpy loaded(&model, &ProductListModel::firstPageLoaded);
        ProductFilter typed;
        for (const char* text : {"R", "Ro", "Roti 3"}) {
            typed.search = QString::fromLatin1(text);
            // Each call restarts the wait of 150. The calls come at 0, 100 and 200 and the loop
            // ends at 300, so the last text is due at 350. Without the restart, "R" would already
            // have been searched at 150.
            model.setFilter(typed, 150);
            f->clock->advance(100);
        }
        // Gives a query started too early the chance to show itself. The row count alone would not
        // reveal it, since "R" matches all five products too.
        QCoreApplication::processEvents();
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(model.rowCount(), 5);  // still the old rows
        // The model counts as pending during the wait already, before any query runs, so a caller
        // can tell that the rows shown belong to the older filter.
        QVERIFY(model.isQueryPending());
        // Brings the clock to 360, just past the 350 at which the last text is due.
        f->clock->advance(60);
        QVERIFY(settle([&] { return !model.isQueryPending(); }));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(idsOf(model), QList<qint64>{3});
    }

    void filterCellsFeedTheListProviderAndTheResetKeepsTheCategory()
    {
        QVERIFY(f->addProduct(1, "Kopi", "K1", 5000));
        QVERIFY(f->addProduct(2, "Teh", "T1", 15000));
        auto& c = *f->container;
        // "10.000" reads as 10000, which leaves out Kopi at 5000 and keeps Teh at 15000. The list
        // provider must pick the bound up from the shared cell without being told.
        setState(c, productMinPriceProvider, parsePriceBound("10.000"));
        setState(c, selectedCategoryIdProvider, std::optional<qint64>(4));
        auto listed = await(readFuture(c, productListProvider));
        QVERIFY(listed.hasValue());
        QCOMPARE(listed.value().size(), 1);
        QCOMPARE(listed.value().first().name(), QStringLiteral("Teh"));
        // Set after the list was read, so that the reset has a search text to clear besides the
        // price bound.
        setState(c, productSearchProvider, QStringLiteral("x"));
        resetProductFilters(c);
        QCOMPARE(c.read(productSearchProvider), QString());
        QVERIFY(!c.read(productMinPriceProvider) && !c.read(productMaxPriceProvider) && !c.read(productBranchFilterProvider));
        QCOMPARE(c.read(selectedCategoryIdProvider), std::optional<qint64>(4));
        QCOMPARE(toString(c.read(productViewModeProvider)), QStringLiteral("ProductViewMode.management"));
    }

    // An unset optional means no bound at all, which differs from a bound of 0. Texts that cannot
    // be read as an amount therefore give an empty optional.
    void priceBoundsAreReadAsRupiah_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<double>>("bound");
        QTest::newRow("grouped") << "10.000" << std::optional<double>(10000);
        QTest::newRow("comma grouped") << "10,000" << std::optional<double>(10000);
        QTest::newRow("with prefix") << "Rp 25.500" << std::optional<double>(25500);
        QTest::newRow("empty") << "" << std::optional<double>();
        QTest::newRow("blank") << "   " << std::optional<double>();
        QTest::newRow("letters") << "rb" << std::optional<double>();
        // A shorthand is no amount: it sets no bound rather than Rp 5.
        QTest::newRow("shorthand rb") << "5rb" << std::optional<double>();
        QTest::newRow("shorthand with prefix") << "Rp 10rb" << std::optional<double>();
        QTest::newRow("shorthand jt") << "1,5jt" << std::optional<double>();
        // With both marks present, the dot groups and the comma starts the fraction: "1.500,50" is
        // 1500.5.
        QTest::newRow("decimal comma") << "1.500,50" << std::optional<double>(1500.5);
    }
    void priceBoundsAreReadAsRupiah()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<double>, bound);
        QCOMPARE(parsePriceBound(typed), bound);
    }

    // The columns hold the field's whole text before the edit, its whole text right after it, and
    // what the formatter makes of it. The formatter needs both, since the same text can mean
    // different things typed and pasted.
    void amountFieldsFormatAsTheyAreTyped_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Typing 0 behind "Rp 1.500" leaves the dot in the wrong place. The digits 15000 are
        // grouped anew and give "Rp 15.000".
        QTest::newRow("digit into a grouped amount") << "Rp 1.500" << "Rp 1.5000" << "Rp 15.000";
        QTest::newRow("first digit") << "" << "1" << "Rp 1";
        QTest::newRow("sign stays, refused") << "Rp 15.000" << "-Rp 15.000" << "-Rp 15.000";
        QTest::newRow("space ignored") << "Rp 15" << "Rp 1 5" << "Rp 15";
        QTest::newRow("dot deleted regroups") << "Rp 15.000" << "Rp 15000" << "Rp 15.000";
        QTest::newRow("zeros") << "Rp 0" << "Rp 00" << "Rp 0";
        // The prefix goes together with the last digit. Otherwise the field could never be empty
        // again.
        QTest::newRow("last digit deleted") << "Rp 5" << "Rp " << "";
        // Pasted texts are read by the shared amount reading and shown as read.
        QTest::newRow("decimal comma pasted") << "" << "13337,5" << "Rp 13.337,5";
        QTest::newRow("grouped fraction pasted") << "Rp 9" << "Rp 1.250,5" << "Rp 1.250,5";
        QTest::newRow("zero fraction pasted") << "" << "15.000,00" << "Rp 15.000";
        // Pasted in one go, "15,000" is read as fifteen thousand. Reached key by key from "Rp
        // 25,00", as in a row below, the same form stays as typed, because the comma may have been
        // meant as a decimal one.
        QTest::newRow("english grouping pasted") << "" << "15,000" << "Rp 15.000";
        QTest::newRow("no cents pasted") << "" << "Rp 15.000,-" << "Rp 15.000";
        QTest::newRow("pasted over a comma") << "Rp 13.337," << "15.000,00" << "Rp 15.000";
        // What does not read (yet) stays as typed: never cut short, never another sign.
        QTest::newRow("negative pasted stays") << "" << "-13.337,5" << "-13.337,5";
        QTest::newRow("letters pasted stay") << "" << "abc" << "abc";
        // A comma at the end is kept so that a fraction can follow. If it were removed at once,
        // the next digit would join the whole part, and 13.337 would become 133.375.
        QTest::newRow("comma typed stays") << "Rp 13.337" << "Rp 13.337," << "Rp 13.337,";
        QTest::newRow("digit after a comma stays") << "Rp 13.337," << "Rp 13.337,5" << "Rp 13.337,5";
        QTest::newRow("english grouping typed stays") << "Rp 25,00" << "Rp 25,000" << "Rp 25,000";
        QTest::newRow("dot typed stays") << "Rp 15" << "Rp 15." << "Rp 15.";
        QTest::newRow("one digit after a dot stays") << "Rp 15." << "Rp 15.5" << "Rp 15.5";
        // The third digit settles what the dot was: "15.5" and "15.50" were left open, and
        // "15.500" is now a grouped amount.
        QTest::newRow("three digits after a dot group") << "Rp 15.50" << "Rp 15.500" << "Rp 15.500";
    }
    void amountFieldsFormatAsTheyAreTyped()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        const auto out = AmountInputFormatter().formatEditUpdate(TextEditingValue::collapsed(before, int(before.size())),
                                                                 TextEditingValue::collapsed(typed, int(typed.size())));
        QCOMPARE(out.text, shown);
        // The text's length changes as dots are added or removed, so the cursor is set anew,
        // behind the last character, ready for the next key.
        QCOMPARE(out.selectionBase, int(shown.size()));
    }

    void amountsAndUnitTextsReadBack()
    {
        // format() gives whole rupiah, so 15000.6 is rounded up to 15001. The fractions shown in
        // the rows above come from text being edited, not from this function.
        QCOMPARE(AmountInputFormatter::format(15000.6), QStringLiteral("Rp 15.001"));
        // The editor and the list round alike, also where a product left a half in binary.
        for (const double price : {13337.5, 1290 * 1.15, 1285 * 0.7, -1290 * 1.15})
            QCOMPARE(AmountInputFormatter::format(price), CurrencyFormatter::format(price));
        // A text with a leading minus gives no amount rather than a positive one. The minus in "Rp
        // 15.000,-" is different: it stands for no cents.
        QCOMPARE(AmountInputFormatter::read("-Rp 15.000"), std::optional<double>());
        QCOMPARE(AmountInputFormatter::read("-"), std::optional<double>());
        QCOMPARE(AmountInputFormatter::read("Rp 15.000,-"), std::optional<double>(15000));
        {
            // Typed key by key into a field: "13337,5" must not become Rp 133.375 nor Rp 13.337.
            QLineEdit field;
            AmountInputFormatter().attach(&field);
            QTest::keyClicks(&field, QStringLiteral("13337,5"));
            QCOMPARE(field.text(), QStringLiteral("Rp 13.337,5"));
            QCOMPARE(AmountInputFormatter::read(field.text()), std::optional<double>(13337.5));
            // Backspace leaves "Rp 13.337," with its comma, so the 8 becomes the new fraction
            // digit.
            QTest::keyClick(&field, Qt::Key_Backspace);
            QTest::keyClicks(&field, QStringLiteral("8"));
            QCOMPARE(field.text(), QStringLiteral("Rp 13.337,8"));
        }
        QVERIFY(unit_rules::isDecimal(" 1.5 ") && unit_rules::isDecimal("1,5") && !unit_rules::isDecimal("abc"));
        // A dot followed by three digits groups, so this is a thousand and not one, while "1,5"
        // and "1.5" are decimals.
        QCOMPARE(unit_rules::conversionFactorOf("1.000"), 1000.0);
        QVERIFY(unit_rules::isWholeNumber(" -10 ") && !unit_rules::isWholeNumber("2.5"));
        QCOMPARE(unit_rules::factorText(12), QStringLiteral("12.0"));
        QCOMPARE(unit_rules::factorText(1.5), QStringLiteral("1.5"));
        QCOMPARE(unit_rules::quantityText(10), QStringLiteral("10"));
        // The readers return the number as it stands, even 0 or -3. The limit is kept by the
        // dialogs, which refuse such a value with a message.
        QCOMPARE(unit_rules::conversionFactorOf("0"), 0.0);
        QCOMPARE(unit_rules::minQuantityOf("-3"), -3.0);
    }

    // The unit and wholesale dialogs, typed and pasted as users do: the conversion reads as every
    // quantity ("1.000" a thousand, "1,5" one and a half), the wholesale minimum as a whole
    // quantity ("1.000" a thousand too), and a minimum below one is refused with its reason.
    void unitAndWholesaleDialogsReadQuantities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("quantity"); // below 0: refused
        QTest::addColumn<bool>("wholesale");
        // The callback adds the value of the third column, wholesale, to each shared row. The flag
        // before it separates the two kinds of quantity: false for the conversion, which may have
        // a fraction, true for the wholesale minimum, which is whole.
        addQuantityInputRows("conversion ", false, [](QTestData& row) { row << false; });
        addQuantityInputRows("wholesale minimum ", true, [](QTestData& row) { row << true; });
        // The two rows of a pair carry the same data and differ in the ending of their name, which
        // states how the text is entered. newRow copies the name, so the temporary byte array may
        // go right away.
        for (const char* how : {", typed", ", pasted"}) {
            QTest::newRow(QByteArray("wholesale minimum 0").append(how).constData()) << "0" << -1.0 << true;
            QTest::newRow(QByteArray("wholesale minimum -5").append(how).constData()) << "-5" << -1.0 << true;
            QTest::newRow(QByteArray("wholesale minimum 1").append(how).constData()) << "1" << 1.0 << true;
            QTest::newRow(QByteArray("conversion 0").append(how).constData()) << "0" << -1.0 << false;
        }
    }
    void unitAndWholesaleDialogsReadQuantities()
    {
        QFETCH(QString, text);
        QFETCH(double, quantity);
        QFETCH(bool, wholesale);
        UnitVariantsSection units;
        WholesaleRulesSection rules;
        // The coroutine runs up to the open dialog and ends once that closes. Each way out of this
        // test therefore closes the dialog and awaits the task while both sections still exist.
        QCoro::Task<> opening = wholesale ? rules._showAddWholesaleDialog() : units._showAddUnitDialog();
        QVERIFY(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        QWidget* dialog = QApplication::activeModalWidget();
        const auto field = [&](const char* name) { return dialog->findChild<FormField*>(QLatin1String(name)); };
        if (wholesale) {
            enterAmount(field("minQuantityField")->lineEdit(), text, amountRowIsPasted());
            // The other field gets a valid value, so that a refusal can come only from the
            // quantity under test.
            enterAmount(field("unitPriceField")->lineEdit(), "5000", false);
        } else {
            enterAmount(field("unitNameField")->lineEdit(), "Dus", false);
            enterAmount(field("conversionField")->lineEdit(), text, amountRowIsPasted());
        }
        FormField* read = field(wholesale ? "minQuantityField" : "conversionField");
        // Unlike an amount field, a quantity field leaves the text as entered; the reading happens
        // on confirm.
        QCOMPARE(read->text(), text);
        dialog->findChild<QPushButton*>("confirmButton")->click();
        QCoreApplication::processEvents();
        if (quantity < 0) {
            QVERIFY(!read->errorText().isEmpty());
            QVERIFY(dialog->isVisible());
            // A refused dialog stays open with its message. It has to be closed here, or the task
            // awaited next would never finish.
            qobject_cast<QDialog*>(dialog)->reject();
            await(std::move(opening));
            QVERIFY(rules.entries().isEmpty() && units.entries().isEmpty());
            return;
        }
        if (dialog->isVisible()) {
            // The message is copied before the dialog closes, since its fields may be gone once
            // the task has ended.
            const QString why = read->errorText();
            qobject_cast<QDialog*>(dialog)->reject();
            await(std::move(opening));
            QFAIL(qPrintable(QStringLiteral("refused: ") + why));
        }
        await(std::move(opening));
        if (wholesale)
            QCOMPARE(rules.entries().value(0).minQuantity, quantity);
        else
            QCOMPARE(units.entries().value(0).conversionFactor, quantity);
    }

    void picturesComeOnlyFromHttpWithinTheCapAndAreKeptOnDisk()
    {
        for (const char* refused : {"file:///etc/passwd", "qrc:/logo.png", "data:image/png;base64,AAAA", "ftp://x/y.png",
                                    "", "/relative.png", "http://"})
            QVERIFY2(!NetworkImageCache::isAllowedUrl(QString::fromLatin1(refused)), refused);
        QVERIFY(NetworkImageCache::isAllowedUrl("https://cdn.example.com/a.png"));

        f->server->on("GET", "/img/small.png", StandInAnswer::raw(200, pngBytes(800, 600), "image/png"));
        // Ten bytes over the cap, so the refusal comes from the size limit and not from some far
        // larger margin.
        QByteArray huge(NetworkImageCache::kMaxBytes + 10, 'x');
        f->server->on("GET", "/img/huge.png", StandInAnswer::raw(200, huge, "image/png"));
        // The header claims a PNG but the bytes do not decode, so the content has to decide.
        f->server->on("GET", "/img/text.png", StandInAnswer::raw(200, "not a picture", "image/png"));
        QTemporaryDir cacheDir;
        const QString small = f->server->origin() + "/img/small.png";
        {
            // The inner scope ends this cache, with whatever it holds in memory, before a second
            // one opens the same directory.
            NetworkImageCache cache(cacheDir.path());
            QCOMPARE(cache.state("file:///tmp/x.png"), NetworkImageCache::State::None);
            // Asking for the state is also what starts the download: the first call returns
            // Loading at once, and the picture arrives through the event loop. A refused address
            // stays at None.
            QCOMPARE(cache.state(small), NetworkImageCache::State::Loading);
            QVERIFY(settle([&] { return cache.state(small) != NetworkImageCache::State::Loading; }));
            QCOMPARE(cache.state(small), NetworkImageCache::State::Ready);
            // Scaled down for display.
            QCOMPARE(cache.image(small).width(), NetworkImageCache::kMaxSide);
            QVERIFY(QFileInfo::exists(cache.filePathFor(small)));
            QVERIFY(cache.filePathFor(small).startsWith(cacheDir.path()));
            for (const char* path : {"/img/huge.png", "/img/text.png"}) {
                const QString url = f->server->origin() + QLatin1String(path);
                cache.state(url);
                QVERIFY(settle([&] { return cache.state(url) != NetworkImageCache::State::Loading; }));
                QCOMPARE(cache.state(url), NetworkImageCache::State::Failed);
                // Nothing is kept for a failed picture, so a later run cannot take a useless file
                // for a finished download.
                QVERIFY(!QFileInfo::exists(cache.filePathFor(url)));
            }
        }
        // A new run reads the kept file: no request.
        f->server->clearRequests();
        NetworkImageCache again(cacheDir.path());
        again.state(small);
        QVERIFY(settle([&] { return again.state(small) != NetworkImageCache::State::Loading; }));
        QCOMPARE(again.state(small), NetworkImageCache::State::Ready);
        QCOMPARE(f->server->requestsTo("GET", "/img/small.png").size(), 0);
    }
};

// The dialogs, line edits and list view need a QApplication, which this macro creates before it
// runs the tests. The moc include below is needed because the Q_OBJECT class is declared in a
// source file, not in a header.
QTEST_MAIN(TestCatalogueLists)
#include "tst_catalogue_lists.moc"
