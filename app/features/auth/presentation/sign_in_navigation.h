#pragma once

class ProviderContainer;
class QWidget;

// After a sign-in on `page` (still on its navigator): replaces every page with what the root's
// gate table names now: the main screen, or the deactivated-store or forced-sync screen when
// that gate is still up (the signed-in user can clear it from there).
void showHomeAfterSignIn(ProviderContainer& container, QWidget* page);
