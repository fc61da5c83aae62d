/*
 * Keeps a bare pointer that owns nothing; whoever destroys the container must clear it.
 */
#include "core/providers/app_container.h"

namespace quorvel {

namespace {
ProviderContainer* g_appContainer = nullptr;
}

ProviderContainer* appContainer()
{
    return g_appContainer;
}

void setAppContainer(ProviderContainer* container)
{
    g_appContainer = container;
}

} // namespace quorvel
