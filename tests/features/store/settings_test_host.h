#pragma once

// Shared by the store and branch screen tests: a window with a page stack and a message bar, a
// way to let queued work finish, and screenshots for looking at the pages.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

#include "core/theme/app_theme.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"

struct SettingsTestHost {
    QWidget window;
    Navigator* nav = nullptr;
    ScaffoldMessenger* messenger = nullptr;

    explicit SettingsTestHost(QSize size = QSize(1000, 760))
    {
        window.resize(size);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&window);
        layout->addWidget(nav);
        nav->setHome(new QWidget());
        messenger = new ScaffoldMessenger(&window);
        window.show();
    }
    QString snackText() const { return messenger->currentText(); }
};

// Runs events until done() holds; the network and the database answer through the event loop.
inline bool settle(const std::function<bool()>& done)
{
    QDeadlineTimer guard(20000);
    while (!done()) {
        if (guard.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    QCoreApplication::processEvents();
    return true;
}

inline QDialog* modalDialog()
{
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

// Writes the window into $QUORVEL_TEST_OUTPUT/<name>.png when that folder is set.
inline void saveScreenshot(QWidget& window, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QCoreApplication::processEvents();
    window.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline void applyAppTheme()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        AppTheme::apply(*app);
}
