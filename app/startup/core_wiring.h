#pragma once

namespace quorvel {

// Names the features' implementations of what the core declares and uses (the session behind
// requests and sockets). Start-up calls it before building the container; so does any program
// that builds containers of its own (the test support library, benchmarks).
void registerCoreInterfaces();

} // namespace quorvel
