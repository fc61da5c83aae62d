#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class ProviderContainer;
class QPushButton;

namespace auth {
class BusyButton;
} // namespace auth

// Shown by the root while the back office reports the store as deactivated.
class StoreDisabledScreen : public QWidget {
    Q_OBJECT
public:
    explicit StoreDisabledScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~StoreDisabledScreen() override;

    auth::BusyButton* checkButton() const { return m_check; }
    QPushButton* returnButton() const { return m_return; }

private:
    QCoro::Task<> checkStatus();
    QCoro::Task<> returnToLogin();

    ProviderContainer& m_container;
    auth::BusyButton* m_check = nullptr;
    QPushButton* m_return = nullptr;
    bool m_busy = false;
};
