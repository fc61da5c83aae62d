#pragma once

// A window with a navigator and the root message bar, a container whose shared HTTP client
// speaks to a stand-in back office (with the token interceptor and the request log), and
// in-memory key and preference stores. Shared by the account and device screen tests.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/request_log.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/providers/provider_container.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "support/screen_window.h"
#include "support/stand_in_server.h"

struct ScreenTestHost {
    std::unique_ptr<StandInServer> server;
    std::shared_ptr<MemorySecureStorage> storage;
    std::shared_ptr<MemoryPreferences> prefs;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    ScaffoldMessenger* messenger = nullptr;

    bool start(std::vector<Override> extra = {})
    {
        server = std::make_unique<StandInServer>();
        if (!server->start())
            return false;
        storage = std::make_shared<MemorySecureStorage>();
        prefs = std::make_shared<MemoryPreferences>();
        const QString baseUrl = server->apiBaseUrl();
        std::vector<Override> overrides{
            secureStorageProvider.overrideWithValue(storage),
            preferencesProvider.overrideWithValue(prefs),
            dioProvider.overrideWith([baseUrl](Ref& ref) {
                auto client = std::make_shared<HttpClient>(HttpClient::jsonOptions(baseUrl));
                client->addInterceptor(ref.read(authInterceptorProvider));
                client->addInterceptor(std::make_shared<RequestLogInterceptor>());
                return client;
            }),
        };
        for (auto& o : extra)
            overrides.push_back(std::move(o));
        container = std::make_unique<ProviderContainer>(std::move(overrides));

        buildScreenWindow(window, navigator, messenger, QSize(1000, 760), new QWidget());
        return true;
    }

    void signIn(const User& user, const QString& token = QStringLiteral("access-1"))
    {
        setState(*container, authTokenProvider, std::optional<QString>(token));
        setState(*container, currentUserProvider, std::optional<User>(user));
    }

    // Pushes a screen as the settings hub would and lets its first steps run.
    template <class Screen>
    Screen* push(Screen* screen)
    {
        navigator->push(screen);
        QCoreApplication::processEvents();
        return screen;
    }

    QString snackText() const { return messenger ? messenger->currentText() : QString(); }
    SnackBar* snackBar() const { return messenger ? messenger->currentSnackBar() : nullptr; }

    // Writes a screenshot into the test output folder, when CTest names one.
    static void screenshot(QWidget* widget, const QString& name)
    {
        const QString folder = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
        if (folder.isEmpty() || !widget)
            return;
        QDir().mkpath(folder);
        widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    ~ScreenTestHost()
    {
        if (ScaffoldMessenger::root() == messenger)
            ScaffoldMessenger::setRoot(nullptr);
        if (Navigator::root() == navigator)
            Navigator::setRoot(nullptr);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        container.reset();
        server.reset();
    }
};
