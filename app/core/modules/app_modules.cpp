#include "core/modules/app_modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QPluginLoader>

Q_LOGGING_CATEGORY(lcAppModules, "quorvel.modules")

namespace app_modules {

QStringList searchDirs()
{
    if (qEnvironmentVariableIsSet("QUORVEL_PLUGIN_DIR"))
        return {qEnvironmentVariable("QUORVEL_PLUGIN_DIR")};
    if (!QCoreApplication::instance())
        return {};
    const QDir programDir(QCoreApplication::applicationDirPath());
    return {programDir.path(), QDir::cleanPath(programDir.filePath(QStringLiteral("../lib/quorvel")))};
}

QObject* load(const QString& baseName)
{
    // A screen may ask from a worker's callback; the first answer is kept either way.
    static QMutex mutex;
    static QHash<QString, QObject*> loaded;
    QMutexLocker lock(&mutex);
    const auto known = loaded.constFind(baseName);
    if (known != loaded.constEnd())
        return *known;
    QObject* root = nullptr;
    QStringList failures;
    for (const QString& dir : searchDirs()) {
        if (dir.isEmpty())
            continue;
        QPluginLoader loader(QDir(dir).filePath(baseName));
        // Symbols stay private to the plug-in; it is never unloaded, so its objects outlive any use.
        loader.setLoadHints(QLibrary::PreventUnloadHint);
        root = loader.instance();
        if (root)
            break;
        if (QFileInfo::exists(loader.fileName()))
            failures.append(loader.errorString());
    }
    // A worker (an import reading its workbook) may be first: the root object then moves to the
    // main thread, which outlives every worker, rather than stay with a pool thread that ends.
    if (root && QCoreApplication::instance() && root->thread() != QCoreApplication::instance()->thread())
        root->moveToThread(QCoreApplication::instance()->thread());
    if (!root)
        qCInfo(lcAppModules).noquote() << baseName << "is not available; its plain fallback is used"
                                       << failures.join(QStringLiteral("; "));
    loaded.insert(baseName, root);
    return root;
}

} // namespace app_modules
