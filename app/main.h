#pragma once

#include <QStringList>

#include <vector>

#include "core/providers/provider_container.h"

namespace quorvel {

// The app's entry point: every command-line argument after the program name.
// Starts the start-up sequence; the caller runs the event loop.
void main(const QStringList& arguments);
// The same, with providers the host replaces (the web views of the engine it links).
void main(const QStringList& arguments, std::vector<Override> overrides);

} // namespace quorvel
