#pragma once

#include <QString>

#include <memory>

#include "core/platform/secure_storage.h"

// One answer of the OS key store.
struct KeyStoreAnswer {
    enum class Status { Ok, NotFound, Unavailable };
    Status status = Status::Unavailable;
    QString text;    // the value read
    QString reason;  // why the key store is unavailable (never a value)
};

// The OS key store itself; tests put a scripted one in its place.
class KeyStoreBackend {
public:
    virtual ~KeyStoreBackend() = default;
    virtual QCoro::Task<KeyStoreAnswer> read(QString key) = 0;
    virtual QCoro::Task<KeyStoreAnswer> write(QString key, QString value) = 0;
    virtual QCoro::Task<KeyStoreAnswer> remove(QString key) = 0;
};

// The OS key store through qtkeychain (Credential Manager on Windows, the Secret Service on
// Linux), service "Quorvel". When the key store does not answer, values live in memory for the
// rest of the run; nothing is ever written in the clear. A removal always goes to the OS key
// store as well, so a value stored by an earlier run cannot outlive a sign-out.
class KeychainSecureStorage final : public SecureStorage {
public:
    static inline const QString serviceName = QStringLiteral("Quorvel");
    // How long a key store request may take (an unlock prompt included) before it counts as absent.
    static constexpr int answerTimeoutMs = 30000;

    // Without a backend: the OS key store through qtkeychain.
    explicit KeychainSecureStorage(std::shared_ptr<KeyStoreBackend> backend = nullptr);
    ~KeychainSecureStorage() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // True once the key store failed to answer: values are then kept for this run only.
    bool isMemoryOnly() const;

private:
    struct State;
    std::shared_ptr<State> d;
};
