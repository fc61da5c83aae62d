/*
 * Passes a token between two processes of the same user over a Unix socket. Both sides get the
 * path from socketPath() with the same data folder. Server::listen() binds the socket and has a
 * notifier call answerOne() from the event loop, which sends one JSON object per connection and
 * closes it. ask() connects, reads up to that close and turns the object into a token or an error
 * text. Outside Linux the path is empty, and listen() and ask() return the reason instead.
 */
#include "core/platform/session_handoff.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace session_handoff {

namespace {

#ifdef Q_OS_LINUX
const QString kNoTill = QStringLiteral("aplikasi kasir di komputer ini belum berjalan");

bool fillAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty())
        return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // Equal length is refused too, since the terminating zero needs a byte: with the 108 bytes of
    // sun_path on Linux, the longest path has 107.
    if (bytes.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

// The other end runs under this user.
bool peerIsThisUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel supplies these credentials, not the peer. A failed query counts as another user.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}
#endif

} // namespace

// Tells the platform apart, not the state of the machine: socketPath() can still be empty where
// this is true.
bool isAvailable()
{
#ifdef Q_OS_LINUX
    return true;
#else
    return false;
#endif
}

QString unavailableReason()
{
#ifdef Q_OS_LINUX
    return QStringLiteral("tidak ada folder pribadi untuk menerima sesi dari aplikasi kasir (atur XDG_RUNTIME_DIR)");
#elif defined(Q_OS_WIN)
    return QStringLiteral("sesi dibaca dari Windows Credential Manager, dan di sana belum ada sesi; "
                          "masuk di aplikasi kasir, lalu buka tampilan ini lagi");
#else
    return QStringLiteral("sesi dibaca dari penyimpanan kunci sistem, dan di sana belum ada sesi; "
                          "masuk di aplikasi kasir, lalu buka tampilan ini lagi");
#endif
}

QString socketPath(const QString& documentsDir)
{
#ifndef Q_OS_LINUX
    Q_UNUSED(documentsDir);
    return QString();
#else
    // The runtime folder (XDG_RUNTIME_DIR) is the user's alone; the name tells tills apart by
    // their data folder and stays short enough for a socket address.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty()) {
        // No runtime folder: one of the user's own in the temporary folder, closed to others.
        folder = QDir::tempPath() + QStringLiteral("/quorvel-%1").arg(geteuid());
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
        // The result of mkdir() is not looked at, since the folder may exist already; this check
        // decides. lstat() does not follow a link, so a link to a folder is refused, as is any
        // access for others: 0755 & 077 is 055, 0700 & 077 is 0.
        struct stat made {};
        if (::lstat(QFile::encodeName(folder).constData(), &made) != 0 || !S_ISDIR(made.st_mode)
            || made.st_uid != geteuid() || (made.st_mode & 077) != 0)
            return QString();  // someone else's folder: no handoff rather than an open one
    }
    // Both processes must name the folder alike: absolutePath() resolves "." and ".." but keeps
    // symbolic links, so a linked path gives another id. Under /run/user/1000 the socket path has
    // 14 + 17 + 16 = 47 characters.
    const QByteArray id =
        QCryptographicHash::hash(QDir(documentsDir).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/quorvel-session-") + QString::fromLatin1(id);
#endif
}

Server::Server(QString path, TokenSource token, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_token(std::move(token))
{
}

Server::~Server()
{
#ifdef Q_OS_LINUX
    // Set at the end of a successful listen(), so a server that never listened leaves whatever
    // stands at the path alone.
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(QFile::encodeName(m_path).constData());
    }
#endif
}

VoidResult Server::listen()
{
#ifdef Q_OS_LINUX
    if (m_path.isEmpty())
        return Err(QStringLiteral("no private folder for its socket (XDG_RUNTIME_DIR)"));
    sockaddr_un address;
    if (!fillAddress(m_path, address))
        return Err(QStringLiteral("the socket path is too long: ") + m_path);
    // A socket left by a till that ended without cleaning up; anything else of that name stays.
    struct stat existing {};
    if (::lstat(address.sun_path, &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode) || existing.st_uid != geteuid())
            return Err(QStringLiteral("%1 exists and is not this user's socket").arg(m_path));
        ::unlink(address.sun_path);
    }
    // Non-blocking, so that accept4() in answerOne() returns at once instead of stalling the event
    // loop when no connection waits.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Err(QString::fromLocal8Bit(std::strerror(errno)));
    // Created as the user's alone before anyone can connect.
    const mode_t previous = ::umask(0177);
    // With the mask 0177 the socket file gets 0777 & ~0177 = 0600. The mask holds for the whole
    // process, so it is put back straight after.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int bindError = errno;
    ::umask(previous);
    if (!bound || ::listen(fd, 4) != 0) {
        // A bind error comes from the copy saved before the later calls, a listen error from errno
        // itself; both are read before close(), which may change errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(bound ? errno : bindError));
        ::close(fd);
        return Err(reason);
    }
    m_fd = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { answerOne(); });
    return {};
#else
    return Err(unavailableReason());
#endif
}

void Server::answerOne()
{
#ifdef Q_OS_LINUX
    const int peer = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        return;
    if (peerIsThisUser(peer)) {
        // Asked anew for each connection, so the answer carries the token of now and not that of
        // listen().
        const std::optional<QString> token = m_token ? m_token() : std::nullopt;
        const QJsonObject answer = token && !token->isEmpty()
                                       ? QJsonObject{{QStringLiteral("token"), *token}}
                                       : QJsonObject{{QStringLiteral("error"), QStringLiteral("belum ada kasir yang masuk di aplikasi kasir")}};
        const QByteArray bytes = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // A client that hung up gives an error here; without MSG_NOSIGNAL it would raise
            // SIGPIPE, which ends the process by default. send() may take a part, hence the loop.
            const ssize_t n = ::send(peer, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
    }
    ::close(peer);
#endif
}

Result<QString> ask(const QString& path, int timeoutMs)
{
    if (path.isEmpty())
        return Err(unavailableReason());
#ifdef Q_OS_LINUX
    sockaddr_un address;
    // listen() refuses the same paths, so no server can be waiting behind one.
    if (!fillAddress(path, address))
        return Err(kNoTill);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Err(QString::fromLocal8Bit(std::strerror(errno)));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return Err(kNoTill);
    }
    if (!peerIsThisUser(fd)) {
        ::close(fd);
        return Err(QStringLiteral("aplikasi kasir berjalan di bawah pengguna lain"));
    }
    QByteArray bytes;
    char buffer[1024];
    pollfd wait{fd, POLLIN, 0};
    // The server's close ends the answer: recv() then returns 0. The size is tested before each
    // read of up to 1024 bytes, so at most 65535 + 1024 = 66559 bytes are kept.
    while (bytes.size() < 65536 && ::poll(&wait, 1, timeoutMs) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    // Cut-off or foreign data parses to an empty object; token and error are then both empty and
    // the general "no answer" text is returned.
    const QJsonObject answer = QJsonDocument::fromJson(bytes).object();
    const QString token = answer.value(QStringLiteral("token")).toString();
    if (!token.isEmpty())
        return token;
    const QString error = answer.value(QStringLiteral("error")).toString();
    return Err(error.isEmpty() ? QStringLiteral("aplikasi kasir tidak menjawab") : error);
#else
    Q_UNUSED(timeoutMs);
    return Err(unavailableReason());
#endif
}

} // namespace session_handoff
