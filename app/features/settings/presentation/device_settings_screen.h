#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class ProviderContainer;
class QAbstractButton;
class QPushButton;
class QSpinBox;

// Settings of this computer rather than of the store: the receipt printer, launching the app
// when the user logs in, and how long the kiosk waits for a touch before it starts over.
class DeviceSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DeviceSettingsScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~DeviceSettingsScreen() override;

    bool isAutoLaunchOn() const { return m_autoLaunch; }
    QAbstractButton* autoLaunchSwitch() const { return m_switch; }
    // The kiosk's idle time in minutes.
    QSpinBox* kioskIdleField() const { return m_kioskIdle; }

private:
    QCoro::Task<> _loadAutoLaunchStatus();
    QCoro::Task<> toggleAutoLaunch(bool value);
    void openPrinterSettings();
    void showAutoLaunch();

    ProviderContainer& m_container;
    QAbstractButton* m_switch = nullptr;
    QPushButton* m_printerRow = nullptr;
    QSpinBox* m_kioskIdle = nullptr;
    bool m_autoLaunch = false;
    bool m_changing = false;
};
