#pragma once

#include <QUrl>

#include <vector>

#include "features/support/presentation/chat_web_view.h"
#include "features/support/presentation/web_view_module.h"

class QLabel;
class QPushButton;
class QWebEngineView;

// A page shown in the web engine. No site is given a device (camera, microphone, location,
// screen capture): every permission request is refused. The view stays on the page it was given
// and on https pages; a page's move to any other web address is stopped and offered in a bar
// above the page, opened in the system browser only when the user clicks "Open in browser".
class WebEngineWebView final : public ChatWebView {
    Q_OBJECT
    // Read by tests through the meta-object: the app reaches this class only through its plug-in.
    Q_PROPERTY(int deniedPermissionRequests READ deniedPermissionRequests)
    Q_PROPERTY(QUrl offeredUrl READ offeredUrl)
public:
    explicit WebEngineWebView(QWidget* parent);
    QWidget* widget() const override;
    void load(const QUrl& url) override;
    void reload() override;

    QWebEngineView* engineView() const { return m_view; }
    int deniedPermissionRequests() const { return m_denied; }
    // The address offered for the browser (empty when the bar is hidden), and its button.
    QUrl offeredUrl() const { return m_offered; }
    QPushButton* openInBrowserButton() const { return m_openButton; }

private:
    void offer(const QUrl& url);

    QWidget* m_frame = nullptr;
    QWebEngineView* m_view = nullptr;
    QWidget* m_bar = nullptr;
    QLabel* m_barText = nullptr;
    QPushButton* m_openButton = nullptr;
    QUrl m_loaded;
    QUrl m_offered;
    int m_denied = 0;
};

// The plug-in's root: hands the app engine views.
class WebViewPlugin final : public QObject, public WebViewModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUORVEL_WEB_VIEW_MODULE_IID)
    Q_INTERFACES(WebViewModule)
public:
    ChatWebView* createView(QWidget* parent) override;
};
