#include "core/utils/record_list.h"

QString recordName(qsizetype index, const QJsonValue& item)
{
    QStringList names;
    const QJsonObject o = item.toObject();
    const QJsonValue id = o.value(QLatin1String("id"));
    if (id.isDouble() || id.isString())
        names.append(QStringLiteral("id ") + (id.isDouble() ? QString::number(id.toInteger()) : id.toString().left(40)));
    for (const char* key : {"full_name", "name", "username"}) {
        const QJsonValue name = o.value(QLatin1String(key));
        if (name.isString() && !name.toString().isEmpty()) {
            names.append(name.toString().left(80));
            break;
        }
    }
    return QStringLiteral("item %1").arg(index) + (names.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(names.join(QStringLiteral(", "))));
}

QString unreadableRecordsText(const QString& noun, const QStringList& unreadable)
{
    if (unreadable.isEmpty())
        return QString();
    return QStringLiteral("%1 %2 tidak dapat dibaca dan tidak ditampilkan: ").arg(unreadable.size()).arg(noun)
           + unreadable.join(QStringLiteral("; "));
}
