/*
 * Makes the key store available as a Qt plugin, handing out its backend under shared ownership.
 */
#pragma once

#include <QObject>

#include "core/modules/keychain_module.h"

class KeychainPlugin final : public QObject, public KeychainModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUORVEL_KEYCHAIN_MODULE_IID)
    Q_INTERFACES(KeychainModule)
public:
    std::shared_ptr<KeyStoreBackend> createKeyStoreBackend() override;
};
