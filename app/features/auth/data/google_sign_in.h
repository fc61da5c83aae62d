#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"

// One Google account chosen by the user.
struct GoogleAccount {
    QString email;
    std::optional<QString> idToken;  // none when the account's authentication has no ID token
};

// The platform's Google account sign-in. The desktop build registers none: its sign-in fails
// with the text of the missing facility. Tests substitute a scripted one.
class GoogleSignIn {
public:
    virtual ~GoogleSignIn() = default;
    // Interactive sign-in with the given scopes; nothing when the user chose no account.
    virtual QCoro::Task<Result<std::optional<GoogleAccount>>> signIn(QStringList scopes) = 0;
};

// What this build has: no facility at all.
class UnavailableGoogleSignIn final : public GoogleSignIn {
public:
    QCoro::Task<Result<std::optional<GoogleAccount>>> signIn(QStringList scopes) override;
    static QString unavailableText();
};

extern const Provider<std::shared_ptr<GoogleSignIn>> googleSignInProvider;
