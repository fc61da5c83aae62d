/*
 * Runs a kiosk customer's QR payment from opening the invoice to closing the dialog. The
 * constructor builds four views, then starts the invoice coroutine and the countdown; once a
 * usable page address exists, the code is drawn and status polling begins. A "paid" answer, from
 * polling or from the last check made while giving up, leads through markPaid() to Accepted, and
 * the other ways out end in Rejected. Coroutines may resume after the dialog is gone or closing,
 * so they hold a copy of m_alive and test it before touching members, together with m_closing,
 * m_done or _isPaid. The shared invoice slot outlives the dialog.
 */
#include "features/self_order/presentation/kiosk_payment_dialog.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "features/auth/providers/auth_providers.h"
#include "features/order/data/order_repository.h"
#include "features/payment/presentation/xendit_payment_dialog.h"
#include "features/profile/presentation/qr_code_view.h"
#include "features/self_order/presentation/kiosk_texts.h"
#include "features/store/data/store_repository.h"

namespace self_order {

namespace {

QLabel* centred(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

QProgressBar* spinner(QWidget* parent, int width)
{
    auto* bar = new QProgressBar(parent);
    // In Qt a range of 0 to 0 turns the bar into a moving busy indicator with no percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(width);
    return bar;
}

} // namespace

// A null or empty slot counts as success, so callers can ask without checking first. The slot is
// passed by value, which keeps it alive across the wait even if its other owners let go.
QCoro::Task<Result<bool>> expireKioskInvoice(ProviderContainer& container, KioskInvoiceSlot invoice)
{
    if (!invoice || !invoice->has_value())
        co_return true;
    // A copy, because the slot may be refilled while the gateway answers; its id is compared with
    // the slot's again afterwards.
    const KioskInvoice open = **invoice;
    // An invoice without an id cannot be named to the gateway, so it is just forgotten. When the
    // gateway call fails, the slot keeps its invoice and a later call can try again.
    if (!open.id.isEmpty()) {
        std::shared_ptr<StoreRepository> store = container.read(storeRepositoryProvider);
        QCoro::Task<VoidResult> expiring = store->expireInvoice(open.id);
        const VoidResult expired = co_await std::move(expiring);
        if (!expired)
            co_return Err(expired.error());
    }
    // Only the invoice asked about: another may have been kept meanwhile.
    if (invoice->has_value() && (*invoice)->id == open.id)
        invoice->reset();
    co_return true;
}

// A null slot is replaced by a fresh empty one, so the rest of the class can dereference m_invoice
// without a null check. The caller that wants to reuse or expire the invoice later has to pass its
// own slot.
KioskPaymentDialog::KioskPaymentDialog(ProviderContainer& container, QString transactionId, double amount, QWidget* parent,
                                       KioskInvoiceSlot invoice)
    : QDialog(parent),
      m_container(container),
      m_transactionId(std::move(transactionId)),
      m_amount(amount),
      m_invoice(invoice ? std::move(invoice) : std::make_shared<std::optional<KioskInvoice>>())
{
    setObjectName(QStringLiteral("kioskPaymentDialog"));
    setWindowTitle(kioskText("kioskScanToPay"));
    setModal(true);
    setFixedWidth(400);
    m_views = new QStackedLayout(this);

    m_loadingView = new QWidget(this);
    auto* loading = new QVBoxLayout(m_loadingView);
    auto* busy = spinner(m_loadingView, 160);
    busy->setAccessibleName(kioskText("kioskWaitingPayment"));
    loading->addWidget(busy, 0, Qt::AlignCenter);
    m_views->addWidget(m_loadingView);

    m_errorView = new QWidget(this);
    auto* error = new QVBoxLayout(m_errorView);
    error->setContentsMargins(24, 24, 24, 24);
    auto* errorIcon = new QLabel(m_errorView);
    errorIcon->setPixmap(appIconPixmap(AppIcon::Error, QColor(AppColors::error), 56));
    errorIcon->setAlignment(Qt::AlignCenter);
    error->addWidget(errorIcon);
    m_errorText = centred(QString(), QString(), m_errorView);
    m_errorText->setObjectName(QStringLiteral("kioskPaymentError"));
    error->addWidget(m_errorText);
    m_close = new QPushButton(QStringLiteral("Close"), m_errorView);
    m_close->setObjectName(QStringLiteral("kioskPaymentClose"));
    m_close->setMinimumHeight(kKioskTouch);
    // Buttons in a QDialog are auto-default, so without this the Enter key could press Close;
    // Cancel gets the same setting.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    error->addWidget(m_close);
    m_views->addWidget(m_errorView);

    m_paidView = new QWidget(this);
    auto* paid = new QVBoxLayout(m_paidView);
    paid->setContentsMargins(24, 32, 24, 32);
    auto* check = new QLabel(m_paidView);
    check->setPixmap(appIconPixmap(AppIcon::CheckCircle, QColor(kKioskAccent), 72));
    check->setAlignment(Qt::AlignCenter);
    paid->addWidget(check);
    paid->addWidget(centred(kioskText("kioskPaymentSuccessful"), QStringLiteral("font-size: 22px; font-weight: 700;"), m_paidView));
    paid->addWidget(centred(kioskText("kioskOrderProcessing"), QStringLiteral("color: #6B7280;"), m_paidView));
    m_views->addWidget(m_paidView);

    m_paymentView = new QWidget(this);
    auto* pay = new QVBoxLayout(m_paymentView);
    pay->setContentsMargins(24, 24, 24, 16);
    pay->setSpacing(10);
    pay->addWidget(centred(kioskText("kioskScanToPay"), QStringLiteral("font-size: 20px; font-weight: 700;"), m_paymentView));
    auto* amountLabel = centred(CurrencyFormatter::format(m_amount),
                                QStringLiteral("font-size: 30px; font-weight: 800; color: %1;").arg(AppTheme::colorName(kKioskAccent)),
                                m_paymentView);
    amountLabel->setObjectName(QStringLiteral("kioskPaymentAmount"));
    pay->addWidget(amountLabel);
    m_qrHost = new QFrame(m_paymentView);
    m_qrHost->setObjectName(QStringLiteral("kioskQrFrame"));
    m_qrHost->setStyleSheet(QStringLiteral("QFrame#kioskQrFrame { border: 1px solid #E5E7EB; border-radius: 12px; background: white; }"));
    auto* qrLayout = new QVBoxLayout(m_qrHost);
    // 12 pixels on either side of the 240 pixel code give the 264 pixel square fixed below.
    qrLayout->setContentsMargins(12, 12, 12, 12);
    // Its room is kept from the start, so the view does not jump when the code arrives.
    m_qrHost->setFixedSize(240 + 24, 240 + 24);
    pay->addWidget(m_qrHost, 0, Qt::AlignCenter);
    auto* waiting = new QHBoxLayout;
    waiting->addStretch();
    auto* small = spinner(m_paymentView, 48);
    small->setAccessibleName(kioskText("kioskWaitingPayment"));
    waiting->addWidget(small);
    waiting->addWidget(new QLabel(kioskText("kioskWaitingPayment"), m_paymentView));
    waiting->addStretch();
    pay->addLayout(waiting);
    m_countdown = centred(QString(), QStringLiteral("color: %1; font-weight: 600;").arg(AppTheme::colorName(AppColors::error)),
                          m_paymentView);
    m_countdown->setObjectName(QStringLiteral("kioskPaymentCountdown"));
    pay->addWidget(m_countdown);
    m_cancel = new QPushButton(kioskText("kioskCancel"), m_paymentView);
    m_cancel->setObjectName(QStringLiteral("kioskPaymentCancel"));
    m_cancel->setMinimumHeight(kKioskTouch);
    m_cancel->setAutoDefault(false);
    AppTheme::markTextButton(m_cancel);
    // Goes through reject() rather than straight to done(), so a press on Cancel gets the last
    // status check.
    connect(m_cancel, &QPushButton::clicked, this, &KioskPaymentDialog::reject);
    pay->addWidget(m_cancel);
    m_views->addWidget(m_paymentView);

    // These three calls come last and in this order. refresh() puts up the loading view.
    // _createInvoice() then runs up to its first real wait, and with a kept invoice it runs to its
    // end, so the QR frame and its layout must already exist and invoiceReady is emitted while the
    // constructor is still running.
    refresh();
    _createInvoice();
    _startCountdown();
}

// Clearing the flag behind m_alive tells suspended coroutines that the members are gone, since the
// coroutines hold the same shared bool. The timers are cancelled because their callbacks capture
// this.
KioskPaymentDialog::~KioskPaymentDialog()
{
    *m_alive = false;
    stopTimers();
    if (m_closeTimer)
        m_closeTimer->cancel();
}

bool KioskPaymentDialog::isPolling() const
{
    return _pollingTimer && _pollingTimer->isActive();
}

// The seconds are padded to two digits and the minutes are not: 300 gives 5:00 and 65 gives 1:05.
QString KioskPaymentDialog::countdownText() const
{
    const int minutes = _remainingSeconds / 60;
    const int seconds = _remainingSeconds % 60;
    return kioskText("kioskExpiresIn") + QString::number(minutes) + QLatin1Char(':')
           + QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
}

QString KioskPaymentDialog::currentView() const
{
    QWidget* current = m_views->currentWidget();
    if (current == m_loadingView)
        return QStringLiteral("loading");
    if (current == m_errorView)
        return QStringLiteral("error");
    if (current == m_paidView)
        return QStringLiteral("paid");
    return QStringLiteral("payment");
}

// The flags are tested in order of precedence: loading hides an error, and an error hides the paid
// view. A step that sets _error therefore has to clear _isLoading before it calls this, or the
// spinner would stay.
void KioskPaymentDialog::refresh()
{
    if (_isLoading)
        m_views->setCurrentWidget(m_loadingView);
    else if (_error)
        m_views->setCurrentWidget(m_errorView);
    else if (_isPaid)
        m_views->setCurrentWidget(m_paidView);
    else
        m_views->setCurrentWidget(m_paymentView);
    m_errorText->setText(_error.value_or(QString()));
    m_countdown->setText(countdownText());
}

// Reuses the kept invoice, or expires it and opens another, then draws the code and starts
// polling. A failure ends in the error view with no polling, while the countdown keeps running and
// closes the dialog when it ends.
QCoro::Task<> KioskPaymentDialog::_createInvoice()
{
    const std::shared_ptr<bool> alive = m_alive;
    QString url;
    // The order's invoice from an earlier try is still open: the same code again, no second invoice.
    if (m_invoice->has_value() && qAbs((*m_invoice)->amount - m_amount) < 0.005) {
        // Amounts less than 0.005 apart count as equal, which absorbs rounding in the doubles:
        // 25000 and 25000.004 share an invoice, 25000 and 25000.01 do not.
        url = (*m_invoice)->url;
    } else {
        // One open invoice per order: another amount's closes before this one opens.
        const KioskInvoiceSlot kept = m_invoice;
        // An empty slot answers true at once, so a first try passes straight through. The local
        // copy of the slot is what the result is stored in later, since m_invoice cannot be
        // reached once the dialog is gone.
        QCoro::Task<Result<bool>> expiring = expireKioskInvoice(m_container, kept);
        const Result<bool> expired = co_await std::move(expiring);
        if (!*alive || m_closing)
            co_return;
        // If the old invoice could not be closed, no new one is opened, as the order would then
        // have two that can be paid.
        if (!expired) {
            _isLoading = false;
            _error = expired.error();
            refresh();
            co_return;
        }
        std::shared_ptr<StoreRepository> store = m_container.read(storeRepositoryProvider);
        QCoro::Task<Result<QJsonObject>> creating =
            store->createInvoice(QStringLiteral("Order #") + m_transactionId, m_transactionId, m_amount);
        const Result<QJsonObject> invoice = co_await std::move(creating);
        if (invoice) {
            // Kept for the order also when the dialog is gone: it is open at the gateway either way.
            *kept = KioskInvoice{invoice->value(QStringLiteral("id")).toString(),
                                 invoice->value(QStringLiteral("invoice_url")).toString(), m_amount};
        }
        if (!*alive || m_closing)
            co_return;
        if (!invoice) {
            _isLoading = false;
            _error = invoice.error();
            refresh();
            co_return;
        }
        url = invoice->value(QStringLiteral("invoice_url")).toString();
    }
    _isLoading = false;
    // The customer's phone opens what the code says: only a secure page address is drawn.
    if (url.isEmpty() || !isSecurePaymentUrl(QUrl(url))) {
        _error = kioskText("kioskNoInvoiceUrl");
        refresh();
        co_return;
    }
    // Set only after the address has passed the check. reject() and giveUp() read an empty
    // _invoiceUrl as proof that no code was shown, and skip the status check.
    _invoiceUrl = url;
    m_qr = new QrCodeView(url, 240, m_qrHost);
    m_qr->setObjectName(QStringLiteral("kioskQrCode"));
    m_qr->setAccessibleName(kioskText("kioskQrName"));
    m_qrHost->layout()->addWidget(m_qr);
    refresh();
    _startPolling();
    emit invoiceReady();
}

// Counts from the moment the dialog opens, so time spent waiting for the invoice is part of it.
// The tick that brings the value to 0 still shows 0:00; the next one gives up.
void KioskPaymentDialog::_startCountdown()
{
    _countdownTimer = appClock().periodic(1000, this, [this] {
        if (_remainingSeconds > 0) {
            --_remainingSeconds;
            m_countdown->setText(countdownText());
            return;
        }
        if (_countdownTimer)
            _countdownTimer->cancel();
        if (!_isPaid)
            giveUp();
    });
}

void KioskPaymentDialog::_startPolling()
{
    _pollingTimer = appClock().periodic(kPollIntervalMs, this, [this] { poll(); });
}

// One status check, started by each timer tick without waiting for an earlier one, so several may
// be under way. The _isPaid test after the wait lets just the first "paid" answer act. With no
// token the round is skipped, and an empty or different status leaves the matter to the next tick.
QCoro::Task<> KioskPaymentDialog::poll()
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return;
    std::shared_ptr<OrderRepository> orders = m_container.read(orderRepositoryProvider);
    QCoro::Task<std::optional<QString>> checking = orders->checkOrderStatus(*token, m_transactionId);
    const std::optional<QString> status = co_await std::move(checking);
    if (!*alive || _isPaid || m_done)
        co_return;
    // Also while giving up: the last check may still fail, and this answer already says paid.
    if (status == QLatin1String("paid")) {
        // giveUp() may be waiting for its own answer; when it resumes it finds _isPaid set and
        // leaves without rejecting.
        m_closing = false;
        markPaid();
    }
}

void KioskPaymentDialog::markPaid()
{
    // Polling and countdown end first, so neither can act during the pause that leaves the success
    // view readable before the dialog accepts.
    stopTimers();
    _isPaid = true;
    refresh();
    m_closeTimer = appClock().singleShot(kPaidPauseMs, this, [this] { done(QDialog::Accepted); });
}

// Either handle may still be null: polling starts only when a code is drawn, and the invoice
// coroutine first runs before the countdown exists.
void KioskPaymentDialog::stopTimers()
{
    if (_pollingTimer)
        _pollingTimer->cancel();
    if (_countdownTimer)
        _countdownTimer->cancel();
}

// Ignored once paid, so Escape during the success pause cannot turn a payment into a rejection,
// and ignored while a last check is running.
void KioskPaymentDialog::reject()
{
    if (_isPaid || m_closing)
        return;
    // Without an invoice nothing can have been paid.
    if (!_invoiceUrl) {
        stopTimers();
        // Makes an invoice request still under way stop when it resumes; its result is stored in
        // the slot all the same.
        m_closing = true;
        done(QDialog::Rejected);
        return;
    }
    giveUp();
}

void KioskPaymentDialog::done(int result)
{
    // Set before the base call, so code run by the dialog's closing signals, or a status answer
    // arriving later, already finds the dialog closed.
    m_done = true;
    QDialog::done(result);
}

// Stops the timers, asks for the status once more if a code was shown and a token exists, and
// rejects unless the order is paid. A missing answer counts as not paid. The invoice is not
// expired here: it stays in the slot for a retry or for expireKioskInvoice().
QCoro::Task<> KioskPaymentDialog::giveUp()
{
    if (m_closing || _isPaid)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_closing = true;
    stopTimers();
    // The dialog stays open during the check, so the disabled button shows that the press was
    // taken.
    m_cancel->setEnabled(false);
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (_invoiceUrl && token) {
        std::shared_ptr<OrderRepository> orders = m_container.read(orderRepositoryProvider);
        QCoro::Task<std::optional<QString>> checking = orders->checkOrderStatus(*token, m_transactionId);
        const std::optional<QString> status = co_await std::move(checking);
        // A status check that was on its way may have reported the payment meanwhile.
        if (!*alive || _isPaid || m_done)
            co_return;
        if (status == QLatin1String("paid")) {
            // Paid in the last moment: it counts.
            m_closing = false;
            markPaid();
            co_return;
        }
    }
    done(QDialog::Rejected);
}

} // namespace self_order
