#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

class ProviderContainer;

namespace quorvel {

// Whole arguments only: "--cfd" or "-c" anywhere in the list.
bool isCfdModeArgument(const QStringList& arguments);

// Runs start-up in order and shows the root view; the container lives until the process ends.
QCoro::Task<> startApp(QStringList arguments);

// The one container of the running app (null before start-up created it).
ProviderContainer* appContainer();

} // namespace quorvel
