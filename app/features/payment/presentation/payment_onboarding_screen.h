#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The payout channels the picker offers: those in "IDR", ordered by "channel_name".
QJsonArray idrPayoutChannels(const QJsonArray& channels);
// The channels whose name or category holds the search, letter case ignored.
QJsonArray searchPayoutChannels(const QJsonArray& channels, const QString& search);
// "[" category "] " name.
QString payoutChannelLabel(const QJsonObject& channel);

// The store owner's page of the store's own payment-gateway account: activation for a store
// without one; for a store with one, the account details, acceptance on or off, the balance with
// its withdraw action, the payout account (locked behind an e-mailed code once one is stored) and
// the way to the account's transactions. Texts are Indonesian in both languages.
class PaymentOnboardingScreen : public QWidget {
    Q_OBJECT
public:
    explicit PaymentOnboardingScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~PaymentOnboardingScreen() override;

    bool isOwner() const;
    bool _isUpdate() const;
    bool _isPayoutLocked() const;
    bool _canWithdraw() const;
    bool isLoading() const { return _isLoading; }
    bool isActiveSwitchOn() const { return _isActive; }
    bool hasVerificationToken() const { return _payoutVerificationToken.has_value(); }
    const std::optional<double>& balance() const { return _balance; }
    const QString& balanceError() const { return m_balanceError; }
    const std::optional<QString>& selectedChannelCode() const { return _selectedChannelCode; }
    void selectChannel(const std::optional<QString>& code);

    QLineEdit* businessNameField() const { return _businessNameController; }
    QLineEdit* emailField() const { return _emailController; }
    QLineEdit* accountNumberField() const { return _accountNumberController; }
    QLineEdit* accountNameField() const { return _accountNameController; }
    QLineEdit* channelSearchField() const { return m_channelSearch; }
    QComboBox* channelPicker() const { return m_channelPicker; }
    QCheckBox* activeSwitch() const { return m_activeSwitch; }
    QPushButton* mainButton() const { return m_mainButton; }
    QPushButton* unlockButton() const { return m_unlock; }
    QToolButton* withdrawChip() const { return m_withdraw; }
    QPushButton* historyButton() const { return m_history; }
    QWidget* balanceCard() const { return m_balanceCard; }
    QWidget* payoutSection() const { return m_payoutSection; }
    QWidget* payoutBox() const { return m_payoutBox; }
    QString balanceText() const;

    QCoro::Task<> _loadBalance();
    QCoro::Task<> _submit();
    QCoro::Task<> _requestUnlock();
    // The address the code went to (may be empty), none when nothing was sent.
    QCoro::Task<std::optional<QString>> _sendOTP();
    QCoro::Task<> _showVerificationDialog(QString address);
    QCoro::Task<> _showPayoutDialog();
    void openTransactions();

private:
    QCoro::Task<> loadChannels();
    QCoro::Task<bool> verifyCode(QString code);
    void rebuild();
    void rebuildChannelItems();
    void showMessage(const QString& text, bool error, int durationMs = 4000);
    void showRetry(const QString& text, std::function<void()> retry);
    std::optional<QString> storedPayoutNumber() const;

    ProviderContainer& m_container;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<QString> _selectedChannelCode;
    std::optional<QString> _payoutVerificationToken;
    QJsonObject m_payoutOpened; // the payout account as the screen opened on it
    bool _isLoading = false;
    bool _isActive = true;
    std::optional<double> _balance;
    QString m_balanceError;
    std::optional<QJsonArray> m_channels; // none while the list is being read
    std::optional<QDateTime> _lastOtpRequestTime;

    QFrame* m_headerCard = nullptr;
    QLabel* m_headerIcon = nullptr;
    QLabel* m_headerTitle = nullptr;
    QLabel* m_headerLine = nullptr;
    QWidget* m_ownerOnly = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_balanceCard = nullptr;
    QLabel* m_balanceValue = nullptr;
    QProgressBar* m_balanceProgress = nullptr;
    QWidget* m_balanceErrorRow = nullptr;
    QLabel* m_balanceErrorLabel = nullptr;
    QToolButton* m_withdraw = nullptr;
    QPushButton* m_history = nullptr;
    QWidget* m_benefits = nullptr;
    QWidget* m_switchTile = nullptr;
    QCheckBox* m_activeSwitch = nullptr;
    QLineEdit* _businessNameController = nullptr;
    QLineEdit* _emailController = nullptr;
    QLineEdit* _accountNumberController = nullptr;
    QLineEdit* _accountNameController = nullptr;
    QWidget* m_payoutSection = nullptr;
    QPushButton* m_unlock = nullptr;
    QWidget* m_lockedNotice = nullptr;
    QWidget* m_unlockedNotice = nullptr;
    QWidget* m_payoutBox = nullptr;
    QProgressBar* m_channelProgress = nullptr;
    QLineEdit* m_channelSearch = nullptr;
    QComboBox* m_channelPicker = nullptr;
    QPushButton* m_mainButton = nullptr;
    bool m_fillingPicker = false;
};
