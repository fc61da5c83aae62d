#pragma once

// The stock screens' test setting: the stand-in back office behind the shared client, a signed-in
// user of a chosen role, a documents folder of its own, a file picker that answers the next path
// and a file opener that records, all under a window with a navigator and a message bar.

#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/branch/data/branch.h"
#include "support/file_pickers.h"
#include "support/screen_window.h"
#include "support/sync_test_fixture.h"

struct InventoryFixture {
    std::unique_ptr<SyncFixture> f;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    ScaffoldMessenger* messenger = nullptr;
    QTemporaryDir docs;
    QString nextPick;
    QStringList opened;

    bool start()
    {
        if (!docs.isValid())
            return false;
        opened.clear();
        nextPick.clear();
        setDocumentsDirectory(docs.path());
        f = std::make_unique<SyncFixture>();
        if (!f->start())
            return false;
        const FileOpenPicker picker = pickerAnswering(nextPick);
        const FileOpener opener = openerNoting(opened);
        f->rebuildContainer({fileOpenPickerProvider.overrideWithValue(picker), fileOpenerProvider.overrideWithValue(opener)});
        return openScreenWindow(window, nav, messenger, QSize(1100, 760), new QWidget());
    }

    void stop()
    {
        closeScreenWindow(window);
        if (f)
            f->stop();
        f.reset();
        setDocumentsDirectory(QString());
    }

    void signIn(const QString& role, std::optional<qint64> branchId)
    {
        setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 5, .username = role, .role = role, .branchId = branchId})));
    }

    QString snackText() const { return messenger->currentText(); }

    void screenshot(const QString& name) { saveWindowShot(window.get(), name); }
};
