#include <QApplication>
#include <QStringList>

#include "main.h"

// The host only owns the process and the event loop; everything else is the app library's.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    quorvel::main(arguments);
    return QApplication::exec();
}
