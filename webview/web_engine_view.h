#pragma once

#include <QUrl>

#include <vector>

#include "core/providers/provider_container.h"
#include "features/support/presentation/chat_web_view.h"

class QWebEngineView;

// A page shown in the web engine. No site is given a device (camera, microphone, location,
// screen capture): every permission request is refused.
class WebEngineWebView final : public ChatWebView {
    Q_OBJECT
public:
    explicit WebEngineWebView(QWidget* parent);
    QWidget* widget() const override;
    void load(const QUrl& url) override;
    void reload() override;

    QWebEngineView* engineView() const { return m_view; }
    int deniedPermissionRequests() const { return m_denied; }

private:
    QWebEngineView* m_view = nullptr;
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
