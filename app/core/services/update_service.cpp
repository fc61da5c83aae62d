/*
 * Asks the version address for the latest release and, when it is newer than the running build,
 * offers the download in a dialog. UpdateService::checkForUpdate() takes the checker from the
 * app's container; UpdateChecker::checkForUpdate() then fetches the answer, compares versions,
 * checks the remaining fields and only then opens the dialog, whose acceptance hands the address
 * to the system's URL handler. A check that fails ends quietly: at most a debug line is written
 * and the user sees nothing. The window it began in can close during the request, so a QPointer
 * holds it.
 */
#include "core/services/update_service.h"

#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "config/env.h"
#include "core/network/http_client.h"
#include "core/providers/app_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/dialogs.h"

Q_LOGGING_CATEGORY(lcUpdate, "quorvel.update")

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "1.0.0"
#endif
#ifndef QUORVEL_BUILD_NUMBER
#define QUORVEL_BUILD_NUMBER "1"
#endif

namespace {

void logFailure(const QString& failure)
{
    qCDebug(lcUpdate).noquote() << QStringLiteral("Error checking for updates: ") + failure;
}

// Splits a version at the dots and at the plus sign before the build number: "1.4.0+12" gives 1,
// 4, 0, 12. Each part has to be a whole decimal number, so an empty text, a leading "v" or a
// suffix such as "-beta" is an error rather than a zero.
Result<QList<qint64>> versionParts(QString version)
{
    version.replace(QLatin1Char('+'), QLatin1Char('.'));
    QList<qint64> parts;
    for (const QString& part : version.split(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 value = part.toLongLong(&ok, 10);
        if (!ok)
            return Err(QStringLiteral("FormatException: invalid version part \"%1\"").arg(part));
        parts.append(value);
    }
    return parts;
}

// Draws the rocket on a 64 by 64 grid scaled by s, so the coordinates hold for any size: at 32
// pixels s is 0.5 and the nose at (32, 10) lands on (16, 5).
QPixmap rocketIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor brand = QColor::fromRgba(AppColors::primary);
    p.setPen(Qt::NoPen);
    p.setBrush(brand.lighter(185));
    p.drawEllipse(QRectF(0, 0, size, size));
    const double s = size / 64.0;
    QPainterPath body;
    body.moveTo(32 * s, 10 * s);
    body.cubicTo(42 * s, 18 * s, 42 * s, 34 * s, 38 * s, 44 * s);
    body.lineTo(26 * s, 44 * s);
    body.cubicTo(22 * s, 34 * s, 22 * s, 18 * s, 32 * s, 10 * s);
    QPainterPath fins;
    fins.moveTo(26 * s, 34 * s);
    fins.lineTo(19 * s, 46 * s);
    fins.lineTo(27 * s, 44 * s);
    fins.moveTo(38 * s, 34 * s);
    fins.lineTo(45 * s, 46 * s);
    fins.lineTo(37 * s, 44 * s);
    // The fins go first so that the body, drawn later, covers their inner edges.
    p.setBrush(QColor::fromRgba(AppColors::secondary));
    p.drawPath(fins);
    p.drawEllipse(QRectF(28.5 * s, 45 * s, 7 * s, 9 * s));
    p.setBrush(brand);
    p.drawPath(body);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(29 * s, 22 * s, 6 * s, 6 * s));
    return pixmap;
}

// The offer: fixed English texts in both languages; "Later" is always there.
QDialog* buildUpdateDialog(QWidget* parent, const QString& version, const std::optional<QString>& notes)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("updateDialog"));
    dialog->setWindowTitle(QStringLiteral("New Update Available!"));
    dialog->setMinimumWidth(340);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);

    auto* icon = new QLabel(dialog);
    icon->setPixmap(rocketIcon(64));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(QStringLiteral("Rocket"));
    layout->addWidget(icon);

    auto* title = new QLabel(QStringLiteral("New Update Available!"), dialog);
    title->setObjectName(QStringLiteral("updateTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    layout->addWidget(title);

    auto* pill = new QLabel(QStringLiteral("v") + version, dialog);
    pill->setObjectName(QStringLiteral("updateVersion"));
    // The version and the notes come from the server, so both are shown as plain text; left to
    // detect the format, a label could render markup in them.
    pill->setTextFormat(Qt::PlainText);
    pill->setAlignment(Qt::AlignCenter);
    pill->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 12px; padding: 4px 12px;"
                                       " font-weight: 600;")
                            .arg(QColor::fromRgba(AppColors::primary).lighter(185).name(),
                                 QColor::fromRgba(AppColors::primaryDark).name()));
    auto* pillRow = new QHBoxLayout;
    pillRow->addStretch();
    pillRow->addWidget(pill);
    pillRow->addStretch();
    layout->addLayout(pillRow);

    if (notes && !notes->isEmpty()) {
        auto* whatsNew = new QLabel(QStringLiteral("What's New:"), dialog);
        whatsNew->setObjectName(QStringLiteral("updateNotesTitle"));
        whatsNew->setStyleSheet(QStringLiteral("font-weight: 600;"));
        // Long notes scroll inside the dialog; the buttons stay on screen.
        auto* scroll = new QScrollArea(dialog);
        scroll->setObjectName(QStringLiteral("updateNotesScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* body = new QLabel(*notes, scroll);
        body->setObjectName(QStringLiteral("updateNotes"));
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        body->setFocusPolicy(Qt::StrongFocus);
        body->setAccessibleName(QStringLiteral("What's New:"));
        scroll->setWidget(body);
        layout->addWidget(whatsNew);
        // The stretch gives the notes the spare height; when the dialog is capped below, they are
        // what shrinks.
        layout->addWidget(scroll, 1);
    }

    auto* buttons = new QHBoxLayout;
    auto* later = new QPushButton(QStringLiteral("Later"), dialog);
    later->setObjectName(QStringLiteral("updateLaterButton"));
    auto* now = new QPushButton(QStringLiteral("Update Now"), dialog);
    now->setObjectName(QStringLiteral("updateNowButton"));
    now->setDefault(true);
    now->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                      " border-radius: 6px; padding: 8px 16px; font-weight: 600; }")
                           .arg(QColor::fromRgba(AppColors::primary).name()));
    buttons->addWidget(later, 1);
    buttons->addWidget(now, 1);
    layout->addLayout(buttons);
    // Side by side at one height, whatever each one's style.
    later->ensurePolished();
    now->ensurePolished();
    // Measured after polishing, since only then does the size hint include the style sheet's
    // padding.
    const int buttonHeight = qMax(later->sizeHint().height(), now->sizeHint().height());
    later->setFixedHeight(buttonHeight);
    now->setFixedHeight(buttonHeight);
    // At most nine tenths of the screen (and of the window it opens over): the notes scroll.
    int limit = QWIDGETSIZE_MAX;
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        limit = screen->availableGeometry().height();
    if (parent && parent->window()->isVisible())
        limit = qMin(limit, parent->window()->height());
    // A 700 pixel window on a 1000 pixel screen gives 700 * 9 / 10 = 630. The layout's minimum
    // wins when it is larger, so a low window cannot squeeze the buttons out of the dialog.
    dialog->setMaximumHeight(qMax(limit * 9 / 10, layout->minimumSize().height()));
    // Escape counts as Later too: both end in Rejected, which _showUpdateDialog() takes as a no.
    QObject::connect(later, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(now, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

} // namespace

const Provider<std::shared_ptr<UpdateChecker>> updateCheckerProvider(
    QStringLiteral("updateCheckerProvider"), [](Ref&) { return std::make_shared<UpdateChecker>(); });

// An empty address means the /version path under the configured API base URL; a null client means
// a new one with default options.
UpdateChecker::UpdateChecker(QString versionAddress, std::shared_ptr<HttpClient> client)
    : m_versionAddress(versionAddress.isEmpty() ? Env::instance().apiBaseUrl() + QStringLiteral("/version")
                                                : std::move(versionAddress)),
      m_client(client ? std::move(client) : std::make_shared<HttpClient>(HttpClientOptions{}))
{
}

UpdateChecker::~UpdateChecker() = default;

// Joined with a plus sign, so the build number becomes the last part that _isNewerVersion()
// compares; without build settings the result is "1.0.0+1".
QString UpdateChecker::runningVersion()
{
    return QStringLiteral(QUORVEL_VERSION) + QLatin1Char('+') + QStringLiteral(QUORVEL_BUILD_NUMBER);
}

QString UpdateChecker::currentVersion() const
{
    return m_currentVersion.value_or(runningVersion());
}

Result<bool> UpdateChecker::_isNewerVersion(const QString& current, const QString& latest)
{
    const auto currentParts = versionParts(current);
    if (!currentParts)
        return Err(currentParts.error());
    const auto latestParts = versionParts(latest);
    if (!latestParts)
        return Err(latestParts.error());
    for (qsizetype i = 0; i < latestParts->size(); ++i) {
        const qint64 mine = i < currentParts->size() ? currentParts->at(i) : 0;
        const qint64 theirs = latestParts->at(i);
        if (mine < theirs)
            return true;
        if (mine > theirs)
            return false;
    }
    return false;
}

bool UpdateChecker::isAcceptableDownloadUrl(const QUrl& url)
{
    // The answer is unauthenticated: never hand a file, script or plain-http address to the system.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool UpdateChecker::_launchUrl(const QString& url)
{
    // Strict parsing turns a malformed address into an invalid URL instead of repairing it, so the
    // check judges the text as it was sent.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!isAcceptableDownloadUrl(parsed)) {
        qCDebug(lcUpdate).noquote() << QStringLiteral("Ignoring an update address that is not https: ") + url;
        return false;
    }
    return QDesktopServices::openUrl(parsed);
}

// Takes its texts by value, so the coroutine owns them while the dialog is up. True tells that the
// offer was accepted, not that a browser opened.
QCoro::Task<bool> UpdateChecker::_showUpdateDialog(QWidget* context, QString version, QString url,
                                                   std::optional<QString> notes)
{
    QDialog* dialog = buildUpdateDialog(context, version, notes);
    const int code = co_await showDialog(dialog);
    if (code != QDialog::Accepted)
        co_return false;
    _launchUrl(url);
    co_return true;
}

QCoro::Task<> UpdateChecker::checkForUpdate(QWidget* context)
{
    QPointer<QWidget> screen(context);
    const QString current = currentVersion();
    QUrlQuery query;
    query.addQueryItem(QString::fromLatin1("platform"), QString::fromLatin1("windows"));
    const QString address = m_versionAddress;
    const HttpResult answer = co_await m_client->get(address, query);
    if (!answer) {
        logFailure(answer.error().toString());
        co_return;
    }
    if (answer->statusCode != 200)
        co_return;
    // toObject() gives an empty object for any other kind of data, so the lookups do no harm and
    // the check below turns such an answer away.
    const QJsonObject body = answer->data.toObject();
    const QJsonValue version = body.value(QString::fromLatin1("version"));
    const QJsonValue url = body.value(QString::fromLatin1("url"));
    if (!answer->data.isObject() || !version.isString() || !url.isString()) {
        logFailure(QString::fromLatin1("the answer lacks a text \"version\" or \"url\""));
        co_return;
    }
    const Result<bool> newer = _isNewerVersion(current, version.toString());
    if (!newer) {
        logFailure(newer.error());
        co_return;
    }
    // A null screen means that the window went away during the request, or that none was given;
    // the offer then has nowhere to appear.
    if (!*newer || !screen)
        co_return;
    const QJsonValue notesValue = body.value(QString::fromLatin1("notes"));
    std::optional<QString> notes;
    // Notes may be missing or null; any other kind of value marks a malformed answer and drops the
    // whole offer.
    if (notesValue.isString()) {
        notes = notesValue.toString();
    } else if (!notesValue.isNull() && !notesValue.isUndefined()) {
        logFailure(QString::fromLatin1("\"notes\" is neither a text nor null"));
        co_return;
    }
    // Parsed as strictly as in _launchUrl(), so an address accepted here is accepted there too.
    if (!isAcceptableDownloadUrl(QUrl(url.toString(), QUrl::StrictMode))) {
        // An offer whose only action would be refused is not made at all.
        logFailure(QString::fromLatin1("the download address is not an https URL: ") + url.toString());
        co_return;
    }
    co_await _showUpdateDialog(screen, version.toString(), url.toString(), notes);
}

QCoro::Task<> UpdateService::checkForUpdate(QWidget* context, bool manual)
{
    QPointer<QWidget> screen(context);
    ProviderContainer* container = quorvel::appContainer();
    if (!container) {
        // Only the started app checks: screens built outside it (tests, tools) never call out.
        qCDebug(lcUpdate) << "Update check skipped: the app has not been started";
        co_return;
    }
    // The shared pointer keeps the checker alive through the wait, even if the container lets go
    // of it.
    const std::shared_ptr<UpdateChecker> checker = container->read(updateCheckerProvider);
    if (manual)
        qCDebug(lcUpdate) << "Update check asked for by the user";
    co_await checker->checkForUpdate(screen);
}
