#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "features/support/presentation/chat_web_view.h"

class QLabel;
class QProgressBar;
class QPushButton;
class TimerHandle;

// The embedded view of a gateway's hosted payment page (same interface as the support chat's).
extern const Provider<ChatWebViewFactory> paymentWebViewFactoryProvider;

// Gateway payment pages are only opened over https.
bool isSecurePaymentUrl(const QUrl& url);

// The in-app invoice page: a close button, the title "Digital Payment", a thin load bar and the
// page. Shown over the invoice dialog; closing it returns to the dialog.
class XenditWebViewScreen : public QDialog {
    Q_OBJECT
public:
    XenditWebViewScreen(const QString& url, const ChatWebViewFactory& factory, QWidget* parent = nullptr);

    QString url() const { return m_url; }
    double progress() const { return _progress; }
    ChatWebView* view() const { return m_view; }

private:
    void setProgress(int percent);

    QString m_url;
    double _progress = 0;
    ChatWebView* m_view = nullptr;
    QProgressBar* m_bar = nullptr;
};

// The invoice dialog at the till: the QR code of the invoice page, the page on this device or in
// the browser, and a status check every 3 s until the order reads "paid". The cashier's
// "completed" press checks once more before accepting; Cancel leaves the sale unpaid. Checks stop
// after five minutes (as at the kiosk) and the dialog says so.
class XenditPaymentDialog : public QDialog {
    Q_OBJECT
public:
    using StatusCheck = std::function<QCoro::Task<std::optional<QString>>()>;
    static constexpr int kPollIntervalMs = 3000;
    static constexpr int kPollLimitMs = 300 * 1000;

    XenditPaymentDialog(QString invoiceUrl, std::function<void()> onSuccess, StatusCheck checkStatus,
                        ChatWebViewFactory webViewFactory = {}, QWidget* parent = nullptr);
    ~XenditPaymentDialog() override;

    QString invoiceUrl() const { return m_invoiceUrl; }
    bool isPolling() const;
    bool isCheckingStatus() const { return _isCheckingStatus; }
    QString noticeText() const;
    XenditWebViewScreen* webViewScreen() const { return m_webView; }

    // The buttons (tests press them).
    QPushButton* payOnDeviceButton() const { return m_payHere; }
    QPushButton* externalBrowserButton() const { return m_external; }
    QPushButton* completedButton() const { return m_done; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Cancel, Escape and the close box: the status is checked once more first; a paid invoice
    // ends the sale as paid, anything else closes the dialog unpaid.
    void reject() override;

signals:
    void checkEnded();

private:
    QCoro::Task<> closeAfterLastCheck();
    void settleClosing(const std::optional<QString>& status);
    QCoro::Task<> tick();
    QCoro::Task<> _handleManualDone();
    void succeed();
    void stopPolling();
    void openOnDevice();
    void _launchUrl();
    void setNotice(const QString& text);

    QString m_invoiceUrl;
    std::function<void()> m_onSuccess;
    StatusCheck m_checkStatus;
    ChatWebViewFactory m_factory;
    std::shared_ptr<TimerHandle> _pollingTimer;
    qint64 m_startedMs = 0;
    bool _isCheckingStatus = false;
    bool m_finished = false;
    bool m_closing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QLabel* m_notice = nullptr;
    QPushButton* m_payHere = nullptr;
    QPushButton* m_external = nullptr;
    QPushButton* m_done = nullptr;
    QPushButton* m_cancel = nullptr;
    QPointer<XenditWebViewScreen> m_webView;
};
