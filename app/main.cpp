#include "main.h"

#include "core/services/app_startup.h"

namespace quorvel {

void main(const QStringList& arguments)
{
    startApp(arguments);
}

} // namespace quorvel
