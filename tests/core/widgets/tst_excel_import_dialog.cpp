// The bulk form of the shared import dialog: every kept row in one request, the answer's counts and
// first messages, and a refused request counted against every row sent.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "features/product/catalogue_fixture.h"

#include "core/platform/file_dialogs.h"
#include "core/widgets/excel_import_dialog.h"
#include "core/workbook/bulk_import_result.h"
#include "core/workbook/workbook_writer.h"
#include "support/demo_back_office.h"
#include "support/demo_import_routes.h"
#include "support/xls_fixture.h"
#include "support/zip_fixture.h"

class TestExcelImportDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<CatalogueFixture> f;
    QString file;

    std::unique_ptr<ExcelImportDialog> bulkDialog()
    {
        ExcelImportShape shape;
        shape.title = QStringLiteral("Import Customers");
        shape.requiredColumns = {QStringLiteral("name"), QStringLiteral("phone")};
        shape.keyColumn = QStringLiteral("name");
        shape.listedMessages = 2;
        shape.messagePrefix = QStringLiteral("Import failed: ");
        auto client = f->container->read(dioProvider);
        shape.sendBulk = [client](QJsonArray rows) {
            return postBulkImport(client, QStringLiteral("/customers/import"), std::move(rows),
                                  QStringLiteral("Failed to import customers"));
        };
        return std::make_unique<ExcelImportDialog>(*f->container, shape);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<CatalogueFixture>();
        QVERIFY(f->start());
        DemoBackOffice* demo = f->server->enableDemoData();
        installDemoBulkImport(*demo, QStringLiteral("/customers/import"), QStringLiteral("customers"),
                              {QStringLiteral("name"), QStringLiteral("phone")});
        file = f->dir.filePath(QStringLiteral("customers.xlsx"));
        WorkbookSheet sheet{QStringLiteral("Pelanggan"), {}, 0};
        sheet.rows = {
            {WorkbookCell::text("Name"), WorkbookCell::text("Phone"), WorkbookCell::text("Points")},
            {WorkbookCell::text("Ani"), WorkbookCell::text("0811"), WorkbookCell::number(25000)},
            {WorkbookCell::text("Budi"), WorkbookCell(), WorkbookCell::number(1.5)},
            {WorkbookCell(), WorkbookCell::text("0813")},  // dropped: no name
            {WorkbookCell::text("Citra"), WorkbookCell::text("0814")},
        };
        QVERIFY(writeWorkbook(file, {sheet}));
        const QString picked = file;
        const FileOpenPicker picker = [picked](QWidget*, QString, QStringList) -> QCoro::Task<Result<std::optional<QString>>> {
            co_return std::optional<QString>(picked);
        };
        f->useServer(true, true, {fileOpenPickerProvider.overrideWithValue(picker)});
        const auto login = await(f->container->read(dioProvider)->post(
            "/auth/login", QJsonObject{{"username", "owner"}, {"password", "owner123"}}));
        QVERIFY(login);
        setState(*f->container, authTokenProvider, std::optional<QString>(login->data.toObject().value("token").toString()));
        f->server->clearRequests();
    }

    void cleanup()
    {
        f->stop();
        f.reset();
    }

    void sendsEveryRowInOneRequest()
    {
        auto dialog = bulkDialog();
        await(dialog->_pickFile());
        QCOMPARE(dialog->rows().size(), 3);
        await(dialog->_import());
        const auto posts = f->server->requestsTo("POST", "/api/customers/import");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().json.toArray(),
                 QJsonArray({QJsonObject{{"name", "Ani"}, {"phone", "0811"}, {"points", "25000"}},
                             QJsonObject{{"name", "Budi"}, {"phone", ""}, {"points", "1.5"}},
                             QJsonObject{{"name", "Citra"}, {"phone", "0814"}}}));
        QCOMPARE(dialog->successCount(), 2);
        QCOMPARE(dialog->failureCount(), 1);
        QCOMPARE(dialog->messages(), QStringList{"Row 2: phone is required"});
        QCOMPARE(dialog->findChild<QLabel*>("importMessages")->text(), QStringLiteral("Row 2: phone is required"));
    }

    void refusedRequestCountsEveryRow()
    {
        f->server->on("POST", "/api/customers/import", StandInAnswer::error(500, QStringLiteral("Database down")));
        auto dialog = bulkDialog();
        await(dialog->_pickFile());
        await(dialog->_import());
        QCOMPARE(dialog->successCount(), 0);
        QCOMPARE(dialog->failureCount(), 3);
        QCOMPARE(dialog->messages(), QStringList{"Import failed: Database down"});
        QVERIFY(dialog->findChild<QPushButton*>("importButton")->isEnabled());
    }

    // The file is read off the window's thread: while a reader that never answers works, the
    // dialog shows the reading bar, and Cancel stops the reading (the reader is stopped too) and
    // leaves the dialog open for another file.
    void readingCanBeCancelled()
    {
        const QString reader = f->dir.filePath(QStringLiteral("hanging-reader.sh"));
        QVERIFY(writeBytes(reader, "#!/bin/sh\nexec sleep 600\n"));
        QVERIFY(QFile::setPermissions(reader, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QByteArray realReader = qgetenv("QUORVEL_XLS_READER");
        qputenv("QUORVEL_XLS_READER", reader.toUtf8());
        QVERIFY(writeBytes(file, xls_fixture::xlsFile(QStringLiteral("Data"), {{0, 0, QStringLiteral("name")}})));

        auto dialog = bulkDialog();
        dialog->show();
        auto picking = dialog->_pickFile();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isParsing(), 30000);
        QVERIFY(dialog->findChild<QProgressBar*>("importParsingIndicator")->isVisible());
        auto* cancel = dialog->findChild<QPushButton*>("importCancelButton");
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isParsing(), 30000);
        qputenv("QUORVEL_XLS_READER", realReader);
        QCOMPARE(dialog->error(), std::optional<QString>(QStringLiteral("Reading the file was cancelled")));
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->pickedFile());
        QVERIFY(dialog->rows().isEmpty());
    }

    // An .xls file the reader program cannot survive: the import says so and the app carries on.
    void anXlsFileTheReaderCannotSurvive()
    {
        const QString reader = f->dir.filePath(QStringLiteral("crashing-reader.sh"));
        QVERIFY(writeBytes(reader, "#!/bin/sh\nkill -SEGV $$\n"));
        QVERIFY(QFile::setPermissions(reader, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QByteArray realReader = qgetenv("QUORVEL_XLS_READER");
        qputenv("QUORVEL_XLS_READER", reader.toUtf8());
        QVERIFY(writeBytes(file, xls_fixture::xlsFile(QStringLiteral("Data"), {{0, 0, QStringLiteral("name")}})));
        auto dialog = bulkDialog();
        await(dialog->_pickFile());
        qputenv("QUORVEL_XLS_READER", realReader);
        QCOMPARE(dialog->error(), std::optional<QString>(QStringLiteral(
                                      "Failed to parse Excel: This .xls file could not be read; save it as .xlsx and try again.")));
        QCOMPARE(dialog->findChild<QLabel*>("importErrorBox")->text(), *dialog->error());
        QVERIFY(dialog->rows().isEmpty());
    }
};

QTEST_MAIN(TestExcelImportDialog)
#include "tst_excel_import_dialog.moc"
