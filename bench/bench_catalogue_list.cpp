// The product list at 50,000 products (units, tiers, 20 categories, two branches), under the app's
// theme (palette, font and application-wide style sheet, as at start-up) and the list's own sheet:
//   1. a changed filter (search text, category, price bounds): the time from setFilter to the list
//      model holding the first screen of new rows, against the same page query stepped directly
//      through sqlite3, the page query by LIKE alone (the search before the trigram index), and
//      the whole result (the old way: every match read and built);
//   2. scrolling the whole list of a one-letter search in a view offscreen (the model fetching
//      pages as the view reaches its end): the total time, the rows fetched, and how many rows the
//      delegate drew, against stepping the whole result through sqlite3.
//
//   bench_catalogue_list [products=50000] [runs=15]

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/database/app_database.h"
#include "core/theme/app_theme.h"
#include "features/product/data/product_list_query.h"
#include "features/product/data/product_repository.h"
#include "features/product/data/product_search.h"
#include "features/product/presentation/models/product_list_model.h"
#include "features/product/presentation/widgets/product_card_view.h"

#include "bench_support.h"
#include "direct_sql.h"

namespace {

bool fill(AppDatabase& db, int count)
{
    return fillDatabase(db, [&db, count](database::Transaction& tx) -> VoidResult {
        if (auto r = insertBranches(db, tx, 2); !r)
            return r;
        if (auto r = insertCategories(db, tx, 20); !r)
            return r;
        Lcg rng;
        for (int i = 1; i <= count; ++i) {
            const QString name = wordName(rng, i);
            std::optional<qint64> branch;
            if (i % 3 != 0)
                branch = qint64(1 + rng.next() % 2);
            ProductsCompanion row{.id = qint64(i),
                                  .storeId = qint64(1),
                                  .branchId = branch,
                                  .name = name,
                                  .sku = skuOf(i),
                                  .price = double(1000 + rng.next() % 200 * 500),
                                  .categoryId = qint64(1 + rng.next() % 20)};
            if (auto r = tx.insert(db.products(), row); !r)
                return Err(r.error());
            if (i % 5 == 0)
                if (auto r = tx.insert(db.productUnits(), ProductUnitsCompanion{.productId = qint64(i), .unitName = QStringLiteral("Dus"),
                                                                                .conversionFactor = 24.0});
                    !r)
                    return Err(r.error());
            if (i % 4 == 0)
                if (auto r = tx.insert(db.wholesalePrices(),
                                       WholesalePricesCompanion{.productId = qint64(i), .minQuantity = 10.0, .price = 900.0});
                    !r)
                    return Err(r.error());
        }
        return {};
    });
}

double timeDirect(Direct& d, int runs, int* rows)
{
    std::vector<double> t;
    *rows = d.run();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer e;
        e.start();
        d.run();
        t.push_back(e.nsecsElapsed() / 1e6);
    }
    return median(t);
}

// Counts the rows the view asked to draw.
class CountingDelegate : public ProductCardDelegate {
public:
    using ProductCardDelegate::ProductCardDelegate;
    mutable int painted = 0;
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        ++painted;
        ProductCardDelegate::paint(p, o, i);
    }
};

void waitIdle(ProductListModel& model)
{
    waitUntil([&] { return !model.isQueryPending(); }, 600000);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::applyPalette(app);
    AppTheme::apply(app);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;
    const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 15;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    auto db = std::make_shared<AppDatabase>(path);
    QElapsedTimer fillTimer;
    fillTimer.start();
    if (!fill(*db, count))
        return 1;
    std::printf("catalogue: %d products, 2 branches, 20 categories, units on every 5th, tiers on every 4th "
                "(filled in %lld ms)\n\n",
                count, qint64(fillTimer.elapsed()));

    auto query = std::make_shared<ProductListQuery>(db);
    ProductRepository repository(nullptr, db);
    ProductListModel model(query);
    model.setFilter(ProductFilter{});
    waitIdle(model);

    struct Case {
        const char* label;
        ProductFilter filter;
    };
    const std::vector<Case> cases = {
        {"search \"a\" (1 letter)", ProductFilter{.search = QStringLiteral("a")}},
        {"search \"kopi\"", ProductFilter{.search = QStringLiteral("kopi")}},
        {"search \"zzz\" (no match)", ProductFilter{.search = QStringLiteral("zzz")}},
        {"search \"sku\" (all match)", ProductFilter{.search = QStringLiteral("sku")}},
        {"search \"goreng 1\"", ProductFilter{.search = QStringLiteral("goreng 1")}},
        {"category 7", ProductFilter{.categoryId = 7}},
        {"price 20,000-40,000", ProductFilter{.minPrice = 20000.0, .maxPrice = 40000.0}},
        {"branch 1 + \"es\"", ProductFilter{.branchId = 1, .search = QStringLiteral("es")}},
    };
    std::printf("1. filter change -> first screen of rows in the model (%d rows a page), median of %d\n", ProductListModel::kFirstPageSize,
                runs);
    std::printf("%-26s %8s %10s %12s %12s %16s %14s %14s\n", "filter", "matches", "page rows", "model ms", "page SQL ms",
                "LIKE-only page ms", "all-rows SQL ms", "getProducts ms");
    for (const Case& c : cases) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            // A real change each time: from no filter to the case's filter.
            model.setFilter(ProductFilter{});
            waitIdle(model);
            QElapsedTimer e;
            e.start();
            model.setFilter(c.filter);
            waitIdle(model);
            times.push_back(e.nsecsElapsed() / 1e6);
        }
        const int pageRows = model.rowCount();
        const auto page = product::detail::buildProductPage(c.filter, std::nullopt, ProductListModel::kFirstPageSize);
        Direct directPage;
        if (!directPage.open(path, page.sql, page.params))
            return 1;
        int directRows = 0;
        const double pageMs = timeDirect(directPage, runs, &directRows);
        // The same page as the search ran it before the index: LIKE over products in id order.
        product::detail::ProductPageQuery likeOnly;
        {
            QString where = product::detail::buildProductWhere(c.filter, likeOnly.params, product::detail::SearchIndexUse::None);
            likeOnly.params.append(qint64(ProductListModel::kFirstPageSize) + 1);
            likeOnly.sql = QStringLiteral("SELECT \"products\".\"id\", \"products\".\"name\", \"products\".\"sku\", "
                                          "\"products\".\"price\", \"products\".\"image_url\", \"products\".\"branch_id\", "
                                          "\"branches\".\"name\", \"categories\".\"name\", \"products\".\"product_type\" FROM \"products\" "
                                          "LEFT OUTER JOIN \"branches\" ON \"branches\".\"id\" = \"products\".\"branch_id\" "
                                          "LEFT OUTER JOIN \"categories\" ON \"categories\".\"id\" = \"products\".\"category_id\"")
                          + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where)
                          + QStringLiteral(" ORDER BY \"products\".\"id\" LIMIT ?%1").arg(likeOnly.params.size());
        }
        Direct directLike;
        if (!directLike.open(path, likeOnly.sql, likeOnly.params))
            return 1;
        int likeRows = 0;
        const double likeMs = timeDirect(directLike, runs, &likeRows);
        const auto all = product::detail::buildProductSearch(c.filter);
        Direct directAll;
        if (!directAll.open(path, all.sql, all.params))
            return 1;
        int matches = 0;
        const double allMs = timeDirect(directAll, std::max(3, runs / 3), &matches);
        std::vector<double> old;
        for (int i = 0; i < std::max(3, runs / 3); ++i) {
            QElapsedTimer e;
            e.start();
            auto r = QCoro::waitFor(repository.getProducts(c.filter));
            old.push_back(e.nsecsElapsed() / 1e6);
        }
        std::printf("%-26s %8d %10d %12.2f %12.2f %16.2f %14.2f %14.2f\n", c.label, matches, pageRows, median(times), pageMs,
                    likeMs, allMs, median(old));
    }

    // 2. Scrolling the whole one-letter result in a view.
    QWidget window;
    window.resize(1280, 720);
    auto* view = new ProductCardView(&window);
    view->setGeometry(0, 0, 1280, 720);
    auto* delegate = new CountingDelegate(nullptr, [] { return QStringLiteral("Branch"); }, view);
    view->setItemDelegate(delegate);
    view->setModel(&model);
    window.show();
    const ProductFilter one{.search = QStringLiteral("a")};
    model.setFilter(one);
    waitIdle(model);
    QCoreApplication::processEvents();
    delegate->painted = 0;
    QElapsedTimer scroll;
    scroll.start();
    int steps = 0;
    while (true) {
        QScrollBar* bar = view->verticalScrollBar();
        // A screen at a time, as a user flicking through the list.
        bar->setValue(std::min(bar->maximum(), bar->value() + view->viewport()->height()));
        QCoreApplication::processEvents();
        view->viewport()->repaint();
        ++steps;
        if (bar->value() >= bar->maximum()) {
            if (model.isComplete())
                break;
            // At the end of what is fetched: the next page is on its way.
            const int before = model.rowCount();
            waitUntil([&] { return model.rowCount() != before || model.isComplete(); }, 600000);
            view->doItemsLayout();
        }
    }
    const double scrollMs = scroll.nsecsElapsed() / 1e6;
    const auto all = product::detail::buildProductSearch(one);
    Direct directAll;
    if (!directAll.open(path, all.sql, all.params))
        return 1;
    int allRows = 0;
    const double allMs = timeDirect(directAll, 3, &allRows);
    std::printf("\n2. scrolling the whole \"a\" list (%d matches) in a 1280x720 view, a screen per step\n", allRows);
    std::printf("   %d steps, %.1f ms in all (%.2f ms a step), %d rows fetched, %d rows drawn (%.1f a step);"
                " the whole result through sqlite3: %.2f ms\n",
                steps, scrollMs, scrollMs / steps, model.rowCount(), delegate->painted,
                double(delegate->painted) / steps, allMs);
    return 0;
}
