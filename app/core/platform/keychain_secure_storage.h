#pragma once

#include <QString>

#include <memory>

#include "core/platform/secure_storage.h"

// The OS key store through qtkeychain (Credential Manager on Windows, the Secret Service on
// Linux), service "Quorvel". When the key store does not answer, values live in memory for the
// rest of the run; nothing is ever written in the clear.
class KeychainSecureStorage final : public SecureStorage {
public:
    static inline const QString serviceName = QStringLiteral("Quorvel");
    // How long a key store request may take (an unlock prompt included) before it counts as absent.
    static constexpr int answerTimeoutMs = 30000;

    KeychainSecureStorage();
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
