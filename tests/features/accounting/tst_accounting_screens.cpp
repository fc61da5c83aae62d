// The accounting hub's pages against a scripted back office, in Jakarta time (UTC+7).
#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <ctime>

#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/widgets/elided_label.h"
#include "features/accounting/data/accounting_repository.h"
#include "features/accounting/presentation/accounting_reports_tab.h"
#include "features/accounting/presentation/accounting_screen.h"
#include "features/accounting/presentation/accounting_summary_tab.h"
#include "features/accounting/presentation/chart_of_accounts_tab.h"
#include "features/accounting/presentation/financial_statements.h"
#include "features/accounting/presentation/general_ledger_screen.h"
#include "features/accounting/presentation/journal_entries_tab.h"
#include "features/commission/payroll_fixture.h"
#include "features/commission/presentation/advance_management_screen.h"
#include "features/commission/presentation/commission_widgets.h"
#include "features/commission/presentation/payroll_dashboard_screen.h"
#include "features/order/data/transaction_model.h"
#include "features/order/presentation/order_details_screen.h"
#include "features/purchasing/presentation/purchase_receipt_screen.h"
#include "features/purchasing/presentation/supplier_picker.h"
#include "support/till_sizes.h"

using namespace accounting;

namespace {

// One row of a trial-balance answer, with the four fields these tests send. The type goes out
// exactly as given, so a test can also send an odd spelling such as "asset". The balance is a
// signless amount: a liability of 1000000 is sent as 1000000, and the page has to place it by its
// type.
QJsonObject tbRow(const QString& code, const QString& name, const QString& type, double balance)
{
    return QJsonObject{{"code", code}, {"name", name}, {"type", type}, {"balance", balance}};
}

// An account as the chart of accounts sends it. The balance is a QJsonValue rather than a double
// so that a test can send one of the wrong kind, such as the text "250000", and see how the chart
// treats it.
QJsonObject accountJson(int id, const QString& code, const QString& name, const QString& type, const QJsonValue& balance)
{
    return QJsonObject{{"id", id}, {"store_id", 1}, {"code", code}, {"name", name}, {"type", type}, {"balance", balance}};
}

// One debit or credit line of a journal entry. With the default null account the line carries just
// an account id, and the page has to make up a name from it, as in "Account 12". Passing one of
// the account objects gives the page a real name to show.
QJsonObject lineJson(int id, int accountId, double debit, double credit, const QJsonValue& account = QJsonValue::Null,
                     const QString& description = QString())
{
    return QJsonObject{{"id", id}, {"account_id", accountId}, {"account", account}, {"debit", debit},
                       {"credit", credit}, {"description", description}};
}

// A journal entry as the back office sends it. The date is passed through as a plain text, because
// the tests feed both forms, "2025-03-01T00:00:00Z" and "2025-03-09", and the pages must read
// either.
QJsonObject entryJson(int id, const QString& date, const QString& reference, const QString& description,
                      const QJsonArray& lines, const QString& status = "posted")
{
    return QJsonObject{{"id", id}, {"store_id", 1}, {"date", date}, {"reference", reference},
                       {"description", description}, {"status", status}, {"lines", lines}};
}

// A real one-page PDF made in memory, used as the body of the business report answer. It has to be
// a genuine one because the dialog refuses bytes that are not a PDF.
QByteArray smallPdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter and the writer live in an inner scope: leaving it destroys the painter first
        // and then the writer, which finishes the document into the buffer. Without that scope,
        // the bytes would be returned before the end of the PDF was written.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(QPointF(300, 300), QStringLiteral("Laporan Bisnis"));
    }
    return bytes;
}

// The text of the first label of that name below the widget. A missing label gives an empty
// string, so a comparison with an expected text fails with a readable message instead of crashing
// on a null pointer. Where several labels share a name, as "lineAccount" does, the tests use
// findChildren and an index.
QString labelOf(QWidget* w, const char* name)
{
    auto* label = w->findChild<QLabel*>(name);
    return label ? label->text() : QString();
}


} // namespace

// The three arrays are the back office's books. The handlers set in init read them when a request
// arrives, so a test changes the next answer by assigning to an array, and the page shows the
// change once it asks again. That makes it possible to tell a fresh read from a cached one.
// Everything but the documents folder is put back before each test.
class TestAccountingScreens : public QObject {
    Q_OBJECT

    PayrollFixture f;
    QJsonArray rows;
    QJsonArray accounts;
    QJsonArray journals;
    // One folder for the whole run, deleted with this object. It is not emptied between tests, so
    // a test that saves a file into it removes that file itself.
    QTemporaryDir documents;
    // The paths handed to the replaced file opener, in order. The tests check it to see what would
    // have been opened, without starting a viewer on the machine.
    QStringList opened;

    // Opens a page through the fixture and handles the events already waiting before returning it.
    // Replies from the server may still be on their way then, so callers go on to wait with settle
    // for the view they need.
    template <class Screen>
    Screen* openPage()
    {
        auto* screen = f.open<Screen>();
        QCoreApplication::processEvents();
        return screen;
    }

    // Counts the requests the server has recorded so far for one method and path. The tests use it
    // to prove both that a page asked again and that it did not, so the exact number matters. The
    // size is cast so that it can be stored and compared as a plain int.
    int requestsTo(const char* method, const char* path) const { return int(f.server->requestsTo(method, path).size()); }

    // The accounting hub's summary, and the new-entry form opened from it with its pickers shown.
    bool openNewEntry(AccountingDashboard*& summary, AddJournalEntryScreen*& form)
    {
        // Failures are reported by returning false, since QVERIFY contains a bare return and
        // cannot be used in a function with a result. Callers wrap the call in QVERIFY, and may
        // use the two pointers only after it returned true.
        auto* hub = openPage<AccountingScreen>();
        summary = qobject_cast<AccountingDashboard*>(hub->page(0));
        if (!summary || !settle([&] { return summary->view() == AccountingDashboard::View::Summary; }))
            return false;
        summary->findChild<QPushButton*>("newJournalButton")->click();
        if (!settle([&] { return qobject_cast<AddJournalEntryScreen*>(f.host->nav->top()) != nullptr; }))
            return false;
        form = qobject_cast<AddJournalEntryScreen*>(f.host->nav->top());
        // The condition is polled, so it tests the picker for null before asking whether it is
        // visible. Tests click the pickers straight after this, which needs the accounts to have
        // come.
        return settle([&] { return form->picker(0) && form->picker(0)->isVisible(); });
    }

private Q_SLOTS:
    // Runs once before the first test. Pointing the documents directory at the temporary folder
    // keeps saved reports out of the user's own documents and lets the report test know the full
    // path in advance.
    void initTestCase()
    {
        applyAppTheme();
        setDocumentsDirectory(documents.path());
    }
    void init()
    {
        // The override is handed to the fixture before setUp, so the pages opened later find the
        // replaced opener. It returns true, which tells the caller that the file was opened, and
        // notes the path.
        f.extraOverrides = {fileOpenerProvider.overrideWithValue([this](const QString& path) {
            opened << path;
            return true;
        })};
        f.setUp();
        opened.clear();
        rows = {};
        // Several tests depend on these ids, positions and names. Account 1 is a cash account, 2
        // earns and 3 has no postings. A search for "kas" or "jual" must match exactly one of
        // them, because the entry tests press Return on the result; a further default account with
        // such a name would break that.
        accounts = QJsonArray{accountJson(1, "1100", "Kas Kecil", "Asset", 1500000),
                              accountJson(2, "4100", "Penjualan", "Revenue", 1500000),
                              accountJson(3, "5100", "Beban Gaji", "Expense", 0)};
        journals = {};
        // The lambdas look at the members at the time of the request and not when they are
        // registered. A test that calls on() again for the same path replaces the answer for the
        // rest of that test, and init sets these again for the next one.
        f.server->on("GET", "/api/accounting/reports/trial-balance", [this](const RecordedRequest&) { return StandInAnswer{200, rows}; });
        f.server->on("GET", "/api/accounting/accounts", [this](const RecordedRequest&) { return StandInAnswer{200, accounts}; });
        f.server->on("GET", "/api/accounting/journals", [this](const RecordedRequest&) { return StandInAnswer{200, journals}; });
    }
    void cleanup() { f.tearDown(); }

    // ---- summary

    void summaryShowsTheBooks()
    {
        // The net income is revenue less expense, 1000 - 750 = 250. The balance sheet rows must
        // not enter into it.
        rows = QJsonArray{tbRow("1100", "Kas", "Asset", 2500000), tbRow("2100", "Utang", "Liability", 1000000),
                          tbRow("3100", "Modal", "Equity", 1250000), tbRow("4100", "Penjualan", "Revenue", 1000),
                          tbRow("5100", "Beban", "Expense", 750), tbRow("9", "Lain", "asset", 999)};
        auto* hub = openPage<AccountingScreen>();
        auto* summary = qobject_cast<AccountingDashboard*>(hub->page(0));
        QVERIFY(settle([&] { return summary->view() == AccountingDashboard::View::Summary; }));
        QCOMPARE(labelOf(summary, "netIncome"), QStringLiteral("Rp 250"));
        QCOMPARE(summary->findChild<QLabel*>("profitPill")->property("word").toString(), QStringLiteral("Untung"));
        QStringList figures;
        for (QLabel* l : summary->findChildren<QLabel*>("figureValue"))
            figures << l->text();
        // The short amounts join number and unit with a non-breaking space so that they cannot
        // wrap apart. An ordinary space in the expected text would look the same in the failure
        // message and still not match.
        const QString nbsp(QChar(0x00A0));
        QCOMPARE(figures, (QStringList{"2,5" + nbsp + "jt", "1" + nbsp + "jt", "1,25" + nbsp + "jt", "1" + nbsp + "rb"}));
        // The bar's weights are whole percentages of revenue and expense together, cut off and not
        // rounded: 1000 / 1750 is 57.14, giving 57, and 750 / 1750 is 42.86, giving 42. They need
        // not add up to 100.
        QCOMPARE(summary->revenueWeight(), 57);
        QCOMPARE(summary->expenseWeight(), 42);
        QCOMPARE(summary->greyWeight(), 0);
        saveScreenshot(f.host->window, "accounting_summary");
        // Only the summary's own tab asked anything.
        QCOMPARE(requestsTo("GET", "/api/accounting/accounts"), 0);
    }

    void summaryFailureAndRetry()
    {
        // A 500 with an empty body gives the page no message of its own to show. Just the start of
        // the error text is compared, as the rest depends on how the failure is described further
        // down.
        f.server->on("GET", "/api/accounting/reports/trial-balance", StandInAnswer::raw(500, ""));
        auto* hub = openPage<AccountingScreen>();
        auto* summary = qobject_cast<AccountingDashboard*>(hub->page(0));
        QVERIFY(settle([&] { return summary->view() == AccountingDashboard::View::Error; }));
        QVERIFY(labelOf(summary, "dashboardErrorText").startsWith("Failed to load Trial Balance: "));
        // The working answer has to be in place before the retry button is pressed, or the retry
        // would meet the 500 again. The rows are still the empty array from init, so the summary
        // that appears also covers books with nothing in them.
        f.server->on("GET", "/api/accounting/reports/trial-balance", [this](const RecordedRequest&) { return StandInAnswer{200, rows}; });
        summary->findChild<QPushButton*>("retryButton")->click();
        QVERIFY(settle([&] { return summary->view() == AccountingDashboard::View::Summary; }));
        // No rows: nothing earned, nothing lost, an all-grey bar.
        QCOMPARE(labelOf(summary, "netIncome"), QStringLiteral("Rp 0"));
        // Zero counts as a profit, not a loss. With revenue and expense both zero there is no
        // share to work out, so the bar falls back to a grey weight of 1.
        QCOMPARE(summary->findChild<QLabel*>("profitPill")->property("word").toString(), QStringLiteral("Untung"));
        QCOMPARE(summary->greyWeight(), 1);
    }

    // ---- chart of accounts

    // An account with its balance as a text is named above the chart; the others are listed.
    void chartNamesAnAccountWithAStringBalance()
    {
        // Taken before the bad account is added, and used twice: as the number of cards expected,
        // and as the position named in the note. Three accounts can be read, and the fourth has
        // the zero-based position 3, so the note begins with "item 3 (id 4, Utang)".
        const qsizetype readable = accounts.size();
        accounts.append(accountJson(4, "2100", "Utang", "Liability", "250000"));
        auto* hub = openPage<AccountingScreen>();
        hub->selectTab(1);
        auto* chart = qobject_cast<CoAScreen*>(hub->page(1));
        QVERIFY(chart);
        QVERIFY(settle([&] { return chart->view() == CoAScreen::View::List; }));
        QCOMPARE(chart->cards().size(), readable);
        auto* note = chart->findChild<QLabel*>("unreadableAccounts");
        QVERIFY(note->isVisible());
        QVERIFY2(note->text().startsWith(QStringLiteral("1 akun tidak dapat dibaca dan tidak ditampilkan: item %1 (id 4, Utang): ")
                                             .arg(readable)),
                 qPrintable(note->text()));
        // One unreadable account must not stop the user from adding others, so the button stays
        // usable while the note is shown.
        QVERIFY(chart->addButton()->isEnabled());
        // Coming back to the tab: the cached chart, the filters cleared.
        chart->setSearch("kas");
        chart->tapChip("Aset");
        hub->selectTab(0);
        hub->selectTab(1);
        QCOMPARE(hub->page(1), chart);
        QVERIFY(chart->searchField()->text().isEmpty());
        QCOMPARE(chart->shownChip(), QStringLiteral("Semua"));
        QCOMPARE(requestsTo("GET", "/api/accounting/accounts"), 1);
    }

    void chartFiltersAndAddsAccounts()
    {
        // These two extra accounts cover edge cases. "Contra" is a type the page has no word for
        // and must show as it came. The code "1" is shorter than the two characters a badge
        // normally takes, so "1100" becomes "11" but "1" stays "1". The capitals in "KAS BESAR"
        // test that the search ignores case.
        accounts.append(accountJson(4, "9000", "Kontra", "Contra", 0));
        accounts.append(accountJson(5, "1", "KAS BESAR", "Asset", 0));
        // The refusal is held back by the server until releaseHeld is called. That leaves time to
        // look at the dialog while its request is under way, when both buttons must be disabled so
        // that the account cannot be sent twice or the dialog closed.
        f.server->on("POST", "/api/accounting/accounts", StandInAnswer::held(StandInAnswer::error(409, "Kode sudah dipakai")));
        auto* chart = openPage<CoAScreen>();
        QVERIFY(settle([&] { return chart->view() == CoAScreen::View::List; }));
        QCOMPARE(chart->cards().size(), 5);
        QCOMPARE(labelOf(chart->cards().at(0), "codeBadge"), QStringLiteral("11"));
        QCOMPARE(labelOf(chart->cards().at(4), "codeBadge"), QStringLiteral("1"));
        QCOMPARE(labelOf(chart->cards().at(3), "accountType"), QStringLiteral("Contra"));
        QCOMPARE(labelOf(chart->cards().at(0), "accountBalance"), QStringLiteral("Rp 1.500.000"));
        // "kas" finds "Kas Kecil" and "KAS BESAR", so two of the five cards remain.
        QTest::keyClicks(chart->searchField(), "kas");
        QCOMPARE(chart->cards().size(), 2);
        chart->searchField()->clear();
        chart->findChild<QPushButton*>("chip_Beban")->click();
        QCOMPARE(chart->cards().size(), 1);
        // A second press on the active chip switches it off and returns to "Semua". The chips
        // therefore act as toggles, and the full list of five comes back.
        chart->findChild<QPushButton*>("chip_Beban")->click();
        QCOMPARE(chart->shownChip(), QStringLiteral("Semua"));
        QCOMPARE(chart->cards().size(), 5);
        chart->setSearch("zzz");
        QCOMPARE(chart->view(), CoAScreen::View::Empty);

        // Blanks pass the rules and are trimmed away; a refusal keeps the dialog as typed.
        chart->addButton()->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        auto* dialog = qobject_cast<AddAccountDialog*>(modalDialog());
        dialog->submitButton()->click();
        QCOMPARE(dialog->codeError(), QStringLiteral("Kode wajib diisi"));
        QCOMPARE(dialog->nameError(), QStringLiteral("Nama wajib diisi"));
        // Three spaces satisfy the required-field rule, which rejected the empty field just above,
        // and are trimmed only when the request is built. The body checked below therefore has an
        // empty code, and " Kas " arrives as "Kas".
        dialog->codeField()->setText("   ");
        dialog->nameField()->setText(" Kas ");
        dialog->typeField()->setCurrentIndex(4);
        dialog->submitButton()->click();
        QVERIFY(settle([&] { return f.server->heldCount() == 1; }));
        QVERIFY(!dialog->submitButton()->isEnabled() && !dialog->cancelButton()->isEnabled());
        f.server->releaseHeld();
        QVERIFY(settle([&] { return f.snack().startsWith("Gagal membuat akun: "); }));
        QCOMPARE(f.snack(), QStringLiteral("Gagal membuat akun: Failed to create account: Kode sudah dipakai"));
        QVERIFY(dialog->isVisible() && dialog->submitButton()->isEnabled());
        QCOMPARE(f.server->requestsTo("POST", "/api/accounting/accounts").first().jsonObject(),
                 (QJsonObject{{"code", ""}, {"name", "Kas"}, {"type", "Expense"}, {"description", ""},
                              {"is_active", true}, {"is_system", false}}));
        // The new handler adds the account to the books but answers with an empty object. The
        // chart can thus learn of the account only by reading the list again, which is what the
        // second GET shows.
        f.server->on("POST", "/api/accounting/accounts", [this](const RecordedRequest&) {
            accounts.append(accountJson(6, "5200", "Kas", "Expense", 0));
            return StandInAnswer{201, QJsonObject{}};
        });
        dialog->codeField()->setText("5200");
        dialog->submitButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Akun berhasil dibuat"); }));
        QVERIFY(settle([&] { return requestsTo("GET", "/api/accounting/accounts") == 2; }));
        // The search still holds "zzz" from before the dialog, which would hide the new card too.
        // Once it is cleared, the count is the three default accounts, the two added at the start
        // and the new one: six.
        chart->setSearch(QString());
        QVERIFY(settle([&] { return chart->cards().size() == 6; }));
    }


    // An account the back office made but whose answer was lost (a gateway's 504): the error
    // shows, the dialog stays, and the chart is read again so it shows the account; pressing
    // again sends the same "Idempotency-Key".
    void newAccountAfterALostAnswer()
    {
        // The account is booked on the first request and the 504 is sent all the same. The size
        // check keeps the second request from adding it twice, as a back office that recognises a
        // repeated key would do.
        f.server->on("POST", "/api/accounting/accounts", [this](const RecordedRequest&) {
            if (accounts.size() == 3)
                accounts.append(accountJson(6, "5200", "Kas Kecil Cabang", "Asset", 0));
            return StandInAnswer::error(504, "Gateway Timeout");
        });
        auto* chart = openPage<CoAScreen>();
        QVERIFY(settle([&] { return chart->view() == CoAScreen::View::List; }));
        QCOMPARE(chart->cards().size(), 3);
        chart->addButton()->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        auto* dialog = qobject_cast<AddAccountDialog*>(modalDialog());
        dialog->codeField()->setText("5200");
        dialog->nameField()->setText("Kas Kecil Cabang");
        dialog->submitButton()->click();
        QVERIFY(settle([&] { return f.snack().startsWith(QStringLiteral("Gagal membuat akun: ")); }));
        QVERIFY(dialog->isVisible());
        // Three cards become four although the dialog was told of a failure. The chart has to be
        // read again after an error as well, since an error does not prove that nothing was
        // booked.
        QVERIFY(settle([&] { return chart->cards().size() == 4; }));
        QVERIFY(settle([&] { return dialog->submitButton()->isEnabled(); }));
        // Nothing in the dialog changed between the two presses, so both must carry the same key.
        // The wait for the button comes first because a press while it is still disabled would do
        // nothing.
        dialog->submitButton()->click();
        QVERIFY(settle([&] { return f.server->requestsTo("POST", "/api/accounting/accounts").size() == 2; }));
        const auto posts = f.server->requestsTo("POST", "/api/accounting/accounts");
        QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
        QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
        QVERIFY(settle([&] { return dialog->submitButton()->isEnabled(); }));
        // The dialog stays open after a failure, so the test closes it itself and waits until no
        // modal dialog is left. Otherwise it would still be up when the fixture is torn down.
        dialog->reject();
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
    }

    // ---- journal

    void journalCardsShowWhatCame()
    {
        // The first entry has one line with an id only and one with its account, to show both ways
        // of naming a line. The second has no description, a date without a time, the status
        // "draft" and a single line with both a debit and a credit.
        journals = QJsonArray{entryJson(1, "2025-03-01T00:00:00Z", "JRN-1", "Penjualan",
                                        {lineJson(1, 12, 1500, 0), lineJson(2, 1, 0, 1500, accounts[0], "setoran")}),
                              entryJson(2, "2025-03-09", "JRN-2", "", {lineJson(3, 1, 10, 10)}, "draft")};
        auto* journal = openPage<JournalScreen>();
        QVERIFY(settle([&] { return journal->view() == JournalScreen::View::List; }));
        QWidget* first = journal->cards().at(0);
        QCOMPARE(labelOf(first, "journalDay"), QStringLiteral("01"));
        QCOMPARE(labelOf(first, "journalStatus"), QStringLiteral("POSTED"));
        QCOMPARE(first->findChildren<QLabel*>("lineAccount").at(0)->text(), QStringLiteral("Account 12"));
        QCOMPARE(first->findChildren<QLabel*>("lineAccount").at(1)->text(), QStringLiteral("Kas Kecil"));
        QCOMPARE(first->findChildren<QLabel*>("lineAmounts").at(0)->text(), QStringLiteral("Db Rp 1.500"));
        // The lines exist from the start and are merely hidden, which is why their texts could be
        // read above. A press on the head of the card shows them.
        QVERIFY(!first->findChild<QWidget*>("journalLines")->isVisible());
        first->findChild<QPushButton*>("journalHead")->click();
        QVERIFY(first->findChild<QWidget*>("journalLines")->isVisible());
        QCOMPARE(labelOf(journal->cards().at(1), "journalStatus"), QStringLiteral("DRAFT"));
        // A line with amounts on both sides shows both, the debit above the credit. A line with
        // one side, like the 1500 above, shows just that one.
        QCOMPARE(journal->cards().at(1)->findChild<QLabel*>("lineAmounts")->text(), QStringLiteral("Db Rp 10\nKr Rp 10"));
    }

    void newEntryChecksBalanceThenPostsTheDayPicked()
    {
        f.server->on("POST", "/api/accounting/journals", StandInAnswer{201, QJsonObject{}});
        rows = QJsonArray{tbRow("4100", "Penjualan", "Revenue", 1000)};
        AccountingDashboard* summary = nullptr;
        AddJournalEntryScreen* form = nullptr;
        QVERIFY(openNewEntry(summary, form));
        QCOMPARE(form->lines().size(), 2);
        // The form starts on today's date according to the fixture's clock, not the machine's, so
        // the expected day can be a fixed one.
        QCOMPARE(form->entryDate(), QDate(2025, 3, 15));
        // Never fewer than two lines.
        form->deleteButton(1)->click();
        // With two lines left, deleting is refused with a message. After a third has been added it
        // can be deleted again, which shows that the limit is on the number of lines and not on
        // particular ones.
        QCOMPARE(f.snack(), QStringLiteral("Minimal 2 baris diperlukan"));
        QCOMPARE(form->lines().size(), 2);
        form->findChild<QPushButton*>("addLineButton")->click();
        form->deleteButton(2)->click();
        QCOMPARE(form->lines().size(), 2);
        QCOMPARE(form->footerText(), QStringLiteral("Total Debit: Rp 0\nTotal Kredit: Rp 0\nSelisih: Rp 0"));

        // Required texts, then the balance, then the accounts; nothing is sent on the way.
        form->submitButton()->click();
        QCOMPARE(form->fieldError(form->referenceField()), QStringLiteral("Wajib diisi"));
        // The blanks around the reference are typed on purpose: the request checked below must
        // hold "ADJ-001" without them.
        QTest::keyClicks(form->referenceField(), " ADJ-001 ");
        QTest::keyClicks(form->descriptionField(), "Setoran modal");
        // A line holds whole rupiah: sen are refused with the reason, not read as more digits.
        QTest::keyClicks(form->debitField(0), "1.500,50");
        QCOMPARE(form->debitField(0)->text(), QStringLiteral("Rp 1.500,50"));
        QVERIFY(form->debitField(0)->toolTip().contains(QStringLiteral("rupiah bulat")));
        form->debitField(0)->clear();
        // The same digits without separators are a whole amount, and the field groups them itself
        // as "Rp 150.050". This is the figure that "1.500,50" would have become if its separators
        // had simply been dropped.
        QTest::keyClicks(form->debitField(0), "150050");
        QCOMPARE(form->debitField(0)->text(), QStringLiteral("Rp 150.050"));
        // Leaves the entry 50 short, 150050 against 150000. The accounts are also still missing,
        // so the message that appears shows that the balance is checked before them.
        QTest::keyClicks(form->creditField(1), "150000");
        form->submitButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Entri harus seimbang (Debit = Kredit)"); }));
        QCOMPARE(f.snackBar()->kind(), SnackBarKind::Error);
        QCOMPARE(form->footerText(), QStringLiteral("Total Debit: Rp 150.050\nTotal Kredit: Rp 150.000\nSelisih: Rp 50"));
        form->creditField(1)->clear();
        QTest::keyClicks(form->creditField(1), "150050");
        QVERIFY(form->footerText().endsWith("Seimbang"));
        form->submitButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Semua baris harus memilih akun"); }));
        // All the refusals so far must have stopped before the network. Checking it here, before
        // the accounts are picked, keeps the first() below on the one valid request.
        QVERIFY(f.server->requestsTo("POST", "/api/accounting/journals").isEmpty());

        // Accounts are picked from the searchable list.
        for (int i = 0; i < 2; ++i) {
            form->picker(i)->click();
            QVERIFY(settle([] { return modalDialog() != nullptr; }));
            auto* choice = qobject_cast<AccountChoiceDialog*>(modalDialog());
            QTest::keyClicks(choice->searchField(), i == 0 ? "KAS" : "jual");
            // Return picks from the filtered list, so the test first makes sure that a single
            // account is left. The typed "KAS" and "jual" also show that the search ignores case
            // and matches inside a word.
            QCOMPARE(choice->shownTexts().size(), 1);
            QTest::keyClick(choice->searchField(), Qt::Key_Return);
            QVERIFY(settle([] { return modalDialog() == nullptr; }));
        }
        QCOMPARE(form->picker(1)->text(), QStringLiteral("4100 - Penjualan"));
        // The day picked is the day sent, whatever the zone.
        form->dateField()->setDate(QDate(2024, 3, 15));
        QCOMPARE(form->dateField()->maximumDate(), QDate(2100, 1, 1));
        // The books are changed before the entry is sent, because the summary may ask again as
        // soon as the answer comes. The new revenue is the former 1000 plus the 150050 of this
        // entry.
        rows = QJsonArray{tbRow("4100", "Penjualan", "Revenue", 151050)};
        form->submitButton()->click();
        // Depth 2 means that the form has closed itself and the hub is on top again.
        QVERIFY(settle([&] { return f.host->nav->depth() == 2; }));
        const QJsonObject body = f.server->requestsTo("POST", "/api/accounting/journals").first().jsonObject();
        QCOMPARE(body.value("date").toString(), QStringLiteral("2024-03-15T00:00:00.000Z"));
        QCOMPARE(body.value("reference").toString(), QStringLiteral("ADJ-001"));
        QCOMPARE(body.value("status").toString(), QStringLiteral("posted"));
        QCOMPARE(body.value("lines").toArray().at(0).toObject(),
                 (QJsonObject{{"account_id", 1}, {"debit", 150050}, {"credit", 0}, {"description", ""}}));
        QCOMPARE(body.value("lines").toArray().at(1).toObject().value("account_id").toInt(), 2);
        QCOMPARE(f.snack(), QStringLiteral("Entri Jurnal berhasil diposting"));
        // The summary follows the new entry.
        QVERIFY(settle([&] { return labelOf(summary, "netIncome") == QStringLiteral("Rp 151.050"); }));
        // Exactly two reads: one when the hub was opened and one after the posting. A higher
        // number would mean that the summary asks more often than it needs to.
        QCOMPARE(requestsTo("GET", "/api/accounting/reports/trial-balance"), 2);
    }

    // An entry the back office posted but whose answer was lost (a gateway's 504): the error
    // shows, the form stays, the summary is read again; pressing again sends the same
    // "Idempotency-Key", a changed entry a new one.
    void newEntryAfterALostAnswer()
    {
        // The entry is booked and the answer is still an error. Assigning the whole array rather
        // than adding to it keeps the books the same however often the entry is sent.
        f.server->on("POST", "/api/accounting/journals", [this](const RecordedRequest&) {
            rows = QJsonArray{tbRow("4100", "Penjualan", "Revenue", 151050)};
            return StandInAnswer::error(504, "Gateway Timeout");
        });
        rows = QJsonArray{tbRow("4100", "Penjualan", "Revenue", 1000)};
        AccountingDashboard* summary = nullptr;
        AddJournalEntryScreen* form = nullptr;
        QVERIFY(openNewEntry(summary, form));
        QTest::keyClicks(form->referenceField(), "ADJ-002");
        QTest::keyClicks(form->descriptionField(), "Setoran modal");
        QTest::keyClicks(form->debitField(0), "150050");
        QTest::keyClicks(form->creditField(1), "150050");
        for (int i = 0; i < 2; ++i) {
            form->picker(i)->click();
            QVERIFY(settle([] { return modalDialog() != nullptr; }));
            auto* choice = qobject_cast<AccountChoiceDialog*>(modalDialog());
            QTest::keyClicks(choice->searchField(), i == 0 ? "KAS" : "jual");
            QTest::keyClick(choice->searchField(), Qt::Key_Return);
            QVERIFY(settle([] { return modalDialog() == nullptr; }));
        }
        form->submitButton()->click();
        QVERIFY(settle([&] { return f.snack().startsWith(QStringLiteral("Gagal memposting jurnal: ")); }));
        QCOMPARE(f.host->nav->top(), form);
        // The summary lies under the form and is brought up to date although the posting was
        // reported as failed. It moves from 1000 to 151050, so a user who goes back sees what was
        // really booked.
        QVERIFY(settle([&] { return labelOf(summary, "netIncome") == QStringLiteral("Rp 151.050"); }));
        // The form must have finished the first request before the button is pressed again, since
        // the test counts requests and a press during the first one could be lost.
        QVERIFY(settle([&] { return !form->isBusy(); }));

        form->submitButton()->click();
        QVERIFY(settle([&] { return f.server->requestsTo("POST", "/api/accounting/journals").size() == 2; }));
        QVERIFY(settle([&] { return !form->isBusy(); }));
        // Adding one letter makes this a different entry, "ADJ-002b". Under the old key a back
        // office could take it for a repeat of the first and drop it, so the third request needs a
        // key of its own.
        QTest::keyClicks(form->referenceField(), "b");
        form->submitButton()->click();
        QVERIFY(settle([&] { return f.server->requestsTo("POST", "/api/accounting/journals").size() == 3; }));
        const auto posts = f.server->requestsTo("POST", "/api/accounting/journals");
        QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
        QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
        QCOMPARE(posts[2].jsonObject().value("reference").toString(), QStringLiteral("ADJ-002b"));
        QVERIFY(!posts[2].header("Idempotency-Key").isEmpty());
        QVERIFY(posts[2].header("Idempotency-Key") != posts[0].header("Idempotency-Key"));
    }

    // ---- ledger

    void ledgerGroupsMonthsNewestFirst()
    {
        // The entries lie on either side of a month's end and are sent oldest first, so the page
        // has to sort them itself. Account 1 has a credit of 150000 in March and a debit of 200000
        // in April, a net of 50000.
        journals = QJsonArray{entryJson(1, "2025-03-31", "A", "Akhir Maret", {lineJson(1, 1, 0, 150000), lineJson(2, 2, 150000, 0)}),
                              entryJson(2, "2025-04-01", "B", "Awal April", {lineJson(3, 1, 200000, 0, QJsonValue::Null, "Setoran"),
                                                                             lineJson(4, 2, 0, 200000)})};
        auto* ledger = openPage<GeneralLedgerScreen>();
        QCOMPARE(ledger->view(), GeneralLedgerScreen::View::NoSelection);
        QVERIFY(settle([&] { return ledger->picker()->isVisible(); }));
        QCOMPARE(ledger->picker()->text(), QStringLiteral("Pilih Akun"));
        // The journal may still be on its way when the chart of accounts has come.
        ledger->selectAccount(3);
        QVERIFY(settle([&] { return ledger->view() != GeneralLedgerScreen::View::Loading; }));
        QCOMPARE(ledger->view(), GeneralLedgerScreen::View::NoActivity);
        ledger->selectAccount(1);
        QCOMPARE(ledger->view(), GeneralLedgerScreen::View::Ledger);
        QCOMPARE(ledger->monthLabels(), (QStringList{"APRIL 2025", "MARCH 2025"}));
        // The description of the line, "Setoran", is shown in preference to that of its entry,
        // "Awal April". The second card is the March credit, whose empty debit side shows a dash
        // and not "Rp 0".
        QCOMPARE(labelOf(ledger->itemCards().at(0), "itemDescription"), QStringLiteral("Setoran"));
        QCOMPARE(labelOf(ledger->itemCards().at(1), "itemDebit"), QStringLiteral("-"));
        QCOMPARE(labelOf(ledger->itemCards().at(1), "itemCredit"), QStringLiteral("Rp 150.000"));
        QCOMPARE(ledger->summaryText("ledgerNet"), QStringLiteral("Rp 50.000"));
        QCOMPARE(ledger->picker()->text(), QStringLiteral("1100 - Kas Kecil"));
    }

    // ---- statements

    void statementsFromTheTrialBalance()
    {
        // The profit is 1000 - 400 = 600. Added to the equity of 5000 it makes 5600, which matches
        // the cash of 5600 with no liabilities. The extra account of 0.01 is too small to show in
        // whole rupiah but must still be noticed by the trial balance.
        rows = QJsonArray{tbRow("1100", "Kas", "Asset", 5600), tbRow("2100", "Utang", "Liability", 0),
                          tbRow("3100", "Modal", "Equity", 5000), tbRow("4100", "Penjualan", "Revenue", 1000),
                          tbRow("5100", "Beban", "Expense", 400), tbRow("1999", "Selisih", "Asset", 0.01)};
        auto* sheet = openPage<BalanceSheetScreen>();
        QVERIFY(settle([&] { return sheet->view() == StatementPage::View::Content; }));
        // The balance sheet adds the current year's profit as an equity row of its own, with the
        // code 9999. It is not among the rows sent, and without it the two sides would differ by
        // 600.
        QCOMPARE(sheet->labelTexts("rowName").last(), QStringLiteral("Laba Tahun Berjalan"));
        QCOMPARE(sheet->labelTexts("rowCode").last(), QStringLiteral("9999"));
        QCOMPARE(sheet->labelTexts("rowBalance").last(), QStringLiteral("Rp 600"));
        QCOMPARE(sheet->labelText("totalEquity"), QStringLiteral("Rp 5.600"));
        QCOMPARE(sheet->labelText("liabilitiesAndEquity"), QStringLiteral("Rp 5.600"));
        saveScreenshot(f.host->window, "accounting_balance_sheet");
        f.host->nav->pop();

        auto* pl = openPage<ProfitLossScreen>();
        QVERIFY(settle([&] { return pl->view() == StatementPage::View::Content; }));
        QCOMPARE(pl->labelText("netProfit"), QStringLiteral("Rp 600"));
        // The margin is the net profit over revenue, 600 / 1000.
        QCOMPARE(pl->labelText("netMargin"), QStringLiteral("Margin Bersih: 60.0%"));
        f.host->nav->pop();

        // A stray sen unbalances the books.
        auto* tb = openPage<TrialBalanceScreen>();
        QVERIFY(settle([&] { return tb->view() == StatementPage::View::Content; }));
        // Debits are 5600 + 400 + 0.01 and credits 5000 + 1000, so the sides differ by 0.01. The
        // comparison must be made on the exact amounts, because the rounded ones would agree.
        QCOMPARE(tb->labelText("balanceWord"), QStringLiteral("Tidak Seimbang"));
        // The second row sent has a balance of zero, so it belongs on neither side and shows a
        // dash in both columns.
        QCOMPARE(tb->labelTexts("lineDebit").at(1), QStringLiteral("-"));
        QCOMPARE(tb->labelTexts("lineCredit").at(1), QStringLiteral("-"));
        saveScreenshot(f.host->window, "accounting_trial_balance");
        f.host->nav->pop();

        f.server->on("GET", "/api/accounting/reports/trial-balance", StandInAnswer{200, QJsonObject{}});
        // The trial balance already read is kept by its provider, and the next page would simply
        // show it. Invalidating it forces a new request, which now meets an object where a list of
        // rows is expected: a 200 alone does not make an answer usable.
        f.container->invalidate(trialBalanceProvider);
        auto* failed = openPage<ProfitLossScreen>();
        QVERIFY(settle([&] { return failed->view() == StatementPage::View::Error; }));
        QVERIFY(failed->errorText().startsWith("Error: Failed to load Trial Balance: "));
    }


    // An entry posted elsewhere reaches the summary, the journal list and the trial balance with a
    // reload: the hub's reads every tab again, and so does a statement's own.
    void aReloadReadsTheBooksAgain()
    {
        rows = QJsonArray{tbRow("1100", "Kas", "Asset", 1000), tbRow("4100", "Penjualan", "Revenue", 1000)};
        auto* hub = openPage<AccountingScreen>();
        auto* summary = qobject_cast<AccountingDashboard*>(hub->page(0));
        QVERIFY(settle([&] { return summary->view() == AccountingDashboard::View::Summary; }));
        // Visiting the journal tab makes it read its list once. The test then goes back to the
        // summary, so that the reload is pressed while the journal is out of sight and has to
        // reach it all the same.
        hub->selectTab(2);
        QVERIFY(settle([&] { return requestsTo("GET", "/api/accounting/journals") == 1; }));
        hub->selectTab(0);

        // Posted from another till meanwhile.
        rows = QJsonArray{tbRow("1100", "Kas", "Asset", 26000), tbRow("4100", "Penjualan", "Revenue", 26000)};
        journals = QJsonArray{entryJson(7, "2026-01-10", "JU-7", "Penjualan tunai", QJsonArray{})};
        auto* reload = hub->findChild<QToolButton*>(QStringLiteral("booksReload"));
        QVERIFY(reload);
        QCOMPARE(reload->accessibleName(), QStringLiteral("Muat ulang data akuntansi"));
        reload->click();
        QVERIFY(settle([&] { return requestsTo("GET", "/api/accounting/reports/trial-balance") == 2; }));
        QVERIFY(settle([&] { return labelOf(summary, "netIncome") == QStringLiteral("Rp 26.000"); }));
        QVERIFY(settle([&] { return requestsTo("GET", "/api/accounting/journals") == 2; }));

        auto* tb = openPage<TrialBalanceScreen>();
        QVERIFY(settle([&] { return tb->view() == StatementPage::View::Content; }));
        rows = QJsonArray{tbRow("1100", "Kas", "Asset", 30000), tbRow("4100", "Penjualan", "Revenue", 30000)};
        tb->findChild<QToolButton*>(QStringLiteral("booksReload"))->click();
        // The three reads are the hub's first, the hub's reload and this page's own reload. Cash
        // is an asset, so the new 30000 is looked for in the debit column.
        QVERIFY(settle([&] { return requestsTo("GET", "/api/accounting/reports/trial-balance") == 3; }));
        QVERIFY(settle([&] { return tb->view() == StatementPage::View::Content && tb->labelTexts("lineDebit").contains("Rp 30.000"); }));
    }

    // ---- the books follow the day

    // Each booking this till makes moves the books: the summary opened before it reads the trial
    // balance again by itself (no reload pressed, the hub still under the booking's page) and
    // says when it read it. The back office books each one as it answers.
    void theBooksFollowEachBookingOfThisTill_data()
    {
        // One run for each kind of booking. The name of the row is also its value, and the test
        // below compares against the same words to choose its steps, so a new kind needs a row
        // here and a branch there. The last branch takes whatever the others do not match.
        QTest::addColumn<QString>("booking");
        for (const char* kind : {"payroll generated", "payroll paid", "advance approved", "sale voided",
                                 "purchase received", "journal entry"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void theBooksFollowEachBookingOfThisTill()
    {
        QFETCH(QString, booking);
        double expenses = 0;
        rows = QJsonArray{tbRow("4100", "Penjualan", "Revenue", 1000)};
        // Stands for a back office that books as it answers: one call adds 400 to the expenses and
        // rewrites the rows. A single booking leaves 1000 - 400 = 600, and a second would leave
        // 200, so a request sent twice would show in the figures.
        const auto books = [&](const RecordedRequest&) {
            expenses += 400;
            rows = QJsonArray{tbRow("4100", "Penjualan", "Revenue", 1000), tbRow("5100", "Beban", "Expense", expenses)};
            return StandInAnswer{200, QJsonObject{{"message", "ok"}}};
        };
        // One draft payroll record, which gives the dashboard a card with a button to pay it. The
        // answer stays the same after the booking; the test looks at the books and not at the
        // payroll page.
        f.server->on("GET", "/api/hr/payroll/summary", [](const RecordedRequest&) {
            const QJsonObject record{{"id", 2}, {"month", "2025-03"}, {"start_date", "2025-03-01"}, {"end_date", "2025-03-31"},
                                     {"base_salary", 4000000}, {"commissions", 0}, {"deductions", 0},
                                     {"net_salary", 4000000}, {"status", "draft"}, {"total_work_days", 22}, {"total_present", 22},
                                     {"user", QJsonObject{{"id", 2}, {"username", "budi"}, {"full_name", "Budi Santoso"},
                                                          {"role", "cashier"},
                                                          {"employee_detail", QJsonObject{{"id", 2}, {"position", "Kasir"}}}}}};
            return StandInAnswer{200, QJsonArray{record}};
        });
        f.server->on("POST", "/api/hr/payroll/generate", books);
        f.server->on("POST", "/api/hr/payroll/{id}/pay", books);
        // The pending advance is given just to a request that asks for that status, and other
        // requests get an empty list. The same advance therefore cannot turn up under another
        // status as well.
        f.server->on("GET", "/api/hr/advances", [](const RecordedRequest& request) {
            const QJsonObject pending{{"id", 5}, {"user_id", 2}, {"amount", 100000}, {"reason", "Sekolah"},
                                      {"status", "pending"}, {"created_at", "2025-03-14T02:05:00Z"},
                                      {"user", QJsonObject{{"username", "kasir"}, {"full_name", "Kasir Demo"}}}};
            return StandInAnswer{200, request.queryValue("status") == QLatin1String("pending") ? QJsonArray{pending} : QJsonArray{}};
        });
        f.server->on("PUT", "/api/hr/advances/{id}/handle", books);
        f.server->on("POST", "/api/orders/{id}/void", books);
        f.server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"store_id", 1}, {"name", "Pusat"}}}});
        f.server->on("GET", "/api/suppliers", StandInAnswer{200, QJsonArray{QJsonObject{{"id", 4}, {"name", "PT Sumber"}}}});
        f.server->on("POST", "/api/purchase/receipts", books);
        f.server->on("POST", "/api/accounting/journals", books);

        auto* hub = openPage<AccountingScreen>();
        auto* summary = qobject_cast<AccountingDashboard*>(hub->page(0));
        QVERIFY(settle([&] { return summary->view() == AccountingDashboard::View::Summary; }));
        QCOMPARE(labelOf(summary, "netIncome"), QStringLiteral("Rp 1.000"));
        const auto readAt = [&] { return labelOf(hub, "booksReadAt"); };
        const auto clockText = [&] { return f.clock->now().toLocalTime().toString(QStringLiteral("HH:mm")); };
        QCOMPARE(readAt(), QStringLiteral("Data dibaca pukul ") + clockText());
        // Moves the clock on after the first reading was checked, so the time shown at the end
        // must be a different one. The rows stay as they are until a booking is made, so a reading
        // in between cannot produce the net income of 600 that the test waits for.
        f.clock->advance(5 * 60 * 1000);
        const int reads = requestsTo("GET", "/api/accounting/reports/trial-balance");

        if (booking == QLatin1String("payroll generated") || booking == QLatin1String("payroll paid")) {
            // The page opens over the hub, which stays beneath it. The summary pointer is still
            // good there and is what the end of the test looks at.
            auto* payroll = f.open<PayrollDashboardScreen>();
            QVERIFY(settle([&] { return !payroll->isLoading() && !payroll->cards().isEmpty(); }));
            if (booking == QLatin1String("payroll generated")) {
                payroll->generateButton()->click();
                QVERIFY(settle([] { return qobject_cast<PayrollRangeDialog*>(modalDialog()) != nullptr; }));
                modalDialog()->accept();
            } else {
                payroll->cards().at(0)->findChild<QPushButton*>("payButton")->click();
                QVERIFY(settle([] { return modalDialog() != nullptr; }));
                modalDialog()->findChild<QPushButton*>("confirmButton")->click();
            }
        } else if (booking == QLatin1String("advance approved")) {
            auto* advances = f.open<AdvanceManagementScreen>();
            QVERIFY(settle([&] { return !advances->cards().isEmpty(); }));
            advances->cards().first()->findChild<QPushButton*>("approveButton")->click();
            QVERIFY(settle([] { return qobject_cast<AdvanceConfirmDialog*>(modalDialog()) != nullptr; }));
            qobject_cast<AdvanceConfirmDialog*>(modalDialog())->actionButton()->click();
        } else if (booking == QLatin1String("sale voided")) {
            // A paid sale in the form the back office sends, with one sub-order and no items,
            // which is enough for the details page to offer a void. It goes through the real
            // fromJson, so a change in the required fields shows up here as a parse error with its
            // text.
            const QJsonObject sale{{"transaction_id", "TRX-9"}, {"created_at", "2025-03-15T02:00:00Z"}, {"status", "paid"},
                                   {"order_type", "dine_in"}, {"total_amount", 1000}, {"payments", QJsonArray{}},
                                   {"sub_orders", QJsonArray{QJsonObject{{"id", 1}, {"branch_id", 1}, {"subtotal", 1000},
                                                                         {"total_amount", 1000}, {"created_at", "2025-03-15T02:00:00Z"},
                                                                         {"items", QJsonArray{}}}}}};
            // The user is signed in before the details page is built, and the test then requires
            // the void button to be there.
            f.signIn();
            const Result<TransactionModel> parsed = TransactionModel::fromJson(sale);
            QVERIFY2(parsed, qPrintable(parsed ? QString() : parsed.error()));
            auto* details = new OrderDetailsScreen(*f.container, *parsed);
            f.host->nav->push(details);
            QVERIFY(details->voidButton());
            details->voidButton()->click();
            QDialog* confirm = nullptr;
            // The dialog is looked up by name below the details page, and the assignment inside
            // the condition keeps the pointer for the press that follows. It must also be visible,
            // since a dialog can exist before it is shown.
            QVERIFY(settle([&] { return (confirm = details->findChild<QDialog*>("voidConfirmDialog")) && confirm->isVisible(); }));
            confirm->findChild<QPushButton*>("voidConfirmButton")->click();
        } else if (booking == QLatin1String("purchase received")) {
            auto* receipt = f.open<PurchaseReceiptScreen>();
            // Replaces the product dialog with a coroutine that returns one fixed product at once.
            // The receipt page awaits it as it would the user's choice, so the test needs no
            // product list from the server.
            receipt->setProductChooser([](QWidget*) -> QCoro::Task<std::optional<product::Product>> {
                product::ProductFields fields;
                fields.id = 21;
                fields.name = QStringLiteral("Tepung");
                fields.price = 2500;
                co_return product::Product(fields);
            });
            QVERIFY(receipt->branchSelector());
            // The branches come from the server, so the selector is empty at first. Choosing index
            // 0 before its one entry has arrived would select nothing.
            QVERIFY(settle([&] { return receipt->branchSelector()->count() == 1; }));
            receipt->branchSelector()->setCurrentIndex(0);
            QTest::mouseClick(receipt->supplierField(), Qt::LeftButton);
            auto* picker = qobject_cast<SupplierPicker*>(modalDialog());
            QVERIFY(picker);
            QVERIFY(settle([&] { return picker->view() == SupplierPicker::View::List; }));
            picker->choose(0);
            QVERIFY(settle([&] { return !receipt->supplierField()->text().isEmpty(); }));
            receipt->addItemButton()->click();
            QTest::mouseClick(receipt->line(0).product, Qt::LeftButton);
            // Lets the page take over the chosen product before the quantity is typed into the
            // same line.
            QCoreApplication::processEvents();
            QTest::keyClicks(receipt->line(0).quantity, "10");
            receipt->confirmButton()->click();
        } else {
            summary->findChild<QPushButton*>("newJournalButton")->click();
            AddJournalEntryScreen* form = nullptr;
            QVERIFY(settle([&] { return (form = qobject_cast<AddJournalEntryScreen*>(f.host->nav->top())) && form->picker(0)
                                        && form->picker(0)->isVisible(); }));
            // Both sides hold 400 so that the entry passes the balance check. What the summary
            // shows comes from the scripted handler, which books its own 400 whatever the request
            // says.
            QTest::keyClicks(form->referenceField(), "ADJ-9");
            QTest::keyClicks(form->descriptionField(), "Beban listrik");
            QTest::keyClicks(form->debitField(0), "400");
            QTest::keyClicks(form->creditField(1), "400");
            for (int i = 0; i < 2; ++i) {
                form->picker(i)->click();
                QVERIFY(settle([] { return modalDialog() != nullptr; }));
                auto* choice = qobject_cast<AccountChoiceDialog*>(modalDialog());
                QTest::keyClicks(choice->searchField(), i == 0 ? "Beban" : "Kas");
                QTest::keyClick(choice->searchField(), Qt::Key_Return);
                QVERIFY(settle([] { return modalDialog() == nullptr; }));
            }
            form->submitButton()->click();
        }
        // Needs no reload press: the booking itself has to make the summary read again. On failure
        // the message adds the income shown, the last snack text and the number of journal posts,
        // which helps to tell a booking that was refused from a summary that was not updated.
        QVERIFY2(settle([&] { return labelOf(summary, "netIncome") == QStringLiteral("Rp 600"); }),
                 qPrintable(labelOf(summary, "netIncome") + " " + f.snack() + " "
                            + QString::number(requestsTo("POST", "/api/accounting/journals"))));
        // The booking reached the back office exactly once. The two checks after it confirm that
        // the trial balance was read again and that the label shows the time of the moved clock.
        QCOMPARE(expenses, 400.0);
        QVERIFY(requestsTo("GET", "/api/accounting/reports/trial-balance") > reads);
        QCOMPARE(readAt(), QStringLiteral("Data dibaca pukul ") + clockText());
    }

    // While a page of the books is shown it reads them again every minute (bookings from other
    // tills and the web reach no socket of this one); hidden, it asks nothing.
    void theBooksAreReadEveryMinuteWhileShown()
    {
        rows = QJsonArray{tbRow("4100", "Penjualan", "Revenue", 1000)};
        auto* hub = openPage<AccountingScreen>();
        auto* summary = qobject_cast<AccountingDashboard*>(hub->page(0));
        QVERIFY(settle([&] { return summary->view() == AccountingDashboard::View::Summary; }));
        const auto reads = [&] { return requestsTo("GET", "/api/accounting/reports/trial-balance"); };
        QCOMPARE(reads(), 1);
        rows = QJsonArray{tbRow("4100", "Penjualan", "Revenue", 7000)};
        // Stops one millisecond before the interval ends, when nothing may have been asked yet.
        // The single millisecond that follows completes it and must bring the second read. The
        // events are handled in between so that an early request would have had its chance to
        // show.
        f.clock->advance(kBooksRereadMs - 1);
        QCoreApplication::processEvents();
        QCOMPARE(reads(), 1);
        f.clock->advance(1);
        QVERIFY(settle([&] { return labelOf(summary, "netIncome") == QStringLiteral("Rp 7.000"); }));
        QCOMPARE(reads(), 2);
        QCOMPARE(labelOf(hub, "booksReadAt"),
                 QStringLiteral("Data dibaca pukul ") + f.clock->now().toLocalTime().toString(QStringLiteral("HH:mm")));

        // A statement over the hub: its own minute; the hub under it asks nothing.
        auto* pl = openPage<ProfitLossScreen>();
        QVERIFY(settle([&] { return pl->view() == StatementPage::View::Content; }));
        rows = QJsonArray{tbRow("4100", "Penjualan", "Revenue", 9000)};
        f.clock->advance(kBooksRereadMs);
        // The statement opens with the books already read, so the count goes from 2 to 3 only when
        // its minute is over. The hub beneath would have made it 4; the count is taken once more
        // after handling events, to catch a late request from there.
        QVERIFY(settle([&] { return reads() == 3 && pl->labelText("netProfit") == QStringLiteral("Rp 9.000"); }));
        QCoreApplication::processEvents();
        QCOMPARE(reads(), 3);
        QVERIFY(!pl->findChild<QLabel*>("booksReadAt")->text().isEmpty());

        // Nothing of the books shown: nothing read.
        f.host->nav->push(new QWidget());
        QCoreApplication::processEvents();
        f.clock->advance(10 * kBooksRereadMs);
        QCoreApplication::processEvents();
        QCOMPARE(reads(), 3);
    }

    // ---- till sizes

    void longNamesFitTheWindow_data() { addTillSizeRows(); }

    // A name of 80 characters, and one long word, on every page with many rows: the page stays
    // as wide as the window, buttons and amounts in view, the name cut with "…" and whole in its
    // tooltip and accessible name.
    void longNamesFitTheWindow()
    {
        QFETCH(QSize, size);
        const QString spaced = QStringLiteral("Piutang Usaha Pelanggan Korporat Wilayah Jabodetabek dan Sekitarnya Periode Berjalan");
        const QString word = QStringLiteral("PendapatanJasaKonsultasiManajemenKeuanganDanPerpajakanUntukKlienKorporat");
        const char* types[] = {"Asset", "Revenue", "Liability", "Equity", "Expense"};
        accounts = {};
        // The types are dealt out by position so that each statement gets a long name. The spaced
        // one is an asset and appears on the balance sheet, the single word is revenue and appears
        // under profit and loss, and the trial balance has both. Thirty rows and twelve-digit
        // amounts also fill the page in height and width.
        for (int i = 0; i < 30; ++i) {
            const QString name = i == 0 ? spaced : i == 1 ? word : QStringLiteral("Akun %1").arg(i);
            accounts.append(accountJson(i + 1, QString::number(1100 + i), name, types[i % 5], 123456789012.0));
            rows.append(tbRow(QString::number(1100 + i), name, types[i % 5], 123456789012.0));
        }
        // The description joins both long names, and the lines use the first two accounts. Account
        // 2 is thus on all twenty entries, which gives its ledger plenty of rows further down.
        for (int i = 0; i < 20; ++i)
            journals.append(entryJson(i + 1, "2025-03-01", QStringLiteral("JRN-%1").arg(i), spaced + " " + word,
                                      {lineJson(1, 1, 123456789012.0, 0, accounts[0], word),
                                       lineJson(2, 2, 0, 123456789012.0, accounts[1])}));
        QWidget& window = f.host->window;
        window.resize(size);
        const QString tag = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        // Applied to whatever page is on show. A failing QVERIFY in here leaves just the lambda,
        // so the failure is recorded and the test still goes on to the other pages.
        auto check = [&](const QString& page) {
            QCoreApplication::processEvents();
            saveScreenshot(window, QStringLiteral("accounting_long_names_") + page + tag);
            // A page whose minimum width is too large would push the window wider than it was set.
            // The checks below would then pass against the wrong width, so this comes first.
            QCOMPARE(window.width(), size.width());
            // The search covers the whole window, including pages that lie hidden under the
            // current one, so what is not visible is skipped. A maximum of 0 on the horizontal bar
            // means that the content fits.
            for (QScrollArea* scroll : window.findChildren<QScrollArea*>())
                QVERIFY2(!scroll->isVisible() || scroll->horizontalScrollBar()->maximum() == 0,
                         qPrintable(page + " scrolls sideways"));
            for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
                // The position is taken relative to the window, as buttons sit at different
                // depths. QRect::right() is the last pixel inside, so a button 100 wide at 700
                // ends at 799 and just fits a window of 800.
                const QRect at(button->mapTo(&window, QPoint()), button->size());
                QVERIFY2(!button->isVisible() || (at.left() >= 0 && at.right() < window.width()),
                         qPrintable(page + " hides " + button->objectName()));
            }
            // A name is whole or cut with "…", never clipped, and always whole to a mouse or screen reader.
            int names = 0;
            // Labels without either long name are passed over. Those that have one are counted, so
            // that a page which shows none fails at the end instead of passing with nothing
            // checked.
            for (ElidedLabel* label : window.findChildren<ElidedLabel*>()) {
                if (!label->isVisible() || !(label->fullText().contains(spaced) || label->fullText().contains(word)))
                    continue;
                ++names;
                QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                         qPrintable(page + " clips " + label->text()));
                QVERIFY(label->text() == label->fullText()
                        || (label->text().endsWith(QStringLiteral("…")) && label->toolTip() == label->fullText()));
                QCOMPARE(label->accessibleName(), label->fullText());
            }
            // The picker puts the account code before the name, as in "1100 - Kas Kecil", so the
            // name is matched at the end of its text. The text must be narrower than the whole
            // button, and not just equal to it.
            for (AccountPicker* picker : window.findChildren<AccountPicker*>()) {
                if (!picker->isVisible() || !(picker->fullText().endsWith(spaced) || picker->fullText().endsWith(word)))
                    continue;
                ++names;
                QVERIFY2(picker->fontMetrics().horizontalAdvance(picker->text()) < picker->width(),
                         qPrintable(page + " clips " + picker->text()));
                QVERIFY(picker->text() == picker->fullText()
                        || (picker->text().endsWith(QStringLiteral("…")) && picker->toolTip() == picker->fullText()));
            }
            QVERIFY2(names > 0, qPrintable(page + " shows no long name"));
        };

        auto* hub = openPage<AccountingScreen>();
        hub->selectTab(1);
        auto* chart = qobject_cast<CoAScreen*>(hub->page(1));
        QVERIFY(settle([&] { return chart->view() == CoAScreen::View::List; }));
        check("chart");
        hub->selectTab(2);
        auto* journal = qobject_cast<JournalScreen*>(hub->page(2));
        QVERIFY(settle([&] { return journal->view() == JournalScreen::View::List; }));
        // The lines of a card are hidden until its head is pressed. Opening one brings the long
        // account names and line descriptions into view for the check.
        journal->cards().at(0)->findChild<QPushButton*>("journalHead")->click();
        check("journal");

        auto* form = openPage<AddJournalEntryScreen>();
        QVERIFY(settle([&] { return form->picker(0) && form->picker(0)->isVisible(); }));
        // The form starts with two lines, so six more make eight. The accounts are then picked in
        // turn by ids 1, 2 and 3, of which the first two have the long names.
        for (int i = 0; i < 6; ++i)
            form->addLine();
        QCoreApplication::processEvents();
        for (int i = 0; i < form->lines().size(); ++i)
            form->picker(i)->select(i % 3 + 1);
        QTest::keyClicks(form->debitField(0), "123456789012");
        check("new_entry");
        f.host->nav->pop();

        auto* ledger = openPage<GeneralLedgerScreen>();
        QVERIFY(settle([&] { return ledger->picker()->isVisible(); }));
        ledger->selectAccount(2);
        QVERIFY(settle([&] { return ledger->view() == GeneralLedgerScreen::View::Ledger; }));
        check("ledger");
        f.host->nav->pop();

        // The three pages are different types, so each is opened by a function that returns their
        // common base. The loop can then wait for, check and close them in the same way, and the
        // page's object name labels its screenshot and its messages.
        const std::function<StatementPage*()> statements[] = {[&] { return openPage<TrialBalanceScreen>(); },
                                                              [&] { return openPage<ProfitLossScreen>(); },
                                                              [&] { return openPage<BalanceSheetScreen>(); }};
        for (const auto& open : statements) {
            StatementPage* page = open();
            QVERIFY(settle([&] { return page->view() == StatementPage::View::Content; }));
            check(page->objectName());
            f.host->nav->pop();
        }
    }

    // ---- business report

    void businessReportIsCheckedThenSaved()
    {
        const QByteArray pdf = smallPdf();
        f.server->on("GET", "/api/reports/business", StandInAnswer::raw(200, pdf, "application/pdf"));
        auto* reports = openPage<accounting::ReportsScreen>();
        reports->openCard("Laporan Bisnis");
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        auto* dialog = qobject_cast<BusinessReportDialog*>(modalDialog());
        // The dialog starts with the current month up to now. The range box is disabled because
        // the dates follow from the chosen period; the user can set them only under "Custom".
        QCOMPARE(dialog->rangeText(), QStringLiteral("01 Mar 2025 - 15 Mar 2025"));
        QVERIFY(!dialog->rangeBox()->isEnabled());
        dialog->downloadButton()->click();
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
        const RecordedRequest asked = f.server->requestsTo("GET", "/api/reports/business").first();
        // The range is sent in UTC. 1 March 00:00 in Jakarta is 17:00 on 28 February, and the end
        // is the present moment on the fixture's clock, 10:00 local time. The file name keeps the
        // local day, 20250301 and not 20250228.
        QCOMPARE(asked.queryValue("start_date"), QStringLiteral("2025-02-28T17:00:00.000Z"));
        QCOMPARE(asked.queryValue("end_date"), QStringLiteral("2025-03-15T03:00:00.000Z"));
        const QString path = documents.filePath("Business_Report_20250301.pdf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The saved file must match the answer byte for byte, and the path opened must be the very
        // one that was written and named in the message.
        QCOMPARE(file.readAll(), pdf);
        QCOMPARE(opened, QStringList{path});
        QCOMPARE(f.snack(), QStringLiteral("Laporan disimpan di ") + path);
        // The file has to go before the second half of the test, which checks that a refused
        // answer leaves no file at this same path.
        QFile::remove(path);

        // Anything but a PDF is neither written nor opened.
        f.server->on("GET", "/api/reports/business", StandInAnswer::raw(200, "<html>maintenance</html>", "text/html"));
        reports->openCard("Laporan Bisnis");
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        dialog = qobject_cast<BusinessReportDialog*>(modalDialog());
        dialog->downloadButton()->click();
        QVERIFY(settle([&] { return f.snack().startsWith("Gagal membuat laporan: "); }));
        QCOMPARE(f.snack(), QStringLiteral("Gagal membuat laporan: Berkas yang diterima bukan PDF"));
        // The refusal leaves the dialog open and ready for another try. The opener's list still
        // holds the one path from the first download, so the second answer was not opened.
        QVERIFY(dialog->isVisible() && dialog->downloadButton()->isEnabled());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(opened.size(), 1);
        dialog->reject();
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
    }

    void lastMonthAndCustomCoverWholeDays()
    {
        // The dialog is built without being shown, as its dates can be read without a window. The
        // test owns each one and deletes it before making the next.
        auto* dialog = new BusinessReportDialog(*f.container);
        dialog->choosePeriod("Last Month");
        QCOMPARE(dialog->rangeText(), QStringLiteral("01 Feb 2025 - 28 Feb 2025"));
        QCOMPARE(BusinessReportDialog::serverTime(dialog->start()), QStringLiteral("2025-01-31T17:00:00.000Z"));
        // The end is the last millisecond of the local day: 23:59:59.999 on 28 February in Jakarta
        // is 16:59:59.999 UTC. An end at midnight would leave out what was booked on the last day.
        QCOMPARE(BusinessReportDialog::serverTime(dialog->end()), QStringLiteral("2025-02-28T16:59:59.999Z"));
        // "Custom" keeps the former range until one is picked.
        dialog->choosePeriod("Custom");
        QCOMPARE(dialog->rangeText(), QStringLiteral("01 Feb 2025 - 28 Feb 2025"));
        QVERIFY(dialog->rangeBox()->isEnabled());
        // A range across the turn of the year. Both days are included in full, so the end is the
        // last millisecond of 2 January, and the file is named after the local start day, 30
        // December 2024.
        dialog->setCustomRange(QDate(2024, 12, 30), QDate(2025, 1, 2));
        QCOMPARE(BusinessReportDialog::serverTime(dialog->end()), QStringLiteral("2025-01-02T16:59:59.999Z"));
        QCOMPARE(BusinessReportDialog::fileNameFor(dialog->start()), QStringLiteral("Business_Report_20241230.pdf"));
        delete dialog;
        // January reaches back into December; a leap year's February ends on the 29th.
        f.clock->setNow(QDateTime(QDate(2024, 3, 5), QTime(1, 0), Qt::UTC));
        dialog = new BusinessReportDialog(*f.container);
        dialog->choosePeriod("Last Month");
        QCOMPARE(dialog->rangeText(), QStringLiteral("01 Feb 2024 - 29 Feb 2024"));
        delete dialog;
        f.clock->setNow(QDateTime(QDate(2025, 1, 10), QTime(1, 0), Qt::UTC));
        dialog = new BusinessReportDialog(*f.container);
        dialog->choosePeriod("Last Month");
        // The month before January 2025 is December 2024, so the year has to go back as well. The
        // short month name is the Indonesian "Des".
        QCOMPARE(dialog->rangeText(), QStringLiteral("01 Des 2024 - 31 Des 2024"));
        delete dialog;
    }
};

int main(int argc, char** argv)
{
    // The books are tested in Jakarta time, where local midnight is the previous day in UTC.
    qputenv("TZ", "Asia/Jakarta");
    tzset();
    QApplication app(argc, argv);
    TestAccountingScreens test;
    // The result is the number of failed tests, so the process ends with 0 only when all have
    // passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accounting_screens.moc"
