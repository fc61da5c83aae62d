#include "core/services/app_startup.h"

#include "core/providers/provider_container.h"

namespace quorvel {

namespace {
ProviderContainer* g_container = nullptr;
}

bool isCfdModeArgument(const QStringList& arguments)
{
    for (const auto& a : arguments)
        if (a == QLatin1String("--cfd") || a == QLatin1String("-c"))
            return true;
    return false;
}

ProviderContainer* appContainer()
{
    return g_container;
}

QCoro::Task<> startApp(QStringList arguments)
{
    (void)arguments;
    g_container = new ProviderContainer();
    co_return;
}

} // namespace quorvel
