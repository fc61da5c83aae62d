#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"

class HttpClient;
class QUrl;
class QWidget;

// Asks the back office for the newest Windows version and offers it when it is newer than the
// running one. Never fails towards the caller: every failure only goes to the debug log.
class UpdateChecker {
public:
    // `versionAddress` empty: the API base URL followed by "/version". `client` null: a plain
    // client of its own (no base address, no token, no interceptors).
    explicit UpdateChecker(QString versionAddress = {}, std::shared_ptr<HttpClient> client = {});
    ~UpdateChecker();

    // The whole check; the dialog opens over `context` only while that screen still exists.
    QCoro::Task<> checkForUpdate(QWidget* context);

    // Dotted numbers with an optional "+build"; an unreadable part is an error.
    static Result<bool> _isNewerVersion(const QString& current, const QString& latest);

    // Resolves when the offer is closed; true when the user chose to update.
    static QCoro::Task<bool> _showUpdateDialog(QWidget* context, QString version, QString url,
                                               std::optional<QString> notes);
    // Opens the download address with the system's handler; only https addresses are opened.
    static bool _launchUrl(const QString& url);
    // Whether an address named by the version answer may be opened at all.
    static bool isAcceptableDownloadUrl(const QUrl& url);

    // The running app's version and build, e.g. "1.4.1+11".
    static QString runningVersion();
    QString currentVersion() const;
    // Replaces the running version (tests).
    void setCurrentVersion(QString version) { m_currentVersion = std::move(version); }
    const QString& versionAddress() const { return m_versionAddress; }

private:
    QString m_versionAddress;
    std::shared_ptr<HttpClient> m_client;
    std::optional<QString> m_currentVersion;
};

// The app's one update checker, created on first use.
extern const Provider<std::shared_ptr<UpdateChecker>> updateCheckerProvider;

// The update check as screens start it.
class UpdateService {
public:
    // Runs the check; `manual` is true when the user asked for it (the settings hub, which shows
    // its own "checking" message first). `context` is the screen that shows the dialog; nothing
    // is shown once it is gone.
    static QCoro::Task<> checkForUpdate(QWidget* context, bool manual = false);
};
