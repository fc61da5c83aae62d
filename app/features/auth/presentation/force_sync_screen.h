#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class ProviderContainer;
class QPushButton;
class TimerHandle;

namespace auth {
class BusyButton;
} // namespace auth

// Shown by the root while the till has been offline longer than allowed.
class ForceSyncScreen : public QWidget {
    Q_OBJECT
public:
    explicit ForceSyncScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~ForceSyncScreen() override;

    auth::BusyButton* syncButton() const { return m_sync; }
    QPushButton* logoutButton() const { return m_logout; }

private:
    QCoro::Task<> sync();
    QCoro::Task<> logout();
    void openSignIn();

    ProviderContainer& m_container;
    auth::BusyButton* m_sync = nullptr;
    QPushButton* m_logout = nullptr;
    bool m_busy = false;
    std::shared_ptr<TimerHandle> m_settle;
};
