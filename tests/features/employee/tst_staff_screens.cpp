// The staff screens against the stand-in back office: the employee list and its export, the
// account editor, photo check-in, the attendance history and the staff and attendance imports.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <ctime>
#include <dlfcn.h>

#include "core/network/http_client.h"
#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/employee/presentation/add_employee_screen.h"
#include "features/employee/presentation/attendance_history_screen.h"
#include "features/employee/presentation/attendance_screen.h"
#include "features/employee/presentation/employee_list_screen.h"
#include "features/employee/presentation/import_attendance_dialog.h"
#include "features/employee/presentation/import_employees_dialog.h"
#include "features/employee/presentation/import_schedules_dialog.h"
#include "features/profile/presentation/image_picker.h"
#include "support/amplification_files.h"
#include "support/file_pickers.h"
#include "support/python_workbook.h"
#include "support/screen_window.h"
#include "support/sync_test_fixture.h"
#include "support/till_sizes.h"

namespace {

// Builds an account the way the users endpoint answers it. A default-constructed QJsonValue is
// null, so a name or detail left out is sent as a key holding null, not as a missing key. Pass ""
// to get an empty name, which is a different case for the list.
QJsonObject staffJson(int id, const QString& username, const QString& role, const QJsonValue& fullName = QJsonValue(),
                      const QJsonValue& detail = QJsonValue())
{
    return QJsonObject{{"id", id}, {"username", username}, {"full_name", fullName}, {"role", role}, {"employee_detail", detail}};
}

// The default id is 5, so an account in a test's list with id 5 is the signed-in user's own card.
// A branch sets both the id and the object, which keeps the two in agreement.
User signedInUser(const QString& role, qint64 id = 5, std::optional<Branch> branch = std::nullopt)
{
    UserFields f;
    f.id = id;
    f.username = QStringLiteral("saya");
    f.role = role;
    if (branch) {
        f.branchId = branch->id();
        f.branch = branch;
    }
    return User(f);
}

User userOf(const QJsonObject& json)
{
    return *User::fromJson(json);
}

QString labelText(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// Every child of `root` named `name` lies inside the scroll area's viewport, which has no sideways bar.
bool onThePage(QScrollArea* scroll, QWidget* root, const char* name)
{
    // A hidden bar alone is not enough: the content is also compared with the viewport, which
    // catches a page that is too wide while its bar is switched off.
    if (!scroll || scroll->horizontalScrollBar()->isVisible() || scroll->widget()->width() > scroll->viewport()->width())
        return false;
    const auto children = root->findChildren<QWidget*>(QLatin1String(name));
    // The position is mapped into viewport coordinates, so the check holds vertically as well as
    // sideways. A widget scrolled out below fails it, which is why callers pass a card near the
    // top of the list.
    for (QWidget* w : children)
        if (!scroll->viewport()->rect().contains(QRect(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size())))
            return false;
    // No match counts as a failure; otherwise a button that was never built would pass as being on
    // the page.
    return !children.isEmpty();
}

} // namespace

// Drives the real staff screens and import dialogs against a server whose answers are set route by
// route. A test registers answers with on(), pushes a screen or shows a dialog, starts an action
// through a method or button, and waits for the signal that ends it. It then checks labels, snack
// bar text and recorded requests. Registering a route again replaces its answer, which is how
// tests change the back office under an open screen. The picker, image and opener overrides talk
// to the tests through member fields that init clears.
class TestStaffScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    ScaffoldMessenger* messenger = nullptr;
    QTemporaryDir docs;
    QString nextPick;
    // Path the image picker override answers with; an empty string stands for a picker closed
    // without a choice. It is read when the picker is asked, so set it before _takePhoto.
    QString nextImage;
    // Collects the paths handed to the file opener in place of opening them, so a test can check
    // that an export or template was opened once it was written.
    QStringList opened;

    // Replaces the container, pointing its network calls at the given base URL, and signs in as
    // the owner, since a rebuilt container starts without the earlier session. Tests that need
    // another role call signInAs afterwards; calling this again would put the owner back.
    void makeContainer(const QString& base)
    {
        const FileOpenPicker picker = pickerAnswering(nextPick);
        const ImagePicker images = [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            // The path is copied into a local variable first, so the emptiness check and the
            // returned value refer to the same string.
            const QString file = nextImage;
            co_return file.isEmpty() ? std::optional<QString>() : std::optional<QString>(file);
        };
        const FileOpener opener = openerNoting(opened);
        f->rebuildContainer({fileOpenPickerProvider.overrideWithValue(picker), fileOpenerProvider.overrideWithValue(opener),
                             imagePickerProvider.overrideWithValue(images)},
                            base);
        signInAs(signedInUser(QStringLiteral("owner")));
    }
    // Sets the token and the user together and sends no login request. Tests call it before
    // pushing the screen that is to work under that role.
    void signInAs(const User& user)
    {
        setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        setState(*f->container, currentUserProvider, std::optional<User>(user));
    }
    void screenshot(const QString& name) { saveWindowShot(window.get(), name); }
    template <class W>
    W* push(W* page)
    {
        // The page is handed to the navigator and the typed pointer comes back for the test to
        // drive. Pages are therefore not deleted by the tests, unlike the import dialogs, which
        // are created on the window and deleted by hand.
        nav->push(page);
        return page;
    }
    // Runs the given Python lines against a sheet named ws and saves the result in the temporary
    // folder. The rows go through openpyxl, so the imports are tested on files another library
    // wrote. Callers skip the test first when openpyxl is not there.
    QString writeWorkbook(const QString& name, const QString& pythonRows)
    {
        return writeOpenpyxlWorkbook(docs.filePath(name), pythonRows);
    }
    // Writes a small but real JPEG. Later calls overwrite the same path, so there is one photo
    // file per run.
    QString jpegFile()
    {
        const QString path = docs.filePath(QStringLiteral("selfie.jpg"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(path, "JPEG");
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(docs.isValid());
    }
    void init()
    {
        setDocumentsDirectory(docs.path());
        // A new fixture per test gives empty request records and a clock set to a fixed morning.
        // File names, default dates and clock labels are compared with that time, so changing it
        // breaks expectations further down.
        f = std::make_unique<SyncFixture>();
        f->clock->setNow(QDateTime(QDate(2026, 12, 15), QTime(9, 30)));
        QVERIFY(f->start());
        makeContainer(f->server->apiBaseUrl());
        // The staff and attendance imports read what the back office holds before sending.
        f->server->on("GET", "/api/users", StandInAnswer{200, QJsonArray{}});
        f->server->on("GET", "/api/hr/attendance/employees", StandInAnswer{200, QJsonArray{}});
        // QtTest runs the slots on one object, so these fields would otherwise carry the last
        // test's picks and opened files into the next.
        opened.clear();
        nextPick.clear();
        nextImage.clear();

        QVERIFY(openScreenWindow(window, nav, messenger, QSize(1100, 760), new QWidget()));
    }
    void cleanup()
    {
        // Screens hold references into the fixture's container, so they are closed before the
        // fixture goes. The documents directory is reset last.
        closeScreenWindow(window);
        f->stop();
        f.reset();
        setDocumentsDirectory(QString());
    }

    void cardButtonsFollowTheSignedInRole_data()
    {
        QTest::addColumn<QString>("signedIn");
        QTest::addColumn<QString>("cardRole");
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("remove");
        // The rows spell out the rules. An owner may edit both cards tried but not delete their
        // own. A manager may edit their own card and a cashier's, and delete the cashier's alone.
        // The role text is compared exactly, so "Cashier" gets neither button, and hr gets none on
        // a cashier.
        QTest::newRow("owner, own card") << "owner" << "owner" << true << true << false;
        QTest::newRow("owner, manager") << "owner" << "manager" << false << true << true;
        QTest::newRow("manager, own card") << "manager" << "manager" << true << true << false;
        QTest::newRow("manager, cashier") << "manager" << "cashier" << false << true << true;
        QTest::newRow("manager, kitchen") << "manager" << "kitchen" << false << false << false;
        QTest::newRow("manager, Cashier spelled otherwise") << "manager" << "Cashier" << false << false << false;
        QTest::newRow("hr, cashier") << "hr" << "cashier" << false << false << false;
    }
    void cardButtonsFollowTheSignedInRole()
    {
        QFETCH(QString, signedIn);
        QFETCH(QString, cardRole);
        QFETCH(bool, self);
        QFETCH(bool, edit);
        QFETCH(bool, remove);
        const std::optional<User> me = signedInUser(signedIn, 5);
        // The signed-in user has id 5, so the card's id decides whether it is their own; with 9
        // the same role belongs to someone else.
        const User card = userOf(staffJson(self ? 5 : 9, "x", cardRole));
        QCOMPARE(EmployeeListScreen::mayEdit(me, card), edit);
        QCOMPARE(EmployeeListScreen::mayDelete(me, card), remove);
    }

    void listShowsCardsBadgesAndButtons()
    {
        signInAs(signedInUser(QStringLiteral("manager"), 5));
        const QJsonObject detail{{"id", 1}, {"position", "Barista"}, {"base_salary", 3500000}};
        f->server->on("GET", "/api/users",
                      StandInAnswer{200, QJsonArray{staffJson(5, "mira", "manager", "Mira Manajer"),
                                                    staffJson(6, "sari", "cashier", "", detail),
                                                    staffJson(7, "hana", "hr", "Hana")}});
        auto* screen = push(new EmployeeListScreen(*f->container));
        // The spy is attached after the push. That is early enough because the answer comes over
        // the network and cannot be delivered before the event loop runs in wait().
        QSignalSpy loaded(screen, &EmployeeListScreen::usersLoaded);
        QVERIFY(loaded.wait());
        QCOMPARE(screen->view(), EmployeeListScreen::View::List);
        // The cards follow the order of the answer, which the checks by index rely on: 0 is the
        // manager's own account, 1 the cashier, 2 the hr account.
        const auto cards = screen->findChildren<QFrame*>(QStringLiteral("employeeCard"));
        QCOMPARE(cards.size(), 3);
        // An empty full name lists the account under its user name.
        QCOMPARE(labelText(cards.at(1), "employeeName"), QStringLiteral("sari"));
        // The avatar letter is taken from the name that is shown, in upper case, so the fallback
        // to the user name reaches it too.
        QCOMPARE(labelText(cards.at(1), "employeeAvatar"), QStringLiteral("S"));
        QCOMPARE(labelText(cards.at(1), "employeePosition"), QStringLiteral("Barista"));
        QCOMPARE(labelText(cards.at(2), "roleBadge"), QStringLiteral("HR"));
        QCOMPARE(EmployeeListScreen::roleColor("hr"), QRgb(0xFF6B7280));
        // The manager edits self and cashiers, deletes cashiers only.
        QVERIFY(cards.at(0)->findChild<QToolButton*>("editButton"));
        QVERIFY(!cards.at(0)->findChild<QToolButton*>("deleteButton"));
        QVERIFY(cards.at(1)->findChild<QToolButton*>("deleteButton"));
        QVERIFY(!cards.at(2)->findChild<QToolButton*>("editButton"));
        screenshot(QStringLiteral("employee_list"));
    }

    // Names, positions and branches wider than a till's screen are cut with "…", whole in the
    // tooltip and accessible name; the cards' buttons stay on the page without a sideways scroll.
    void longNamesFitTillSizes_data()
    {
        addTillSizeRows();
    }
    void longNamesFitTillSizes()
    {
        QFETCH(QSize, size);
        // The size is set before the screens are pushed, so they are laid out for the till's width
        // from the start.
        window->resize(size);
        // Sixty capitals without a space leave no place for a line break, so the text has to be
        // cut to fit.
        const QString name = QStringLiteral("Bambang") + QString(60, QLatin1Char('W')) + QStringLiteral("Susilo");
        const QString position = QStringLiteral("KepalaGudang") + QString(60, QLatin1Char('M'));
        const QString branch = QStringLiteral("CabangBandung") + QString(60, QLatin1Char('D'));
        // The signed-in owner's account comes first and twenty long-named ones follow, ids 6 to
        // 25. The card under test is number 1, the first long one, close enough to the top for
        // onThePage, which wants the buttons inside the viewport vertically too.
        QJsonArray users{staffJson(5, "saya", "owner", "Saya")};
        for (int id = 6; id < 26; ++id) {
            QJsonObject user = staffJson(id, QStringLiteral("u%1").arg(id), "cashier", name,
                                         QJsonObject{{"id", id}, {"position", position}, {"base_salary", 13337.5}});
            user.insert("branch", QJsonObject{{"id", 3}, {"name", branch}});
            user.insert("branch_id", 3);
            users.append(user);
        }
        f->server->on("GET", "/api/users", StandInAnswer{200, users});
        auto* list = push(new EmployeeListScreen(*f->container));
        QSignalSpy loaded(list, &EmployeeListScreen::usersLoaded);
        QVERIFY(loaded.wait());
        QFrame* card = list->findChildren<QFrame*>(QStringLiteral("employeeCard")).at(1);
        // The first check polls, since the text is cut once the label has its final width. The
        // checks after it rely on that layout having happened.
        QTRY_VERIFY(cutButWhole(card->findChild<QLabel*>("employeeName"), name));
        QVERIFY(cutButWhole(card->findChild<QLabel*>("employeePosition"), position));
        QVERIFY(cutButWhole(card->findChild<QLabel*>("branchBadge"), branch));
        QCOMPARE(card->findChild<QLabel*>("roleBadge")->text(), QStringLiteral("Kasir"));
        auto* scroll = list->findChild<QScrollArea*>("listView");
        QVERIFY(onThePage(scroll, card, "editButton"));
        QVERIFY(onThePage(scroll, card, "deleteButton"));
        screenshot(QStringLiteral("employee_list_long_names_%1").arg(size.width()));

        // The editor of such an account fits the width too, its save button on the page.
        auto* editor = push(new AddEmployeeScreen(*f->container, userOf(users.at(1).toObject())));
        auto* form = editor->findChild<QScrollArea*>();
        QTRY_VERIFY(form->widget()->width() <= form->viewport()->width());
        QVERIFY(!form->horizontalScrollBar()->isVisible());
        auto* save = editor->findChild<QPushButton*>("saveButton");
        // The right edge of the button is mapped to window coordinates, so a button pushed beyond
        // the window fails even when the form itself fits.
        QVERIFY(save && save->mapTo(window.get(), QPoint(save->width(), 0)).x() <= window->width());
        screenshot(QStringLiteral("employee_editor_long_names_%1").arg(size.width()));
        // Takes the editor off again before the history screen is pushed.
        nav->pop();

        QJsonArray records;
        // Nineteen records with the long name and a note of 85 characters without a space, so both
        // texts compete for the width with the status badge checked below.
        for (int id = 1; id < 20; ++id)
            records.append(QJsonObject{{"id", id}, {"check_in_time", "2026-12-02T01:00:00Z"}, {"status", "late"},
                                       {"note", QStringLiteral("Macet") + QString(80, QLatin1Char('x'))},
                                       {"user", QJsonObject{{"username", "kasir"}, {"full_name", name}}}});
        f->server->on("GET", "/api/hr/attendance/employees", StandInAnswer{200, records});
        auto* history = push(new AttendanceHistoryScreen(*f->container));
        QSignalSpy historyLoaded(history, &AttendanceHistoryScreen::loaded);
        QVERIFY(historyLoaded.wait());
        auto* record = history->findChild<QFrame*>("attendanceCard");
        QVERIFY(record);
        QTRY_VERIFY(cutButWhole(record->findChild<QLabel*>("attendanceName"), name));
        QVERIFY(onThePage(history->findChild<QScrollArea*>("listView"), record, "attendanceStatus"));
        screenshot(QStringLiteral("attendance_history_long_names_%1").arg(size.width()));
    }

    void deleteAsksThenReloads()
    {
        QJsonArray users{staffJson(5, "saya", "owner"), staffJson(6, "sari", "cashier")};
        // The handler reads the list when a request comes in, so the fetch after the delete sees
        // what the DELETE handler left. A fixed answer would bring the deleted account back.
        f->server->on("GET", "/api/users", [&users](const RecordedRequest&) { return StandInAnswer{200, users}; });
        f->server->on("DELETE", "/api/users/{id}", [&users](const RecordedRequest&) {
            users.removeAt(1);
            return StandInAnswer{200, QJsonObject{{"message", "ok"}}};
        });
        auto* screen = push(new EmployeeListScreen(*f->container));
        QSignalSpy loaded(screen, &EmployeeListScreen::usersLoaded);
        QVERIFY(loaded.wait());
        // Not awaited: the delete stops at its question until a button is pressed, and the code
        // that presses it comes further down.
        auto deleting = screen->_deleteUser(screen->users().at(1));
        QDialog* ask = nullptr;
        // The dialog is found as the active modal widget, polled for because it may open a moment
        // later.
        QTRY_VERIFY((ask = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr);
        QCOMPARE(ask->windowTitle(), QStringLiteral("Hapus Pengguna"));
        QVERIFY(ask->findChild<QLabel*>() != nullptr);
        QPushButton* yes = nullptr;
        // The button is found by its label, so a change of the wording has to be made here and in
        // the test below as well.
        for (QPushButton* b : ask->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Hapus"))
                yes = b;
        QVERIFY(yes);
        yes->click();
        // The spy has one signal from the first load; this waits for a second, which shows that
        // the list was fetched again after the delete.
        QVERIFY(loaded.wait());
        QCOMPARE(f->server->requestsTo("DELETE", "/api/users/6").size(), 1);
        QCOMPARE(screen->users().size(), 1);
        QCOMPARE(messenger->currentText(), QStringLiteral("Pengguna dihapus"));
    }

    // A delete whose answer is lost after the back office acted: the error is said and the list
    // shows what the back office holds, so no card is left whose second delete would be refused.
    // A refused delete leaves the list as it was.
    void deleteWithLostAnswerShowsWhatTheBackOfficeHolds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("acted");
        // In the first row the account is gone although the answer is an error; in the second the
        // answer is true and nothing was deleted. The status is what the screen has to tell them
        // apart by.
        QTest::newRow("gateway time-out after deleting") << 504 << true;
        QTest::newRow("refused") << 400 << false;
    }

    void deleteWithLostAnswerShowsWhatTheBackOfficeHolds()
    {
        QFETCH(int, status);
        QFETCH(bool, acted);
        QJsonArray users{staffJson(5, "saya", "owner"), staffJson(6, "sari", "cashier"), staffJson(7, "budi", "cashier")};
        f->server->on("GET", "/api/users", [&users](const RecordedRequest&) { return StandInAnswer{200, users}; });
        f->server->on("DELETE", "/api/users/{id}", [&users, status, acted](const RecordedRequest&) {
            // The account is removed before the error goes out, so a fetch made in response to the
            // error finds two accounts.
            if (acted)
                users.removeAt(1);
            return StandInAnswer::error(status, QStringLiteral("Gateway Timeout"));
        });
        auto* screen = push(new EmployeeListScreen(*f->container));
        QSignalSpy loaded(screen, &EmployeeListScreen::usersLoaded);
        QVERIFY(loaded.wait());
        QCOMPARE(screen->users().size(), 3);
        auto deleting = screen->_deleteUser(screen->users().at(1));
        QDialog* ask = nullptr;
        QTRY_VERIFY((ask = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr);
        for (QPushButton* b : ask->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Hapus"))
                b->click();
        // The error text appears in both cases, so the message does not tell whether the account
        // still exists. That is what the list checks below are for.
        QTRY_VERIFY(messenger->currentText().startsWith(QStringLiteral("Failed to delete user: ")));
        // After the 504 the list loads a second time; after the 400 it does not. The number of GET
        // requests is compared too, so an extra fetch that leaves the same cards is noticed.
        QTRY_COMPARE(loaded.count(), acted ? 2 : 1);
        QCOMPARE(f->server->requestsTo("GET", "/api/users").size(), acted ? 2 : 1);
        QCOMPARE(screen->view(), EmployeeListScreen::View::List);
        QStringList shown;
        for (const User& u : screen->users())
            shown << u.username();
        QCOMPARE(shown, acted ? QStringList({"saya", "budi"}) : QStringList({"saya", "sari", "budi"}));
        // Checked a second time, after the reload: fetching the list must not replace the error
        // with another message.
        QVERIFY(messenger->currentText().startsWith(QStringLiteral("Failed to delete user: ")));
        QCOMPARE(f->server->requestsTo("DELETE", "/api/users/6").size(), 1);
    }

    void offlineStates()
    {
        // No connection at start: the offline view, and the fetch yields nothing.
        f->connectivity->setKinds({ConnectionKind::None});
        f->server->on("GET", "/api/users", StandInAnswer{200, QJsonArray{staffJson(6, "sari", "cashier")}});
        auto* screen = push(new EmployeeListScreen(*f->container));
        QTRY_COMPARE(screen->view(), EmployeeListScreen::View::Offline);
        QVERIFY(!screen->findChild<QPushButton*>("addEmployeeButton")->isEnabled());
        f->connectivity->setKinds({ConnectionKind::Wifi});
        // Coming back online changes the view at once, without a wait, and does not fetch by
        // itself. The view is therefore Empty, and no request for the accounts has been recorded.
        QCOMPARE(screen->view(), EmployeeListScreen::View::Empty);
        QVERIFY(f->server->requestsTo("GET", "/api/users").isEmpty());

        // A connection error from the back office is being offline, not a failure.
        makeContainer(QStringLiteral("http://127.0.0.1:1/api"));
        auto* second = push(new EmployeeListScreen(*f->container));
        QSignalSpy again(second, &EmployeeListScreen::usersLoaded);
        // usersLoaded marks the end of an attempt, not its success: it is waited for here and in
        // the failing case below.
        QVERIFY(again.wait());
        QCOMPARE(second->view(), EmployeeListScreen::View::Offline);

        // Any other failure shows its text.
        makeContainer(f->server->apiBaseUrl());
        f->server->on("GET", "/api/users", StandInAnswer::error(500, "boom"));
        auto* third = push(new EmployeeListScreen(*f->container));
        QSignalSpy failed(third, &EmployeeListScreen::usersLoaded);
        QVERIFY(failed.wait());
        QCOMPARE(third->view(), EmployeeListScreen::View::Failed);
        QVERIFY(third->errorText().startsWith("Failed to fetch users: "));
    }

    // The export read back by openpyxl: the import's columns, salaries as numbers (0 without an
    // employee detail), every other cell text.
    void exportReadsBackWithOpenpyxl()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        const QJsonObject withDetail{{"id", 1}, {"position", "Barista"}, {"base_salary", 3500000}, {"join_date", "2024-01-15T00:00:00Z"}};
        const QJsonObject zeroDetail{{"id", 2}, {"base_salary", 0}};
        // A salary with a fraction reads as typed, without a binary tail.
        const QJsonObject fractionDetail{{"id", 3}, {"base_salary", 3500000.1}};
        // Round millions are written out in full, never as 1e+07.
        const QJsonObject roundDetail{{"id", 4}, {"base_salary", 10000000}};
        const QJsonObject halfDetail{{"id", 5}, {"base_salary", 4500000}};
        // The second account has no employee detail and the third has one with salary 0. Both must
        // export as 0, so the sheet alone does not tell them apart.
        const QJsonArray users{staffJson(6, "sari", "cashier", "Sari Dewi", withDetail), staffJson(7, "budi", "kitchen"),
                               staffJson(8, "hana", "hr", "Hana", zeroDetail),
                               staffJson(9, "rini", "cashier", "Rini", fractionDetail),
                               staffJson(10, "joko", "manager", "Joko", roundDetail),
                               staffJson(11, "tari", "cashier", "Tari", halfDetail)};
        f->server->on("GET", "/api/users", StandInAnswer{200, users});
        auto* screen = push(new EmployeeListScreen(*f->container));
        QSignalSpy loaded(screen, &EmployeeListScreen::usersLoaded);
        QVERIFY(loaded.wait());
        QSignalSpy exported(screen, &EmployeeListScreen::exported);
        screen->_exportEmployees();
        QVERIFY(exported.wait());
        const QString path = exported.first().first().toString();
        // The name carries the fixture clock in milliseconds. The clock stands still, so the test
        // can work out the exact path.
        QCOMPARE(path, docs.path() + QStringLiteral("/karyawan_ekspor_%1.xlsx").arg(f->clock->now().toMSecsSinceEpoch()));
        QCOMPARE(opened, QStringList{path});
        // Prints one array of three: the sheet names, the rows as values, and the data types of
        // the cells in sheet row 2, the first account. The types are needed because a value alone
        // does not show how its cell was stored.
        const PythonRun run = runPython(QStringLiteral(
            "import sys, json, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\nws = wb.active\n"
            "print(json.dumps([wb.sheetnames, [[c.value for c in r] for r in ws.iter_rows()], "
            "[c.data_type for c in ws[2]]]))"), {path});
        QVERIFY2(run.ok, run.err.constData());
        const QJsonArray read = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(read.at(0).toArray(), QJsonArray{"Sheet1"});
        const QJsonArray rows = read.at(1).toArray();
        // The staff import's columns, so the file reads back in; salaries as number cells.
        QCOMPARE(rows.at(0).toArray(),
                 (QJsonArray{"full_name", "username", "role", "position", "base_salary", "join_date", "branch_id"}));
        const QJsonArray sari = rows.at(1).toArray();
        QCOMPARE(sari.at(0).toString(), QStringLiteral("Sari Dewi"));
        QCOMPARE(sari.at(1).toString(), QStringLiteral("sari"));
        QCOMPARE(sari.at(3).toString(), QStringLiteral("Barista"));
        QCOMPARE(sari.at(4).toDouble(), 3500000.0);
        QCOMPARE(sari.at(5).toString(), QStringLiteral("2024-01-15"));
        // The account has no branch, so its cell is left empty and reads as null.
        QVERIFY(sari.at(6).isNull());
        // Row 0 is the header and row 1 was checked above, so r - 2 finds the expected salary. For
        // r = 4 that is index 2, the salary with a fraction.
        const double salaries[] = {0, 0, 3500000.1, 10000000, 4500000};
        for (int r = 2; r <= 6; ++r)
            QCOMPARE(rows.at(r).toArray().at(4).toDouble(), salaries[r - 2]);
        // openpyxl reads an empty text cell as None.
        QVERIFY(rows.at(2).toArray().at(0).isNull() || rows.at(2).toArray().at(0).toString().isEmpty());
        const QJsonArray types = read.at(2).toArray();
        // Column 4 is the salary, stored as a number ("n"). Column 6 is left out because this
        // account's branch cell is empty and has no text type to check.
        for (int c : {0, 1, 2, 3, 5})
            QCOMPARE(types.at(c).toString(), QStringLiteral("s"));
        QCOMPARE(types.at(4).toString(), QStringLiteral("n"));
    }

    void editorSendsWhatTheFormHolds()
    {
        f->server->on("PUT", "/api/users/{id}", StandInAnswer{200, staffJson(6, "sari", "cashier")});
        // A detail without a join date: "Pilih Tanggal", and no join_date key is sent.
        const QJsonObject detail{{"id", 1}, {"position", "Barista"}, {"base_salary", 2000000}};
        // The save reads the account as the back office holds it: here as the editor opened on it.
        const auto held = [this](const QJsonObject& user) { f->server->on("GET", "/api/users", StandInAnswer{200, QJsonArray{user}}); };
        held(staffJson(6, "sari", "cashier", "   ", detail));
        auto* editor = push(new AddEmployeeScreen(*f->container, userOf(staffJson(6, "sari", "cashier", "   ", detail))));
        QCOMPARE(editor->findChild<QPushButton*>("joinDateButton")->text(), QStringLiteral("Pilih Tanggal"));
        auto* salary = editor->findChild<FormField*>("salaryField");
        QCOMPARE(salary->text(), QStringLiteral("Rp 2.000.000"));
        salary->lineEdit()->clear();
        // A slip of the keys is refused with its reason, not read as its digits.
        QTest::keyClicks(salary->lineEdit(), QStringLiteral("15x000-00"));
        QCOMPARE(salary->text(), QStringLiteral("Rp 15x000-00"));
        QVERIFY(salary->errorText().startsWith(QStringLiteral("Bukan jumlah")));
        salary->lineEdit()->clear();
        QTest::keyClicks(salary->lineEdit(), QStringLiteral("1500000"));
        // The digits are grouped while typing, and the prefix is part of the field's text.
        QCOMPARE(salary->text(), QStringLiteral("Rp 1.500.000"));
        QSignalSpy saved(editor, &AddEmployeeScreen::saved);
        editor->_save();
        QVERIFY(saved.wait());
        // A blank password and an unset join date are left out of the body altogether, while a
        // missing branch is sent as null. The back office thus sees a difference between "not
        // given" and "none".
        const QJsonObject body = f->server->requestsTo("PUT", "/api/users/6").first().jsonObject();
        QVERIFY(!body.contains("password"));
        QVERIFY(!body.contains("join_date"));
        QCOMPARE(body.value("full_name").toString(), QStringLiteral("   "));  // blanks pass the check
        QCOMPARE(body.value("base_salary").toDouble(), 1500000.0);
        QCOMPARE(body.value("position").toString(), QStringLiteral("Barista"));
        QVERIFY(body.value("branch_id").isNull());

        // A new password is sent.
        held(staffJson(6, "sari", "cashier", "Sari"));
        auto* again = push(new AddEmployeeScreen(*f->container, userOf(staffJson(6, "sari", "cashier", "Sari"))));
        again->findChild<FormField*>("passwordField")->setText(QStringLiteral("Baru#2026"));
        QSignalSpy savedAgain(again, &AddEmployeeScreen::saved);
        again->_save();
        QVERIFY(savedAgain.wait());
        // The server still holds the first save's request, so from here on the last one is the one
        // to read.
        const QJsonObject second = f->server->requestsTo("PUT", "/api/users/6").last().jsonObject();
        QCOMPARE(second.value("password").toString(), QStringLiteral("Baru#2026"));
        // Without a detail the join date is today.
        QCOMPARE(second.value("join_date").toString(), QStringLiteral("2026-12-15"));
        QCOMPARE(second.value("base_salary").toDouble(), 0.0);

        // A salary that is not whole shows rounded; an edit that leaves the field alone keeps it
        // as the back office holds it rather than the rounded figure.
        const QJsonObject odd{{"id", 1}, {"position", "Barista"}, {"base_salary", 4337500.5}};
        held(staffJson(6, "sari", "cashier", "Sari", odd));
        auto* third = push(new AddEmployeeScreen(*f->container, userOf(staffJson(6, "sari", "cashier", "Sari", odd))));
        // The salary lies exactly halfway between two whole amounts and is shown rounded up.
        QCOMPARE(third->findChild<FormField*>("salaryField")->text(), QStringLiteral("Rp 4.337.501"));
        third->findChild<FormField*>("positionField")->setText(QStringLiteral("Kepala Barista"));
        QSignalSpy savedThird(third, &AddEmployeeScreen::saved);
        third->_save();
        QVERIFY(savedThird.wait());
        // Only the position was touched, so the body carries the .5 that the field does not show.
        // Reading the amount back from the field's text would send 4337501.
        QCOMPARE(f->server->requestsTo("PUT", "/api/users/6").last().jsonObject().value("base_salary").toDouble(), 4337500.5);
    }

    // Head office gives the cashier a new position while the editor is open; the owner changes the
    // bank name, or the position too, or the accounts cannot be read at save time.
    void editGoesOverHeadOfficesAccount_data()
    {
        QTest::addColumn<QString>("position");  // typed here ("" leaves it)
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<int>("answer");        // to the clash question: 1 save mine, 0 cancel, -1 none asked
        QTest::addColumn<QString>("sentPosition");  // empty: nothing sent
        // The editor merges three states: the account as it was opened, as the back office holds
        // it at save time, and as the form has it. In the first row each side changed a different
        // field, so no question is asked. In the next two both changed the position.
        QTest::newRow("position there, bank here: both kept") << "" << 200 << -1 << "Kasir Senior";
        QTest::newRow("position on both sides, mine when asked") << "Kepala Kasir" << 200 << 1 << "Kepala Kasir";
        QTest::newRow("position on both sides, cancelled") << "Kepala Kasir" << 200 << 0 << "";
        QTest::newRow("accounts read fails with 500: nothing sent") << "" << 500 << -1 << "";
    }
    void editGoesOverHeadOfficesAccount()
    {
        QFETCH(QString, position);
        QFETCH(int, readStatus);
        QFETCH(int, answer);
        QFETCH(QString, sentPosition);
        const QJsonObject detail{{"id", 1}, {"position", "Kasir"}, {"base_salary", 2000000}, {"bank_name", "BCA"}};
        f->server->on("PUT", "/api/users/{id}", StandInAnswer{200, staffJson(6, "sari", "cashier", "Sari", detail)});
        // Opened before the GET answer below is set, so the editor starts from the old position
        // and meets the new one when it saves. The other order would leave nothing to merge.
        auto* editor = push(new AddEmployeeScreen(*f->container, userOf(staffJson(6, "sari", "cashier", "Sari", detail))));
        QJsonObject theirDetail = detail;
        theirDetail.insert("position", "Kasir Senior");
        f->server->on("GET", "/api/users",
                      readStatus == 200 ? StandInAnswer{200, QJsonArray{staffJson(6, "sari", "cashier", "Sari", theirDetail)}}
                                        : StandInAnswer::error(readStatus, "Server sibuk"));
        editor->findChild<FormField*>("bankNameField")->setText(QStringLiteral("Mandiri"));
        if (!position.isEmpty())
            editor->findChild<FormField*>("positionField")->setText(position);
        editor->_save();
        if (answer >= 0) {
            // Polled for, because the question can come up only after the save has read the
            // accounts. It must quote the position held by the back office, so the user knows what
            // they would overwrite.
            QVERIFY(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
            QWidget* question = QApplication::activeModalWidget();
            QVERIFY(question->findChild<QLabel*>("confirmMessage")->text().contains("Kasir Senior"));
            question->findChild<QPushButton*>(answer ? "confirmButton" : "cancelButton")->click();
        }
        const auto puts = [this] { return f->server->requestsTo("PUT", "/api/users/6"); };
        if (sentPosition.isEmpty()) {
            // The button being enabled again marks the end of the attempt. That no PUT was sent is
            // checked after that.
            QVERIFY(QTest::qWaitFor([&] { return editor->findChild<QPushButton*>("saveButton")->isEnabled(); }));
            QVERIFY(puts().isEmpty());
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return puts().size() == 1; }));
        QCOMPARE(puts().first().jsonObject().value("position").toString(), sentPosition);
        // The bank name was changed in the form alone, so it goes out however the position was
        // settled.
        QCOMPARE(puts().first().jsonObject().value("bank_name").toString(), QStringLiteral("Mandiri"));
    }

    // A new account the back office made although its answer was lost (a gateway's 504): the
    // failure is said and the form stays; Save again goes under the same "Idempotency-Key", so it
    // is told of the account it made, not "Username sudah digunakan", and makes no second.
    void newAccountWhoseAnswerWasLost()
    {
        // Shared ownership, because the handler stays with the server after this function has
        // returned.
        auto made = std::make_shared<QHash<QString, QJsonObject>>();  // by key
        f->server->on("POST", "/api/users", [made](const RecordedRequest& r) {
            const QString key = r.header(QStringLiteral("Idempotency-Key"));
            // A known key gets the stored account with 201 and adds nothing. On the first request
            // the map is empty, so this is passed over, the account is stored and a 504 goes out.
            // The second request with that key ends here. With a new key it would fall through to
            // the name check and be refused.
            if (!key.isEmpty() && made->contains(key))
                return StandInAnswer{201, made->value(key)};
            for (const QJsonObject& user : std::as_const(*made))
                if (user.value("username") == r.jsonObject().value("username"))
                    return StandInAnswer::error(400, QStringLiteral("Username sudah digunakan"));
            const bool first = made->isEmpty();
            // Without a header the entry is filed under the current count, so two requests without
            // a key would not share an entry.
            made->insert(key.isEmpty() ? QString::number(made->size()) : key, staffJson(31, "dewi", "cashier", "Dewi"));
            return first ? StandInAnswer::error(504, QStringLiteral("Gateway Timeout")) : StandInAnswer{201, made->value(key)};
        });
        auto* editor = push(new AddEmployeeScreen(*f->container, std::nullopt));
        editor->findChild<FormField*>("fullNameField")->setText(QStringLiteral("Dewi"));
        editor->findChild<FormField*>("usernameField")->setText(QStringLiteral("dewi"));
        editor->findChild<FormField*>("passwordField")->setText(QStringLiteral("Dewi#2026"));
        QSignalSpy saved(editor, &AddEmployeeScreen::saved);
        // Awaited, so the failed attempt is finished before its traces are read: the message is
        // shown, saved was not emitted and the button is enabled for another try.
        await(editor->_save());
        QCOMPARE(messenger->currentText(), QStringLiteral("Gateway Timeout"));
        QVERIFY(saved.isEmpty());
        QVERIFY(editor->findChild<QPushButton*>("saveButton")->isEnabled());
        editor->_save();
        QVERIFY(saved.wait());
        QCOMPARE(made->size(), 1);
        const QList<RecordedRequest> posts = f->server->requestsTo("POST", "/api/users");
        QCOMPARE(posts.size(), 2);
        QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
        // The key belongs to the form being saved, not to a single request. The check above makes
        // sure that two missing keys do not pass as equal.
        QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
    }

    void managerCreatesWithinTheirBranch()
    {
        BranchFields b;
        b.id = 3;
        b.name = QStringLiteral("Cabang Dago");
        // The branch is part of the signed-in user, and the new form takes it from there. The
        // field is locked and has no clear button, so a manager cannot move the account elsewhere.
        signInAs(signedInUser(QStringLiteral("manager"), 5, Branch(b)));
        auto* editor = push(new AddEmployeeScreen(*f->container, std::nullopt));
        QCOMPARE(editor->branch()->id(), 3);
        QVERIFY(!editor->findChild<QComboBox*>("branchChoice")->isEnabled());
        QVERIFY(!editor->findChild<QToolButton*>("clearBranchButton")->isVisible());
        auto* roles = editor->findChild<QComboBox*>("roleChoice");
        // The stored role is the item's data; what the list displays may be worded differently.
        QCOMPARE(roles->count(), 2);
        QCOMPARE(roles->itemData(0).toString(), QStringLiteral("cashier"));
        QCOMPARE(roles->itemData(1).toString(), QStringLiteral("kitchen"));
        // The password is required when creating.
        editor->findChild<FormField*>("fullNameField")->setText(QStringLiteral("Dewi"));
        editor->findChild<FormField*>("usernameField")->setText(QStringLiteral("dewi"));
        editor->_save();
        QCOMPARE(editor->findChild<FormField*>("passwordField")->errorText(), QStringLiteral("Wajib diisi"));
        QVERIFY(f->server->requestsTo("POST", "/api/users").isEmpty());
        screenshot(QStringLiteral("account_editor"));
        auto* save = editor->findChild<QPushButton*>("saveButton");
        // The save button follows the connection at once, in wording and in state, and becomes
        // usable again without reopening the form.
        f->connectivity->setKinds({ConnectionKind::None});
        QCOMPARE(save->text(), QStringLiteral("Luring (Offline)"));
        QVERIFY(!save->isEnabled());
        f->connectivity->setKinds({ConnectionKind::Ethernet});
        QCOMPARE(save->text(), QStringLiteral("Simpan"));
        QVERIFY(save->isEnabled());

        // A manager keeps an account's "hr" role unless cashier or kitchen is picked.
        auto* hrEditor = push(new AddEmployeeScreen(*f->container, userOf(staffJson(8, "hana", "hr"))));
        // The hr role is not among those offered to a manager, so no entry is selected. The editor
        // keeps the role apart from the selection; reading it from the list would lose it.
        QCOMPARE(hrEditor->findChild<QComboBox*>("roleChoice")->currentIndex(), -1);
        QCOMPARE(hrEditor->role(), QStringLiteral("hr"));

        // The choice depends on who is signed in. The optional second argument is the role the
        // account has now, and a manager editing a manager gets that role added to the usual two.
        QCOMPARE(AddEmployeeScreen::offeredRoles("owner"),
                 (QStringList{"cashier", "kitchen", "finance", "accounting", "hr", "manager", "owner"}));
        QCOMPARE(AddEmployeeScreen::offeredRoles("manager", "manager"), (QStringList{"cashier", "kitchen", "manager"}));
        QCOMPARE(AddEmployeeScreen::offeredRoles("finance"), (QStringList{"cashier", "kitchen", "manager", "owner"}));
    }

    void checkInUploadsThePhotoThenPosts()
    {
        // No records means not checked in, so the action on offer is Check In.
        f->server->on("GET", "/api/hr/attendance/me", StandInAnswer{200, QJsonArray{}});
        f->server->on("POST", "/api/upload", StandInAnswer{200, QJsonObject{{"url", "http://cdn/selfie.jpg"}}});
        f->server->on("POST", "/api/hr/attendance/check-in", StandInAnswer{201, QJsonObject{}});
        auto* screen = push(new AttendanceScreen(*f->container));
        QSignalSpy checked(screen, &AttendanceScreen::statusChecked);
        QVERIFY(checked.wait());
        QVERIFY(f->server->requestsTo("GET", "/api/hr/attendance/me").first().query.isEmpty());
        QCOMPARE(labelText(screen, "clockTime"), QStringLiteral("09:30:00"));
        QCOMPARE(labelText(screen, "clockDate"), QStringLiteral("Tuesday, 15 December 2026"));
        // The label follows the fixture clock: moving it on by 1000 ms shows the next second
        // without real waiting.
        f->clock->advance(1000);
        QCOMPARE(labelText(screen, "clockTime"), QStringLiteral("09:30:01"));

        // Set before the photo is taken, because the picker override reads it when asked. The
        // photo arrives later, so its presence is polled for.
        nextImage = jpegFile();
        screen->_takePhoto();
        QTRY_VERIFY(screen->photo().has_value());
        auto* submit = screen->findChild<QPushButton*>("submitAttendanceButton");
        QCOMPARE(submit->text(), QStringLiteral("Check In"));
        QVERIFY(submit->isEnabled());
        screenshot(QStringLiteral("check_in"));
        QSignalSpy done(screen, &AttendanceScreen::submitted);
        QTest::mouseClick(submit, Qt::LeftButton);
        QVERIFY(done.wait());
        const QList<RecordedRequest> all = f->server->requests();
        QStringList order;
        for (const RecordedRequest& r : all)
            if (r.method == "POST")
                order.append(r.path);
        // The check-in carries the URL that the upload answers, so the upload has to be complete
        // first.
        QCOMPARE(order, (QStringList{"/api/upload", "/api/hr/attendance/check-in"}));
        const RecordedRequest upload = f->server->requestsTo("POST", "/api/upload").first();
        // The part of the form data has to be called "image"; the photo's URL in the next request
        // is the one the upload returned.
        QVERIFY(upload.body.contains("name=\"image\""));
        const QJsonObject body = f->server->requestsTo("POST", "/api/hr/attendance/check-in").first().jsonObject();
        QCOMPARE(body.value("photo_url").toString(), QStringLiteral("http://cdn/selfie.jpg"));
        QCOMPARE(messenger->currentText(), QStringLiteral("Absensi berhasil dicatat"));
    }

    void statusDecidesTheAction()
    {
        // A failed check is shown and keeps the action off.
        f->server->on("GET", "/api/hr/attendance/me", StandInAnswer::error(500, "Database sibuk"));
        nextImage = jpegFile();
        auto* screen = push(new AttendanceScreen(*f->container));
        QSignalSpy checked(screen, &AttendanceScreen::statusChecked);
        QVERIFY(checked.wait());
        QCOMPARE(screen->status(), AttendanceScreen::Status::Failed);
        QVERIFY(labelText(screen, "statusLine").contains("Database sibuk"));
        // With a photo in place, the unknown status is what keeps the button off.
        screen->_takePhoto();
        QTRY_VERIFY(screen->photo().has_value());
        QVERIFY(!screen->findChild<QPushButton*>("submitAttendanceButton")->isEnabled());
        // Called past the disabled button, to show that the method itself refuses to send while
        // the status is unknown.
        screen->_submitAttendance();
        QVERIFY(f->server->requestsTo("POST", "/api/upload").isEmpty());

        // The first record open (even from an earlier day): Check Out.
        f->server->on("GET", "/api/hr/attendance/me",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 3}, {"check_in_time", "2026-12-14T01:05:00Z"}},
                                                    QJsonObject{{"id", 2}, {"check_in_time", "2026-12-13T01:00:00Z"},
                                                                {"check_out_time", "2026-12-13T10:00:00Z"}}}});
        screen->findChild<QPushButton*>("retryStatusButton")->click();
        QVERIFY(checked.wait());
        QCOMPARE(screen->status(), AttendanceScreen::Status::Known);
        QVERIFY(!screen->isCheckIn());
        auto* submit = screen->findChild<QPushButton*>("submitAttendanceButton");
        QCOMPARE(submit->text(), QStringLiteral("Check Out"));
        QVERIFY(submit->isEnabled());
        // Converted to the machine's local time as the screen does, so the comparison holds in
        // whatever time zone the test runs.
        const QString expected = QDateTime::fromString("2026-12-14T01:05:00Z", Qt::ISODate).toLocalTime().toString("HH:mm");
        QCOMPARE(labelText(screen, "checkedInNote"), QStringLiteral("Anda sudah Check-In pada ") + expected);

        // A failed upload sends nothing else and keeps the photo.
        f->server->on("POST", "/api/upload", StandInAnswer::error(413, "too big"));
        screen->_submitAttendance();
        // The end of the attempt is awaited before looking for the check-out that must not have
        // been sent. The photo stays, so another try needs no new one.
        QTRY_VERIFY(!screen->isBusy());
        QVERIFY(messenger->currentText().startsWith("Failed to upload photo: "));
        QVERIFY(f->server->requestsTo("POST", "/api/hr/attendance/check-out").isEmpty());
        QVERIFY(screen->photo().has_value());
    }

    // The back office took the check-in (or check-out) but its answer never came: the screen
    // shows the state the back office now has, so the next press is not the same action again,
    // and the photo taken for the other action is not sent with this one.
    void submissionWhoseAnswerWasLost_data()
    {
        QTest::addColumn<bool>("openBefore");
        QTest::newRow("check-in") << false;
        QTest::newRow("check-out") << true;
    }
    void submissionWhoseAnswerWasLost()
    {
        QFETCH(bool, openBefore);
        auto records = std::make_shared<QJsonArray>();
        // An open record makes the starting action Check Out; an empty list makes it Check In.
        if (openBefore)
            records->append(QJsonObject{{"id", 1}, {"check_in_time", "2026-12-15T01:00:00Z"}});
        f->server->on("GET", "/api/hr/attendance/me", [records](const RecordedRequest&) { return StandInAnswer{200, *records}; });
        f->server->on("POST", "/api/upload", StandInAnswer{200, QJsonObject{{"url", "http://cdn/selfie.jpg"}}});
        // Changes the records first and then holds the answer back, so the back office has acted
        // while the screen is still waiting. A check-in puts a new open record in front; a
        // check-out closes the one that is there.
        const auto actThenStall = [records](const RecordedRequest& request) {
            if (request.path.endsWith("check-in"))
                records->prepend(QJsonObject{{"id", 2}, {"check_in_time", "2026-12-15T02:30:00Z"}});
            else
                (*records)[0] = QJsonObject{{"id", 1}, {"check_in_time", "2026-12-15T01:00:00Z"},
                                            {"check_out_time", "2026-12-15T02:30:00Z"}};
            return StandInAnswer::held(StandInAnswer{200, QJsonObject{}});
        };
        f->server->on("POST", "/api/hr/attendance/check-in", actThenStall);
        f->server->on("POST", "/api/hr/attendance/check-out", actThenStall);

        nextImage = jpegFile();
        auto* screen = push(new AttendanceScreen(*f->container));
        QSignalSpy checked(screen, &AttendanceScreen::statusChecked);
        QVERIFY(checked.wait());
        QCOMPARE(screen->isCheckIn(), !openBefore);
        screen->_takePhoto();
        QTRY_VERIFY(screen->photo().has_value());
        screen->_submitAttendance();
        const QString action = openBefore ? "/api/hr/attendance/check-out" : "/api/hr/attendance/check-in";
        // The request has to reach the server before the clock is moved, otherwise the records
        // would not have changed yet.
        QTRY_COMPARE(f->server->requestsTo("POST", action).size(), 1);
        // Moves the fixture clock by 31 seconds, which ends the wait for the held answer without
        // the test taking that long.
        f->clock->advance(31000);
        QTRY_VERIFY(!screen->isBusy());
        QTRY_COMPARE(screen->status(), AttendanceScreen::Status::Known);
        // One check when the screen opened and at least one after the failure: the new state is
        // fetched, not assumed from what was sent.
        QVERIFY(checked.size() >= 2);
        QVERIFY(messenger->currentText().startsWith(QStringLiteral("Failed to submit attendance: ")));

        // The action has flipped. Starting with no open record, isCheckIn was true and is now
        // false, which is the value of openBefore; the check-out case is the mirror image.
        QCOMPARE(screen->isCheckIn(), openBefore);
        auto* submit = screen->findChild<QPushButton*>("submitAttendanceButton");
        // With the photo dropped the button is hidden, so one more press cannot send the opposite
        // action by mistake. A new photo has to be taken for it.
        QVERIFY(!screen->photo().has_value());
        QVERIFY(!submit->isVisible());
        QCOMPARE(screen->findChild<QLabel*>("checkedInNote")->isVisible(), !openBefore);
        if (!openBefore) {
            const QString at = QDateTime::fromString("2026-12-15T02:30:00Z", Qt::ISODate).toLocalTime().toString("HH:mm");
            QCOMPARE(labelText(screen, "checkedInNote"), QStringLiteral("Anda sudah Check-In pada ") + at);
        }
        // The button is hidden, so the action it stands for is read from its accessible name.
        QCOMPARE(submit->accessibleName(), openBefore ? QStringLiteral("Check In") : QStringLiteral("Check Out"));
        // Lets the held answer go once the checks are done, so none is left waiting when the
        // server stops.
        f->server->releaseHeld();
    }

    void historyAsksByRole()
    {
        // A cashier gets their own records from the "me" route and has no import button. The list
        // of accounts is not requested for them, as checked further down.
        signInAs(signedInUser(QStringLiteral("cashier")));
        f->server->on("GET", "/api/hr/attendance/me",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"check_in_time", "2026-12-02T01:00:00Z"},
                                                                {"status", "late"}, {"note", "Macet"},
                                                                {"user", QJsonObject{{"username", "kasir"}}}}}});
        auto* screen = push(new AttendanceHistoryScreen(*f->container));
        QSignalSpy loaded(screen, &AttendanceHistoryScreen::loaded);
        QVERIFY(loaded.wait());
        QVERIFY(!screen->findChild<QToolButton*>("importButton"));
        // The chosen last day counts in full: 31 December goes out as midnight of 1 January, the
        // end of the range. Sending the day itself at midnight would drop its records.
        screen->setDateRange(std::pair{QDate(2026, 12, 1), QDate(2026, 12, 31)});
        screen->setStatusFilter(QStringLiteral("late"));
        screen->_loadData();
        QVERIFY(loaded.wait());
        const RecordedRequest mine = f->server->requestsTo("GET", "/api/hr/attendance/me").last();
        QCOMPARE(mine.queryValue("start_date"), QStringLiteral("2026-12-01T00:00:00.000"));
        QCOMPARE(mine.queryValue("end_date"), QStringLiteral("2027-01-01T00:00:00.000"));
        QCOMPARE(mine.queryValue("status"), QStringLiteral("late"));
        QVERIFY(f->server->requestsTo("GET", "/api/users").isEmpty());
        auto* card = screen->findChild<QFrame*>("attendanceCard");
        // The stored status is shown in capitals, a missing check-out as "-", and an account
        // without a full name under its user name.
        QCOMPARE(labelText(card, "attendanceStatus"), QStringLiteral("LATE"));
        QCOMPARE(labelText(card, "checkOutTime"), QStringLiteral("-"));
        QCOMPARE(labelText(card, "attendanceNote"), QStringLiteral("Note: Macet"));
        QCOMPARE(labelText(card, "attendanceName"), QStringLiteral("kasir"));

        // A reload overtaken by a filter applied meanwhile: its slower answer, unfiltered, does not
        // replace the late records under the LATE chip.
        f->server->on("GET", "/api/hr/attendance/me", [](const RecordedRequest& r) {
            const bool late = r.queryValue("status") == QLatin1String("late");
            const QJsonArray rows{QJsonObject{{"id", late ? 3 : 2}, {"check_in_time", "2026-12-03T01:00:00Z"},
                                              {"status", late ? "late" : "on_time"}}};
            return late ? StandInAnswer{200, rows} : StandInAnswer::held(StandInAnswer{200, rows});
        });
        QSignalSpy ended(screen, &AttendanceHistoryScreen::loaded);
        screen->setStatusFilter(std::nullopt);
        screen->_loadData();
        // The slow request must be at the server before the filter changes, or it would not be
        // overtaken.
        QTRY_COMPARE(f->server->heldCount(), 1);
        screen->setStatusFilter(QStringLiteral("late"));
        screen->_loadData();
        // The first signal belongs to the filtered request. The overtaken one still signals its
        // end after the release, which gives the test a point from which its rows can be ruled
        // out.
        QTRY_COMPARE(ended.size(), 1);
        f->server->releaseHeld();
        QTRY_COMPARE(ended.size(), 2);
        QCOMPARE(screen->records().size(), 1);
        QCOMPARE(screen->records().first().status, QStringLiteral("late"));
        QCOMPARE(screen->view(), AttendanceHistoryScreen::View::List);

        // An owner sees everyone's records, with the employee list and the import; an account
        // whose join date was imported as a number is named, not a reason to lose the others.
        signInAs(signedInUser(QStringLiteral("owner")));
        // The join date is a number where the reader wants a text, so this account cannot be read.
        // The other account in the answer still fills the employee list, which therefore has one
        // entry.
        const QJsonObject imported =
            staffJson(8, "dewi", "cashier", "Dewi Lestari", QJsonObject{{"id", 8}, {"join_date", 45306}});
        f->server->on("GET", "/api/users", StandInAnswer{200, QJsonArray{imported, staffJson(6, "sari", "cashier", "Sari")}});
        f->server->on("GET", "/api/hr/attendance/employees", StandInAnswer{200, QJsonArray{}});
        auto* owner = push(new AttendanceHistoryScreen(*f->container));
        QSignalSpy ownerLoaded(owner, &AttendanceHistoryScreen::loaded);
        QVERIFY(ownerLoaded.wait());
        QVERIFY(owner->findChild<QToolButton*>("importButton"));
        QCOMPARE(owner->employees().size(), 1);
        auto* note = owner->findChild<QLabel*>("unreadableUsers");
        QVERIFY(note->isVisible());
        QVERIFY2(note->text().startsWith(QStringLiteral("1 akun tidak dapat dibaca dan tidak ditampilkan: item 0 (id 8, Dewi Lestari): ")),
                 qPrintable(note->text()));
        QCOMPARE(owner->view(), AttendanceHistoryScreen::View::Empty);
        // The filter goes by id and is sent as given, although no listed account has the id 42.
        owner->setUserFilter(42);
        owner->_loadData();
        QVERIFY(ownerLoaded.wait());
        QCOMPARE(f->server->requestsTo("GET", "/api/hr/attendance/employees").last().queryValue("user_id"), QStringLiteral("42"));
        // Applying a filter reloads the records and not the accounts, so there is still one
        // request from the opening of the screen.
        QCOMPARE(f->server->requestsTo("GET", "/api/users").size(), 1);
        auto* chip = owner->findChild<QPushButton*>("filterChip");
        QCOMPARE(chip->accessibleName(), QStringLiteral("User"));
        QVERIFY(owner->findChild<QPushButton*>("clearFiltersButton")->isVisible());
    }

    // Headers are lower-cased and trimmed; each row goes out as the seven keys; a manager cannot
    // hand out owner accounts; Indonesian amounts are read as such.
    void employeeImportSendsSevenKeyRows()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        signInAs(signedInUser(QStringLiteral("manager")));
        // The sheet has four data rows. The third has no name and is dropped while reading, which
        // leaves three rows in the preview. The second asks for the owner role, which a manager
        // may not give, so two are sent.
        nextPick = writeWorkbook(QStringLiteral("staff.xlsx"), QStringLiteral(
            "ws.append([' Full_Name ', 'ROLE', 'base_salary', 'password', 'branch_id', 'extra', 'position'])\n"
            "ws.append(['Andi', 'cashier', '3.500.000', None, 2, 'x', None])\n"
            "ws.append(['Budi', 'owner', 'Rp 3,500,000', 'Rahasia1', None, 'y', None])\n"
            "ws.append([None, 'cashier', '1', None, None, None, None])\n"
            "ws.append(['Citra', '', 4200000, 'Citra#1', 'satu', None, 0.1])\n"));
        // The back office reports one account made and one refused, by the row number of the
        // request it was sent.
        f->server->on("POST", "/api/hr/employees/bulk",
                      StandInAnswer{200, QJsonObject{{"success_count", 1}, {"error_count", 1}, {"errors", QJsonArray{"Baris 3: role kosong"}}}});
        auto* dialog = new ImportEmployeesDialog(*f->container, window.get());
        dialog->show();
        dialog->_pickFile();
        QTRY_COMPARE(dialog->rows().size(), 3);
        QCOMPARE(labelText(dialog, "importPreviewHeading"), QStringLiteral("Pratinjau Karyawan (3)"));
        // The preview shows the salary that goes out, not 0 for an amount written with dots.
        QStringList previewed;
        for (QLabel* salary : dialog->findChildren<QLabel*>("previewTrailing"))
            previewed << salary->text();
        // Dots and commas both group thousands here, so '3.500.000' and 'Rp 3,500,000' give the
        // same amount, and a number cell is taken as it is.
        QCOMPARE(previewed, (QStringList{"Rp 3.500.000", "Rp 3.500.000", "Rp 4.200.000"}));
        QSignalSpy finished(dialog, &ExcelImportDialog::importFinished);
        dialog->findChild<QPushButton*>("importButton")->click();
        QVERIFY(finished.wait());
        const QJsonArray sent = f->server->requestsTo("POST", "/api/hr/employees/bulk").first().json.toArray();
        QCOMPARE(sent.size(), 2);
        const QJsonObject andi = sent.at(0).toObject();
        // The keys are those of the import and not of the sheet: the column "extra" is left out,
        // and join_date is sent although the sheet has no such column. QJsonObject returns its
        // keys sorted, hence the order.
        QCOMPARE(andi.keys(), (QStringList{"base_salary", "branch_id", "full_name", "join_date", "password", "position", "role"}));
        QCOMPARE(andi.value("base_salary").toDouble(), 3500000.0);
        QCOMPARE(andi.value("branch_id").toInt(), 2);
        QCOMPARE(andi.value("password").toString(), QString());
        QCOMPARE(andi.value("position").toString(), QString());
        const QJsonObject citra = sent.at(1).toObject();
        QCOMPARE(citra.value("role").toString(), QString());
        QCOMPARE(citra.value("base_salary").toDouble(), 4200000.0);
        // The text 'satu' is not a number, so the branch goes out as null and the row is still
        // sent.
        QVERIFY(citra.value("branch_id").isNull());
        // A number cell goes as written in the sheet, without a binary tail.
        QCOMPARE(citra.value("position").toString(), QStringLiteral("0.1"));
        QCOMPARE(dialog->successCount(), 1);
        // One row was refused by the dialog before sending and one by the back office; the count
        // and the failure label add them up.
        QCOMPARE(dialog->failureCount(), 2);
        QCOMPARE(labelText(dialog, "importSuccessLabel"), QStringLiteral("✓ 1 karyawan berhasil diimpor"));
        QCOMPARE(labelText(dialog, "importFailureLabel"), QStringLiteral("✗ 2 karyawan gagal diimpor"));
        const QString messages = labelText(dialog, "importMessages");
        QVERIFY2(messages.contains("Budi") && messages.contains("owner"), qPrintable(messages));
        // The back office counted Citra as its second row sent; she is the sheet's row 5.
        QVERIFY2(messages.contains("• Baris 5: role kosong"), qPrintable(messages));
        // Andi went without a password: the importer learns so, without the password itself.
        QVERIFY(messages.contains("kata sandi bawaan toko: Andi"));
        QVERIFY(!messages.contains("Tembrix579#"));
        // Once finished, the same rows cannot be sent again from this dialog.
        QVERIFY(!dialog->findChild<QPushButton*>("importButton")->isEnabled());
        QCOMPARE(messenger->currentText(), QStringLiteral("1 karyawan berhasil diimpor"));
        delete dialog;

        QCOMPARE(employeeImportDefaultPassword(*f->prefs), QStringLiteral("Tembrix579#"));
        // A stored preference takes the place of the built-in value, and the function reads it at
        // the time of the call.
        f->prefs->setValue(kEmployeeImportDefaultPasswordKey, QStringLiteral("Lain#1"));
        QCOMPARE(employeeImportDefaultPassword(*f->prefs), QStringLiteral("Lain#1"));
    }

    // Join dates reach the back office in the form its user list reads back: a date cell, a date
    // serial and a day/month/year text are converted, anything else is refused on its sheet row
    // (numbered as the sheet does, after a blank row); salaries go through the amount reading,
    // negatives refused. Imported into the demo back office, "Kelola Karyawan" then lists everyone.
    void employeeImportSendsDatesTheListReadsBack()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        // The demo data keeps what is imported, so the list at the end of the test reads real
        // results. It needs a session of its own, so the token set by makeContainer is replaced
        // with one from a login.
        f->server->enableDemoData();
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        const HttpResult login = await(client.post("/auth/login", QJsonValue(QJsonObject{{"username", "owner"}, {"password", "owner123"}})));
        QVERIFY(login);
        setState(*f->container, authTokenProvider, std::optional<QString>(login->data.toObject().value("token").toString()));
        // Nine data rows, one of them blank. The first date is a bare serial: day 45306 is 15
        // January 2024, the same day the other forms name.
        nextPick = writeWorkbook(QStringLiteral("dates.xlsx"), QStringLiteral(
            "import datetime\n"
            "ws.append(['full_name', 'role', 'base_salary', 'join_date'])\n"
            "ws.append(['Serial', 'cashier', 'Rp 4.250.000,-', 45306])\n"
            "ws.append([None, None, None, None])\n"
            "ws.append(['Hari', 'cashier', 3500000, '15/01/2024'])\n"
            "ws.append(['Tanggal', 'cashier', '3.500.000', datetime.datetime(2024, 1, 15)])\n"
            "ws.append(['Iso', 'cashier', None, '2024-01-15'])\n"
            "ws.append(['Kosong', 'cashier', None, None])\n"
            "ws.append(['Kata', 'cashier', None, 'kemarin'])\n"
            "ws.append(['Minus', 'cashier', '-500000', '2024-01-15'])\n"
            "ws.append(['Bulan13', 'cashier', None, '15/13/2024'])\n"));
        auto* dialog = new ImportEmployeesDialog(*f->container, window.get());
        dialog->show();
        dialog->_pickFile();
        QTRY_COMPARE(dialog->rows().size(), 8);
        // The blank row gets no entry but keeps its number, so the list jumps from 2 to 4.
        // Counting the entries instead would put later messages on the wrong row.
        QCOMPARE(dialog->sheetRows(), (QList<int>{2, 4, 5, 6, 7, 8, 9, 10}));
        QSignalSpy finished(dialog, &ExcelImportDialog::importFinished);
        dialog->findChild<QPushButton*>("importButton")->click();
        QVERIFY(finished.wait());
        const QJsonArray sent = f->server->requestsTo("POST", "/api/hr/employees/bulk").first().json.toArray();
        QStringList dates;
        QList<double> salaries;
        for (const QJsonValue& row : sent) {
            dates << row.toObject().value("join_date").toString();
            salaries << row.toObject().value("base_salary").toDouble();
        }
        const QString jan15 = QStringLiteral("2024-01-15T00:00:00.000Z");
        // The serial, the day/month text and the date cell are sent as a full time stamp at
        // midnight UTC. A text that is ISO already goes through as typed, and an empty cell goes
        // as an empty string.
        QCOMPARE(dates, (QStringList{jan15, jan15, jan15, QStringLiteral("2024-01-15"), QString()}));
        // 'Rp 4.250.000,-' is read as 4250000, and rows without a salary send 0.
        QCOMPARE(salaries, (QList<double>{4250000, 3500000, 3500000, 0, 0}));
        QCOMPARE(dialog->successCount(), 5);
        QCOMPARE(dialog->failureCount(), 3);
        // The refusals come first in the messages and are the part compared here. Five rows made
        // and three refused account for the eight read.
        QCOMPARE(dialog->messages().mid(0, 3),
                 (QStringList{QStringLiteral("Baris 8 (Kata): tanggal masuk \"kemarin\" tidak dikenali (gunakan YYYY-MM-DD)"),
                              QStringLiteral("Baris 9 (Minus): gaji tidak boleh negatif (-500000)"),
                              QStringLiteral("Baris 10 (Bulan13): tanggal masuk \"15/13/2024\" tidak dikenali (gunakan YYYY-MM-DD)")}));
        delete dialog;

        // The list reads every account back: none is unreadable, the imported ones are there.
        auto* screen = push(new EmployeeListScreen(*f->container));
        QSignalSpy loaded(screen, &EmployeeListScreen::usersLoaded);
        QVERIFY(loaded.wait());
        QCOMPARE(screen->view(), EmployeeListScreen::View::List);
        // Read back through the real list screen, which would name an account whose date it could
        // not parse.
        QVERIFY2(screen->unreadableUsers().isEmpty(), qPrintable(screen->unreadableUsers().join("; ")));
        QStringList names;
        for (const User& user : screen->users())
            names << user.fullName().value_or(QString());
        // The names are searched for and not counted, because the demo data has accounts of its
        // own.
        for (const char* name : {"Serial", "Hari", "Tanggal", "Iso", "Kosong"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
    }

    // One account the list cannot read hides no other: the list shows the rest and names it; the
    // export writes the rest and says which one it left out.
    void oneUnreadableAccountHidesNoOther()
    {
        // Two kinds of damage: an account whose join date is no date, at index 1, and an entry at
        // index 3 that is not an object at all.
        const QJsonArray users{staffJson(6, "sari", "cashier", "Sari"),
                               staffJson(7, "rusak", "cashier", "Rusak", QJsonObject{{"id", 7}, {"join_date", "45306T00:00:00Z"}}),
                               staffJson(8, "budi", "kitchen", "Budi"), QJsonValue(5)};
        f->server->on("GET", "/api/users", StandInAnswer{200, users});
        auto* screen = push(new EmployeeListScreen(*f->container));
        QSignalSpy loaded(screen, &EmployeeListScreen::usersLoaded);
        QVERIFY(loaded.wait());
        QCOMPARE(screen->view(), EmployeeListScreen::View::List);
        QCOMPARE(screen->users().size(), 2);
        QCOMPARE(screen->unreadableUsers().size(), 2);
        // The index is the position in the answer, counted from 0. The id and name are added when
        // the entry has them, which the bare number does not.
        QVERIFY2(screen->unreadableUsers().at(0).startsWith(QStringLiteral("item 1 (id 7, Rusak): ")),
                 qPrintable(screen->unreadableUsers().at(0)));
        QVERIFY(screen->unreadableUsers().at(0).contains(QStringLiteral("join_date")));
        QCOMPARE(screen->unreadableUsers().at(1), QStringLiteral("item 3: not an object"));
        auto* note = screen->findChild<QLabel*>("unreadableUsers");
        QVERIFY(note->isVisible());
        QVERIFY(note->text().startsWith(QStringLiteral("2 akun tidak dapat dibaca dan tidak ditampilkan: item 1 (id 7, Rusak)")));
        QCOMPARE(screen->findChildren<QFrame*>("employeeCard").size(), 2);

        QSignalSpy exported(screen, &EmployeeListScreen::exported);
        screen->_exportEmployees();
        QVERIFY(exported.wait());
        // Leaving accounts out does not fail the export; the success message and the count of
        // those missing appear together.
        QVERIFY(messenger->currentText().startsWith(QStringLiteral("Karyawan diekspor ke: ")));
        QVERIFY(messenger->currentText().contains(QStringLiteral("2 akun tidak dapat dibaca")));
    }

    // Odd attendance records through the stand-in. An open check-in sent with an empty check-out
    // is open: Check Out. A newest record that does not read leaves the state unknown (no action,
    // a retry), never "not checked in". The history names the record it could not read.
    void oddAttendanceRecords()
    {
        signInAs(signedInUser(QStringLiteral("cashier")));
        const QJsonObject older{{"id", 2}, {"check_in_time", "2026-12-13T01:00:00Z"}, {"check_out_time", "2026-12-13T10:00:00Z"}};
        // The check-out is an empty string and not absent. Taken as a time it would be unreadable;
        // taken as given it would close the record.
        f->server->on("GET", "/api/hr/attendance/me",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 3}, {"check_in_time", "2026-12-14T01:05:00Z"}, {"check_out_time", ""}},
                                                    older}});
        nextImage = jpegFile();
        auto* screen = push(new AttendanceScreen(*f->container));
        QSignalSpy checked(screen, &AttendanceScreen::statusChecked);
        QVERIFY(checked.wait());
        QCOMPARE(screen->status(), AttendanceScreen::Status::Known);
        QVERIFY(!screen->isCheckIn());
        screen->_takePhoto();
        QTRY_VERIFY(screen->photo().has_value());
        auto* submit = screen->findChild<QPushButton*>("submitAttendanceButton");
        QCOMPARE(submit->text(), QStringLiteral("Check Out"));

        // Now the newest record has a check-in that is not a time. The record behind it is closed,
        // so skipping the bad one would wrongly lead to Check In.
        f->server->on("GET", "/api/hr/attendance/me",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 4}, {"check_in_time", "kemarin"}}, older}});
        auto* retry = screen->findChild<QPushButton*>("retryStatusButton");
        screen->_checkStatus(false);
        QVERIFY(checked.wait());
        QCOMPARE(screen->status(), AttendanceScreen::Status::Failed);
        QVERIFY(!submit->isEnabled());
        QVERIFY(retry->isVisible());
        // The status line names the record by position and id, so the person can tell someone
        // which one needs correcting.
        QVERIFY2(labelText(screen, "statusLine").contains(QStringLiteral("item 0 (id 4)")), qPrintable(labelText(screen, "statusLine")));
        screen->_submitAttendance();
        // The photo is there and the method was called directly, so the unknown status alone kept
        // the upload from being sent.
        QVERIFY(f->server->requestsTo("POST", "/api/upload").isEmpty());
        screenshot(QStringLiteral("attendance_unknown_state"));
        // An older record that does not read says nothing about now.
        f->server->on("GET", "/api/hr/attendance/me", StandInAnswer{200, QJsonArray{older, QJsonObject{{"id", 1}}}});
        retry->click();
        QVERIFY(checked.wait());
        QCOMPARE(screen->status(), AttendanceScreen::Status::Known);
        QVERIFY(screen->isCheckIn());
        QVERIFY(submit->isEnabled());

        // The history is given the same answer and treats it differently: it lists what reads and
        // names the rest, since each record matters there and not just the newest.
        auto* history = push(new AttendanceHistoryScreen(*f->container));
        QSignalSpy loaded(history, &AttendanceHistoryScreen::loaded);
        QVERIFY(loaded.wait());
        QCOMPARE(history->records().size(), 1);
        auto* note = history->findChild<QLabel*>("unreadableAttendance");
        QVERIFY(note->isVisible());
        QVERIFY2(note->text().startsWith(QStringLiteral("1 catatan absensi tidak dapat dibaca dan tidak ditampilkan: item 1 (id 1): ")),
                 qPrintable(note->text()));
    }

    // A list answer of 5 MB of bare numbers (2,621,440 non-records): read and shown within a
    // second and a few tens of MB, the line naming the first few and counting the rest, one log line.
    void aListOfNonRecordsIsNamedInPart()
    {
        const qsizetype count = 5 * 1024 * 1024 / 2;
        // Each "1," takes two bytes, so the body comes to 2 × 2,621,440 + 1 bytes with the
        // brackets. The entries are as short as possible, which gives the largest number of them
        // for the size.
        QByteArray body = "[" + QByteArray("1,").repeated(count - 1) + "1]";
        f->server->on("GET", "/api/users", StandInAnswer::raw(200, body, "application/json"));
        // Drops the test's own copy before the measuring starts.
        body.clear();
        // Static because qInstallMessageHandler takes a plain function pointer: the lambda cannot
        // capture, so it can reach nothing local to the test.
        static int unreadableLines = 0;
        static QtMessageHandler previous = nullptr;
        unreadableLines = 0;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text.contains(QLatin1String("records could not be read")))
                ++unreadableLines;
            // Passed on to the earlier handler so the log stays complete, but cut to 400
            // characters.
            if (previous)
                previous(type, context, text.left(400));
        });
        // The peak is reset here so that the figure read later belongs to the loading of the list
        // and not to the building of the body.
        resetPeakMemory();
        const qint64 before = peakMemoryMb();
        // CPU time of the process (the stand-in's serving included): a busy machine stretches the
        // wall clock, not this.
        const auto cpuMs = [] {
            timespec t{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
            return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
        };
        const qint64 cpuBefore = cpuMs();
        QElapsedTimer clock;
        clock.start();
        auto* screen = push(new EmployeeListScreen(*f->container));
        QSignalSpy loaded(screen, &EmployeeListScreen::usersLoaded);
        QVERIFY(loaded.wait(20000));
        // Lets the pending layout and paint events run before the clocks are read, so showing the
        // line is part of the measurement.
        QCoreApplication::processEvents();
        const qint64 ms = clock.elapsed();
        const qint64 cpu = cpuMs() - cpuBefore;
        const qint64 peak = peakMemoryMb();
        // The handler is put back before the checks. A failing check leaves the function at once
        // and would otherwise keep the counter installed for the tests that follow.
        qInstallMessageHandler(previous);
        qInfo("%lld non-records: shown in %lld ms (%lld ms of CPU), peak memory %lld MB (%lld MB before)", qint64(count), ms, cpu,
              peak, before);
        QCOMPARE(screen->users().size(), 0);
        // Every entry is counted as unreadable, while the line on the screen spells out just the
        // first five.
        QCOMPARE(screen->unreadableUsers().size(), count);
        auto* note = screen->findChild<QLabel*>("unreadableUsers");
        QVERIFY(note->isVisible());
        // Numbers are grouped the Indonesian way, 2.621.440 in total and 2.621.435 for the rest
        // after five examples.
        const QString grouped = QLocale(QLocale::Indonesian).toString(count);
        const QString rest = QLocale(QLocale::Indonesian).toString(count - 5);
        QCOMPARE(note->text(), QStringLiteral("%1 akun tidak dapat dibaca dan tidak ditampilkan: item 0: not an object; item 1: not an "
                                              "object; item 2: not an object; item 3: not an object; item 4: not an object; … dan %2 lainnya")
                                   .arg(grouped, rest));
        QCOMPARE(unreadableLines, 1);
        // A plain build measures some 0.9 s of CPU (the stand-in's serving included) and 57 MB over
        // the start (the answer as text and as a JSON tree); the bounds leave room for a busy
        // machine. Under the sanitizers everything is slower and freed memory is held back for a
        // while, so their bounds are wider. The fault took 26 s and 945 MB.
        const bool sanitized = dlsym(RTLD_DEFAULT, "__asan_init") != nullptr;
        QVERIFY2(cpu < (sanitized ? 3000 : 1500), qPrintable(QString::number(cpu)));
        // The difference from the starting peak is checked, so memory already used by the process
        // does not count.
        QVERIFY2(peak - before < (sanitized ? 300 : 80), qPrintable(QString::number(peak - before)));
    }

    // A check-out past midnight, as a duration cell (26:00) or as a time before the check-in,
    // goes as the next day's time; a time that is none is refused on its row.
    void attendanceTimesPastMidnight()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        // The first row's check-out is a duration of 26 hours, given the format [h]:mm so that the
        // cell is a length of time and not a time of day. The second is a text earlier than its
        // check-in, the third an ordinary day, the fourth a word.
        nextPick = writeWorkbook(QStringLiteral("night.xlsx"), QStringLiteral(
            "import datetime\n"
            "ws.append(['username', 'date', 'check_in', 'check_out'])\n"
            "ws.append(['a', '2024-02-06', datetime.time(22, 0), datetime.timedelta(hours=26)])\n"
            "ws.cell(row=2, column=4).number_format = '[h]:mm'\n"
            "ws.append(['b', '06/02/2024', '22:00', '02:30'])\n"
            "ws.append(['c', '2024-02-06', '08:00', '17:00'])\n"
            "ws.append(['d', '2024-02-06', '08:00', 'pulang'])\n"));
        f->server->on("POST", "/api/hr/attendance/bulk", StandInAnswer{200, QJsonObject{{"success_count", 3}, {"error_count", 0}}});
        auto* dialog = new ImportAttendanceDialog(*f->container, window.get());
        dialog->show();
        dialog->_pickFile();
        QTRY_COMPARE(dialog->rows().size(), 4);
        QSignalSpy finished(dialog, &ExcelImportDialog::importFinished);
        dialog->findChild<QPushButton*>("importButton")->click();
        QVERIFY(finished.wait());
        const QJsonArray sent = f->server->requestsTo("POST", "/api/hr/attendance/bulk").first().json.toArray();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.at(0).toObject().value("check_in").toString(), QStringLiteral("22:00"));
        // 26 hours from the start of the day is 02:00 on the next, so the check-out goes out with
        // its own date. The check-in stays a bare time, which the row's date completes.
        QCOMPARE(sent.at(0).toObject().value("check_out").toString(), QStringLiteral("2024-02-07T02:00"));
        // 02:30 lies before 22:00, so it is taken as the next morning. In the third row 17:00
        // comes after 08:00 and is sent unchanged.
        QCOMPARE(sent.at(1).toObject().value("check_out").toString(), QStringLiteral("2024-02-07T02:30"));
        QCOMPARE(sent.at(2).toObject().value("check_out").toString(), QStringLiteral("17:00"));
        // One of four rows is refused by the dialog; the three sent match the count the back
        // office answers.
        QCOMPARE(dialog->failureCount(), 1);
        QCOMPARE(dialog->messages().first(), QStringLiteral("Baris 5: jam keluar \"pulang\" tidak dikenali (gunakan HH:mm)"));
        delete dialog;
    }

    // The previews name the day a row sends, whether the cell is a date, a serial or typed text.
    void previewsShowTheDay_data()
    {
        QTest::addColumn<bool>("schedules");
        QTest::addColumn<QString>("cell");
        // Two dialogs with three kinds of cell make six rows. The cell is a Python expression
        // pasted into the script, hence the extra quotes around the typed day.
        for (const bool schedules : {false, true}) {
            const char* kind = schedules ? "schedules" : "attendance";
            QTest::addRow("%s, date cell", kind) << schedules << QStringLiteral("datetime.date(2026, 12, 21)");
            // Serial 46377 is 21 December 2026, the day the other two forms name, so one expected
            // title serves all three.
            QTest::addRow("%s, serial", kind) << schedules << QStringLiteral("46377");
            QTest::addRow("%s, typed day", kind) << schedules << QStringLiteral("'21/12/2026'");
        }
    }
    void previewsShowTheDay()
    {
        QFETCH(bool, schedules);
        QFETCH(QString, cell);
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        // Both imports need a third column, a shift name for schedules and a check-in time for
        // attendance.
        const QString second = schedules ? QStringLiteral("'Pagi'") : QStringLiteral("'08:00'");
        nextPick = writeWorkbook(QStringLiteral("days.xlsx"),
                                 QStringLiteral("import datetime\n"
                                                "ws.append(['username', 'date', '%1'])\n"
                                                "ws.append(['a', %2, %3])\n")
                                     .arg(schedules ? QStringLiteral("shift_name") : QStringLiteral("check_in"), cell, second));
        // The cast gives both branches of the conditional one common pointer type; two different
        // dialog classes would not compile here.
        ExcelImportDialog* dialog = schedules ? static_cast<ExcelImportDialog*>(new ImportSchedulesDialog(*f->container, window.get()))
                                              : new ImportAttendanceDialog(*f->container, window.get());
        dialog->show();
        dialog->_pickFile();
        QTRY_COMPARE(dialog->rows().size(), 1);
        auto* title = dialog->findChild<ElidedLabel*>("previewTitle");
        QVERIFY(title);
        // The full text is compared, because what the label displays may be cut to its width. The
        // two dialogs separate name and day differently.
        QCOMPARE(title->fullText(), schedules ? QStringLiteral("a : 2026-12-21") : QStringLiteral("a - 2026-12-21"));
        delete dialog;
    }

    // The default-password notice names the accounts the back office created, never one it refused.
    void theDefaultPasswordNoticeNamesOnlyCreatedAccounts()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        nextPick = writeWorkbook(QStringLiteral("staff2.xlsx"), QStringLiteral(
            "ws.append(['full_name', 'role', 'password'])\n"
            "ws.append(['Andi', '', None])\n"
            "ws.append(['Dewi', 'cashier', None])\n"
            "ws.append(['Eko', 'cashier', 'Rahasia#2'])\n"));
        // The answer refuses the first row by number and name and accepts the other two. Of those,
        // one had a password of its own, so a single name is left for the notice.
        f->server->on("POST", "/api/hr/employees/bulk",
                      StandInAnswer{200, QJsonObject{{"success_count", 2}, {"error_count", 1}, {"errors", QJsonArray{"Baris 2 (Andi): role kosong"}}}});
        auto* dialog = new ImportEmployeesDialog(*f->container, window.get());
        dialog->show();
        dialog->_pickFile();
        QTRY_COMPARE(dialog->rows().size(), 3);
        QSignalSpy finished(dialog, &ExcelImportDialog::importFinished);
        dialog->findChild<QPushButton*>("importButton")->click();
        QVERIFY(finished.wait());
        const QString messages = labelText(dialog, "importMessages");
        // The refused name may well appear in the refusal itself, so its mere absence cannot be
        // asked for. The patterns look for it as a member of a list: before a comma, after a comma
        // or after a colon.
        QVERIFY2(messages.contains("kata sandi bawaan toko: Dewi") && !messages.contains("Andi,") && !messages.contains(", Andi")
                     && !messages.contains(": Andi"),
                 qPrintable(messages));
        delete dialog;
    }

    // Which rows the answer lets us name: only when its errors account for every failure.
    void createdWithDefaultPassword_data()
    {
        QTest::addColumn<int>("created");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<std::optional<QStringList>>("named");
        using Names = std::optional<QStringList>;
        // Rows sent: Andi (no password), Budi (password), Citra (no password).
        QTest::newRow("all created") << 3 << QStringList() << Names(QStringList{"Andi", "Citra"});
        // With nothing created the list is empty for certain, even though the error names no row.
        QTest::newRow("none created") << 0 << QStringList{"Sistem penuh"} << Names(QStringList());
        // With three rows sent, row 4 can only be the third one counted after a header, as
        // counting from 1 ends at 3. Row 1 in the English case works the other way round: after a
        // header it would be the header itself.
        QTest::newRow("refused by row number from the header") << 2 << QStringList{"Baris 4: role kosong"} << Names(QStringList{"Andi"});
        QTest::newRow("refused by name") << 2 << QStringList{"Andi: username sudah dipakai"} << Names(QStringList{"Citra"});
        QTest::newRow("English row word, counted from 1") << 2 << QStringList{"Row 1: invalid role"} << Names(QStringList{"Citra"});
        // Row 2 is the first row if a header is counted and the second if not. Only one of those
        // two lacks a password, so the readings give different names and none is returned.
        QTest::newRow("row number read both ways") << 2 << QStringList{"Baris 2: role kosong"} << Names();
        QTest::newRow("error that names no row") << 2 << QStringList{"Kuota akun habis"} << Names();
        QTest::newRow("errors missing") << 2 << QStringList() << Names();
    }
    void createdWithDefaultPassword()
    {
        QFETCH(int, created);
        QFETCH(QStringList, errors);
        QFETCH(std::optional<QStringList>, named);
        // Built directly, with no dialog or server involved: the function takes the rows as sent
        // and the result. The second row has its own password and must not be named in any case.
        const QJsonArray sent{QJsonObject{{"full_name", "Andi"}, {"password", ""}},
                              QJsonObject{{"full_name", "Budi"}, {"password", "Rahasia1"}},
                              QJsonObject{{"full_name", "Citra"}, {"password", ""}}};
        BulkImportResult result;
        result.successCount = created;
        // Derived so that successes and errors add up to the rows sent. Where the error texts do
        // not explain that many failures, the rows cannot be told apart.
        result.errorCount = int(sent.size()) - created;
        result.errors = errors;
        QCOMPARE(ImportEmployeesDialog::createdWithDefaultPassword(sent, result), named);
    }

    void employeeImportReadingFailures()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        auto* dialog = new ImportEmployeesDialog(*f->container, window.get());
        nextPick = writeWorkbook(QStringLiteral("norole.xlsx"), QStringLiteral("ws.append(['full_name', 'position'])\nws.append(['A', 'B'])"));
        dialog->_pickFile();
        QTRY_VERIFY(dialog->error().has_value());
        QCOMPARE(*dialog->error(), QStringLiteral("Kolom wajib tidak ada: role"));
        // The same dialog reads a second file, so the new error must replace the old one. Both
        // required columns are missing here and full_name is the one reported, which is why the
        // text is polled for and not just the presence of an error.
        nextPick = writeWorkbook(QStringLiteral("none.xlsx"), QStringLiteral("ws.append(['nama', 'peran'])"));
        dialog->_pickFile();
        QTRY_COMPARE(dialog->error().value_or(QString()), QStringLiteral("Kolom wajib tidak ada: full_name"));
        delete dialog;
    }

    // The template read back by openpyxl: three sheets in order, every cell text, the branch list
    // from the back office, and never the shared default password.
    void employeeTemplateHoldsNoPassword()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        // The address and id given here are looked for in the third sheet, which shows that the
        // branch list is fetched and not built in.
        f->server->on("GET", "/api/branches",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 4}, {"store_id", 1}, {"name", "Dago"}, {"address", "Jl. Dago 1"}}}});
        auto* dialog = new ImportEmployeesDialog(*f->container, window.get());
        QSignalSpy written(dialog, &ImportEmployeesDialog::templateWritten);
        dialog->findChild<QPushButton*>("downloadTemplateButton")->click();
        QVERIFY(written.wait());
        const QString path = written.first().first().toString();
        QCOMPARE(path, docs.path() + QStringLiteral("/employee_import_template.xlsx"));
        QCOMPARE(opened, QStringList{path});
        // The sheets are returned as an object by name. QJsonObject does not keep the order of its
        // keys, so the order is sent along as a separate "_order" entry.
        const PythonRun run = runPython(QStringLiteral(
            "import sys, json, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\n"
            "print(json.dumps({n: [[c.value for c in r] for r in wb[n].iter_rows()] for n in wb.sheetnames} | {'_order': wb.sheetnames}))"),
            {path});
        QVERIFY2(run.ok, run.err.constData());
        const QJsonObject book = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(book.value("_order").toArray(), (QJsonArray{"Employees", "Petunjuk", "Daftar Cabang"}));
        QCOMPARE(book.value("Employees").toArray().at(0).toArray(),
                 (QJsonArray{"full_name", "role", "position", "base_salary", "join_date", "password", "branch_id"}));
        // toString() gives an empty string for a JSON number, so this also checks that the sample
        // salary is stored as text.
        QCOMPARE(book.value("Employees").toArray().at(1).toArray().at(3).toString(), QStringLiteral("3500000"));
        QCOMPARE(book.value("Daftar Cabang").toArray().at(1).toArray(), (QJsonArray{4, "Dago", "Jl. Dago 1"}));
        // The raw output holds the cells of all three sheets, so the search covers the
        // instructions as well as the sample row.
        QVERIFY(!run.out.contains("Tembrix579#"));
        QCOMPARE(book.value("Petunjuk").toArray().size(), 8);
        delete dialog;
    }

    void attendanceTemplateReadsBack()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        // A branch list that cannot be fetched must not cost the user the template, so the signal
        // is still expected.
        f->server->on("GET", "/api/branches", StandInAnswer::error(500, "boom"));
        auto* dialog = new ImportAttendanceDialog(*f->container, window.get());
        QSignalSpy written(dialog, &ImportAttendanceDialog::templateWritten);
        dialog->findChild<QPushButton*>("downloadTemplateButton")->click();
        QVERIFY(written.wait());
        const QString path = written.first().first().toString();
        QCOMPARE(path, docs.path() + QStringLiteral("/attendance_import_template.xlsx"));
        // Prints the sheet names first and then the rows of each sheet in that order, so index 1
        // is the data sheet, 2 the instructions and 3 the branches.
        const PythonRun run = runPython(QStringLiteral(
            "import sys, json, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\n"
            "print(json.dumps([wb.sheetnames] + [[[c.value for c in r] for r in wb[n].iter_rows()] for n in wb.sheetnames]))"),
            {path});
        QVERIFY2(run.ok, run.err.constData());
        const QJsonArray book = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(book.at(0).toArray(), (QJsonArray{"Attendance", "Petunjuk", "Daftar Cabang"}));
        QCOMPARE(book.at(1).toArray().at(0).toArray(),
                 (QJsonArray{"username", "email", "date", "check_in", "check_out", "branch_id", "note"}));
        QCOMPARE(book.at(2).toArray().size(), 8);
        // Without the branch list the sheet keeps its header alone.
        QCOMPARE(book.at(3).toArray(), (QJsonArray{QJsonArray{"ID Cabang", "Nama Cabang", "Alamat"}}));
        delete dialog;
    }

    void attendanceImport()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        auto* dialog = new ImportAttendanceDialog(*f->container, window.get());
        dialog->show();
        // The sheet has a date but no check-in column. The message names both required columns,
        // whichever of them is missing.
        nextPick = writeWorkbook(QStringLiteral("nocheckin.xlsx"), QStringLiteral("ws.append(['date', 'username'])\nws.append(['2024-02-06', 'a'])"));
        dialog->_pickFile();
        QTRY_VERIFY(dialog->error().has_value());
        QCOMPARE(labelText(dialog, "importErrorBox"), QStringLiteral("Gagal memproses Excel: Kolom wajib (date, check_in) tidak ditemukan"));

        // The third data row has no date and is dropped while reading, so two remain. The first
        // row is identified by an email, the second by neither email nor username, and both are
        // sent.
        nextPick = writeWorkbook(QStringLiteral("att.xlsx"), QStringLiteral(
            "ws.append(['date', 'check_in', 'email', 'branch_id'])\n"
            "ws.append(['2024-02-06', '08:00', 'a@b.c', None])\n"
            "ws.append(['2024-02-07', '08:10', None, 3])\n"
            "ws.append([None, '09:00', None, None])\n"));
        f->server->on("POST", "/api/hr/attendance/bulk",
                      StandInAnswer{200, QJsonObject{{"success_count", 2}, {"error_count", 0}}});
        // The dialog that just showed an error is used again, so a failed reading must not block
        // the next one.
        dialog->_pickFile();
        QTRY_COMPARE(dialog->rows().size(), 2);
        QCOMPARE(labelText(dialog, "importPreviewHeading"), QStringLiteral("Pratinjau Data (2)"));
        QSignalSpy finished(dialog, &ExcelImportDialog::importFinished);
        dialog->findChild<QPushButton*>("importButton")->click();
        QVERIFY(finished.wait());
        const QJsonArray sent = f->server->requestsTo("POST", "/api/hr/attendance/bulk").first().json.toArray();
        QCOMPARE(sent.size(), 2);
        const QJsonObject first = sent.at(0).toObject();
        // Keys are sent for columns the sheet does not have, with empty values, so the back office
        // gets rows of one shape.
        QCOMPARE(first.keys(), (QStringList{"branch_id", "check_in", "check_out", "date", "email", "note", "username"}));
        // The default of -1 tells a branch sent as 0 from one that is missing or null. The
        // employee import sends null for a blank branch; attendance sends 0.
        QCOMPARE(first.value("branch_id").toInt(-1), 0);
        QCOMPARE(first.value("username").toString(), QString());
        QCOMPARE(sent.at(1).toObject().value("branch_id").toInt(), 3);
        QCOMPARE(labelText(dialog, "importSuccessLabel"), QStringLiteral("✓ 2 data berhasil"));
        delete dialog;
    }
    // The shift and attendance imports speak Indonesian: a reading failure is worded in one
    // language from its prefix to its cause, the reader's English words kept for the tooltip.
    void staffImportReadFailuresInOneLanguage_data()
    {
        QTest::addColumn<bool>("schedules");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("tooltip");
        // The two dialogs name different required columns. The last column says whether a tooltip
        // is expected: it is for files the reader could not open, and not for faults the dialog
        // finds itself.
        QTest::newRow("schedules, missing column") << true << "ws.append(['date', 'username'])\nws.append(['2026-12-20', 'a'])"
                                                   << "Gagal memproses Excel: Kolom wajib (date, shift_name) tidak ditemukan" << false;
        QTest::newRow("schedules, empty sheet") << true << "" << "Gagal memproses Excel: Berkas Excel kosong" << false;
        QTest::newRow("schedules, not a workbook") << true << "not a workbook"
                                                   << "Gagal memproses Excel: Berkas tidak dapat dibaca sebagai Excel" << true;
        QTest::newRow("attendance, missing column") << false << "ws.append(['check_in'])\nws.append(['08:00'])"
                                                    << "Gagal memproses Excel: Kolom wajib (date, check_in) tidak ditemukan" << false;
        QTest::newRow("attendance, not a workbook") << false << "not a workbook"
                                                    << "Gagal memproses Excel: Berkas tidak dapat dibaca sebagai Excel" << true;
    }
    void staffImportReadFailuresInOneLanguage()
    {
        QFETCH(bool, schedules);
        QFETCH(QString, rows);
        QFETCH(QString, shown);
        QFETCH(bool, tooltip);
        // The file that is no workbook is written by the test itself, so those rows run without
        // openpyxl too.
        if (rows != QLatin1String("not a workbook") && !openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        ExcelImportDialog* dialog = schedules ? static_cast<ExcelImportDialog*>(new ImportSchedulesDialog(*f->container, window.get()))
                                              : new ImportAttendanceDialog(*f->container, window.get());
        dialog->show();
        if (rows == QLatin1String("not a workbook")) {
            nextPick = docs.filePath(QStringLiteral("notes.xlsx"));
            QFile file(nextPick);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Plain comma-separated text under an .xlsx name: the picker's file looks right and it
            // is the content that fails.
            file.write("date,shift_name\n2026-12-20,Pagi\n");
            file.close();
        } else {
            nextPick = writeWorkbook(QStringLiteral("failing.xlsx"), rows);
        }
        // Twice: the second reading of the same dialog words it the same way.
        for (int round = 0; round < 2; ++round) {
            dialog->_pickFile();
            // Both conditions are needed in the second round, where the error of the first may
            // still be set while the file is being read again.
            QTRY_VERIFY_WITH_TIMEOUT(dialog->error().has_value() && !dialog->isParsing(), 20000);
            QCOMPARE(labelText(dialog, "importErrorBox"), shown);
            const QString tip = dialog->findChild<QLabel*>("importErrorBox")->toolTip();
            // The text in the box is in Indonesian throughout; the tooltip's presence is compared,
            // not its wording, which comes from the reader.
            QCOMPARE(!tip.isEmpty(), tooltip);
        }
        delete dialog;
    }
};

// Supplies main() and the application object. The include after it pulls in the meta-object code,
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestStaffScreens)
#include "tst_staff_screens.moc"
