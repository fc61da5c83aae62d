// Time from process start to the first painted frame, and resident memory then: the app's root
// view against its floor, a separate minimal Qt Widgets program with one window (bench_startup_floor,
// beside this one), each offscreen in a fresh process. The same program with one line of text is a
// second reference: the floor draws no text, and the first words on any screen cost time of their
// own. Prints medians of all three and the ratios.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "first_frame.h"
#include "my_app.h"
#include "startup/app_startup.h"

namespace {

int appChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    FirstPaint watcher;
    QCoro::connect(quorvel::startApp({}), &app, [&] {
        if (auto* root = quorvel::rootView())
            root->installEventFilter(&watcher);
    });
    const int code = QApplication::exec();
    quorvel::shutdownApp();
    return code;
}

struct Run {
    double ms = -1;
    double residentMb = -1;
    // Of which: the app library, other mapped files (libraries, fonts), anonymous memory.
    double appLibraryMb = -1, otherFilesMb = -1, anonymousMb = -1;
};

Run timeChild(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    Run run;
    while (p.state() != QProcess::NotRunning && !p.canReadLine())
        p.waitForReadyRead(60000);
    run.ms = t.nsecsElapsed() / 1e6;
    const QList<QByteArray> words = p.readLine().simplified().split(' ');
    if (words.value(0) == "shown")
        run.residentMb = words.value(1).toDouble() / 1024.0;
    p.waitForFinished(60000);
    const QList<QByteArray> parts = p.readLine().simplified().split(' ');
    if (parts.value(0) == "parts") {
        run.appLibraryMb = parts.value(1).toDouble() / 1024.0;
        run.otherFilesMb = parts.value(2).toDouble() / 1024.0;
        run.anonymousMb = parts.value(3).toDouble() / 1024.0;
    }
    return run;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--app")
        return appChild(argc, argv);

    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("QUORVEL_DOCUMENTS_DIR"), home.path());
    env.insert(QStringLiteral("QUORVEL_API_BASE_URL"), QStringLiteral("http://127.0.0.1:1/api"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    const QString self = QCoreApplication::applicationFilePath();
    const QString floorProgram = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_startup_floor"));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<double> floorMs, floorMb, appMs, appMb, textMs, textMb;
    std::vector<double> floorFiles, floorAnon, appLib, appFiles, appAnon;
    // Alternating, so neither side always meets a warmer file cache.
    for (int i = 0; i < runs; ++i) {
        const Run f = timeChild(floorProgram, {}, env);
        const Run t = timeChild(floorProgram, {QStringLiteral("--text")}, env);
        const Run a = timeChild(self, {QStringLiteral("--app")}, env);
        if (f.residentMb < 0 || t.residentMb < 0 || a.residentMb < 0) {
            std::fprintf(stderr, "a child did not show its window\n");
            return 1;
        }
        floorMs.push_back(f.ms);
        floorMb.push_back(f.residentMb);
        textMs.push_back(t.ms);
        textMb.push_back(t.residentMb);
        appMs.push_back(a.ms);
        appMb.push_back(a.residentMb);
        floorFiles.push_back(f.otherFilesMb);
        floorAnon.push_back(f.anonymousMb);
        appLib.push_back(a.appLibraryMb);
        appFiles.push_back(a.otherFilesMb);
        appAnon.push_back(a.anonymousMb);
    }
    const double fm = median(floorMs), am = median(appMs), fr = median(floorMb), ar = median(appMb);
    const double tm = median(textMs), tr = median(textMb);
    std::printf("first frame, median of %d runs:\n", runs);
    std::printf("  floor (minimal Qt Widgets program) %8.1f ms  %7.2f MB resident\n", fm, fr);
    std::printf("  floor with one line of text        %8.1f ms  %7.2f MB resident\n", tm, tr);
    std::printf("  app                                %8.1f ms  %7.2f MB resident\n", am, ar);
    std::printf("  ratio app/floor                    %8.3f     %7.3f\n", am / fm, ar / fr);
    std::printf("  ratio text floor/floor             %8.3f     %7.3f\n", tm / fm, tr / fr);
    std::printf("  ratio app/text floor               %8.3f     %7.3f\n", am / tm, ar / tr);
    std::printf("resident memory by kind, MB (medians): app library / other mapped files / anonymous\n");
    std::printf("  floor                              %7.1f / %7.1f / %7.1f\n", 0.0, median(floorFiles), median(floorAnon));
    std::printf("  app                                %7.1f / %7.1f / %7.1f\n", median(appLib), median(appFiles),
                median(appAnon));
    return 0;
}
