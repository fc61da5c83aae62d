// Time from process start to the first painted frame (the window up), to the screen drawn in full
// (the app's sign-in form painted), and resident memory then: the app's root view against its
// floor, a separate minimal Qt Widgets program with one window (bench_startup_floor, beside this
// one), each offscreen in a fresh process. The same program with one line of text is a second
// reference: the floor draws no text, and the first words on any screen cost time of their own.
// Prints medians of all three and the ratios.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
    // The first frame is the root view's; the sign-in screen is drawn with its first paint (the
    // card with the form fades in from there).
    FirstPaint watcher(QStringLiteral("LoginScreen"));
    watcher.watch([]() -> QObject* { return quorvel::rootView(); });
    auto start = quorvel::startApp({});
    const int code = QApplication::exec();
    quorvel::shutdownApp();
    return code;
}

struct Run {
    double frameMs = -1; // the window's first frame
    double ms = -1;      // the screen drawn in full
    double residentMb = -1;
    // Of which: the app library, other mapped files (libraries, fonts), anonymous memory.
    double appLibraryMb = -1, otherFilesMb = -1, anonymousMb = -1;
};

QList<QByteArray> nextLine(QProcess& p)
{
    while (p.state() != QProcess::NotRunning && !p.canReadLine())
        p.waitForReadyRead(60000);
    return p.readLine().simplified().split(' ');
}

Run timeChild(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    Run run;
    QList<QByteArray> words = nextLine(p);
    if (words.value(0) == "frame") {
        run.frameMs = t.nsecsElapsed() / 1e6;
        words = nextLine(p);
    }
    run.ms = t.nsecsElapsed() / 1e6;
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
    // A till's screen (1366x768), so both windows open at the app's 1280x720, not within the
    // offscreen platform's 800x600.
    QFile screens(home.filePath(QStringLiteral("screens.json")));
    if (!screens.open(QIODevice::WriteOnly)
        || screens.write(R"({"screens": [{"name": "till", "x": 0, "y": 0, "width": 1366, "height": 768,
                              "logicalDpi": 96, "dpr": 1}]})") < 0) {
        std::fprintf(stderr, "cannot write the screen set-up\n");
        return 1;
    }
    screens.close();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens.fileName());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("QUORVEL_DOCUMENTS_DIR"), home.path());
    env.insert(QStringLiteral("QUORVEL_API_BASE_URL"), QStringLiteral("http://127.0.0.1:1/api"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    const QString self = QCoreApplication::applicationFilePath();
    const QString floorProgram = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_startup_floor"));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<double> floorFrame, textFrame, appFrame;
    std::vector<double> floorMs, floorMb, appMs, appMb, textMs, textMb;
    std::vector<double> floorFiles, floorAnon, appLib, appFiles, appAnon;
    // Alternating, so neither side always meets a warmer file cache.
    for (int i = 0; i < runs; ++i) {
        const Run f = timeChild(floorProgram, {}, env);
        const Run t = timeChild(floorProgram, {QStringLiteral("--text")}, env);
        const Run a = timeChild(self, {QStringLiteral("--app")}, env);
        if (f.frameMs < 0 || t.frameMs < 0 || a.frameMs < 0 || f.residentMb < 0 || t.residentMb < 0
            || a.residentMb < 0) {
            std::fprintf(stderr, "a child did not show its window\n");
            return 1;
        }
        floorFrame.push_back(f.frameMs);
        textFrame.push_back(t.frameMs);
        appFrame.push_back(a.frameMs);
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
    const double ff = median(floorFrame), tf = median(textFrame), af = median(appFrame);
    std::printf("first frame (the window up), median of %d runs:\n", runs);
    std::printf("  floor (minimal Qt Widgets program) %8.1f ms\n", ff);
    std::printf("  floor with one line of text        %8.1f ms\n", tf);
    std::printf("  app                                %8.1f ms\n", af);
    std::printf("  ratio app/floor                    %8.3f\n", af / ff);
    std::printf("  ratio app/text floor               %8.3f\n", af / tf);
    const double fm = median(floorMs), am = median(appMs), fr = median(floorMb), ar = median(appMb);
    const double tm = median(textMs), tr = median(textMb);
    std::printf("the screen drawn (the app: its sign-in page first painted) and resident memory then:\n");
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
