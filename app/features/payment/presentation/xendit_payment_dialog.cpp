/*
 * Shows an invoice link as a QR code and waits until the status callback reports "paid". Three
 * paths ask that callback: the periodic tick, the button for a completed payment, and a last check
 * on cancel. They share _isCheckingStatus, so only one request runs at a time, while m_closing and
 * m_finished decide what its answer may still do. An answer of "paid" ends in succeed(), which
 * accepts the dialog and runs the success callback; a cancelled payment ends in settleClosing().
 * The invoice page can also be opened in an embedded screen or the system browser, but neither
 * reports the payment back.
 */
#include "features/payment/presentation/xendit_payment_dialog.h"

#include <qcoro/qcorosignal.h>

#include <QDesktopServices>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "features/profile/presentation/qr_code_view.h"
#include "l10n/app_localizations.h"
#include "features/support/presentation/web_view_module.h"

namespace {

// Each row holds a key, the English text and the Indonesian text. The polling message quotes the
// button label of xendit_completed word for word in both languages, and spells out the 5 minutes
// as text instead of deriving them from kPollLimitMs, so these must be changed together.
const L10nTable xenditTexts({
    {"xendit_scan_title", "Scan to Pay", "Scan to Pay"},
    {"xendit_scan_hint", "Show this QR code to the customer", "Show this QR code to the customer"},
    {"xendit_pay_here", "Pay on this Device", "Pay on this Device"},
    {"xendit_open_browser", "Open in External Browser", "Open in External Browser"},
    {"xendit_completed", "I have completed payment", "I have completed payment"},
    {"xendit_cancel", "Cancel payment", "Batalkan pembayaran"},
    {"xendit_checking", "Checking the payment…", "Memeriksa pembayaran…"},
    {"xendit_not_paid", "The payment has not been received yet. Ask the customer to finish it, or cancel.",
     "Pembayaran belum diterima. Minta pelanggan menyelesaikannya, atau batalkan."},
    {"xendit_polling_stopped",
     "Automatic status checks stopped after 5 minutes. Press \"I have completed payment\" to check again, or cancel.",
     "Pemeriksaan status otomatis berhenti setelah 5 menit. Tekan \"I have completed payment\" untuk memeriksa lagi, atau batalkan."},
    {"xendit_insecure", "This payment page address is not secure (https) and was not opened.",
     "Alamat halaman pembayaran ini tidak aman (https) dan tidak dibuka."},
    {"xendit_page_title", "Digital Payment", "Digital Payment"},
    {"xendit_close_page", "Close", "Tutup"},
});

QString xenditText(const char* key)
{
    return AppLocalizations::current().text(key);
}

} // namespace

const Provider<ChatWebViewFactory> paymentWebViewFactoryProvider(
    QStringLiteral("paymentWebViewFactoryProvider"),
    [](Ref&) -> ChatWebViewFactory {
        // Tries the embedded engine first. createEngineView() may return null, and then the
        // external browser view takes its place, so the caller gets a view either way.
        return [](QWidget* parent) -> ChatWebView* {
            if (ChatWebView* engine = webview::createEngineView(parent))
                return engine;
            return new ExternalBrowserChatView(parent);
        };
    });

// Gate for each place here that opens the invoice link. QUrl lowercases the scheme while parsing,
// so a link typed with "HTTPS" passes; plain http, an empty string or a link without a host does
// not.
bool isSecurePaymentUrl(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// ---- XenditWebViewScreen

XenditWebViewScreen::XenditWebViewScreen(const QString& url, const ChatWebViewFactory& factory, QWidget* parent)
    : QDialog(parent), m_url(url)
{
    setWindowTitle(xenditText("xendit_page_title"));
    setObjectName(QStringLiteral("xenditWebViewScreen"));
    setStyleSheet(QStringLiteral("QDialog#xenditWebViewScreen { background: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setStyleSheet(QStringLiteral("background: white; color: black;"));
    auto* barLayout = new QHBoxLayout(bar);
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("closePageButton"));
    close->setIcon(appIcon(AppIcon::Close, Qt::black));
    close->setAccessibleName(xenditText("xendit_close_page"));
    close->setToolTip(xenditText("xendit_close_page"));
    auto* title = new QLabel(xenditText("xendit_page_title"), bar);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600; color: black;"));
    barLayout->addWidget(close);
    barLayout->addWidget(title, 1);
    layout->addWidget(bar);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("pageProgress"));
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(3);
    m_bar->setAccessibleName(xenditText("xendit_page_title"));
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: #EEEEEE; border: none; }"
                                        "QProgressBar::chunk { background: %1; }")
                             .arg(AppTheme::colorName(AppColors::primary)));
    layout->addWidget(m_bar);

    // An empty std::function would throw when called, so a missing factory falls back to the
    // external browser view.
    m_view = factory ? factory(this) : new ExternalBrowserChatView(this);
    layout->addWidget(m_view->widget(), 1);
    connect(m_view, &ChatWebView::progressChanged, this, &XenditWebViewScreen::setProgress);
    // A stopped load may never report 100 percent, so the bar is driven to its end here, which
    // hides it.
    connect(m_view, &ChatWebView::loadStopped, this, [this] { setProgress(100); });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    const QUrl address(url);
    // A refused address is never handed to the view. The screen still opens, with the reason in
    // place of the progress bar, and can be closed as usual.
    if (isSecurePaymentUrl(address)) {
        m_view->load(address);
    } else {
        auto* refused = new QLabel(xenditText("xendit_insecure"), this);
        refused->setObjectName(QStringLiteral("insecurePageNote"));
        refused->setWordWrap(true);
        layout->addWidget(refused);
        m_bar->hide();
    }
}

// Clamps the value before use: 40 gives _progress 0.4 and a visible bar, while 130 counts as 100,
// gives 1.0 and hides it. A later, lower value shows the bar again, as when another page starts to
// load.
void XenditWebViewScreen::setProgress(int percent)
{
    _progress = std::clamp(percent, 0, 100) / 100.0;
    m_bar->setValue(std::clamp(percent, 0, 100));
    m_bar->setVisible(_progress < 1.0);
}

// ---- XenditPaymentDialog

XenditPaymentDialog::XenditPaymentDialog(QString invoiceUrl, std::function<void()> onSuccess, StatusCheck checkStatus,
                                         ChatWebViewFactory webViewFactory, QWidget* parent)
    : QDialog(parent), m_invoiceUrl(std::move(invoiceUrl)), m_onSuccess(std::move(onSuccess)),
      m_checkStatus(std::move(checkStatus)), m_factory(std::move(webViewFactory))
{
    setWindowTitle(xenditText("xendit_scan_title"));
    setObjectName(QStringLiteral("xenditPaymentDialog"));
    setModal(true);
    setMaximumWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    auto* title = new QLabel(xenditText("xendit_scan_title"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    auto* hint = new QLabel(xenditText("xendit_scan_hint"), this);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    layout->addWidget(title);
    layout->addWidget(hint);

    auto* card = new QFrame(this);
    card->setStyleSheet(QStringLiteral("QFrame { background: white; border-radius: 12px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    card->setGraphicsEffect(shadow);
    auto* cardLayout = new QVBoxLayout(card);
    auto* qr = new QrCodeView(m_invoiceUrl, 200, card);
    qr->setObjectName(QStringLiteral("invoiceQrCode"));
    qr->setAccessibleName(xenditText("xendit_scan_hint"));
    cardLayout->addWidget(qr, 0, Qt::AlignCenter);
    layout->addWidget(card, 0, Qt::AlignCenter);

    m_payHere = new QPushButton(appIcon(AppIcon::Phone, QColor::fromRgba(AppColors::primary)), xenditText("xendit_pay_here"), this);
    m_payHere->setObjectName(QStringLiteral("payOnDeviceButton"));
    AppTheme::markSecondaryButton(m_payHere);
    m_external = new QPushButton(appIcon(AppIcon::OutwardArrow, QColor::fromRgba(AppColors::primary)),
                                 xenditText("xendit_open_browser"), this);
    m_external->setObjectName(QStringLiteral("externalBrowserButton"));
    AppTheme::markSecondaryButton(m_external);
    m_done = new QPushButton(xenditText("xendit_completed"), this);
    m_done->setObjectName(QStringLiteral("completedPaymentButton"));
    m_cancel = new QPushButton(xenditText("xendit_cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelPaymentButton"));
    AppTheme::markTextButton(m_cancel);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("paymentNotice"));
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->hide();
    layout->addWidget(m_payHere);
    layout->addWidget(m_external);
    layout->addWidget(m_done);
    layout->addWidget(m_notice);
    layout->addWidget(m_cancel);

    // With a refused link only the two opening buttons are disabled; status checks, the completed
    // button and cancel keep working.
    const bool secure = isSecurePaymentUrl(QUrl(m_invoiceUrl));
    m_payHere->setEnabled(secure);
    m_external->setEnabled(secure);
    if (!secure)
        setNotice(xenditText("xendit_insecure"));

    connect(m_payHere, &QPushButton::clicked, this, &XenditPaymentDialog::openOnDevice);
    connect(m_external, &QPushButton::clicked, this, &XenditPaymentDialog::_launchUrl);
    connect(m_done, &QPushButton::clicked, this, [this] { _handleManualDone(); });
    connect(m_cancel, &QPushButton::clicked, this, &XenditPaymentDialog::reject);

    // Taken before the timer starts, because tick() measures the polling limit from this moment.
    m_startedMs = appClock().msSinceEpoch();
    _pollingTimer = appClock().periodic(kPollIntervalMs, this, [this] { tick(); });
}

// Clearing the shared flag tells a coroutine still waiting for a status that the dialog is gone.
// Each one holds its own copy of the pointer, so the flag outlives this object.
XenditPaymentDialog::~XenditPaymentDialog()
{
    *m_alive = false;
    stopPolling();
}

bool XenditPaymentDialog::isPolling() const
{
    return _pollingTimer && _pollingTimer->isActive();
}

QString XenditPaymentDialog::noticeText() const
{
    return m_notice->isVisible() || !m_notice->text().isEmpty() ? m_notice->text() : QString();
}

// An empty text hides the label, so it takes no room in the layout.
void XenditPaymentDialog::setNotice(const QString& text)
{
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}

// May be called repeatedly, since the reset pointer turns later calls into no-ops. It only
// prevents further ticks; a status request already under way still delivers its answer.
void XenditPaymentDialog::stopPolling()
{
    if (_pollingTimer) {
        _pollingTimer->cancel();
        _pollingTimer.reset();
    }
}

// Reached from the cancel button and, through QDialog, from Escape and the window's close button.
// It does not close the dialog itself: that waits for settleClosing(), and further calls meanwhile
// return at once.
void XenditPaymentDialog::reject()
{
    if (m_finished || m_closing)
        return;
    // The customer may have paid a moment ago: one last look before the sale is left unpaid.
    m_closing = true;
    stopPolling();
    m_done->setEnabled(false);
    m_cancel->setEnabled(false);
    setNotice(xenditText("xendit_checking"));
    // A check already under way answers for this one when it ends (no suspended wait that a
    // closing dialog could strand).
    if (_isCheckingStatus)
        return;
    // A QCoro task starts running when called and continues after its Task object is dropped, so
    // nothing has to wait for it here.
    auto task = closeAfterLastCheck();
    Q_UNUSED(task);
}

QCoro::Task<> XenditPaymentDialog::closeAfterLastCheck()
{
    // Copied into the coroutine before the wait: after it, m_alive itself could belong to a
    // deleted dialog. No member may be touched until this copy has been tested.
    std::shared_ptr<bool> alive = m_alive;
    _isCheckingStatus = true;
    QCoro::Task<std::optional<QString>> checking = m_checkStatus();
    const std::optional<QString> status = co_await std::move(checking);
    if (!*alive)
        co_return;
    _isCheckingStatus = false;
    settleClosing(status);
}

// Ends a cancelled payment with the last answer. "paid" still counts as a success even though
// cancel was pressed; no answer or any other status closes the dialog as rejected.
void XenditPaymentDialog::settleClosing(const std::optional<QString>& status)
{
    if (m_finished)
        return;
    if (status && *status == QLatin1String("paid")) {
        succeed();
        return;
    }
    m_finished = true;
    // The base class is called by name because the override above returns early once m_closing is
    // set, and the dialog would stay open.
    QDialog::reject();
}

void XenditPaymentDialog::succeed()
{
    if (m_finished)
        return;
    // Set first, so that closing the page, accept() or the success callback cannot lead to a
    // second success or a rejection.
    m_finished = true;
    stopPolling();
    if (m_webView)
        m_webView->close();
    // The dialog is accepted before the callback runs, so the callback finds it already closed.
    accept();
    if (m_onSuccess)
        m_onSuccess();
}

QCoro::Task<> XenditPaymentDialog::tick()
{
    // Skips this tick while a request is pending, so a slow answer does not pile up requests; the
    // next tick tries again.
    if (_isCheckingStatus || m_finished || m_closing)
        co_return;
    // The limit is tested before a request starts, so one begun just before it still finishes and
    // can still succeed. Manual checks do not depend on the timer and remain possible afterwards.
    if (appClock().msSinceEpoch() - m_startedMs >= kPollLimitMs) {
        stopPolling();
        setNotice(xenditText("xendit_polling_stopped"));
        co_return;
    }
    _isCheckingStatus = true;
    std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<std::optional<QString>> checking = m_checkStatus();
    const std::optional<QString> status = co_await std::move(checking);
    if (!*alive)
        co_return;
    _isCheckingStatus = false;
    // Cancel may have been pressed during the wait. reject() then started no check of its own and
    // relies on this answer to close the dialog. Otherwise a status other than "paid" changes
    // nothing and polling goes on.
    if (m_closing)
        settleClosing(status);
    else if (status && *status == QLatin1String("paid"))
        succeed();
    emit checkEnded();
}

QCoro::Task<> XenditPaymentDialog::_handleManualDone()
{
    // A press during a running poll request is ignored, leaving the button enabled and the notice
    // unchanged.
    if (m_finished || m_closing || _isCheckingStatus)
        co_return;
    // The cashier's word is not enough: the back office must report the order paid.
    _isCheckingStatus = true;
    m_done->setEnabled(false);
    setNotice(xenditText("xendit_checking"));
    std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<std::optional<QString>> checking = m_checkStatus();
    const std::optional<QString> status = co_await std::move(checking);
    if (!*alive)
        co_return;
    _isCheckingStatus = false;
    // As in tick(), a cancel pressed during the wait takes over the answer, and the button stays
    // disabled because the dialog is closing.
    if (m_closing) {
        settleClosing(status);
        emit checkEnded();
        co_return;
    }
    if (status && *status == QLatin1String("paid")) {
        succeed();
        emit checkEnded();
        co_return;
    }
    emit checkEnded();
    // Only an unpaid or missing answer gets here, so the cashier can ask again while polling, if
    // still active, continues.
    m_done->setEnabled(true);
    setNotice(xenditText("xendit_not_paid"));
}

void XenditPaymentDialog::openOnDevice()
{
    if (!isSecurePaymentUrl(QUrl(m_invoiceUrl)))
        return;
    // Another press brings the open page to the front instead of loading the invoice twice.
    if (m_webView) {
        m_webView->raise();
        return;
    }
    m_webView = new XenditWebViewScreen(m_invoiceUrl, m_factory, this);
    m_webView->setAttribute(Qt::WA_DeleteOnClose);
    if (QWidget* top = parentWidget() ? parentWidget()->window() : nullptr)
        m_webView->resize(top->size());
    // open() returns at once, unlike exec(), so control goes back to the event loop and polling
    // continues behind the page; succeed() closes the page once the payment is reported.
    m_webView->open();
}

void XenditPaymentDialog::_launchUrl()
{
    const QUrl url(m_invoiceUrl);
    if (isSecurePaymentUrl(url))
        QDesktopServices::openUrl(url);
}
