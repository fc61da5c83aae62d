/*
 * Binds the platform services to their default implementations. The service factories return the
 * abstract type, so readers depend on the interface alone. None of the factories uses its Ref, so
 * no provider here depends on another.
 */
#include "core/platform/platform_providers.h"

#include "core/platform/app_lifecycle.h"
#include "core/platform/app_paths.h"
#include "core/platform/keychain_secure_storage.h"
#include "core/platform/network_information_connectivity.h"
#include "core/platform/preferences.h"
#include "core/platform/till_identity.h"

// Creating the monitor does not load the network backend yet; that waits for the event loop or the
// first query.
const Provider<std::shared_ptr<ConnectivityMonitor>> connectivityProvider(
    QStringLiteral("connectivityProvider"),
    [](Ref&) -> std::shared_ptr<ConnectivityMonitor> { return std::make_shared<NetworkInformationConnectivity>(); });

const Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider(
    QStringLiteral("appLifecycleProvider"),
    [](Ref&) -> std::shared_ptr<AppLifecycle> { return std::make_shared<GuiAppLifecycle>(); });

const Provider<std::shared_ptr<Preferences>> preferencesProvider(
    QStringLiteral("preferencesProvider"),
    [](Ref&) -> std::shared_ptr<Preferences> { return std::make_shared<SettingsPreferences>(); });

const Provider<std::shared_ptr<SecureStorage>> secureStorageProvider(
    QStringLiteral("secureStorageProvider"),
    [](Ref&) -> std::shared_ptr<SecureStorage> { return std::make_shared<KeychainSecureStorage>(); });

// The folder is looked up when the factory runs, so setDocumentsDirectory() has to come earlier to
// affect the id.
const Provider<QString> tillIdProvider(QStringLiteral("tillIdProvider"),
                                       [](Ref&) { return tillIdIn(documentsDirectory()); });
