#include "l10n/app_localizations.h"

#include <QDebug>
#include <QHash>

#include <stdexcept>

namespace {

struct Pair {
    QString en;
    QString id;
};

QHash<QByteArray, Pair>& table()
{
    static QHash<QByteArray, Pair> t;
    return t;
}

QStringList& keysDefinedTwiceList()
{
    static QStringList keys;
    return keys;
}

bool g_messageBarMounted = false;

QString lookupKey(const char* key, bool english)
{
    const auto it = table().constFind(QByteArray(key));
    if (it == table().cend()) {
        qWarning() << "missing localized text" << key;
        return QString::fromUtf8(key);
    }
    return english ? it->en : it->id;
}

} // namespace

L10nTable::L10nTable(std::initializer_list<LocalizedText> entries)
{
    for (const auto& e : entries) {
        if (table().contains(QByteArray(e.key))) {
            qWarning() << "localized text defined twice" << e.key;
            keysDefinedTwiceList() << QString::fromUtf8(e.key);
        }
        table().insert(QByteArray(e.key), Pair{QString::fromUtf8(e.en), QString::fromUtf8(e.id)});
    }
}

QString AppLocalizationsEn::text(const char* key) const
{
    return lookupKey(key, true);
}

QString AppLocalizationsId::text(const char* key) const
{
    return lookupKey(key, false);
}

QStringList AppLocalizations::keysDefinedTwice()
{
    return keysDefinedTwiceList();
}

bool AppLocalizations::isSupported(const QString& localeName)
{
    const QString lang = localeName.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    return lang == QLatin1String("en") || lang == QLatin1String("id");
}

const AppLocalizations& AppLocalizations::lookup(const QString& localeName)
{
    static const AppLocalizationsEn en;
    static const AppLocalizationsId id;
    const QString lang = localeName.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    if (lang == QLatin1String("en"))
        return en;
    if (lang == QLatin1String("id"))
        return id;
    throw std::logic_error("unsupported locale");
}

const AppLocalizations& AppLocalizations::current()
{
    return lookup(QStringLiteral("id"));
}

QLocale AppLocalizations::locale() const
{
    return localeName() == QLatin1String("id") ? QLocale(QLocale::Indonesian, QLocale::Indonesia)
                                               : QLocale(QLocale::English, QLocale::UnitedStates);
}

const AppLocalizations& AppLocalizations::forMessages()
{
    return g_messageBarMounted ? current() : lookup(QStringLiteral("en"));
}

void setMessageBarMounted(bool mounted)
{
    g_messageBarMounted = mounted;
}

bool isMessageBarMounted()
{
    return g_messageBarMounted;
}
