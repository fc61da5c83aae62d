#pragma once

// What a signed-in user chose (the sale's customer, a promotion, the cart, list
// filters) and what the app holds in memory for one store (lists fetched for it) ends with that
// user and with a change of store. Each such provider registers here where it is defined, and one
// reset clears them all: at sign-out, at another user's sign-in and at a change of store.
//
//   static const UserChoice choice(selectedCustomerProvider);   // reset: back to its first value
//   static const UserChoice cart(cartProvider, [](ProviderContainer& c) { ... });

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/providers/provider_container.h"

class UserChoice {
public:
    using Reset = std::function<void(ProviderContainer&)>;
    // Without a reset, the provider is invalidated (a state cell returns to its first value).
    explicit UserChoice(const ProviderBase& provider, Reset reset = {});
};

// The names of every registered provider (those of a library registered once it is loaded).
QStringList userChoiceNames();

// Resets every registered provider the container has created; the others hold nothing yet.
void resetUserChoices(ProviderContainer& container);

// Watches the session's owner (user and store) and resets the choices when it changes. Created by
// the root view and by the providers that hold choices, so every container that has choices has it.
class UserChoicesGuard {
public:
    explicit UserChoicesGuard(ProviderContainer& container);
    ~UserChoicesGuard();

private:
    void onSessionChanged();

    ProviderContainer& m_container;
    std::optional<std::pair<qint64, std::optional<qint64>>> m_owner;
    std::unique_ptr<QObject> m_context;
};

extern const Provider<std::shared_ptr<UserChoicesGuard>> userChoicesProvider;
