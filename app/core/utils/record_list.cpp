/*
 * Puts records that could not be read into words, for the log and for the screen. Both texts start
 * with the full count, join the few named lines, and end with how many more there are. The log
 * uses English wording for that ending, the screen the current language.
 */
#include "core/utils/record_list.h"

#include "l10n/app_localizations.h"

QString recordName(qsizetype index, const QJsonValue& item)
{
    QStringList names;
    const QJsonObject o = item.toObject();
    const QJsonValue id = o.value(QLatin1String("id"));
    // Ids and names come from the answer itself, so both are cut to keep a line short.
    if (id.isDouble() || id.isString())
        names.append(QStringLiteral("id ") + (id.isDouble() ? QString::number(id.toInteger()) : id.toString().left(40)));
    // The first of these keys with a non-empty text wins; an item that is no object has none and
    // is named by its place alone.
    for (const char* key : {"full_name", "name", "username"}) {
        const QJsonValue name = o.value(QLatin1String(key));
        if (name.isString() && !name.toString().isEmpty()) {
            names.append(name.toString().left(80));
            break;
        }
    }
    return QStringLiteral("item %1").arg(index) + (names.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(names.join(QStringLiteral(", "))));
}

namespace {

const L10nTable recordListTexts({
    {"unreadableRecordsMore", "… and %1 more", "… dan %1 lainnya"},
});

// "; … dan 2.621.430 lainnya" for the ones not named; empty when all are.
QString notNamed(const UnreadableRecords& unreadable, const AppLocalizations& l10n)
{
    // With 8 unreadable and 5 named, 3 are left to count.
    const qsizetype rest = unreadable.size() - unreadable.named().size();
    if (rest <= 0)
        return QString();
    return QStringLiteral("; ") + l10n.text("unreadableRecordsMore").arg(l10n.locale().toString(qint64(rest)));
}

} // namespace

void logUnreadable(const QString& what, const UnreadableRecords& unreadable)
{
    if (unreadable.isEmpty())
        return;
    qWarning().noquote() << QStringLiteral("%1: %2 records could not be read: ").arg(what).arg(unreadable.size())
                                + unreadable.join(QStringLiteral("; ")) + notNamed(unreadable, AppLocalizations::lookup(QStringLiteral("en")));
}

QString unreadableRecordsText(const QString& noun, const UnreadableRecords& unreadable)
{
    if (unreadable.isEmpty())
        return QString();
    const AppLocalizations& l10n = AppLocalizations::current();
    // The named lines are added after arg() has run, so a "%1" inside a record's name stays plain
    // text.
    return QStringLiteral("%1 %2 tidak dapat dibaca dan tidak ditampilkan: ").arg(l10n.locale().toString(qint64(unreadable.size())), noun)
           + unreadable.join(QStringLiteral("; ")) + notNamed(unreadable, l10n);
}
