#pragma once

// The selling screen's world: the catalogue fixture (database file, stand-in back office, fake
// clock) plus a window with a navigator and the root message bar, a signed-in cashier and the
// selling screen as the navigator's home page.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QVBoxLayout>

#include "features/product/catalogue_fixture.h"

#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/models/store.h"
#include "features/branch/data/branch.h"
#include "features/cart/presentation/pos_product_screen.h"
#include "features/cart/providers/cart_provider.h"
#include "features/product/presentation/models/product_list_model.h"
#include "support/screen_window.h"

inline User sellingUser(const QString& role = QStringLiteral("cashier"), std::optional<qint64> branchId = 2,
                        bool proRetail = false, const QString& systemType = QStringLiteral("retail"))
{
    UserFields f;
    f.id = 9;
    f.username = role;
    f.role = role;
    f.storeId = 1;
    if (branchId) {
        f.branchId = branchId;
        f.branch = Branch(BranchFields{.id = *branchId, .storeId = 1, .name = QStringLiteral("Dago")});
    }
    auth::StoreFields s;
    s.id = 1;
    s.name = QStringLiteral("Toko Maju");
    s.systemType = systemType;
    s.isProRetail = proRetail;
    f.store = auth::Store(s);
    return User(f);
}

struct SellingFixture {
    CatalogueFixture cat;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    ScaffoldMessenger* messenger = nullptr;
    PosProductScreen* screen = nullptr;

    bool start()
    {
        if (!cat.start())
            return false;
        cat.useServer(true, true);
        return true;
    }

    ProviderContainer& c() { return *cat.container; }
    CartNotifier& cart() { return c().read(cartProvider); }
    const QList<CartItem>& lines() { return cart().state(); }

    void signIn(const User& user = sellingUser())
    {
        setState(c(), authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        setState(c(), currentUserProvider, std::optional<User>(user));
    }

    // Opens the screen in a window of the given size and waits for the grid's first page.
    bool open(QSize size = QSize(1280, 720))
    {
        screen = new PosProductScreen(c());
        buildScreenWindow(window, navigator, messenger, size, screen);
        window->activateWindow();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        QApplication::setActiveWindow(window.get());
        screen->takeScanFocus();
        QCoreApplication::processEvents();
        return QTest::qWaitFor([this] { return screen->model()->hasLoaded(); });
    }

    void close()
    {
        if (ScaffoldMessenger::root() == messenger)
            ScaffoldMessenger::setRoot(nullptr);
        if (Navigator::root() == navigator)
            Navigator::setRoot(nullptr);
        window.reset();
        screen = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void stop()
    {
        close();
        cat.stop();
    }

    // A scanner: the characters and Enter, with no time passing between them.
    void scan(const QString& code, QWidget* target = nullptr)
    {
        QWidget* to = target ? target : screen;
        QTest::keyClicks(to, code);
        QTest::keyClick(to, Qt::Key_Return);
    }

    // Where a scanner's or cashier's keys land: the focus widget of the active modal dialog,
    // else of the window.
    QWidget* keyTarget()
    {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            QWidget* focus = modal->focusWidget();
            return focus ? focus : modal;
        }
        // The offscreen platform leaves no window active when a dialog closes; a desktop's window
        // manager gives the activation back to the window under it.
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(window.get());
        QWidget* focus = window->focusWidget();
        return focus ? focus : screen;
    }

    // Keys where the focus is, `gapMs` apart on the fake clock, then Return (as far apart).
    void typeKeys(const QString& text, int gapMs, bool enter = true)
    {
        for (const QChar c : text) {
            QTest::keyClick(keyTarget(), c.toLatin1());
            cat.clock->advance(gapMs);
        }
        if (enter)
            QTest::keyClick(keyTarget(), Qt::Key_Return);
        cat.clock->advance(gapMs);
    }
    // A wedge scanner: a key every 5 ms, then Return.
    void scanAtSpeed(const QString& code) { typeKeys(code, 5); }
    // The cashier's hand: a key every 150 ms.
    void typeByHand(const QString& text, bool enter = true) { typeKeys(text, 150, enter); }

    QString snackText() const { return messenger ? messenger->currentText() : QString(); }
    SnackBarKind snackKind() const
    {
        return messenger && messenger->currentSnackBar() ? messenger->currentSnackBar()->kind() : SnackBarKind::Info;
    }

    template <class T = QWidget>
    T* sheetContent(const QString& name) const
    {
        return window ? window->findChild<T*>(name) : nullptr;
    }

    static void screenshot(QWidget* widget, const QString& name)
    {
        const QString folder = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
        if (folder.isEmpty() || !widget)
            return;
        QDir().mkpath(folder);
        widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};
