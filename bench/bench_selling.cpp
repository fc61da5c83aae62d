// The selling screen at 50,000 products, shown offscreen at 1280 x 720 under the app's theme (its
// palette, font and application-wide style sheet, applied as at start-up):
//   1. a scan: from the Enter that closes a scanned SKU to the new line in the cart's state,
//      against the bare SKU look-up stepped through sqlite3, and against what a minimal program
//      does for one new line: the look-up, a row added to a list model and the list painted;
//   2. a typed search letter: what the cashier waits from the keystroke to the grid painted (the
//      search's debounce, a fixed pause on a fake clock here, plus the measured rest), and from the
//      end of the debounce to the grid's model holding its first page, against the same page
//      query through sqlite3.
//
//   bench_selling [products=50000] [runs=25]

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QWindow>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/connectivity.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/presentation/pos_product_screen.h"
#include "features/cart/presentation/selling/add_to_cart_flow.h"
#include "features/cart/presentation/selling/pos_product_grid.h"
#include "features/cart/providers/cart_provider.h"
#include "features/product/data/product_list_query.h"
#include "features/product/presentation/models/product_list_model.h"
#include "features/product/presentation/widgets/product_filters_widget.h"

#include "bench_support.h"
#include "direct_sql.h"
#include "startup/core_wiring.h"

namespace {

bool fill(AppDatabase& db, int count)
{
    return fillDatabase(db, [&db, count](database::Transaction& tx) -> VoidResult {
        if (auto r = insertCategories(db, tx, 20); !r)
            return r;
        Lcg rng;
        for (int i = 1; i <= count; ++i) {
            const QString name = wordName(rng, i);
            // Mostly finished goods, some open-price and raw materials (not in the grid).
            const quint32 kind = rng.next() % 20;
            const QString type = kind == 0 ? QStringLiteral("open_price")
                                 : kind == 1 ? QStringLiteral("raw_material")
                                             : QStringLiteral("finished_good");
            ProductsCompanion row{.id = qint64(i),
                                  .storeId = qint64(1),
                                  .name = name,
                                  .sku = skuOf(i),
                                  .price = double(1000 + rng.next() % 200 * 500),
                                  .categoryId = qint64(1 + rng.next() % 20),
                                  .productType = type};
            if (auto r = tx.insert(db.products(), row); !r)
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

// The longest wait for one step, in real time: a scan that adds nothing (e.g. a sold-out product)
// must not hang the run.
constexpr int kWaitMs = 30000;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Every widget is polished against the app's style sheet, as on a till.
    AppTheme::applyPalette(app);
    AppTheme::apply(app);
    // Containers built here read the session as the running app does.
    quorvel::registerCoreInterfaces();
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;
    const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 25;
    auto clock = std::make_shared<FakeClock>();
    setAppClock(clock);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    auto db = std::make_shared<AppDatabase>(path);
    QElapsedTimer fillTimer;
    fillTimer.start();
    if (!fill(*db, count))
        return 1;
    std::printf("catalogue: %d products (5 %% open-price, 5 %% raw materials), 20 categories, tiers on every 4th "
                "(filled in %lld ms)\n\n",
                count, qint64(fillTimer.elapsed()));

    {
        SellingWindow till(db, QStringLiteral("http://127.0.0.1:1/api"));
        PosProductScreen* screen = till.screen;
        till.window.show();
        waitUntil([&] { return screen->model()->hasLoaded(); }, kWaitMs);
        CartNotifier& cart = till.container.read(cartProvider);

        // 1. Scans.
        Lcg rng;
        std::vector<double> scans;
        for (int i = 0; i < runs; ++i) {
            cart.clearCart();
            waitUntil([&] { return !cart.isBusy() && cart.state().isEmpty(); }, kWaitMs);
            const QString sku = skuOf(int(2 + rng.next() % (count - 1)));
            for (const QChar ch : sku)
                sendKey(screen, ch.unicode() >= 'a' ? Qt::Key(ch.toUpper().unicode()) : Qt::Key(ch.unicode()), QString(ch));
            QElapsedTimer e;
            e.start();
            sendKey(screen, Qt::Key_Return, QStringLiteral("\r"));
            waitUntil([&] { return !cart.state().isEmpty() || screen->addToCartFlow()->progressDialog(); }, 1000);
            scans.push_back(e.nsecsElapsed() / 1e6);
            // An open-price product opens its prompt: close it for the next run.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    d->reject();
            if (cart.state().isEmpty())
                scans.pop_back();
            clock->advance(3000);  // message bars go
        }
        Direct lookup;
        if (!lookup.open(path, QStringLiteral("SELECT * FROM \"products\" WHERE \"products\".\"sku\" = ?1")))
            return 1;
        std::vector<double> bare;
        for (int i = 0; i < runs; ++i) {
            lookup.bind({skuOf(int(2 + rng.next() % (count - 1)))});
            QElapsedTimer e;
            e.start();
            lookup.run();
            bare.push_back(e.nsecsElapsed() / 1e6);
        }
        // A minimal program's line: the look-up, a row in a list model, the list painted at once.
        std::vector<double> minimal;
        int painted = 0;
        {
            // Counts the rows the list drew, to be sure the paint happened.
            struct Counting : QStyledItemDelegate {
                int* count;
                explicit Counting(int* c) : count(c) {}
                void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override
                {
                    ++*count;
                    QStyledItemDelegate::paint(p, o, i);
                }
            } delegate(&painted);
            QStandardItemModel lines;
            QListView view;
            view.setModel(&lines);
            view.setItemDelegate(&delegate);
            view.resize(400, 600);
            view.show();
            waitUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }, kWaitMs);
            for (int i = 0; i < runs; ++i) {
                const QString sku = skuOf(int(2 + rng.next() % (count - 1)));
                lookup.bind({sku});
                QElapsedTimer e;
                e.start();
                lookup.run();
                lines.appendRow(new QStandardItem(sku + QStringLiteral("  1 x")));
                view.doItemsLayout();
                view.viewport()->repaint();
                minimal.push_back(e.nsecsElapsed() / 1e6);
            }
        }
        std::printf("1. scan: Enter -> line in the cart (%zu runs; open-price products skipped)\n", scans.size());
        const double scanMedian = median(scans), scanP90 = percentile(scans, 0.9), bareMedian = median(bare);
        std::printf("   screen: median %.2f ms, p90 %.2f ms, max %.2f ms   (goal: p90 under 30 ms)\n", scanMedian, scanP90,
                    *std::max_element(scans.begin(), scans.end()));
        std::printf("   bare SQL look-up by SKU: median %.3f ms; screen/look-up: median %.0fx, p90 %.0fx\n", bareMedian,
                    scanMedian / bareMedian, scanP90 / bareMedian);
        std::printf("   minimal program's line (look-up, model row, list painted; %.1f rows drawn a line): median %.3f ms; "
                    "screen/minimal: median %.1fx\n\n",
                    double(painted) / std::max(1, runs), median(minimal), scanMedian / median(minimal));

        // 2. Search letters.
        QLineEdit* search = screen->filters()->searchController();
        std::printf("2. typed search letter -> grid model updated (after the %d ms debounce), median of %d\n",
                    PosProductScreen::kSearchDebounceMs, runs);
        // The bare round trip to the database worker and back (a statement that reads nothing).
        std::vector<double> hops;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer e;
            e.start();
            auto hop = db->select(QStringLiteral("SELECT 1"));
            QCoro::waitFor(std::move(hop));
            hops.push_back(e.nsecsElapsed() / 1e6);
        }
        std::printf("   worker round trip (SELECT 1): median %.3f ms\n", median(hops));
        std::printf("%-10s %10s %16s %12s %14s %12s %12s\n", "search", "page rows", "key->painted ms", "model ms",
                    "model+paint ms", "page SQL ms", "reset ms");
        for (const QString letter : {QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("z")}) {
            std::vector<double> model, painted, reset, waited;
            qint64 resetStartNs = 0, resetEndNs = 0;
            QElapsedTimer e;
            const QMetaObject::Connection stamp = QObject::connect(
                screen->model(), &QAbstractItemModel::modelAboutToBeReset, screen->model(),
                [&] { resetStartNs = e.nsecsElapsed(); });
            // The model's reset is done (and the views told) when it emits modelReset; what the
            // event loop does after that (painting) is counted apart.
            const QMetaObject::Connection stampEnd = QObject::connect(
                screen->model(), &QAbstractItemModel::modelReset, screen->model(), [&] {
                    resetEndNs = e.nsecsElapsed();
                });
            for (int i = 0; i < runs; ++i) {
                search->setText(QString());
                clock->advance(PosProductScreen::kSearchDebounceMs);
                waitUntil([&] { return !screen->model()->isQueryPending(); }, kWaitMs);
                // The letter typed into the search field, as a keyboard sends it.
                QElapsedTimer typed;
                typed.start();
                sendKey(search, Qt::Key(letter.toUpper().at(0).unicode()), letter);
                const double keyMs = typed.nsecsElapsed() / 1e6;
                clock->advance(PosProductScreen::kSearchDebounceMs - 1);
                e.start();
                resetStartNs = 0;
                resetEndNs = 0;
                clock->advance(1);  // the debounce ends: the query starts
                waitUntil([&] { return !screen->model()->isQueryPending(); }, kWaitMs);
                model.push_back((resetEndNs > 0 ? resetEndNs : e.nsecsElapsed()) / 1e6);
                // From the page reaching the UI thread to the model updated (the view's own part).
                reset.push_back(resetStartNs > 0 && resetEndNs > 0 ? (resetEndNs - resetStartNs) / 1e6 : 0.0);
                screen->grid()->viewport()->repaint();
                painted.push_back(e.nsecsElapsed() / 1e6);
                waited.push_back(keyMs + PosProductScreen::kSearchDebounceMs + painted.back());
            }
            QObject::disconnect(stamp);
            QObject::disconnect(stampEnd);
            ProductFilter filter;
            filter.search = letter;
            filter.sellableOnly = true;
            const auto page = product::detail::buildProductPage(filter, std::nullopt, ProductListModel::kFirstPageSize);
            Direct direct;
            if (!direct.open(path, page.sql))
                return 1;
            std::vector<double> sql;
            for (int i = 0; i < runs; ++i) {
                direct.bind(page.params);
                QElapsedTimer e;
                e.start();
                direct.run();
                sql.push_back(e.nsecsElapsed() / 1e6);
            }
            std::printf("%-10s %10d %16.3f %12.3f %14.3f %12.3f %12.3f\n",
                        qPrintable(QStringLiteral("\"") + letter + QLatin1Char('"')), screen->model()->rowCount(),
                        median(waited), median(model), median(painted), median(sql), median(reset));
        }
        std::printf("   (key->painted: what the cashier waits, of which %d ms is the debounce that keeps a typed word\n"
                    "    from querying every letter; goal: the grid painted within one frame (16 ms) after it;\n"
                    "    model = from the debounce's end to the model updated; reset = from the page reaching the\n"
                    "    UI thread to the model updated)\n",
                    PosProductScreen::kSearchDebounceMs);
        till.window.hide();
    }
    setAppClock(nullptr);
    return 0;
}
