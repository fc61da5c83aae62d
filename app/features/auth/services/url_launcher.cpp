/*
 * Hands web addresses to the desktop's URL handler and refuses all others.
 */
#include "features/auth/services/url_launcher.h"

#include <QDesktopServices>

#include "core/network/web_address.h"

const Provider<std::shared_ptr<UrlLauncher>> urlLauncherProvider(
    "urlLauncherProvider", [](Ref&) -> std::shared_ptr<UrlLauncher> { return std::make_shared<DesktopUrlLauncher>(); });

bool DesktopUrlLauncher::canLaunch(const QUrl& url) const
{
    return web_address::isWebUrl(url);
}

bool DesktopUrlLauncher::launch(const QUrl& url)
{
    // A refused address returns false before the desktop is asked.
    return canLaunch(url) && QDesktopServices::openUrl(url);
}
