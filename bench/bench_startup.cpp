// Time from process start to the first painted frame: the app's root view against a bare
// QWidget window, both offscreen, each in a fresh child process. Prints both and the ratio.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/services/app_startup.h"
#include "my_app.h"

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !done) {
            done = true;
            std::printf("shown\n");
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, [] { QApplication::exit(0); }, Qt::QueuedConnection);
        }
        return false;
    }
    bool done = false;
};

int child(int argc, char** argv, bool bare)
{
    QApplication app(argc, argv);
    FirstPaint watcher;
    if (bare) {
        QWidget w;
        w.installEventFilter(&watcher);
        w.resize(1280, 720);
        w.show();
        return QApplication::exec();
    }
    QCoro::connect(quorvel::startApp({}), &app, [&] {
        if (auto* root = quorvel::rootView())
            root->installEventFilter(&watcher);
    });
    return QApplication::exec();
}

double timeChild(const QString& self, const QString& mode, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(self, {mode});
    p.waitForReadyRead(60000);
    const double ms = t.nsecsElapsed() / 1e6;
    p.waitForFinished(60000);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--bare")
        return child(argc, argv, true);
    if (argc > 1 && std::string(argv[1]) == "--app")
        return child(argc, argv, false);

    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("QUORVEL_DOCUMENTS_DIR"), home.path());
    env.insert(QStringLiteral("QUORVEL_API_BASE_URL"), QStringLiteral("http://127.0.0.1:1/api"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    const QString self = QCoreApplication::applicationFilePath();
    const int runs = 7;
    std::vector<double> bare, appRuns;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(timeChild(self, QStringLiteral("--bare"), env));
        appRuns.push_back(timeChild(self, QStringLiteral("--app"), env));
    }
    std::sort(bare.begin(), bare.end());
    std::sort(appRuns.begin(), appRuns.end());
    const double b = bare[runs / 2], a = appRuns[runs / 2];
    std::printf("first frame, median of %d runs: bare window %.1f ms, app %.1f ms, ratio %.2f\n", runs, b, a, a / b);
    return 0;
}
