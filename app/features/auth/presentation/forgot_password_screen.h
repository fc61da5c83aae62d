#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class FormField;
class ProviderContainer;

namespace auth {
class BusyButton;
} // namespace auth

// Asks for the account's e-mail address and has the back office send a reset code.
class ForgotPasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit ForgotPasswordScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~ForgotPasswordScreen() override;

    // The whole text against the address pattern (case-sensitive, one line, nothing trimmed).
    static bool isValidEmail(const QString& email);

    FormField* emailField() const { return m_email; }
    auth::BusyButton* submitButton() const { return m_submit; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> _handleSubmit();
    QCoro::Task<> _showSuccessDialog(QString message);
    void _showResetTokenInput();

    ProviderContainer& m_container;
    FormField* m_email = nullptr;
    auth::BusyButton* m_submit = nullptr;
    bool m_loading = false;
};
