#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"

// The one question before a user signs out on purpose, whichever control asks for it (the
// settings hub, the main screen's session view, the gate screens): "Are you sure you want to
// logout?", with the number of sales this user made offline that are not uploaded yet (they go up
// only under this user's own session) and "Tunggu Terkirim", which runs one synchronisation and
// goes on with the log-out once none is left. True when the user chose to log out (at once when
// nobody is signed in); the caller then signs out.
QCoro::Task<bool> askToSignOut(ProviderContainer& container, QWidget* parent);
