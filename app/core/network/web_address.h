#pragma once

class QString;
class QUrl;

// Which addresses the app talks to.
namespace web_address {

// An http or https address with a host: the only kind a picture from the server is fetched from.
bool isWebUrl(const QUrl& url);

// This computer: 127.0.0.0/8, ::1 or "localhost".
bool isLoopbackHost(const QString& host);

// An address that passwords and tokens may be sent to: https, or http to this computer (the
// stand-in back office and the demo run there).
bool isSafeApiUrl(const QUrl& url);

} // namespace web_address
