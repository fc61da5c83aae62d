#pragma once

#include <QtPlugin>

#include <memory>

#include "core/platform/keychain_secure_storage.h"

// The keychain plug-in (qtkeychain): the OS key store.
class KeychainModule {
public:
    virtual ~KeychainModule() = default;
    virtual std::shared_ptr<KeyStoreBackend> createKeyStoreBackend() = 0;
};

#define QUORVEL_KEYCHAIN_MODULE_IID "id.quorvel.KeychainModule/1"
Q_DECLARE_INTERFACE(KeychainModule, QUORVEL_KEYCHAIN_MODULE_IID)
