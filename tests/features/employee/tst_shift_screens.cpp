// Work shifts, the schedule screen with its batch assignment, import and export, and the leave
// and shift swap requests, against the stand-in back office.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/employee/presentation/batch_assignment_modal.h"
#include "features/employee/presentation/import_schedules_dialog.h"
#include "features/employee/presentation/leave_permit_screen.h"
#include "features/employee/presentation/shift_assignment_screen.h"
#include "features/employee/presentation/shift_change_screen.h"
#include "features/employee/presentation/work_shift_management_screen.h"
#include "l10n/app_localizations.h"
#include "support/file_pickers.h"
#include "support/python_workbook.h"
#include "support/screen_window.h"
#include "support/sync_test_fixture.h"
#include "support/till_sizes.h"

namespace {

// Builds one user record in the form the tests serve at /api/users. A default QJsonValue() is JSON
// null, so an omitted full name or branch goes out as a null field, not as an absent one. Rows
// that show such a user fall back on the username, which is why "kiki" is expected in lower case
// where no full name is given.
QJsonObject person(int id, const QString& username, const QString& role, const QJsonValue& fullName = QJsonValue(),
                   const QJsonValue& branchId = QJsonValue())
{
    return QJsonObject{{"id", id}, {"username", username}, {"full_name", fullName}, {"role", role}, {"branch_id", branchId}};
}

// The account a test signs in with. The default id 5 matters: a record whose user_id is 5 counts
// as the signed-in user's own, and a swap whose target_user_id is 5 is addressed to them. Change
// the id here and the records in the tests have to change with it.
User me(const QString& role, qint64 id = 5, std::optional<qint64> branchId = std::nullopt)
{
    return User({.id = id, .username = QStringLiteral("saya"), .role = role, .branchId = branchId});
}

// Shared by many tests. A test that needs a variant copies it and inserts into the copy, which
// leaves this constant as it is.
const QJsonObject kMorning{{"id", 1}, {"name", "Pagi"}, {"start_time", "08:00"}, {"end_time", "16:00"}, {"branch_id", QJsonValue()}};
// The end lies before the start, so this shift crosses midnight: 22:00 to 06:00 is 8 hours, not
// minus 16.
const QJsonObject kNight{{"id", 2}, {"name", "Malam"}, {"start_time", "22:00"}, {"end_time", "06:00"}, {"branch_id", QJsonValue()}};

// The search goes down through all descendants, and a null root gives null. Some tests rely on the
// null result to show that a button is not offered, so a caller that clicks the result needs the
// button to exist.
QPushButton* buttonIn(QWidget* root, const char* name)
{
    return root ? root->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
}

// `w` lies inside the viewport of the scroll area holding it, which has no sideways bar.
bool onThePage(QWidget* w)
{
    // The walk starts at `w` itself and stops at the first scroll area on the way up, so with
    // nested areas the innermost one decides.
    QScrollArea* scroll = nullptr;
    for (QWidget* p = w; p && !scroll; p = p->parentWidget())
        scroll = qobject_cast<QScrollArea*>(p);
    // Content wider than the viewport fails too, even with no bar showing, since a bar can be
    // switched off while the page is still cut at the side.
    if (!scroll || scroll->horizontalScrollBar()->isVisible() || scroll->widget()->width() > scroll->viewport()->width())
        return false;
    // The whole rectangle must be inside, measured in viewport coordinates. A widget that is
    // merely scrolled out of view above or below therefore fails as well, so callers pick one near
    // the top of its list.
    return scroll->viewport()->rect().contains(QRect(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size()));
}

// A create route that makes one item per "Idempotency-Key" (a request without one always makes
// a new one) into `made`; the answer to the first request is lost (a gateway's 504) after it made it.
StandInServer::Handler keyedCreates(std::shared_ptr<QJsonArray> made, std::function<QJsonObject(const RecordedRequest&)> item)
{
    // Key list and counter live in shared pointers because the handler is returned and stored as a
    // std::function: the state has to outlive this call and stay common to any copies of the
    // handler.
    auto keys = std::make_shared<QStringList>();
    auto posts = std::make_shared<int>(0);
    return [made, keys, posts, item](const RecordedRequest& r) {
        const QString key = r.header(QStringLiteral("Idempotency-Key"));
        // Take three requests with keys A, A, B. The first makes an item and gets the 504, the
        // second finds A in the list and makes nothing, the third makes a second item. `made` ends
        // with two items for three requests.
        if (key.isEmpty() || !keys->contains(key)) {
            keys->append(key);
            made->append(item(r));
        }
        // The count is checked after the item has been appended, so a list read that follows the
        // 504 already shows the item. That is the state the lost answer tests need.
        if (++*posts == 1)
            return StandInAnswer::error(504, QStringLiteral("Gateway Timeout"));
        // A repeated key is answered with the newest item. This is the item of that key as long as
        // the repeat comes before another item is made, so a test should not interleave two keys.
        return StandInAnswer{201, made->last().toObject()};
    };
}

// The shift editor filled with "Malam", 22:00 to 06:00, each time picked through its picker.
void fillNightShift(QWidget* dialog)
{
    // Fills the editor through its widgets, and so depends on their object names. It leaves the
    // dialog open and unsaved; the caller presses the save button.
    dialog->findChild<FormField*>("shiftNameField")->setText(QStringLiteral("Malam"));
    for (const auto& [field, time] : {std::pair{"shiftStartField", QTime(22, 0)}, std::pair{"shiftEndField", QTime(6, 0)}}) {
        auto* fieldButton = dialog->findChild<QWidget*>(QLatin1String(field))->findChild<QPushButton*>();
        fieldButton->click();
        QTimeEdit* edit = nullptr;
        // The picker is looked for under the button's parent and waited for. The click does not
        // block on the picker, otherwise the lines that fill it in could not run.
        QTRY_VERIFY((edit = fieldButton->parentWidget()->findChild<QTimeEdit*>("shiftTimePicker")) != nullptr);
        edit->setTime(time);
        // The time edit sits directly in the picker dialog, so its parent is the dialog to accept.
        // Another layer of widgets between the two would make this cast give null.
        qobject_cast<QDialog*>(edit->parentWidget())->accept();
        // Waiting until the button shows "22:00" makes sure the first picker has handed over its
        // time before the loop opens the second.
        QTRY_COMPARE(fieldButton->text(), time.toString("HH:mm"));
    }
}

} // namespace

// Drives the real screens in a window against a local server whose routes each test sets up.
// QtTest calls init() before and cleanup() after every test function and every data row, so the
// fixture, its container, the server and the window are new each time, while the temporary
// directory is shared by the whole run. The usual path is: set the routes, push a screen, wait for
// its loaded signal, act on widgets found by object name, then check the screen and the requests
// the server recorded.
class TestShiftScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;
    // Declared after the fixture, so it is destroyed before it. The screens in the window are
    // built on the fixture's container and must not outlive it.
    std::unique_ptr<QWidget> window;
    // Set by openScreenWindow() in init() for the window of the current test, so it is of use only
    // between init() and cleanup().
    Navigator* nav = nullptr;
    ScaffoldMessenger* messenger = nullptr;
    // Kept for the whole class and removed with it. Files written by one test are still there for
    // the next, and a second export under the same name replaces the first.
    QTemporaryDir docs;
    // The path that the file picker set up in init() answers with. Tests assign this member right
    // before _pickFile(), after the picker has been built, so the picker has to go on reading this
    // very string.
    QString nextPick;
    // Paths the application asked to have opened, in order. No real program is started for them.
    QStringList opened;

    // Puts the token and the user into the current container. A rebuilt container needs this call
    // again. It may also be called while a screen is open, which is how a test changes the role
    // under a screen already shown.
    void signInAs(const User& user)
    {
        setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        setState(*f->container, currentUserProvider, std::optional<User>(user));
    }
    // Returns the page with its own type, so that a test can push a screen and go on to use its
    // signals and methods in one statement.
    template <class W>
    W* push(W* page)
    {
        nav->push(page);
        return page;
    }
    // `pythonRows` is Python source working on a sheet called `ws`, not data. The file goes into
    // the temporary directory and its full path comes back, ready to be put in nextPick.
    QString writeWorkbook(const QString& name, const QString& pythonRows)
    {
        return writeOpenpyxlWorkbook(docs.filePath(name), pythonRows);
    }
    // Reads a workbook with openpyxl, so that the exported file is judged by a reader other than
    // the application. Element 0 of the result holds the sheet names and the rest are the rows of
    // the active sheet: a sheet with a header alone gives 2 elements, one with two data rows gives
    // 4.
    QJsonArray readBack(const QString& path)
    {
        const PythonRun run = runPython(QStringLiteral(
            "import sys, json, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\n"
            "print(json.dumps([wb.sheetnames] + [[c.value for c in r] for r in wb.active.iter_rows()]))"), {path});
        // A failed script is logged and its output parsed all the same. Output that is not JSON
        // turns into an empty array, so the size check in the calling test fails and the warning
        // tells why.
        if (!run.ok)
            qWarning() << run.err;
        return QJsonDocument::fromJson(run.out).array();
    }
    void screenshot(const QString& name) { saveWindowShot(window.get(), name); }
    // The swap request form, opened by its button on `screen`.
    ShiftChangeForm* openSwapForm(ShiftChangeScreen* screen)
    {
        // The spy is connected before the click, so the signal is caught whether the sheet opens
        // at once or later.
        QSignalSpy sheets(screen, &ShiftChangeScreen::sheetOpened);
        screen->findChild<QPushButton*>("requestSwapButton")->click();
        // QTest::qWaitFor is used here because the QVERIFY family returns without a value on
        // failure, which does not fit a function that returns a pointer. The caller gets null
        // instead and checks it.
        if (!QTest::qWaitFor([&sheets] { return !sheets.isEmpty(); }))
            return nullptr;
        return sheets.first().first().value<ShiftChangeForm*>();
    }

private Q_SLOTS:
    // Runs once before all tests. When it fails QtTest runs none of them, which is wanted here
    // since the exports would have nowhere to go.
    void initTestCase()
    {
        QVERIFY(docs.isValid());
    }
    // The order counts: the documents directory and the clock are set before the fixture starts,
    // the container is rebuilt before anyone signs in, and the window comes last, when everything
    // a screen reads is in place.
    void init()
    {
        setDocumentsDirectory(docs.path());
        f = std::make_unique<SyncFixture>();
        // Today is Tuesday 15 December 2026 in every test. The default dates, the Indonesian and
        // English date texts, the month of the export and its file name are all compared with this
        // day.
        f->clock->setNow(QDateTime(QDate(2026, 12, 15), QTime(9, 30)));
        QVERIFY(f->start());
        // Stand in for the native file dialog and for the desktop's file opener, neither of which
        // a test could answer or close.
        const FileOpenPicker picker = pickerAnswering(nextPick);
        const FileOpener opener = openerNoting(opened);
        // Must come before signInAs() and before any screen is made: the sign-in is state of the
        // container, and the screens are given a reference to the container that exists at that
        // moment.
        f->rebuildContainer({fileOpenPickerProvider.overrideWithValue(picker), fileOpenerProvider.overrideWithValue(opener)});
        signInAs(me(QStringLiteral("owner")));
        opened.clear();
        nextPick.clear();
        // The window starts with an empty page, so each test pushes just the screen it needs.
        // Tests with a "size" column resize the window afterwards.
        QVERIFY(openScreenWindow(window, nav, messenger, QSize(1100, 760), new QWidget()));
    }
    // The window goes first because its screens still use the container and the server, then the
    // server stops, then the fixture is dropped. QtTest calls this after a failed test too.
    void cleanup()
    {
        closeScreenWindow(window);
        f->stop();
        f.reset();
        setDocumentsDirectory(QString());
    }

    // Expected texts in both languages. An end before the start counts as the next day: 22:00 to
    // 06:00 is 2 hours up to midnight plus 6 after it. Equal times mean 0 hours and not a full
    // day, and a time that does not parse also gives 0 instead of an error.
    void durations_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("indonesian");
        QTest::newRow("across midnight") << "22:00" << "06:00" << "8 Hours" << "8 Jam";
        QTest::newRow("with minutes") << "08:00" << "16:30" << "8 Hours 30 Minutes" << "8 Jam 30 Menit";
        QTest::newRow("equal times") << "09:00" << "09:00" << "0 Hours" << "0 Jam";
        QTest::newRow("with seconds") << "08:00:00" << "16:15:00" << "8 Hours 15 Minutes" << "8 Jam 15 Menit";
        QTest::newRow("unreadable") << "pagi" << "16:00" << "0 Hours" << "0 Jam";
    }
    // Calls the static formatter directly, so no screen is needed. Without a localization argument
    // the text is expected in Indonesian.
    void durations()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, english);
        QFETCH(QString, indonesian);
        QCOMPARE(WorkShiftManagementScreen::durationText(start, end, AppLocalizations::lookup("en")), english);
        QCOMPARE(WorkShiftManagementScreen::durationText(start, end), indonesian);
    }

    void newShiftPostsNullBranch()
    {
        // Both handlers work on this one array: the POST appends to it and the next GET lists it.
        // The screen can reach two shifts only by reading the list again or by taking over the
        // saved one.
        QJsonArray shifts{kMorning};
        f->server->on("GET", "/api/hr/shifts", [&shifts](const RecordedRequest&) { return StandInAnswer{200, shifts}; });
        f->server->on("POST", "/api/hr/shifts", [&shifts](const RecordedRequest& r) {
            QJsonObject s = r.jsonObject();
            s.insert("id", 9);
            shifts.append(s);
            return StandInAnswer{201, s};
        });
        auto* screen = push(new WorkShiftManagementScreen(*f->container));
        QSignalSpy loaded(screen, &WorkShiftManagementScreen::loaded);
        QVERIFY(loaded.wait());
        // 08:00 to 16:00 of the one shift served, formatted by the same rule as in durations().
        QCOMPARE(screen->findChild<QLabel*>("shiftDuration")->text(), QStringLiteral("Durasi: 8 Jam"));
        QSignalSpy opened(screen, &WorkShiftManagementScreen::editorOpened);
        // No shift is passed, so the editor opens for a new one. It is announced before the call
        // returns, as the count is checked with no wait in between.
        auto adding = screen->_addEditShift(std::nullopt);
        QCOMPARE(opened.size(), 1);
        auto* dialog = opened.first().first().value<QWidget*>();
        // Saving an empty form only shows the messages.
        buttonIn(dialog, "saveShiftButton")->click();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<FormField*>("shiftNameField")->errorText(), QStringLiteral("Nama shift wajib diisi"));
        // The same dialog is used again: the refused save above left it open, so correcting the
        // fields and pressing save once more has to work.
        fillNightShift(dialog);
        buttonIn(dialog, "saveShiftButton")->click();
        QTRY_COMPARE(screen->shifts().size(), 2);
        QTRY_COMPARE(screen->view(), WorkShiftManagementScreen::View::List);
        const RecordedRequest post = f->server->requestsTo("POST", "/api/hr/shifts").first();
        // Compared byte for byte, so the order of the keys counts, and so does branch_id being
        // sent as an explicit null when no branch is chosen.
        QCOMPARE(post.body, QByteArray("{\"name\":\"Malam\",\"start_time\":\"22:00\",\"end_time\":\"06:00\",\"branch_id\":null}"));

        // A manager sees the shifts but cannot change them.
        signInAs(me(QStringLiteral("manager")));
        // Widgets removed with deleteLater() stay children until the event loop handles the
        // deletion, and findChild() would still find them. Flushing the deferred deletes makes the
        // next check see only what the rebuilt list contains.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!screen->findChild<QToolButton*>("editShiftButton"));
        // The add button is hidden for a manager and stays in the tree, unlike the edit buttons,
        // which are not there at all.
        QVERIFY(!screen->findChild<QPushButton*>("addShiftButton")->isVisible());

        // A refresh overtaken by a newer one: its older list does not come back over the newer.
        const QJsonArray older{kMorning};
        // The array size chooses the answer. With two shifts the request is held and will later
        // deliver the one-item list; once a third has been added, requests are answered at once
        // with all three. The two refreshes below therefore finish in reverse order.
        f->server->on("GET", "/api/hr/shifts", [&shifts, older](const RecordedRequest&) {
            return shifts.size() == 2 ? StandInAnswer::held(StandInAnswer{200, older}) : StandInAnswer{200, shifts};
        });
        // A fresh spy, so that its count covers only the two refreshes: 1 when the newer one ends,
        // 2 when the held one does.
        QSignalSpy ended(screen, &WorkShiftManagementScreen::loaded);
        screen->_loadShifts(false);
        QTRY_COMPARE(f->server->heldCount(), 1);
        shifts.append(QJsonObject{{"id", 10}, {"name", "Siang"}, {"start_time", "12:00"}, {"end_time", "20:00"}});
        screen->_loadShifts(false);
        QTRY_COMPARE(ended.size(), 1);
        // The overtaken refresh still reports its end, so there is something to wait for. Only
        // after the second signal does the size check prove that the late one-item list was
        // dropped.
        f->server->releaseHeld();
        QTRY_COMPARE(ended.size(), 2);
        QCOMPARE(screen->shifts().size(), 3);
    }

    // Head office moves the morning shift's end while the editor is open; the owner renames it, or
    // head office renamed it too, or the shifts cannot be read at save time.
    void editGoesOverHeadOfficesShift_data()
    {
        // Each row tells what head office named the shift, how the read at save time answers,
        // which button is pressed if the screen asks, and whether a PUT is expected. The owner's
        // own edit is the same throughout: the name becomes "Pagi A".
        QTest::addColumn<QString>("theirName");
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<int>("answer");  // to the clash question: 1 save mine, 0 cancel, -1 none asked
        QTest::addColumn<bool>("sent");
        QTest::newRow("end there, name here: both kept") << "Pagi" << 200 << -1 << true;
        QTest::newRow("name on both sides, mine when asked") << "Pagi Awal" << 200 << 1 << true;
        QTest::newRow("name on both sides, cancelled") << "Pagi Awal" << 200 << 0 << false;
        QTest::newRow("shifts read fails with 503: nothing sent") << "Pagi" << 503 << -1 << false;
    }
    // Three versions meet here: the shift as the editor opened it, the one head office holds by
    // now, and the owner's edit. A field changed on one side only keeps that change; a field
    // changed on both sides brings up the question.
    void editGoesOverHeadOfficesShift()
    {
        QFETCH(QString, theirName);
        QFETCH(int, readStatus);
        QFETCH(int, answer);
        QFETCH(bool, sent);
        QJsonArray shifts{kMorning};
        int status = 200;
        // Captures by reference, so that changing `shifts` and `status` later alters what the next
        // read returns without setting the route again.
        f->server->on("GET", "/api/hr/shifts", [&](const RecordedRequest&) {
            return status == 200 ? StandInAnswer{200, shifts} : StandInAnswer::error(status, "Server sibuk");
        });
        f->server->on("PUT", "/api/hr/shifts/{id}", [](const RecordedRequest& r) {
            QJsonObject saved = r.jsonObject();
            saved.insert("id", 1);
            return StandInAnswer{200, saved};
        });
        auto* screen = push(new WorkShiftManagementScreen(*f->container));
        QSignalSpy loaded(screen, &WorkShiftManagementScreen::loaded);
        QVERIFY(loaded.wait());
        QSignalSpy opened(screen, &WorkShiftManagementScreen::editorOpened);
        // The editor starts from the morning shift as first read, ending at 16:00. Head office's
        // change is made only after this call, so the editor cannot know of the 17:00.
        auto editing = screen->_addEditShift(WorkShift::fromJson(kMorning).value());
        QCOMPARE(opened.size(), 1);
        auto* dialog = opened.first().first().value<QWidget*>();
        // The end moves to 17:00 in every row. The name differs from the original "Pagi" only in
        // the rows with "Pagi Awal", and those are the rows where the question is expected.
        QJsonObject theirs = kMorning;
        theirs.insert("end_time", "17:00");
        theirs.insert("name", theirName);
        shifts = QJsonArray{theirs};
        status = readStatus;
        dialog->findChild<FormField*>("shiftNameField")->setText(QStringLiteral("Pagi A"));
        buttonIn(dialog, "saveShiftButton")->click();
        // The question is a modal dialog, so it is looked up through the application's active
        // modal widget. It has to quote head office's name, so that the owner can see what would
        // be overwritten.
        if (answer >= 0) {
            QTRY_VERIFY(QApplication::activeModalWidget() && QApplication::activeModalWidget()->findChild<QLabel*>("confirmMessage"));
            QWidget* question = QApplication::activeModalWidget();
            QVERIFY(question->findChild<QLabel*>("confirmMessage")->text().contains("Pagi Awal"));
            question->findChild<QPushButton*>(answer ? "confirmButton" : "cancelButton")->click();
        }
        // Back on the list means the save has run its course. For the rows that send nothing this
        // wait is what gives the empty PUT list its meaning: checked earlier, it would be empty
        // simply because nothing had happened yet.
        QTRY_COMPARE(screen->view(), WorkShiftManagementScreen::View::List);
        const QList<RecordedRequest> puts = f->server->requestsTo("PUT", "/api/hr/shifts/{id}");
        if (!sent) {
            QVERIFY(puts.isEmpty());
            return;
        }
        QTRY_COMPARE(f->server->requestsTo("PUT", "/api/hr/shifts/{id}").size(), 1);
        // The merged shift: "Pagi A" from the owner, 17:00 from head office although the editor
        // showed 16:00, and 08:00, which neither side touched.
        const QJsonObject body = f->server->requestsTo("PUT", "/api/hr/shifts/{id}").first().jsonObject();
        QCOMPARE(body.value("name").toString(), QStringLiteral("Pagi A"));
        QCOMPARE(body.value("end_time").toString(), QStringLiteral("17:00"));
        QCOMPARE(body.value("start_time").toString(), QStringLiteral("08:00"));
    }

    // A new shift the back office made although its answer was lost (a gateway's 504): the
    // failure is said and the list shows the shift made; the same shift saved again goes under
    // the same "Idempotency-Key" and is not made twice. A shift made after that is a new one.
    void newShiftWhoseAnswerWasLost()
    {
        // One array serves the list route, the create route and the id function, so what a POST
        // makes shows up in the next GET. It begins with one shift.
        auto shifts = std::make_shared<QJsonArray>(QJsonArray{kMorning});
        f->server->on("GET", "/api/hr/shifts", [shifts](const RecordedRequest&) { return StandInAnswer{200, *shifts}; });
        // The id is worked out before the item is appended: the first new shift gets 10 + 1 = 11,
        // the second 10 + 2 = 12.
        f->server->on("POST", "/api/hr/shifts", keyedCreates(shifts, [shifts](const RecordedRequest& r) {
            QJsonObject s = r.jsonObject();
            s.insert("id", 10 + shifts->size());
            return s;
        }));
        auto* screen = push(new WorkShiftManagementScreen(*f->container));
        QSignalSpy loaded(screen, &WorkShiftManagementScreen::loaded);
        QVERIFY(loaded.wait());
        QSignalSpy opened(screen, &WorkShiftManagementScreen::editorOpened);
        // One complete round: open, fill, save, and wait for the whole add to end. Because of that
        // final await the checks after each round can read the screen directly. takeFirst() leaves
        // the spy empty, so the next round cannot pick up the old editor.
        const auto addNight = [&] {
            auto adding = screen->_addEditShift(std::nullopt);
            QTRY_VERIFY(!opened.isEmpty());
            auto* dialog = opened.takeFirst().first().value<QWidget*>();
            fillNightShift(dialog);
            buttonIn(dialog, "saveShiftButton")->click();
            await(std::move(adding));
        };
        // First round: the server makes the shift and answers 504. The message reports a failure,
        // yet the list holds two shifts, which shows that it is read again after a failed save
        // too.
        addNight();
        QVERIFY(messenger->currentText().startsWith(QStringLiteral("Failed to create shift: ")));
        QCOMPARE(screen->view(), WorkShiftManagementScreen::View::List);
        QCOMPARE(screen->shifts().size(), 2);
        // Second round, with the same name and times: the key of the failed attempt is sent again,
        // the server recognises it, and the count stays at 2.
        addNight();
        QCOMPARE(shifts->size(), 2);
        QCOMPARE(screen->shifts().size(), 2);
        // Third round, same content once more, but the previous save succeeded, so a new key is
        // due and a third shift is made.
        addNight();
        QCOMPARE(screen->shifts().size(), 3);
        const QList<RecordedRequest> posts = f->server->requestsTo("POST", "/api/hr/shifts");
        QCOMPARE(posts.size(), 3);
        QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
        QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
        QVERIFY(posts[2].header("Idempotency-Key") != posts[0].header("Idempotency-Key"));
    }

    // Signed in as a manager, the screen should offer the shift button only for the staff that
    // role may schedule, and changing the day must never leave another day's assignments on show.
    void scheduleRowsFollowTheRole()
    {
        signInAs(me(QStringLiteral("manager"), 5));
        f->server->on("GET", "/api/users",
                      StandInAnswer{200, QJsonArray{person(1, "olga", "owner", "Olga"), person(5, "saya", "manager", "Saya"),
                                                    person(6, "mario", "manager", "Mario"), person(7, "kiki", "cashier")}});
        f->server->on("GET", "/api/hr/shifts", StandInAnswer{200, QJsonArray{kMorning, kNight}});
        // The date in the query decides the answer: 16 December fails with a 500, any other day
        // gives the cashier the night shift.
        f->server->on("GET", "/api/hr/schedules/daily", [](const RecordedRequest& r) {
            if (r.queryValue("date") == "2026-12-16")
                return StandInAnswer::error(500, "boom");
            return StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"user_id", 7}, {"work_shift_id", 2}, {"date", "2026-12-15"},
                                                             {"work_shift", kNight}}}};
        });
        auto* screen = push(new ShiftAssignmentScreen(*f->container));
        QSignalSpy loaded(screen, &ShiftAssignmentScreen::loaded);
        QVERIFY(loaded.wait());
        // The first request is for the day on the fixture's clock.
        QCOMPARE(f->server->requestsTo("GET", "/api/hr/schedules/daily").first().queryValue("date"), QStringLiteral("2026-12-15"));
        QStringList withButton;
        // Collects the names of the rows that have the button. Of the four accounts the owner and
        // the cashier remain; the manager's own row and that of the other manager have none.
        for (QFrame* row : screen->findChildren<QFrame*>("employeeRow"))
            if (row->findChild<QPushButton*>("manageShiftButton"))
                withButton.append(row->accessibleName());
        QCOMPARE(withButton, (QStringList{"Olga", "kiki"}));
        QCOMPARE(screen->findChild<QLabel*>("selectedDate")->text(), QStringLiteral("Selasa, 15 Desember 2026"));
        // One assignment was served for four employees, so exactly one chip may show.
        QCOMPARE(screen->findChildren<QLabel*>("shiftChip").size(), 1);
        screenshot(QStringLiteral("shift_schedule"));

        // A day whose schedule cannot be fetched shows no assignments of another day.
        screen->setDate(QDate(2026, 12, 16));
        QVERIFY(loaded.wait());
        QVERIFY(screen->schedules().isEmpty());
        // Chips of the day before may still be waiting for deletion; without this flush they would
        // be found and counted as shown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(screen->findChildren<QLabel*>("shiftChip").isEmpty());
        QVERIFY(screen->scheduleError().startsWith("Failed to fetch daily schedules: "));
        QVERIFY(screen->findChild<QLabel*>("scheduleError")->isVisible());

        // Another day picked while the first is still being fetched: the slower answer, of the day
        // left behind, does not take the place of the day shown.
        f->server->on("GET", "/api/hr/schedules/daily", [](const RecordedRequest& r) {
            // The row carries the date asked for, so a late answer for the 17th is a valid record
            // of its own day. It has to be refused because that day is no longer selected, not
            // because it is malformed.
            const QJsonArray rows{QJsonObject{{"id", 1}, {"user_id", 7}, {"date", r.queryValue("date")}, {"work_shift", kNight}}};
            if (r.queryValue("date") == "2026-12-17")
                return StandInAnswer::held(StandInAnswer{200, rows});
            return StandInAnswer{200, QJsonArray()};
        });
        // From here the count is 1 when the 18th has loaded and 2 when the released answer for the
        // 17th has been handled.
        QSignalSpy ended(screen, &ShiftAssignmentScreen::loaded);
        screen->setDate(QDate(2026, 12, 17));
        QTRY_COMPARE(f->server->heldCount(), 1);
        screen->setDate(QDate(2026, 12, 18));
        QTRY_COMPARE(ended.size(), 1);
        f->server->releaseHeld();
        QTRY_COMPARE(ended.size(), 2);
        QCOMPARE(screen->selectedDate(), QDate(2026, 12, 18));
        QCOMPARE(screen->findChild<QLabel*>("selectedDate")->text(), QStringLiteral("Jumat, 18 Desember 2026"));
        // The 18th was answered with an empty list. Had the late answer been taken, the cashier's
        // night shift would be in here.
        QVERIFY(screen->schedules().isEmpty());
        QVERIFY(screen->scheduleError().isEmpty());
    }

    // One account whose join date does not read: the schedule and the swap form still offer
    // everyone else and name the account they could not read; a list that fails whole says so.
    void unreadableAccountIsNamedNotHidden()
    {
        // Owner with id 1 in branch 3, the same id as "olga" in the list. The swap form below
        // leaves that account out because it is the user's own.
        signInAs(me(QStringLiteral("owner"), 1, 3));
        // The account is complete except for a join date that is a word and not a date, so the
        // whole record fails to read.
        QJsonObject imported = person(9, "dewi", "cashier", "Dewi Lestari", 3);
        imported.insert("employee_detail", QJsonObject{{"id", 9}, {"join_date", "kemarin"}});
        f->server->on("GET", "/api/users",
                      StandInAnswer{200, QJsonArray{person(1, "olga", "owner", "Olga", 3), imported,
                                                    person(7, "kiki", "cashier", "Kiki", 3)}});
        f->server->on("GET", "/api/hr/shifts", StandInAnswer{200, QJsonArray{kMorning}});
        f->server->on("GET", "/api/hr/schedules/daily", StandInAnswer{200, QJsonArray{}});
        f->server->on("GET", "/api/hr/shift-changes", StandInAnswer{200, QJsonArray{}});
        auto* schedule = push(new ShiftAssignmentScreen(*f->container));
        QSignalSpy loaded(schedule, &ShiftAssignmentScreen::loaded);
        QVERIFY(loaded.wait());
        QStringList rows;
        for (QFrame* row : schedule->findChildren<QFrame*>("employeeRow"))
            rows.append(row->accessibleName());
        // The two readable accounts keep their order and the one between them is left out, without
        // the list failing as a whole.
        QCOMPARE(rows, (QStringList{"Olga", "Kiki"}));
        auto* note = schedule->findChild<QLabel*>("unreadableUsers");
        QVERIFY(note->isVisible());
        // Positions count from zero, so "item 1" is the second record of the answer. The id and
        // the full name are taken from the record although it could not be read as a user.
        QVERIFY2(note->text().startsWith(
                     QStringLiteral("1 akun tidak dapat dibaca dan tidak ditampilkan: item 1 (id 9, Dewi Lestari): ")),
                 qPrintable(note->text()));
        QVERIFY2(note->text().contains("join_date"), qPrintable(note->text()));
        QCOMPARE(note->accessibleName(), note->text());
        screenshot(QStringLiteral("schedule_unreadable_account"));

        // Read again with every account readable, the line goes.
        f->server->on("GET", "/api/users", StandInAnswer{200, QJsonArray{person(1, "olga", "owner", "Olga", 3)}});
        // Changing the day reads the staff again as well, so it serves here as a refresh. The note
        // found earlier is the same label throughout, shown or hidden by each load.
        schedule->setDate(QDate(2026, 12, 16));
        QVERIFY(loaded.wait());
        QVERIFY(!note->isVisible());
        // A list that fails whole says why rather than showing no staff in silence.
        f->server->on("GET", "/api/users", StandInAnswer::error(500, QStringLiteral("boom")));
        // A day that has not been shown before, so that the load really starts again and meets the
        // 500 set just above.
        schedule->setDate(QDate(2026, 12, 17));
        QVERIFY(loaded.wait());
        QVERIFY(note->isVisible());
        QVERIFY2(note->text().startsWith(QStringLiteral("Daftar karyawan tidak dapat dimuat: Failed to fetch users")),
                 qPrintable(note->text()));

        // The swap form offers the readable colleagues and names the other.
        f->server->on("GET", "/api/users",
                      StandInAnswer{200, QJsonArray{person(1, "olga", "owner", "Olga", 3), imported,
                                                    person(7, "kiki", "cashier", "Kiki", 3)}});
        // The swap screen's own list is empty here; only the form needs the accounts, and it reads
        // them for itself.
        ShiftChangeForm* form = openSwapForm(push(new ShiftChangeScreen(*f->container)));
        QVERIFY(form);
        // Three accounts are served: the user's own is left out and one does not read, so a single
        // colleague remains.
        QTRY_COMPARE(form->colleagues().size(), 1);
        QCOMPARE(form->colleagues().first().id(), 7);
        auto* formNote = form->findChild<QLabel*>("unreadableUsers");
        QVERIFY(formNote->isVisible());
        QVERIFY2(formNote->text().startsWith(QStringLiteral("1 akun tidak dapat dibaca dan tidak ditampilkan: item 1 (id 9, Dewi Lestari): ")),
                 qPrintable(formNote->text()));
    }

    // A week's schedule with many staff whose names, like the shifts', are wider than a till's
    // screen: cut with "…", whole in the tooltip and accessible name, the buttons on the page.
    void longNamesFitTillSizes_data()
    {
        // Supplies the "size" column, one row for each window size the screens have to fit.
        addTillSizeRows();
    }
    void longNamesFitTillSizes()
    {
        QFETCH(QSize, size);
        window->resize(size);
        // Sixty wide letters without a space: the text cannot wrap and has to be cut. Different
        // words at both ends let a check tell a cut text from the whole one.
        const QString name = QStringLiteral("Bambang") + QString(60, QLatin1Char('W')) + QStringLiteral("Susilo");
        const QString shiftName = QStringLiteral("ShiftPagiPanjang") + QString(60, QLatin1Char('P'));
        QJsonObject longShift = kMorning;
        longShift.insert("name", shiftName);
        QJsonArray staff;
        QJsonArray day;
        // Ids 6 to 35 make thirty employees, all on the long shift. This leaves out id 5, the
        // signed-in owner, and gives the list more rows than a small window shows.
        for (int id = 6; id < 36; ++id) {
            staff.append(person(id, QStringLiteral("u%1").arg(id), "cashier", name));
            day.append(QJsonObject{{"id", id}, {"user_id", id}, {"work_shift_id", 1}, {"date", "2026-12-15"}, {"work_shift", longShift}});
        }
        f->server->on("GET", "/api/users", StandInAnswer{200, staff});
        f->server->on("GET", "/api/hr/shifts", StandInAnswer{200, QJsonArray{longShift, kNight}});
        f->server->on("GET", "/api/hr/schedules/daily", StandInAnswer{200, day});
        auto* schedule = push(new ShiftAssignmentScreen(*f->container));
        QSignalSpy loaded(schedule, &ShiftAssignmentScreen::loaded);
        QVERIFY(loaded.wait());
        QFrame* row = schedule->findChild<QFrame*>("employeeRow");
        QVERIFY(row);
        // Retried because a label can be cut only once the layout has given it its final width.
        QTRY_VERIFY(cutButWhole(row->findChild<QLabel*>("employeeName"), name));
        QVERIFY(row->findChild<QLabel*>("shiftChip")->text().endsWith(QChar(0x2026)));
        // Only the first row is checked, since onThePage() also fails for rows that are scrolled
        // out of view.
        QVERIFY(onThePage(row->findChild<QPushButton*>("manageShiftButton")));
        screenshot(QStringLiteral("shift_schedule_long_names_%1").arg(size.width()));
        // The sheet choosing the shift keeps its buttons inside the window.
        QSignalSpy sheets(schedule, &ShiftAssignmentScreen::sheetOpened);
        row->findChild<QPushButton*>("manageShiftButton")->click();
        QTRY_COMPARE(sheets.size(), 1);
        auto* sheet = sheets.first().first().value<QWidget*>();
        QTRY_VERIFY(sheet->isVisible());
        screenshot(QStringLiteral("shift_sheet_long_names_%1").arg(size.width()));
        // Every button counts, the shift choices as well as the actions at the bottom, and the
        // message names the one that sticks out. Positions are taken relative to the window
        // because the sheet lies over it.
        for (QPushButton* b : sheet->findChildren<QPushButton*>()) {
            const QRect shown(b->mapTo(window.get(), QPoint(0, 0)), b->size());
            QVERIFY2(window->rect().contains(shown), qPrintable(b->objectName()));
        }
        // Each shift's name is cut on its button, the times still shown, the whole for a mouse and
        // a screen reader; so is the employee it is for.
        QPushButton* longCard = nullptr;
        // The card is recognised by its shiftId property and not by its text, since the name on it
        // is cut.
        for (QPushButton* card : sheet->findChildren<QPushButton*>("shiftChoice"))
            if (card->property("shiftId").toLongLong() == 1)
                longCard = card;
        QVERIFY(longCard);
        QTRY_VERIFY(cutButWhole(longCard->findChild<QLabel*>("shiftChoiceName"), shiftName));
        // The tooltip joins the whole name and the times with three spaces; the accessible name
        // has to be the same string.
        QCOMPARE(longCard->toolTip(), shiftName + QStringLiteral("   08:00 - 16:00"));
        QCOMPARE(longCard->accessibleName(), longCard->toolTip());
        auto* times = longCard->findChild<QLabel*>("shiftChoiceTime");
        QCOMPARE(times->text(), QStringLiteral("08:00 - 16:00"));
        // The times have their own label, so shortening the name must not push them past the edge
        // of the card.
        QVERIFY(longCard->rect().contains(QRect(times->mapTo(longCard, QPoint(0, 0)), times->size())));
        QVERIFY(cutButWhole(sheet->findChild<QLabel*>("shiftSheetFor"), QStringLiteral("Untuk ") + name));
        // The chosen shift, the day's own at first, is the one marked.
        QPushButton* otherCard = nullptr;
        for (QPushButton* card : sheet->findChildren<QPushButton*>("shiftChoice"))
            if (card != longCard)
                otherCard = card;
        QVERIFY(longCard->findChild<QLabel*>("shiftChoiceMark")->isVisible());
        QVERIFY(!otherCard->findChild<QLabel*>("shiftChoiceMark")->isVisible());
        // A real mouse event, so it fails if a label on top of the card swallows the click, which
        // click() on the button would not show.
        QTest::mouseClick(otherCard, Qt::LeftButton);
        QVERIFY(!longCard->findChild<QLabel*>("shiftChoiceMark")->isVisible());
        QVERIFY(otherCard->findChild<QLabel*>("shiftChoiceMark")->isVisible());
        // The mark and the value to be sent must agree: 2 is the id of the night shift on the
        // other card.
        QCOMPARE(sheet->property("selectedShift").toLongLong(), 2);
        buttonIn(sheet, "cancelButton")->click();
        QTRY_VERIFY(!sheet->isVisible());
        // The batch sheet's send button is reachable.
        schedule->_showBatchAssignmentModal();
        // The same spy also counted the shift sheet, so the batch sheet is its second entry, read
        // with last().
        QTRY_COMPARE(sheets.size(), 2);
        auto* batch = sheets.last().first().value<QWidget*>();
        QTRY_VERIFY(batch->isVisible());
        screenshot(QStringLiteral("shift_batch_long_names_%1").arg(size.width()));
        auto* send = batch->findChild<QPushButton*>("batchSendButton");
        QVERIFY2(window->rect().contains(QRect(send->mapTo(window.get(), QPoint(0, 0)), send->size())),
                 qPrintable(QStringLiteral("send at y %1").arg(send->mapTo(window.get(), QPoint(0, 0)).y())));
        // Each employee row fits the list: the name cut, whole in the tooltip and accessible name of
        // its check box, which the keyboard still reaches from the search and ticks with space.
        auto* tick = batch->findChild<QCheckBox*>("employeeTick");
        QVERIFY(tick);
        QTRY_VERIFY(onThePage(tick));
        // The name is a label beside the check box and not the box's own text, so that it can be
        // cut. This is why the box needs the whole name as tooltip and accessible name.
        QVERIFY(cutButWhole(tick->parentWidget()->findChild<QLabel*>("employeeTickName"), name));
        QCOMPARE(tick->toolTip(), name);
        QCOMPARE(tick->accessibleName(), name);
        auto* search = batch->findChild<QLineEdit*>("batchSearch");
        // One Tab from the search has to land on the first employee's box. A new focusable widget
        // between the two would break this check.
        search->setFocus();
        QTRY_VERIFY(search->hasFocus());
        QTest::keyClick(search, Qt::Key_Tab);
        QTRY_VERIFY(tick->hasFocus());
        QTest::keyClick(tick, Qt::Key_Space);
        QCOMPARE(qobject_cast<BatchAssignmentModal*>(batch)->chosenIds(), QList<qint64>{tick->property("userId").toLongLong()});
        // Since the label is a separate widget, a click on it has to be passed on to the box. The
        // space key ticked the employee before, so this click has to untick them again.
        QTest::mouseClick(tick->parentWidget()->findChild<QLabel*>("employeeTickName"), Qt::LeftButton);
        QVERIFY(!tick->isChecked());
        QVERIFY(qobject_cast<BatchAssignmentModal*>(batch)->chosenIds().isEmpty());
        // Closed through the sheet that holds it, and waited for, so that it does not cover the
        // screen pushed next.
        ModalBottomSheet::of(batch)->dismiss();
        QTRY_VERIFY(!batch->isVisible());

        auto* shifts = push(new WorkShiftManagementScreen(*f->container));
        QSignalSpy shiftsLoaded(shifts, &WorkShiftManagementScreen::loaded);
        QVERIFY(shiftsLoaded.wait());
        QTRY_VERIFY(cutButWhole(shifts->findChild<QLabel*>("shiftName"), shiftName));
        QVERIFY(onThePage(shifts->findChild<QToolButton*>("editShiftButton")));
        screenshot(QStringLiteral("work_shifts_long_names_%1").arg(size.width()));
    }

    // One employee already has the night shift. Assigning goes through the sheet, sends user,
    // shift and day, and then the day is loaded again.
    void singleAssignmentSendsTheDay()
    {
        f->server->on("GET", "/api/users", StandInAnswer{200, QJsonArray{person(7, "kiki", "cashier")}});
        f->server->on("GET", "/api/hr/shifts", StandInAnswer{200, QJsonArray{kMorning, kNight}});
        // The record has no work_shift_id, only the nested shift. The preselected shift 2 checked
        // below must therefore come from that nested object.
        f->server->on("GET", "/api/hr/schedules/daily",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"user_id", 7}, {"date", "2026-12-15"}, {"work_shift", kNight}}}});
        f->server->on("POST", "/api/hr/schedules", StandInAnswer{201, QJsonObject{}});
        auto* screen = push(new ShiftAssignmentScreen(*f->container));
        QSignalSpy loaded(screen, &ShiftAssignmentScreen::loaded);
        QVERIFY(loaded.wait());
        QSignalSpy sheets(screen, &ShiftAssignmentScreen::sheetOpened);
        screen->findChild<QPushButton*>("manageShiftButton")->click();
        QTRY_COMPARE(sheets.size(), 1);
        auto* sheet = sheets.first().first().value<QWidget*>();
        // The assigned shift is chosen already; choosing it again still sends.
        QVERIFY(buttonIn(sheet, "assignShiftButton")->isEnabled());
        QCOMPARE(sheet->property("selectedShift").toLongLong(), 2);
        buttonIn(sheet, "assignShiftButton")->click();
        // The screen loads the day again after the assignment, so the POST has been answered by
        // the time its body is read.
        QVERIFY(loaded.wait());
        QCOMPARE(f->server->requestsTo("POST", "/api/hr/schedules").first().body,
                 QByteArray("{\"user_id\":7,\"work_shift_id\":2,\"date\":\"2026-12-15\"}"));
    }

    // The assignment reached the back office but its answer was lost: the day is fetched again, so
    // the row shows the shift the back office holds beside the failure. Assigning again, answered
    // with an empty 200, is a success.
    void assignmentWhoseAnswerWasLost()
    {
        // Holds the id of the shift the back office has on record, 0 for none. The daily route
        // builds its answer from it, so the screen sees what was really stored.
        auto held = std::make_shared<qint64>(0);
        auto hold = std::make_shared<bool>(true);
        f->server->on("GET", "/api/users", StandInAnswer{200, QJsonArray{person(7, "kiki", "cashier")}});
        f->server->on("GET", "/api/hr/shifts", StandInAnswer{200, QJsonArray{kMorning, kNight}});
        f->server->on("GET", "/api/hr/schedules/daily", [held](const RecordedRequest&) {
            if (*held == 0)
                return StandInAnswer{200, QJsonArray{}};
            return StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"user_id", 7}, {"work_shift_id", *held}, {"date", "2026-12-15"},
                                                             {"work_shift", *held == 1 ? kMorning : kNight}}}};
        });
        // The assignment is stored before the answer is held back: the write has happened and only
        // the reply is missing. In the second round the reply comes at once, with a null body.
        f->server->on("POST", "/api/hr/schedules", [held, hold](const RecordedRequest& r) {
            *held = r.jsonObject().value("work_shift_id").toInteger();
            return *hold ? StandInAnswer::held(StandInAnswer{201, QJsonObject{}}) : StandInAnswer{200, QJsonValue()};
        });
        auto* screen = push(new ShiftAssignmentScreen(*f->container));
        QSignalSpy loaded(screen, &ShiftAssignmentScreen::loaded);
        QVERIFY(loaded.wait());
        QSignalSpy sheets(screen, &ShiftAssignmentScreen::sheetOpened);
        // Opens the sheet, picks the card of the given shift and sends. Taking the sheet out of
        // the spy keeps the second round from using the first one's sheet.
        const auto assign = [&](qint64 shiftId) {
            screen->findChild<QPushButton*>("manageShiftButton")->click();
            QTRY_VERIFY(!sheets.isEmpty());
            auto* sheet = sheets.takeFirst().first().value<QWidget*>();
            for (QPushButton* card : sheet->findChildren<QPushButton*>("shiftChoice"))
                if (card->property("shiftId").toLongLong() == shiftId)
                    card->click();
            buttonIn(sheet, "assignShiftButton")->click();
        };
        assign(2);
        QTRY_COMPARE(f->server->heldCount(), 1);
        // Time is moved on the fixture's clock while the answer is still held, so the request runs
        // out of time without a real wait.
        f->clock->advance(31000);
        QVERIFY(loaded.wait());
        QVERIFY(messenger->currentText().startsWith(QStringLiteral("Failed to assign shift")));
        // The schedules are kept by user id. The shift shown after the failed request is the one
        // stored by the POST handler, which proves that the day was read again.
        QCOMPARE(screen->schedules().value(7).workShift->id, 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(screen->findChild<QLabel*>("shiftChip")->accessibleName(), QStringLiteral("Malam (22:00 - 06:00)"));
        // Let go only after the failure has been checked, so the late reply cannot be what filled
        // the row.
        f->server->releaseHeld();

        *hold = false;
        // The row now has shift 2, so this round has to select the other card before it sends.
        assign(1);
        QVERIFY(loaded.wait());
        QCOMPARE(messenger->currentText(), QStringLiteral("Shift berhasil ditugaskan"));
        QCOMPARE(screen->schedules().value(7).workShift->id, 1);
        // One POST for each press: the timed out assignment was not repeated on its own.
        QCOMPARE(f->server->requestsTo("POST", "/api/hr/schedules").size(), 2);
    }

    // Works on the modal alone, with staff and shifts handed to its constructor, so just the batch
    // route is needed. It covers the search, the select all button, what has to be filled in
    // before sending, and the request itself.
    void batchSendsIdsInTickOrder()
    {
        const QList<User> employees{*User::fromJson(person(3, "ani", "cashier", "Ani")),
                                    *User::fromJson(person(7, "budi", "manager", "Budi")),
                                    *User::fromJson(person(9, "dani", "kitchen", "Dani")),
                                    *User::fromJson(person(4, "eko", "cashier"))};
        const QList<WorkShift> shifts{*WorkShift::fromJson(kMorning), *WorkShift::fromJson(kNight)};
        // A refusal keeps the modal in use after the send, so its state can still be checked
        // below.
        f->server->on("POST", "/api/hr/schedules/batch", StandInAnswer::error(400, "Rentang penuh"));
        auto* modal = new BatchAssignmentModal(*f->container, shifts, employees);
        modal->show();
        // Shifts keep the order they were given in, so index 1 is the night shift. setShift()
        // below takes the same index, not a shift id.
        QCOMPARE(modal->findChild<QComboBox*>("batchShiftChoice")->itemText(1), QStringLiteral("Malam (22:00-06:00)"));
        // A search ticks only what it shows.
        modal->setSearch(QStringLiteral("AN"));
        QCOMPARE(modal->visibleEmployees().size(), 2);  // Ani, Dani
        // "AN" matches without regard to case, and only two names contain it. Their ids 3 and 9
        // are chosen in list order, and the button now offers to undo, since all the employees
        // shown are ticked.
        modal->findChild<QPushButton*>("selectAllButton")->click();
        QCOMPARE(modal->chosenIds(), (QList<qint64>{3, 9}));
        QCOMPARE(modal->findChild<QPushButton*>("selectAllButton")->text(), QStringLiteral("Batal Pilih Semua"));
        modal->setSearch(QString());
        // With the search cleared only two of the four shown are ticked, so the button offers to
        // select all again. The ticks themselves are kept.
        QCOMPARE(modal->findChild<QPushButton*>("selectAllButton")->text(), QStringLiteral("Pilih Semua"));
        modal->setSearch(QStringLiteral("an"));
        // Back under the search everyone shown is ticked, so the same button now clears them.
        modal->findChild<QPushButton*>("selectAllButton")->click();
        QVERIFY(modal->chosenIds().isEmpty());
        modal->setSearch(QStringLiteral("zzz"));
        QVERIFY(modal->findChild<QLabel*>() != nullptr);
        modal->setSearch(QString());

        // Ticks by hand: the order of the ticks is the order sent.
        for (qint64 id : {9, 3, 7}) {
            // The boxes are looked up by the user id they carry, so that they can be clicked in an
            // order that differs from the one on screen.
            for (QCheckBox* box : modal->findChildren<QCheckBox*>("employeeTick"))
                if (box->property("userId").toLongLong() == id)
                    box->click();
        }
        QCOMPARE(modal->chosenIds(), (QList<qint64>{9, 3, 7}));
        // Sending needs employees, a shift and a range. The checks add them one at a time, and
        // only the last step may turn it on.
        QVERIFY(!modal->canSend());
        modal->setShift(1);
        QVERIFY(!modal->canSend());
        // A range may be a single day, with start and end the same.
        modal->setRange(std::pair{QDate(2026, 12, 20), QDate(2026, 12, 20)});
        QVERIFY(modal->canSend());
        modal->_send();
        QTRY_COMPARE(f->server->requestsTo("POST", "/api/hr/schedules/batch").size(), 1);
        // The modal cannot send while its request is running, so being able to again means that
        // the answer has been handled and the message below is final.
        QTRY_VERIFY(modal->canSend());
        // The ids go out as 9, 3, 7 and not sorted, and index 1 of the choice has become
        // work_shift_id 2, the id of the night shift.
        QCOMPARE(f->server->requestsTo("POST", "/api/hr/schedules/batch").first().body,
                 QByteArray("{\"user_ids\":[9,3,7],\"work_shift_id\":2,\"start_date\":\"2026-12-20\",\"end_date\":\"2026-12-20\"}"));
        QCOMPARE(messenger->currentText(), QStringLiteral("Rentang penuh"));
        // A refusal keeps the ticks, so the manager can correct the range and try again.
        QCOMPARE(modal->chosenIds(), (QList<qint64>{9, 3, 7}));
        delete modal;
    }

    // The batch sheet cannot be closed while its request runs: Escape, the scrim and its ✕ are
    // refused, so the answer still lands where the manager sees it, and a success reloads the day.
    void batchSheetStaysUntilTheAnswer_data()
    {
        // For the refused row the expected text is also the server's error message, so it shows
        // that the back office's own words reach the user.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("assigned") << 201 << QStringLiteral("Shift berhasil ditugaskan secara massal");
        QTest::newRow("refused") << 400 << QStringLiteral("Rentang penuh");
    }
    void batchSheetStaysUntilTheAnswer()
    {
        QFETCH(int, status);
        QFETCH(QString, shown);
        // Counts the reads of the day's schedule, to tell a real reload from a signal alone.
        auto days = std::make_shared<int>(0);
        f->server->on("GET", "/api/users", StandInAnswer{200, QJsonArray{person(7, "kiki", "cashier")}});
        f->server->on("GET", "/api/hr/shifts", StandInAnswer{200, QJsonArray{kMorning, kNight}});
        f->server->on("GET", "/api/hr/schedules/daily", [days](const RecordedRequest&) {
            ++*days;
            return StandInAnswer{200, QJsonArray{}};
        });
        // Held until released, so that the request is certain to be running while the attempts to
        // close are made.
        f->server->on("POST", "/api/hr/schedules/batch",
                      StandInAnswer::held(status == 201 ? StandInAnswer{201, QJsonObject{}} : StandInAnswer::error(400, shown)));
        auto* screen = push(new ShiftAssignmentScreen(*f->container));
        QSignalSpy loaded(screen, &ShiftAssignmentScreen::loaded);
        QVERIFY(loaded.wait());
        QSignalSpy sheets(screen, &ShiftAssignmentScreen::sheetOpened);
        screen->_showBatchAssignmentModal();
        QTRY_COMPARE(sheets.size(), 1);
        // Both pointers become null when their widgets are deleted. The test can then ask whether
        // the sheet still exists, where a plain pointer would dangle.
        QPointer<BatchAssignmentModal> modal = qobject_cast<BatchAssignmentModal*>(sheets.first().first().value<QWidget*>());
        QVERIFY(modal);
        QPointer<ModalBottomSheet> sheet = ModalBottomSheet::of(modal);
        QTRY_VERIFY(sheet->isVisible());
        // An employee by id, a shift by index and a range are the least that enables the send
        // button.
        modal->setChosen(7, true);
        modal->setShift(0);
        modal->setRange(std::pair{QDate(2026, 12, 20), QDate(2026, 12, 22)});
        buttonIn(modal, "batchSendButton")->click();
        QTRY_COMPARE(f->server->heldCount(), 1);
        // Taken while the request is running, after the first load, so that any growth comes from
        // what happens after the answer.
        const int daysBefore = *days;
        const int loads = loaded.size();

        auto* close = modal->findChild<QToolButton*>("batchCloseButton");
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!sheet->isFinished());
        // The sheet widget reaches over the scrim as well, so a click near its top left corner
        // falls outside the panel and would normally close it.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!sheet->isFinished());
        QVERIFY(!close->isEnabled());
        close->click();
        // Had one of the attempts closed the sheet, its deletion might still be queued. Running
        // the deferred deletes now would turn the pointers checked next to null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(sheet && modal && sheet->isVisible() && !sheet->isFinished());

        f->server->releaseHeld();
        QTRY_COMPARE(messenger->currentText(), shown);
        if (status == 201) {
            // Success brings exactly one more load and one more read of the day, and the sheet
            // goes away by itself.
            QTRY_COMPARE(loaded.size(), loads + 1);
            QCOMPARE(*days, daysBefore + 1);
            QTRY_VERIFY(!sheet);
        } else {
            // The sheet stays for another try, and closes as before.
            QVERIFY(sheet->isVisible());
            QVERIFY(close->isEnabled());
            const int loadsBeforeClosing = int(loaded.size());
            // With the answer in, Escape works again, so the refusal to close was tied to the
            // running request alone.
            QTest::keyClick(sheet, Qt::Key_Escape);
            QVERIFY(sheet->isFinished());
            QTRY_VERIFY(!sheet);
            // After a failed send the days are read again: a lost answer may have been written.
            QTRY_COMPARE(int(loaded.size()), loadsBeforeClosing + 1);
        }
        // One press made one request, with neither the attempts to close nor the failure sending
        // it again.
        QCOMPARE(f->server->requestsTo("POST", "/api/hr/schedules/batch").size(), 1);
    }

    // Exports the month twice, first without and then with schedules, reads each file back, and
    // then exports once more with no application able to open the result.
    void monthExportReadsBack()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        f->server->on("GET", "/api/users", StandInAnswer{200, QJsonArray{}});
        f->server->on("GET", "/api/hr/shifts", StandInAnswer{200, QJsonArray{}});
        f->server->on("GET", "/api/hr/schedules/daily", StandInAnswer{200, QJsonArray{}});
        // Captured by reference, so filling it later changes the second export without a new
        // route.
        QJsonArray month;
        f->server->on("GET", "/api/hr/schedules", [&month](const RecordedRequest&) { return StandInAnswer{200, month}; });
        auto* screen = push(new ShiftAssignmentScreen(*f->container));
        QSignalSpy loaded(screen, &ShiftAssignmentScreen::loaded);
        QVERIFY(loaded.wait());
        QSignalSpy exported(screen, &ShiftAssignmentScreen::exported);
        screen->_exportSchedules();
        QVERIFY(exported.wait());
        const QString path = exported.first().first().toString();
        // The name comes from the month of the selected day, and the file goes into the documents
        // directory set in init().
        QCOMPARE(path, docs.path() + QStringLiteral("/Schedules_Dec_2026.xlsx"));
        // The selected day is the 15th, but the whole month is asked for, from its first day to
        // its last.
        const RecordedRequest asked = f->server->requestsTo("GET", "/api/hr/schedules").first();
        QCOMPARE(asked.queryValue("start_date"), QStringLiteral("2026-12-01"));
        QCOMPARE(asked.queryValue("end_date"), QStringLiteral("2026-12-31"));
        QJsonArray read = readBack(path);
        QCOMPARE(read.size(), 2);  // the sheet names and the header alone
        QCOMPARE(read.at(0).toArray(), QJsonArray{"Schedules"});
        QCOMPARE(read.at(1).toArray(), (QJsonArray{"username", "email", "full_name", "date", "shift_name"}));

        // The first record has a time in its date and a user without a full name; the second has
        // neither user nor shift. The first should give a plain date and an empty cell, and the
        // second should still get its row.
        month = QJsonArray{QJsonObject{{"id", 1}, {"user_id", 7}, {"date", "2026-12-03T00:00:00Z"}, {"work_shift", kMorning},
                                       {"user", QJsonObject{{"id", 7}, {"username", "kiki"}, {"email", "kiki@toko.test"}, {"role", "cashier"}}}},
                           QJsonObject{{"id", 2}, {"user_id", 8}, {"date", "2026-12-04"}}};
        screen->_exportSchedules();
        QVERIFY(exported.wait());
        read = readBack(path);
        // Sheet names, header and two rows make 4. The export went to the same path, so the
        // earlier file was replaced and not added to.
        QCOMPARE(read.size(), 4);
        QCOMPARE(read.at(2).toArray(), (QJsonArray{"kiki", "kiki@toko.test", QJsonValue(), "2026-12-03", "Pagi"}));
        QCOMPARE(read.at(3).toArray().at(3).toString(), QStringLiteral("2026-12-04"));
        // Each export asked to open its file, the one without schedules too.
        QCOMPARE(opened, (QStringList{path, path}));
        // Written is said, with where; no application to open it is a note, not an export error.
        QCOMPARE(messenger->currentText(), QStringLiteral("Jadwal diekspor ke: ") + QDir::toNativeSeparators(path));
        // The new container starts without a user, so signing in is repeated, and a new screen is
        // pushed since the old one was built on the container before.
        f->rebuildContainer({fileOpenerProvider.overrideWithValue(FileOpener([](const QString&) { return false; }))});
        signInAs(me(QStringLiteral("owner")));
        auto* again = push(new ShiftAssignmentScreen(*f->container));
        QSignalSpy reloaded(again, &ShiftAssignmentScreen::loaded);
        QVERIFY(reloaded.wait());
        QSignalSpy exportedAgain(again, &ShiftAssignmentScreen::exported);
        again->_exportSchedules();
        QVERIFY(exportedAgain.wait());
        QCOMPARE(messenger->currentText(),
                 QStringLiteral("Jadwal diekspor ke: %1 (tidak ada aplikasi untuk membukanya)").arg(QDir::toNativeSeparators(path)));
    }

    // Two picks in one dialog: a workbook without a required column, which is refused when it is
    // read, then one whose rows are sent and turned down by the back office.
    void scheduleImportSendsTemplateColumnsOnly()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        auto* dialog = new ImportSchedulesDialog(*f->container, window.get());
        dialog->show();
        // This sheet has a date and a username but no shift_name, so the error must come from the
        // header row alone. Nothing is sent for it.
        nextPick = writeWorkbook(QStringLiteral("noshift.xlsx"), QStringLiteral("ws.append(['date', 'username'])\nws.append(['2026-12-20', 'a'])"));
        dialog->_pickFile();
        QTRY_VERIFY(dialog->error().has_value());
        QCOMPARE(dialog->findChild<QLabel*>("importErrorBox")->text(),
                 QStringLiteral("Gagal memproses Excel: Kolom wajib (date, shift_name) tidak ditemukan"));

        // Headers are matched whatever their case, the Employee_Code column is not part of what is
        // sent, and the row without a date is dropped, which leaves one of the two rows.
        nextPick = writeWorkbook(QStringLiteral("sched.xlsx"), QStringLiteral(
            "ws.append(['Date', 'Shift_Name', 'Employee_Code', 'username'])\n"
            "ws.append(['2026-12-20', 'Pagi ', 'E-7', 'kiki'])\n"
            "ws.append([None, 'Pagi', 'E-8', 'lala'])\n"));
        f->server->on("POST", "/api/hr/schedules/bulk", StandInAnswer::error(400, "Shift tidak ditemukan"));
        dialog->_pickFile();
        QTRY_COMPARE(dialog->rows().size(), 1);
        // The spy is created before the button is pressed, so the end of the import cannot slip
        // by.
        QSignalSpy finished(dialog, &ExcelImportDialog::importFinished);
        dialog->findChild<QPushButton*>("importButton")->click();
        QVERIFY(finished.wait());
        const QJsonArray sent = f->server->requestsTo("POST", "/api/hr/schedules/bulk").first().json.toArray();
        // The value "Pagi " keeps its trailing space: cell text is sent as typed. Comparing JSON
        // values and not bytes makes the order of the keys irrelevant here.
        QCOMPARE(sent, (QJsonArray{QJsonObject{{"date", "2026-12-20"}, {"shift_name", "Pagi "}, {"username", "kiki"}}}));
        // The back office turned the request down as a whole, so the one row it carried counts as
        // failed and its message is listed once.
        QCOMPARE(dialog->failureCount(), 1);
        QCOMPARE(dialog->messages(), QStringList{"Shift tidak ditemukan"});
        delete dialog;
    }

    // The schedule template read back by openpyxl, with and without the shift list.
    void scheduleTemplateReadsBack()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        // Both rounds write to the same path, so the second also shows that an existing template
        // is replaced, shift list included.
        for (const bool shiftsAnswer : {true, false}) {
            if (shiftsAnswer)
                f->server->on("GET", "/api/hr/shifts", StandInAnswer{200, QJsonArray{kMorning, kNight}});
            else
                f->server->on("GET", "/api/hr/shifts", StandInAnswer::error(500, "boom"));
            auto* dialog = new ImportSchedulesDialog(*f->container, window.get());
            QSignalSpy written(dialog, &ImportSchedulesDialog::templateWritten);
            dialog->findChild<QPushButton*>("downloadTemplateButton")->click();
            QVERIFY(written.wait());
            const QString path = written.first().first().toString();
            QCOMPARE(path, docs.path() + QStringLiteral("/shift_schedule_template.xlsx"));
            // Like readBack(), but for all sheets: element 0 holds the sheet names, and elements 1
            // to 3 hold the rows of each sheet in that order.
            const PythonRun run = runPython(QStringLiteral(
                "import sys, json, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\n"
                "print(json.dumps([wb.sheetnames] + [[[c.value for c in r] for r in wb[n].iter_rows()] for n in wb.sheetnames]))"),
                {path});
            QVERIFY2(run.ok, run.err.constData());
            const QJsonArray book = QJsonDocument::fromJson(run.out).array();
            QCOMPARE(book.at(0).toArray(), (QJsonArray{"Schedules", "Petunjuk", "Daftar Shift"}));
            QCOMPARE(book.at(1).toArray().at(0).toArray(), (QJsonArray{"username", "email", "date", "shift_name", "note"}));
            QCOMPARE(book.at(2).toArray().size(), 5);
            const QJsonArray list = book.at(3).toArray();
            if (shiftsAnswer) {
                // A header line, which the list also has in the other branch, and one row for each
                // of the two shifts.
                QCOMPARE(list.size(), 3);
                QCOMPARE(list.at(2).toArray(), (QJsonArray{"Malam", "22:00 - 06:00"}));
            } else {
                // When the shifts cannot be read the template is still written, and its shift list
                // is just the header.
                QCOMPARE(list, (QJsonArray{QJsonArray{"Nama Shift", "Jam"}}));
            }
            delete dialog;
        }
    }

    // Follows a manager through the leave screen: which cards can be decided, one decision with
    // its answer held, and then a request of their own with its checks.
    void leaveRequestsAndDecisions()
    {
        signInAs(me(QStringLiteral("manager"), 5));
        // Four cases for the manager with id 5: a request without a status, which counts as open;
        // their own, also without a user object; a rejected one with its reason; and one with a
        // status word the screen does not know.
        const QJsonArray leaves{
            QJsonObject{{"id", 1}, {"user_id", 8}, {"user", QJsonObject{{"username", "kiki"}}}, {"type", "sakit"},
                        {"start_date", "2026-01-05T00:00:00Z"}, {"end_date", "2026-01-07T00:00:00Z"}, {"reason", "Demam"}},
            QJsonObject{{"id", 2}, {"user_id", 5}, {"type", "cuti"}, {"start_date", "2026-12-20"}, {"end_date", "2026-12-21"}},
            QJsonObject{{"id", 3}, {"user_id", 9}, {"type", "izin"}, {"start_date", "2026-12-20"}, {"end_date", "2026-12-21"},
                        {"status", "rejected"}, {"rejection_reason", "Stok opname"}},
            QJsonObject{{"id", 4}, {"user_id", 10}, {"type", "cuti"}, {"start_date", "2026-12-20"}, {"end_date", "2026-12-21"},
                        {"status", "cancelled"}}};
        f->server->on("GET", "/api/hr/leaves", StandInAnswer{200, leaves});
        // Held, so that the state between the press and the answer can be looked at.
        f->server->on("PUT", "/api/hr/leaves/{id}/status", StandInAnswer::held(StandInAnswer{200, QJsonObject{}}));
        f->server->on("POST", "/api/hr/leaves", StandInAnswer{201, QJsonObject{}});
        auto* screen = push(new LeavePermitScreen(*f->container));
        QSignalSpy loaded(screen, &LeavePermitScreen::loaded);
        QVERIFY(loaded.wait());
        const auto cards = screen->findChildren<QFrame*>("leaveCard");
        QCOMPARE(cards.size(), 4);
        // Only the dates of the timestamps are used, and the year is written once, after the end.
        QCOMPARE(cards.at(0)->findChild<QLabel*>("leavePeriod")->text(), QStringLiteral("05 Jan - 07 Jan 2026"));
        QCOMPARE(cards.at(0)->findChild<QLabel*>("leaveType")->text(), QStringLiteral("SAKIT"));
        // The second record has no user object, so a general word stands in for the name.
        QCOMPARE(cards.at(1)->findChild<QLabel*>("leaveName")->text(), QStringLiteral("User"));
        // Nobody decides their own request; decided and unknown words offer nothing.
        QVERIFY(cards.at(0)->findChild<QPushButton*>("approveButton"));
        QVERIFY(!cards.at(1)->findChild<QPushButton*>("approveButton"));
        QVERIFY(cards.at(2)->findChild<QLabel*>("rejectionReasonBox"));
        QVERIFY(!cards.at(3)->findChild<QPushButton*>("approveButton"));
        QCOMPARE(cards.at(3)->findChild<QLabel*>("leaveStatus")->text(), QStringLiteral("CANCELLED"));

        // One press, one request: the buttons are off while it runs.
        cards.at(0)->findChild<QPushButton*>("approveButton")->click();
        QTRY_COMPARE(f->server->heldCount(), 1);
        QVERIFY(screen->isDeciding(1));
        // The card is fetched again and not taken from `cards`, since the screen may have rebuilt
        // its list when the decision began.
        auto* again = screen->findChildren<QFrame*>("leaveCard").at(0)->findChild<QPushButton*>("approveButton");
        QVERIFY(!again->isEnabled());
        // Calls the handler directly, past the disabled button. The count of one PUT further down
        // shows that the handler refuses a second decision by itself.
        screen->_handleStatus(screen->requests().at(0), QStringLiteral("approved"));
        QSignalSpy decided(screen, &LeavePermitScreen::decided);
        f->server->releaseHeld();
        QVERIFY(decided.wait());
        QCOMPARE(f->server->requestsTo("PUT", "/api/hr/leaves/1/status").size(), 1);
        // An approval carries the status alone, with no rejection_reason key.
        QCOMPARE(f->server->requestsTo("PUT", "/api/hr/leaves/1/status").first().body, QByteArray("{\"status\":\"approved\"}"));
        QCOMPARE(messenger->currentText(), QStringLiteral("Berhasil memperbarui status"));

        // The default request: annual leave from today to tomorrow.
        QSignalSpy sheets(screen, &LeavePermitScreen::sheetOpened);
        screen->findChild<QPushButton*>("requestLeaveButton")->click();
        QTRY_COMPARE(sheets.size(), 1);
        auto* form = sheets.first().first().value<LeaveRequestForm*>();
        // Sent with no reason entered, the form has to show its message and hold the request back.
        form->findChild<QPushButton*>("leaveSubmitButton")->click();
        QVERIFY(form->findChild<QLabel*>("leaveReasonError")->isVisible());
        // Three spaces are accepted as a reason and, as the body further down shows, are sent
        // untrimmed.
        form->setReason(QStringLiteral("   "));
        // An end before the start is refused.
        form->setDates(QDate(2026, 12, 20), QDate(2026, 12, 18));
        form->findChild<QPushButton*>("leaveSubmitButton")->click();
        QVERIFY(form->findChild<QLabel*>("leaveDateError")->isVisible());
        QVERIFY(f->server->requestsTo("POST", "/api/hr/leaves").isEmpty());
        // The same dates the form starts with, today and tomorrow, put back after the reversed
        // range.
        form->setDates(QDate(2026, 12, 15), QDate(2026, 12, 16));
        form->findChild<QPushButton*>("leaveSubmitButton")->click();
        // The decision's own reload may land first on a slow machine: wait for the request itself.
        QTRY_COMPARE(f->server->requestsTo("POST", "/api/hr/leaves").size(), 1);
        QCOMPARE(f->server->requestsTo("POST", "/api/hr/leaves").first().body,
                 QByteArray("{\"type\":\"cuti\",\"start_date\":\"2026-12-15\",\"end_date\":\"2026-12-16\",\"reason\":\"   \"}"));
        // The rule can be asked without a screen. Both users have id 1 and neither is the
        // requester, so only the role makes the difference between hr and cashier.
        QVERIFY(LeavePermitScreen::mayDecide(me("hr", 1), *LeaveRequest::fromJson(leaves.at(0).toObject())));
        QVERIFY(!LeavePermitScreen::mayDecide(me("cashier", 1), *LeaveRequest::fromJson(leaves.at(0).toObject())));
    }

    // Odd records through the stand-in, one screen each: a null or empty optional field reads as
    // absent (a one-day leave, a schedule whose user's join date was typed "15/01/2024"), and a
    // record that does not read is named over the cards rather than dropped in silence.
    void oddRecordsAreReadOrNamed()
    {
        signInAs(me(QStringLiteral("manager"), 5));
        // Gives the text only when the label exists and is visible. A hidden note with leftover
        // text counts as no note, which the last check of this test relies on.
        const auto noteOf = [](QWidget* screen, const char* name) {
            auto* note = screen->findChild<QLabel*>(QLatin1String(name));
            return note && note->isVisible() ? note->text() : QString();
        };

        // Leave: a one-day leave without an end is shown and can be decided.
        f->server->on("GET", "/api/hr/leaves",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"user_id", 8}, {"type", "cuti"}, {"start_date", "2026-12-20"},
                                                                {"end_date", "2026-12-21"}},
                                                    QJsonObject{{"id", 5}, {"user_id", 8}, {"user", QJsonObject{{"username", "kiki"}}},
                                                                {"type", "sakit"}, {"start_date", "2026-12-22"}, {"end_date", QJsonValue()},
                                                                {"status", "pending"}},
                                                    QJsonObject{{"id", 6}, {"user_id", 9}, {"type", "cuti"}, {"start_date", ""}}}});
        auto* leave = push(new LeavePermitScreen(*f->container));
        QSignalSpy leaveLoaded(leave, &LeavePermitScreen::loaded);
        QVERIFY(leaveLoaded.wait());
        const auto leaveCards = leave->findChildren<QFrame*>("leaveCard");
        // The first two requests read. The third has an empty start date and cannot be shown, as a
        // leave needs its start while its end may be missing.
        QCOMPARE(leaveCards.size(), 2);
        QCOMPARE(leaveCards.at(1)->property("requestId").toLongLong(), 5);
        QVERIFY(leaveCards.at(1)->findChild<QPushButton*>("approveButton"));
        // A null end is read as the start day, so code that uses the range always finds an end.
        QCOMPARE(leave->requests().at(1).endDate, leave->requests().at(1).startDate);
        QVERIFY2(noteOf(leave, "unreadableRecords")
                     .startsWith(QStringLiteral("1 pengajuan cuti tidak dapat dibaca dan tidak ditampilkan: item 2 (id 6): Missing \"start_date\"")),
                 qPrintable(noteOf(leave, "unreadableRecords")));
        screenshot(QStringLiteral("leave_odd_records"));

        // Shift swaps.
        f->server->on("GET", "/api/hr/shift-changes",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"user_id", 8}, {"target_user_id", 5}, {"date", "2026-12-20"}},
                                                    QJsonObject{{"id", 2}, {"user_id", 9}, {"target_user_id", 5}, {"date", 20261220}}}});
        f->server->on("GET", "/api/users", StandInAnswer{200, QJsonArray{person(5, "saya", "manager", "Saya")}});
        auto* swaps = push(new ShiftChangeScreen(*f->container));
        QSignalSpy swapsLoaded(swaps, &ShiftChangeScreen::loaded);
        QVERIFY(swapsLoaded.wait());
        // The second swap has its date as a number and not as text, so it is named in the note and
        // gets no card.
        QCOMPARE(swaps->findChildren<QFrame*>("swapCard").size(), 1);
        QVERIFY2(noteOf(swaps, "unreadableRecords")
                     .startsWith(QStringLiteral("1 permintaan tukar shift tidak dapat dibaca dan tidak ditampilkan: item 1 (id 2): ")),
                 qPrintable(noteOf(swaps, "unreadableRecords")));

        // Work shifts.
        f->server->on("GET", "/api/hr/shifts", StandInAnswer{200, QJsonArray{kMorning, QJsonObject{{"id", 7}, {"name", 5}}}});
        // The second shift has a number for its name and no times at all. One bad shift must not
        // hide the good one.
        auto* shifts = push(new WorkShiftManagementScreen(*f->container));
        QSignalSpy shiftsLoaded(shifts, &WorkShiftManagementScreen::loaded);
        QVERIFY(shiftsLoaded.wait());
        QCOMPARE(shifts->shifts().size(), 1);
        QVERIFY2(noteOf(shifts, "unreadableRecords")
                     .startsWith(QStringLiteral("1 shift kerja tidak dapat dibaca dan tidak ditampilkan: item 1 (id 7): ")),
                 qPrintable(noteOf(shifts, "unreadableRecords")));

        // The day's schedule: the cashier whose join date was typed the Indonesian way is assigned;
        // an assignment that does not read is named, so nobody looks unassigned in silence.
        f->server->on("GET", "/api/users",
                      StandInAnswer{200, QJsonArray{person(7, "kiki", "cashier", "Kiki"), person(9, "dewi", "cashier", "Dewi")}});
        f->server->on("GET", "/api/hr/shifts", StandInAnswer{200, QJsonArray{kMorning}});
        // This is the user object nested in the schedule, not the entry of the staff list. A
        // strict reading of its join date would lose the assignment with it.
        QJsonObject kiki = person(7, "kiki", "cashier", "Kiki");
        kiki.insert("employee_detail", QJsonObject{{"id", 7}, {"join_date", "15/01/2024"}});
        f->server->on("GET", "/api/hr/schedules/daily",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"user_id", 7}, {"work_shift_id", 1}, {"date", "2026-12-15"},
                                                                {"work_shift", kMorning}, {"user", kiki}},
                                                    QJsonObject{{"id", 2}, {"user_id", 9}, {"work_shift_id", 1}, {"date", "besok"}}}});
        auto* schedule = push(new ShiftAssignmentScreen(*f->container));
        QSignalSpy scheduleLoaded(schedule, &ShiftAssignmentScreen::loaded);
        QVERIFY(scheduleLoaded.wait());
        QCOMPARE(schedule->schedules().size(), 1);
        // Read with the day first: 15/01/2024 is 15 January 2024.
        QCOMPARE(schedule->schedules().value(7).user->employeeDetail()->joinDate()->date(), QDate(2024, 1, 15));
        QStringList assigned;
        // Both cashiers have a row, but only the one whose assignment was read may show a chip.
        // The other assignment is covered by the note checked next.
        for (QFrame* row : schedule->findChildren<QFrame*>("employeeRow"))
            if (row->findChild<QLabel*>("shiftChip"))
                assigned.append(row->accessibleName());
        QCOMPARE(assigned, QStringList{"Kiki"});
        QVERIFY2(noteOf(schedule, "unreadableSchedules")
                     .startsWith(QStringLiteral("1 jadwal tidak dapat dibaca dan tidak ditampilkan: item 1 (id 2): ")),
                 qPrintable(noteOf(schedule, "unreadableSchedules")));
        // The one shift served reads well, so its note must stay away. Each kind of record has a
        // note of its own.
        QVERIFY(noteOf(schedule, "unreadableShifts").isEmpty());
        screenshot(QStringLiteral("schedule_odd_records"));
    }

    // A refresh overtaken by a newer load: its older list, with the request still pending and its
    // buttons, does not come back over the one that shows it approved.
    void anOvertakenRefreshDoesNotBringBackAnOlderList()
    {
        signInAs(me(QStringLiteral("manager"), 5));
        const QJsonObject pending{{"id", 1}, {"user_id", 8}, {"type", "sakit"}, {"start_date", "2026-12-20"},
                                  {"end_date", "2026-12-21"}};
        QJsonObject approved = pending;
        approved.insert("status", "approved");
        auto gets = std::make_shared<int>(0);
        // The count of reads picks the answer: the first gives the pending request, the second
        // gives the same but held, and the third gives the approved one. The second refresh
        // therefore finishes before the first.
        f->server->on("GET", "/api/hr/leaves", [gets, pending, approved](const RecordedRequest&) {
            ++*gets;
            if (*gets == 2)
                return StandInAnswer::held(StandInAnswer{200, QJsonArray{pending}});
            return StandInAnswer{200, QJsonArray{*gets == 1 ? pending : approved}};
        });
        auto* screen = push(new LeavePermitScreen(*f->container));
        QSignalSpy ended(screen, &LeavePermitScreen::loaded);
        QTRY_COMPARE(ended.size(), 1);
        screen->_loadData();
        QTRY_COMPARE(f->server->heldCount(), 1);
        screen->_loadData();
        // The opening load and the newer refresh have ended by now; the held one is still out.
        QTRY_COMPARE(ended.size(), 2);
        QCOMPARE(screen->requests().at(0).status, QStringLiteral("approved"));
        f->server->releaseHeld();
        // The third end belongs to the overtaken refresh. The status is checked again after it,
        // since this is the moment when the old list could have come back.
        QTRY_COMPARE(ended.size(), 3);
        QCOMPARE(screen->requests().at(0).status, QStringLiteral("approved"));
        // Clears cards that were replaced but not yet deleted, so that findChild() cannot return
        // an old one that still has its button.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!screen->findChild<QFrame*>("leaveCard")->findChild<QPushButton*>("approveButton"));
    }

    // A leave or swap request the back office filed although its answer was lost (a gateway's
    // 504): the failure is said, the sheet stays and the list behind it shows the request;
    // Submit again goes under the same "Idempotency-Key" and files no second request (the swap form
    // finds the request open in the back office and sends nothing).
    void requestWhoseAnswerWasLost_data()
    {
        // The same steps run for both kinds of request. Only the path, the form and the number of
        // POSTs expected at the end differ.
        QTest::addColumn<bool>("leave");
        QTest::newRow("leave") << true;
        QTest::newRow("swap") << false;
    }
    void requestWhoseAnswerWasLost()
    {
        QFETCH(bool, leave);
        signInAs(me(QStringLiteral("cashier"), 5));
        const QString path = leave ? QStringLiteral("/api/hr/leaves") : QStringLiteral("/api/hr/shift-changes");
        // What the back office has filed, used by the list route and by keyedCreates() alike.
        auto filed = std::make_shared<QJsonArray>();
        f->server->on("GET", path, [filed](const RecordedRequest&) { return StandInAnswer{200, *filed}; });
        f->server->on("GET", "/api/users", StandInAnswer{200, QJsonArray{person(6, "ani", "cashier", "Ani")}});
        // The body sent does not say who asks, so the server adds user 5, the signed-in cashier.
        // Without it the swap form could not recognise the request as the user's own. No status is
        // added, and the record then counts as open.
        f->server->on("POST", path, keyedCreates(filed, [filed](const RecordedRequest& r) {
            QJsonObject made = r.jsonObject();
            made.insert("id", filed->size() + 1);
            made.insert("user_id", 5);
            return made;
        }));
        // Both screens share the base RequestScreen, whose loaded signal serves the common part
        // below. The cast gives the two branches of the conditional one type.
        RequestScreen* screen = leave ? static_cast<RequestScreen*>(push(new LeavePermitScreen(*f->container)))
                                      : push(new ShiftChangeScreen(*f->container));
        QSignalSpy loaded(screen, &RequestScreen::loaded);
        QVERIFY(loaded.wait());
        // Becomes null when the sheet is deleted after success. The submit button belongs to the
        // form, so it may be used only while this pointer is set.
        QPointer<QWidget> form;
        QPushButton* submit = nullptr;
        if (auto* leaves = qobject_cast<LeavePermitScreen*>(screen)) {
            QSignalSpy sheets(leaves, &LeavePermitScreen::sheetOpened);
            leaves->findChild<QPushButton*>("requestLeaveButton")->click();
            QTRY_COMPARE(sheets.size(), 1);
            auto* leaveForm = sheets.first().first().value<LeaveRequestForm*>();
            leaveForm->setReason(QStringLiteral("Mudik"));
            form = leaveForm;
            submit = leaveForm->findChild<QPushButton*>("leaveSubmitButton");
        } else {
            auto* swaps = qobject_cast<ShiftChangeScreen*>(screen);
            QSignalSpy sheets(swaps, &ShiftChangeScreen::sheetOpened);
            swaps->findChild<QPushButton*>("requestSwapButton")->click();
            QTRY_COMPARE(sheets.size(), 1);
            auto* swapForm = sheets.first().first().value<ShiftChangeForm*>();
            // The colleagues arrive with their own request, so one can be chosen only after the
            // list has come in.
            QTRY_COMPARE(swapForm->colleagues().size(), 1);
            swapForm->chooseColleague(6);
            form = swapForm;
            submit = swapForm->findChild<QPushButton*>("swapSubmitButton");
        }
        submit->click();
        // The list is loaded again after the failed send, with the sheet still open. This is why
        // the card of the request just filed can be counted below.
        QVERIFY(loaded.wait());
        QCOMPARE(messenger->currentText(), QStringLiteral("Gateway Timeout"));
        QCOMPARE(filed->size(), 1);
        QCOMPARE(screen->findChildren<QFrame*>(leave ? "leaveCard" : "swapCard").size(), 1);
        QVERIFY(form && form->isVisible());
        // The button is off while a send is being handled, so a second press makes sense only once
        // it is on again.
        QTRY_VERIFY(submit->isEnabled());
        submit->click();
        QVERIFY(loaded.wait());
        // Hidden or already deleted, both count as closed, so the check does not depend on when
        // the deletion runs.
        QTRY_VERIFY(!form || !form->isVisible());
        QCOMPARE(filed->size(), 1);
        const QList<RecordedRequest> posts = f->server->requestsTo("POST", path);
        QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
        // The swap form finds the request it filed open in the back office and sends nothing more.
        QCOMPARE(posts.size(), leave ? 2 : 1);
        if (leave)
            QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
    }

    // Rejects with the reason left empty. The key still goes out, with an empty text, unlike the
    // approval, whose body has no such key.
    void rejectionSendsTheReason()
    {
        f->server->on("GET", "/api/hr/leaves",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 6}, {"user_id", 8}, {"start_date", "2026-12-20"}, {"end_date", "2026-12-21"}}}});
        f->server->on("PUT", "/api/hr/leaves/{id}/status", StandInAnswer{200, QJsonObject{}});
        auto* screen = push(new LeavePermitScreen(*f->container));
        QSignalSpy loaded(screen, &LeavePermitScreen::loaded);
        QVERIFY(loaded.wait());
        // Copied out of the screen's list, because the decision reads the list again and a
        // reference could lose its record.
        const LeaveRequest request = screen->requests().first();
        QSignalSpy decided(screen, &LeavePermitScreen::decided);
        screen->_handleStatus(request, QStringLiteral("rejected"), QString());
        QVERIFY(decided.wait());
        QCOMPARE(f->server->requestsTo("PUT", "/api/hr/leaves/6/status").last().body,
                 QByteArray("{\"status\":\"rejected\",\"rejection_reason\":\"\"}"));
    }

    // Long names on the leave and swap cards are cut with "…", whole in tooltip and accessible
    // name, and never widen the list: the status and the decision buttons stay on the page.
    void longNamesOnRequestCards_data() { addTillSizeRows(); }
    void longNamesOnRequestCards()
    {
        QFETCH(QSize, size);
        window->resize(size);
        // User 5 is the target of the swap served below, and an owner may decide another's leave.
        // Both cards therefore show the buttons whose place is checked.
        signInAs(me(QStringLiteral("owner"), 5));
        const QString name = QStringLiteral("Bambang") + QString(60, QLatin1Char('W')) + QStringLiteral("Susilo");
        const QJsonObject who{{"username", "bambang"}, {"full_name", name}};
        f->server->on("GET", "/api/hr/leaves",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"user_id", 8}, {"user", who}, {"type", "cuti"},
                                                                {"start_date", "2026-12-20"}, {"end_date", "2026-12-21"}}}});
        f->server->on("GET", "/api/hr/shift-changes",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"user_id", 8}, {"user", who}, {"target_user_id", 5},
                                                                {"target_user", who}, {"date", "2026-12-20"}}}});
        auto* leaves = push(new LeavePermitScreen(*f->container));
        QSignalSpy leavesLoaded(leaves, &LeavePermitScreen::loaded);
        QVERIFY(leavesLoaded.wait());
        auto* leave = leaves->findChild<QFrame*>("leaveCard");
        // Waits for the layout, as the name is cut only when the card has its real width. The
        // checks that follow then need no wait.
        QTRY_VERIFY(cutButWhole(leave->findChild<QLabel*>("leaveName"), name));
        QVERIFY(onThePage(leave->findChild<QLabel*>("leaveStatus")));
        QVERIFY(onThePage(buttonIn(leave, "approveButton")));
        screenshot(QStringLiteral("leave_long_names_%1").arg(size.width()));

        auto* swaps = push(new ShiftChangeScreen(*f->container));
        QSignalSpy swapsLoaded(swaps, &ShiftChangeScreen::loaded);
        QVERIFY(swapsLoaded.wait());
        auto* swap = swaps->findChild<QFrame*>("swapCard");
        // A swap card carries two long names, the requester's and the target's. Each has to be cut
        // on its own, and neither may push the status or the buttons off the page.
        QTRY_VERIFY(cutButWhole(swap->findChild<QLabel*>("requesterName"), name));
        QVERIFY(cutButWhole(swap->findChild<QLabel*>("targetName"), name));
        QVERIFY(onThePage(swap->findChild<QLabel*>("swapStatus")));
        QVERIFY(onThePage(buttonIn(swap, "acceptButton")));
        screenshot(QStringLiteral("swap_long_names_%1").arg(size.width()));
    }

    // Who may do what: while pending, only the target can reject or accept, and even an owner gets
    // nothing. Once accepted, an owner or hr can approve, the target included if they are hr, but
    // a manager cannot, and a requester cannot approve their own. An approved swap offers nothing.
    void swapActionsFollowTheRelation_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("userId");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("buttons");
        // Request 1: made by user 8 for target 5.
        QTest::newRow("target, pending") << "cashier" << 5 << "pending" << "reject,accept";
        QTest::newRow("requester, pending") << "cashier" << 8 << "pending" << "";
        QTest::newRow("owner, pending") << "owner" << 1 << "pending" << "";
        QTest::newRow("owner, accepted") << "owner" << 1 << "accepted" << "approve";
        QTest::newRow("hr target, accepted") << "hr" << 5 << "accepted" << "approve";
        QTest::newRow("manager, accepted") << "manager" << 1 << "accepted" << "";
        QTest::newRow("owner requester, accepted") << "owner" << 8 << "accepted" << "";
        QTest::newRow("owner, approved") << "owner" << 1 << "approved" << "";
    }
    void swapActionsFollowTheRelation()
    {
        QFETCH(QString, role);
        QFETCH(int, userId);
        QFETCH(QString, status);
        QFETCH(QString, buttons);
        signInAs(me(role, userId));
        f->server->on("GET", "/api/hr/shift-changes",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"user_id", 8}, {"target_user_id", 5}, {"date", "2026-01-05"},
                                                                {"status", status}, {"user", QJsonObject{{"username", "kiki"}}}}}});
        auto* screen = push(new ShiftChangeScreen(*f->container));
        QSignalSpy loaded(screen, &ShiftChangeScreen::loaded);
        QVERIFY(loaded.wait());
        auto* card = screen->findChild<QFrame*>("swapCard");
        QStringList shown;
        // Looks the buttons up in a fixed order and strips "Button" from each name, which gives
        // texts such as "reject,accept" to compare with the column. The order in the data has to
        // follow this list, not the layout of the card.
        for (const char* name : {"rejectButton", "acceptButton", "approveButton"})
            if (card->findChild<QPushButton*>(QLatin1String(name)))
                shown.append(QString::fromLatin1(name).remove("Button"));
        QCOMPARE(shown.join(','), buttons);
        QCOMPARE(card->findChild<QLabel*>("swapDate")->text(), QStringLiteral("05 January 2026"));
        QCOMPARE(card->findChild<QLabel*>("requesterName")->text(), QStringLiteral("kiki"));
        // The record names the requester but has no object for the target, so the general word is
        // shown there.
        QCOMPARE(card->findChild<QLabel*>("targetName")->text(), QStringLiteral("User"));
    }

    // The approval reached the back office but its answer was lost: the card then shows the
    // approved swap, with no second approval to send.
    void approvalWhoseAnswerWasLost()
    {
        // The status the back office holds. The PUT handler writes it and the list route reads it,
        // so a reload shows what was really stored.
        auto status = std::make_shared<QString>(QStringLiteral("accepted"));
        f->server->on("GET", "/api/hr/shift-changes", [status](const RecordedRequest&) {
            return StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"user_id", 8}, {"target_user_id", 6},
                                                             {"date", "2026-12-31"}, {"status", *status}}}};
        });
        // Stores the new status first and only then holds the answer, which makes the change real
        // while the till waits in vain.
        f->server->on("PUT", "/api/hr/shift-changes/{id}/status", [status](const RecordedRequest& request) {
            *status = request.jsonObject().value("status").toString();
            return StandInAnswer::held(StandInAnswer{200, QJsonObject{}});
        });
        auto* screen = push(new ShiftChangeScreen(*f->container));
        QSignalSpy loaded(screen, &ShiftChangeScreen::loaded);
        QVERIFY(loaded.wait());
        buttonIn(screen->findChild<QFrame*>("swapCard"), "approveButton")->click();
        QTRY_COMPARE(f->server->heldCount(), 1);
        // Moves the fixture's clock past the wait for the answer, so the request fails on the till
        // although the back office has done its part.
        f->clock->advance(31000);
        QVERIFY(loaded.wait());
        QVERIFY(messenger->currentText().startsWith(QStringLiteral("Failed to update request: ")));
        // A message of failure, yet the list says approved: the screen read the list again and did
        // not go back to its earlier state.
        QCOMPARE(screen->requests().first().status, QStringLiteral("approved"));
        // The replaced card may live on until its deletion is handled. Waiting for a single card
        // makes sure the next lookup finds the new one.
        QTRY_COMPARE(screen->findChildren<QFrame*>("swapCard").size(), 1);
        auto* card = screen->findChild<QFrame*>("swapCard");
        QCOMPARE(card->findChild<QLabel*>("swapStatus")->text(), QStringLiteral("APPROVED"));
        QVERIFY(!buttonIn(card, "approveButton"));
        QCOMPARE(f->server->requestsTo("PUT", "/api/hr/shift-changes/1/status").size(), 1);
        f->server->releaseHeld();
    }

    void swapRequestOffersColleaguesOfTheBranch()
    {
        // A cashier of branch 3. Of the four accounts served, one is the user, one belongs to
        // branch 4 and one has no branch, which leaves only Ani to ask.
        signInAs(me(QStringLiteral("cashier"), 5, 3));
        f->server->on("GET", "/api/hr/shift-changes", StandInAnswer{200, QJsonArray{}});
        f->server->on("GET", "/api/users",
                      StandInAnswer{200, QJsonArray{person(5, "saya", "cashier", QJsonValue(), 3), person(6, "ani", "cashier", "Ani", 3),
                                                    person(7, "budi", "cashier", "Budi", 4), person(8, "cici", "kitchen", QJsonValue())}});
        f->server->on("POST", "/api/hr/shift-changes", StandInAnswer{201, QJsonObject{}});
        f->server->on("PUT", "/api/hr/shift-changes/{id}/status", StandInAnswer{200, QJsonObject{}});
        auto* screen = push(new ShiftChangeScreen(*f->container));
        ShiftChangeForm* form = openSwapForm(screen);
        QVERIFY(form);
        QTRY_COMPARE(form->colleagues().size(), 1);
        QCOMPARE(form->colleagues().first().id(), 6);
        // The date is filled in with today already, so the missing colleague is what keeps the
        // button off.
        QVERIFY(!form->findChild<QPushButton*>("swapSubmitButton")->isEnabled());
        QCOMPARE(form->findChild<QPushButton*>("swapDateButton")->text(), QStringLiteral("Tuesday, 15 December 2026"));
        form->chooseColleague(6);
        QSignalSpy loaded(screen, &ShiftChangeScreen::loaded);
        form->findChild<QPushButton*>("swapSubmitButton")->click();
        QVERIFY(loaded.wait());
        // The body names the colleague and the day only; the requester is not sent.
        QCOMPARE(f->server->requestsTo("POST", "/api/hr/shift-changes").first().body,
                 QByteArray("{\"target_user_id\":6,\"date\":\"2026-12-15\"}"));

        // The answer sends only the status.
        const ShiftChangeRequest pending = *ShiftChangeRequest::fromJson(
            QJsonObject{{"id", 4}, {"user_id", 6}, {"target_user_id", 5}, {"date", "2026-12-20"}});
        // The request passed in was never in the list, which was served empty. The handler works
        // from the record it is given, and the user is its target.
        screen->_handleStatus(pending, QStringLiteral("accepted"));
        QVERIFY(loaded.wait());
        QCOMPARE(f->server->requestsTo("PUT", "/api/hr/shift-changes/4/status").first().body, QByteArray("{\"status\":\"accepted\"}"));
        // Approving is not the target's to do.
        screen->_handleStatus(pending, QStringLiteral("approved"));
        // Still the one PUT from the acceptance, so the approval was stopped before it was sent.
        QCOMPARE(f->server->requestsTo("PUT", "/api/hr/shift-changes/4/status").size(), 1);
    }

    // A swap already open for the day and the colleague (asked from this till or another) is not
    // filed again: the sheet closes on the list that shows it. A decided one, another day or
    // another colleague is filed.
    void theSameSwapIsNotFiledTwice_data()
    {
        // Each row gives the request already held by the back office, empty for none, and whether
        // filing today's swap from user 5 to colleague 6 should send a POST.
        QTest::addColumn<QJsonObject>("held");
        QTest::addColumn<bool>("sent");
        const auto request = [](qint64 from, qint64 to, const char* date, const char* status) {
            return QJsonObject{{"id", 40}, {"user_id", from}, {"target_user_id", to}, {"date", date}, {"status", status}};
        };
        QTest::newRow("nothing held") << QJsonObject() << true;
        QTest::newRow("pending, same day and colleague") << request(5, 6, "2026-12-15", "pending") << false;
        // The date has a time part here, so the comparison has to go by day and not by the text.
        QTest::newRow("accepted, same day and colleague") << request(5, 6, "2026-12-15T00:00:00", "accepted") << false;
        // Rejected and approved requests are closed and do not stand in the way of a new one for
        // the same day and colleague.
        QTest::newRow("rejected, same day and colleague") << request(5, 6, "2026-12-15", "rejected") << true;
        QTest::newRow("approved, same day and colleague") << request(5, 6, "2026-12-15", "approved") << true;
        QTest::newRow("pending, another day") << request(5, 6, "2026-12-16", "pending") << true;
        QTest::newRow("pending, another colleague") << request(5, 7, "2026-12-15", "pending") << true;
        // Same day and same two people, but asked the other way round. That is another request, so
        // it does not block this one.
        QTest::newRow("the colleague asked me") << request(6, 5, "2026-12-15", "pending") << true;
    }
    void theSameSwapIsNotFiledTwice()
    {
        QFETCH(QJsonObject, held);
        QFETCH(bool, sent);
        signInAs(me(QStringLiteral("cashier"), 5, 3));
        // The back office lists what it holds and what it was sent.
        auto requests = std::make_shared<QJsonArray>();
        if (!held.isEmpty())
            requests->append(held);
        // Reads the shared array on each request, so the second attempt of the test finds what the
        // first one filed.
        f->server->on("GET", "/api/hr/shift-changes", [requests](const RecordedRequest&) { return StandInAnswer{200, *requests}; });
        f->server->on("POST", "/api/hr/shift-changes", [requests](const RecordedRequest& r) {
            QJsonObject made = r.jsonObject();
            // Ids start from 50, clear of the 40 used for the held request. The added user and
            // status make the new record an open request of the signed-in cashier.
            made.insert("id", 50 + requests->size());
            made.insert("user_id", 5);
            made.insert("status", "pending");
            requests->append(made);
            return StandInAnswer{201, QJsonObject{}};
        });
        f->server->on("GET", "/api/users", StandInAnswer{200, QJsonArray{person(6, "ani", "cashier", "Ani", 3),
                                                                          person(7, "budi", "cashier", "Budi", 3)}});
        auto* screen = push(new ShiftChangeScreen(*f->container));
        QSignalSpy loaded(screen, &ShiftChangeScreen::loaded);
        QVERIFY(loaded.wait());
        // Files a swap of today with Ani; true once its sheet has closed and the list is read again.
        const auto fileSwap = [&]() -> bool {
            // A QPointer, because the sheet deletes the form when it closes and the wait at the
            // end asks whether it is gone.
            QPointer<ShiftChangeForm> form = openSwapForm(screen);
            if (!form || !QTest::qWaitFor([form] { return form->colleagues().size() == 2; }))
                return false;
            form->chooseColleague(6);
            // Counted before the press, so that the wait asks for a load after it and is not
            // satisfied by an earlier one.
            const qsizetype loads = loaded.size();
            form->findChild<QPushButton*>("swapSubmitButton")->click();
            return QTest::qWaitFor([&] { return (!form || !form->isVisible()) && loaded.size() > loads; });
        };
        const QString refusal = QStringLiteral("Permintaan tukar shift Anda untuk hari ini dengan rekan ini sudah ada dan masih berjalan.");
        QVERIFY(fileSwap());
        // A refusal closes the sheet and loads the list just as a success does, so fileSwap() is
        // true either way. The number of POSTs and the message tell the two apart, and a success
        // says nothing.
        QCOMPARE(f->server->requestsTo("POST", "/api/hr/shift-changes").size(), sent ? 1 : 0);
        QCOMPARE(messenger->currentText(), sent ? QString() : refusal);
        // Asked again the same way, the open request stands alone.
        messenger->hideCurrentSnackBar();
        // Whatever the row, an open request for the day and colleague exists by now: either it was
        // held from the start or the first attempt filed it. The second attempt is therefore
        // refused in every case.
        QVERIFY(fileSwap());
        QCOMPARE(messenger->currentText(), refusal);
        QCOMPARE(f->server->requestsTo("POST", "/api/hr/shift-changes").size(), sent ? 1 : 0);
        // One card for each record held. In the row with the rejected swap that makes two: the old
        // one and the one filed by the first attempt.
        QCOMPARE(screen->findChildren<QFrame*>("swapCard").size(), requests->size());
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestShiftScreens)
#include "tst_shift_screens.moc"
