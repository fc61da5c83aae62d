#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "features/auth/models/user.h"

class AuthRepository;

// The session: tokens, the signed-in user and the two gate flags (never persisted).
extern const StateProvider<std::optional<QString>> authTokenProvider;
extern const StateProvider<std::optional<QString>> refreshTokenProvider;
extern const StateProvider<std::optional<User>> currentUserProvider;
extern const StateProvider<bool> isStoreDisabledProvider;
extern const StateProvider<bool> isOfflineLimitExceededProvider;
// Customer-display mode; start-up overrides it once from the command line.
extern const StateProvider<bool> isCfdModeProvider;

extern const Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider;
