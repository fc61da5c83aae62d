/*
 * Declares the page that trades a reset code for a new password. Submitting runs as a coroutine
 * that shares m_loading and the busy button, and the field getters hand out pointers that stay
 * owned by the page.
 */
#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class FormField;
class ProviderContainer;

namespace auth {
class BusyButton;
} // namespace auth

// Takes the reset code from the e-mail and a new password.
class ResetPasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit ResetPasswordScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~ResetPasswordScreen() override;

    FormField* tokenField() const { return m_token; }
    FormField* passwordField() const { return m_password; }
    FormField* confirmField() const { return m_confirm; }
    auth::BusyButton* submitButton() const { return m_submit; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> _handleSubmit();
    QCoro::Task<> _showSuccessDialog(QString message);
    void setPasswordShown(bool shown);

    // Kept as a reference, so the container has to outlive the page.
    ProviderContainer& m_container;
    FormField* m_token = nullptr;
    FormField* m_password = nullptr;
    FormField* m_confirm = nullptr;
    auth::BusyButton* m_submit = nullptr;
    // True while a reset request is running; blocks a second one.
    bool m_loading = false;
    bool m_showPassword = false;
};
