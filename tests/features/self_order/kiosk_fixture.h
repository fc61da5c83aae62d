/*
 * Builds the world a kiosk test runs in and gives it handles to drive and inspect it. A test calls
 * start(), then signIn(), then open() or openScreen(), and stop() at the end. Calling reset() in
 * between swaps the provider container, so sign-in has to be repeated, while the recorded tickets
 * and the printer's scripted answer live in shared pointers that outlast the swap.
 */
#pragma once

// The kiosk tests' world: the catalogue fixture (database file, scripted stand-in, fake clock),
// a window with a navigator and the root message bar, the window requests and the kiosk tickets
// recorded instead of performed.

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "features/product/catalogue_fixture.h"

#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/models/store.h"
#include "features/branch/data/branch.h"
#include "features/printer/data/print_waiter.h"
#include "features/self_order/presentation/checkout_dialog.h"
#include "features/self_order/presentation/self_order_screen.h"
#include "features/self_order/services/kiosk_window_mode.h"
#include "support/screen_window.h"

// The store's gateway flag is on for each user; gatewayLive decides only whether the account
// status is LIVE or unset, which is what makes the checkout show its online tile. With withStore
// false the user carries no store at all, and without a branch they get a plain branch 2, with no
// charges set.
inline User kioskUser(const QString& systemType = QStringLiteral("retail"), bool gatewayLive = false,
                      bool withStore = true, std::optional<Branch> branch = std::nullopt)
{
    UserFields f;
    f.id = 9;
    f.username = QStringLiteral("pemilik");
    f.role = QStringLiteral("owner");
    f.storeId = 1;
    f.branchId = 2;
    f.branch = branch ? *branch : Branch(BranchFields{.id = 2, .storeId = 1, .name = QStringLiteral("Dago")});
    auth::StoreFields s;
    s.id = 1;
    s.name = QStringLiteral("Toko Maju");
    s.systemType = systemType;
    s.isXenditActive = true;
    s.xenditAccountStatus = gatewayLive ? std::optional<QString>(QStringLiteral("LIVE")) : std::nullopt;
    if (withStore)
        f.store = auth::Store(s);
    return User(f);
}

struct KioskFixture {
    CatalogueFixture cat;
    std::shared_ptr<FakeKioskWindowMode> windowMode = std::make_shared<FakeKioskWindowMode>();
    std::shared_ptr<QList<KioskTicketRequest>> tickets = std::make_shared<QList<KioskTicketRequest>>();
    // What the ticket printer answers.
    std::shared_ptr<PrintOutcome> ticketOutcome = std::make_shared<PrintOutcome>(PrintOutcome::done());
    // When set, a ticket is printing until the latch is settled.
    std::shared_ptr<std::shared_ptr<PrintWaiter>> ticketGate = std::make_shared<std::shared_ptr<PrintWaiter>>();
    // Owns the widgets; the two raw pointers below are filled in by open() and are not owned here.
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    ScaffoldMessenger* messenger = nullptr;

    bool start()
    {
        if (!cat.start())
            return false;
        reset(true);
        return true;
    }

    // A new container on the stand-in (or nobody) with the fakes in place.
    void reset(bool online)
    {
        std::vector<Override> extra;
        extra.push_back(kioskWindowModeProvider.overrideWithValue(std::shared_ptr<KioskWindowMode>(windowMode)));
        auto recorded = tickets;
        // The printer shares these pointers instead of copying their values, so a test can change
        // the answer or the gate after the container is built.
        auto answer = ticketOutcome;
        auto gate = ticketGate;
        extra.push_back(kioskTicketPrinterProvider.overrideWithValue(
            KioskTicketPrinter([recorded, answer, gate](KioskTicketRequest request) -> QCoro::Task<PrintOutcome> {
                // Recorded before any wait, so a test can see that a ticket has reached the
                // printer while the gate still holds it.
                recorded->append(request);
                // A null or already settled gate is passed straight through, as a signal sent
                // earlier would not wake the wait. The local copy keeps the latch alive if the
                // test replaces the gate meanwhile.
                if (const std::shared_ptr<PrintWaiter> held = *gate; held && !held->isDone())
                    co_await qCoro(held.get(), &PrintWaiter::settled);
                // Read after the wait, so an answer changed while the ticket was held is the one
                // returned.
                const PrintOutcome outcome = *answer;
                co_return outcome;
            })));
        cat.useServer(online, false, std::move(extra));
    }

    ProviderContainer& c() { return *cat.container; }
    StandInServer& server() { return *cat.server; }

    // Writes the token and the user straight into the container, with no login request.
    void signIn(const User& user = kioskUser())
    {
        setState(c(), authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        setState(c(), currentUserProvider, std::optional<User>(user));
    }

    // A window whose navigator's home is a plain page; returns the navigator.
    Navigator* open(QSize size = QSize(1280, 720))
    {
        buildScreenWindow(window, navigator, messenger, size, new QWidget());
        return navigator;
    }

    // The kiosk of branch 2 in a window of `size`, its products loaded; null when they never are.
    SelfOrderScreen* openScreen(QSize size = QSize(1280, 720))
    {
        open(size);
        auto* screen = new SelfOrderScreen(c(), 2, QStringLiteral("Dago"));
        // Set up before the push, so the spy is already listening when the screen starts to load.
        QSignalSpy loaded(screen, &SelfOrderScreen::loadFinished);
        auto pushed = navigator->push(screen);
        Q_UNUSED(pushed);
        if (!loaded.wait(30000))
            return nullptr;
        QCoreApplication::processEvents();
        return screen;
    }

    void close()
    {
        // The global roots are cleared only if they still point at this fixture's objects, and
        // before the window goes, so they never refer to destroyed widgets.
        if (ScaffoldMessenger::root() == messenger)
            ScaffoldMessenger::setRoot(nullptr);
        if (Navigator::root() == navigator)
            Navigator::setRoot(nullptr);
        window.reset();
        navigator = nullptr;
        // Deletes objects waiting on deleteLater() now, so they do not linger into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void stop()
    {
        // The screens were built with a reference to the container that cat owns, so they go
        // first.
        close();
        cat.stop();
    }

    QString snackText() const { return messenger ? messenger->currentText() : QString(); }

    // Returns the first match that is visible, or null. Descendants of the top-level windows are
    // searched first, then the windows themselves, because findChildren() leaves out the widget it
    // is called on.
    template <class T>
    T* visible(const QString& name = QString()) const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (T* w : top->findChildren<T*>(name))
                if (w->isVisible())
                    return w;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<T*>(top); w && w->isVisible() && (name.isEmpty() || w->objectName() == name))
                return w;
        return nullptr;
    }

    // Does nothing unless the environment variable names a folder, so ordinary runs write no
    // images. The name comes without its extension: kiosk_checkout is saved as kiosk_checkout.png.
    static void screenshot(QWidget* widget, const QString& name)
    {
        const QString folder = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
        if (folder.isEmpty() || !widget)
            return;
        QDir().mkpath(folder);
        widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};
