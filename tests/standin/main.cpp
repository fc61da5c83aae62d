// The stand-in back office with demo data, for running the app without the real one:
//   standin --port 8080   (0 or no port: any free port)
//   standin --tls-cert FILE --tls-key FILE   https and wss with a test certificate
//   standin --products N   N more products in the catalogue
#include "support/demo_catalogue.h"
#include "support/stand_in_server.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    // Report PDFs are drawn with a painter, which needs a GUI application; this program shows no
    // window, so it never asks for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in back office with demo data on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(portOption);
    const QCommandLineOption certOption(QStringLiteral("tls-cert"), QStringLiteral("Serve https with this certificate (PEM)."),
                                        QStringLiteral("file"));
    const QCommandLineOption keyOption(QStringLiteral("tls-key"), QStringLiteral("The certificate's private key (PEM)."),
                                       QStringLiteral("file"));
    const QCommandLineOption productsOption(QStringLiteral("products"), QStringLiteral("Products added to the demo catalogue."),
                                            QStringLiteral("count"), QStringLiteral("0"));
    parser.addOption(certOption);
    parser.addOption(keyOption);
    parser.addOption(productsOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    QTextStream err(stderr);
    if (!ok || port > 65535) {
        err << "Invalid port: " << parser.value(portOption) << Qt::endl;
        return 2;
    }

    const int extraProducts = parser.value(productsOption).toInt(&ok);
    if (!ok || extraProducts < 0) {
        err << "Invalid product count: " << parser.value(productsOption) << Qt::endl;
        return 2;
    }

    StandInServer server;
    if (parser.isSet(certOption) != parser.isSet(keyOption)) {
        err << "--tls-cert and --tls-key go together" << Qt::endl;
        return 2;
    }
    if (parser.isSet(certOption) && !server.useTls(parser.value(certOption), parser.value(keyOption))) {
        err << "Cannot read the certificate or its key: " << parser.value(certOption) << ", "
            << parser.value(keyOption) << Qt::endl;
        return 2;
    }
    DemoBackOffice* demo = server.enableDemoData();
    if (extraProducts > 0)
        demo_catalogue::addProducts(*demo, extraProducts);
    if (!server.start(quint16(port))) {
        err << "Cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    out << "Stand-in back office at " << server.apiBaseUrl() << Qt::endl;
    return app.exec();
}
