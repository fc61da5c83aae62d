// The bulk form of the shared import dialog: every kept row in one request, the answer's counts and
// first messages, and a refused request counted against every row sent.

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "features/product/catalogue_fixture.h"

#include "core/platform/file_dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/excel_import_dialog.h"
#include "core/workbook/bulk_import_result.h"
#include "core/workbook/workbook_writer.h"
#include "features/admin/presentation/import_expenses_dialog.h"
#include "features/crm/presentation/import_customers_dialog.h"
#include "features/employee/presentation/import_attendance_dialog.h"
#include "features/employee/presentation/import_employees_dialog.h"
#include "features/employee/presentation/import_schedules_dialog.h"
#include "features/inventory/presentation/import_bom_dialog.h"
#include "features/inventory/presentation/import_stock_dialog.h"
#include "features/product/presentation/dialogs/import_products_dialog.h"
#include "support/amplification_files.h"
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

    // Each of the app's imports on the shared dialog, by name.
    std::unique_ptr<ExcelImportDialog> importDialog(const QString& kind, QWidget* parent)
    {
        ProviderContainer& c = *f->container;
        if (kind == "products")
            return std::make_unique<ImportProductsDialog>(c, parent);
        if (kind == "customers")
            return std::make_unique<ImportCustomersDialog>(c, parent);
        if (kind == "stock")
            return std::make_unique<ImportStockDialog>(c, 1, parent);
        if (kind == "recipes")
            return std::make_unique<ImportBOMDialog>(c, parent);
        if (kind == "employees")
            return std::make_unique<ImportEmployeesDialog>(c, parent);
        if (kind == "attendance")
            return std::make_unique<ImportAttendanceDialog>(c, parent);
        if (kind == "schedules")
            return std::make_unique<ImportSchedulesDialog>(c, parent);
        return std::make_unique<ImportExpensesDialog>(c, parent);
    }

    static bool onDialog(const QWidget* w, const QDialog* dialog)
    {
        return w && w->isVisible() && dialog->rect().contains(QRect(w->mapTo(dialog, QPoint(0, 0)), w->size()));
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

    // An .xls file the reader program cannot survive, or a reader that passes the amplification on:
    // the import says so within a second, with its text, and the app carries on. A script stands
    // in for the reader; without one, the real reader reads a file libfreexl faults on.
    void anXlsFileTheReaderCannotSurvive_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("printed");  // what the stand-in prints, when not its script
        QTest::addColumn<QByteArray>("bytes");    // the file picked
        QTest::addColumn<QString>("error");
        const QByteArray longName = xls_fixture::withRootNameLength(
            xls_fixture::xlsFile(QStringLiteral("Data"), {{0, 0, QStringLiteral("name")}}), 13364);
        const QString unreadable = QStringLiteral("This .xls file could not be read; save it as .xlsx and try again.");
        QTest::newRow("crash") << QByteArray("kill -SEGV $$\n") << QByteArray() << longName << unreadable;
        QTest::newRow("abort after a line") << QByteArray("echo '{\"sheet\":\"Data\"}'\nkill -ABRT $$\n") << QByteArray()
                                            << longName << unreadable;
        QTest::newRow("sanitizer report") << QByteArray("echo '{\"sheet\":\"Data\"}'\n"
                                                        "echo '==1==ERROR: AddressSanitizer: stack-buffer-underflow' >&2\nexit 1\n")
                                          << QByteArray() << longName << unreadable;
        // 30 rows of five cells of 32,000 characters, printed as they come.
        QByteArray amplified = "{\"sheet\":\"Data\"}\n";
        const QByteArray cell = ",\"s\",\"" + QByteArray(32000, 'x') + "\"]";
        for (int r = 0; r < 30; ++r) {
            amplified += "{\"row\":" + QByteArray::number(r) + ",\"cells\":[";
            for (int c = 0; c < 5; ++c)
                amplified += (c ? ",[" : "[") + QByteArray::number(c) + cell;
            amplified += "]}\n";
        }
        QTest::newRow("more text than a read returns") << QByteArray() << amplified + "{\"end\":true}\n" << longName
                                                       << amplificationTooMuchText();
        QTest::newRow("real reader, a directory name longer than its field") << QByteArray() << QByteArray() << longName
                                                                             << unreadable;
        // Found by the fuzz program (seed 78; qCompress'd here): a number record turned into a second
        // dimension record with far more rows, then a broken record. libfreexl's clean-up after the
        // failed open frees cells past the ones it allocated, and the reader dies of it.
        QTest::newRow("real reader, libfreexl crashes")
            << QByteArray() << QByteArray()
            << qUncompress(QByteArray::fromBase64(
                   "AAAWC3jau3Be8MHCjVIPGdCAHQMzw7//nAxsSGKMUAwGAgxA+f//QUwYDQL/R8GQAn+BGBR/zMC4YwFiViAGxTk7EHMAMSc0fkfB"
                   "8ARBDPlAWMKgwODKkAekixgqGUgBYgysjDCzGInUg1xehANtL2LIZkgCuyObgVQgxMDEiOwfYvQwQcsvKgGS7acyoMh+Tg5gQLCx"
                   "MuzmPQPK8uC87wQMoQ0sDxhEwCq+opk5mMX/DBF3YhNHzz2tQPEbYEE2xgBgHslnSGEoBeaQPwxyDKDSGlpi5yXmpgIL7YKizORU"
                   "INc7vyCTCx6vAijxysDEBzaZGUyCSvu/DFxgNj+YhPAYgTxGKI8RLMcE1csIlmPYigBAcYWsGw7MQEkmoLH8UKd/2M/FMApGwSgY"
                   "BaNgFIyCUUBjIDoaBKNgZALU/sSj0QAZBWQBAIxAJIo="))
            << unreadable;
    }
    void anXlsFileTheReaderCannotSurvive()
    {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, printed);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const QByteArray realReader = qgetenv("QUORVEL_XLS_READER");
        if (!printed.isEmpty()) {
            const QString lines = f->dir.filePath(QStringLiteral("printed.txt"));
            QVERIFY(writeBytes(lines, printed));
            script = "exec cat '" + lines.toUtf8() + "'\n";
        }
        if (!script.isEmpty()) {
            const QString reader = f->dir.filePath(QStringLiteral("odd-reader.sh"));
            QVERIFY(writeBytes(reader, "#!/bin/sh\n" + script));
            QVERIFY(QFile::setPermissions(reader, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
            qputenv("QUORVEL_XLS_READER", reader.toUtf8());
        }
        QVERIFY(writeBytes(file, bytes));
        // In the sanitizers' build the real reader's crash comes with a report whose symbols take
        // some 400 ms to look up; what is timed here is the app, so the reader goes without them.
        const QByteArray sanitizerOptions = qgetenv("ASAN_OPTIONS");
        if (!sanitizerOptions.isEmpty())
            qputenv("ASAN_OPTIONS", sanitizerOptions + ":symbolize=0");
        auto dialog = bulkDialog();
        dialog->show();
        QElapsedTimer clock;
        clock.start();
        const qint64 cpuBefore = cpuTimeMs();
        await(dialog->_pickFile());
        const qint64 ms = clock.elapsed();
        const qint64 cpuMs = cpuTimeMs() - cpuBefore;
        qputenv("QUORVEL_XLS_READER", realReader);
        if (!sanitizerOptions.isEmpty())
            qputenv("ASAN_OPTIONS", sanitizerOptions);
        qInfo("refused in %lld ms, %lld ms of CPU time", ms, cpuMs);
        QCOMPARE(dialog->error(), std::optional<QString>(QStringLiteral("Failed to parse Excel: ") + error));
        QCOMPARE(dialog->findChild<QLabel*>("importErrorBox")->text(), *dialog->error());
        QVERIFY(dialog->rows().isEmpty());
        // The reader's end is noticed, not waited out (its time-out is a minute); wall time on a
        // busy machine says little more, so the work itself is bounded in CPU time.
        QVERIFY2(ms < 10000, qPrintable(QString::number(ms)));
        QVERIFY2(cpuMs < 1000, qPrintable(QString::number(cpuMs)));
    }

    // The files whose cells name far more text than they hold, picked in the real dialog: each is
    // refused with the reader's words, quickly, in bounded memory, and nothing is previewed.
    void amplificationFilesAreRefusedByTheDialog_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // Five columns, so the row cap of 100 still reads more text than a read may return.
        for (const AmplificationFile& a : amplificationFiles({QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("email"),
                                                              QStringLiteral("address"), QStringLiteral("note")}))
            QTest::newRow(a.name) << a.fileName << a.bytes << a.error;
    }
    void amplificationFilesAreRefusedByTheDialog()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QVERIFY(writeBytes(file, bytes));
        auto dialog = bulkDialog();
        dialog->show();
        resetPeakMemory();
        const qint64 before = peakMemoryMb();
        const qint64 cpuBefore = cpuTimeMs();
        await(dialog->_pickFile());
        QCoreApplication::processEvents();
        const qint64 ms = cpuTimeMs() - cpuBefore;
        const qint64 peak = peakMemoryMb();
        qInfo("%s (%lld bytes): refused in %lld ms of CPU time, peak memory %lld MB (%lld MB before)", qPrintable(fileName),
              qint64(bytes.size()), ms, peak, before);
        QCOMPARE(dialog->error(), std::optional<QString>(QStringLiteral("Failed to parse Excel: ") + error));
        QVERIFY(dialog->rows().isEmpty());
        QVERIFY(!dialog->findChild<QPushButton*>("importButton")->isEnabled());
        // The .xls reader refuses before it prints a row: within a second of CPU time (reader
        // included) even in the sanitizers' build, where the .xlsx rows take up to some 700 ms.
        QVERIFY2(ms < (fileName.endsWith(QLatin1String(".xls")) ? 1000 : 10000), qPrintable(QString::number(ms)));
        QVERIFY2(peak - before < 200, qPrintable(QString::number(peak - before)));
    }

    // The one date reading every import shares: each case, its day ("" no date, "none" refused).
    void importDayReadsEveryWayADateIsWritten()
    {
        const struct {
            const char* name;
            WorkbookCell cell;
            const char* day;
        } cases[] = {
            {"empty", WorkbookCell(), ""},
            {"blank text", WorkbookCell::text("  "), ""},
            {"date cell", WorkbookCell::date(QDateTime(QDate(2026, 12, 22), QTime(0, 0))), "2026-12-22"},
            {"date cell with a time", WorkbookCell::date(QDateTime(QDate(2026, 12, 22), QTime(23, 30))), "2026-12-22"},
            {"serial", WorkbookCell::number(46378), "2026-12-22"},
            {"iso", WorkbookCell::text("2026-12-22"), "2026-12-22"},
            {"iso with time", WorkbookCell::text("2026-12-22T08:00:00.000Z"), "2026-12-22"},
            {"dd/mm/yyyy", WorkbookCell::text("22/12/2026"), "2026-12-22"},
            {"d/m/yy", WorkbookCell::text("1/2/26"), "2026-02-01"},
            {"dd-mm-yyyy with blanks", WorkbookCell::text(" 22-12-2026 "), "2026-12-22"},
            {"31 February", WorkbookCell::text("31/02/2026"), "none"},
            {"month 13", WorkbookCell::text("12/13/2026"), "none"},
            {"iso month 13", WorkbookCell::text("2026-13-01"), "none"},
            {"word", WorkbookCell::text("kemarin"), "none"},
            {"time of day", WorkbookCell::date(QDateTime(QDate(1899, 12, 31), QTime(8, 0))), "none"},
            {"truth value", WorkbookCell::boolean(true), "none"},
        };
        for (const auto& c : cases) {
            const std::optional<QDate> read = importDay(c.cell);
            const QString day = QString::fromLatin1(c.day);
            if (day == QLatin1String("none"))
                QVERIFY2(!read, c.name);
            else
                QVERIFY2(read && read->toString(Qt::ISODate) == day, c.name);
        }
    }

    // The back office's row numbers, counted over the rows sent, said as the sheet's rows.
    void serverRowsAreSaidAsSheetRows()
    {
        const QList<int> sent{2, 5, 703};
        QCOMPARE(sheetNumberedErrors({"Row 3: SKU X not found", "Baris 1: kosong", "Row 9: ?", "no row"}, sent, 1),
                 (QStringList{"Row 703: SKU X not found", "Baris 2: kosong", "Row 9: ?", "no row"}));
        QCOMPARE(sheetNumberedErrors({"Baris 3: role kosong"}, sent, 2), QStringList{"Baris 5: role kosong"});
    }

    // Every import on the shared dialog, at both till sizes, with 50 rows of long texts: the
    // dialog stays within the window, its preview scrolls, its labels are cut rather than laid
    // out whole, and the import button and the result line are on the dialog after importing.
    void everyImportFitsTheWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        for (const char* kind : {"products", "customers", "stock", "recipes", "employees", "attendance", "schedules", "expenses"})
            for (const QSize size : {QSize(1024, 768), QSize(1280, 720)})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2x%3").arg(QLatin1String(kind)).arg(size.width()).arg(size.height())))
                    << QString::fromLatin1(kind) << size;
    }
    void everyImportFitsTheWindow()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QWidget window;
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto dialog = importDialog(kind, &window);
        const ExcelImportShape& shape = dialog->shape();
        WorkbookSheet sheet{QStringLiteral("Data"), {}, 0};
        WorkbookRow header;
        for (const QString& column : shape.requiredColumns + shape.optionalColumns)
            header.append(WorkbookCell::text(column));
        sheet.rows.append(header);
        for (int r = 1; r <= 50; ++r) {
            WorkbookRow row;
            for (qsizetype c = 0; c < header.size(); ++c)
                row.append(WorkbookCell::text(QStringLiteral("Baris %1 kolom %2 ").arg(r).arg(c).repeated(20)));
            sheet.rows.append(row);
        }
        QVERIFY(writeWorkbook(file, {sheet}));
        dialog->show();
        await(dialog->_pickFile());
        QCoreApplication::processEvents();
        QVERIFY2(!dialog->error(), qPrintable(dialog->error().value_or(QString())));
        QCOMPARE(dialog->rows().size(), 50);
        QVERIFY2(dialog->height() <= size.height(), qPrintable(QString::number(dialog->height())));
        QVERIFY(onDialog(dialog->findChild<QPushButton*>("importButton"), dialog.get()));
        auto* title = dialog->findChild<ElidedLabel*>("previewTitle");
        QVERIFY(title && title->isElided());
        await(dialog->_import());
        QCoreApplication::processEvents();
        QVERIFY2(dialog->height() <= size.height(), qPrintable(QString::number(dialog->height())));
        QVERIFY(onDialog(dialog->findChild<QPushButton*>("importButton"), dialog.get()));
        QVERIFY(onDialog(dialog->findChild<QPushButton*>("importCancelButton"), dialog.get()));
        auto* success = dialog->findChild<QLabel*>("importSuccessLabel");
        auto* failure = dialog->findChild<QLabel*>("importFailureLabel");
        QVERIFY(onDialog(success, dialog.get()) || onDialog(failure, dialog.get()));
        if (dialog->failureCount() > 0)
            QVERIFY(onDialog(failure, dialog.get()));
    }
};

QTEST_MAIN(TestExcelImportDialog)
#include "tst_excel_import_dialog.moc"
