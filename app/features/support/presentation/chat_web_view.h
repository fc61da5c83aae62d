#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

#include "core/providers/provider_container.h"

class Preferences;
class QWidget;

// The embedded web view of the support chat, behind a small interface: an engine-backed view
// where the platform has one, the external browser otherwise, a fake in tests.
class ChatWebView : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ChatWebView() override = default;

    // The widget to embed (owned by this object's parent screen).
    virtual QWidget* widget() const = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void reload() = 0;

Q_SIGNALS:
    // The view is ready to be driven (its controller exists).
    void viewCreated();
    void loadStarted();
    // 0-100.
    void progressChanged(int percent);
    void loadStopped();
    void loadError(const QString& description);
};

// What a view does with a navigation its page asks for. The page given to load() and https pages
// open in the view; anything else is refused there and offered for the system browser, opened only
// when the user clicks the offer (http and https only: other schemes are refused outright).
enum class WebNavigation { Allow, OfferInBrowser, Refuse };
WebNavigation webNavigationDecision(const QUrl& target, const QUrl& loaded, bool mainFrame);

// Addresses the app's web pages are shown at: https with a host.
bool isSecureWebUrl(const QUrl& url);

// Builds the view for a screen; the view's QObject parent is `parent`.
using ChatWebViewFactory = std::function<ChatWebView*(QWidget* parent)>;
extern const Provider<ChatWebViewFactory> chatWebViewFactoryProvider;

// The hosted live-chat page: the preference "support_chat_url", else QUORVEL_SUPPORT_CHAT_URL,
// else the web site's "/support/chat" page. Whoever shows it checks isSecureWebUrl first.
QUrl supportChatUrl(const Preferences* preferences);

// No browser engine in this build: the page opens in the default browser and the embedded
// area says so, with a button to open it again.
class ExternalBrowserChatView final : public ChatWebView {
    Q_OBJECT
public:
    explicit ExternalBrowserChatView(QWidget* parent);
    QWidget* widget() const override { return m_widget; }
    void load(const QUrl& url) override;
    void reload() override;

private:
    QWidget* m_widget = nullptr;
    QUrl m_url;
};

// For tests: records what the screen asks and lets the test play the view's events.
class FakeChatWebView final : public ChatWebView {
    Q_OBJECT
public:
    explicit FakeChatWebView(QWidget* parent);
    QWidget* widget() const override { return m_widget; }
    void load(const QUrl& url) override { m_loads.append(url); }
    void reload() override { ++m_reloads; }

    const QList<QUrl>& loads() const { return m_loads; }
    int reloadCount() const { return m_reloads; }

    void playCreated() { Q_EMIT viewCreated(); }
    void playLoadStarted() { Q_EMIT loadStarted(); }
    void playProgress(int percent) { Q_EMIT progressChanged(percent); }
    void playLoadStopped() { Q_EMIT loadStopped(); }
    void playLoadError(const QString& description) { Q_EMIT loadError(description); }

private:
    QWidget* m_widget = nullptr;
    QList<QUrl> m_loads;
    int m_reloads = 0;
};
