/*
 * Shows the hosted chat page in a stage widget, with a thin progress bar above it and a connecting
 * overlay floating over it. The constructor resolves the address, builds the view through the
 * factory provider and connects its signals, then loads the page only if isSecureWebUrl() accepts
 * the address. The view's signals write m_loading, m_progress and m_hasController;
 * updateIndicators() derives both indicators from the first two, so it must run after a change to
 * either.
 */
#include "features/support/presentation/support_chat_screen.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/network/request_log.h"
#include "core/platform/platform_providers.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/page_header.h"
#include "core/widgets/app_icons.h"
#include "features/support/presentation/chat_web_view.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable supportChatTexts({
    {"support_title", "Help & Support", "Bantuan & Dukungan"},
    {"support_insecure", "The support chat address is not secure (https) and was not opened.",
     "Alamat obrolan dukungan tidak aman (https) dan tidak dibuka."},
});

} // namespace

SupportChatScreen::SupportChatScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("SupportChatScreen"));
    const std::shared_ptr<Preferences> preferences = m_container.read(preferencesProvider);
    // Read once: this screen keeps the address even if the preference changes while it is open.
    m_url = supportChatUrl(preferences.get());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    setWindowTitle(AppLocalizations::current().text("support_title"));
    m_refresh = makeHeaderIconButton(AppIcon::Refresh, QStringLiteral("Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    PageHeader::of(this)->addAction(m_refresh);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("loadProgress"));
    // Thousandths of m_progress: 25 percent arrives as 0.25 and is set as 250.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(3);
    m_progressBar->setAccessibleName(QStringLiteral("Connecting to support..."));
    m_progressBar->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: %1; }"
                                                " QProgressBar::chunk { background: %2; }")
                                     .arg(QColor::fromRgba(AppColors::border).name(),
                                          QColor::fromRgba(AppColors::primary).name()));
    root->addWidget(m_progressBar);

    m_stage = new QWidget(this);
    m_stage->setObjectName(QStringLiteral("chatStage"));
    auto* stageLayout = new QVBoxLayout(m_stage);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_stage, 1);

    const ChatWebViewFactory factory = m_container.read(chatWebViewFactoryProvider);
    // The stage is the view's QObject parent, so the view goes with the screen and m_view is not
    // deleted here.
    m_view = factory(m_stage);
    QWidget* view = m_view->widget();
    view->setAttribute(Qt::WA_TranslucentBackground);
    stageLayout->addWidget(view);
    auto* fade = new QGraphicsOpacityEffect(view);
    fade->setOpacity(0.0);
    view->setGraphicsEffect(fade);
    auto* fadeIn = new QPropertyAnimation(fade, "opacity", view);
    fadeIn->setDuration(400);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    QPointer<QWidget> faded(view);
    // Clearing the effect also deletes it, so once the fade is over the page is no longer painted
    // through an opacity effect.
    connect(fadeIn, &QPropertyAnimation::finished, view, [faded] {
        if (faded)
            faded->setGraphicsEffect(nullptr);
    });
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);

    // A child of the stage but outside its layout, so that it can lie over the view;
    // placeOverlay() has to size and centre it by hand.
    m_overlay = new QWidget(m_stage);
    m_overlay->setObjectName(QStringLiteral("connectingOverlay"));
    auto* overlayLayout = new QVBoxLayout(m_overlay);
    auto* spinner = new QProgressBar(m_overlay);
    // An empty range makes Qt draw a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    auto* connecting = new QLabel(QStringLiteral("Connecting to support..."), m_overlay);
    connecting->setAlignment(Qt::AlignCenter);
    connecting->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(AppColors::textSecondary).name()));
    overlayLayout->addWidget(spinner, 0, Qt::AlignCenter);
    overlayLayout->addWidget(connecting, 0, Qt::AlignCenter);
    // The stage's resizes reach this object only through the filter. It is installed after
    // m_overlay is made, because placeOverlay() uses that pointer unchecked.
    m_stage->installEventFilter(this);

    connect(m_view, &ChatWebView::viewCreated, this, [this] { m_hasController = true; });
    // A reload starts from zero again, which brings back the bar and the overlay.
    connect(m_view, &ChatWebView::loadStarted, this, [this] {
        m_loading = true;
        m_progress = 0.0;
        updateIndicators();
    });
    connect(m_view, &ChatWebView::progressChanged, this, [this](int percent) {
        m_progress = percent / 100.0;
        // At 100 the load counts as finished without waiting for loadStopped.
        if (percent == 100)
            m_loading = false;
        updateIndicators();
    });
    connect(m_view, &ChatWebView::loadStopped, this, [this] {
        m_loading = false;
        // A load may stop before 100 was reported; without the 1.0 the bar would stay.
        m_progress = 1.0;
        updateIndicators();
    });
    connect(m_view, &ChatWebView::loadError, this, [this](const QString&) {
        m_loading = false;
        updateIndicators();
    });
    connect(m_refresh, &QToolButton::clicked, this, &SupportChatScreen::refresh);

    // The address comes from a preference or the environment: only an https page is shown or
    // handed to the browser, as with the invoice and update addresses.
    if (!isSecureWebUrl(m_url)) {
        qWarning().noquote() << "Support chat: refused an address that is not https:" << maskUrlForLog(m_url);
        m_refused = new QLabel(AppLocalizations::current().text("support_insecure"), m_stage);
        m_refused->setObjectName(QStringLiteral("insecureChatNotice"));
        m_refused->setAlignment(Qt::AlignCenter);
        m_refused->setWordWrap(true);
        m_refused->setTextFormat(Qt::PlainText);
        stageLayout->addWidget(m_refused);
        // A hidden widget takes no room in the layout, so the notice gets the whole stage.
        view->hide();
        // Marked as finished, or the bar and the overlay would wait for a load that never starts.
        m_loading = false;
        m_progress = 1.0;
        m_refresh->setEnabled(false);
        updateIndicators();
        return;
    }
    // Still loading at 0.0, so both indicators show before the first signal arrives.
    updateIndicators();
    // Comes last, with the signals connected, so that a view emitting from inside load() is heard.
    m_view->load(m_url);
}

SupportChatScreen::~SupportChatScreen() = default;

// Asks isHidden() rather than isVisible(), which is also false while the window itself is not
// shown; this reports what updateIndicators() last set.
bool SupportChatScreen::isProgressBarShown() const
{
    return !m_progressBar->isHidden();
}

bool SupportChatScreen::isConnectingOverlayShown() const
{
    return !m_overlay->isHidden();
}

void SupportChatScreen::refresh()
{
    // Before the view has reported its controller there is nothing to reload.
    if (m_hasController)
        m_view->reload();
}

// The bar stays while a load runs or progress is below 1.0. The overlay covers only the first
// tenth of a load: at 9 percent (0.09) it shows, at 10 percent (0.1) it is gone.
void SupportChatScreen::updateIndicators()
{
    m_progressBar->setValue(int(m_progress * 1000));
    m_progressBar->setVisible(m_loading || m_progress < 1.0);
    m_overlay->setVisible(m_loading && m_progress < 0.1);
    placeOverlay();
}

// Takes the overlay's preferred size first, since the position depends on it: 200x60 on an 800x600
// stage lands at (300, 270). Raising it keeps it above the view, its sibling.
void SupportChatScreen::placeOverlay()
{
    m_overlay->adjustSize();
    m_overlay->move((m_stage->width() - m_overlay->width()) / 2, (m_stage->height() - m_overlay->height()) / 2);
    m_overlay->raise();
}

// Only watches: the event goes on to the base class, so the stage still handles its own resize.
// The stage already has its new size when the event arrives.
bool SupportChatScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_stage && event->type() == QEvent::Resize)
        placeOverlay();
    return QWidget::eventFilter(watched, event);
}
