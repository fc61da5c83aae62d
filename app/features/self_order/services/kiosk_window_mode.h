#pragma once

// The window requests of the kiosk: system bars, full screen and the title bar. Behind an
// interface so that tests record the calls instead of taking over the desktop.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "core/providers/provider_container.h"

class KioskWindowMode {
public:
    virtual ~KioskWindowMode() = default;
    // Sticky immersive (true) or edge-to-edge (false) system bars; nothing to do on a desktop.
    virtual void setImmersiveSystemUi(QWidget* window, bool immersive) = 0;
    virtual void setFullScreen(QWidget* window, bool fullScreen) = 0;
    virtual void setTitleBarHidden(QWidget* window, bool hidden) = 0;
};

// The desktop's own: the top-level window goes full screen and frameless, and back.
class DesktopKioskWindowMode final : public KioskWindowMode {
public:
    void setImmersiveSystemUi(QWidget* window, bool immersive) override;
    void setFullScreen(QWidget* window, bool fullScreen) override;
    void setTitleBarHidden(QWidget* window, bool hidden) override;

private:
    Qt::WindowStates m_before = Qt::WindowNoState;
    bool m_saved = false;
};

// Records each request as "immersive:on", "fullscreen:off", "titlebar:hidden"...
class FakeKioskWindowMode final : public KioskWindowMode {
public:
    void setImmersiveSystemUi(QWidget*, bool immersive) override
    {
        calls.append(immersive ? QStringLiteral("immersive:on") : QStringLiteral("immersive:off"));
    }
    void setFullScreen(QWidget*, bool fullScreen) override
    {
        calls.append(fullScreen ? QStringLiteral("fullscreen:on") : QStringLiteral("fullscreen:off"));
    }
    void setTitleBarHidden(QWidget*, bool hidden) override
    {
        calls.append(hidden ? QStringLiteral("titlebar:hidden") : QStringLiteral("titlebar:normal"));
    }
    QStringList calls;
};

extern const Provider<std::shared_ptr<KioskWindowMode>> kioskWindowModeProvider;
