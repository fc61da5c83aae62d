#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class SpinnerButton;
class ProviderContainer;
class QFrame;
class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;

// The signed-in user's own security page: password change, two-factor sign-in on and off,
// account deletion and the way to the security log.
class SecuritySettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SecuritySettingsScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~SecuritySettingsScreen() override;

    bool isTwoFactorEnabled() const { return m_twoFactorEnabled; }
    bool isPasswordBusy() const { return m_passwordBusy; }
    bool isTwoFactorBusy() const { return m_twoFactorBusy; }
    // The opening profile request has ended (whatever its outcome).
    bool hasFetchedProfile() const { return m_profileFetched; }

private:
    QCoro::Task<> _fetchProfile();
    QCoro::Task<> _changePassword();
    QCoro::Task<> _enable2FA();
    QCoro::Task<> _show2FASetupDialog(QString secret, QString url);
    QCoro::Task<> _verify2FA(QString code);
    QCoro::Task<> _disable2FA();
    QCoro::Task<> _showDeleteAccountConfirmation();
    void openSecurityLogs();

    QFrame* _buildSectionCard(const QString& title, const QPixmap& icon, QWidget* content, bool isDanger = false);
    QLineEdit* _buildModernTextField(const QString& label, const QString& objectName, QWidget* parent);

    void setPasswordBusy(bool busy);
    void setTwoFactorBusy(bool busy);
    void updateTwoFactorView();
    void showMessage(const QString& text, bool success);

    ProviderContainer& m_container;
    QLineEdit* m_currentPassword = nullptr;
    QLineEdit* m_newPassword = nullptr;
    QLineEdit* m_confirmPassword = nullptr;
    SpinnerButton* m_passwordButton = nullptr;
    QFrame* m_twoFactorBanner = nullptr;
    QLabel* m_twoFactorIcon = nullptr;
    QLabel* m_twoFactorTitle = nullptr;
    QLabel* m_twoFactorText = nullptr;
    SpinnerButton* m_twoFactorButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_logsButton = nullptr;

    bool m_passwordBusy = false;
    bool m_twoFactorEnabled = false;
    bool m_twoFactorBusy = false;
    bool m_profileFetched = false;
    // The current and new password of a change sent without an answer: it may have been made.
    std::optional<std::pair<QString, QString>> m_unansweredChange;
};
