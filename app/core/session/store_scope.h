#pragma once

// The store whose local rows a read returns: the one the session works in. The local database
// keeps what every store signed in on this till left (a catalogue, promotions, categories, unsent
// writes); while a store is signed in, a read returns that store's rows only. With no store signed
// in (signed out, or an account of no store) no screen of a store is open, and reads are not limited.

#include <functional>
#include <optional>

#include "core/providers/provider_container.h"

// Unset (a repository made without a session, as in a test of the repository alone): no store
// condition at all.
using StoreScope = std::function<std::optional<qint64>()>;

// The signed-in store, read afresh at every call; none once the container is gone.
StoreScope sessionStoreScope(ProviderContainer& container);

// The store a read is limited to: none when unscoped or when no store is signed in.
std::optional<qint64> scopedStore(const StoreScope& scope);
