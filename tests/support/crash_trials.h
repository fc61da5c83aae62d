#pragma once

// The frame of the kill -9 trials: a test program runs itself again as a child that does a write
// and is killed (SIGKILL) at a seeded random event of the child's event loop; the parent then
// restarts the till over the same files and checks what the back office and the disk hold. Each
// test keeps its own child steps and checks; this is the part they all run the same way.
// QUORVEL_CRASH_SEED and QUORVEL_CRASH_TRIALS change a run.

#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <initializer_list>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "features/auth/models/user.h"

class AppDatabase;

namespace crash_trials {

// ---- The child

// Counts the events the application delivers from now on and kills the process at event
// `killAt` (-1: never).
class KillSwitch : public QObject {
public:
    explicit KillSwitch(qint64 killAt);
    ~KillSwitch() override;
    // Stops counting (the written part is over).
    void disarm();
    // Prints "EVENTS n": how many events the part had, the window the parent draws from.
    void reportEvents() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 m_at;
    qint64 m_count = 0;
    bool m_armed = true;
};

// One line to the parent at once (it reads the output even after a kill).
void say(const QString& line);

// The till's objects over the database file of `folder`, talking to `base` with `token`; signed
// in as `user` when given.
struct Till {
    std::shared_ptr<AppDatabase> db;
    std::unique_ptr<ProviderContainer> container;

    Till(const QString& base, const QString& token, const QString& folder, std::optional<User> user = std::nullopt);
    ~Till();
};

// A cashier of branch 1, as the demo back office knows it.
User demoCashier();

// For main(): true when this run is the child; `arguments` then are the parent's arguments.
bool isChild(int argc, char** argv);
QStringList childArguments();

// ---- The parent

// How a child run ended.
struct Run {
    int exitCode = -1;  // the signal's number when crashed
    bool crashed = false;
    QString output;
    QString errors;  // the child's standard error: a sanitizer's report or a warning
    bool hung = false;  // killed by the parent after two minutes

    // Ended by the kill switch (SIGKILL); any other signal is a crash of its own, and a child
    // the parent killed for hanging was not killed by its switch.
    bool killed() const;
    // The "EVENTS n" it reported; -1 without one.
    qint64 events() const;

    // Whether the child of `step` ended with one of `codes`, or was killed when `mayBeKilled`.
    // When not, says so with the child's whole output and standard error (a failed check's own
    // message keeps only its first kilobyte, where the sanitizer's report is cut off).
    enum Kill { NotKilled, MayBeKilled };
    bool endedAs(const QString& step, std::initializer_list<int> codes, Kill kill = NotKilled) const;
    // How it ended, its output and its standard error, for the test log.
    QString report() const;
};

// Runs this program as a child with `args` and waits; this event loop serves the stand-in meanwhile.
Run spawnChild(const QStringList& args);

// QUORVEL_CRASH_SEED, else `fallback`; QUORVEL_CRASH_TRIALS, else `fallback`.
quint32 seed(quint32 fallback);
int trials(int fallback);
// An event in 1..window to kill at.
qint64 killPoint(QRandomGenerator& rng, qint64 window);

// Signs in at the stand-in: the token, empty when refused.
QString signIn(const QString& baseUrl, const QString& username, const QString& password);

} // namespace crash_trials
