/*
 * Switches launch at login on and off through a LaunchAtLogin facility and tells whether it is on.
 * initialize() has to succeed first: until then queries and switches answer false without touching
 * the facility. Switching goes through change(), which stores each successful switch in the
 * preferences, and isEnabled() falls back on that stored value when the facility cannot answer.
 * The facility, the store and the flag are static, so the whole program shares them.
 */
#include "core/services/startup_service.h"

#include <QCoreApplication>
#include <QDebug>

#include <exception>

#include "core/platform/launch_at_login.h"
#include "core/platform/preferences.h"

namespace {

QString describe(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

void logError(const char* prefix, const QString& error)
{
    qDebug().noquote() << QString::fromLatin1(prefix) + error;
}

} // namespace

std::shared_ptr<LaunchAtLogin> StartupService::facility()
{
    if (!_facility)
        _facility = createPlatformLaunchAtLogin();
    return _facility;
}

std::shared_ptr<Preferences> StartupService::preferences()
{
    if (!_preferences)
        _preferences = std::make_shared<SettingsPreferences>();
    return _preferences;
}

void StartupService::setLaunchAtLogin(std::shared_ptr<LaunchAtLogin> facility)
{
    // A null pointer is allowed: facility() then creates the platform's own at the next use.
    _facility = std::move(facility);
    _initialized = false;
}

void StartupService::setPreferences(std::shared_ptr<Preferences> preferences)
{
    _preferences = std::move(preferences);
}

QCoro::Task<> StartupService::initialize()
{
    if (_initialized)
        co_return;
    // The facility is held for the whole call: a swap meanwhile must not free it under us.
    const auto launcher = facility();
    QString appName = QCoreApplication::applicationName();
    if (appName.isEmpty())
        appName = QStringLiteral("Quorvel");
    const QString appPath = QCoreApplication::applicationFilePath();
    QString packageName = QCoreApplication::organizationDomain();
    // Without an organisation domain the package is the lower-case app name: "Quorvel" gives
    // "quorvel".
    if (packageName.isEmpty())
        packageName = appName.toLower();
    try {
        const auto result = co_await launcher->setup(appName, appPath, packageName);
        // The flag stays false after a failure, so a later call tries again.
        if (!result) {
            logError("StartupService initialization error: ", result.error());
            co_return;
        }
    } catch (const std::exception& e) {
        logError("StartupService initialization error: ", describe(e));
        co_return;
    }
    // setLaunchAtLogin() may have run during the wait; the setup just done then belongs to the old
    // facility and must not mark the new one as ready.
    if (launcher == _facility)
        _initialized = true;
}

QCoro::Task<bool> StartupService::isEnabled()
{
    if (!_initialized)
        co_return false;
    const auto launcher = facility();
    QString error;
    try {
        const auto result = co_await launcher->isEnabled();
        if (result)
            co_return *result;
        error = result.error();
    } catch (const std::exception& e) {
        error = describe(e);
    }
    logError("Error checking startup status: ", error);
    // An error result and an exception both end here; false when no switch was ever stored.
    co_return preferences()->value(autoLaunchEnabledKey, false).toBool();
}

QCoro::Task<bool> StartupService::change(bool enabled)
{
    if (!_initialized)
        co_return false;
    const auto launcher = facility();
    QString error;
    try {
        VoidResult result;
        if (enabled)
            result = co_await launcher->enable();
        else
            result = co_await launcher->disable();
        if (result) {
            // Stored only once the facility has agreed, so a failed switch leaves the last good
            // value for isEnabled() to fall back on.
            preferences()->setValue(autoLaunchEnabledKey, enabled);
            co_return true;
        }
        error = result.error();
    } catch (const std::exception& e) {
        error = describe(e);
    }
    logError(enabled ? "Error enabling startup: " : "Error disabling startup: ", error);
    co_return false;
}

QCoro::Task<bool> StartupService::enable()
{
    return change(true);
}

QCoro::Task<bool> StartupService::disable()
{
    return change(false);
}

QCoro::Task<bool> StartupService::setEnabled(bool value)
{
    return value ? enable() : disable();
}
