/*
 * Hands both overloads to startApp without awaiting its task, so start-up can outlast the call.
 */
#include "main.h"

#include "startup/app_startup.h"

namespace quorvel {

void main(const QStringList& arguments)
{
    startApp(arguments);
}

void main(const QStringList& arguments, std::vector<Override> overrides)
{
    startApp(arguments, std::move(overrides));
}

} // namespace quorvel
