/*
 * Keeps values in the OS key store and turns to process memory once the key store fails to answer.
 * The switch is one-way: after it, reads and writes use the memory map alone, while remove()
 * clears the map and still asks the key store. The storage object and its running requests share
 * one State, which holds the backend, the switch and the map. The default backend fetches the
 * plug-in's own backend on first use and answers Unavailable when there is none.
 */
#include "core/platform/keychain_secure_storage.h"

#include <QDebug>
#include <QHash>

#include "core/modules/app_modules.h"
#include "core/modules/keychain_module.h"

struct KeychainSecureStorage::State {
    std::shared_ptr<KeyStoreBackend> backend;
    bool memoryOnly = false;
    QHash<QString, QString> memory;

    void fallBack(const QString& reason)
    {
        // Several requests may be waiting when the key store fails; the first to get here flips
        // the switch and logs, the others return quietly.
        if (memoryOnly)
            return;
        memoryOnly = true;
        qWarning().noquote() << "Secure storage: the OS key store did not answer (" + reason
                                    + "); sign-in tokens stay in memory and will not survive a restart";
    }
};

namespace {

// The OS key store through the keychain plug-in (qtkeychain), loaded at the first request.
// Without the plug-in the key store counts as unavailable: values then stay in memory.
class PluggedKeyStoreBackend final : public KeyStoreBackend {
public:
    QCoro::Task<KeyStoreAnswer> read(QString key) override
    {
        // Not a coroutine itself: the real backend's task goes straight to the caller.
        if (KeyStoreBackend* backend = m_real.get())
            return backend->read(std::move(key));
        return missing();
    }
    QCoro::Task<KeyStoreAnswer> write(QString key, QString value) override
    {
        if (KeyStoreBackend* backend = m_real.get())
            return backend->write(std::move(key), std::move(value));
        return missing();
    }
    QCoro::Task<KeyStoreAnswer> remove(QString key) override
    {
        if (KeyStoreBackend* backend = m_real.get())
            return backend->remove(std::move(key));
        return missing();
    }

private:
    static QCoro::Task<KeyStoreAnswer> missing()
    {
        // The status keeps its default, Unavailable, which is what makes the storage fall back to
        // memory.
        KeyStoreAnswer answer;
        answer.reason = QStringLiteral("the key store plug-in could not be loaded");
        co_return answer;
    }

    app_modules::MadeOnFirstUse<std::shared_ptr<KeyStoreBackend>> m_real{[]() -> std::shared_ptr<KeyStoreBackend> {
        auto* module = app_modules::module<KeychainModule>(QStringLiteral("quorvel_keychain"));
        return module ? module->createKeyStoreBackend() : nullptr;
    }};
};

} // namespace

KeychainSecureStorage::KeychainSecureStorage(std::shared_ptr<KeyStoreBackend> backend) : d(std::make_shared<State>())
{
    d->backend = backend ? std::move(backend) : std::make_shared<PluggedKeyStoreBackend>();
}

KeychainSecureStorage::~KeychainSecureStorage() = default;

bool KeychainSecureStorage::isMemoryOnly() const
{
    return d->memoryOnly;
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    // This copy of the pointer keeps the State alive across the co_await, even if the storage
    // object is destroyed before the answer comes. Use state, not d, after the wait.
    auto state = d;
    if (!state->memoryOnly) {
        auto backend = state->backend;
        QCoro::Task<KeyStoreAnswer> reading = backend->read(key);
        const KeyStoreAnswer answer = co_await std::move(reading);
        if (answer.status == KeyStoreAnswer::Status::Ok)
            co_return answer.text;
        // "Not there" is a valid answer, not a failure: memory is not consulted and isMemoryOnly()
        // stays false.
        if (answer.status == KeyStoreAnswer::Status::NotFound)
            co_return std::nullopt;
        state->fallBack(answer.reason);
    }
    // Values that went to the key store before the fallback are not copied into the map, so they
    // read as nullopt from now on unless written again.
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
        // Falls through to the insert below, so a value the key store did not take can still be
        // read back in this run.
        state->fallBack(answer.reason);
    }
    state->memory.insert(key, value);
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    auto state = d;
    // Cleared before the wait, so in memory-only mode a read made meanwhile no longer finds the
    // value.
    state->memory.remove(key);
    // Asked even after a fallback: the key store that failed once may hold this key from an
    // earlier run, and a sign-out that left it there would sign the user in again at next start.
    auto backend = state->backend;
    QCoro::Task<KeyStoreAnswer> removing = backend->remove(key);
    const KeyStoreAnswer answer = co_await std::move(removing);
    // NotFound needs no warning: the key is absent, which is what the caller wanted.
    if (answer.status == KeyStoreAnswer::Status::Unavailable) {
        qWarning().noquote() << QStringLiteral("Secure storage: could not remove \"%1\" from the OS key store (%2); "
                                               "a value stored by an earlier run may still be there")
                                    .arg(key, answer.reason);
        state->fallBack(answer.reason);
    }
}

