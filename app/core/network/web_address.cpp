#include "core/network/web_address.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace web_address {

bool isWebUrl(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

namespace {

// A dotted quad in 127/8, as QUrl writes an IPv4 address.
bool isLoopbackIp4(QStringView text)
{
    const auto parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QStringView part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok);
        if (!ok || value > 255 || part.isEmpty() || part.size() > 3)
            return false;
    }
    return parts.first() == QLatin1String("127");
}

} // namespace

// QUrl writes every IP address in one canonical form (IPv4 as a dotted quad, IPv6 compressed and
// lower-case), so the loopback ones are told apart by their text, without Qt Network.
bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A zone (::1%lo) does not change what the address is.
    const QString address = host.contains(QLatin1Char(':')) ? host.section(QLatin1Char('%'), 0, 0) : host;
    QUrl parsed;
    parsed.setHost(address, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString normal = parsed.host();
    if (normal == QLatin1String("::1"))
        return true;
    if (normal.startsWith(QLatin1String("::ffff:")))
        return isLoopbackIp4(QStringView(normal).mid(7));
    return isLoopbackIp4(normal);
}

bool isSafeApiUrl(const QUrl& url)
{
    if (!isWebUrl(url))
        return false;
    return url.scheme() == QLatin1String("https") || isLoopbackHost(url.host());
}

} // namespace web_address
