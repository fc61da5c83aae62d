#pragma once

class ProviderContainer;

namespace quorvel {

// The one container of the running app (null before start-up created it). Start-up sets it; core
// pieces that act for the whole app (the update check) read it.
ProviderContainer* appContainer();
void setAppContainer(ProviderContainer* container);

} // namespace quorvel
