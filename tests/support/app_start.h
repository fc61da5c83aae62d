#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "core/providers/provider_container.h"

class SecureStorage;
class StandInServer;

// The app's HTTP client aimed at `base` (a stand-in's API address), with the app's own
// authorisation interceptor, as the program builds it.
Override apiClientAt(const QString& base);

// Starts the app as the program does, against `server`, with secrets (in `storage`, or a fresh
// in-memory store) and preferences kept in memory. quorvel::shutdownApp() ends it.
void startAppAgainst(const StandInServer& server, const QStringList& arguments = {},
                     std::shared_ptr<SecureStorage> storage = nullptr);
