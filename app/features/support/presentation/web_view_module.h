#pragma once

#include <QtPlugin>

class ChatWebView;
class QWidget;

// The web engine plug-in: the engine's view of the invoice and support chat pages.
class WebViewModule {
public:
    virtual ~WebViewModule() = default;
    virtual ChatWebView* createView(QWidget* parent) = 0;
};

#define QUORVEL_WEB_VIEW_MODULE_IID "id.quorvel.WebViewModule/1"
Q_DECLARE_INTERFACE(WebViewModule, QUORVEL_WEB_VIEW_MODULE_IID)

namespace webview {

// Call before the QApplication is created: a process run as root starts the engine without its
// sandbox (the engine refuses to run as root otherwise).
void prepareProcess();

// The OpenGL context the engine's views share, made the first time a page is shown (before the
// engine's plug-in loads), so a till that never shows a page never loads the GL drivers.
void shareContextsForEngine();

// Whether the engine's helper process is installed, so pages can be shown in the app.
bool engineAvailable();

// A view in the engine, loading its plug-in on first use; null when the engine cannot start here
// or its plug-in is absent, which leaves the system-browser view to the caller.
ChatWebView* createEngineView(QWidget* parent);

} // namespace webview
