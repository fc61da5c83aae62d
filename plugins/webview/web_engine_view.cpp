/*
 * Shows a web page under a bar that stays hidden until the page tries to go somewhere it may not.
 * load() records the address and starts the engine; the engine then asks PolicyPage, whose
 * callback weighs the target against that recorded address and lets it pass, drops it, or hands it
 * to offer(). An offer sits in m_offered with the bar visible until a button clears both or a
 * newer offer replaces it. The engine's load events are passed on as ChatWebView signals.
 */
#include "web_engine_view.h"

#include "core/network/request_log.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

Q_LOGGING_CATEGORY(lcWebView, "quorvel.webview")

namespace {

// Asks the view before every navigation of the page.
class PolicyPage final : public QWebEnginePage {
public:
    using Decide = std::function<bool(const QUrl&, bool mainFrame)>;
    PolicyPage(Decide decide, QObject* parent) : QWebEnginePage(parent), m_decide(std::move(decide)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        // False makes the engine drop the navigation; the page itself keeps no policy of its own.
        return m_decide(url, isMainFrame);
    }

private:
    Decide m_decide;
};

} // namespace

WebEngineWebView::WebEngineWebView(QWidget* parent) : ChatWebView(parent)
{
    m_frame = new QWidget(parent);
    m_frame->setObjectName(QStringLiteral("webViewFrame"));
    auto* column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new QWidget(m_frame);
    m_bar->setObjectName(QStringLiteral("leavingPageBar"));
    auto* row = new QHBoxLayout(m_bar);
    m_barText = new QLabel(m_bar);
    // The text carries an address chosen by the page, and plain text keeps any markup in it from
    // being rendered.
    m_barText->setTextFormat(Qt::PlainText);
    m_barText->setWordWrap(true);
    row->addWidget(m_barText, 1);
    m_openButton = new QPushButton(QStringLiteral("Open in browser"), m_bar);
    m_openButton->setObjectName(QStringLiteral("openInBrowserButton"));
    row->addWidget(m_openButton);
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), m_bar);
    dismiss->setObjectName(QStringLiteral("dismissLeavingButton"));
    row->addWidget(dismiss);
    m_bar->hide();
    column->addWidget(m_bar);
    connect(m_openButton, &QPushButton::clicked, this, [this] {
        // Copied first, since the offer is cleared before the browser is started; a click can use
        // it only once.
        const QUrl url = m_offered;
        m_offered.clear();
        m_bar->hide();
        if (url.isValid() && !QDesktopServices::openUrl(url))
            qCWarning(lcWebView).noquote() << "No browser opened" << maskUrlForLog(url);
    });
    connect(dismiss, &QPushButton::clicked, this, [this] {
        m_offered.clear();
        m_bar->hide();
    });

    m_view = new QWebEngineView(m_frame);
    m_view->setObjectName(QStringLiteral("webEngineView"));
    auto* policy = new PolicyPage(
        [this](const QUrl& url, bool mainFrame) {
            // m_loaded is the address last given to load(), not the one now on show, so following
            // links does not shift what the target is compared with.
            switch (webNavigationDecision(url, m_loaded, mainFrame)) {
            case WebNavigation::Allow:
                return true;
            case WebNavigation::OfferInBrowser:
                offer(url);
                return false;
            case WebNavigation::Refuse:
                qCInfo(lcWebView).noquote() << "Refused a navigation to" << url.scheme() + QStringLiteral(":");
                return false;
            }
            return false;
        },
        m_view);
    m_view->setPage(policy);
    column->addWidget(m_view, 1);
    QWebEnginePage* page = m_view->page();
    // Links for a new window are offered like any other move off the page.
    connect(page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        const QUrl url = request.requestedUrl();
        // Judged without a current page, and even an Allow becomes an offer, because no second
        // window is opened here: the request itself is left unanswered either way.
        if (webNavigationDecision(url, QUrl(), true) == WebNavigation::Refuse)
            return;
        offer(url);
    });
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
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok)
            Q_EMIT loadStopped();
        else
            Q_EMIT loadError(QStringLiteral("The page could not be loaded"));
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                // A renderer that exits normally is no failure; a crash, a kill or an abnormal
                // exit is reported as a load error.
                if (status != QWebEnginePage::NormalTerminationStatus)
                    Q_EMIT loadError(QStringLiteral("The page stopped unexpectedly"));
            });
    // Queued, so the signal goes out from the event loop after the constructor has returned and
    // the caller has had the chance to connect to it.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT viewCreated(); }, Qt::QueuedConnection);
}

QWidget* WebEngineWebView::widget() const
{
    return m_frame;
}

void WebEngineWebView::load(const QUrl& url)
{
    // Set before the engine starts, because the navigation this load causes is itself judged
    // against m_loaded.
    m_loaded = url;
    m_view->load(url);
}

void WebEngineWebView::offer(const QUrl& url)
{
    qCInfo(lcWebView).noquote() << "Kept the page from leaving for" << maskUrlForLog(url);
    // One offer is held at a time: a second one overwrites the address, the text and the button's
    // name together.
    m_offered = url;
    m_barText->setText(QStringLiteral("This page wants to open %1 outside the app.").arg(url.toDisplayString()));
    m_openButton->setAccessibleName(QStringLiteral("Open %1 in the browser").arg(url.toDisplayString()));
    m_bar->show();
}

void WebEngineWebView::reload()
{
    m_view->reload();
}

ChatWebView* WebViewPlugin::createView(QWidget* parent)
{
    return new WebEngineWebView(parent);
}
