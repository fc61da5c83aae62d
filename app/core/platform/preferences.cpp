#include "core/platform/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// The file holds the cached profile of the signed-in user: readable by its owner only. QSettings
// rewrites it through a save file that keeps the permissions of the file it replaces, so creating
// it owner-only is enough; a file left readable by an older build is tightened too.
void restrictToOwner(const QSettings& settings)
{
    if (settings.format() != QSettings::IniFormat && settings.format() != QSettings::NativeFormat)
        return;
#ifdef Q_OS_WIN
    // The native store on Windows is the user's own registry hive.
    if (settings.format() == QSettings::NativeFormat)
        return;
#endif
    const QString path = settings.fileName();
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return;
        file.setPermissions(kOwnerOnly);
        return;
    }
    if (QFile::permissions(path) & kOthers)
        QFile::setPermissions(path, kOwnerOnly);
}

} // namespace

struct SettingsPreferences::Impl {
    std::unique_ptr<QSettings> settings;
};

SettingsPreferences::SettingsPreferences(const QString& iniFile) : d(std::make_unique<Impl>())
{
    if (iniFile.isEmpty())
        d->settings = std::make_unique<QSettings>(QStringLiteral("Quorvel"), QStringLiteral("Quorvel"));
    else
        d->settings = std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
    restrictToOwner(*d->settings);
}

SettingsPreferences::~SettingsPreferences() = default;

QVariant SettingsPreferences::value(const QString& key, const QVariant& fallback) const
{
    return d->settings->value(key, fallback);
}

void SettingsPreferences::setValue(const QString& key, const QVariant& value)
{
    d->settings->setValue(key, value);
    d->settings->sync();
}

void SettingsPreferences::remove(const QString& key)
{
    d->settings->remove(key);
    d->settings->sync();
}

bool SettingsPreferences::contains(const QString& key) const
{
    return d->settings->contains(key);
}
