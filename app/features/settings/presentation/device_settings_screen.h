#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class ProviderContainer;
class QAbstractButton;
class QPushButton;

// Settings of this computer rather than of the store: the receipt printer and launching the app
// when the user logs in.
class DeviceSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DeviceSettingsScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~DeviceSettingsScreen() override;

    bool isAutoLaunchOn() const { return m_autoLaunch; }
    QAbstractButton* autoLaunchSwitch() const { return m_switch; }

private:
    QCoro::Task<> _loadAutoLaunchStatus();
    QCoro::Task<> toggleAutoLaunch(bool value);
    void openPrinterSettings();
    void showAutoLaunch();

    ProviderContainer& m_container;
    QAbstractButton* m_switch = nullptr;
    QPushButton* m_printerRow = nullptr;
    bool m_autoLaunch = false;
    bool m_changing = false;
};
