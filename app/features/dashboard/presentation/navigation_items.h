#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "core/providers/provider_container.h"
#include "core/widgets/app_icons.h"

class User;

// The main screen's destinations, in the order they can appear.
enum class Destination { Admin, Dashboard, Accounting, Reports, Pos, Cart, Kitchen, Settings };

// One destination of the main screen, made afresh on every rebuild.
struct NavigationItem {
    AppIcon icon = AppIcon::Settings;
    QString label;
    Destination destination = Destination::Settings;
    bool needsShift = false;
    const Provider<int>* badgeProvider = nullptr;
};

// The destinations of a user's role for the window's width class; empty without a user.
QList<NavigationItem> getNavigationItems(const std::optional<User>& user, bool isDesktop);

// Whether cashier shifts are on: the store's switch in a food court, else the user's branch's;
// off when either is missing.
bool shiftSwitchOn(const User& user);
