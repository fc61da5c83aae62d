/*
 * Registers the app to start at login, as a .desktop file in the autostart folder or as a value
 * under the Run key on Windows. For both, setup() must succeed first: it stores the name and path
 * from which the other calls build the entry, and until then they return an error. The
 * registration itself is not cached; each call goes to the file or registry and finds the entry by
 * the same safeFileName() form of the name. The fake keeps a flag in memory instead.
 */
#include "core/platform/launch_at_login.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace {

bool hasControlCharacters(const QString& text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

QString notSetUp()
{
    return QStringLiteral("Launch at login is not set up");
}

// The app name may come from outside: it must never leave the autostart folder.
QString safeFileName(const QString& appName)
{
    QString out;
    for (const QChar c : appName) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                           || c == u'-' || c == u'_' || c == u'.';
        out += plain ? c : QChar(u'-');
    }
    // Slashes are already dashes here, so "../my app" has become "..-my-app" and now loses its
    // dots to give "-my-app". A name of dots alone ends up empty and becomes "app".
    while (out.startsWith(u'.'))
        out.remove(0, 1);
    return out.isEmpty() ? QStringLiteral("app") : out;
}

// Desktop entry "string" escaping of a value.
QString escapeValue(const QString& value)
{
    QString out = value;
    out.replace(u'\\', QStringLiteral("\\\\"));
    return out;
}

// One Exec argument, always quoted: inside quotes ", `, $ and \ take a backslash, and a literal %
// is doubled so it is not read as a field code. String escaping then applies on top.
QString execArgument(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    // This second pass doubles the backslashes added by the first: $ ends up as \\$ and a single
    // backslash as four, while % is merely doubled to %%.
    return escapeValue(u'"' + quoted + u'"');
}

QString autostartDirectory()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Relative values are invalid and ignored, as the base directory rules say.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    // With XDG_CONFIG_HOME=/tmp/cfg/ this gives /tmp/cfg/autostart; cleanPath() drops the trailing
    // slash so that the parts join with just one.
    return QDir::cleanPath(base) + QStringLiteral("/autostart");
}

VoidResult checkSetup(const QString& appName, const QString& appPath)
{
    if (appName.trimmed().isEmpty())
        return Err(QStringLiteral("Launch at login needs an application name"));
    // A relative path would depend on the working directory at login, which is not known here.
    if (appPath.isEmpty() || QDir::isRelativePath(appPath))
        return Err(QStringLiteral("Launch at login needs the absolute path of the program"));
    // The desktop entry is line-based: a line feed in the name or path would end its line early
    // and turn the rest into a line of its own.
    if (hasControlCharacters(appName) || hasControlCharacters(appPath))
        return Err(QStringLiteral("Launch at login cannot use a name or path with control characters"));
    return {};
}

} // namespace

std::unique_ptr<LaunchAtLogin> createPlatformLaunchAtLogin()
{
#ifdef Q_OS_WIN
    return std::make_unique<WindowsLaunchAtLogin>();
#else
    return std::make_unique<XdgLaunchAtLogin>();
#endif
}

// ---- XDG autostart

QByteArray XdgLaunchAtLogin::desktopEntry(const QString& appName, const QString& appPath)
{
    // Name and Comment are plain string values, so escaping is enough for them; the path goes
    // through execArgument() because Exec has quoting rules of its own.
    const QString name = escapeValue(appName);
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Version=1.0\n");
    text += QStringLiteral("Name=") + name + u'\n';
    text += QStringLiteral("Comment=Starts ") + name + QStringLiteral(" at login\n");
    text += QStringLiteral("Exec=") + execArgument(appPath) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("StartupNotify=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

QString XdgLaunchAtLogin::entryPath() const
{
    // Without this check safeFileName() would turn the empty name into "app" and yield a path that
    // belongs to no registered name.
    if (m_appName.isEmpty())
        return {};
    return autostartDirectory() + u'/' + safeFileName(m_appName) + QStringLiteral(".desktop");
}

QCoro::Task<VoidResult> XdgLaunchAtLogin::setup(QString appName, QString appPath, QString packageName)
{
    Q_UNUSED(packageName);
    // Checked before anything is stored, so a rejected setup() leaves the name and path of an
    // earlier one in force.
    auto valid = checkSetup(appName, appPath);
    if (!valid)
        co_return valid;
    m_appName = appName;
    m_appPath = appPath;
    co_return VoidResult{};
}

QCoro::Task<Result<bool>> XdgLaunchAtLogin::isEnabled()
{
    if (m_appName.isEmpty())
        co_return Err(notSetUp());
    // The file's presence alone decides; its content is not compared with m_appPath.
    co_return QFileInfo(entryPath()).isFile();
}

QCoro::Task<VoidResult> XdgLaunchAtLogin::enable()
{
    if (m_appName.isEmpty())
        co_return Err(notSetUp());
    const QString dir = autostartDirectory();
    if (!QDir().mkpath(dir))
        co_return Err(QStringLiteral("Cannot create the folder %1").arg(dir));
    // QSaveFile writes to a temporary file and puts it in place in commit(), so an earlier entry
    // stays whole if writing fails. A failed write() also makes commit() return false, which is
    // why its own result is not tested.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly))
        co_return Err(file.errorString());
    file.write(desktopEntry(m_appName, m_appPath));
    if (!file.commit())
        co_return Err(file.errorString());
    co_return VoidResult{};
}

QCoro::Task<VoidResult> XdgLaunchAtLogin::disable()
{
    if (m_appName.isEmpty())
        co_return Err(notSetUp());
    QFile file(entryPath());
    // A missing entry counts as success, so disable() can be repeated.
    if (file.exists() && !file.remove())
        co_return Err(file.errorString());
    co_return VoidResult{};
}

// ---- Windows Run key

#ifdef Q_OS_WIN
namespace {
const QString kRunKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

QString runCommand(const QString& appPath)
{
    // The quotes keep a path with spaces in one piece: C:/Program Files/App/app.exe becomes
    // "C:\Program Files\App\app.exe".
    return u'"' + QDir::toNativeSeparators(appPath) + u'"';
}

VoidResult settingsStatus(const QSettings& settings)
{
    if (settings.status() != QSettings::NoError)
        return Err(QStringLiteral("Cannot write the Run registry key"));
    return {};
}
} // namespace

QCoro::Task<VoidResult> WindowsLaunchAtLogin::setup(QString appName, QString appPath, QString packageName)
{
    Q_UNUSED(packageName);
    auto valid = checkSetup(appName, appPath);
    if (!valid)
        co_return valid;
    m_appName = appName;
    m_appPath = appPath;
    co_return VoidResult{};
}

QCoro::Task<Result<bool>> WindowsLaunchAtLogin::isEnabled()
{
    if (m_appName.isEmpty())
        co_return Err(notSetUp());
    QSettings run(kRunKey, QSettings::NativeFormat);
    const QString value = run.value(safeFileName(m_appName)).toString();
    // Unlike the XDG version this compares the command too, so a value that points to another path
    // reads as not enabled, as does a missing one. Case is ignored because Windows paths ignore
    // it.
    co_return value.compare(runCommand(m_appPath), Qt::CaseInsensitive) == 0;
}

QCoro::Task<VoidResult> WindowsLaunchAtLogin::enable()
{
    if (m_appName.isEmpty())
        co_return Err(notSetUp());
    QSettings run(kRunKey, QSettings::NativeFormat);
    // A slash in a QSettings key would open a subkey: the value name gets the file-name form.
    run.setValue(safeFileName(m_appName), runCommand(m_appPath));
    // sync() comes before the status check so that pending changes are written and an access error
    // shows up in the returned result.
    run.sync();
    co_return settingsStatus(run);
}

QCoro::Task<VoidResult> WindowsLaunchAtLogin::disable()
{
    if (m_appName.isEmpty())
        co_return Err(notSetUp());
    QSettings run(kRunKey, QSettings::NativeFormat);
    run.remove(safeFileName(m_appName));
    run.sync();
    co_return settingsStatus(run);
}
#endif

// ---- Fake

QCoro::Task<VoidResult> FakeLaunchAtLogin::setup(QString appName, QString appPath, QString packageName)
{
    // Counted before the failure check, so callCount() includes the calls that fail.
    ++m_calls;
    if (!m_failure.isEmpty())
        co_return Err(m_failure);
    m_appName = appName;
    m_appPath = appPath;
    m_packageName = packageName;
    m_setUp = true;
    co_return VoidResult{};
}

QCoro::Task<Result<bool>> FakeLaunchAtLogin::isEnabled()
{
    // No check for setup() here, unlike the platform classes: the fake answers from its flag at
    // once, and a test can look at isSetUp() separately.
    ++m_calls;
    if (!m_failure.isEmpty())
        co_return Err(m_failure);
    const bool registered = m_registered;
    co_return registered;
}

QCoro::Task<VoidResult> FakeLaunchAtLogin::enable()
{
    ++m_calls;
    if (!m_failure.isEmpty())
        co_return Err(m_failure);
    m_registered = true;
    co_return VoidResult{};
}

QCoro::Task<VoidResult> FakeLaunchAtLogin::disable()
{
    ++m_calls;
    // A simulated failure returns before the flag changes, so isRegistered() keeps its earlier
    // value.
    if (!m_failure.isEmpty())
        co_return Err(m_failure);
    m_registered = false;
    co_return VoidResult{};
}
