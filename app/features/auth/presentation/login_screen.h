#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class FormField;
class ProviderContainer;
class QPushButton;

namespace auth {
class AuthPage;
class BusyButton;
} // namespace auth

// The home screen while signed out: user name or e-mail and password, the two-factor prompt
// when the back office asks for a code, Google sign-in and the way to the password reset.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~LoginScreen() override;

    // The platform test: true in this desktop program, so the form offers Google sign-in and no
    // registration link.
    static constexpr bool isDesktopPlatform() { return true; }

    FormField* usernameField() const { return m_username; }
    FormField* passwordField() const { return m_password; }
    auth::AuthPage* page() const { return m_page; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _login();
    QCoro::Task<> _performLogin(std::optional<QString> totpCode = std::nullopt);
    QCoro::Task<> _show2FADialog();
    QCoro::Task<> _googleLogin();
    // After a sign-in: what the root's gate table names now (the main screen, or a gate that is
    // still up, where the signed-in user can clear it).
    void showSignedInHome();

    ProviderContainer& m_container;
    auth::AuthPage* m_page = nullptr;
    FormField* m_username = nullptr;
    FormField* m_password = nullptr;
    QPushButton* m_loginButton = nullptr;
    bool m_updateChecked = false;
};
