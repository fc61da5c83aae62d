#include "core/platform/keychain_secure_storage.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include "core/utils/clock.h"

struct KeychainSecureStorage::State {
    std::shared_ptr<KeyStoreBackend> backend;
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

KeyStoreAnswer answerOf(const JobOutcome& outcome)
{
    KeyStoreAnswer answer;
    if (!outcome.timedOut && outcome.error == QKeychain::NoError) {
        answer.status = KeyStoreAnswer::Status::Ok;
        answer.text = outcome.text;
    } else if (!outcome.timedOut && outcome.error == QKeychain::EntryNotFound) {
        answer.status = KeyStoreAnswer::Status::NotFound;
    } else {
        answer.reason = unavailableReason(outcome);
    }
    return answer;
}

class QtKeychainBackend final : public KeyStoreBackend {
public:
    QCoro::Task<KeyStoreAnswer> read(QString key) override
    {
        auto* job = new QKeychain::ReadPasswordJob(KeychainSecureStorage::serviceName);
        job->setKey(key);
        QCoro::Task<JobOutcome> running = runJob(job);
        const JobOutcome outcome = co_await std::move(running);
        co_return answerOf(outcome);
    }
    QCoro::Task<KeyStoreAnswer> write(QString key, QString value) override
    {
        auto* job = new QKeychain::WritePasswordJob(KeychainSecureStorage::serviceName);
        job->setKey(key);
        job->setTextData(value);
        QCoro::Task<JobOutcome> running = runJob(job);
        const JobOutcome outcome = co_await std::move(running);
        co_return answerOf(outcome);
    }
    QCoro::Task<KeyStoreAnswer> remove(QString key) override
    {
        auto* job = new QKeychain::DeletePasswordJob(KeychainSecureStorage::serviceName);
        job->setKey(key);
        QCoro::Task<JobOutcome> running = runJob(job);
        const JobOutcome outcome = co_await std::move(running);
        co_return answerOf(outcome);
    }
};

} // namespace

KeychainSecureStorage::KeychainSecureStorage(std::shared_ptr<KeyStoreBackend> backend) : d(std::make_shared<State>())
{
    d->backend = backend ? std::move(backend) : std::make_shared<QtKeychainBackend>();
}

KeychainSecureStorage::~KeychainSecureStorage() = default;

bool KeychainSecureStorage::isMemoryOnly() const
{
    return d->memoryOnly;
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    auto state = d;
    if (!state->memoryOnly) {
        auto backend = state->backend;
        QCoro::Task<KeyStoreAnswer> reading = backend->read(key);
        const KeyStoreAnswer answer = co_await std::move(reading);
        if (answer.status == KeyStoreAnswer::Status::Ok)
            co_return answer.text;
        if (answer.status == KeyStoreAnswer::Status::NotFound)
            co_return std::nullopt;
        state->fallBack(answer.reason);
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
        auto backend = state->backend;
        QCoro::Task<KeyStoreAnswer> writing = backend->write(key, value);
        const KeyStoreAnswer answer = co_await std::move(writing);
        if (answer.status == KeyStoreAnswer::Status::Ok)
            co_return;
        state->fallBack(answer.reason);
    }
    state->memory.insert(key, value);
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    auto state = d;
    state->memory.remove(key);
    // Asked even after a fallback: the key store that failed once may hold this key from an
    // earlier run, and a sign-out that left it there would sign the user in again at next start.
    auto backend = state->backend;
    QCoro::Task<KeyStoreAnswer> removing = backend->remove(key);
    const KeyStoreAnswer answer = co_await std::move(removing);
    if (answer.status == KeyStoreAnswer::Status::Unavailable) {
        qWarning().noquote() << QStringLiteral("Secure storage: could not remove \"%1\" from the OS key store (%2); "
                                               "a value stored by an earlier run may still be there")
                                    .arg(key, answer.reason);
        state->fallBack(answer.reason);
    }
}

#include "keychain_secure_storage.moc"
