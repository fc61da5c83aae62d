// A day of sales at one till: the program's start-up, the cashier's sign-in against the demo back
// office (run as its own process, so its order book is not counted here) and then sales through the
// selling screen as the cashier makes them: a scanned code, "Bayar", cash in the cash dialog,
// "Selesai" on the success dialog. The live heap (what the allocator hands out and has not got back)
// and the widget count are read after a warm-up and then every so many sales; the till should end
// the day within a few MB of where it started.
//
//   bench_day_of_sales [sales=2000] [warm-up=50]

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <malloc.h>

#include <cstdio>
#include <memory>

#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/presentation/cart_view.h"
#include "features/cart/presentation/cash_input_dialog.h"
#include "features/cart/presentation/pos_product_screen.h"
#include "features/cart/providers/cart_provider.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/product/presentation/models/product_list_model.h"
#include "my_app.h"
#include "startup/app_startup.h"

#include "bench_support.h"
#include "proc_status.h"

namespace {

// How long one step (the sign-in, the selling screen, each step of a sale) may take.
constexpr int kStepMs = 20000;

template <class T>
T* visibleChild(QWidget* root, const QString& name = {})
{
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

template <class T>
T* shownDialog()
{
    if (auto* active = qobject_cast<T*>(QApplication::activeModalWidget()))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<T*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Bytes the allocator has handed out and not got back, after what waits to be deleted is.
double liveMb()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

MyApp* root() { return quorvel::rootView(); }

bool signIn()
{
    LoginScreen* login = nullptr;
    if (!waitUntil([&] { return (login = qobject_cast<LoginScreen*>(root()->navigator()->currentWidget())); }, kStepMs))
        return false;
    login->usernameField()->lineEdit()->setText(QStringLiteral("kasir"));
    login->passwordField()->lineEdit()->setText(QStringLiteral("kasir123"));
    sendKey(login->passwordField()->lineEdit(), Qt::Key_Return, QStringLiteral("\r"));
    return waitUntil([] {
        auto* dashboard = qobject_cast<DashboardScreen*>(root()->navigator()->currentWidget());
        return dashboard && dashboard->view() == DashboardScreen::View::Main;
    }, kStepMs);
}

PosProductScreen* openSelling()
{
    auto* dashboard = qobject_cast<DashboardScreen*>(root()->navigator()->currentWidget());
    for (QAbstractButton* b : dashboard->navigationButtons())
        if (b->text() == QLatin1String("POS"))
            b->click();
    QCoreApplication::processEvents();
    if (auto* toPos = visibleChild<QPushButton>(dashboard, QStringLiteral("posModeButton")))
        toPos->click();
    PosProductScreen* screen = nullptr;
    if (!waitUntil([&] { return (screen = visibleChild<PosProductScreen>(dashboard)) && screen->model()->hasLoaded()
                                && screen->model()->rowCount() > 0; }, kStepMs))
        return nullptr;
    return screen;
}

// One sale: a scanned code, paid in cash, the success dialog closed. False when a step never came
// (named in `step`).
bool sell(PosProductScreen* screen, const QString& sku, const char** step)
{
    CartNotifier& cart = quorvel::appContainer()->read(cartProvider);
    screen->takeScanFocus();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : screen;
    for (const QChar ch : sku)
        sendKey(target, ch.isLetter() ? Qt::Key(ch.toUpper().unicode()) : Qt::Key(ch.unicode()), QString(ch));
    sendKey(target, Qt::Key_Return, QStringLiteral("\r"));
    *step = "the scanned line in the cart";
    if (!waitUntil([&] { return cart.state().size() == 1 && !cart.isBusy(); }, kStepMs))
        return false;
    auto* pay = screen->cartView()->findChild<QPushButton*>(QStringLiteral("cartPayButton"));
    *step = "Bayar enabled";
    if (!pay || !waitUntil([&] { return pay->isEnabled(); }, kStepMs))
        return false;
    pay->click();
    CashInputDialog* cash = nullptr;
    *step = "the cash dialog";
    if (!waitUntil([&] { return (cash = shownDialog<CashInputDialog>()); }, kStepMs))
        return false;
    cash->cashField()->setText(QStringLiteral("100000"));
    cash->confirmButton()->click();
    OrderSuccessDialog* success = nullptr;
    *step = "the success dialog";
    if (!waitUntil([&] { return (success = shownDialog<OrderSuccessDialog>()); }, kStepMs))
        return false;
    success->doneButton()->click();
    *step = "an empty cart after Selesai";
    return waitUntil([&] { return cart.state().isEmpty() && !shownDialog<OrderSuccessDialog>(); }, kStepMs);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int sales = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    const int warmUp = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 50;

    QTemporaryDir dir;
    qputenv("QUORVEL_DOCUMENTS_DIR", dir.path().toUtf8());
    qputenv("QUORVEL_CACHE_DIR", dir.filePath(QStringLiteral("cache")).toUtf8());

    QProcess standin;
    standin.setProcessChannelMode(QProcess::SeparateChannels);
    standin.start(QStringLiteral(QUORVEL_STANDIN_PROGRAM), {QStringLiteral("--port"), QStringLiteral("0")});
    if (!standin.waitForStarted(10000) || !standin.waitForReadyRead(20000)) {
        std::fprintf(stderr, "the stand-in back office did not start\n");
        return 1;
    }
    const QString line = QString::fromUtf8(standin.readLine()).trimmed();
    const QString api = line.section(QLatin1Char(' '), -1);
    qputenv("QUORVEL_API_BASE_URL", api.toUtf8());

    QCoro::waitFor(quorvel::startApp({}, {
        secureStorageProvider.overrideWithValue(std::make_shared<MemorySecureStorage>()),
        preferencesProvider.overrideWithValue(std::static_pointer_cast<Preferences>(std::make_shared<MemoryPreferences>())),
    }));
    root()->window()->resize(1366, 768);
    int status = 0;
    if (!signIn()) {
        std::fprintf(stderr, "sign-in failed\n");
        status = 1;
    }
    PosProductScreen* screen = status == 0 ? openSelling() : nullptr;
    if (status == 0 && !screen) {
        std::fprintf(stderr, "the selling screen did not open\n");
        status = 1;
    }
    // Products of the demo catalogue that sell with a scan and no further question.
    const QStringList skus = {QStringLiteral("MKN-001"), QStringLiteral("MKN-002"), QStringLiteral("MNM-001"),
                              QStringLiteral("MNM-003")};
    double startMb = 0;
    int startWidgets = 0;
    QElapsedTimer timer;
    int done = 0;
    if (status == 0) {
        std::printf("%8s %10s %12s %10s %12s %10s\n", "sales", "live MB", "since warm-up", "kB/sale", "resident MB",
                    "widgets");
    }
    for (int i = 0; status == 0 && i < warmUp + sales; ++i) {
        if (i == warmUp) {
            malloc_trim(0);
            startMb = liveMb();
            startWidgets = int(QApplication::allWidgets().size());
            std::printf("%8d %10.2f %12s %10s %12.1f %10d\n", 0, startMb, "", "", residentKb() / 1024.0, startWidgets);
            timer.start();
        }
        const char* step = "";
        if (!sell(screen, skus.at(i % skus.size()), &step)) {
            std::fprintf(stderr, "sale %d did not complete: no %s within 20 s\n", i + 1, step);
            status = 1;
            break;
        }
        done = i + 1 - warmUp;
        if (i >= warmUp && (done % 250 == 0 || done == sales)) {
            const double mb = liveMb();
            std::printf("%8d %10.2f %+12.2f %10.2f %12.1f %10d\n", done, mb, mb - startMb, (mb - startMb) * 1024.0 / done,
                        residentKb() / 1024.0, int(QApplication::allWidgets().size()));
            std::fflush(stdout);
        }
    }
    if (status == 0 && done > 0)
        std::printf("%d sales in %.1f s (%.1f ms a sale); goal: a day of sales ends within a few MB of its start\n", done,
                    timer.elapsed() / 1000.0, double(timer.elapsed()) / done);
    quorvel::shutdownApp();
    standin.terminate();
    standin.waitForFinished(5000);
    return status;
}
