/*
 * Shows pages in Qt WebEngine behind the app's own web view interface. The view class turns the
 * engine's signals into the interface's load, progress and error signals, and refuses device
 * permissions. Around it, one function prepares the process, another looks for the helper program,
 * and the last hands out factories for the view only when that helper was found.
 */
#include "webview/web_engine_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

#include "features/payment/presentation/xendit_payment_dialog.h"

Q_LOGGING_CATEGORY(lcWebView, "quorvel.webview")

WebEngineWebView::WebEngineWebView(QWidget* parent) : ChatWebView(parent)
{
    m_view = new QWebEngineView(parent);
    m_view->setObjectName(QStringLiteral("webEngineView"));
    // The permission and crash handlers below hang on this page object; giving the view another
    // page would need them connected again.
    QWebEnginePage* page = m_view->page();
    QWebEngineSettings* settings = page->settings();
    // Hosted payment pages play their sounds and videos in place.
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    connect(page, &QWebEnginePage::featurePermissionRequested, this,
            [this, page](const QUrl& origin, QWebEnginePage::Feature feature) {
                ++m_denied;
                qCInfo(lcWebView).noquote() << "Refused a device permission to" << origin.toString();
                page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(m_view, &QWebEngineView::loadStarted, this, &ChatWebView::loadStarted);
    connect(m_view, &QWebEngineView::loadProgress, this, &ChatWebView::progressChanged);
    // The engine reports success and failure in one signal; listeners of the interface get two
    // separate ones.
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok)
            Q_EMIT loadStopped();
        else
            Q_EMIT loadError(QStringLiteral("The page could not be loaded"));
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                // A renderer that ends normally is no error; a crash, a kill or an abnormal exit
                // is reported.
                if (status != QWebEnginePage::NormalTerminationStatus)
                    Q_EMIT loadError(QStringLiteral("The page stopped unexpectedly"));
            });
    // Queued so that it fires from the event loop after the constructor returns; emitted directly,
    // it would come before the caller could connect to it. If the object is gone by then, the call
    // is dropped.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT viewCreated(); }, Qt::QueuedConnection);
}

QWidget* WebEngineWebView::widget() const
{
    return m_view;
}

void WebEngineWebView::load(const QUrl& url)
{
    m_view->load(url);
}

void WebEngineWebView::reload()
{
    m_view->reload();
}

namespace webview {

void prepareProcess()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A value already in the environment is kept, whatever it is.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

bool engineAvailable()
{
    const QString configured = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    // A configured path decides alone: if it is not executable the answer is no, even when a
    // helper exists in the places tried below.
    if (!configured.isEmpty())
        return QFileInfo(configured).isExecutable();
    const QString bundled = QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath))
                                .filePath(QStringLiteral("QtWebEngineProcess"));
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("QtWebEngineProcess"));
    return QFileInfo(bundled).isExecutable() || QFileInfo(beside).isExecutable();
}

std::vector<Override> webEngineOverrides()
{
    if (!engineAvailable()) {
        qCWarning(lcWebView) << "The web engine cannot start here; pages open in the system browser";
        return {};
    }
    // Captures nothing, so one factory serves both providers, and each call makes a new view under
    // the caller's parent.
    const ChatWebViewFactory engine = [](QWidget* parent) -> ChatWebView* { return new WebEngineWebView(parent); };
    return {chatWebViewFactoryProvider.overrideWithValue(engine), paymentWebViewFactoryProvider.overrideWithValue(engine)};
}

} // namespace webview
