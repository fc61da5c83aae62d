#pragma once

#include "support/test_await.h"

// The floor-plan tests' world: a database file in a temporary folder, the stand-in back office
// behind the shared HTTP client (or an address where nothing listens), a fake clock, a signed-in
// token, and the print service's fake that keeps the PDF it was given.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/connectivity.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/providers/provider_container.h"
#include "core/services/document_print_service.h"
#include "core/utils/clock.h"
#include "features/auth/providers/auth_providers.h"
#include "support/sqlite_shell.h"
#include "support/stand_in_server.h"

inline const QString kNobodyListens = QStringLiteral("http://127.0.0.1:1/api");

// Keeps what would have gone to the printer.
struct CapturingPrintService final : DocumentPrintService {
    int calls = 0;
    QString jobName;
    QByteArray pdf;
    QCoro::Task<bool> printDocument(QWidget*, QString name, DocumentLayout layout) override
    {
        ++calls;
        jobName = name;
        pdf = renderPdf(name, layout);
        co_return !pdf.isEmpty();
    }
};

inline QJsonObject itemJson(int id, const QString& name, double x = 0, double y = 0, const QJsonValue& section = QJsonValue(),
                            const QString& type = QStringLiteral("table"), const QJsonValue& floorId = QJsonValue(),
                            int branchId = 3)
{
    return QJsonObject{{"id", id},         {"branch_id", branchId}, {"name", name},  {"section", section},
                       {"capacity", 4},    {"is_available", true},  {"pos_x", x},    {"pos_y", y},
                       {"width", 60},      {"height", 60},          {"shape", "rectangle"}, {"rotation", 0},
                       {"type", type},     {"floor_id", floorId}};
}

struct TableFixture {
    QTemporaryDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<StandInServer> server = std::make_unique<StandInServer>();
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<CapturingPrintService> printer = std::make_shared<CapturingPrintService>();
    std::unique_ptr<ProviderContainer> container;

    bool start()
    {
        setAppClock(clock);
        if (!dir.isValid() || !server->start())
            return false;
        db = std::make_shared<AppDatabase>(dbPath());
        useServer(true);
        return true;
    }

    void useServer(bool online)
    {
        container.reset();
        const QString base = online ? server->apiBaseUrl() : kNobodyListens;
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            databaseProvider.overrideWithValue(db),
            preferencesProvider.overrideWithValue(std::make_shared<MemoryPreferences>()),
            documentPrintServiceProvider.overrideWithValue(std::shared_ptr<DocumentPrintService>(printer)),
            dioProvider.overrideWith(
                [base](Ref&) { return std::make_shared<HttpClient>(HttpClient::jsonOptions(base)); }),
        });
        setState(*container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
    }

    void stop()
    {
        container.reset();
        db.reset();
        server.reset();
        setAppClock(nullptr);
    }

    QString dbPath() const { return dir.filePath(QStringLiteral("db.sqlite")); }
    QString shell(const QString& sql) const { return shellValue(dbPath(), sql); }
    // Runs a statement in our own connection (the file is created on first use).
    bool exec_ok(const QString& sql)
    {
        const auto r = await(db->execute(sql));
        if (!r)
            qWarning().noquote() << "exec failed:" << r.error();
        return bool(r);
    }
};

// Runs events until done() holds; the network and the database answer through the event loop.
inline bool settle(const std::function<bool()>& done)
{
    QDeadlineTimer guard(20000);
    while (!done()) {
        if (guard.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    QCoreApplication::processEvents();
    return true;
}

// Waits for the app's confirmation dialog and presses its confirm button; false if none opened.
inline bool confirmOpenDialog()
{
    QDialog* confirm = nullptr;
    settle([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("confirmDialog") && w->isVisible())
                confirm = qobject_cast<QDialog*>(w);
        return confirm != nullptr;
    });
    auto* button = confirm ? confirm->findChild<QPushButton*>(QStringLiteral("confirmButton")) : nullptr;
    if (!button)
        return false;
    button->click();
    return true;
}

template <class D>
D* openDialog()
{
    D* found = nullptr;
    settle([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<D*>(w); d && d->isVisible())
                found = d;
        return found != nullptr;
    });
    return found;
}
