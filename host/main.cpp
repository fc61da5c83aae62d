#include <QApplication>
#include <QStringList>

#include <vector>

#include "main.h"

#ifdef QUORVEL_HAS_WEBVIEW
#include "webview/web_engine_view.h"
#endif

// The host only owns the process and the event loop; everything else is the app library's.
int main(int argc, char** argv)
{
#ifdef QUORVEL_HAS_WEBVIEW
    webview::prepareProcess();
#endif
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    std::vector<Override> overrides;
#ifdef QUORVEL_HAS_WEBVIEW
    overrides = webview::webEngineOverrides();
#endif
    quorvel::main(arguments, std::move(overrides));
    return QApplication::exec();
}
