#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class LaunchAtLogin;
class Preferences;

// Launch at login: prepared at start-up, switched from the device settings. Every operation is
// asynchronous and never fails towards the caller; failures go to the debug log.
class StartupService {
public:
    StartupService() = delete;

    static inline const QString autoLaunchEnabledKey = QStringLiteral("auto_launch_enabled");

    // Sets the facility up (name, program path, package) without switching it on or off.
    static QCoro::Task<> initialize();
    static QCoro::Task<bool> isEnabled();
    static QCoro::Task<bool> setEnabled(bool value);
    static QCoro::Task<bool> enable();
    static QCoro::Task<bool> disable();
    static bool isInitialized() { return _initialized; }

    // The launch-at-login facility (default: the platform's). A new facility is not set up yet,
    // so the service counts as uninitialised again.
    static void setLaunchAtLogin(std::shared_ptr<LaunchAtLogin> facility);
    // The preferences store (default: SettingsPreferences).
    static void setPreferences(std::shared_ptr<Preferences> preferences);

private:
    static std::shared_ptr<LaunchAtLogin> facility();
    static std::shared_ptr<Preferences> preferences();
    static QCoro::Task<bool> change(bool enabled);

    static inline bool _initialized = false;
    static inline std::shared_ptr<LaunchAtLogin> _facility;
    static inline std::shared_ptr<Preferences> _preferences;
};
