#pragma once

#include <QObject>
#include <QString>
#include <Qt>

// The application's lifecycle: resumed while a window has the focus, inactive when it lost it,
// hidden and paused where the platform reports them.
enum class AppLifecycleState { Resumed, Inactive, Hidden, Paused };

QString appLifecycleStateName(AppLifecycleState state);
AppLifecycleState appLifecycleStateFor(Qt::ApplicationState state);

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AppLifecycle() override;
    virtual AppLifecycleState state() const = 0;

Q_SIGNALS:
    void changed(AppLifecycleState state);
};

// Follows QGuiApplication::applicationStateChanged.
class GuiAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    explicit GuiAppLifecycle(QObject* parent = nullptr);
    AppLifecycleState state() const override { return m_state; }

private:
    AppLifecycleState m_state = AppLifecycleState::Resumed;
};

// Tests move the state with setState(); a change emits changed().
class FakeAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    explicit FakeAppLifecycle(AppLifecycleState initial = AppLifecycleState::Resumed, QObject* parent = nullptr)
        : AppLifecycle(parent), m_state(initial)
    {
    }
    AppLifecycleState state() const override { return m_state; }
    void setState(AppLifecycleState state);

private:
    AppLifecycleState m_state;
};
