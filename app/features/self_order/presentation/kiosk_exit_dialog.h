#pragma once

// The password check that leaves the kiosk. The password is checked on a client of its own,
// without the session's token handling, so that neither a success (a new token pair) nor a
// refusal (a 401 that would sign the till out) touches the till's session. An account with
// two-factor sign-in is asked for its code. Refusals slow down: each one doubles the wait
// before the next check.

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/providers/provider_container.h"

class QLabel;
class QLineEdit;
class QPushButton;

enum class KioskPasswordVerdict {
    Accepted,
    CodeRequired,  // the password is right and the account asks for its two-factor code
    Refused,       // wrong password or wrong code
    Unreachable,   // no answer from the back office
};

using KioskPasswordCheck =
    std::function<QCoro::Task<KioskPasswordVerdict>(QString username, QString password, std::optional<QString> code)>;

// The real check: POST /auth/login on a bare client at the API's base URL; the tokens of a
// successful answer are thrown away.
extern const Provider<KioskPasswordCheck> kioskPasswordCheckProvider;

class KioskExitDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFirstWaitMs = 800;
    static constexpr int kLongestWaitMs = 60'000;

    // `failures` counts the refusals of this kiosk session; it outlives the dialog.
    KioskExitDialog(ProviderContainer& container, QString username, std::shared_ptr<int> failures,
                    QWidget* parent = nullptr);
    ~KioskExitDialog() override;

    // The wait before a check after `failures` refusals.
    static int waitBeforeCheckMs(int failures);

    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* codeField() const { return m_code; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString errorText() const;
    bool isVerifying() const { return m_verifying; }

Q_SIGNALS:
    void checkFinished();

private:
    QCoro::Task<> confirm();
    void setVerifying(bool on);

    ProviderContainer& m_container;
    QString m_username;
    std::shared_ptr<int> m_failures;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_verifying = false;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_code = nullptr;
    QLabel* m_codeLabel = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};
