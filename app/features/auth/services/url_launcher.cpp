#include "features/auth/services/url_launcher.h"

#include <QDesktopServices>

const Provider<std::shared_ptr<UrlLauncher>> urlLauncherProvider(
    "urlLauncherProvider", [](Ref&) -> std::shared_ptr<UrlLauncher> { return std::make_shared<DesktopUrlLauncher>(); });

bool DesktopUrlLauncher::canLaunch(const QUrl& url) const
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

bool DesktopUrlLauncher::launch(const QUrl& url)
{
    return canLaunch(url) && QDesktopServices::openUrl(url);
}
