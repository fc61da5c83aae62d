/*
 * Tests the flags one after another, so a disabled store, for example, hides the login even
 * without a token.
 */
#include "features/auth/presentation/app_gate.h"

AppGate chooseAppGate(bool cfdMode, bool storeDisabled, bool offlineLimitExceeded, bool hasToken)
{
    if (cfdMode)
        return AppGate::Cfd;
    if (storeDisabled)
        return AppGate::StoreDisabled;
    if (offlineLimitExceeded)
        return AppGate::ForceSync;
    return hasToken ? AppGate::Dashboard : AppGate::Login;
}
