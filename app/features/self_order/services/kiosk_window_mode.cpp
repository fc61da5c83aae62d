#include "features/self_order/services/kiosk_window_mode.h"

const Provider<std::shared_ptr<KioskWindowMode>> kioskWindowModeProvider(
    QStringLiteral("kioskWindowModeProvider"), [](Ref&) -> std::shared_ptr<KioskWindowMode> {
        return std::make_shared<DesktopKioskWindowMode>();
    });

void DesktopKioskWindowMode::setImmersiveSystemUi(QWidget*, bool)
{
    // A desktop has no system bars of its own to hide; full screen covers the task bar.
}

void DesktopKioskWindowMode::setFullScreen(QWidget* window, bool fullScreen)
{
    if (!window)
        return;
    QWidget* top = window->window();
    if (fullScreen) {
        if (!m_saved) {
            m_before = top->windowState() & ~Qt::WindowFullScreen;
            m_saved = true;
        }
        top->setWindowState(top->windowState() | Qt::WindowFullScreen);
    } else {
        top->setWindowState(m_saved ? m_before : (top->windowState() & ~Qt::WindowFullScreen));
        m_saved = false;
    }
}

void DesktopKioskWindowMode::setTitleBarHidden(QWidget* window, bool hidden)
{
    if (!window)
        return;
    QWidget* top = window->window();
    if (top->windowFlags().testFlag(Qt::FramelessWindowHint) == hidden)
        return;
    // Changing the flags hides a shown window; it comes back in the state it had.
    const bool visible = top->isVisible();
    const Qt::WindowStates state = top->windowState();
    top->setWindowFlag(Qt::FramelessWindowHint, hidden);
    if (visible) {
        top->setWindowState(state);
        top->show();
    }
}
