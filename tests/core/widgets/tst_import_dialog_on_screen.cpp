// An import dialog placed while small and grown since stays wholly on its screen: the stock import
// with a 20-row sheet on the two screen sizes tills have, 1280x720 and 1366x768 (two offscreen
// screens side by side, so one program tries both).

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>

#include "core/platform/file_dialogs.h"
#include "core/workbook/workbook_writer.h"
#include "features/auth/providers/auth_providers.h"
#include "features/inventory/presentation/import_stock_dialog.h"
#include "support/file_pickers.h"
#include "support/sync_test_fixture.h"

// Qt Test calls init() and cleanup() around each data row, so both screen sizes start with a fresh
// fixture and server.
class TestImportDialogOnScreen : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;
    // Path the overridden file picker answers with. The picker is built in init(), before the test
    // has written its workbook, so the test relies on the value set just before _pickFile() being
    // the one it sees.
    QString nextPick;

    // Maps the widget to global coordinates, since the screen rectangle is global too. A null or
    // hidden widget counts as outside, so a child that findChild() can't find fails the check
    // instead of being dereferenced.
    static bool within(const QRect& outer, const QWidget* w)
    {
        return w && w->isVisible() && outer.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->rebuildContainer({fileOpenPickerProvider.overrideWithValue(pickerAnswering(nextPick))});
        setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        // Reports 8 failures whatever is posted: an array of 20 rows gives success_count 12 and
        // error_count 8. The eight messages give the dialog a failure list to fit on the screen.
        f->server->on("POST", "/api/inventory/bulk", [](const RecordedRequest& r) {
            QJsonArray errors;
            for (int i = 1; i <= 8; ++i)
                errors.append(QStringLiteral("Row %1: SKU not found").arg(i));
            return StandInAnswer{200, QJsonObject{{"success_count", int(r.json.toArray().size()) - 8},
                                                  {"error_count", 8}, {"errors", errors}}};
        });
    }
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    void stockImportStaysOnTheScreen_data()
    {
        // Index into QGuiApplication::screens(), in the order main() lists them in the config.
        QTest::addColumn<int>("screen");
        QTest::newRow("1280x720") << 0;
        QTest::newRow("1366x768") << 1;
    }
    void stockImportStaysOnTheScreen()
    {
        QFETCH(int, screen);
        const QList<QScreen*> screens = QGuiApplication::screens();
        // Guards the at(screen) below, which would be out of range for the second row with a
        // single screen.
        QCOMPARE(screens.size(), 2);
        QScreen* shown = screens.at(screen);
        // The second screen starts at x = 1280, so the checks against this rectangle also fail for
        // a dialog that lands on the first one.
        const QRect available = shown->availableGeometry();
        QCOMPARE(available.size(), screen == 0 ? QSize(1280, 720) : QSize(1366, 768));

        QWidget window;
        window.setScreen(shown);
        window.setGeometry(available);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<WorkbookRow> rows{workbookTextRow({"sku", "product_name", "action", "quantity", "cost_price", "note"})};
        for (int r = 1; r <= 20; ++r)
            rows.append(workbookTextRow({"SKU", "Produk", "add", "1", "1000", "catatan"}));
        // Starts at 1 to leave the header row alone, then replaces the placeholder with distinct
        // values SKU-1 to SKU-20.
        for (qsizetype r = 1; r < rows.size(); ++r)
            rows[r][0] = WorkbookCell::text(QStringLiteral("SKU-%1").arg(r));
        // Opened only to reserve a unique name, then closed so that the workbook writer can write
        // to that path. The object must live until the pick is done, because its destructor
        // removes the file.
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/stok-XXXXXX.xlsx"));
        QVERIFY(file.open());
        file.close();
        QVERIFY(writeWorkbook(file.fileName(), {WorkbookSheet{QStringLiteral("Sheet1"), rows, 0}}));

        ImportStockDialog dialog(*f->container, 1, &window);
        // Shown before any file is picked, so the dialog is placed at its small size and grows
        // only when the rows arrive.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        nextPick = file.fileName();
        await(dialog._pickFile());
        // Lets pending layout and resize events run, so that the geometry measured next is the
        // settled one.
        QCoreApplication::processEvents();
        QCOMPARE(dialog.rows().size(), 20);
        // The frame geometry includes any window decoration. On failure the message gives position
        // and size, in the form "x,y WxH".
        QVERIFY2(available.contains(dialog.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                             .arg(dialog.frameGeometry().x())
                                                                             .arg(dialog.frameGeometry().y())
                                                                             .arg(dialog.frameGeometry().width())
                                                                             .arg(dialog.frameGeometry().height())));
        QVERIFY(within(available, dialog.findChild<QPushButton*>("importButton")));
        await(dialog._import());
        QCoreApplication::processEvents();
        QCOMPARE(dialog.failureCount(), 8);
        QVERIFY2(available.contains(dialog.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                             .arg(dialog.frameGeometry().x())
                                                                             .arg(dialog.frameGeometry().y())
                                                                             .arg(dialog.frameGeometry().width())
                                                                             .arg(dialog.frameGeometry().height())));
        // Everything down to the buttons can be reached.
        for (const char* name : {"importSuccessLabel", "importFailureLabel", "importMessagesScroll", "importCancelButton",
                                 "importButton"})
            QVERIFY2(within(available, dialog.findChild<QWidget*>(QLatin1String(name))), name);
    }
};

// Written by hand instead of QTEST_MAIN because the platform variable must be set before
// QApplication is constructed.
int main(int argc, char** argv)
{
    // Two screens, as a till's 1280x720 and 1366x768 displays, side by side.
    QTemporaryFile config(QDir::tempPath() + QStringLiteral("/screens-XXXXXX.json"));
    if (!config.open())
        return 1;
    config.write(R"({"screens": [
        {"name": "till-720", "x": 0, "y": 0, "width": 1280, "height": 720, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "till-768", "x": 1280, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]})");
    // The file is still open, so buffered text has to reach the disk before the platform plugin
    // reads it by name.
    config.flush();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.fileName().toUtf8());
    QApplication app(argc, argv);
    TestImportDialogOnScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_import_dialog_on_screen.moc"
