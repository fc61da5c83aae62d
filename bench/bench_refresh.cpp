// A catalogue refresh at 100,000 products as a till meets it: the selling screen is open under the
// app's theme with the whole catalogue stored, and its refresh (what F5, pull-to-refresh and a
// "price_update" run) fetches every product again from a loopback back office, with new prices.
// While it runs, a cashier scans a code every 200 ms. Measured:
//   - the UI's worst freeze: the longest gap between two ticks of a 5 ms timer on the UI thread,
//     less the 5 ms, and when in the refresh it began;
//   - each scan's wait, from the Enter that closes the scanned code to the line in the cart (goal:
//     within 500 ms), beside the same scan with nothing else running, in the same run;
//   - the refresh's own time, to the grid reloaded.
//
//   bench_refresh [products=100000] [refreshes=3]

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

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
#include "features/cart/providers/cart_provider.h"
#include "features/product/presentation/models/product_list_model.h"
#include "startup/core_wiring.h"

#include "bench_support.h"

namespace {

// The stored catalogue: what an earlier pull left.
bool fill(AppDatabase& db, int count)
{
    return fillDatabase(db, [&db, count](database::Transaction& tx) -> VoidResult {
        if (auto r = insertCategories(db, tx, 20); !r)
            return r;
        for (int i = 1; i <= count; ++i) {
            ProductsCompanion row{.id = qint64(i),
                                  .storeId = qint64(1),
                                  .name = QStringLiteral("Produk %1").arg(i),
                                  .sku = skuOf(i),
                                  .price = double(1000 + i % 5000),
                                  .categoryId = qint64(1 + i % 20),
                                  .productType = QStringLiteral("finished_good")};
            if (auto r = tx.insert(db.products(), row); !r)
                return Err(r.error());
        }
        return {};
    });
}

bool hasUnits(int i)
{
    return i % 5 == 0;
}

// GET /products as the back office answers it: every product with its category and a wholesale
// tier, every fifth with two units, each price a little higher than stored.
QByteArray makeAnswer(int count)
{
    QByteArray out;
    out.reserve(qsizetype(count) * 700);
    out += '[';
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            out += ',';
        const QByteArray n = QByteArray::number(i);
        const QByteArray c = QByteArray::number(1 + i % 20);
        out += "{\"id\":" + n + ",\"store_id\":1,\"branch_id\":null,\"name\":\"Produk " + n + "\",\"sku\":\"" + skuOf(i).toLatin1()
            + "\",\"price\":" + QByteArray::number(1100 + i % 5000) + ",\"image_url\":null,\"category_id\":" + c
            + ",\"description\":\"Deskripsi produk nomor " + n + "\",\"track_stock\":true,\"product_type\":\"finished_good\","
              "\"has_serial_number\":false,\"has_batch_number\":false,\"stock_quantity\":12,"
              "\"created_at\":\"2025-01-02T03:04:05.000Z\",\"updated_at\":\"2025-06-01T08:00:00.000Z\","
              "\"category\":{\"id\":" + c + ",\"store_id\":1,\"branch_id\":null,\"name\":\"Kategori " + c
            + "\",\"description\":null},\"branch\":null,\"units\":";
        // Every fifth product is also sold in packs (a scan of it asks which unit: not scanned below).
        if (hasUnits(i))
            out += "[{\"id\":" + QByteArray::number(qint64(i) * 2) + ",\"unit_name\":\"Pak\",\"conversion_factor\":6,"
                   "\"barcode\":\"899" + QByteArray::number(qint64(i) * 2) + "\",\"price\":5500},{\"id\":"
                + QByteArray::number(qint64(i) * 2 + 1) + ",\"unit_name\":\"Dus\",\"conversion_factor\":24,\"barcode\":\"899"
                + QByteArray::number(qint64(i) * 2 + 1) + "\",\"price\":21000}]";
        else
            out += "[]";
        out += ",\"wholesale_prices\":[{\"id\":" + n + ",\"min_quantity\":10,\"price\":" + QByteArray::number(900 + i % 5000)
            + "}]}";
    }
    out += ']';
    return out;
}

// What the loopback back office answers: the catalogue for GET /api/products, an empty list for
// whatever else the screen asks.
QByteArray answerTo(const QByteArray& head, const QByteArray& catalogue)
{
    const bool isCatalogue = head.startsWith("GET /api/products ") || head.startsWith("GET /api/products?");
    return isCatalogue ? catalogue : QByteArray("[]");
}

double at(std::vector<double> v, double share)
{
    return percentile(std::move(v), share);
}

// The longest gap between two ticks of a 5 ms timer, less the 5 ms: how long the UI stood still.
class FreezeMeter : public QObject {
public:
    FreezeMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = m_clock.nsecsElapsed() / 1e6;
            note(now);
            m_last = now;
        });
    }
    void start()
    {
        m_worst = 0;
        m_worstAt = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start(int(kTickMs));
    }
    double stop()
    {
        m_timer.stop();
        // The time since the last tick counts too.
        note(m_clock.nsecsElapsed() / 1e6);
        return std::max(0.0, m_worst);
    }
    // When the worst freeze began, in ms from the start.
    double worstAt() const { return m_worstAt; }

private:
    void note(double now)
    {
        if (now - m_last - kTickMs > m_worst) {
            m_worst = now - m_last - kTickMs;
            m_worstAt = m_last;
        }
    }

    static constexpr double kTickMs = 5;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_worst = 0;
    double m_worstAt = 0;
};

// What F5 runs; `done` once the grid is reloaded.
QCoro::Task<> runRefresh(PosProductScreen* screen, bool* ok, bool* done)
{
    auto task = screen->refreshCatalogue();
    *ok = bool(co_await std::move(task));
    *done = true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::applyPalette(app);
    AppTheme::apply(app);
    quorvel::registerCoreInterfaces();
    const int count = argc > 1 ? std::max(100, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    const int refreshes = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
    auto clock = std::make_shared<FakeClock>();
    setAppClock(clock);

    QTemporaryDir dir;
    auto db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("db.sqlite")));
    QElapsedTimer fillTimer;
    fillTimer.start();
    if (!fill(*db, count))
        return 1;
    const QByteArray catalogue = makeAnswer(count);
    // On a thread of its own: a back office's writing is not the till's freeze.
    ThreadedLoopbackServer server([catalogue](const QByteArray& head) { return answerTo(head, catalogue); });
    if (!server.listen()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("catalogue: %d products stored (filled in %lld ms); the refresh's answer: the same products with\n"
                "new prices, a tier each and two units on every fifth\n\n",
                count, qint64(fillTimer.elapsed()));
    const QString base = QStringLiteral("http://127.0.0.1:%1/api").arg(server.port());

    int failed = 0;
    {
        SellingWindow till(db, base, QStringLiteral("bench-token"));
        ProviderContainer& container = till.container;
        QWidget& window = till.window;
        PosProductScreen* screen = till.screen;
        ScaffoldMessenger& messenger = *till.messenger;
        window.show();
        waitUntil([&] { return screen->model()->hasLoaded(); }, 60000);
        CartNotifier& cart = container.read(cartProvider);
        Lcg rng;

        // One scan: the code typed as a scanner types it, timed from its Enter to the line in the
        // cart; -1 when no line came within `timeoutMs`.
        auto scan = [&](int timeoutMs) -> double {
            cart.clearCart();
            waitUntil([&] { return !cart.isBusy() && cart.state().isEmpty(); }, timeoutMs);
            int id = int(1 + rng.next() % count);
            if (hasUnits(id))
                id = id > 1 ? id - 1 : id + 1;
            const QString sku = skuOf(id);
            for (const QChar ch : sku)
                sendKey(screen, Qt::Key(ch.toUpper().unicode()), QString(ch));
            QElapsedTimer e;
            e.start();
            sendKey(screen, Qt::Key_Return, QStringLiteral("\r"));
            const bool landed = waitUntil([&] { return !cart.state().isEmpty(); }, timeoutMs);
            const double ms = e.nsecsElapsed() / 1e6;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    d->reject();
            // The clock stays: it also times the refresh's request. Message bars go by hand.
            messenger.hideCurrentSnackBar();
            return landed ? ms : -1;
        };
        // The same scans with nothing else running.
        std::vector<double> idle;
        for (int i = 0; i < 15; ++i) {
            const double ms = scan(5000);
            if (ms >= 0)
                idle.push_back(ms);
            idleFor(20);
        }

        std::printf("%-10s %12s %16s %12s %8s %16s %16s %9s\n", "refresh", "refresh ms", "worst freeze ms", "freeze at ms",
                    "scans", "scan median ms", "scan worst ms", "missed");
        std::vector<double> totals, freezes, allScans;
        int missedAll = 0;
        for (int round = 1; round <= refreshes; ++round) {
            FreezeMeter freeze;
            bool done = false;
            bool ok = false;
            QElapsedTimer took;
            took.start();
            freeze.start();
            QCoro::Task<> refresh = runRefresh(screen, &ok, &done);
            std::vector<double> scans;
            int missed = 0;
            while (!done) {
                idleFor(200);
                if (done)
                    break;
                // A scan that takes more than 5 s counts as missed.
                const double ms = scan(5000);
                if (ms < 0)
                    ++missed;
                else
                    scans.push_back(ms);
            }
            const double total = took.nsecsElapsed() / 1e6;
            const double worstFreeze = freeze.stop();
            if (!ok) {
                std::fprintf(stderr, "the refresh failed: %s\n", qPrintable(screen->refreshStatus()->text()));
                ++failed;
            }
            std::printf("%-10d %12.0f %16.1f %12.0f %8zu %16.1f %16.1f %9d\n", round, total, worstFreeze, freeze.worstAt(),
                        scans.size(), at(scans, 0.5), at(scans, 1.0), missed);
            std::fflush(stdout);
            totals.push_back(total);
            freezes.push_back(worstFreeze);
            allScans.insert(allScans.end(), scans.begin(), scans.end());
            missedAll += missed;
        }
        std::printf("\nmedian of %d refreshes: %.0f ms; worst UI freeze: median %.1f ms, worst %.1f ms\n", refreshes,
                    at(totals, 0.5), at(freezes, 0.5), at(freezes, 1.0));
        std::printf("scan during a refresh (%zu scans): median %.1f ms, p90 %.1f ms, worst %.1f ms, %d missed   "
                    "(goal: every scan within 500 ms)\n",
                    allScans.size(), at(allScans, 0.5), at(allScans, 0.9), at(allScans, 1.0), missedAll);
        std::printf("the same scan with nothing else running (%zu scans): median %.1f ms, worst %.1f ms\n", idle.size(),
                    at(idle, 0.5), at(idle, 1.0));
        window.hide();
    }
    setAppClock(nullptr);
    return failed ? 1 : 0;
}
