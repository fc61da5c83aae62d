/*
 * Translates Qt's application state into the app's own lifecycle states and announces changes. The
 * GUI version follows Qt's signal, the fake one is moved by hand, and both emit changed() only
 * when the state really differs.
 */
#include "core/platform/app_lifecycle.h"

#include <QGuiApplication>

QString appLifecycleStateName(AppLifecycleState state)
{
    // Without a default label, a compiler can warn when a new state has no case.
    switch (state) {
    case AppLifecycleState::Resumed: return QStringLiteral("resumed");
    case AppLifecycleState::Inactive: return QStringLiteral("inactive");
    case AppLifecycleState::Hidden: return QStringLiteral("hidden");
    case AppLifecycleState::Paused: break;
    }
    return QStringLiteral("paused");
}

AppLifecycleState appLifecycleStateFor(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive: return AppLifecycleState::Resumed;
    case Qt::ApplicationInactive: return AppLifecycleState::Inactive;
    case Qt::ApplicationHidden: return AppLifecycleState::Hidden;
    case Qt::ApplicationSuspended: break;
    }
    return AppLifecycleState::Paused;
}

AppLifecycle::~AppLifecycle() = default;

GuiAppLifecycle::GuiAppLifecycle(QObject* parent) : AppLifecycle(parent)
{
    // A core-only application (some tests, tools) has no window state: it counts as resumed.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // The starting state is read without a signal, as nobody can be connected during construction.
    m_state = appLifecycleStateFor(QGuiApplication::applicationState());
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        const auto next = appLifecycleStateFor(s);
        if (next == m_state)
            return;
        m_state = next;
        Q_EMIT changed(next);
    });
}

void FakeAppLifecycle::setState(AppLifecycleState state)
{
    if (state == m_state)
        return;
    // Stored before the signal, so a slot that calls state() reads the new value.
    m_state = state;
    Q_EMIT changed(state);
}
