/*
 * Builds the consent page and sends the acceptance to the server. The checkbox and the busy flag
 * are the whole state, and refresh() derives both controls from them, so it has to run after
 * either changes. A successful acceptance leaves the page locked until it is replaced; a failed
 * one unlocks it and shows the error.
 */
#include "features/auth/presentation/terms_acceptance_screen.h"

#include <QCheckBox>
#include <QPointer>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_widgets.h"
#include "features/auth/providers/auth_providers.h"
#include "l10n/app_localizations.h"

using namespace auth;

namespace {

const L10nTable termsTexts({
    {"authTermsUpdateRequired", "Terms Update Required", "Pembaruan Syarat Diperlukan"},
    {"authTermsUpdated",
     "We have updated our Terms & Conditions. Please review and accept them to continue using the application.",
     "Kami telah memperbarui Syarat & Ketentuan kami. Mohon tinjau dan terima untuk melanjutkan penggunaan aplikasi."},
    {"authAcceptTerms", "Accept Terms", "Terima Syarat"},
});

QString termsText(const char* key)
{
    return AppLocalizations::current().text(key);
}

} // namespace

TermsAcceptanceScreen::TermsAcceptanceScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("TermsAcceptanceScreen"));
    // A gate: accepting is the only way on, wherever the screen is shown.
    PageHeader::setLeavable(this, false);
    auto* page = new GatePage(AppIcon::ShieldCheck, QColor::fromRgba(AppColors::primary), QColor(),
                              termsText("authTermsUpdateRequired"), termsText("authTermsUpdated"), this);
    // This call fills m_consent through the pointer it is given, so it has to come before the tab
    // order, the focus proxy and the connections that use the box.
    auto* consent = makeConsentRow(&m_consent, QColor::fromRgba(AppColors::secondary), true,
                                   [this](const QString& path) { launchDocument(m_container, path, this); }, page);
    page->body()->addWidget(consent);
    page->body()->addSpacing(4);
    m_accept = makeActionButton(termsText("authAcceptTerms"), 50, page);
    m_accept->setObjectName(QStringLiteral("acceptTermsButton"));
    page->body()->addWidget(m_accept);
    setTabOrder(m_consent, m_accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    setAccessibleName(termsText("authTermsUpdateRequired"));
    setFocusProxy(m_consent);

    connect(m_consent, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(m_accept, &QPushButton::clicked, this, [this] { accept(); });
    // No toggle has been signalled yet, so the button gets its first state from this call.
    refresh();
}

TermsAcceptanceScreen::~TermsAcceptanceScreen() = default;

void TermsAcceptanceScreen::refresh()
{
    // The box is locked while a request runs, so consent cannot be withdrawn halfway.
    m_consent->setEnabled(!m_busy);
    m_accept->setReady(m_consent->isChecked());
}

QCoro::Task<> TermsAcceptanceScreen::accept()
{
    // The box is read again here, so acceptance does not depend on the button's look alone.
    if (m_busy || !m_consent->isChecked())
        co_return;
    QPointer<TermsAcceptanceScreen> self(this);
    m_busy = true;
    m_accept->setBusy(true);
    refresh();
    const std::shared_ptr<AuthRepository> repo = m_container.read(authRepositoryProvider);
    const VoidResult result = co_await repo->acceptTerms();
    if (!self || !isPageStillShown(self))
        co_return;
    // The busy flag stays set on this path, so no second acceptance can be sent while the page
    // waits to be replaced.
    if (result)
        co_return; // the main screen's terms gate replaces this screen
    // The flag is cleared before refresh(), which would otherwise keep the box disabled.
    m_busy = false;
    m_accept->setBusy(false);
    refresh();
    showAuthSnackBar(this, result.error(), SnackBarKind::Error);
}
