/*
 * Holds both halves of a kill trial. The parent's spawnChild() starts this same executable with a
 * marker argument and returns a Run to be judged; the child recognises the marker, opens a Till
 * over the folder it was given and arms a KillSwitch around the part under test. The child reports
 * through lines on standard output, flushed one by one, because a killed process never writes out
 * its buffers.
 */
#include "support/app_start.h"
#include "support/crash_trials.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include <qcoro/qcorotask.h>

#include "core/database/app_database.h"
#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "features/auth/providers/auth_providers.h"

namespace crash_trials {

namespace {

const char kChildFlag[] = "--crash-child";

} // namespace

KillSwitch::KillSwitch(qint64 killAt) : m_at(killAt)
{
    // On the application object the filter sees events for every object of the main thread, before
    // their receivers do.
    QCoreApplication::instance()->installEventFilter(this);
}

KillSwitch::~KillSwitch()
{
    disarm();
}

void KillSwitch::disarm()
{
    // Makes a second call harmless: the destructor calls this again after an explicit disarm().
    if (!m_armed)
        return;
    m_armed = false;
    QCoreApplication::instance()->removeEventFilter(this);
}

void KillSwitch::reportEvents() const
{
    std::printf("EVENTS %lld\n", static_cast<long long>(m_count));
    std::fflush(stdout);
}

bool KillSwitch::eventFilter(QObject*, QEvent*)
{
    // Counting starts at one: with killAt 3 the process dies as the third event is about to be
    // delivered. The count only rises from 0, so -1 never matches.
    if (++m_count == m_at) {
        // SIGKILL cannot be caught and runs no exit handlers, so text still buffered here would be
        // lost to the parent.
        std::fflush(stdout);
        ::kill(::getpid(), SIGKILL);
    }
    // Returning true would swallow the event and change the very run being measured.
    return false;
}

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

Till::Till(const QString& base, const QString& token, const QString& folder, std::optional<User> user)
{
    db = std::make_shared<AppDatabase>(folder + QStringLiteral("/db.sqlite"));
    auto prefs = std::make_shared<SettingsPreferences>(folder + QStringLiteral("/prefs.ini"));
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        databaseProvider.overrideWithValue(db),
        preferencesProvider.overrideWithValue(std::static_pointer_cast<Preferences>(prefs)),
        secureStorageProvider.overrideWithValue(std::static_pointer_cast<SecureStorage>(std::make_shared<MemorySecureStorage>())),
        apiClientAt(base),
    });
    setState(*container, authTokenProvider, std::optional<QString>(token));
    if (user)
        setState(*container, currentUserProvider, user);
}

Till::~Till()
{
    // The container goes before the database that its providers were given.
    container.reset();
    db.reset();
}

User demoCashier()
{
    return User({.id = 2, .username = QStringLiteral("kasir"), .role = QStringLiteral("cashier"), .branchId = 1});
}

bool isChild(int argc, char** argv)
{
    return argc > 1 && qstrcmp(argv[1], kChildFlag) == 0;
}

QStringList childArguments()
{
    // Skips the program's path and the marker.
    return QCoreApplication::arguments().mid(2);
}

bool Run::killed() const
{
    // QProcess::kill() sends SIGKILL as well, so the signal alone cannot tell the switch from the
    // parent's timeout.
    return crashed && exitCode == SIGKILL && !hung;
}

qint64 Run::events() const
{
    static const QRegularExpression line(QStringLiteral("EVENTS (\\d+)"));
    const QRegularExpressionMatch match = line.match(output);
    // A child killed before reportEvents() printed no such line, hence -1.
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

bool Run::endedAs(const QString& step, std::initializer_list<int> codes, Kill kill) const
{
    // `codes` matters only for a child that exited by itself: with {0, 5} and MayBeKilled, exit
    // code 5 and the switch's SIGKILL pass, while exit code 1 or a segmentation fault does not.
    const bool valid = crashed ? kill == MayBeKilled && killed()
                               : !hung && std::find(codes.begin(), codes.end(), exitCode) != codes.end();
    if (!valid)
        qWarning().noquote() << "child step" << step << "ended unexpectedly:" << report();
    return valid;
}

QString Run::report() const
{
    const QString end = hung      ? QStringLiteral("hung, killed after two minutes")
                        : crashed ? QStringLiteral("killed by signal %1").arg(exitCode)
                                  : QStringLiteral("exit code %1").arg(exitCode);
    return QStringLiteral("%1\n--- output\n%2--- standard error\n%3").arg(end, output, errors);
}

Run spawnChild(const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The spy is connected before the start, so even a child that ends at once is recorded.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QCoreApplication::applicationFilePath(), QStringList{QLatin1String(kChildFlag)} + args);
    // The stand-in answers from this event loop while the child runs.
    Run run;
    if (!finished.wait(120000)) {
        run.hung = true;
        process.kill();
        // Waits for the killed child to be gone, so that the exit status read below is final.
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

quint32 seed(quint32 fallback)
{
    // Asks whether the variable is set, not what it holds, so a seed of 0 can be chosen too.
    return qEnvironmentVariableIsSet("QUORVEL_CRASH_SEED") ? quint32(qEnvironmentVariableIntValue("QUORVEL_CRASH_SEED"))
                                                           : fallback;
}

int trials(int fallback)
{
    return qEnvironmentVariableIsSet("QUORVEL_CRASH_TRIALS") ? qEnvironmentVariableIntValue("QUORVEL_CRASH_TRIALS")
                                                             : fallback;
}

qint64 killPoint(QRandomGenerator& rng, qint64 window)
{
    // bounded(50) gives 0 to 49, so a window of 50 yields 1 to 50, in step with KillSwitch's count
    // from one. The window must be positive.
    return qint64(rng.bounded(quint32(window))) + 1;
}

QString signIn(const QString& baseUrl, const QString& username, const QString& password)
{
    HttpClient client(HttpClient::jsonOptions(baseUrl));
    const HttpResult login = QCoro::waitFor(
        client.post("/auth/login", QJsonValue(QJsonObject{{"username", username}, {"password", password}})));
    return login ? login->data.toObject().value("token").toString() : QString();
}

} // namespace crash_trials
