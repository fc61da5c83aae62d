#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class ProviderContainer;
class QCheckBox;

namespace auth {
class BusyButton;
} // namespace auth

// Stops a signed-in user who has not accepted the current terms until they do. Accepting stamps
// the user's acceptance time, and the main screen's terms gate then lets them through.
class TermsAcceptanceScreen : public QWidget {
    Q_OBJECT
public:
    explicit TermsAcceptanceScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~TermsAcceptanceScreen() override;

    QCheckBox* consentBox() const { return m_consent; }
    auth::BusyButton* acceptButton() const { return m_accept; }

private:
    QCoro::Task<> accept();
    void refresh();

    ProviderContainer& m_container;
    QCheckBox* m_consent = nullptr;
    auth::BusyButton* m_accept = nullptr;
    bool m_busy = false;
};
