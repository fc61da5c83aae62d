// The kitchen feed at 500 open orders: the time from one /ws/kitchen text frame to the feed's
// list and its Qt model updated (the frame decoded as the socket decodes it, the message applied,
// the model told row by row), and the same with the main screen's badge count read again after
// each frame. A frame must never rebuild the model: the model's resets are counted and must stay 0.
// Prints the mean, median and 95th percentile per kind of frame, in wall time and in the thread's
// CPU time (on a busy machine the wall time also counts waiting for a core); the goal is under 5 ms.
//
//   bench_kitchen_feed [frames per kind=1000]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

#include "features/auth/providers/auth_providers.h"
#include "features/kitchen/providers/kitchen_providers.h"
#include "startup/core_wiring.h"

namespace {

constexpr int kOpenOrders = 500;

double threadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

struct FeedStats {
    std::vector<double> us;
    void print(const char* label) const
    {
        if (us.empty())
            return;
        std::vector<double> sorted = us;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : sorted)
            sum += v;
        std::printf("%-40s n=%5zu  mean %8.1f us  median %8.1f us  p95 %8.1f us  max %8.1f us\n", label, sorted.size(),
                    sum / double(sorted.size()), sorted[sorted.size() / 2], sorted[sorted.size() * 95 / 100],
                    sorted.back());
    }
};

QJsonObject orderJson(int id, const QString& kitchenStatus)
{
    QJsonArray items;
    for (int i = 0; i < 3; ++i)
        items.append(QJsonObject{{"id", id * 10 + i}, {"product_id", i + 1},
                                 {"product", QJsonObject{{"id", i + 1}, {"name", QStringLiteral("Menu %1").arg(i + 1)}}},
                                 {"quantity", 1 + i}, {"price", 15000}, {"note", i == 0 ? QJsonValue("Tanpa es") : QJsonValue()}});
    return QJsonObject{{"id", id},
                       {"branch_id", 3},
                       {"transaction_id", QStringLiteral("TRX-%1").arg(id / 2, 6, 10, QLatin1Char('0'))},
                       {"status", "paid"},
                       {"order_type", id % 3 == 0 ? "dine_in" : "take_away"},
                       {"kitchen_status", kitchenStatus},
                       {"created_at", QDateTime::currentDateTimeUtc().addSecs(-id).toString(Qt::ISODate)},
                       {"table", QJsonObject{{"id", 1}, {"branch_id", 3}, {"name", "Meja 1"}}},
                       {"items", items}};
}

QByteArray frame(const char* type, const QJsonObject& order)
{
    return QJsonDocument(QJsonObject{{"type", type}, {"order", order}}).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Containers built here read the session as the running app does.
    quorvel::registerCoreInterfaces();
    const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;

    UserFields u;
    u.id = 1;
    u.username = QStringLiteral("dapur");
    u.role = QStringLiteral("kitchen");
    u.branchId = 3;
    ProviderContainer container;
    setState(container, currentUserProvider, std::optional<User>(User(u)));

    QList<OrderModel> open;
    for (int id = kOpenOrders; id >= 1; --id)
        open.append(OrderModel::fromJson(orderJson(id, id % 2 ? "pending" : "cooking")).value());
    KitchenNotifier feed(container, nullptr);
    feed.startWith(open);
    int resets = 0;
    QObject::connect(feed.model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    resets = 0;

    QRandomGenerator rng(20261215);
    std::vector<QByteArray> updates;
    for (int i = 0; i < frames; ++i)
        updates.push_back(frame("update_order", orderJson(int(rng.bounded(kOpenOrders)) + 1,
                                                          i % 2 ? QStringLiteral("ready") : QStringLiteral("cooking"))));
    std::vector<QByteArray> additions;
    for (int i = 0; i < frames; ++i)
        additions.push_back(frame("new_order", orderJson(kOpenOrders + 1 + i, QStringLiteral("pending"))));

    auto apply = [&feed](const QByteArray& text) {
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        feed.handleMessage(doc.object());
    };
    FeedStats updateStats, addStats, badgeStats, updateCpu, addCpu, badgeCpu;
    QElapsedTimer t;
    for (const QByteArray& f : updates) {
        const double cpu = threadCpuUs();
        t.start();
        apply(f);
        updateStats.us.push_back(double(t.nsecsElapsed()) / 1000.0);
        updateCpu.us.push_back(threadCpuUs() - cpu);
    }
    // New orders: the list grows from 500 by one per frame.
    for (int i = 0; i < frames / 2; ++i) {
        const double cpu = threadCpuUs();
        t.start();
        apply(additions[size_t(i)]);
        addStats.us.push_back(double(t.nsecsElapsed()) / 1000.0);
        addCpu.us.push_back(threadCpuUs() - cpu);
    }
    // The badge as the main screen reads it after every change of the feed.
    const Override feedOverride = kitchenProvider.overrideWith([&feed](Ref&) {
        return std::shared_ptr<KitchenNotifier>(&feed, [](KitchenNotifier*) {});
    });
    // Back to the 500 open orders (a load, not a frame: its reset is not counted).
    const int resetsInFrames = resets;
    feed.startWith(open);
    const int resetsAfterLoad = resets;
    ProviderContainer badged({feedOverride});
    setState(badged, currentUserProvider, std::optional<User>(User(u)));
    int lastCount = badged.read(kitchenOrderCountProvider);
    for (int i = frames / 2; i < frames; ++i) {
        const double cpu = threadCpuUs();
        t.start();
        apply(additions[size_t(i)]);
        lastCount = badged.read(kitchenOrderCountProvider);
        badgeStats.us.push_back(double(t.nsecsElapsed()) / 1000.0);
        badgeCpu.us.push_back(threadCpuUs() - cpu);
    }
    resets = resetsInFrames + (resets - resetsAfterLoad);

    std::printf("kitchen feed: %d open orders at start, %d frames per kind\n", kOpenOrders, frames);
    updateStats.print("update_order -> list and model");
    addStats.print("new_order -> list and model");
    badgeStats.print("new_order -> list, model and badge");
    updateCpu.print("  CPU: update_order");
    addCpu.print("  CPU: new_order");
    badgeCpu.print("  CPU: new_order with badge");
    std::printf("rows in the model: %d, model resets during frames: %d, badge: %d\n", feed.model()->rowCount(), resets,
                lastCount);
    return resets == 0 ? 0 : 1;
}
