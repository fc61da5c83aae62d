#include "support/app_start.h"

#include <qcoro/qcorotask.h>

#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "startup/app_startup.h"
#include "support/stand_in_server.h"

Override apiClientAt(const QString& base)
{
    // `base` is captured by value because the builder can run after this function has returned.
    return dioProvider.overrideWith([base](Ref& ref) {
        auto client = std::make_shared<HttpClient>(HttpClient::jsonOptions(base));
        client->addInterceptor(ref.read(authInterceptorProvider));
        return client;
    });
}

void startAppAgainst(const StandInServer& server, const QStringList& arguments, std::shared_ptr<SecureStorage> storage)
{
    if (!storage)
        storage = std::make_shared<MemorySecureStorage>();
    // What reads the address itself (the update check after the first frame) asks the stand-in
    // too, never the real host.
    qputenv("QUORVEL_API_BASE_URL", server.apiBaseUrl().toUtf8());
    QCoro::waitFor(quorvel::startApp(arguments, {
        secureStorageProvider.overrideWithValue(storage),
        preferencesProvider.overrideWithValue(std::static_pointer_cast<Preferences>(std::make_shared<MemoryPreferences>())),
        apiClientAt(server.apiBaseUrl()),
    }));
}

StartedApp::~StartedApp()
{
    // This body runs before m_server is destroyed, so the app ends while its server still exists;
    // if start() failed there is no app to end.
    if (m_started)
        quorvel::shutdownApp();
}

bool StartedApp::start(const QStringList& arguments)
{
    if (!m_server.start())
        return false;
    startAppAgainst(m_server, arguments);
    m_started = true;
    return true;
}
