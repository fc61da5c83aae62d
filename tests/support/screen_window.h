#pragma once

// The window screen tests push their screens into: a Navigator (its first page `home`, when
// given) and a ScaffoldMessenger, both set as the app's roots.

#include <QCoreApplication>
#include <QDir>
#include <QSize>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <memory>

#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"

// Builds and shows the window (not waiting for it).
inline void buildScreenWindow(std::unique_ptr<QWidget>& window, Navigator*& nav, ScaffoldMessenger*& messenger, QSize size,
                              QWidget* home)
{
    window = std::make_unique<QWidget>();
    window->resize(size);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    nav = new Navigator(window.get());
    layout->addWidget(nav);
    if (home)
        nav->setHome(home);
    messenger = new ScaffoldMessenger(window.get());
    ScaffoldMessenger::setRoot(messenger);
    Navigator::setRoot(nav);
    window->show();
}

// As above, then waits until the window is on screen; false when it never was.
inline bool openScreenWindow(std::unique_ptr<QWidget>& window, Navigator*& nav, ScaffoldMessenger*& messenger, QSize size,
                             QWidget* home)
{
    buildScreenWindow(window, nav, messenger, size, home);
    return QTest::qWaitForWindowExposed(window.get());
}

// Clears the roots, drops the window and runs the deletions it left behind.
inline void closeScreenWindow(std::unique_ptr<QWidget>& window)
{
    ScaffoldMessenger::setRoot(nullptr);
    Navigator::setRoot(nullptr);
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Saves what `window` shows as `name`.png in the test output folder, when CTest names one.
inline void saveWindowShot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
