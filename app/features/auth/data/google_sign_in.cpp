/*
 * Supplies the default sign-in provider, whose object refuses every request: signIn ignores the
 * scopes and ends with a localized error text, never with an empty account, which would mean that
 * the user chose none.
 */
#include "features/auth/data/google_sign_in.h"

#include "l10n/app_localizations.h"

namespace {

const L10nTable googleTexts({
    {"authGoogleUnavailable", "Google Sign-In is not available on this device",
     "Masuk dengan Google tidak tersedia di perangkat ini"},
});

} // namespace

const Provider<std::shared_ptr<GoogleSignIn>> googleSignInProvider(
    "googleSignInProvider", [](Ref&) -> std::shared_ptr<GoogleSignIn> { return std::make_shared<UnavailableGoogleSignIn>(); });

QString UnavailableGoogleSignIn::unavailableText()
{
    return AppLocalizations::forMessages().text("authGoogleUnavailable");
}

QCoro::Task<Result<std::optional<GoogleAccount>>> UnavailableGoogleSignIn::signIn(QStringList scopes)
{
    (void)scopes;
    co_return Err(unavailableText());
}
