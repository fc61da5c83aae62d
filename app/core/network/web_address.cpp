#include "core/network/web_address.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>

namespace web_address {

bool isWebUrl(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isSafeApiUrl(const QUrl& url)
{
    if (!isWebUrl(url))
        return false;
    return url.scheme() == QLatin1String("https") || isLoopbackHost(url.host());
}

} // namespace web_address
