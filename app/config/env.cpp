#include "config/env.h"

namespace {

class ProductionEnv final : public Env {
public:
    QString apiBaseUrl() const override
    {
        const QString v = qEnvironmentVariable("QUORVEL_API_BASE_URL");
        return v.isEmpty() ? QStringLiteral(QUORVEL_DEFAULT_API_BASE_URL) : v;
    }
    QString webBaseUrl() const override
    {
        const QString v = qEnvironmentVariable("QUORVEL_WEB_BASE_URL");
        return v.isEmpty() ? QStringLiteral(QUORVEL_DEFAULT_WEB_BASE_URL) : v;
    }
};

} // namespace

const Env& Env::instance()
{
    static const ProductionEnv instance;
    return instance;
}

QUrl Env::apiOrigin()
{
    QUrl url(instance().apiBaseUrl());
    url.setPath(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}
