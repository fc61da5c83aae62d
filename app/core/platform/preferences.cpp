#include "core/platform/preferences.h"

#include <QSettings>

struct SettingsPreferences::Impl {
    std::unique_ptr<QSettings> settings;
};

SettingsPreferences::SettingsPreferences(const QString& iniFile) : d(std::make_unique<Impl>())
{
    if (iniFile.isEmpty())
        d->settings = std::make_unique<QSettings>(QStringLiteral("Quorvel"), QStringLiteral("Quorvel"));
    else
        d->settings = std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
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
