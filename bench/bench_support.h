#pragma once

// What several benchmarks set up the same way: the seeded generator and the stored catalogue they
// fill, keys and waits as a till meets them, a loopback back office, the selling screen in a
// window, and the medians they print.

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QKeyEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/connectivity.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/providers/provider_container.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/presentation/pos_product_screen.h"

#include "bench_wait.h"

// A deterministic generator, so every run works on the same catalogue.
struct Lcg {
    quint64 state = 0x2545F4914F6CDD1DULL;
    quint32 next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(state >> 33);
    }
};

inline const QStringList kWords = {"Nasi", "Goreng", "Mie", "Ayam", "Bakso", "Kopi", "Susu", "Teh", "Manis", "Es",
                                   "Jeruk", "Roti", "Bakar", "Keju", "Coklat", "Sate", "Sapi", "Ikan", "Tahu", "Tempe",
                                   "Pedas", "Gula", "Aren", "Air", "Mineral", "Kentang", "Sambal", "Soto", "Bubur", "Pisang"};

// Two words of kWords and the number, e.g. "Kopi Susu 17".
inline QString wordName(Lcg& rng, int i)
{
    return kWords[rng.next() % kWords.size()] + QLatin1Char(' ') + kWords[rng.next() % kWords.size()]
           + QStringLiteral(" %1").arg(i);
}

// "SKU-000017".
inline QString skuOf(int i)
{
    return QStringLiteral("SKU-%1").arg(i, 6, 10, QLatin1Char('0'));
}

// Runs `body` in one transaction of `db`; false, and said on stderr, when it fails.
template <class Body>
bool fillDatabase(AppDatabase& db, Body body)
{
    auto result = QCoro::waitFor(db.transaction(std::move(body)));
    if (!result)
        std::fprintf(stderr, "filling failed: %s\n", qPrintable(result.error()));
    return bool(result);
}

// Runs `statements` in one transaction, then ANALYZE; false, and said on stderr, when one fails.
inline bool seedWith(AppDatabase& db, const QStringList& statements)
{
    std::function<Result<bool>(database::Transaction&)> seed = [statements](database::Transaction& tx) -> Result<bool> {
        for (const QString& sql : statements)
            if (auto r = tx.execute(sql); !r)
                return Err(r.error());
        return true;
    };
    if (auto r = QCoro::waitFor(db.transaction(std::move(seed))); !r) {
        std::fprintf(stderr, "seed failed: %s\n", qPrintable(r.error()));
        return false;
    }
    QCoro::waitFor(db.execute(QStringLiteral("ANALYZE")));
    return true;
}

// Categories 1..count of store 1, "Kategori n".
inline VoidResult insertCategories(AppDatabase& db, database::Transaction& tx, int count)
{
    for (int c = 1; c <= count; ++c)
        if (auto r = tx.insert(db.categories(), CategoriesCompanion{.id = qint64(c), .storeId = qint64(1),
                                                                     .name = QStringLiteral("Kategori %1").arg(c)});
            !r)
            return Err(r.error());
    return {};
}

// Branches 1..count of store 1, "Cabang n".
inline VoidResult insertBranches(AppDatabase& db, database::Transaction& tx, int count)
{
    for (int b = 1; b <= count; ++b)
        if (auto r = tx.insert(db.branches(), BranchesCompanion{.id = qint64(b), .storeId = qint64(1),
                                                                 .name = QStringLiteral("Cabang %1").arg(b)});
            !r)
            return Err(r.error());
    return {};
}

// A key pressed and released on `to`, as a keyboard or a scanner sends it.
inline void sendKey(QWidget* to, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}

// The value at `share` of the sorted samples (0.5: the median, 1.0: the largest); 0 without any.
inline double percentile(std::vector<double> v, double share)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(share * double(v.size())))];
}

inline double median(std::vector<double> v)
{
    return percentile(std::move(v), 0.5);
}

// Median wall time of `fn` in ms over `runs` runs (one warm-up first).
inline double timeIt(int runs, const std::function<void()>& fn)
{
    fn();
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        samples.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return median(samples);
}

// A back office on 127.0.0.1 at a free port, in this process: each request (its head; a body of
// the length the head gives is read and dropped) gets 200 and what `answer` gives for its head.
// With `oneWrite`, Nagle is off and each answer goes out in one write: a head and a body in two
// segments would wait on the peer's delayed ACK. That costs a copy of the body.
class LoopbackServer : public QObject {
public:
    explicit LoopbackServer(std::function<QByteArray(const QByteArray& head)> answer, bool oneWrite = false)
        : m_answer(std::move(answer)), m_oneWrite(oneWrite)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                if (m_oneWrite)
                    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            qsizetype length = 0;
            for (const QByteArray& line : head.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer.size() < end + 4 + length)
                return;
            buffer.remove(0, end + 4 + length);
            const QByteArray body = m_answer(head);
            const QByteArray top = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                   + QByteArray::number(body.size()) + "\r\n\r\n";
            if (m_oneWrite) {
                socket->write(top + body);
            } else {
                socket->write(top);
                socket->write(body);
            }
        }
    }

    QTcpServer m_server;
    std::function<QByteArray(const QByteArray&)> m_answer;
    bool m_oneWrite = false;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// A LoopbackServer on a thread of its own: its writing of a large answer is not the UI thread's.
class ThreadedLoopbackServer {
public:
    explicit ThreadedLoopbackServer(std::function<QByteArray(const QByteArray& head)> answer, bool oneWrite = false)
    {
        m_thread.start();
        m_home.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_home, [&] { m_server = std::make_unique<LoopbackServer>(std::move(answer), oneWrite); },
            Qt::BlockingQueuedConnection);
    }
    ~ThreadedLoopbackServer()
    {
        QMetaObject::invokeMethod(&m_home, [this] { m_server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool listen()
    {
        bool ok = false;
        QMetaObject::invokeMethod(&m_home, [&] { ok = m_server->listen(); }, Qt::BlockingQueuedConnection);
        return ok;
    }
    quint16 port() const { return m_server->port(); }

private:
    QThread m_thread;
    QObject m_home; // lives on the thread: what runs there is invoked on it
    std::unique_ptr<LoopbackServer> m_server;
};

// The selling screen as a till shows it: in a 1280 x 720 window with a navigator and the message
// bar, over `db`, its requests to `apiBase`, signed in with `token` when given. Not shown yet.
struct SellingWindow {
    ProviderContainer container;
    QWidget window;
    PosProductScreen* screen = nullptr;
    std::unique_ptr<ScaffoldMessenger> messenger;

    SellingWindow(const std::shared_ptr<AppDatabase>& db, const QString& apiBase,
                  std::optional<QString> token = std::nullopt)
        : container({
              databaseProvider.overrideWithValue(db),
              preferencesProvider.overrideWithValue(std::make_shared<MemoryPreferences>()),
              secureStorageProvider.overrideWithValue(std::make_shared<MemorySecureStorage>()),
              connectivityProvider.overrideWithValue(std::make_shared<FakeConnectivityMonitor>()),
              appLifecycleProvider.overrideWithValue(std::make_shared<FakeAppLifecycle>()),
              dioProvider.overrideWith([apiBase](Ref&) { return std::make_shared<HttpClient>(HttpClient::jsonOptions(apiBase)); }),
          })
    {
        if (token)
            setState(container, authTokenProvider, token);
        window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* navigator = new Navigator(&window);
        layout->addWidget(navigator);
        screen = new PosProductScreen(container);
        navigator->setHome(screen);
        messenger = std::make_unique<ScaffoldMessenger>(&window);
    }
};
