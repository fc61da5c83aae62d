#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/utils/result.h"

// The platform's registration to start the app when the user logs in. setup() only records who
// to start; it neither switches launching on nor off.
class LaunchAtLogin {
public:
    virtual ~LaunchAtLogin() = default;
    virtual QCoro::Task<VoidResult> setup(QString appName, QString appPath, QString packageName) = 0;
    virtual QCoro::Task<Result<bool>> isEnabled() = 0;
    virtual QCoro::Task<VoidResult> enable() = 0;
    virtual QCoro::Task<VoidResult> disable() = 0;
};

// The implementation of this OS: the Run key on Windows, an XDG autostart entry elsewhere.
std::unique_ptr<LaunchAtLogin> createPlatformLaunchAtLogin();

// An XDG autostart entry: $XDG_CONFIG_HOME/autostart/<name>.desktop (~/.config when unset).
class XdgLaunchAtLogin final : public LaunchAtLogin {
public:
    QCoro::Task<VoidResult> setup(QString appName, QString appPath, QString packageName) override;
    QCoro::Task<Result<bool>> isEnabled() override;
    QCoro::Task<VoidResult> enable() override;
    QCoro::Task<VoidResult> disable() override;

    // The entry's path for the app name given to setup() (empty before it).
    QString entryPath() const;
    // The desktop entry text for an app; exposed for tests.
    static QByteArray desktopEntry(const QString& appName, const QString& appPath);

private:
    QString m_appName;
    QString m_appPath;
};

#ifdef Q_OS_WIN
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run, value named after the app.
class WindowsLaunchAtLogin final : public LaunchAtLogin {
public:
    QCoro::Task<VoidResult> setup(QString appName, QString appPath, QString packageName) override;
    QCoro::Task<Result<bool>> isEnabled() override;
    QCoro::Task<VoidResult> enable() override;
    QCoro::Task<VoidResult> disable() override;

private:
    QString m_appName;
    QString m_appPath;
};
#endif

// A stand-in for tests: keeps the registration in memory and fails on demand.
class FakeLaunchAtLogin final : public LaunchAtLogin {
public:
    QCoro::Task<VoidResult> setup(QString appName, QString appPath, QString packageName) override;
    QCoro::Task<Result<bool>> isEnabled() override;
    QCoro::Task<VoidResult> enable() override;
    QCoro::Task<VoidResult> disable() override;

    // Every later call fails with this text (empty: calls succeed again).
    void setFailure(QString error) { m_failure = std::move(error); }
    void setRegistered(bool registered) { m_registered = registered; }
    bool isRegistered() const { return m_registered; }
    bool isSetUp() const { return m_setUp; }
    int callCount() const { return m_calls; }
    QString appName() const { return m_appName; }
    QString appPath() const { return m_appPath; }
    QString packageName() const { return m_packageName; }

private:
    QString m_failure;
    bool m_registered = false;
    bool m_setUp = false;
    int m_calls = 0;
    QString m_appName;
    QString m_appPath;
    QString m_packageName;
};
