#pragma once

#include <QStringList>

namespace quorvel {

// The app's entry point: every command-line argument after the program name.
// Starts the start-up sequence; the caller runs the event loop.
void main(const QStringList& arguments);

} // namespace quorvel
