/*
 * Picks the view that shows the support chat, the address it loads and what becomes of each
 * navigation. The factory prefers an embedded engine view and falls back to a panel that hands the
 * address to the system browser. That panel emits the same kind of load signals as it goes, so a
 * screen can follow either view through the ChatWebView interface. The https test here is shared
 * by the navigation decision and by the browser hand-off.
 */
#include "features/support/presentation/chat_web_view.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "config/env.h"
#include "core/network/request_log.h"
#include "core/platform/preferences.h"
#include "core/theme/app_theme.h"
#include "core/widgets/snack_bar.h"
#include "l10n/app_localizations.h"
#include "features/support/presentation/web_view_module.h"

Q_LOGGING_CATEGORY(lcSupport, "quorvel.support")

namespace {

const L10nTable chatViewTexts({
    {"support_browser_note", "The support chat opens in your web browser.", "Obrolan dukungan terbuka di browser web Anda."},
    {"support_browser_again", "Open chat again", "Buka obrolan lagi"},
    {"support_browser_opened", "Support chat opened in your browser", "Obrolan dukungan dibuka di browser"},
    {"support_browser_failed", "Could not open the support chat in a browser", "Tidak dapat membuka obrolan dukungan di browser"},
});

QString chatViewText(const char* key)
{
    return AppLocalizations::current().text(key);
}

} // namespace

const Provider<ChatWebViewFactory> chatWebViewFactoryProvider(
    QStringLiteral("chatWebViewFactoryProvider"),
    [](Ref&) -> ChatWebViewFactory {
        return [](QWidget* parent) -> ChatWebView* {
            // A null result means no engine view could be made, and the browser panel takes its
            // place, so callers get a view either way.
            if (ChatWebView* engine = webview::createEngineView(parent))
                return engine;
            return new ExternalBrowserChatView(parent);
        };
    });

bool isSecureWebUrl(const QUrl& url)
{
    // QUrl lower-cases the scheme while parsing, so "HTTPS" matches too. The host check rejects
    // addresses that parse but name no server.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

WebNavigation webNavigationDecision(const QUrl& target, const QUrl& loaded, bool mainFrame)
{
    // Frames inside a page follow the engine's own mixed-content rules.
    if (!mainFrame)
        return WebNavigation::Allow;
    // Comparing without fragments lets a page that isn't https still jump within itself: from
    // /support/chat to /support/chat#end is allowed, while another path on that http host falls
    // through to the browser offer.
    if (isSecureWebUrl(target) || (target.isValid() && target.adjusted(QUrl::RemoveFragment) == loaded.adjusted(QUrl::RemoveFragment)))
        return WebNavigation::Allow;
    if (target.isValid() && !target.host().isEmpty()
        && (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https")))
        return WebNavigation::OfferInBrowser;
    // Invalid addresses and those without a host, such as mailto: links, end up here.
    return WebNavigation::Refuse;
}

QUrl supportChatUrl(const Preferences* preferences)
{
    // The first non-empty source wins: the stored preference, then the environment variable, then
    // the configured web base. Trimming makes a value of blanks count as unset.
    QString address = preferences ? preferences->string(QStringLiteral("support_chat_url")).trimmed() : QString();
    if (address.isEmpty())
        address = qEnvironmentVariable("QUORVEL_SUPPORT_CHAT_URL").trimmed();
    if (address.isEmpty()) {
        QString web = Env::instance().webBaseUrl();
        // Strips every trailing slash, so a base ending in "//" still yields a single slash before
        // "support/chat".
        while (web.endsWith(QLatin1Char('/')))
            web.chop(1);
        address = web + QStringLiteral("/support/chat");
    }
    return QUrl(address);
}

ExternalBrowserChatView::ExternalBrowserChatView(QWidget* parent) : ChatWebView(parent)
{
    m_widget = new QWidget(parent);
    m_widget->setObjectName(QStringLiteral("externalChatPanel"));
    auto* layout = new QVBoxLayout(m_widget);
    layout->addStretch();
    auto* note = new QLabel(chatViewText("support_browser_note"), m_widget);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(QColor::fromRgba(AppColors::textSecondary).name()));
    auto* again = new QPushButton(chatViewText("support_browser_again"), m_widget);
    again->setObjectName(QStringLiteral("openChatAgainButton"));
    layout->addWidget(note);
    layout->addWidget(again, 0, Qt::AlignCenter);
    layout->addStretch();
    connect(again, &QPushButton::clicked, this, &ExternalBrowserChatView::reload);
    // Ready at once, but told after the screen has connected.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT viewCreated(); }, Qt::QueuedConnection);
}

void ExternalBrowserChatView::load(const QUrl& url)
{
    // Stored before the attempt, so the button can retry an address that failed to open.
    m_url = url;
    Q_EMIT loadStarted();
    // Only https pages are handed to the system: a file: or custom-scheme address would run a program.
    const bool opened = isSecureWebUrl(url) && QDesktopServices::openUrl(url);
    qCInfo(lcSupport).noquote() << (opened ? QStringLiteral("Support chat opened in the browser: ")
                                           : QStringLiteral("Could not open the support chat: "))
                                       + maskUrlForLog(url);
    SnackBarOptions message;
    message.text = chatViewText(opened ? "support_browser_opened" : "support_browser_failed");
    message.kind = opened ? SnackBarKind::Info : SnackBarKind::Error;
    // Without a messenger above the panel the message is skipped, but the signals below still
    // report the outcome.
    if (auto* messenger = ScaffoldMessenger::of(m_widget))
        messenger->showSnackBar(message);
    // Success means the system accepted the address; how the page then loads in the browser isn't
    // tracked. A failure emits loadError without loadStopped.
    if (opened) {
        Q_EMIT progressChanged(100);
        Q_EMIT loadStopped();
    } else {
        Q_EMIT loadError(message.text);
    }
}

void ExternalBrowserChatView::reload()
{
    // Until the first load the address is a default, invalid QUrl, so a click on the button does
    // nothing.
    if (m_url.isValid())
        load(m_url);
}

FakeChatWebView::FakeChatWebView(QWidget* parent) : ChatWebView(parent)
{
    m_widget = new QWidget(parent);
    m_widget->setObjectName(QStringLiteral("fakeChatView"));
}
