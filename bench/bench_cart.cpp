// The cart at 200 lines: 100 products, each as a piece line and a carton line, every product with
// three wholesale tiers. Times each operation as the till sees it: the cart change with its
// re-pricing, the "cart_update" message built for the customer display, and the fee map read
// again (the message text is built whether or not a display is connected). Prints the CPU-time
// median and 95th percentile per kind of operation beside the wall clock's; the goal is a CPU-time
// median under 1 ms each. There is no floor: the cart's re-pricing is the app's own work.
//
//   bench_cart [quantity changes=2000]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_clock.h"
#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/connectivity.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/data/cart_fees.h"
#include "features/cart/providers/cart_provider.h"
#include "startup/core_wiring.h"

namespace {

constexpr int kProducts = 100;

using BenchStats = BenchTimes;

bool fillCatalogue(AppDatabase& db)
{
    auto result = QCoro::waitFor(db.transaction([&db](database::Transaction& tx) -> VoidResult {
        for (int p = 1; p <= kProducts; ++p) {
            if (auto r = tx.insert(db.products(), ProductsCompanion{.id = qint64(p), .storeId = qint64(1),
                                                                     .name = QStringLiteral("Barang %1").arg(p),
                                                                     .sku = QStringLiteral("SKU%1").arg(p),
                                                                     .price = 1000.0 + p, .categoryId = qint64(1)});
                !r)
                return Err(r.error());
            if (auto r = tx.insert(db.productUnits(),
                                   ProductUnitsCompanion{.id = qint64(p), .productId = qint64(p),
                                                         .unitName = QStringLiteral("Karton"),
                                                         .conversionFactor = 12.0});
                !r)
                return Err(r.error());
            for (const auto& [minQ, price] : {std::pair{10.0, 950.0}, {50.0, 900.0}, {200.0, 850.0}})
                if (auto r = tx.insert(db.wholesalePrices(), WholesalePricesCompanion{.productId = qint64(p),
                                                                                      .minQuantity = minQ,
                                                                                      .price = price + p});
                    !r)
                    return Err(r.error());
        }
        return {};
    }));
    if (!result)
        std::fprintf(stderr, "fill failed: %s\n", qPrintable(result.error()));
    return bool(result);
}

User benchUser()
{
    UserFields f;
    f.id = 1;
    f.role = QStringLiteral("cashier");
    f.branchId = 3;
    f.branch = Branch({.id = 3, .storeId = 1, .name = QStringLiteral("Pusat"), .taxPpn = 11, .isPpnEnabled = true,
                       .taxPb1 = 10, .isPb1Enabled = true, .serviceFee = 2000, .isServiceFeeEnabled = true});
    return User(f);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Containers built here read the session as the running app does.
    quorvel::registerCoreInterfaces();
    const int changes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;

    QTemporaryDir dir;
    auto db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("bench.sqlite")));
    if (!fillCatalogue(*db))
        return 1;
    ProviderContainer container(std::vector<Override>{
        databaseProvider.overrideWithValue(db),
        preferencesProvider.overrideWithValue(std::make_shared<MemoryPreferences>()),
        secureStorageProvider.overrideWithValue(std::make_shared<MemorySecureStorage>()),
        connectivityProvider.overrideWithValue(std::make_shared<FakeConnectivityMonitor>()),
        appLifecycleProvider.overrideWithValue(std::make_shared<FakeAppLifecycle>()),
        dioProvider.overrideWith([](Ref&) {
            return std::make_shared<HttpClient>(HttpClient::jsonOptions(QStringLiteral("http://127.0.0.1:1/api")));
        }),
    });
    setState(container, currentUserProvider, std::optional<User>(benchUser()));
    CartNotifier& cart = container.read(cartProvider);

    BenchClock timer;
    BenchStats firstAdds, adds, quantity, messageOnly;
    double feeTotal = 0;
    const auto run = [&](BenchStats& stats, QCoro::Task<VoidResult> task) {
        // Most operations finish within the call (only a tier read can fail, and it always waits).
        const VoidResult r = task.isReady() ? VoidResult() : QCoro::waitFor(std::move(task));
        feeTotal += container.read(cartFeesProvider).total;
        stats.add(timer);
        if (!r)
            std::fprintf(stderr, "operation failed: %s\n", qPrintable(r.error()));
    };

    // 200 lines: a piece line (reads the product's tiers once) and a carton line per product.
    for (int p = 1; p <= kProducts; ++p) {
        const product::Product product(product::ProductFields{.id = p, .storeId = 1, .name = QStringLiteral("Barang %1").arg(p),
                                                              .sku = QStringLiteral("SKU%1").arg(p), .price = 1000.0 + p});
        const ProductUnit carton(ProductUnit::Data{.id = p, .productId = p, .unitName = QStringLiteral("Karton"),
                                                   .conversionFactor = 12});
        timer.start();
        run(firstAdds, cart.addToCart(product));
        timer.start();
        run(adds, cart.addToCart(product, {.quantity = 2, .selectedUnit = carton}));
    }
    // Scans of products already in the cart (merges).
    for (int i = 0; i < 400; ++i) {
        const int p = 1 + (i * 37) % kProducts;
        const product::Product product(product::ProductFields{.id = p, .storeId = 1, .name = QStringLiteral("Barang %1").arg(p),
                                                              .sku = QStringLiteral("SKU%1").arg(p), .price = 1000.0 + p});
        timer.start();
        run(adds, cart.addToCart(product));
    }
    // Quantity changes across the tiers.
    for (int i = 0; i < changes; ++i) {
        const QList<CartItem>& lines = cart.state();
        const CartItem line = lines[(i * 53) % lines.size()];
        timer.start();
        run(quantity, cart.updateQuantity(line, 1 + (i % 30)));
    }
    // The message alone, from lines whose text is already encoded, and from fresh lines.
    for (int i = 0; i < 200; ++i) {
        timer.start();
        const QByteArray text = CartNotifier::cartUpdateText(cart.state());
        messageOnly.add(timer);
        if (text.isEmpty())
            return 1;
    }
    BenchStats messageFresh;
    for (int i = 0; i < 20; ++i) {
        QList<CartItem> fresh;
        for (const CartItem& line : cart.state())
            fresh.append(line.copyWith({.quantity = line.quantity()}));
        timer.start();
        const QByteArray text = CartNotifier::cartUpdateText(fresh);
        messageFresh.add(timer);
        if (text.isEmpty())
            return 1;
    }

    std::printf("cart of %lld lines, total Rp %.0f (fees checksum %.0f)\n", qint64(cart.state().size()),
                cart.totalAmount(), feeTotal);
    firstAdds.print("add, first of a product (tier read)");
    adds.print("add / merge");
    quantity.print("quantity change");
    messageOnly.print("cart_update text (cached lines)");
    messageFresh.print("cart_update text (200 new lines)");
    return 0;
}
