#include "features/support/presentation/web_view_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>

#include <unistd.h>

#include "core/modules/app_modules.h"

Q_LOGGING_CATEGORY(lcWebViewModule, "quorvel.webview")

namespace webview {

void prepareProcess()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

bool engineAvailable()
{
    const QString configured = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    if (!configured.isEmpty())
        return QFileInfo(configured).isExecutable();
    const QString bundled = QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath))
                                .filePath(QStringLiteral("QtWebEngineProcess"));
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("QtWebEngineProcess"));
    return QFileInfo(bundled).isExecutable() || QFileInfo(beside).isExecutable();
}

ChatWebView* createEngineView(QWidget* parent)
{
    // Checked once: the helper process does not come and go while the app runs.
    static const bool canStart = [] {
        const bool available = engineAvailable();
        if (!available)
            qCWarning(lcWebViewModule) << "The web engine cannot start here; pages open in the system browser";
        return available;
    }();
    if (!canStart)
        return nullptr;
    auto* engine = app_modules::module<WebViewModule>(QStringLiteral("quorvel_webview"));
    return engine ? engine->createView(parent) : nullptr;
}

} // namespace webview
