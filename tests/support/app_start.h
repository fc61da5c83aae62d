#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "core/providers/provider_container.h"
#include "support/stand_in_server.h"

class SecureStorage;

// The app's HTTP client aimed at `base` (a stand-in's API address), with the app's own
// authorisation interceptor, as the program builds it.
Override apiClientAt(const QString& base);

// Starts the app as the program does, against `server` (also named in QUORVEL_API_BASE_URL), with
// secrets (in `storage`, or a fresh in-memory store) and preferences kept in memory.
// quorvel::shutdownApp() ends it.
void startAppAgainst(const StandInServer& server, const QStringList& arguments = {},
                     std::shared_ptr<SecureStorage> storage = nullptr);

// The app started against a stand-in of its own, shut down with this object.
class StartedApp {
public:
    ~StartedApp();
    // Starts the stand-in, then the app; false when the stand-in cannot listen.
    bool start(const QStringList& arguments = {});
    StandInServer& server() { return m_server; }

private:
    StandInServer m_server;
    bool m_started = false;
};
