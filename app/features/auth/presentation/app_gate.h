#pragma once

// The root's gate table: which home the app shows, the first matching row wins. The root view and
// the sign-in screens both route by it.
enum class AppGate { Cfd, StoreDisabled, ForceSync, Login, Dashboard };

AppGate chooseAppGate(bool cfdMode, bool storeDisabled, bool offlineLimitExceeded, bool hasToken);
