#pragma once

// The kitchen feed against the stand-in back office: a signed-in container whose /ws/kitchen
// socket reaches the stand-in, a counting chime and a print service that keeps the PDF.

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include "core/platform/app_lifecycle.h"
#include "core/platform/connectivity.h"
#include "core/services/document_print_service.h"
#include "core/services/web_socket_service.h"
#include "features/dashboard/main_screen_fixture.h"
#include "features/kitchen/providers/kitchen_providers.h"
#include "features/kitchen/services/notification_sound.h"

struct CountingSound final : NotificationSound {
    std::shared_ptr<int> plays = std::make_shared<int>(0);
    void play() override { ++*plays; }
};

// Keeps what would have gone to the system printer.
struct KitchenFakePrintService final : DocumentPrintService {
    QStringList installed;
    bool refuseDirect = false;  // the kitchen printer does not take the job
    int dialogs = 0;
    QString directPrinter;
    QString jobName;
    QByteArray pdf;
    QCoro::Task<bool> printDocument(QWidget*, QString name, DocumentLayout layout) override
    {
        ++dialogs;
        jobName = name;
        pdf = renderPdf(name, layout);
        co_return !pdf.isEmpty();
    }
    QStringList printerNames() override { return installed; }
    QHash<QString, PrinterDetails> details;
    std::optional<PrinterDetails> printerDetails(const QString& printer) override
    {
        return details.contains(printer) ? std::optional<PrinterDetails>(details.value(printer)) : std::nullopt;
    }
    QCoro::Task<bool> printDocumentTo(QString printer, QString name, DocumentLayout layout) override
    {
        directPrinter = printer;
        jobName = name;
        pdf = renderPdf(name, layout);
        co_return !refuseDirect && !pdf.isEmpty();
    }
};

// One sub-order object as the back office writes it.
inline QJsonObject kitchenOrderJson(int id, const QString& transactionId, const QString& kitchenStatus = QStringLiteral("pending"),
                                    int branchId = 3, const QString& status = QStringLiteral("paid"),
                                    const QString& createdAt = QStringLiteral("2026-05-01T03:00:00Z"))
{
    return QJsonObject{{"id", id},
                       {"branch_id", branchId},
                       {"transaction_id", transactionId},
                       {"status", status},
                       {"order_type", "take_away"},
                       {"kitchen_status", kitchenStatus},
                       {"created_at", createdAt},
                       {"items", QJsonArray{QJsonObject{{"id", id * 10},
                                                        {"product_id", 1},
                                                        {"product", QJsonObject{{"id", 1}, {"name", "Nasi Goreng"}}},
                                                        {"quantity", 2},
                                                        {"price", 25000},
                                                        {"note", "Pedas"}}}}};
}

// A transaction holding the given sub-orders.
inline QJsonObject kitchenTransactionJson(const QString& transactionId, const QJsonArray& subOrders,
                                          const QString& createdAt = QStringLiteral("2026-05-01T03:00:00Z"))
{
    return QJsonObject{{"transaction_id", transactionId}, {"created_at", createdAt}, {"status", "paid"},
                       {"sub_orders", subOrders}};
}

class KitchenFixture : public MainScreenFixture {
public:
    CountingSound sound;
    std::shared_ptr<KitchenFakePrintService> printing = std::make_shared<KitchenFakePrintService>();
    std::shared_ptr<FakeConnectivityMonitor> connectivity = std::make_shared<FakeConnectivityMonitor>();
    std::shared_ptr<FakeAppLifecycle> lifecycle = std::make_shared<FakeAppLifecycle>();
    // The transactions GET /orders serves, newest first, paged by "limit".
    QJsonArray served;

    KitchenFixture()
    {
        clock->setNow(QDateTime(QDate(2026, 5, 1), QTime(10, 30)));
        serveOrders();
        server->on("PUT", "/api/orders/{id}/kitchen-status", StandInAnswer{200, QJsonObject{{"message", "Kitchen status updated"}}});
    }

    // GET /orders answers from `served` (again, after a test scripted an outage).
    void serveOrders()
    {
        server->on("GET", "/api/orders", [this](const RecordedRequest& request) {
            const int limit = request.queryValue("limit").toInt();
            const int page = std::max(1, request.queryValue("page").toInt());
            QJsonArray slice;
            for (qsizetype i = qsizetype(page - 1) * limit; i < served.size() && i < qsizetype(page) * limit; ++i)
                slice.append(served.at(i));
            return StandInAnswer{200, slice};
        });
    }
    // The back office cannot be reached through its gateway: lists and changes answer 503.
    void backOfficeDown()
    {
        server->on("GET", "/api/orders", StandInAnswer::error(503, QStringLiteral("Service Unavailable")));
        server->on("PUT", "/api/orders/{id}/kitchen-status", StandInAnswer::error(503, QStringLiteral("Service Unavailable")));
    }
    void backOfficeUp()
    {
        serveOrders();
        server->on("PUT", "/api/orders/{id}/kitchen-status", StandInAnswer{200, QJsonObject{{"message", "Kitchen status updated"}}});
    }

    void make(std::vector<Override> extra = {})
    {
        auto plays = sound.plays;
        extra.push_back(notificationSoundFactoryProvider.overrideWithValue([plays]() -> std::shared_ptr<NotificationSound> {
            auto s = std::make_shared<CountingSound>();
            s->plays = plays;
            return s;
        }));
        extra.push_back(documentPrintServiceProvider.overrideWithValue(printing));
        extra.push_back(connectivityProvider.overrideWithValue(connectivity));
        extra.push_back(appLifecycleProvider.overrideWithValue(lifecycle));
        makeContainer(std::move(extra));
    }

    int plays() const { return *sound.plays; }
    KitchenNotifier& feed() { return container->read(kitchenProvider); }
    const KitchenFeedState& state() { return feed().state(); }
    QList<OrderModel> orders() { return state().hasValue() ? state().value() : QList<OrderModel>{}; }

    // Creates the feed and waits for its first load and its socket.
    void startFeed()
    {
        feed();
        auto socket = container->read(webSocketServiceProvider(QStringLiteral("/ws/kitchen")));
        QTRY_VERIFY_WITH_TIMEOUT(socket->isOpen(), 10000);
        // The first connection reloads once; wait for it so later frames meet a quiet feed.
        QTRY_VERIFY_WITH_TIMEOUT(!state().isLoading() && !feed().isLoading(), 10000);
    }

    void send(const QJsonObject& message) { server->sendToSockets(QStringLiteral("/ws/kitchen"), message); }
};
