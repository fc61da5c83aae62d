#include "core/platform/keychain_secure_storage.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include "core/utils/clock.h"

struct KeychainSecureStorage::State {
    bool memoryOnly = false;
    QHash<QString, QString> memory;

    void fallBack(const QString& reason)
    {
        if (memoryOnly)
            return;
        memoryOnly = true;
        qWarning().noquote() << "Secure storage: the OS key store did not answer (" + reason
                                    + "); sign-in tokens stay in memory and will not survive a restart";
    }
};

namespace {

// Resumes the waiting coroutine once with the job's outcome or the time-out.
class JobWaiter : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    bool timedOut = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;

    void settle()
    {
        if (finished)
            return;
        finished = true;
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();
};

struct JobOutcome {
    bool timedOut = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

QCoro::Task<JobOutcome> runJob(QKeychain::Job* job)
{
    JobWaiter waiter;
    QPointer<QKeychain::Job> guard(job);
    job->setAutoDelete(false);
    // Never the plain-text QSettings fallback of qtkeychain.
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, &waiter, [&waiter](QKeychain::Job* j) {
        waiter.error = j->error();
        waiter.errorString = j->errorString();
        if (auto* readJob = qobject_cast<QKeychain::ReadPasswordJob*>(j))
            waiter.text = readJob->textData();
        waiter.settle();
    });
    auto timer = appClock().singleShot(KeychainSecureStorage::answerTimeoutMs, &waiter, [&waiter] {
        waiter.timedOut = true;
        waiter.settle();
    });
    job->start();
    if (!waiter.finished)
        co_await qCoro(&waiter, &JobWaiter::done);
    timer->cancel();

    JobOutcome out{waiter.timedOut, waiter.error, waiter.errorString, waiter.text};
    if (guard) {
        QObject::disconnect(guard, nullptr, &waiter, nullptr);
        if (waiter.timedOut)
            guard->setAutoDelete(true); // it deletes itself whenever it ends
        else
            guard->deleteLater();
    }
    co_return out;
}

// Errors that mean "the key store is not there", as opposed to an answer about the entry.
QString unavailableReason(const JobOutcome& outcome)
{
    if (outcome.timedOut)
        return QStringLiteral("no answer in time");
    return outcome.errorString.isEmpty() ? QStringLiteral("error %1").arg(int(outcome.error)) : outcome.errorString;
}

} // namespace

KeychainSecureStorage::KeychainSecureStorage() : d(std::make_shared<State>()) {}

KeychainSecureStorage::~KeychainSecureStorage() = default;

bool KeychainSecureStorage::isMemoryOnly() const
{
    return d->memoryOnly;
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    auto state = d;
    if (!state->memoryOnly) {
        auto* job = new QKeychain::ReadPasswordJob(serviceName);
        job->setKey(key);
        const auto outcome = co_await runJob(job);
        if (!outcome.timedOut && outcome.error == QKeychain::NoError)
            co_return outcome.text;
        if (!outcome.timedOut && outcome.error == QKeychain::EntryNotFound)
            co_return std::nullopt;
        state->fallBack(unavailableReason(outcome));
    }
    const auto it = state->memory.constFind(key);
    if (it == state->memory.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value)
{
    auto state = d;
    if (!state->memoryOnly) {
        auto* job = new QKeychain::WritePasswordJob(serviceName);
        job->setKey(key);
        job->setTextData(value);
        const auto outcome = co_await runJob(job);
        if (!outcome.timedOut && outcome.error == QKeychain::NoError)
            co_return;
        state->fallBack(unavailableReason(outcome));
    }
    state->memory.insert(key, value);
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    auto state = d;
    // Forget the in-memory copy whatever the key store says.
    state->memory.remove(key);
    if (state->memoryOnly)
        co_return;
    auto* job = new QKeychain::DeletePasswordJob(serviceName);
    job->setKey(key);
    const auto outcome = co_await runJob(job);
    if (outcome.timedOut || (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound))
        state->fallBack(unavailableReason(outcome));
}

#include "keychain_secure_storage.moc"
