#pragma once

#include <QUrl>
#include <QWidget>

class ChatWebView;
class ProviderContainer;
class QLabel;
class QProgressBar;
class QToolButton;

// The operator's hosted live-chat page in the app's web view.
class SupportChatScreen : public QWidget {
    Q_OBJECT
public:
    explicit SupportChatScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~SupportChatScreen() override;

    bool isLoading() const { return m_loading; }
    double progress() const { return m_progress; }
    bool hasController() const { return m_hasController; }
    QUrl pageAddress() const { return m_url; }
    ChatWebView* webView() const { return m_view; }
    bool isProgressBarShown() const;
    bool isConnectingOverlayShown() const;
    // Set when the configured address was refused (not https); the page is then never loaded.
    QLabel* refusedNotice() const { return m_refused; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void updateIndicators();
    void placeOverlay();

    ProviderContainer& m_container;
    ChatWebView* m_view = nullptr;
    QWidget* m_stage = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QWidget* m_overlay = nullptr;
    QToolButton* m_refresh = nullptr;
    QLabel* m_refused = nullptr;
    QUrl m_url;
    bool m_loading = true;
    double m_progress = 0.0;
    bool m_hasController = false;
};
