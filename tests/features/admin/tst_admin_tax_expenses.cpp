// The platform company's tax figures and expenses: the models and requests, the maintenance page,
// the tax report screen with its PDF export (read back by poppler), the expenses sheet and the
// workbook import (a workbook written by openpyxl).

#include <QBuffer>
#include <QComboBox>
#include <QPainter>
#include <QPdfWriter>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "core/workbook/workbook_writer.h"
#include "features/admin/data/admin_repository.h"
#include "features/admin/presentation/admin_expenses_sheet.h"
#include "features/admin/presentation/admin_system_settings_screen.h"
#include "features/admin/presentation/admin_tax_report_screen.h"
#include "features/admin/presentation/import_expenses_dialog.h"
#include "features/admin/providers/admin_providers.h"
#include "features/profile/presentation/image_picker.h"
#include "support/file_pickers.h"
#include "support/python_workbook.h"
#include "support/screen_window.h"
#include "support/till_sizes.h"
#include "support/sync_test_fixture.h"

namespace {

// The date is fixed at 10 February 2025, which the sheet test expects to see as "10 Feb 2025".
// Without a proof argument the proof_url key is still present, holding JSON null, and such a card
// must show no proof badge.
QJsonObject expenseJson(int id, const QString& title, const QString& category, double amount,
                        const QJsonValue& proof = QJsonValue())
{
    return QJsonObject{{"id", id}, {"short_description", title}, {"amount", amount}, {"category", category},
                       {"date", "2025-02-10T00:00:00Z"}, {"proof_url", proof}, {"created_at", "2025-02-10T03:00:00Z"}};
}

// A one-page PDF naming the year, as the back office sends it.
QByteArray pdfFor(const QString& year)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter first and the writer second, so the PDF is finished
        // inside the buffer before its bytes are read. Reading them while either object is alive
        // could give a document without its closing part.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(400, 600, QStringLiteral("Laporan Pajak Tahunan %1").arg(year));
    }
    return buffer.data();
}

// A PDF's text as poppler reads it.
QString pdfText(const QString& path)
{
    // The "-" argument sends the extracted text to standard output. If the tool is absent, takes
    // over 30 seconds or exits with an error, a marker text comes back that holds no year, so a
    // caller looking for "2025" fails instead of passing by accident.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestAdminTaxExpenses : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;
    // The window, navigator and messenger are set anew by init for each test, so no test may keep
    // a pointer to them or to a screen pushed on them beyond its own end.
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    ScaffoldMessenger* messenger = nullptr;
    // Both folders live as long as the test object, not just for one test, so files written by one
    // test are still there for the next. The tests use different file names for this reason.
    QTemporaryDir downloads;
    QTemporaryDir docs;
    QList<QJsonObject> expenses;
    // The file the next pick answers with. Tests set it just before they trigger the pick; while
    // it is empty, the image picker answers as if the user had cancelled.
    QString nextFile;
    QStringList opened;

    // Paths are given without the "/api" prefix, unlike the paths passed to the server's on(),
    // which carry it in full.
    QList<RecordedRequest> requests(const QString& method, const QString& path)
    {
        return f->server->requestsTo(method, QStringLiteral("/api") + path);
    }
    AdminRepository& repo() { return *f->container->read(adminRepositoryProvider); }
    // Searches the whole tree below root by object name and gives null when nothing matches. Cards
    // appear only after an answer has arrived and may be replaced by a reload, so callers poll
    // with QTRY_VERIFY and look the widget up again instead of keeping the pointer.
    template <class W>
    W* child(QWidget* root, const char* name)
    {
        return root->findChild<W*>(QLatin1String(name));
    }
    // Waits until the confirmation is visible, not merely created, then presses one of its two
    // buttons. It returns false when no dialog appears in time, so callers wrap it in QVERIFY. The
    // dialog is sought below root, which must therefore be the screen or sheet that asks.
    bool answerConfirm(QWidget* root, bool yes)
    {
        QDialog* dialog = nullptr;
        if (!QTest::qWaitFor([&] {
                dialog = root->findChild<QDialog*>(QStringLiteral("confirmDialog"));
                return dialog && dialog->isVisible();
            }))
            return false;
        child<QPushButton>(dialog, yes ? "confirmButton" : "cancelButton")->click();
        return true;
    }
    void screenshot(const QString& name) { saveWindowShot(window.get(), name); }
    // Registers the ordinary answers for each test. A test that needs another answer calls on()
    // again for the same method and path, and the later registration takes over.
    void serve()
    {
        f->server->on("GET", "/api/admin/tax-reports/monthly",
                      StandInAnswer{200, QJsonObject{{"data", QJsonArray{QJsonObject{{"period", "2025-01"}, {"total_revenue", 1000000}, {"tax_amount", 5000}},
                                                                        QJsonObject{{"period", "2025-02"}, {"total_revenue", 2000000}, {"tax_amount", 10000}}}}}});
        f->server->on("GET", "/api/admin/tax-reports/annual", [](const RecordedRequest& r) {
            // The two sets of figures give taxable incomes of opposite sign: 2024 has 1,000,000 -
            // 1,500,000 = -500,000, and any other year has 3,000,000 - 1,000,000 = 2,000,000. The
            // year is echoed back as text, the type the model requires.
            const bool old = r.queryValue("year") == QLatin1String("2024");
            return StandInAnswer{200, QJsonObject{{"year", r.queryValue("year")}, {"total_revenue", old ? 1000000 : 3000000},
                                                  {"total_expenses", old ? 1500000 : 1000000}, {"tax_rate", 0.5},
                                                  {"tax_amount", old ? 5000 : 15000}}};
        });
        // The rate of 1.25 differs from the annual report's 0.5 on purpose of the checks: a label
        // that took its rate from the wrong card, or from a constant, would show the wrong
        // percentage.
        f->server->on("GET", "/api/admin/tax-reports/preview",
                      StandInAnswer{200, QJsonObject{{"total_revenue", 2000000}, {"total_expenses", 250000}, {"tax_rate", 1.25}, {"tax_amount", 25000}}});
        f->server->on("GET", "/api/admin/tax-reports/export", [](const RecordedRequest& r) {
            // The demo back office's own PDF writer composes the document.
            Q_UNUSED(r);
            return StandInAnswer::raw(200, QByteArray(), "application/pdf");
        });
        f->server->on("GET", "/api/admin/expenses", [this](const RecordedRequest&) {
            QJsonArray rows;
            for (const QJsonObject& e : std::as_const(expenses))
                rows.append(e);
            return StandInAnswer{200, QJsonObject{{"data", rows}}};
        });
        f->server->on("POST", "/api/admin/expenses", [this](const RecordedRequest& r) {
            QJsonObject e = r.jsonObject();
            // The id comes from the list's length before the new entry is added: with two expenses
            // stored the next one is 52, and with none it is 50. Tests look for cards by these
            // numbers.
            e.insert("id", 50 + int(expenses.size()));
            expenses.prepend(e);
            return StandInAnswer{201, QJsonObject{{"data", e}}};
        });
        f->server->on("DELETE", "/api/admin/expenses/{id}", [this](const RecordedRequest& r) {
            // Ids are compared as text because the path parameter is text. An id that matches
            // nothing removes nothing and is still answered with 200.
            expenses.removeIf([&](const QJsonObject& e) { return QString::number(e.value("id").toInteger()) == r.param("id"); });
            return StandInAnswer{200, QJsonObject{}};
        });
        // Reports every posted row as a success but stores none of them. The test that needs the
        // rows to show up in the expense list registers its own handler.
        f->server->on("POST", "/api/admin/expenses/bulk", [](const RecordedRequest& r) {
            return StandInAnswer{200, QJsonObject{{"success_count", r.json.toArray().size()}, {"error_count", 0}, {"errors", QJsonArray{}}}};
        });
        f->server->on("POST", "/api/admin/system/migrate-s3", StandInAnswer{202, QJsonObject{}});
        f->server->on("POST", "/api/upload", StandInAnswer{200, QJsonObject{{"url", "https://cdn.test/proof.jpg"}}});
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(downloads.isValid() && docs.isValid());
        // This setting is global to the process, not part of the fixture, so cleanup has to set it
        // again after each test.
        setDocumentsDirectory(docs.path());
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        // Many expectations hang on this fixed moment: the year box starting at 2025, the
        // 2025-03-01 date of a new expense, the fallback for a missing created_at, and the day
        // under which undated imported rows are stored.
        f->clock->setNow(QDateTime(QDate(2025, 3, 1), QTime(10, 0)));
        // The lambda keeps the test object and reads nextFile when the picker is called, so a
        // value assigned after init is the one used. It copies the name before answering, so a
        // later change does not affect a pick already made.
        const ImagePicker picker = [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            const QString file = nextFile;
            co_return file.isEmpty() ? std::optional<QString>() : std::optional<QString>(file);
        };
        // Tests assign nextFile and read opened long after this point, so both helpers work on the
        // members themselves. The members must outlive the container that holds the picker and the
        // opener.
        const FileOpenPicker filePicker = pickerAnswering(nextFile);
        const FileOpener opener = openerNoting(opened);
        const QString folder = downloads.filePath(QStringLiteral("Downloads"));
        // The overrides go in before anyone signs in and before a screen exists, since screens
        // take the container when they are built. With them no test opens a real file dialog,
        // starts a viewer or writes to the user's own Downloads folder.
        f->rebuildContainer({imagePickerProvider.overrideWithValue(picker), fileOpenPickerProvider.overrideWithValue(filePicker),
                             fileOpenerProvider.overrideWithValue(opener), downloadsFolderProvider.overrideWithValue(folder)});
        f->signIn(QStringLiteral("super_admin"), std::nullopt);
        // The same object serves all the tests, so leftovers of the previous one would otherwise
        // show up as cards, picks or opened files in this one.
        expenses.clear();
        nextFile.clear();
        opened.clear();
        serve();
        // The window starts on an empty page; each test that needs a screen pushes its own on the
        // navigator or opens a dialog over the window.
        QVERIFY(openScreenWindow(window, nav, messenger, QSize(1280, 900), new QWidget()));
    }
    void cleanup()
    {
        // The window goes first because its screens were built on the fixture's container.
        // Stopping and destroying the fixture before them would leave live widgets pointing at a
        // container that is gone.
        closeScreenWindow(window);
        f->stop();
        f.reset();
        setDocumentsDirectory(QString());
    }

    void taxModels()
    {
        // Missing figures are read as zero, but a value of the wrong type refuses the whole
        // report: year must be text and total_revenue a number. So {"total_revenue": 5} gives 5.0
        // with a tax amount of 0.0, while {"total_revenue": "5"} fails.
        auto annual = AnnualTaxReport::fromJson(QJsonObject{{"year", "2025"}, {"total_revenue", 5}});
        QVERIFY_OK(annual);
        QCOMPARE(annual->taxAmount, 0.0);
        QCOMPARE(annual->totalRevenue, 5.0);
        QVERIFY(!AnnualTaxReport::fromJson(QJsonObject{{"year", 2025}}));
        QVERIFY(!AnnualTaxReport::fromJson(QJsonObject{{"total_revenue", "5"}}));
        // A missing status becomes "pending", and an explicit JSON null for the note counts as no
        // note rather than as an error.
        auto month = MonthlyTaxReport::fromJson(QJsonObject{{"period", "2025-01"}, {"note", QJsonValue()}});
        QCOMPARE(month->status, QStringLiteral("pending"));
        QVERIFY(!month->note);
        QCOMPARE(TaxPreview::fromJson(QJsonObject{})->status, QStringLiteral("pending"));

        // An empty list is a valid answer and gives an empty result. Below, the same key holding
        // text instead of a list must be an error, so that a malformed answer is not mistaken for
        // "no reports".
        f->server->on("GET", "/api/admin/tax-reports/monthly", StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}}});
        auto months = await(repo().getMonthlyTaxReports());
        QVERIFY_OK(months);
        QVERIFY(months->isEmpty());
        f->server->on("GET", "/api/admin/tax-reports/monthly", StandInAnswer{200, QJsonObject{{"data", "none"}}});
        QVERIFY(!await(repo().getMonthlyTaxReports()));
        QVERIFY_OK(await(repo().getAnnualTaxReport(QStringLiteral("2024"))));
        QCOMPARE(requests("GET", "/admin/tax-reports/annual").last().query.toString(), QStringLiteral("year=2024"));
    }

    void expenseModel()
    {
        CompanyExpense e;
        e.shortDescription = QStringLiteral("Sewa");
        e.amount = 1500000;
        e.category = QStringLiteral("operational");
        // One minute before midnight, so that any shift of time zone or rounding on the way out
        // would change the day. The JSON must carry just "2025-03-01".
        e.date = QDateTime(QDate(2025, 3, 1), QTime(23, 59));
        const QJsonObject json = e.toJson();
        // The comparison covers the whole object, so it also proves that unset fields, such as the
        // id and the proof address, are left out instead of being sent as null or zero.
        QCOMPARE(json, (QJsonObject{{"short_description", "Sewa"}, {"amount", 1500000.0}, {"category", "operational"},
                                    {"date", "2025-03-01"}}));
        auto read = CompanyExpense::fromJson(QJsonObject{{"id", 3}, {"date", "2025-03-01T00:00:00Z"}});
        QVERIFY_OK(read);
        QCOMPARE(read->date.date(), QDate(2025, 3, 1));
        // With no created_at in the answer the model falls back to the current time, and it takes
        // that from the fixture's clock, which is why an exact comparison works here.
        QCOMPARE(read->createdAt, f->clock->now());
        QCOMPARE(CompanyExpense::fromJson(QJsonObject{{"date", "2025-03-01"}})->date.date(), QDate(2025, 3, 1));
        // An id sent as text and a date that cannot be parsed are both refused. A plain day
        // without a time, on the line above, is accepted.
        QVERIFY(!CompanyExpense::fromJson(QJsonObject{{"id", "3"}}));
        QVERIFY(!CompanyExpense::fromJson(QJsonObject{{"date", "besok"}}));
        // Categories are matched without regard to case, and a category the sheet has no colour
        // for, such as "rent", gets the colour of "other".
        QCOMPARE(AdminExpensesSheet::categoryColor("Marketing"), AdminExpensesSheet::categoryColor("marketing"));
        QCOMPARE(AdminExpensesSheet::categoryColor("rent"), AdminExpensesSheet::categoryColor("other"));
    }

    void bulkImportFailures_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<QString>("error");
        // Three ways to fail, three wordings: an error text from the server is shown by itself, an
        // error status without a readable text gives the general sentence, and a success status
        // whose body has the wrong shape gives the general sentence followed by the reason.
        QTest::newRow("server's error") << StandInAnswer::error(422, "Format salah") << "Format salah";
        QTest::newRow("no error text") << StandInAnswer::raw(500, "oops") << "Failed to import expenses";
        QTest::newRow("not an object") << StandInAnswer{200, QJsonArray{}}
                                       << "Failed to import expenses: Invalid answer: expected an object";
    }
    void bulkImportFailures()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(QString, error);
        f->server->on("POST", "/api/admin/expenses/bulk", answer);
        const auto result = await(repo().bulkImportExpenses(QJsonArray{QJsonObject{{"short_description", "x"}}}));
        QVERIFY(!result);
        QCOMPARE(result.error(), error);
    }

    // Amounts are read the Indonesian way with their sign; what reads as no amount goes as text.
    void importAmounts_data()
    {
        QTest::addColumn<WorkbookCell>("cell");
        QTest::addColumn<QJsonValue>("sent");
        QTest::newRow("number") << WorkbookCell::number(150000) << QJsonValue(150000.0);
        QTest::newRow("plain text") << WorkbookCell::text("150000") << QJsonValue(150000.0);
        QTest::newRow("comma groups") << WorkbookCell::text("1,500,000") << QJsonValue(1500000.0);
        // A single point followed by three digits separates thousands, so "Rp 150.000" is 150000.
        // In "150000.5" further down only one digit follows, so the point is a decimal one and the
        // value is 150000.5.
        QTest::newRow("rupiah") << WorkbookCell::text("Rp 150.000") << QJsonValue(150000.0);
        // Reading the amount keeps the sign; refusing a negative amount is a separate step of the
        // import. Dropping the minus here would turn -5000 into an expense of 5000 that nothing
        // later could catch.
        QTest::newRow("minus kept") << WorkbookCell::text("-5000") << QJsonValue(-5000.0);
        // When both signs occur this way round, the point groups and the comma is decimal:
        // "1.250,5" gives 1250.5.
        QTest::newRow("decimal comma") << WorkbookCell::text("1.250,5") << QJsonValue(1250.5);
        QTest::newRow("decimal point") << WorkbookCell::text("150000.5") << QJsonValue(150000.5);
        QTest::newRow("words") << WorkbookCell::text("abc") << QJsonValue("abc");
        // Neither reading fits "1.2.3": the groups are not three digits long and a number has at
        // most one decimal sign. The text is passed on unchanged instead of a guessed number.
        QTest::newRow("two points") << WorkbookCell::text("1.2.3") << QJsonValue("1.2.3");
    }
    void importAmounts()
    {
        QFETCH(WorkbookCell, cell);
        QFETCH(QJsonValue, sent);
        QCOMPARE(ImportExpensesDialog::amountValue(cell), sent);
    }

    void maintenance()
    {
        auto* screen = new AdminSystemSettingsScreen(*f->container);
        nav->push(screen);
        screenshot(QStringLiteral("admin_system_settings"));
        screen->migrationButton()->click();
        // Declining the confirmation must leave no trace: no request is sent and the button stays
        // usable for another try.
        QVERIFY(answerConfirm(screen, false));
        QVERIFY(requests("POST", "/admin/system/migrate-s3").isEmpty());
        QVERIFY(screen->migrationButton()->isEnabled());

        QSignalSpy done(screen, &AdminSystemSettingsScreen::migrationFinished);
        // Holding the answer back keeps the screen in its waiting state for as long as the checks
        // need. With an immediate answer the disabled button could be enabled again before anyone
        // looked.
        f->server->on("POST", "/api/admin/system/migrate-s3", StandInAnswer::held(StandInAnswer{202, QJsonObject{}}));
        screen->migrationButton()->click();
        QVERIFY(answerConfirm(screen, true));
        QTRY_COMPARE(f->server->heldCount(), 1);
        QVERIFY(!screen->migrationButton()->isEnabled());
        f->server->releaseHeld();
        // QSignalSpy::wait succeeds only for a signal that arrives after it was called. That works
        // here because the released answer still has to pass through the event loop before the
        // screen can finish.
        QVERIFY(done.wait());
        // One request in total: the declined press above sent nothing, and the confirmed one was
        // sent once.
        QCOMPARE(requests("POST", "/admin/system/migrate-s3").size(), 1);
        QCOMPARE(messenger->currentText(), QStringLiteral("Migrasi berhasil dipicu di latar belakang. Periksa log server untuk kemajuan."));

        f->server->on("POST", "/api/admin/system/migrate-s3", StandInAnswer::error(500, "S3 belum dikonfigurasi"));
        screen->migrationButton()->click();
        QVERIFY(answerConfirm(screen, true));
        QVERIFY(done.wait());
        QCOMPARE(messenger->currentText(), QStringLiteral("Gagal memicu migrasi: S3 belum dikonfigurasi"));
        QVERIFY(screen->migrationButton()->isEnabled());
    }

    // The server took the start but its answer was lost (a gateway's 504): the page says so,
    // since a second start would run the migration twice; a plain refusal does not.
    void maintenanceLostAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shown");
        // Both rows carry the same error text and differ in the status alone, so it must be the
        // 504, not the wording, that makes the page add the warning about a migration that may be
        // running.
        QTest::newRow("lost") << 504
                              << QStringLiteral("Gagal memicu migrasi: Gateway Timeout. Migrasi mungkin sudah berjalan: periksa log "
                                                "server sebelum memulai lagi.");
        QTest::newRow("refused") << 503 << QStringLiteral("Gagal memicu migrasi: Gateway Timeout");
    }
    void maintenanceLostAnswer()
    {
        QFETCH(int, status);
        QFETCH(QString, shown);
        f->server->on("POST", "/api/admin/system/migrate-s3", StandInAnswer::error(status, QStringLiteral("Gateway Timeout")));
        auto* screen = new AdminSystemSettingsScreen(*f->container);
        nav->push(screen);
        QSignalSpy done(screen, &AdminSystemSettingsScreen::migrationFinished);
        screen->migrationButton()->click();
        QVERIFY(answerConfirm(screen, true));
        QVERIFY(done.wait());
        // The signal's first argument tells whether the start succeeded. A lost answer counts as a
        // failure even though the work may be under way, and the button is enabled again so the
        // user can decide.
        QVERIFY(!done.last().first().toBool());
        QCOMPARE(messenger->currentText(), shown);
        QVERIFY(screen->migrationButton()->isEnabled());
    }

    // The back office deleted the expense but its answer was lost: the failure is said, and the
    // list is read again, so the line it no longer has is gone.
    void expenseDeleteLostAnswer()
    {
        expenses = {expenseJson(1, "Sewa server", "hosting", 1500000.5), expenseJson(2, "Iklan", "marketing", 750000)};
        // The entry is removed before the error is returned, which is the state a lost answer
        // leaves behind: the server has done the work and the client is told it failed.
        f->server->on("DELETE", "/api/admin/expenses/{id}", [this](const RecordedRequest& r) {
            expenses.removeIf([&](const QJsonObject& e) { return QString::number(e.value("id").toInteger()) == r.param("id"); });
            return StandInAnswer::error(504, QStringLiteral("Gateway Timeout"));
        });
        auto* sheet = new AdminExpensesSheet(*f->container);
        nav->push(sheet);
        QTRY_VERIFY(child<QWidget>(sheet, "ExpenseCard_2"));
        // Counted after the cards are on screen, so the first load is included and the comparison
        // below measures just the reload that follows the failed delete.
        const qsizetype loads = requests("GET", "/admin/expenses").size();
        QSignalSpy deleted(sheet, &AdminExpensesSheet::deleteFinished);
        child<QPushButton>(child<QWidget>(sheet, "ExpenseCard_2"), "deleteExpense")->click();
        QVERIFY(answerConfirm(sheet, true));
        QVERIFY(deleted.wait());
        QVERIFY(!deleted.last().first().toBool());
        QCOMPARE(messenger->currentText(), QStringLiteral("Gagal: Gateway Timeout"));
        QTRY_COMPARE(requests("GET", "/admin/expenses").size(), loads + 1);
        // A removed card may still exist for a moment as a hidden widget, so both absence and
        // invisibility count as not shown.
        const auto shown = [&](const char* name) {
            auto* card = child<QWidget>(sheet, name);
            return card && card->isVisible();
        };
        QTRY_VERIFY(shown("ExpenseCard_1") && !shown("ExpenseCard_2"));
    }

    // The figures, the server's rate in the label, a negative taxable income; a new year reloads
    // the annual card only.
    void taxReportScreen()
    {
        auto* screen = new AdminTaxReportScreen(*f->container);
        nav->push(screen);
        // The parts of the screen fill in separately as their answers arrive, so the test waits
        // for the year box and for a label in each card before it reads any text.
        QTRY_VERIFY(screen->yearBox());
        QTRY_VERIFY(child<QLabel>(screen->historyCard(), "monthTax"));
        QTRY_VERIFY(child<QLabel>(screen->liabilityCard(), "previewTax"));
        QCOMPARE(screen->yearBox()->currentText(), QStringLiteral("2025"));
        // Five years counting back from the clock's year: 2025, 2024, 2023, 2022 and 2021, the
        // last at index 4.
        QCOMPARE(screen->yearBox()->count(), 5);
        QCOMPARE(screen->yearBox()->itemText(4), QStringLiteral("2021"));
        QCOMPARE(child<QLabel>(screen->annualCard(), "taxableIncome")->text(), QStringLiteral("Rp 2.000.000"));
        // The accessible name joins the caption, with the server's rate in it, and the amount, so
        // one check covers both. A rate of 0 leaves the bracket out altogether, as
        // finalTaxLabel(0) shows below.
        QCOMPARE(child<QLabel>(screen->liabilityCard(), "previewTax")->accessibleName(),
                 QStringLiteral("Est. Pajak Final (1.25%): Rp 25.000"));
        QCOMPARE(child<QLabel>(screen->annualCard(), "annualTax")->accessibleName(), QStringLiteral("Est. Pajak Final (0.5%): Rp 15.000"));
        QCOMPARE(AdminTaxReportScreen::finalTaxLabel(0), QStringLiteral("Est. Pajak Final"));
        screenshot(QStringLiteral("admin_tax_reports"));

        const qsizetype monthly = requests("GET", "/admin/tax-reports/monthly").size();
        const qsizetype preview = requests("GET", "/admin/tax-reports/preview").size();
        const qsizetype annual = requests("GET", "/admin/tax-reports/annual").size();
        screen->yearBox()->setCurrentIndex(1);
        // QComboBox emits textActivated for a choice made by the user, not when the index is set
        // from code, so the signal is emitted by hand after the index has been moved.
        Q_EMIT screen->yearBox()->textActivated(screen->yearBox()->currentText());
        // The label may be missing while the card is rebuilt, so each poll looks it up again and
        // treats null as empty text. The expected value is 2024's 1,000,000 - 1,500,000.
        QTRY_COMPARE(child<QLabel>(screen->annualCard(), "taxableIncome") ? child<QLabel>(screen->annualCard(), "taxableIncome")->text() : QString(),
                     QStringLiteral("-Rp 500.000"));
        QCOMPARE(requests("GET", "/admin/tax-reports/annual").size(), annual + 1);
        QCOMPARE(requests("GET", "/admin/tax-reports/annual").last().queryValue("year"), QStringLiteral("2024"));
        QCOMPARE(requests("GET", "/admin/tax-reports/monthly").size(), monthly);
        QCOMPARE(requests("GET", "/admin/tax-reports/preview").size(), preview);
    }

    // A refresh keeps each card's figures on screen until its new answer arrives.
    void refreshKeepsFigures()
    {
        auto* screen = new AdminTaxReportScreen(*f->container);
        nav->push(screen);
        QTRY_VERIFY(child<QLabel>(screen->liabilityCard(), "previewTax"));
        f->server->on("GET", "/api/admin/tax-reports/preview",
                      StandInAnswer::held(StandInAnswer{200, QJsonObject{{"tax_rate", 0.5}, {"tax_amount", 30000}}}));
        screen->_refresh();
        // The request has to have reached the server before the old amount is checked; otherwise
        // the check could pass simply because the refresh had not begun.
        QTRY_COMPARE(f->server->heldCount(), 1);
        QCOMPARE(child<QLabel>(screen->liabilityCard(), "previewTax")->text(), QStringLiteral("Rp 25.000"));
        f->server->releaseHeld();
        QTRY_VERIFY(child<QLabel>(screen->liabilityCard(), "previewTax")
                    && child<QLabel>(screen->liabilityCard(), "previewTax")->text() == QStringLiteral("Rp 30.000"));
    }

    // The export goes to the Downloads folder as TaxReport_<year>.pdf once it is known to be a
    // PDF; anything else, an empty answer too, leaves the file as it was and says why.
    void exportPdf()
    {
        f->server->on("GET", "/api/admin/tax-reports/export", [](const RecordedRequest& r) {
            return StandInAnswer::raw(200, pdfFor(r.queryValue("year")), "application/pdf");
        });
        auto* screen = new AdminTaxReportScreen(*f->container);
        nav->push(screen);
        QSignalSpy done(screen, &AdminTaxReportScreen::exportFinished);
        screen->exportButton()->click();
        QVERIFY(done.wait());
        // The signal carries the path of the saved file, and an empty text when the export failed.
        // The failure checks further down rely on this.
        const QString path = done.last().first().toString();
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("TaxReport_2025.pdf"));
        // Init only names this folder inside the temporary directory and does not create it, so
        // this export also covers a Downloads folder that did not exist beforehand.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(downloads.filePath("Downloads")).absoluteFilePath());
        QVERIFY(pdfText(path).contains(QStringLiteral("2025")));
        QVERIFY(messenger->currentText().startsWith(QStringLiteral("PDF disimpan: ")));
        // The snack bar's action goes through the overridden opener, which notes the path in the
        // list instead of starting a PDF viewer.
        messenger->currentSnackBar()->actionButton()->click();
        QCOMPARE(opened, QStringList{path});

        // A 2xx without a body: said, and the earlier file stays whole.
        const QByteArray earlier = [&path] { QFile file(path); return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(); }();
        for (const StandInAnswer& empty : {StandInAnswer::raw(200, QByteArray(), "application/pdf"), StandInAnswer::raw(204, QByteArray())}) {
            f->server->on("GET", "/api/admin/tax-reports/export", empty);
            screen->exportButton()->click();
            QVERIFY(done.wait());
            QVERIFY(done.last().first().toString().isEmpty());
            QCOMPARE(messenger->currentText(), QStringLiteral("Gagal mengunduh: Server tidak mengirim dokumen PDF"));
            // Both rounds expect the same message. Hiding it here makes the second round show its
            // own, instead of passing on the text left from the first.
            messenger->hideCurrentSnackBar();
        }
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), earlier);

        // A target that cannot be written: said, never "saved".
        QVERIFY(QDir().mkpath(downloads.filePath("Downloads/TaxReport_2024.pdf")));
        f->server->on("GET", "/api/admin/tax-reports/export", [](const RecordedRequest& r) {
            return StandInAnswer::raw(200, pdfFor(r.queryValue("year")), "application/pdf");
        });
        setState(*f->container, selectedYearProvider, QStringLiteral("2024"));
        screen->exportButton()->click();
        QVERIFY(done.wait());
        QVERIFY(done.last().first().toString().isEmpty());
        QVERIFY2(messenger->currentText().startsWith(QStringLiteral("Gagal mengunduh: ")), qPrintable(messenger->currentText()));

        f->server->on("GET", "/api/admin/tax-reports/export", StandInAnswer::raw(200, "<html>login</html>", "text/html"));
        // The year 2023 has not been exported before, so the check for a missing file below shows
        // that the HTML page was not written under a PDF name, despite its status of 200.
        setState(*f->container, selectedYearProvider, QStringLiteral("2023"));
        screen->exportButton()->click();
        QVERIFY(done.wait());
        QVERIFY(done.last().first().toString().isEmpty());
        QCOMPARE(messenger->currentText(), QStringLiteral("Gagal mengunduh: Server tidak mengirim dokumen PDF"));
        QVERIFY(!QFile::exists(downloads.filePath("Downloads/TaxReport_2023.pdf")));
    }

    // Adding an expense: required fields, then the body; deleting asks first.
    void expensesSheet()
    {
        expenses = {expenseJson(1, "Sewa server", "hosting", 1500000, "https://cdn.test/a.jpg"),
                    expenseJson(2, "Iklan", "Marketing", 750000)};
        auto* screen = new AdminTaxReportScreen(*f->container);
        nav->push(screen);
        // The task ends when the sheet is closed, so it is kept and awaited after the close button
        // has been pressed. Awaiting it here would block the rest of the test.
        auto sheetTask = screen->_showExpensesSheet();
        AdminExpensesSheet* sheet = nullptr;
        // The assignment inside the condition is intended: it runs on each poll until the sheet
        // exists. The search starts from the window, since the sheet need not be a child of the
        // screen that opened it.
        QTRY_VERIFY((sheet = window->findChild<AdminExpensesSheet*>()));
        QTRY_VERIFY(child<QWidget>(sheet, "ExpenseCard_1"));
        QCOMPARE(child<QLabel>(child<QWidget>(sheet, "ExpenseCard_1"), "expenseDay")->text(), QStringLiteral("10 Feb 2025"));
        QCOMPARE(child<QLabel>(child<QWidget>(sheet, "ExpenseCard_2"), "categoryTag")->text(), QStringLiteral("MARKETING"));
        QVERIFY(child<QLabel>(child<QWidget>(sheet, "ExpenseCard_1"), "proofBadge"));
        QVERIFY(!child<QLabel>(child<QWidget>(sheet, "ExpenseCard_2"), "proofBadge"));

        sheet->addButton()->click();
        QVERIFY(sheet->isFormShown());
        sheet->saveButton()->click();
        QCOMPARE(messenger->currentText(), QStringLiteral("Silakan isi semua bidang"));
        QVERIFY(requests("POST", "/admin/expenses").isEmpty());
        QTest::keyClicks(sheet->descriptionField(), QStringLiteral("Listrik kantor"));
        QTest::keyClicks(sheet->amountField(), QStringLiteral("1500000"));
        // The field groups digits while they are typed, so 1500000 reads "1.500.000". The request
        // below must carry the plain number again, not the grouped text or 1.5.
        QCOMPARE(sheet->amountField()->text(), QStringLiteral("1.500.000"));
        screenshot(QStringLiteral("admin_expenses"));
        QSignalSpy saved(sheet, &AdminExpensesSheet::saveFinished);
        sheet->saveButton()->click();
        QVERIFY(saved.wait());
        // The category and date were not touched, so this also fixes the form's defaults:
        // "operational" and the current day of the test clock.
        QCOMPARE(requests("POST", "/admin/expenses").last().jsonObject(),
                 (QJsonObject{{"short_description", "Listrik kantor"}, {"amount", 1500000.0}, {"category", "operational"},
                              {"date", "2025-03-01"}}));
        QVERIFY(!sheet->isFormShown());
        QCOMPARE(messenger->currentText(), QStringLiteral("Berhasil"));
        QTRY_VERIFY(child<QWidget>(sheet, "ExpenseCard_52"));

        QSignalSpy deleted(sheet, &AdminExpensesSheet::deleteFinished);
        child<QPushButton>(child<QWidget>(sheet, "ExpenseCard_2"), "deleteExpense")->click();
        QVERIFY(answerConfirm(sheet, false));
        QVERIFY(requests("DELETE", "/admin/expenses/2").isEmpty());
        for (const char* id : {"ExpenseCard_2", "ExpenseCard_1", "ExpenseCard_52"}) {
            // Each delete changes the list, and cards may be rebuilt, so the next card is looked
            // up again and must be visible before its button is pressed.
            QTRY_VERIFY(child<QWidget>(sheet, id) && child<QWidget>(sheet, id)->isVisible());
            child<QPushButton>(child<QWidget>(sheet, id), "deleteExpense")->click();
            QVERIFY(answerConfirm(sheet, true));
            QVERIFY(deleted.wait());
        }
        QCOMPARE(messenger->currentText(), QStringLiteral("Expense deleted"));
        QTRY_VERIFY(child<QLabel>(sheet, "noExpenses"));

        // The close button closes the sheet and refreshes the figures.
        const qsizetype monthly = requests("GET", "/admin/tax-reports/monthly").size();
        sheet->closeButton()->click();
        await(std::move(sheetTask));
        QTRY_COMPARE(requests("GET", "/admin/tax-reports/monthly").size(), monthly + 1);
    }

    // The back office holds a repeat under the same Idempotency-Key once. A lost answer and the
    // second press are one expense; the same expense typed again after a success is another one.
    void expenseRepeatsAndSecondOfTheSame()
    {
        // Plays the server's side of the rule: the first request with a key stores an expense, and
        // later ones with that key get the stored one back. The handler holds these locals by
        // reference, so each POST must be finished before the function returns; waiting for
        // saveFinished ensures that.
        QHash<QString, QJsonObject> byKey;
        bool loseAnswer = true;
        f->server->on("POST", "/api/admin/expenses", [&](const RecordedRequest& r) {
            const QString key = r.header("Idempotency-Key");
            if (!byKey.contains(key)) {
                QJsonObject e = r.jsonObject();
                e.insert("id", 50 + int(expenses.size()));
                expenses.prepend(e);
                byKey.insert(key, e);
            }
            // std::exchange gives the old value and stores false, so just the first request is
            // answered with 504. It comes after the storing, so that expense exists although the
            // client was told otherwise.
            if (std::exchange(loseAnswer, false))
                return StandInAnswer::error(504, QStringLiteral("Gateway Timeout"));
            return StandInAnswer{201, QJsonObject{{"data", byKey.value(key)}}};
        });
        auto* sheet = new AdminExpensesSheet(*f->container);
        nav->push(sheet);
        QSignalSpy saved(sheet, &AdminExpensesSheet::saveFinished);
        const auto save = [&] {
            sheet->addButton()->click();
            sheet->descriptionField()->setText(QStringLiteral("Parkir"));
            sheet->amountField()->setText(QStringLiteral("12.500"));
            sheet->saveButton()->click();
            return saved.wait();
        };
        QVERIFY(save());
        QVERIFY(!saved.last().first().toBool());
        QVERIFY(sheet->isFormShown());
        // The failed save still leads to a fresh read of the list, so the stored expense appears
        // as number 50 while the form stays open with its contents.
        QTRY_VERIFY(child<QWidget>(sheet, "ExpenseCard_50"));
        // The form is left as it is and only saved again, which must reuse the key of the first
        // press. Going through save() would press the add button again.
        sheet->saveButton()->click();
        QVERIFY(saved.wait());
        QVERIFY(saved.last().first().toBool());
        QCOMPARE(expenses.size(), 1);
        // The success above closed the form, so this opens it anew with the same text. It needs a
        // new key, or the server would answer with expense 50 and the second payment would be
        // lost; instead it is stored as 51.
        QVERIFY(save());
        QVERIFY(saved.last().first().toBool());
        const QList<RecordedRequest> posts = requests("POST", "/admin/expenses");
        QCOMPARE(posts.size(), 3);
        QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
        QVERIFY(posts[2].header("Idempotency-Key") != posts[0].header("Idempotency-Key"));
        QCOMPARE(expenses.size(), 2);
        QCOMPARE(expenses.first().value("amount").toDouble(), 12500.0);
        QTRY_VERIFY(child<QWidget>(sheet, "ExpenseCard_51") && child<QWidget>(sheet, "ExpenseCard_50"));
    }

    void longExpensesFitTheTill_data() { addTillSizeRows(); }
    // Long descriptions (many words, or one long word) and large amounts at the till's sizes: the
    // list never scrolls sideways, amounts and actions stay in view, a description takes at most
    // two lines, cut with "…", and is whole in its tooltip and accessible name.
    void longExpensesFitTheTill()
    {
        QFETCH(QSize, size);
        const QStringList texts{
            QStringLiteral("Pembayaran sewa gudang penyimpanan barang dagangan cabang pusat dan cabang pasar minggu untuk "
                           "periode Januari sampai Desember tahun dua ribu dua puluh lima termasuk biaya keamanan, kebersihan, "
                           "listrik, air bersih, pengangkutan sampah dan perawatan pendingin ruangan selama setahun penuh"),
            QStringLiteral("SEWAGUDANGPENYIMPANANBARANGDAGANGANCABANGPUSATDANCABANGPASARMINGGUJAKARTASELATAN")};
        // The second amount ends in a half so that the whole-rupiah display has to round: 13337.5
        // is shown as "Rp 13.338".
        expenses = {expenseJson(1, texts.at(0), "operational", 162500000, "https://cdn.test/a.jpg"),
                    expenseJson(2, texts.at(1), "marketing", 13337.5)};
        window->resize(size);
        auto* sheet = new AdminExpensesSheet(*f->container);
        nav->push(sheet);
        QTRY_VERIFY(child<QWidget>(sheet, "ExpenseCard_2"));
        // Lets pending layout work finish, since the checks below measure real positions and
        // sizes.
        QCoreApplication::processEvents();
        screenshot(QStringLiteral("admin_expenses_long_%1x%2").arg(size.width()).arg(size.height()));
        auto* list = sheet->findChild<QScrollArea*>();
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        QWidget* viewport = list->viewport();
        // The widget's whole rectangle, moved into the viewport's coordinates, must lie inside it.
        // A widget cut off at an edge or scrolled out of view therefore fails.
        const auto inView = [viewport](QWidget* w) {
            return viewport->rect().contains(QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()));
        };
        for (int id : {1, 2}) {
            QWidget* card = child<QWidget>(sheet, QStringLiteral("ExpenseCard_%1").arg(id).toLatin1().constData());
            QVERIFY(inView(child<QLabel>(card, "expenseAmount")));
            QVERIFY(inView(child<QPushButton>(card, "deleteExpense")));
            auto* title = child<QLabel>(card, "expenseTitle");
            QVERIFY(inView(title));
            QVERIFY(title->text().count(QLatin1Char('\n')) <= 1);
            // Whole in one or two lines (broken at a space or inside the long word), or cut.
            const QStringList lines = title->text().split(QLatin1Char('\n'));
            // A break at a space replaced that space, so joining with a space restores the text; a
            // break inside the long word replaced nothing, so joining without one does. If neither
            // matches, the text must have been cut.
            const bool whole = lines.join(QLatin1Char(' ')) == texts.at(id - 1) || lines.join(QString()) == texts.at(id - 1);
            QVERIFY2(whole || cutButWhole(title, texts.at(id - 1)), qPrintable(title->text()));
        }
        // The first description is too long for two lines at each tested size, so here being cut
        // is required and not merely allowed.
        QVERIFY(cutButWhole(child<QLabel>(child<QWidget>(sheet, "ExpenseCard_1"), "expenseTitle"), texts.at(0)));
        QCOMPARE(child<QLabel>(child<QWidget>(sheet, "ExpenseCard_1"), "expenseAmount")->text(), QStringLiteral("Rp 162.500.000"));
        QCOMPARE(child<QLabel>(child<QWidget>(sheet, "ExpenseCard_2"), "expenseAmount")->text(), QStringLiteral("Rp 13.338"));
    }

    // A 2xx without the stored expense (an empty body, a bare message) is still a stored expense:
    // success is said, the form closes and the list shows what the back office holds.
    void expenseStoredWithoutItsBody_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::newRow("empty 201") << StandInAnswer::raw(201, QByteArray());
        QTest::newRow("empty 204") << StandInAnswer::raw(204, QByteArray());
        QTest::newRow("bare message") << StandInAnswer{200, QJsonObject{{"message", "created"}}};
    }
    void expenseStoredWithoutItsBody()
    {
        QFETCH(StandInAnswer, answer);
        f->server->on("POST", "/api/admin/expenses", [&](const RecordedRequest& r) {
            QJsonObject e = r.jsonObject();
            // The id is fixed and none of the answers contains it, so a card numbered 60 can only
            // have come from reading the list again.
            e.insert("id", 60);
            expenses.prepend(e);
            return answer;
        });
        auto* sheet = new AdminExpensesSheet(*f->container);
        nav->push(sheet);
        sheet->addButton()->click();
        sheet->descriptionField()->setText(QStringLiteral("Sewa gudang"));
        sheet->amountField()->setText(QStringLiteral("162.500.000"));
        QSignalSpy saved(sheet, &AdminExpensesSheet::saveFinished);
        sheet->saveButton()->click();
        QVERIFY(saved.wait());
        QVERIFY(saved.last().first().toBool());
        QCOMPARE(messenger->currentText(), QStringLiteral("Berhasil"));
        QVERIFY(!sheet->isFormShown());
        QTRY_VERIFY(child<QWidget>(sheet, "ExpenseCard_60"));
        QCOMPARE(child<QLabel>(child<QWidget>(sheet, "ExpenseCard_60"), "expenseAmount")->text(), QStringLiteral("Rp 162.500.000"));
        // An answer without the expense must not be taken for a failure and sent again, since that
        // would store the expense twice.
        QCOMPARE(requests("POST", "/admin/expenses").size(), 1);
    }

    // A proof picked uploads at once; saving waits for it and sends its address.
    void expenseProof()
    {
        QImage picture(1600, 900, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString path = docs.filePath(QStringLiteral("nota.png"));
        QVERIFY(picture.save(path));
        auto* sheet = new AdminExpensesSheet(*f->container);
        nav->push(sheet);
        sheet->addButton()->click();
        QSignalSpy uploaded(sheet, &AdminExpensesSheet::uploadFinished);
        // The upload is held so that the state in between can be checked: neither saving nor
        // picking another proof is possible until the address is known. Otherwise the expense
        // could be saved without its proof.
        f->server->on("POST", "/api/upload", StandInAnswer::held(StandInAnswer{200, QJsonObject{{"url", "https://cdn.test/proof.jpg"}}}));
        nextFile = path;
        sheet->proofBox()->click();
        QTRY_VERIFY(sheet->isUploading());
        QVERIFY(!sheet->saveButton()->isEnabled());
        QVERIFY(!sheet->proofBox()->isEnabled());
        QTRY_COMPARE(f->server->heldCount(), 1);
        f->server->releaseHeld();
        QVERIFY(uploaded.wait());
        QCOMPARE(sheet->proofUrl(), std::optional<QString>("https://cdn.test/proof.jpg"));
        // The upload goes out under a new name with a .jpg ending although a PNG was picked, so
        // the picture sent is not simply the user's file under its own name.
        QVERIFY(requests("POST", "/upload").last().body.contains("filename=\"nota_optimized.jpg\""));
        sheet->descriptionField()->setText(QStringLiteral("Printer"));
        sheet->amountField()->setText(QStringLiteral("250.000"));
        sheet->categoryBox()->setCurrentIndex(3);
        QSignalSpy saved(sheet, &AdminExpensesSheet::saveFinished);
        sheet->saveButton()->click();
        QVERIFY(saved.wait());
        const QJsonObject body = requests("POST", "/admin/expenses").last().jsonObject();
        QCOMPARE(body.value("proof_url").toString(), QStringLiteral("https://cdn.test/proof.jpg"));
        QCOMPARE(body.value("category").toString(), QStringLiteral("equipment"));
        QCOMPARE(body.value("amount").toDouble(), 250000.0);
    }

    // The back office took the expenses but its answer was lost (a gateway's 504): the dialog says
    // the failure as before and may be run again; the same rows go again under the same key, so
    // the back office stores them once; another file is another import with a new key.
    void importLostAnswerRepeatsUnderTheSameKey()
    {
        f->server->on("POST", "/api/admin/expenses/bulk", StandInAnswer::error(504, QStringLiteral("Gateway Timeout")));
        // Writes a workbook with a heading row and the given rows and returns its path. If writing
        // fails the path is empty, so the pick that follows has no file to read.
        const auto sheetOf = [this](const QString& name, const QList<WorkbookRow>& rows) {
            WorkbookSheet sheet;
            sheet.name = QStringLiteral("Expenses");
            sheet.rows = QList<WorkbookRow>{{WorkbookCell::text("short_description"), WorkbookCell::text("amount")}} + rows;
            const QString path = docs.filePath(name);
            return writeWorkbook(path, {sheet}) ? path : QString();
        };
        auto* dialog = new ImportExpensesDialog(*f->container, window.get());
        dialog->show();
        nextFile = sheetOf(QStringLiteral("first.xlsx"), {{WorkbookCell::text("Hosting"), WorkbookCell::number(150000)},
                                                          {WorkbookCell::text("Iklan"), WorkbookCell::number(75000.5)}});
        // Awaiting the pick does not guarantee that the workbook has been read, so the parsing
        // flag is polled before the rows are used.
        await(dialog->_pickFile());
        QTRY_VERIFY(!dialog->isParsing());
        // The dialog stays open with its rows between the two presses. Each failed run counts both
        // rows as failures, but the server's error is listed once, and the counts start afresh
        // instead of growing to 4.
        for (int press = 1; press <= 2; ++press) {
            QVERIFY(child<QPushButton>(dialog, "importButton")->isEnabled());
            await(dialog->_import());
            QCOMPARE(dialog->successCount(), 0);
            QCOMPARE(dialog->failureCount(), 2);
            QCOMPARE(dialog->messages(), QStringList{"Gateway Timeout"});
        }
        nextFile = sheetOf(QStringLiteral("second.xlsx"), {{WorkbookCell::text("Listrik"), WorkbookCell::number(90000)}});
        await(dialog->_pickFile());
        QTRY_VERIFY(!dialog->isParsing());
        await(dialog->_import());
        const QList<RecordedRequest> posts = requests("POST", "/admin/expenses/bulk");
        QCOMPARE(posts.size(), 3);
        const QString key = posts[0].header("Idempotency-Key");
        QVERIFY(!key.isEmpty());
        QCOMPARE(posts[1].header("Idempotency-Key"), key);
        QCOMPARE(posts[2].json.toArray().size(), 1);
        QVERIFY(!posts[2].header("Idempotency-Key").isEmpty());
        // The key belongs to the picked file's rows, not to the dialog: reusing it for the second
        // file could make the server take the new rows for a repeat and drop them.
        QVERIFY(posts[2].header("Idempotency-Key") != key);
        delete dialog;
    }

    // Dates typed the Indonesian way go out as the day; a date that is none is refused on its
    // sheet row. The same workbook in a second dialog books nothing twice: the back office's list
    // is read, each row it holds is named and skipped (one without a date was booked today).
    void importedTwiceIsBookedOnce()
    {
        f->server->on("POST", "/api/admin/expenses/bulk", [this](const RecordedRequest& r) {
            for (const QJsonValue& v : r.json.toArray()) {
                QJsonObject e = v.toObject();
                e.insert("id", 50 + int(expenses.size()));
                // A row sent without a date is stored under the clock's day. The second round has
                // to apply the same rule when it compares its undated row with the list, or that
                // row would be booked again.
                if (!e.contains("date"))
                    e.insert("date", f->clock->now().date().toString(Qt::ISODate));
                expenses.prepend(e);
            }
            return StandInAnswer{200, QJsonObject{{"success_count", r.json.toArray().size()}, {"error_count", 0}}};
        });
        WorkbookSheet sheet;
        sheet.name = QStringLiteral("Expenses");
        // The heading is row 1 of the sheet, so the impossible date of 31 February is on row 5 and
        // the negative amount on row 6, as the messages say. The valid rows mix a typed date, a
        // real date cell and an empty one.
        sheet.rows = {
            {WorkbookCell::text("date"), WorkbookCell::text("short_description"), WorkbookCell::text("amount")},
            {WorkbookCell::text("22/12/2024"), WorkbookCell::text("Hosting"), WorkbookCell::number(150000)},
            {WorkbookCell::date(QDateTime(QDate(2025, 1, 5), QTime(0, 0))), WorkbookCell::text("Iklan"), WorkbookCell::text("Rp 75.000")},
            {WorkbookCell(), WorkbookCell::text("Listrik"), WorkbookCell::number(90000)},
            {WorkbookCell::text("31/02/2025"), WorkbookCell::text("Salah"), WorkbookCell::number(1)},
            // Money paid out is never negative: refused on its row, with its reason.
            {WorkbookCell::text("05/01/2025"), WorkbookCell::text("Minus"), WorkbookCell::text("-5000")},
        };
        const QString path = docs.filePath(QStringLiteral("biaya.xlsx"));
        QVERIFY(writeWorkbook(path, {sheet}));
        for (int round = 1; round <= 2; ++round) {
            auto* dialog = new ImportExpensesDialog(*f->container, window.get());
            dialog->show();
            nextFile = path;
            await(dialog->_pickFile());
            QTRY_VERIFY(!dialog->isParsing());
            await(dialog->_import());
            const QList<RecordedRequest> posts = requests("POST", "/admin/expenses/bulk");
            // Still one request after the second round: with each valid row recognised as booked
            // there is nothing left to send, and no empty import goes out.
            QCOMPARE(posts.size(), 1);
            QCOMPARE(dialog->failureCount(), 2);
            const QString refused = QStringLiteral("Row 5 (Salah): date \"31/02/2025\" is not a date (use YYYY-MM-DD or DD/MM/YYYY)");
            const QString negative = QStringLiteral("Row 6 (Minus): amount \"-5000\" cannot be negative");
            if (round == 1) {
                const QJsonArray sent = posts.first().json.toArray();
                QCOMPARE(sent.size(), 3);
                // The day comes first in the typed date, so "22/12/2024" becomes 2024-12-22.
                QCOMPARE(sent.at(0).toObject().value("date").toString(), QStringLiteral("2024-12-22"));
                QCOMPARE(sent.at(1).toObject().value("date").toString(), QStringLiteral("2025-01-05"));
                QCOMPARE(sent.at(1).toObject().value("amount").toDouble(), 75000.0);
                // An empty date cell leaves the key out instead of sending null or today's date,
                // so the server decides the day.
                QVERIFY(!sent.at(2).toObject().contains("date"));
                QCOMPARE(dialog->successCount(), 3);
                QCOMPARE(dialog->messages(), (QStringList{refused, negative}));
            } else {
                // Rows skipped as already booked count neither as successes nor as failures, which
                // is why the failure count stays at 2 in both rounds. They are named after the
                // refused rows.
                QCOMPARE(dialog->successCount(), 0);
                QCOMPARE(dialog->messages(), (QStringList{refused, negative, "Row 2 (Hosting): already booked, skipped",
                                                          "Row 3 (Iklan): already booked, skipped",
                                                          "Row 4 (Listrik): already booked, skipped"}));
            }
            // A fresh dialog is used for each round, so the second one has no memory of the first
            // and can learn of the earlier import only from the server's list.
            delete dialog;
        }
        QCOMPARE(expenses.size(), 3);
    }

    // A 12-row workbook from openpyxl: the preview counts 12, and the rows go out with only the
    // template's columns and their amounts as numbers; the three negative amounts are refused on
    // their rows.
    void importWorkbook()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        const QString path = docs.filePath(QStringLiteral("expenses.xlsx"));
        // The headings vary in case and carry stray spaces, and one column is not in the template.
        // Amounts repeat every four rows, so indexes 1, 5 and 9 are negative and 12 - 3 = 9 rows
        // remain. The last row has neither a date nor a description and must not be counted.
        const PythonRun run = runPython(QStringLiteral(R"PY(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Expenses"
ws.append(["Date", " Short_Description ", "amount", "category", "internal_note"])
for i in range(12):
    amount = ["Rp 150.000", -5000, "1,500,000", 250000][i % 4]
    ws.append(["2025-02-%02d" % (i + 1), "Biaya %d" % (i + 1), amount, "hosting" if i % 2 else None, "rahasia"])
ws.append([None, None, 5000, "other", "dropped"])
wb.save(sys.argv[1])
)PY"), {path});
        QVERIFY2(run.ok, run.err.constData());
        auto* dialog = new ImportExpensesDialog(*f->container, window.get());
        dialog->show();
        nextFile = path;
        await(dialog->_pickFile());
        QTRY_VERIFY(!dialog->isParsing());
        QCOMPARE(dialog->rows().size(), 12);
        QCOMPARE(child<QLabel>(dialog, "importPreviewHeading")->text(), QStringLiteral("Preview (12)"));
        screenshot(QStringLiteral("admin_expense_import"));
        await(dialog->_import());
        const QJsonArray sent = requests("POST", "/admin/expenses/bulk").last().json.toArray();
        QCOMPARE(sent.size(), 9);
        // The first row has no category, so the key is absent from the whole-object comparison, as
        // is the extra column. The date and description headings were matched despite their case
        // and spaces.
        QCOMPARE(sent.at(0).toObject(), (QJsonObject{{"date", "2025-02-01"}, {"short_description", "Biaya 1"}, {"amount", 150000.0}}));
        QCOMPARE(sent.at(1).toObject().value("amount").toDouble(), 1500000.0);
        // The negative second row is gone from the request, so sent entry 2 is the workbook's
        // fourth expense: index 3, with an amount of 250000 and, being odd, the category
        // "hosting".
        QCOMPARE(sent.at(2).toObject().value("amount").toDouble(), 250000.0);
        QCOMPARE(sent.at(2).toObject().value("category").toString(), QStringLiteral("hosting"));
        QVERIFY(!sent.at(0).toObject().contains("internal_note"));
        QCOMPARE(dialog->successCount(), 9);
        QCOMPARE(dialog->failureCount(), 3);
        // Index 1 of the script's loop is the second expense and, below the heading, row 3 of the
        // sheet.
        QVERIFY(dialog->messages().contains(QStringLiteral("Row 3 (Biaya 2): amount \"-5000\" cannot be negative")));
        delete dialog;
    }
};

// Creates the application object and runs the slots. The generated moc file is included below
// because a Q_OBJECT class declared in a .cpp file needs its meta-object code in that same file.
QTEST_MAIN(TestAdminTaxExpenses)
#include "tst_admin_tax_expenses.moc"
