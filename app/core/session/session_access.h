#pragma once

#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"

class QObject;

// What the core's network pieces (the request interceptor, the live socket) need of the signed-in
// session, as plain values. The auth feature implements it; the composition root names that
// implementation before any container is built, so the core never includes a feature.
class SessionAccess {
public:
    virtual ~SessionAccess();

    // The bearer token of the session (none when signed out).
    virtual std::optional<QString> accessToken() const = 0;
    // Signed out by a log-out (a user's, or a refused renewal's) and not signed in since: what a
    // screen of the ended session still asks for must not go out. False before any session.
    virtual bool sessionEnded() const = 0;
    virtual bool hasRefreshToken() const = 0;
    // Renews the session with its refresh token; the new access token.
    virtual QCoro::Task<Result<QString>> refreshAccessToken() = 0;
    // Ends the session as a log-out does.
    virtual QCoro::Task<> signOut() = 0;
    // The signed-in user's branch (none when signed out or the user has no branch).
    virtual std::optional<qint64> currentBranchId() const = 0;
    // The signed-in user and the store the session works in (none when signed out, or while the
    // profile is not known, or for an account without a store). A log-out clears the profile
    // after the tokens, in the same step.
    virtual std::optional<qint64> currentUserId() const = 0;
    virtual std::optional<qint64> currentStoreId() const = 0;
    // The server refused a request because the store is deactivated: raise the app's gate.
    virtual void markStoreInactive() = 0;
    // Calls fn whenever the token or the signed-in user changes, until context is destroyed.
    virtual void listen(QObject* context, std::function<void()> fn) = 0;
};

using SessionAccessFactory = std::function<std::shared_ptr<SessionAccess>(Ref&)>;

// Names the implementation every container made afterwards reads through sessionAccessProvider.
// Until one is named, the session reads as signed out.
void setSessionAccessFactory(SessionAccessFactory factory);

extern const Provider<std::shared_ptr<SessionAccess>> sessionAccessProvider;
