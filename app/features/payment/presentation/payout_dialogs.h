#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TimerHandle;

// Gateway payout rules shared by the withdraw dialog and the screens that open it.
namespace payout_rules {
inline constexpr double kMinimumPayout = 10000;
inline constexpr double kPayoutFee = 2900;
// The check of a typed amount ("1.000.000"): empty when it may be sent, else the message.
QString amountError(const QString& typed, double balance);
// The typed amount read as rupiah ("." removed); 0 when empty or unreadable.
double typedAmount(const QString& typed);
// What reaches the account: the amount less the fee, never below 0, grouped ("7.100").
QString receivedText(const QString& typed);
// An amount in the Indonesian decimal pattern: "." between thousands, up to three decimals after
// "," ("150.000,75").
QString decimalPattern(double amount);
// Whole rupiah grouped with "." ("1.234.568"), a minus sign in front of the digits.
QString wholeRupiah(double amount);
} // namespace payout_rules

// The six-box dialog of the e-mailed payout security code. Six typed digits are checked at once;
// a refused code empties the boxes. A new code may be asked for when the 60 s countdown ends.
class ModernOTPDialog : public QDialog {
    Q_OBJECT
public:
    using Verify = std::function<QCoro::Task<bool>(QString code)>;
    using Resend = std::function<QCoro::Task<>()>;
    static constexpr int kCountdownSeconds = 60;

    ModernOTPDialog(QString email, Verify onVerify, Resend onResend, QWidget* parent = nullptr);
    ~ModernOTPDialog() override;

    QLineEdit* box(int index) const { return _controllers.value(index); }
    int secondsLeft() const { return _secondsLeft; }
    bool isVerifying() const { return _isVerifying; }
    QPushButton* resendButton() const { return m_resend; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString countdownText() const;
    const QString& email() const { return m_email; }

    void done(int result) override;

private:
    void _startTimer();
    void _onChanged(const QString& value, int index);
    QCoro::Task<> _verify();
    QCoro::Task<> onResendClicked();
    void refresh();

    QString m_email;
    Verify m_onVerify;
    Resend m_onResend;
    QList<QLineEdit*> _controllers;
    bool _isVerifying = false;
    int _secondsLeft = kCountdownSeconds;
    std::shared_ptr<TimerHandle> _timer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QLabel* m_countdown = nullptr;
    QPushButton* m_resend = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_progress = nullptr;
};

// The withdraw dialog: the stored payout account, an amount of at least Rp 10.000 and at most the
// balance, the fixed fee, and the payout request. Closes accepted after a successful request. Only
// the store owner may send one.
class PayoutDialog : public QDialog {
    Q_OBJECT
public:
    PayoutDialog(ProviderContainer& container, double balance, QWidget* parent = nullptr);

    double balance() const { return m_balance; }
    QLineEdit* amountField() const { return _amountController; }
    QPushButton* withdrawAllButton() const { return m_all; }
    QPushButton* confirmButton() const { return m_confirm; }
    QString amountMessage() const;
    QString receivedLine() const;
    QString totalLine() const;
    bool isSubmitting() const { return _isSubmitting; }
    // True while the balance and the payout list are read again after a payout of unknown outcome.
    bool isRechecking() const { return m_rechecking; }
    // The key sent with the payout ("Idempotency-Key"): the same for a repeat of the same amount.
    QString idempotencyKey() const { return m_key.current(); }

    QCoro::Task<> _submit();

signals:
    // The balance and the payout list were read again after a payout of unknown outcome.
    void rechecked();

private:
    QCoro::Task<> recheckAfterUnknownOutcome();
    void refresh();
    void showAmountMessage(const QString& message);

    ProviderContainer& m_container;
    double m_balance;
    std::optional<QString> _bankCode;
    std::optional<QString> _accountNumber;
    std::optional<QString> _accountName;
    bool _isSubmitting = false;
    bool m_rechecking = false;
    bool m_isOwner = false;
    RepeatKey m_key;  // one per amount
    QLabel* m_available = nullptr;
    QLineEdit* _amountController = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_received = nullptr;
    QPushButton* m_all = nullptr;
    QPushButton* m_confirm = nullptr;
};
