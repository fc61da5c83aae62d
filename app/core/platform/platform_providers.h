#pragma once

#include <QString>

#include <memory>

#include "core/providers/provider_container.h"

class AppLifecycle;
class ConnectivityMonitor;
class Preferences;
class SecureStorage;

// The platform services as the rest of the app reads them; tests override them with the fakes
// (FakeConnectivityMonitor, FakeAppLifecycle, MemoryPreferences, MemorySecureStorage).
extern const Provider<std::shared_ptr<ConnectivityMonitor>> connectivityProvider;
extern const Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider;
extern const Provider<std::shared_ptr<Preferences>> preferencesProvider;
extern const Provider<std::shared_ptr<SecureStorage>> secureStorageProvider;

// This till's id, kept in its documents folder: the customer display follows only the cart of the
// till whose id it read from the same folder.
extern const Provider<QString> tillIdProvider;
