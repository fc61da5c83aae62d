#pragma once

#include <QString>
#include <QUrl>

// The two back-office endpoints, fixed at build time; QUORVEL_API_BASE_URL and
// QUORVEL_WEB_BASE_URL override them at run time (demo, tests, trials).
class Env {
public:
    virtual ~Env() = default;
    virtual QString apiBaseUrl() const = 0;
    virtual QString webBaseUrl() const = 0;

    static const Env& instance();
    // The API address in use: the configured one when it is https (or plain http to this
    // computer), else the built-in one on the same terms, else empty, so that no password or token
    // is ever sent in the clear. A refusal is written to the log once.
    static QString resolveApiBaseUrl(const QString& configured, const QString& builtIn);
    // Scheme, host and port of the API, without its path ("https://host:port").
    static QUrl apiOrigin();
};
