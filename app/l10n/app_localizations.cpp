/*
 * Gathers the entries of each L10nTable into one list and answers look-ups by key through a hash
 * built on demand. Registering only appends; the next look-up or keysDefinedTwice() call indexes
 * what was added since, and the English and Indonesian classes read different columns of the same
 * entry. One mutex covers both list and index, so it is taken before either is touched.
 */
#include "l10n/app_localizations.h"

#include <QDebug>
#include <QByteArrayView>
#include <QHash>
#include <QMutex>

#include <stdexcept>
#include <vector>

namespace {

// Tables register their entries at load time; the key index is built at the first look-up, so
// start-up copies three pointers an entry instead of building two strings and a hash node.
std::vector<LocalizedText>& registered()
{
    // Built on first use, so a table registering during static initialisation finds the list ready
    // whichever source file is initialised first.
    static std::vector<LocalizedText> entries;
    return entries;
}

struct KeyIndex {
    QMutex mutex;
    // The views borrow the registered key characters, which must outlive the index. Positions are
    // kept instead of addresses because the list may move its entries as it grows.
    QHash<QByteArrayView, qsizetype> positions;
    qsizetype indexed = 0;
    QStringList definedTwice;
};

KeyIndex& keyIndex()
{
    static KeyIndex index;
    return index;
}

// Takes in the entries registered since the last call (a plug-in's tables come later).
void catchUp(KeyIndex& index)
{
    const auto& entries = registered();
    for (; index.indexed < qsizetype(entries.size()); ++index.indexed) {
        const QByteArrayView key(entries[size_t(index.indexed)].key);
        if (index.positions.contains(key)) {
            qWarning() << "localized text defined twice" << key;
            index.definedTwice << QString::fromUtf8(key);
        }
        // Overwrites an earlier position, so the later entry wins: a key at positions 3 and 8
        // resolves to 8. A third entry would list the key in definedTwice again.
        index.positions.insert(key, index.indexed);
    }
}

bool g_messageBarMounted = false;

QString lookupKey(const char* key, bool english)
{
    auto& index = keyIndex();
    const QMutexLocker lock(&index.mutex);
    catchUp(index);
    const auto it = index.positions.constFind(QByteArrayView(key));
    if (it == index.positions.cend()) {
        qWarning() << "missing localized text" << key;
        // The key itself is returned, so a missing entry shows up on screen instead of as blank
        // text.
        return QString::fromUtf8(key);
    }
    const LocalizedText& entry = registered()[size_t(*it)];
    return QString::fromUtf8(english ? entry.en : entry.id);
}

} // namespace

L10nTable::L10nTable(std::initializer_list<LocalizedText> entries)
{
    auto& index = keyIndex();
    const QMutexLocker lock(&index.mutex);
    registered().insert(registered().end(), entries.begin(), entries.end());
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
    auto& index = keyIndex();
    const QMutexLocker lock(&index.mutex);
    catchUp(index);
    return index.definedTwice;
}

bool AppLocalizations::isSupported(const QString& localeName)
{
    // "id_ID" and "id-ID" both reduce to "id". The comparison is case-sensitive, so "EN" is
    // unsupported and lookup() would throw for it.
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

QLocale AppLocalizations::dateFormatterLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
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
