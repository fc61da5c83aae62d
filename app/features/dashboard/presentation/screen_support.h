#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

#include "core/providers/provider_container.h"

// The update check as the main screen and the settings hub run it; tests replace it.
using AppUpdateCheck = std::function<void(QWidget* context, bool manual)>;
extern const Provider<AppUpdateCheck> appUpdateCheckProvider;

// Awaits the log-out; then, if `from` is still shown, pushes the login screen and removes every
// route below it.
QCoro::Task<> logoutToLoginScreen(ProviderContainer& container, QPointer<QWidget> from);
