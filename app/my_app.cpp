#include "my_app.h"

#include <QVBoxLayout>

#include "core/modules/screens_module.h"
#include "core/providers/provider_container.h"
#include "core/session/user_choices.h"
#include "core/widgets/app_scroll_behavior.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/presentation/force_sync_screen.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/store_disabled_screen.h"
#include "features/auth/providers/auth_providers.h"
#include "features/payment/data/payment_repository.h"
#include "features/sync/services/auto_sync_service.h"

MyApp::MyApp(ProviderContainer& container, QWidget* parent, Start start) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("MyApp"));
    // Created before the gate is chosen, so synchronisation runs at every gate of the till (the
    // customer display's service stays idle).
    (void)m_container.read(autoSyncServiceProvider);
    // Watches the session from the start, so a log-out drops the store's payment-method copy.
    (void)m_container.read(paymentRepositoryProvider);
    // What a user chose ends with the user and with a change of store.
    (void)m_container.read(userChoicesProvider);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A page's minimum never enlarges the window past the screen: pages fit the window, not the reverse.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(640, 480);
    AppScrollBehavior::install(this);
    m_navigator = new Navigator(this);
    layout->addWidget(m_navigator);
    Navigator::setRoot(m_navigator);
    m_messenger = new ScaffoldMessenger(this);
    ScaffoldMessenger::setRoot(m_messenger);

    auto onChange = [this] {
        if (m_started)
            rebuild();
    };
    m_container.listen(authTokenProvider, this, onChange);
    m_container.listen(isStoreDisabledProvider, this, onChange);
    m_container.listen(isOfflineLimitExceededProvider, this, onChange);
    m_container.listen(isCfdModeProvider, this, onChange);
    if (start == Start::Now) {
        this->start();
        return;
    }
    m_gate = currentGate();
    setWindowTitle(appTitle());
}

void MyApp::start()
{
    if (m_started)
        return;
    m_started = true;
    rebuild();
}

MyApp::Gate MyApp::currentGate() const
{
    return chooseGate(m_container.read(isCfdModeProvider), m_container.read(isStoreDisabledProvider),
                      m_container.read(isOfflineLimitExceededProvider),
                      m_container.read(authTokenProvider).has_value());
}

MyApp::~MyApp()
{
    if (Navigator::root() == m_navigator)
        Navigator::setRoot(nullptr);
    if (ScaffoldMessenger::root() == m_messenger)
        ScaffoldMessenger::setRoot(nullptr);
}

MyApp::Gate MyApp::chooseGate(bool cfdMode, bool storeDisabled, bool offlineLimitExceeded, bool hasToken)
{
    return chooseAppGate(cfdMode, storeDisabled, offlineLimitExceeded, hasToken);
}

QString MyApp::appTitle() const
{
    return m_gate == Gate::Cfd ? QStringLiteral("Quorvel CFD") : QStringLiteral("Quorvel POS");
}

QWidget* MyApp::buildHome(Gate gate)
{
    switch (gate) {
    case Gate::Cfd: return screens_module::customerDisplay(m_container);
    case Gate::StoreDisabled: return new StoreDisabledScreen(m_container);
    case Gate::ForceSync: return new ForceSyncScreen(m_container);
    case Gate::Login: return new LoginScreen(m_container);
    case Gate::Dashboard: return screens_module::dashboard(m_container);
    }
    return nullptr;
}

void MyApp::rebuild()
{
    const Gate gate = currentGate();
    if (m_built && gate == m_gate)
        return;
    const bool leavingSignIn = m_built && m_gate == Gate::Login;
    m_gate = gate;
    m_built = true;
    // Only the signed-in (or signing-in) app answers named routes and scrolls by mouse drag.
    AppScrollBehavior::setActive(this, gate == Gate::Login || gate == Gate::Dashboard);
    if (gate == Gate::Login || gate == Gate::Dashboard) {
        m_navigator->setRouteGenerator([this](const QString& name, const QVariant&) -> QWidget* {
            if (name == QLatin1String("/cfd"))
                return screens_module::customerDisplay(m_container);
            return nullptr;
        });
    } else {
        m_navigator->setRouteGenerator({});
    }
    m_navigator->setHome(buildHome(gate));
    // The pages of the signed-in app (an editor open when the session ended or the store was
    // disabled) must not stay over the sign-in or a gate's screen. The sign-in's own pages
    // (registering, a password reset) finish their flow and move on themselves.
    if (!leavingSignIn)
        m_navigator->popUntil([](QWidget*) { return false; });
    setWindowTitle(appTitle());
}
