// Every test program builds its containers after the app's own start-up wiring, so a container
// made in a test reads the session the way the running app does.
#include "startup/core_wiring.h"

namespace {

const bool coreInterfacesRegistered = [] {
    quorvel::registerCoreInterfaces();
    return true;
}();

} // namespace
