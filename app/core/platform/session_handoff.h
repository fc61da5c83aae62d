#pragma once

// The till hands its access token to the customer display started beside it ("--cfd") where no
// OS key store answers: over a local socket in the user's private runtime folder, never through a
// file. The socket file is the user's alone (0600) and each side checks that the other runs under
// the same user before a word is said, so another account on the machine cannot ask or answer.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "core/utils/result.h"

class QSocketNotifier;

namespace session_handoff {

// Whether this system has the handoff (Linux: it rests on SO_PEERCRED). Elsewhere the display
// needs the OS key store.
bool isAvailable();
// Why a display cannot be handed the session here, in the user's words: no safe folder for the
// socket on Linux, the key store to use elsewhere.
QString unavailableReason();

// The socket of the till whose local data lives in `documentsDir` (one per till on the machine);
// empty where there is no handoff or no private folder for it.
QString socketPath(const QString& documentsDir);

// The till's side: answers each display that asks with the token of the moment, or says that no
// one is signed in. Stops (and removes its socket) when destroyed.
class Server : public QObject {
    Q_OBJECT
public:
    using TokenSource = std::function<std::optional<QString>()>;
    Server(QString path, TokenSource token, QObject* parent = nullptr);
    ~Server() override;

    // Starts listening; the reason when it cannot.
    VoidResult listen();
    const QString& path() const { return m_path; }

private:
    void answerOne();

    QString m_path;
    TokenSource m_token;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

// The display's side: asks the till once, blocking for at most `timeoutMs` (run it off the UI
// thread). The token, or why there is none, in the user's words (unavailableReason() for an
// empty path).
Result<QString> ask(const QString& path, int timeoutMs = 2000);

} // namespace session_handoff
