#pragma once

#include <QRect>
#include <QSize>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <vector>

#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"

class MyApp;

namespace quorvel {

// Whole arguments only: "--cfd" or "-c" anywhere in the list.
bool isCfdModeArgument(const QStringList& arguments);

// Runs start-up in order and shows the root view; the container lives until the process ends.
// Tests pass overrides for the platform pieces (key store, preferences).
QCoro::Task<> startApp(QStringList arguments, std::vector<Override> overrides = {});

// The main window's first size: 1280 x 720, cut to the screen's free area (a 1024 x 768 till
// gets the narrow layout rather than a pay button off screen).
QSize initialWindowSize(const QRect& available);

// The root view once start-up has shown it.
MyApp* rootView();

// Tears the root view and the container down (tests run start-up more than once).
void shutdownApp();

} // namespace quorvel
