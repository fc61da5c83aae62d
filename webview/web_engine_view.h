#pragma once

#include <QUrl>

#include <vector>

#include "core/providers/provider_container.h"
#include "features/support/presentation/chat_web_view.h"

class QLabel;
class QPushButton;
class QWebEngineView;

// A page shown in the web engine. No site is given a device (camera, microphone, location,
// screen capture): every permission request is refused. The view stays on the page it was given
// and on https pages; a page's move to any other web address is stopped and offered in a bar
// above the page, opened in the system browser only when the user clicks "Open in browser".
class WebEngineWebView final : public ChatWebView {
    Q_OBJECT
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

namespace webview {

// Call before the QApplication is created: the engine shares OpenGL contexts, and a process run
// as root starts it without its sandbox (the engine refuses to run as root otherwise).
void prepareProcess();

// Whether the engine's helper process is installed, so pages can be shown in the app.
bool engineAvailable();

// The support chat and the payment page in the engine; empty when it cannot start, which leaves
// the system-browser views in place.
std::vector<Override> webEngineOverrides();

} // namespace webview
