// Time from process start to the first painted frame (the window up), to the screen drawn in full
// (the app's sign-in form painted), and resident memory then: the app's root view against its
// floor, a separate minimal Qt Widgets program with one window (bench_startup_floor, beside this
// one), each offscreen in a fresh process. The same program with one line of text is a second
// reference: the floor draws no text, and the first words on any screen cost time of their own.
// Prints medians of all three and the ratios.
//
// Then the program as shipped (the host, with its process set-up) on a virtual X display (Xvfb),
// against the stand-in back office serving https with the test certificate, beside the floor
// bench_startup_floor_https --labels on the same display, which makes one https request to the
// stand-in too: resident memory (a) at the sign-in screen once start-up has settled, (b) on the
// cashier's selling screen after signing in as kasir (typed with xdotool), with the demo's
// catalogue and with 10,000 more products. Memory counts as settled when it moved less than 256 kB
// over 3 s (BENCH_STARTUP_SMAPS=FILE keeps the selling screen's memory map). The program trusts
// the test certificate through QUORVEL_TEST_CA_FILE, which only a
// test or benchmark build (QUORVEL_TRUST_TEST_CA) reads.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>
#include <sqlite3.h>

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

// ---- the shipped program on an X display ----

void pause(int ms)
{
    QThread::msleep(ms);
}

// Resident kB once it has moved less than 256 kB over 3 s (sampled every 100 ms), at most 40 s;
// -1 when the process ended.
long long settledResidentKb(qint64 pid)
{
    const QString process = QString::number(pid);
    std::vector<long long> samples;
    for (int i = 0; i < 400; ++i) {
        const long long kb = residentKb(process);
        if (kb < 0)
            return -1;
        samples.push_back(kb);
        if (samples.size() > 30) {
            const auto last = samples.end() - 31;
            const auto [low, high] = std::minmax_element(last, samples.end());
            if (*high - *low < 256)
                return kb;
        }
        pause(100);
    }
    return samples.empty() ? -1 : samples.back();
}

QString xdotool(const QString& display, const QStringList& args)
{
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The process's visible window, once it is up (at most 30 s).
QString windowOf(const QString& display, qint64 pid)
{
    for (int i = 0; i < 300; ++i) {
        const QString ids = xdotool(display, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--pid"), QString::number(pid)});
        if (!ids.isEmpty())
            return ids.split(QLatin1Char('\n')).constLast();
        pause(100);
    }
    return {};
}

// Products in the till's local copy: the sign-in went through and the catalogue was pulled.
long long localProducts(const QString& documents)
{
    sqlite3* db = nullptr;
    long long count = 0;
    const QByteArray path = QDir(documents).filePath(QStringLiteral("db.sqlite")).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM products", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return count;
}

struct DisplayRun {
    double floorMb = -1, signInMb = -1, sellingMb = -1;
    QList<long long> floorParts, signInParts, sellingParts;
};

void stop(QProcess& p)
{
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(10000);
    }
}

// The test certificate the stand-in serves and the program is told to trust.
QString testCertificate()
{
    return QStringLiteral(QUORVEL_TEST_TLS_DIR "/standin.crt");
}

DisplayRun displayRun(const QString& display, const QString& apiBase, const QString& program, int index,
                      long long expectedProducts)
{
    DisplayRun run;
    const QString dir = QCoreApplication::applicationDirPath();
    QTemporaryDir home;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("QUORVEL_DOCUMENTS_DIR"), home.path());
    env.insert(QStringLiteral("QUORVEL_CACHE_DIR"), home.filePath(QStringLiteral("pictures")));
    env.insert(QStringLiteral("QUORVEL_API_BASE_URL"), apiBase);
    env.insert(QStringLiteral("QUORVEL_WEB_BASE_URL"), QString(apiBase).chopped(4));
    env.insert(QStringLiteral("QUORVEL_TEST_CA_FILE"), testCertificate());
    // No key store: the session stays in memory, as on a till without one.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));

    QProcess floor;
    floor.setProcessEnvironment(env);
    floor.setProcessChannelMode(QProcess::SeparateChannels);
    floor.start(QDir(dir).filePath(QStringLiteral("bench_startup_floor_https")),
                {QStringLiteral("--labels"), QStringLiteral("--https"), QString(apiBase).chopped(4) + QStringLiteral("/health"),
                 testCertificate()});
    if (floor.waitForStarted(20000) && !windowOf(display, floor.processId()).isEmpty()) {
        // Its request answered first: the floor has loaded what a till's https needs.
        QByteArray said;
        for (int i = 0; i < 200 && !said.contains("floor https:"); ++i) {
            floor.waitForReadyRead(100);
            said += floor.readAllStandardError();
        }
        for (int i = 0; i < 10 && !said.endsWith('\n'); ++i) {
            floor.waitForReadyRead(100);
            said += floor.readAllStandardError();
        }
        if (said.contains("floor https: ok")) {
            run.floorMb = settledResidentKb(floor.processId()) / 1024.0;
            run.floorParts = residentParts(QString::number(floor.processId()));
        } else {
            std::fprintf(stderr, "the floor's https request failed: %s\n", said.trimmed().constData());
        }
    }
    stop(floor);
    if (run.floorMb < 0)
        return run;

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    app.setStandardErrorFile(QDir(dir).filePath(QStringLiteral("bench_startup_app_%1.log").arg(index)));
    app.start(program, {});
    const QString window = app.waitForStarted(20000) ? windowOf(display, app.processId()) : QString();
    if (window.isEmpty()) {
        std::fprintf(stderr, "the program showed no window\n");
        stop(app);
        return run;
    }
    run.signInMb = settledResidentKb(app.processId()) / 1024.0;
    run.signInParts = residentParts(QString::number(app.processId()));
    // The sign-in form opens with the user name focused.
    xdotool(display, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool(display, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("kasir")});
    xdotool(display, {QStringLiteral("key"), QStringLiteral("Tab")});
    xdotool(display, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("kasir123")});
    xdotool(display, {QStringLiteral("key"), QStringLiteral("Return")});
    // Signed in, with the whole catalogue pulled (at most 180 s).
    bool signedIn = false;
    for (int i = 0; i < 1800 && !signedIn; ++i) {
        signedIn = localProducts(home.path()) >= expectedProducts;
        if (!signedIn)
            pause(100);
    }
    if (!signedIn) {
        std::fprintf(stderr, "the sign-in as kasir did not reach the selling screen with %lld products (%lld there)\n",
                     expectedProducts, localProducts(home.path()));
    } else {
        run.sellingMb = settledResidentKb(app.processId()) / 1024.0;
        run.sellingParts = residentParts(QString::number(app.processId()));
        // What each mapping holds on the selling screen, to see where the memory goes.
        if (qEnvironmentVariableIsSet("BENCH_STARTUP_SMAPS")) {
            QFile from(QStringLiteral("/proc/%1/smaps").arg(app.processId()));
            QFile to(qEnvironmentVariable("BENCH_STARTUP_SMAPS"));
            if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly))
                to.write(from.readAll());
        }
        if (qEnvironmentVariableIsSet("BENCH_STARTUP_SCREENSHOT")) {
            QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"),
                QStringLiteral("xwd -root -display %1 | xwdtopnm 2>/dev/null | pnmtopng > %2").arg(display,
                    qEnvironmentVariable("BENCH_STARTUP_SCREENSHOT"))});
        }
    }
    stop(app);
    return run;
}

// One catalogue: the stand-in started with `extraProducts` more products, `runs` runs; false when
// a run failed.
bool displayCatalogue(const QString& display, const QString& program, int runs, int extraProducts, int& index)
{
    QProcess standin;
    standin.setProcessChannelMode(QProcess::SeparateChannels);
    standin.start(QStringLiteral(QUORVEL_STANDIN_PROGRAM),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--tls-cert"), testCertificate(),
                   QStringLiteral("--tls-key"), QStringLiteral(QUORVEL_TEST_TLS_DIR "/standin.key"), QStringLiteral("--products"),
                   QString::number(extraProducts)});
    QString apiBase;
    if (standin.waitForStarted(10000) && standin.waitForReadyRead(20000)) {
        const QString line = QString::fromUtf8(standin.readLine()).trimmed();
        apiBase = line.section(QLatin1Char(' '), -1);
    }
    if (!apiBase.startsWith(QStringLiteral("https://"))) {
        std::fprintf(stderr, "the stand-in back office did not start with https: %s\n%s\n", qPrintable(apiBase),
                     standin.readAllStandardError().constData());
        stop(standin);
        return false;
    }
    std::printf("%s catalogue%s, back office %s:\n", extraProducts > 0 ? "a store's" : "the demo's",
                extraProducts > 0 ? qPrintable(QStringLiteral(" (the demo's and %1 more products)").arg(extraProducts)) : "",
                qPrintable(apiBase));
    std::fflush(stdout);
    std::vector<double> floorMb, signInMb, sellingMb;
    std::vector<DisplayRun> all;
    for (int i = 0; i < runs; ++i) {
        DisplayRun r = displayRun(display, apiBase, program, index++, std::max(1, extraProducts));
        std::printf("  run %d: floor %.2f MB, sign-in %.2f MB, selling screen %.2f MB\n", i + 1, r.floorMb,
                    r.signInMb, r.sellingMb);
        std::fflush(stdout);
        if (r.floorMb < 0 || r.signInMb < 0 || r.sellingMb < 0) {
            stop(standin);
            return false;
        }
        floorMb.push_back(r.floorMb);
        signInMb.push_back(r.signInMb);
        sellingMb.push_back(r.sellingMb);
        all.push_back(r);
    }
    stop(standin);
    const double f = median(floorMb), a = median(signInMb), b = median(sellingMb);
    std::printf("  resident memory once settled, median of %d:\n", runs);
    std::printf("  floor (minimal Qt Widgets program, a few labels, one https request) %7.2f MB\n", f);
    std::printf("  (a) sign-in screen                               %7.2f MB  %6.3f x floor  (goal <= 1.5)\n", a, a / f);
    std::printf("  (b) cashier's selling screen                     %7.2f MB  %6.3f x floor  (goal <= 2)\n", b, b / f);
    const DisplayRun& last = all.back();
    auto mb = [](const QList<long long>& parts, int i) { return parts.value(i, -1) / 1024.0; };
    std::printf("  resident memory by kind, MB (last run): app library / other mapped files / anonymous\n");
    std::printf("  floor                 %7.1f / %7.1f / %7.1f\n", mb(last.floorParts, 0), mb(last.floorParts, 1),
                mb(last.floorParts, 2));
    std::printf("  (a) sign-in screen    %7.1f / %7.1f / %7.1f\n", mb(last.signInParts, 0), mb(last.signInParts, 1),
                mb(last.signInParts, 2));
    std::printf("  (b) selling screen    %7.1f / %7.1f / %7.1f\n", mb(last.sellingParts, 0),
                mb(last.sellingParts, 1), mb(last.sellingParts, 2));
    std::fflush(stdout);
    return true;
}

int displayReadings(int runs, QString program = {}, QList<int> catalogues = {0, 10000})
{
    if (program.isEmpty() || program == QLatin1String("-"))
        program = QStringLiteral(QUORVEL_HOST_PROGRAM);
    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    // The display's number comes back on standard output once it is ready.
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(10000) || !xvfb.waitForReadyRead(20000)) {
        std::fprintf(stderr, "Xvfb did not start (install xvfb)\n");
        return 1;
    }
    const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine().trimmed());
    std::printf("the program as shipped on an X display (Xvfb %s) against an https back office\n", qPrintable(display));
    int index = 0;
    bool done = true;
    for (int extra : catalogues)
        done = done && displayCatalogue(display, program, runs, extra, index);
    stop(xvfb);
    return done ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--app")
        return appChild(argc, argv);

    QCoreApplication app(argc, argv);
    // bench_startup --display [runs] [program] [catalogues]: only the program as shipped on an X
    // display (another build's program, to compare; "-" for this build's), with each number of
    // products more than the demo's (default "0,10000", e.g. "100000").
    if (argc > 1 && std::string(argv[1]) == "--display")
    {
        QList<int> catalogues;
        for (const QString& n : (argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("0,10000")).split(QLatin1Char(',')))
            catalogues.append(n.toInt());
        return displayReadings(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3, argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString(),
                               catalogues);
    }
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
    std::printf("the screen drawn (the app: its sign-in page first painted) and resident memory then (offscreen, not\n"
                "settled: the program as shipped follows below):\n");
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
    std::fflush(stdout);
    return displayReadings(3);
}
