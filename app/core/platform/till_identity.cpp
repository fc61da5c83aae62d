#include "core/platform/till_identity.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QUuid>

namespace {

QString readId(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLatin1(file.read(64)).trimmed();
    // Anything else is no id of ours: a new one is not written over it.
    return QUuid::fromString(text).isNull() ? QString() : text;
}

} // namespace

QString tillIdIn(const QString& documentsDir)
{
    const QString path = QDir(documentsDir).filePath(QStringLiteral("till_id"));
    if (QString id = readId(path); !id.isEmpty())
        return id;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QFile file(path);
    // The till and its display may start together: whoever creates the file first names the id.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const bool written = file.write(made.toLatin1()) == made.size() && file.flush();
        file.close();
        if (written)
            return made;
        file.remove();
    } else if (QString id = readId(path); !id.isEmpty()) {
        return id;
    }
    qWarning().noquote() << "The till's id cannot be kept in" << documentsDir
                         << "; its customer display will not know this till until it can.";
    return made;
}
