// The OS key store through qtkeychain (Credential Manager on Windows, the Secret Service on Linux).

#include <QObject>
#include <QPointer>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include "core/utils/clock.h"
#include "keychain_plugin.h"

namespace {

// Resumes the waiting coroutine once with the job's outcome or the time-out.
class JobWaiter : public QObject {
    Q_OBJECT
public:
    // Set once, by settle(), and tested by runJob() before it waits, because a done() that has
    // already been emitted cannot be awaited.
    bool finished = false;
    bool timedOut = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;

    // Both the job's finished signal and the time-out end here. The first call wins, so done() is
    // emitted at most once and the coroutine resumes once.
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

// Starts the job and suspends until it finishes or the time-out strikes, then returns a copy of
// what the waiter gathered. It also takes over deleting the job, which the callers create without
// a parent.
QCoro::Task<JobOutcome> runJob(QKeychain::Job* job)
{
    JobWaiter waiter;
    QPointer<QKeychain::Job> guard(job);
    // With auto-deletion left on, the job would go away by itself after finishing, while the
    // clean-up below still decides its fate.
    job->setAutoDelete(false);
    // Never the plain-text QSettings fallback of qtkeychain.
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, &waiter, [&waiter](QKeychain::Job* j) {
        waiter.error = j->error();
        waiter.errorString = j->errorString();
        // Write and delete jobs fail this cast, so their text stays empty.
        if (auto* readJob = qobject_cast<QKeychain::ReadPasswordJob*>(j))
            waiter.text = readJob->textData();
        waiter.settle();
    });
    auto timer = appClock().singleShot(KeychainSecureStorage::answerTimeoutMs, &waiter, [&waiter] {
        waiter.timedOut = true;
        waiter.settle();
    });
    job->start();
    // A job may finish inside start(); done() has then been emitted already and waiting for it
    // would never end.
    if (!waiter.finished)
        co_await qCoro(&waiter, &JobWaiter::done);
    timer->cancel();

    JobOutcome out{waiter.timedOut, waiter.error, waiter.errorString, waiter.text};
    if (guard) {
        // The waiter lives in this coroutine's frame, so a job that outlasts the time-out must no
        // longer report to it.
        QObject::disconnect(guard, nullptr, &waiter, nullptr);
        // After a time-out the job may still be at work and cannot be deleted yet. A finished one
        // goes through deleteLater() because this code may be running inside its finished signal.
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
    // An error numbered 3 without any text becomes "error 3".
    return outcome.errorString.isEmpty() ? QStringLiteral("error %1").arg(int(outcome.error)) : outcome.errorString;
}

// The time-out is tested along with the error since a timed-out job leaves error at NoError:
// judged by the error alone, it would pass for a successful read of an empty text. A missing entry
// gets its own status; other failures keep the default status and fill in the reason.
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

std::shared_ptr<KeyStoreBackend> KeychainPlugin::createKeyStoreBackend()
{
    return std::make_shared<QtKeychainBackend>();
}

#include "keychain_plugin.moc"
