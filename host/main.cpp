#include <QApplication>
#include <QStringList>

#include "core/utils/freed_memory.h"
#include "features/support/presentation/web_view_module.h"
#include "main.h"

// The host only owns the process and the event loop; everything else is the app library's.
int main(int argc, char** argv)
{
    useOneAllocatorArena();
    // The web engine's plug-in is loaded only when a page is first shown, but its process
    // settings must be made before the application exists.
    webview::prepareProcess();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    quorvel::main(arguments);
    return QApplication::exec();
}
