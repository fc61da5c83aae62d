#pragma once

#include <QUrl>

#include <memory>

#include "core/providers/provider_container.h"

// Opens documents (terms, privacy policy) with the system's handler; tests substitute a recorder.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool canLaunch(const QUrl& url) const = 0;
    virtual bool launch(const QUrl& url) = 0;
};

// The desktop's default browser; only web addresses are handed over.
class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool canLaunch(const QUrl& url) const override;
    bool launch(const QUrl& url) override;
};

extern const Provider<std::shared_ptr<UrlLauncher>> urlLauncherProvider;
