#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>

#include <ctime>

#include "../profile/screen_test_host.h"
#include "core/database/app_database.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/form_field.h"
#include "core/widgets/page_header.h"
#include "support/sqlite_shell.h"
#include "support/till_sizes.h"
#include "features/reservation/presentation/add_edit_reservation_dialog.h"
#include "features/reservation/presentation/reservation_list_screen.h"
#include "features/sync/data/sync_repository.h"

// Local days are those of Jakarta (UTC+7); the fake clock stands at 07:00 on 1 January 2026.
namespace {
// Midnight UTC that day is 1767225600; Jakarta is seven hours ahead, so its midnight falls 25200
// seconds earlier. Tests add local hours to it: kJan1 + 19 * 3600 is 19:00 on the wall clock.
constexpr qint64 kJan1 = 1767200400; // 2026-01-01 00:00 in Jakarta

// Searches all descendants by object name and returns the first that is also a T, so asking for a
// QPushButton does not find a QToolButton of that name. A null parent gives null, which lets
// lookups be chained.
template <class T>
T* child(QObject* parent, const char* name)
{
    return parent ? parent->findChild<T*>(QLatin1String(name)) : nullptr;
}

// The id and username are fixed because the tests vary only the role and the branch. std::nullopt
// makes a user who belongs to no branch.
User staff(const QString& role, std::optional<qint64> branchId)
{
    return User({.id = 5, .username = QStringLiteral("staff"), .role = role, .branchId = branchId});
}
} // namespace

// Qt Test runs init() and cleanup() around every test function, and around every data row of the
// functions that have a _data() partner. Each row therefore starts with an empty database and an
// empty request log.
class TestReservationScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Shared with the host's container through the databaseProvider override, so a row written
    // here reaches the same AppDatabase that the screen is watching.
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<FakeClock> clock;
    // Owns the window, the container and the server. It is taken down before the database, which
    // its container refers to.
    std::unique_ptr<ScreenTestHost> host;

    // Queries the database file by its path instead of going through db, so it shows what was
    // really stored. Columns come back joined by '|', as in "-1|Rina|0".
    QString shell(const QString& sql) const { return shellValue(dir->filePath("db.sqlite"), sql); }
    // A non-empty extra is the status and also seats the party at table 7; without it the row is
    // "pending" with a null table. The party is two guests either way. The row goes straight into
    // the local database, so the server never hears of it.
    void insertRow(qint64 id, qint64 branch, const QString& name, qint64 at, const QString& extra = {})
    {
        const auto r = QCoro::waitFor(db->execute(
            QStringLiteral("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, status, table_id) "
                           "VALUES (?, ?, ?, ?, 2, ?, ?)"),
            {id, branch, name, at, extra.isEmpty() ? QStringLiteral("pending") : extra,
             extra.isEmpty() ? std::optional<qint64>() : std::optional<qint64>(7)}));
        QVERIFY(r.has_value());
    }

    // The user is signed in before the screen is built, so that the screen has a role and a branch
    // to go by from the start. The caller gets the screen at once, with its first fetch possibly
    // still under way, and has to wait for what it needs.
    ReservationListScreen* open(const User& user)
    {
        host->signIn(user);
        auto* screen = host->push(new ReservationListScreen(*host->container));
        return screen;
    }

    // Waits for the dialog to appear as a descendant of the screen. A dialog that was closed but
    // not yet destroyed would be found as well, so tests that open a second one first wait until
    // the previous one is gone.
    AddEditReservationDialog* editor(QWidget* screen)
    {
        AddEditReservationDialog* dialog = nullptr;
        // QTRY_VERIFY leaves by a bare return when it fails, which a function returning a pointer
        // cannot contain. The lambda gives the macro a void body.
        [&] { QTRY_VERIFY((dialog = screen->findChild<AddEditReservationDialog*>())); }();
        return dialog;
    }

    // Reads the screen's rows, not its widgets. The cards may follow a moment later, so tests that
    // need them wait for them separately.
    static QStringList names(const ReservationListScreen* screen)
    {
        QStringList out;
        for (const auto& row : screen->rows())
            out << row.customerName();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The expected times and dates are all Jakarta's, so the zone is fixed whatever the
        // machine uses. tzset() makes the C library read the changed variable; it has to run
        // before any local time is worked out.
        qputenv("TZ", "Asia/Jakarta");
        tzset();
        // The screenshots show the app's own look.
        AppTheme::apply(*qApp);
    }
    void init()
    {
        clock = std::make_shared<FakeClock>();
        // Installed before the database, the host and any screen exist, so that none of them sees
        // the real date. Tests that expect today to be 2026-01-01 depend on it.
        setAppClock(clock);
        dir = std::make_unique<QTemporaryDir>();
        db = std::make_shared<AppDatabase>(dir->filePath("db.sqlite"));
        // Created now, so that building the schema does not count against the waits below.
        QVERIFY(QCoro::waitFor(db->select(QStringLiteral("SELECT 1"))).has_value());
        host = std::make_unique<ScreenTestHost>();
        // The override has to be given at start, so the screens use the temporary database. The
        // server routes below can only be registered once this has succeeded.
        QVERIFY(host->start({databaseProvider.overrideWithValue(db)}));
        // The answer is empty, yet rows inserted locally are still expected in the lists: an empty
        // fetch must not hide them. Tests needing another answer register the same route again,
        // and the later registration counts.
        host->server->on("GET", "/api/reservations", StandInAnswer{200, QJsonArray()});
        host->server->on("POST", "/api/reservations", StandInAnswer{201, QJsonObject{{"id", 91}}});
        host->server->on("PUT", "/api/reservations/{id}", StandInAnswer{200, QJsonObject{}});
        host->server->on("DELETE", "/api/reservations/{id}", StandInAnswer{200, QJsonObject{}});
    }
    void cleanup()
    {
        // The order matters: the host goes first because its container shares the database, then
        // the database, and only then the directory, whose destructor deletes the file.
        host.reset();
        db.reset();
        dir.reset();
        setAppClock(nullptr);
    }

    // Opening asks for today's reservations of the user's branch; a saved reservation shows in
    // the watched list without another request.
    void openingFetchesTodayAndASaveShowsInTheList()
    {
        auto* screen = open(staff(QStringLiteral("cashier"), 3));
        // Waiting for the request first makes it possible to take first() on the next line.
        QTRY_COMPARE(host->server->requestsTo("GET", "/api/reservations").size(), 1);
        const auto fetch = host->server->requestsTo("GET", "/api/reservations").first();
        QCOMPARE(fetch.queryValue("branch_id"), QStringLiteral("3"));
        QCOMPARE(fetch.queryValue("date"), QStringLiteral("2026-01-01"));
        QTRY_COMPARE(screen->view(), ReservationListScreen::View::Empty);
        // isVisibleTo() asks whether the box would show if the screen did, so the check does not
        // depend on the window being on display. A user with a branch has nothing to choose.
        QVERIFY(!child<QWidget>(screen, "branchBox")->isVisibleTo(screen));

        QTest::mouseClick(child<QPushButton>(screen, "addReservationButton"), Qt::LeftButton);
        auto* dialog = editor(screen);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Reservasi Baru"));
        QCOMPARE(dialog->guestsField()->text(), QStringLiteral("2"));
        QCOMPARE(dialog->chosenStatus(), QStringLiteral("pending"));
        dialog->nameField()->lineEdit()->setText(QStringLiteral("Budi Santoso"));
        dialog->contactField()->lineEdit()->setText(QStringLiteral("0812-3456-7890"));
        dialog->guestsField()->lineEdit()->setText(QStringLiteral("4"));
        dialog->timeEdit()->setTime(QTime(19, 30));
        dialog->noteEdit()->setPlainText(QStringLiteral("Dekat jendela"));
        ScreenTestHost::screenshot(dialog, QStringLiteral("reservation_editor"));
        QTest::mouseClick(child<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
        // findChild() also finds a hidden dialog, so this waits for its destruction and not merely
        // for it to close.
        QTRY_VERIFY(!screen->findChild<AddEditReservationDialog*>());

        QTRY_COMPARE(names(screen), QStringList{QStringLiteral("Budi Santoso")});
        QTRY_COMPARE(screen->view(), ReservationListScreen::View::List);
        // Stored here at once, then moved to the server's id.
        QTRY_COMPARE(shell("SELECT id, branch_id, pax, contact, note, is_synced, reservation_time FROM reservations"),
                 QStringLiteral("91|3|4|0812-3456-7890|Dekat jendela|1|%1").arg(kJan1 + 19 * 3600 + 1800));
        // Compared without waiting: the count must still be the single fetch from opening, after
        // the new row has already been listed.
        QCOMPARE(host->server->requestsTo("GET", "/api/reservations").size(), 1);
        auto* card = child<QWidget>(screen, "reservationCard");
        QVERIFY(card);
        QCOMPARE(child<QLabel>(card, "timeBox")->text(), QStringLiteral("19:30"));
        QCOMPARE(child<QLabel>(card, "statusTag")->text(), QStringLiteral("PENDING"));
        QCOMPARE(child<QLabel>(card, "guestsLine")->text(), QStringLiteral("4 Tamu"));
        // Written behind the screen's back to show that the list follows the database. Sari's
        // 12:00 has to come ahead of Budi's 19:30 although her row was added later.
        insertRow(2, 3, QStringLiteral("Sari"), kJan1 + 12 * 3600, QStringLiteral("confirmed"));
        // The extra parentheses keep the comma inside the braces from being taken as a separator
        // between macro arguments.
        QTRY_COMPARE(names(screen), (QStringList{QStringLiteral("Sari"), QStringLiteral("Budi Santoso")}));
        // The rows are already right at this point, but the cards are built from them separately,
        // so the screenshot waits for both cards and for the first to be visible.
        QTRY_COMPARE(screen->findChildren<QWidget*>(QStringLiteral("reservationCard")).size(), 2);
        QTRY_VERIFY(child<QWidget>(screen, "reservationCard")->isVisible());
        ScreenTestHost::screenshot(host->window.get(), QStringLiteral("reservation_list"));
    }

    // Saved while the server is out of reach: stored under a negative id, unsynced, and listed;
    // the next synchronisation posts it and the listed row takes the server's id.
    void anOfflineSaveIsUploadedByTheNextSync()
    {
        // Replaces the 201 from init(). A 503 counts as the server being out of reach, unlike the
        // 422 in aRefusedSaveIsReported(), which refuses the reservation itself.
        host->server->on("POST", "/api/reservations", StandInAnswer::error(503, QStringLiteral("busy")));
        auto* screen = open(staff(QStringLiteral("cashier"), 3));
        screen->_showAddEditDialog();
        auto* dialog = editor(screen);
        dialog->nameField()->lineEdit()->setText(QStringLiteral("Rina"));
        QTest::mouseClick(child<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
        // Allows 15 seconds instead of the usual five for the save to settle into its unsynced
        // state. The negative id is a local one that lasts until the server has given its own.
        QTRY_COMPARE_WITH_TIMEOUT(shell("SELECT id, customer_name, is_synced FROM reservations"), QStringLiteral("-1|Rina|0"),
                                  15000);
        QTRY_COMPARE(names(screen), QStringList{QStringLiteral("Rina")});
        // Being stored for later is not a failure, so the user must see no error message.
        QCOMPARE(host->snackText(), QString());
        // The creation's own request may still be under way; either way one row comes out.

        // The editor is open on the row while the push gives it the server's id: the save follows
        // the row there.
        QTRY_COMPARE(screen->rows().size(), 1);
        // The first dialog must be destroyed, or editor() below could return it instead of the new
        // one.
        QTRY_VERIFY(!screen->findChild<AddEditReservationDialog*>());
        screen->_showAddEditDialog(screen->rows().first());
        auto* editing = editor(screen);
        // The server recovers only after the dialog has opened, so the dialog was given the row
        // while its id was still -1. The push then changes the stored id to 92 under the open
        // dialog.
        host->server->on("POST", "/api/reservations", StandInAnswer{201, QJsonObject{{"id", 92}}});
        const auto pushed = QCoro::waitFor(host->container->read(syncRepositoryProvider)->pushData());
        QVERIFY(pushed.has_value());
        QCOMPARE(shell("SELECT id, customer_name, is_synced FROM reservations"), QStringLiteral("92|Rina|1"));
        QTRY_COMPARE(screen->rows().value(0).id(), 92);

        editing->nameField()->lineEdit()->setText(QStringLiteral("Rina Putri"));
        QTest::mouseClick(child<QPushButton>(editing, "saveButton"), Qt::LeftButton);
        // The dialog started from id -1, so a PUT to /api/reservations/92 shows that the save
        // looked up the row's present id. Using the old id would address a reservation the server
        // does not have.
        QTRY_COMPARE(host->server->requestsTo("PUT", "/api/reservations/{id}").size(), 1);
        QCOMPARE(host->server->requestsTo("PUT", "/api/reservations/{id}")[0].path, QStringLiteral("/api/reservations/92"));
        QTRY_COMPARE(shell("SELECT id, customer_name, is_synced FROM reservations"), QStringLiteral("92|Rina Putri|1"));
        QTRY_COMPARE(names(screen), QStringList{QStringLiteral("Rina Putri")});
        QCOMPARE(host->snackText(), QString());
    }

    void theGuideExplainsTheScreen()
    {
        auto* screen = open(staff(QStringLiteral("cashier"), 3));
        // The help button belongs to the page header, so it is looked up there and not among the
        // screen's own controls.
        QTest::mouseClick(child<QToolButton>(PageHeader::find(screen), "helpButton"), Qt::LeftButton);
        QWidget* guide = nullptr;
        // Searched for from the window, not from the screen, so the guide is found wherever in the
        // window it is attached.
        QTRY_VERIFY((guide = host->window->findChild<QWidget*>(QStringLiteral("ReservationGuide"))));
        QTRY_VERIFY(guide->isVisible());
        // Gathers the text of every label, so the test does not depend on where in the guide the
        // headings stand.
        QStringList titles;
        for (auto* label : guide->findChildren<QLabel*>())
            titles << label->text();
        QVERIFY(titles.contains(QStringLiteral("Panduan Reservasi")));
        QVERIFY(titles.contains(QStringLiteral("Kelola Status")));
    }

    // One row per role. The same reservation is shown to each, and only the owner's run goes on to
    // delete it.
    void onlyOwnersDelete_data()
    {
        QTest::addColumn<QString>("role");
        QTest::newRow("cashier") << QStringLiteral("cashier");
        QTest::newRow("manager") << QStringLiteral("manager");
        QTest::newRow("owner") << QStringLiteral("owner");
    }
    void onlyOwnersDelete()
    {
        QFETCH(QString, role);
        insertRow(40, 3, QStringLiteral("Ani"), kJan1 + 10 * 3600);
        auto* screen = open(staff(role, 3));
        QTRY_COMPARE(screen->view(), ReservationListScreen::View::List);
        auto* card = child<QWidget>(screen, "reservationCard");
        QVERIFY(child<QToolButton>(card, "editButton"));
        auto* remove = child<QToolButton>(card, "deleteButton");
        // findChild() would return a hidden button too, so null means that the card was built
        // without one. The edit button, by contrast, is expected for all three roles.
        QCOMPARE(remove != nullptr, role == QLatin1String("owner"));
        // For the cashier and the manager the missing button is the whole test.
        if (!remove)
            return;
        QTest::mouseClick(remove, Qt::LeftButton);
        QDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = screen->findChild<QDialog*>(QStringLiteral("confirmDialog"))));
        QCOMPARE(confirm->windowTitle(), QStringLiteral("Hapus Reservasi"));
        QTest::mouseClick(child<QPushButton>(confirm, "confirmButton"), Qt::LeftButton);
        QTRY_COMPARE(screen->view(), ReservationListScreen::View::Empty);
        // Not awaited: the DELETE must have reached the server by the time the row has left the
        // list. value(0) gives an empty request if none was recorded, so the comparison fails
        // instead of reading past the end.
        QCOMPARE(host->server->requestsTo("DELETE", "/api/reservations/{id}").value(0).path,
                 QStringLiteral("/api/reservations/40"));
    }

    // Offline, a deletion is refused with a message and the reservation stays.
    void anOfflineDeletionIsRefused()
    {
        insertRow(40, 3, QStringLiteral("Ani"), kJan1 + 10 * 3600);
        auto* screen = open(staff(QStringLiteral("owner"), 3));
        QTRY_COMPARE(screen->view(), ReservationListScreen::View::List);
        // Destroying the server makes the connection itself fail, where other tests answer with a
        // 503. It happens after the list has loaded, so the deletion is the request under test.
        host->server.reset();
        QTest::mouseClick(child<QToolButton>(screen, "deleteButton"), Qt::LeftButton);
        QDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = screen->findChild<QDialog*>(QStringLiteral("confirmDialog"))));
        QTest::mouseClick(child<QPushButton>(confirm, "confirmButton"), Qt::LeftButton);
        QTRY_COMPARE(host->snackText(), QStringLiteral("Failed to delete reservation: Tidak dapat terhubung ke server. "
                                                       "Periksa koneksi internet Anda."));
        // Checked once the message is up, when the attempt is over: a deletion is not kept for
        // later as an offline save is, so the row must be both listed and stored.
        QCOMPARE(names(screen), QStringList{QStringLiteral("Ani")});
        QCOMPARE(shell("SELECT count(*) FROM reservations"), QStringLiteral("1"));
    }

    // An empty message marks input that is accepted. Text that is not a whole number, or one
    // beyond 64 bits, is invalid; numbers that parse but are below 1 get the message about the
    // minimum; blank input is reported as required.
    void theGuestsField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("decimal") << QStringLiteral("2.5") << QStringLiteral("Tidak Valid");
        QTest::newRow("word") << QStringLiteral("dua") << QStringLiteral("Tidak Valid");
        QTest::newRow("empty") << QString() << QStringLiteral("Wajib diisi");
        QTest::newRow("too large") << QStringLiteral("99999999999999999999") << QStringLiteral("Tidak Valid");
        QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("Minimal 1 tamu");
        QTest::newRow("negative") << QStringLiteral("-3") << QStringLiteral("Minimal 1 tamu");
        // A leading plus sign and surrounding spaces are allowed, so "+1" is sent as 1 and " 7 "
        // as 7.
        QTest::newRow("one") << QStringLiteral("+1") << QString();
        QTest::newRow("spaces around") << QStringLiteral(" 7 ") << QString();
    }
    void theGuestsField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        auto* screen = open(staff(QStringLiteral("cashier"), 3));
        screen->_showAddEditDialog();
        auto* dialog = editor(screen);
        dialog->nameField()->lineEdit()->setText(QStringLiteral("Ani"));
        dialog->guestsField()->lineEdit()->setText(typed);
        QTest::mouseClick(child<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
        if (!message.isEmpty()) {
            // No waiting here: the click must check the field at once, keep the dialog open and
            // send nothing.
            QCOMPARE(dialog->guestsField()->errorText(), message);
            QVERIFY(dialog->isVisible());
            QVERIFY(host->server->requestsTo("POST", "/api/reservations").isEmpty());
            return;
        }
        QTRY_COMPARE(host->server->requestsTo("POST", "/api/reservations").size(), 1);
        // The body must carry a JSON number. The input is trimmed here to compare " 7 " with 7;
        // toInteger() would give 0 for a string, and the comparison would fail.
        QCOMPARE(host->server->requestsTo("POST", "/api/reservations")[0].jsonObject().value("pax").toInteger(),
                 typed.trimmed().toLongLong());
    }

    // An edited reservation shows its local time and keeps its table, its branch and a status
    // word the choices do not know.
    void editingKeepsWhatTheFormDoesNotShow()
    {
        // The branch is 4 while the user belongs to 3, so a save that filled in the user's own
        // branch would show. The status "seated" also gives the row table 7.
        insertRow(50, 4, QStringLiteral("Dewi"), kJan1 + 19 * 3600 + 5 * 60, QStringLiteral("seated"));
        auto* screen = open(staff(QStringLiteral("cashier"), 3));
        // Read from the database because a reservation of branch 4 does not belong in the list of
        // a branch 3 user.
        const auto row = QCoro::waitFor(db->select(db->reservations()).getSingle());
        QVERIFY(row.has_value());
        screen->_showAddEditDialog(*row);
        auto* dialog = editor(screen);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit Reservasi"));
        QCOMPARE(dialog->timeEdit()->time(), QTime(19, 5));
        QCOMPARE(dialog->dateEdit()->date(), QDate(2026, 1, 1));
        // "seated" is not among the choices, so nothing is selected. Falling back to the first
        // entry would make an untouched status look like a change.
        QCOMPARE(dialog->statusBox()->currentIndex(), -1);
        dialog->nameField()->lineEdit()->setText(QStringLiteral("Dewi Lestari"));
        QTest::mouseClick(child<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
        QTRY_COMPARE(host->server->requestsTo("PUT", "/api/reservations/{id}").size(), 1);
        // Only what the user changed goes: a status or table set at the front desk meanwhile is
        // not put back from this copy.
        const QJsonObject body = host->server->requestsTo("PUT", "/api/reservations/{id}")[0].jsonObject();
        // The whole body is compared, so any further key fails the test, including a status taken
        // from the empty selection.
        QCOMPARE(body, (QJsonObject{{"customer_name", "Dewi Lestari"}}));
        QTRY_COMPARE(shell("SELECT branch_id, customer_name, status, table_id, is_synced FROM reservations"),
                     QStringLiteral("4|Dewi Lestari|seated|7|1"));
    }

    // Edited while the back office is out of reach, the reservation waits; meanwhile the front
    // desk seats the guests for six at the back office. The upload sends only what was changed
    // here (a second offline edit adds to it; an edit that does reach the back office takes the
    // waiting change along), and the seating stays.
    void anOfflineEditUploadsOnlyItsChanges_data()
    {
        // The second edit changes the note and the first the name, so the two rows with a second
        // edit expect both keys in one body.
        QTest::addColumn<QString>("second");   // "", "offline" or "online": a second edit, of the note
        QTest::addColumn<QJsonObject>("sent"); // the body that reaches the back office
        const QJsonObject name{{"customer_name", "Dewi Lestari"}};
        QJsonObject both = name;
        both.insert("note", "Kursi bayi");
        QTest::newRow("one edit") << QString() << name;
        QTest::newRow("a second edit offline") << QStringLiteral("offline") << both;
        QTest::newRow("a second edit online") << QStringLiteral("online") << both;
    }
    void anOfflineEditUploadsOnlyItsChanges()
    {
        QFETCH(QString, second);
        QFETCH(QJsonObject, sent);
        insertRow(50, 3, QStringLiteral("Dewi"), kJan1 + 19 * 3600);
        // Stands for the back office's own copy. The test changes it directly to play the front
        // desk, and the PUT handler changes it as the server would.
        QJsonObject office{{"id", 50}, {"branch_id", 3}, {"customer_name", "Dewi"}, {"pax", 2}, {"status", "pending"},
                           {"contact", QJsonValue()}, {"note", QJsonValue()}, {"table_id", QJsonValue()}};
        bool reachable = false;
        // The handler holds reachable and office by reference, so a later change to either takes
        // effect with the next request without registering the route again.
        host->server->on("PUT", "/api/reservations/{id}", [&](const RecordedRequest& r) {
            if (!reachable)
                return StandInAnswer::error(503, QStringLiteral("Service unavailable"));
            const QJsonObject changes = r.jsonObject();
            // Merges key by key, as a partial update does. An upload that also carried the old
            // status or pax would overwrite "seated" and 6, and the checks at the end would
            // notice.
            for (auto it = changes.begin(); it != changes.end(); ++it)
                office.insert(it.key(), it.value());
            return StandInAnswer{200, office};
        });
        auto* screen = open(staff(QStringLiteral("cashier"), 3));
        // Performs one complete edit. The row is read anew each time, so a second edit starts from
        // what the first one stored. It then waits for exactly one more PUT, because a save tries
        // the server at once even when the answer will be 503.
        const auto edit = [&](const std::function<void(AddEditReservationDialog*)>& change) {
            const auto row = QCoro::waitFor(db->select(db->reservations()).getSingle());
            QVERIFY(row.has_value());
            const int puts = host->server->requestsTo("PUT", "/api/reservations/{id}").size();
            screen->_showAddEditDialog(*row);
            auto* dialog = editor(screen);
            change(dialog);
            QTest::mouseClick(child<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
            QTRY_VERIFY(!screen->findChild<AddEditReservationDialog*>());
            QTRY_COMPARE(host->server->requestsTo("PUT", "/api/reservations/{id}").size(), puts + 1);
        };
        edit([](AddEditReservationDialog* d) { d->nameField()->lineEdit()->setText(QStringLiteral("Dewi Lestari")); });
        // The new name is kept locally but marked unsynced, which leaves it for pushData().
        // Waiting here also ensures that the first attempt is over before the office copy changes.
        QTRY_COMPARE(shell("SELECT customer_name, is_synced FROM reservations"), QStringLiteral("Dewi Lestari|0"));
        // The local row still says "pending" for two guests, so from here on the two copies differ
        // in fields the user never touched.
        office.insert("status", "seated");
        office.insert("pax", 6);
        if (!second.isEmpty()) {
            reachable = second == QLatin1String("online");
            edit([](AddEditReservationDialog* d) { d->noteEdit()->setPlainText(QStringLiteral("Kursi bayi")); });
            // Online, the PUT succeeds and the row is synced by the edit itself; offline, the note
            // joins the name in waiting.
            QTRY_COMPARE(shell("SELECT note, is_synced FROM reservations"),
                         QStringLiteral("Kursi bayi|%1").arg(reachable ? 1 : 0));
        }
        reachable = true;
        const auto pushed = QCoro::waitFor(host->container->read(syncRepositoryProvider)->pushData());
        QVERIFY(pushed.has_value());
        const auto puts = host->server->requestsTo("PUT", "/api/reservations/{id}");
        QCOMPARE(puts.last().jsonObject(), sent);
        // An online second edit took the waiting change along, and the push had nothing left.
        QCOMPARE(puts.size(), second == QLatin1String("offline") ? 3 : 2);
        QCOMPARE(office.value("status").toString(), QStringLiteral("seated"));
        QCOMPARE(office.value("pax").toInt(), 6);
        QCOMPARE(office.value("customer_name").toString(), QStringLiteral("Dewi Lestari"));
        // SQLite gives 1 for a true IS NULL, so "1|1" means that the row is synced and base_values
        // has been emptied again.
        QCOMPARE(shell("SELECT is_synced, base_values IS NULL FROM reservations"), QStringLiteral("1|1"));
    }

    // A reservation the server turns down is reported once the dialog has gone.
    void aRefusedSaveIsReported()
    {
        host->server->on("POST", "/api/reservations", StandInAnswer::error(422, QStringLiteral("reservation_time is in the past")));
        auto* screen = open(staff(QStringLiteral("cashier"), 3));
        screen->_showAddEditDialog();
        auto* dialog = editor(screen);
        dialog->nameField()->lineEdit()->setText(QStringLiteral("Ani"));
        QTest::mouseClick(child<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
        QTRY_COMPARE(host->snackText(), QStringLiteral("Failed to create reservation: reservation_time is in the past"));
        // The server has rejected the data, so no row may stay behind to be offered again by a
        // later synchronisation.
        QCOMPARE(shell("SELECT count(*) FROM reservations"), QStringLiteral("0"));
    }

    // Without a branch of one's own the branch is asked for, never assumed; the list is that
    // branch's alone.
    void aUserWithoutABranchChoosesOne()
    {
        host->server->on("GET", "/api/branches",
                         StandInAnswer{200, QJsonArray{QJsonObject{{"id", 5}, {"store_id", 1}, {"name", "Kemang"}},
                                                       QJsonObject{{"id", 6}, {"store_id", 1}, {"name", "Depok"}}}});
        // One reservation in each branch, so that a list which ignored the choice would show both
        // names or the wrong one.
        insertRow(1, 5, QStringLiteral("At Kemang"), kJan1 + 10 * 3600);
        insertRow(2, 6, QStringLiteral("At Depok"), kJan1 + 11 * 3600);
        auto* screen = open(staff(QStringLiteral("owner"), std::nullopt));
        auto* box = child<QComboBox>(screen, "branchBox");
        QTRY_COMPARE(box->count(), 2);
        QVERIFY(box->isVisibleTo(screen));
        QCOMPARE(screen->view(), ReservationListScreen::View::ChooseBranch);
        QVERIFY(!child<QPushButton>(screen, "addReservationButton")->isEnabled());
        // Lets queued events run first, so that a fetch already scheduled has a chance to go out
        // before the check that none was sent.
        QCoreApplication::processEvents();
        QVERIFY(host->server->requestsTo("GET", "/api/reservations").isEmpty());

        screen->pickBranch(6);
        QTRY_COMPARE(host->server->requestsTo("GET", "/api/reservations").size(), 1);
        QCOMPARE(host->server->requestsTo("GET", "/api/reservations")[0].queryValue("branch_id"), QStringLiteral("6"));
        QTRY_COMPARE(names(screen), QStringList{QStringLiteral("At Depok")});
        // pickBranch() is called on the screen, so the box has to follow the choice instead of
        // being its source.
        QCOMPARE(box->currentText(), QStringLiteral("Depok"));
    }

    // Another day is fetched when picked, and today again when it comes back.
    // Long guest names, contacts and notes on a till screen: the cards and the editor stay within
    // the window, their buttons in view, and a cut name keeps its whole text.
    void longTextsFitATill_data()
    {
        // The rows come from a shared helper and have to supply the "size" column that the test
        // fetches.
        addTillSizeRows();
    }
    void longTextsFitATill()
    {
        QFETCH(QSize, size);
        // A single word without spaces, which a label cannot wrap at a word boundary. It should
        // still fit on a card whole, while longName has to be cut.
        const QString word = QStringLiteral("Tjokrohadisoerjosoedarmosoetjiptosoedibj");
        const QString longName = QStringLiteral("Raden Mas Hadiwijaya Kusumanegara Suryaningrat Prawirodirdjo Putra "
                                                "Sulung dari Keluarga Besar Mangkunegaran Surakarta");
        const QString phone = QStringLiteral("reservasi.keluarga.hadiwijaya@perusahaan-contoh-indonesia.co.id");
        const QString note = QStringLiteral("Mohon meja di dekat jendela untuk ulang tahun %1 dengan kue dan lilin").arg(word);
        const QStringList names{longName, word};
        for (int i = 0; i < names.size(); ++i) {
            // insertRow() sets neither contact nor note, so these rows are written here. They get
            // ids 60 and 61 at 10:00 and 11:00, the long name first.
            const auto r = QCoro::waitFor(db->execute(
                QStringLiteral("INSERT INTO reservations (id, branch_id, customer_name, contact, reservation_time, pax, status, note) "
                               "VALUES (?, 3, ?, ?, ?, 12, 'confirmed', ?)"),
                {qint64(60 + i), names.at(i), phone, kJan1 + (10 + i) * 3600, note}));
            QVERIFY(r.has_value());
        }
        // Resized before the screen opens, so the cards are laid out for this size from the
        // beginning.
        host->window->resize(size);
        auto* screen = open(staff(QStringLiteral("owner"), 3));
        QTRY_COMPARE(screen->findChildren<QWidget*>(QStringLiteral("reservationCard")).size(), 2);
        QTRY_VERIFY(child<QWidget>(screen, "reservationCard")->isVisible());
        // Lets pending layout work finish, since the positions measured below are only meaningful
        // afterwards.
        QCoreApplication::processEvents();
        const QString tag = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        ScreenTestHost::screenshot(host->window.get(), QStringLiteral("reservation_list_till") + tag);
        // Measures against the widget's own top-level window: the host window for cards, the
        // dialog for the editor's buttons. Both corners have to lie inside, so a partly clipped
        // widget fails.
        auto inWindow = [](QWidget* w) {
            QWidget* top = w->window();
            return top->rect().contains(QRect(w->mapTo(top, QPoint(0, 0)), w->size()));
        };
        const auto cards = screen->findChildren<QWidget*>(QStringLiteral("reservationCard"));
        for (QWidget* card : cards) {
            const QString whole = card->accessibleName();
            QVERIFY2(inWindow(card), qPrintable(whole));
            QVERIFY(inWindow(child<QWidget>(card, "editButton")));
            QVERIFY(inWindow(child<QWidget>(card, "deleteButton")));
            auto* name = child<QLabel>(card, "customerName");
            // The accessible name says which guest the card is for, and with it which rule
            // applies: the single word has to be shown in full, the long name cut but still
            // available whole. On failure the label's text and tooltip are printed.
            QVERIFY2(whole == word ? name->text() == whole : cutButWhole(name, whole),
                     qPrintable(name->text() + QLatin1Char('|') + name->toolTip()));
        }
        // The full name used in the loop came from the card itself, so it is checked here against
        // the names that were inserted.
        QVERIFY(names.contains(cards.at(0)->accessibleName()) && names.contains(cards.at(1)->accessibleName()));
        QVERIFY(inWindow(child<QWidget>(screen, "addReservationButton")));

        const auto row = QCoro::waitFor(db->select(db->reservations()).get());
        QVERIFY(row.has_value());
        screen->_showAddEditDialog(row->first());
        auto* dialog = editor(screen);
        QTRY_VERIFY(dialog->isVisible());
        QCoreApplication::processEvents();
        ScreenTestHost::screenshot(dialog, QStringLiteral("reservation_editor_till") + tag);
        // The buttons below are measured against the dialog, so the dialog itself must first be no
        // larger than the till screen.
        QVERIFY2(dialog->width() <= size.width() && dialog->height() <= size.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(dialog->width()).arg(dialog->height())));
        for (const char* name : {"saveButton", "cancelButton", "closeButton"})
            QVERIFY2(inWindow(child<QWidget>(dialog, name)), name);
        // The first row is id 60. The field may show only part of the name but must hold all of
        // it, or saving would shorten it.
        QCOMPARE(dialog->nameField()->text(), longName);
        // Closes the editor without saving before cleanup() takes the host down.
        dialog->reject();
    }

    void changingTheDayFetchesIt()
    {
        // 86400 seconds is exactly one day, as Jakarta has no daylight saving, so this is 09:00 on
        // 2 January.
        insertRow(1, 3, QStringLiteral("Tomorrow"), kJan1 + 86400 + 9 * 3600);
        auto* screen = open(staff(QStringLiteral("cashier"), 3));
        // The opening fetch has to be recorded before another day is picked, so that it is number
        // 0 and the picked days are numbers 1 and 2 below.
        QTRY_COMPARE(host->server->requestsTo("GET", "/api/reservations").size(), 1);
        screen->pickDay(QDate(2026, 1, 2));
        QTRY_COMPARE(names(screen), QStringList{QStringLiteral("Tomorrow")});
        screen->pickDay(QDate(2026, 1, 1));
        QTRY_COMPARE(screen->view(), ReservationListScreen::View::Empty);
        // One fetch for opening, one for 2 January and one for the return: going back to a day
        // already seen asks the server again.
        QTRY_COMPARE(host->server->requestsTo("GET", "/api/reservations").size(), 3);
        const auto fetches = host->server->requestsTo("GET", "/api/reservations");
        QCOMPARE(fetches[1].queryValue("date"), QStringLiteral("2026-01-02"));
        QCOMPARE(fetches[2].queryValue("date"), QStringLiteral("2026-01-01"));
        QCOMPARE(child<QLabel>(screen, "selectedDate")->text(), QStringLiteral("Kamis, 1 Januari 2026"));
    }
};

QTEST_MAIN(TestReservationScreens)
#include "tst_reservation_screens.moc"
