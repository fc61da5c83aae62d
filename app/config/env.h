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
    // Scheme, host and port of the API, without its path ("https://host:port").
    static QUrl apiOrigin();
};
