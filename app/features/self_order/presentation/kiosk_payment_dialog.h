#pragma once

// The kiosk customer's QRIS payment of an order just placed: a gateway invoice shown as a QR
// code, a five-minute countdown and a status check every 3 s. Accepted once the back office
// reports the order paid, rejected otherwise. Before it gives up (Cancel, Close, the end of the
// countdown) it asks once more, so a payment made in the last seconds still counts.

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QrCodeView;
class TimerHandle;

namespace self_order {

// The gateway invoice opened for a kiosk order, kept while the order waits: a retry shows it again
// (one open invoice per order), and one of another amount expires before the next opens.
struct KioskInvoice {
    QString id;
    QString url;
    double amount = 0;
};
using KioskInvoiceSlot = std::shared_ptr<std::optional<KioskInvoice>>;

// The kept invoice is closed at the gateway (its page takes no payment after) and forgotten: the
// order it was for is no longer paid this way. Answers once done; an error only when it could not.
QCoro::Task<Result<bool>> expireKioskInvoice(ProviderContainer& container, KioskInvoiceSlot invoice);

class KioskPaymentDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCountdownSeconds = 300;
    static constexpr int kPollIntervalMs = 3000;
    static constexpr int kPaidPauseMs = 2000;

    // `invoice`: the order's invoice still open from an earlier try, shown again; it holds the one
    // opened here afterwards.
    KioskPaymentDialog(ProviderContainer& container, QString transactionId, double amount, QWidget* parent = nullptr,
                       KioskInvoiceSlot invoice = nullptr);
    ~KioskPaymentDialog() override;

    const std::optional<QString>& invoiceUrl() const { return _invoiceUrl; }
    bool isPaid() const { return _isPaid; }
    const std::optional<QString>& error() const { return _error; }
    bool isLoading() const { return _isLoading; }
    int remainingSeconds() const { return _remainingSeconds; }
    bool isPolling() const;
    QString countdownText() const;

    QLabel* countdownLabel() const { return m_countdown; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* closeButton() const { return m_close; }
    QrCodeView* qrCode() const { return m_qr; }
    // Which view shows: "loading", "error", "paid" or "payment".
    QString currentView() const;

    // Escape and Cancel give up the same way.
    void reject() override;
    void done(int result) override;

Q_SIGNALS:
    void invoiceReady();

private:
    QCoro::Task<> _createInvoice();
    void _startCountdown();
    void _startPolling();
    QCoro::Task<> poll();
    // Checks the status one last time, then closes: paid or not.
    QCoro::Task<> giveUp();
    void markPaid();
    void stopTimers();
    void refresh();

    ProviderContainer& m_container;
    QString m_transactionId;
    double m_amount;
    KioskInvoiceSlot m_invoice;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    std::optional<QString> _invoiceUrl;
    bool _isPaid = false;
    std::optional<QString> _error;
    bool _isLoading = true;
    int _remainingSeconds = kCountdownSeconds;
    std::shared_ptr<TimerHandle> _pollingTimer;
    std::shared_ptr<TimerHandle> _countdownTimer;
    std::shared_ptr<TimerHandle> m_closeTimer;
    bool m_closing = false;
    bool m_done = false;  // closed, with whatever result

    QStackedLayout* m_views = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_errorView = nullptr;
    QWidget* m_paidView = nullptr;
    QWidget* m_paymentView = nullptr;
    QLabel* m_errorText = nullptr;
    QLabel* m_countdown = nullptr;
    QWidget* m_qrHost = nullptr;
    QrCodeView* m_qr = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace self_order
