/*
 * Finds the signed-in screens in a separate library and builds them on request. load() opens that
 * library, which hands its entry points to provide() while it loads; they land in g_screens, and
 * dashboard() and customerDisplay() call through them. One mutex guards g_screens and g_error.
 * When nothing was registered, both builders return a message page rather than null.
 */
#include "core/modules/screens_module.h"

#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QLoggingCategory>
#include <QMutex>
#include <QVBoxLayout>

#include <dlfcn.h>

#include <optional>

Q_LOGGING_CATEGORY(lcScreensModule, "quorvel.screens")

const QString kScreensMissing = QStringLiteral(
    "This part of the app could not be loaded: its screens library is missing or damaged; reinstall the app.");

namespace screens_module {

namespace {
QMutex g_mutex;
std::optional<SignedInScreens> g_screens;
QString g_error;

QString screensLibraryPath()
{
    // Beside the app library, wherever it was installed or built.
    Dl_info info{};
    // The address of a function compiled here leads to the binary that holds it: /opt/x/libapp.so
    // gives /opt/x/libquorvel_screens.so.
    if (!dladdr(reinterpret_cast<void*>(&screensLibraryPath), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(QStringLiteral("libquorvel_screens.so"));
}
} // namespace

void provide(SignedInScreens screens)
{
    QMutexLocker lock(&g_mutex);
    g_screens = std::move(screens);
}

const SignedInScreens* load()
{
    {
        QMutexLocker lock(&g_mutex);
        if (g_screens)
            return &*g_screens;
    }
    const QString path = screensLibraryPath();
    QLibrary library(path);
    // Its screens stay in use until the program ends.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    // Runs with the mutex released: provide() locks the same non-recursive mutex from inside this
    // call, so holding it here would deadlock.
    const bool loaded = library.load();
    QMutexLocker lock(&g_mutex);
    // Registration decides success, not the result of loading. A failure is not remembered, so the
    // next call tries again.
    if (g_screens)
        return &*g_screens;
    g_error = loaded ? QStringLiteral("%1 registered no screens").arg(path) : library.errorString();
    qCWarning(lcScreensModule).noquote() << "The signed-in screens could not be loaded:" << g_error;
    return nullptr;
}

QString lastError()
{
    QMutexLocker lock(&g_mutex);
    return g_error;
}

namespace {

// The page has no parent, so whoever receives it must take ownership.
QWidget* missingScreensPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("MissingScreensPage"));
    auto* layout = new QVBoxLayout(page);
    auto* text = new QLabel(kScreensMissing, page);
    text->setObjectName(QStringLiteral("MissingScreensText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    return page;
}

} // namespace

QWidget* dashboard(ProviderContainer& container)
{
    const SignedInScreens* screens = load();
    return screens ? screens->dashboard(container) : missingScreensPage();
}

QWidget* customerDisplay(ProviderContainer& container)
{
    const SignedInScreens* screens = load();
    return screens ? screens->customerDisplay(container) : missingScreensPage();
}

} // namespace screens_module
