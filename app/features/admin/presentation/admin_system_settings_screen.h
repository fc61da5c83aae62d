#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class ProviderContainer;
class QPushButton;
class QProgressBar;

// The platform administrator's maintenance page: one task that asks the server to move its local
// uploads to object storage.
class AdminSystemSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit AdminSystemSettingsScreen(ProviderContainer& container, QWidget* parent = nullptr);

    bool isMigrationRunning() const { return m_running; }
    QPushButton* migrationButton() const { return m_button; }

    QCoro::Task<> _triggerMigration();

Q_SIGNALS:
    void migrationFinished(bool ok);

private:
    void sync();

    ProviderContainer& m_container;
    bool m_running = false;
    QPushButton* m_button = nullptr;
    QProgressBar* m_spinner = nullptr;
};
