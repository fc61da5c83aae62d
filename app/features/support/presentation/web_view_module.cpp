#include "features/support/presentation/web_view_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>

#include <unistd.h>

#include "core/modules/app_modules.h"

Q_LOGGING_CATEGORY(lcWebViewModule, "quorvel.webview")

// Qt Gui exports this for the web engine (declared only in its private headers): the context every
// other context shares with, which the engine needs before its first view.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace webview {

void prepareProcess()
{
    // No shared OpenGL context here: it would load the GL driver stack at start-up for every till,
    // while few ever show a page. shareContextsForEngine() makes it when the first page opens.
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

void shareContextsForEngine()
{
    if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // What the engine makes itself when it starts inside a running application, made before its
    // library loads so it finds the context in place. Without one (no OpenGL here) it draws in
    // software.
    static QOpenGLContext* context = [] {
        auto* made = new QOpenGLContext;
        made->setFormat(QSurfaceFormat::defaultFormat());
        if (!made->create()) {
            qCInfo(lcWebViewModule) << "No OpenGL context for the web engine; it draws in software";
            delete made;
            return static_cast<QOpenGLContext*>(nullptr);
        }
        // Gone before the platform integration is (post routines run first as the application
        // closes); a context destroyed after it would reach a freed integration.
        qAddPostRoutine([] {
            QOpenGLContext* shared = qt_gl_global_share_context();
            qt_gl_set_global_share_context(nullptr);
            delete shared;
        });
        return made;
    }();
    if (!context)
        return;
    qt_gl_set_global_share_context(context);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
    shareContextsForEngine();
    auto* engine = app_modules::module<WebViewModule>(QStringLiteral("quorvel_webview"));
    return engine ? engine->createView(parent) : nullptr;
}

} // namespace webview
