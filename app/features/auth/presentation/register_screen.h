#pragma once

#include <QJsonObject>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class FormField;
class ProviderContainer;
class QCheckBox;
class QLabel;

namespace auth {
class AuthPage;
class BusyButton;
class StrengthBar;
} // namespace auth

// Creates a store with its owner account; optionally filled from a Google sign-up record
// ({"email", "full_name", "google_token"}).
class RegisterScreen : public QWidget {
    Q_OBJECT
public:
    explicit RegisterScreen(ProviderContainer& container, QWidget* parent = nullptr);
    RegisterScreen(ProviderContainer& container, const QJsonObject& googleRecord, QWidget* parent = nullptr);
    ~RegisterScreen() override;

    // 0.2 for each test that holds: not empty, 8 or more characters, an upper-case ASCII letter,
    // a digit, one of the listed symbols.
    static double passwordStrength(const QString& password);
    // Empty for 0, then weak, medium, strong (in the shown language).
    static QString strengthLabel(double strength);
    static QColor strengthColor(double strength);

    double strength() const { return m_strength; }
    QString strengthLabelText() const;
    FormField* storeNameField() const { return m_storeName; }
    FormField* fullNameField() const { return m_fullName; }
    FormField* usernameField() const { return m_username; }
    FormField* emailField() const { return m_email; }
    FormField* passwordField() const { return m_password; }
    QCheckBox* consentBox() const { return m_consent; }
    auth::BusyButton* registerButton() const { return m_registerButton; }
    const std::optional<QString>& googleToken() const { return m_googleToken; }
    auth::AuthPage* page() const { return m_page; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QCoro::Task<> _register();
    void _checkPasswordStrength(const QString& password);
    void _launchUrl(const QString& path);

    ProviderContainer& m_container;
    auth::AuthPage* m_page = nullptr;
    FormField* m_storeName = nullptr;
    FormField* m_fullName = nullptr;
    FormField* m_username = nullptr;
    FormField* m_email = nullptr;
    FormField* m_password = nullptr;
    auth::StrengthBar* m_strengthBar = nullptr;
    QLabel* m_strengthLabel = nullptr;
    QCheckBox* m_consent = nullptr;
    auth::BusyButton* m_registerButton = nullptr;
    std::optional<QString> m_googleToken;
    double m_strength = 0;
};
