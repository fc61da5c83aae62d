// The supplier list and its editor sheet, and the supplier picker, against the stand-in.

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include "support/taken_answers.h"
#include "core/widgets/dialogs.h"
#include "features/inventory/presentation/inventory_hub_links.h"
#include "features/inventory/presentation/inventory_ui_utils.h"
#include "features/purchasing/presentation/supplier_list_screen.h"
#include "features/purchasing/presentation/supplier_picker.h"
#include "features/purchasing/purchasing_fixture.h"
#include "support/till_sizes.h"

namespace {

// A supplier with all optional keys filled in. Tests that need a bare one build the object by
// hand, leaving those keys out.
QJsonObject supplierJson(int id, const QString& name, bool active = true)
{
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"contact_name", "Budi"},
                       {"phone", "0812"},
                       {"email", "a@b.test"},
                       {"address", "Jl. Raya 1"},
                       {"is_active", active}};
}

// Gives an empty text when the card has no pill, so a comparison fails with a readable message and
// does not crash on a null pointer.
QString pillOf(QWidget* card)
{
    auto* pill = card->findChild<StatusPill*>();
    return pill ? pill->text() : QString();
}

} // namespace

class TestSupplierScreens : public QObject {
    Q_OBJECT
    PurchasingFixture f;
    QJsonArray suppliers;

    SupplierListScreen* openList()
    {
        f.signIn();
        auto* screen = f.push(new SupplierListScreen(*f.container));
        // The first load runs on its own once the screen is pushed. The result of the wait is not
        // checked here, so callers compare view() themselves.
        settle([screen] { return screen->view() != SupplierListScreen::View::Loading; });
        return screen;
    }

    SupplierEditorSheet* openEditor(SupplierListScreen* screen, std::optional<Supplier> s)
    {
        SupplierEditorSheet* sheet = nullptr;
        // The sheet is only reachable through this signal, which has to fire while
        // _showSupplierEditor runs. The lambda writes to a local variable, so the connection must
        // be cut before returning. If nothing was opened, or a widget of another type, the result
        // is null and callers check for that.
        auto c = connect(screen, &SupplierListScreen::sheetOpened, this,
                         [&sheet](QWidget* w) { sheet = qobject_cast<SupplierEditorSheet*>(w); });
        screen->_showSupplierEditor(s);
        disconnect(c);
        QCoreApplication::processEvents();
        return sheet;
    }

    // Opens the supplier picker over the home page; its choice lands in `picked` when it closes.
    SupplierPicker* openPicker(std::optional<std::optional<Supplier>>& picked)
    {
        // Container, widget and target are passed as parameters and not captured: the lambda
        // object is gone when openPicker returns, while the coroutine is still waiting and keeps
        // its parameters in its own frame. The target is a reference, so the caller's variable has
        // to live until the picker has closed.
        auto run = [](ProviderContainer& c, QWidget* from, std::optional<std::optional<Supplier>>& out) -> QCoro::Task<> {
            auto task = showSupplierPicker(c, from);
            out = co_await std::move(task);
        };
        run(*f.container, f.host->nav->home(), picked);
        // The picker is found as the current modal dialog, so it must already be open when run()
        // comes back from its first suspension. Any other dialog gives null.
        return qobject_cast<SupplierPicker*>(modalDialog());
    }

private Q_SLOTS:
    void initTestCase() { applyAppTheme(); }
    void init()
    {
        f.setUp();
        // Qt Test runs all test functions on one object, so suppliers left by the previous test
        // have to be cleared here.
        suppliers = {};
        // The default list answer, filtering by name without regard to case. A test may register
        // the same path again, and the later registration then answers.
        f.server->on("GET", "/api/suppliers", [this](const RecordedRequest& r) {
            QJsonArray out;
            for (const QJsonValue& s : std::as_const(suppliers))
                if (s.toObject().value("name").toString().contains(r.queryValue("search"), Qt::CaseInsensitive))
                    out.append(s);
            return StandInAnswer{200, out};
        });
    }
    void cleanup() { f.tearDown(); }

    void listShowsCardsAndSearchesOnEnter()
    {
        // The second supplier has only id, name and is_active, so its card has no contact, phone,
        // email or address row to show: 4 rows against 0.
        suppliers = {supplierJson(1, "PT Maju"), QJsonObject{{"id", 2}, {"name", "UD Lama"}, {"is_active", false}}};
        auto* screen = openList();
        QCOMPARE(screen->view(), SupplierListScreen::View::List);
        QCOMPARE(screen->cards().size(), 2);
        QVERIFY(f.server->requestsTo("GET", "/api/suppliers").first().query.isEmpty());
        // Every info row on the full card, none on the bare one; the pill in capitals.
        QCOMPARE(screen->cards().at(0)->findChildren<QWidget*>("supplierInfoRow").size(), 4);
        QCOMPARE(screen->cards().at(1)->findChildren<QWidget*>("supplierInfoRow").size(), 0);
        QCOMPARE(pillOf(screen->cards().at(0)), QStringLiteral("AKTIF"));
        QCOMPARE(pillOf(screen->cards().at(1)), QStringLiteral("TIDAK AKTIF"));
        saveScreenshot(f.host->window, "supplier_list");
        // Typing alone sends nothing; Enter searches.
        QTest::keyClicks(screen->searchField(), "zzz");
        QCOMPARE(f.server->requestsTo("GET", "/api/suppliers").size(), 1);
        QTest::keyClick(screen->searchField(), Qt::Key_Return);
        // Neither name contains "zzz", so the handler returns an empty array, which is the Empty
        // view and not an error.
        QVERIFY(settle([&] { return screen->view() == SupplierListScreen::View::Empty; }));
        QCOMPARE(f.server->requestsTo("GET", "/api/suppliers").last().queryValue("search"), QStringLiteral("zzz"));
        f.server->on("GET", "/api/suppliers", StandInAnswer::error(500, "Database down"));
        QTest::keyClick(screen->searchField(), Qt::Key_Return);
        QVERIFY(settle([&] { return screen->view() == SupplierListScreen::View::Error; }));
        QCOMPARE(screen->errorText(), QStringLiteral("Database down"));
    }

    // A supplier that does not read is named on the list page, the others are listed; a list of
    // only such suppliers says so rather than "none found".
    void aSupplierThatDoesNotReadIsNamed()
    {
        // The second object has no name and so cannot be read. The note counts positions from 0,
        // which is why the second object is called item 1, followed by its id 2.
        suppliers = {supplierJson(1, "PT Maju"), QJsonObject{{"id", 2}, {"phone", "0813"}}, supplierJson(3, "CV Baru")};
        auto* screen = openList();
        QCOMPARE(screen->view(), SupplierListScreen::View::List);
        QCOMPARE(screen->cards().size(), 2);
        auto* note = screen->findChild<QLabel*>("unreadableRecords");
        QVERIFY(note->isVisible());
        QVERIFY2(note->text().startsWith(QStringLiteral("1 pemasok tidak dapat dibaca dan tidak ditampilkan: item 1 (id 2): ")),
                 qPrintable(note->text()));
        suppliers = {QJsonObject{{"id", 2}, {"phone", "0813"}}};
        QTest::keyClick(screen->searchField(), Qt::Key_Return);
        // The view is already List before Enter is pressed, so waiting on the view alone could
        // pass at once. The request count shows that the second load has started, and the view
        // shows that it has ended.
        QVERIFY(settle([&] { return f.server->requestsTo("GET", "/api/suppliers").size() == 2
                                    && screen->view() != SupplierListScreen::View::Loading; }));
        // Zero cards here must not turn into Empty, because the server did send a supplier.
        QCOMPARE(screen->view(), SupplierListScreen::View::List);
        QVERIFY(screen->cards().isEmpty());
        // The label found after the first load is used again, so the screen has to keep the same
        // label across reloads.
        QVERIFY(note->isVisible());
        // Every supplier read again: the line goes.
        suppliers = {supplierJson(1, "PT Maju")};
        QTest::keyClick(screen->searchField(), Qt::Key_Return);
        QVERIFY(settle([&] { return screen->cards().size() == 1; }));
        QVERIFY(!note->isVisible());
    }

    void addingValidatesSendsOnceAndReloads()
    {
        auto* screen = openList();
        QCOMPARE(screen->view(), SupplierListScreen::View::Empty);
        // The supplier is stored as soon as the request arrives, but the answer is held until
        // releaseHeld(). That keeps the save in flight long enough to try a second one.
        f.server->on("POST", "/api/suppliers", [this](const RecordedRequest& r) {
            QJsonObject created = r.jsonObject();
            created.insert("id", 30);
            suppliers.append(created);
            return StandInAnswer::held(StandInAnswer{201, created});
        });
        // A finished save may delete the sheet. QPointer turns null then, so the later checks
        // accept either a deleted sheet or one marked as finished.
        QPointer<SupplierEditorSheet> sheet = openEditor(screen, std::nullopt);
        QVERIFY(sheet);
        // The name is still blank, so the save must stop at the field's own error and send no
        // request.
        sheet->saveButton()->click();
        QCOMPARE(sheet->nameError()->text(), QStringLiteral("Wajib diisi"));
        QVERIFY(f.server->requestsTo("POST", "/api/suppliers").isEmpty());
        QTest::keyClicks(sheet->nameField(), "CV Baru");
        QTest::keyClicks(sheet->phoneField(), "0821");
        // Two presses while the answer is held: one request.
        sheet->saveButton()->click();
        QVERIFY(!sheet->saveButton()->isEnabled());
        // A disabled button ignores clicks, so the slot is called directly. This tests the guard
        // inside _save() itself and not just the state of the button.
        sheet->_save();
        QVERIFY(settle([&] { return f.server->heldCount() == 1; }));
        // Gives a wrongly sent second request the chance to arrive before the count is taken.
        QCoreApplication::processEvents();
        QCOMPARE(f.server->requestsTo("POST", "/api/suppliers").size(), 1);
        // Fields left alone go out as empty texts, not null, and a new supplier is active.
        QCOMPARE(f.server->requestsTo("POST", "/api/suppliers").first().jsonObject(),
                 (QJsonObject{{"name", "CV Baru"}, {"contact_name", ""}, {"phone", "0821"}, {"email", ""},
                              {"address", ""}, {"is_active", true}}));
        f.server->releaseHeld();
        // The list started with no cards and the screen is not touched by the test, so the one
        // card can only come from a reload after the save.
        QVERIFY(settle([&] { return screen->cards().size() == 1; }));
        QVERIFY(!sheet || ModalBottomSheet::of(sheet)->isFinished());
    }

    // The back office stored the supplier but sent nothing readable back: the save is done, not
    // an error that invites a second press and a second supplier.
    void aSaveTakenWithoutTheSupplierBackIsDone_data()
    {
        // The helper has to add a column named "answer" holding a StandInAnswer, since the test
        // fetches it under that name.
        addTakenWithoutTheRecordRows(QJsonObject{{"message", "Created"}});
    }
    void aSaveTakenWithoutTheSupplierBackIsDone()
    {
        QFETCH(StandInAnswer, answer);
        auto* screen = openList();
        // Stores the supplier whatever the row answers. The card that appears later therefore
        // comes from reading the list again, not from the reply to the POST.
        f.server->on("POST", "/api/suppliers", [this, answer](const RecordedRequest& r) {
            QJsonObject created = r.jsonObject();
            created.insert("id", 31);
            suppliers.append(created);
            return answer;
        });
        QPointer<SupplierEditorSheet> sheet = openEditor(screen, std::nullopt);
        QVERIFY(sheet);
        QTest::keyClicks(sheet->nameField(), "CV Baru");
        sheet->saveButton()->click();
        QVERIFY(settle([&] { return screen->cards().size() == 1; }));
        QVERIFY(!sheet || ModalBottomSheet::of(sheet)->isFinished());
        // One POST in all: the unreadable reply must not make the screen send the save again.
        QCOMPARE(f.server->requestsTo("POST", "/api/suppliers").size(), 1);
    }

    // Long supplier names and addresses on a till screen: the list and the picker do not scroll
    // sideways, the buttons stay in view, and a cut name is whole in its tooltip.
    void longNamesFitATill_data()
    {
        addTillSizeRows();
    }
    void longNamesFitATill()
    {
        QFETCH(QSize, size);
        // Two shapes of long name: one with many spaces where a line could break, and one whose
        // second word offers no break at all.
        const QString longName =
            QStringLiteral("PT Sumber Makmur Sejahtera Abadi Jaya Sentosa Distribusi Bahan Pokok Nusantara Raya");
        const QString oneWord = QStringLiteral("CV Tokosembakoterlengkapsejabodetabekbantenjaya");
        const QString address = QStringLiteral("Jl. Raya Pasar Induk Kramat Jati Blok C Lantai Dasar Nomor 117-119, Kelurahan "
                                               "Kramat Jati, Kecamatan Kramat Jati, Jakarta Timur, DKI Jakarta 13510");
        QJsonObject first = supplierJson(1, longName);
        first.insert("address", address);
        first.insert("contact_name", QStringLiteral("Bapak Raden Mas Haryo Sumantri Wiryokusumo Hadiningrat"));
        suppliers = {first, supplierJson(2, oneWord)};
        // Resized before the screen is opened, so the cards are laid out for this till size from
        // the start.
        f.host->window.resize(size);
        auto* screen = openList();
        QCOMPARE(screen->cards().size(), 2);
        QCoreApplication::processEvents();
        const QString tag = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        saveScreenshot(f.host->window, "supplier_list_till" + tag);
        // Maps the widget's rectangle to window coordinates and wants it wholly inside; a button
        // cut at the edge by one pixel fails.
        auto inView = [](QWidget* w) {
            QWidget* top = w->window();
            const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
            return top->rect().contains(r);
        };
        auto* list = screen->findChild<QScrollArea*>("supplierList");
        // A scroll bar's maximum is how far the content sticks out beyond the viewport, so 0 means
        // nothing is wider than the list.
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        for (QWidget* card : screen->cards()) {
            QVERIFY(inView(card->findChild<QPushButton*>("supplierEdit")));
            QVERIFY(inView(card->findChild<QPushButton*>("supplierDelete")));
            QVERIFY(inView(card->findChild<StatusPill*>()));
        }
        for (QWidget* card : screen->cards())
            QVERIFY(inView(card->findChild<QLabel*>("supplierName")));
        // The accessible name has to stay whole even where the visible text is cut.
        QCOMPARE(screen->cards().at(0)->findChild<QLabel*>("supplierName")->accessibleName(), longName);
        QList<QLabel*> infos = screen->cards().at(0)->findChildren<QLabel*>("infoText");
        // Takes the last info label as the address, so this depends on the address row being
        // created last on the card.
        QVERIFY(cutButWhole(infos.last(), address));

        // The picker.
        std::optional<std::optional<Supplier>> picked;
        auto* picker = openPicker(picked);
        QVERIFY(picker);
        QVERIFY(settle([&] { return picker->view() == SupplierPicker::View::List; }));
        QCoreApplication::processEvents();
        // A picture of the picker alone is written only when this variable names a folder;
        // otherwise the step is skipped.
        const QString dir = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
        if (!dir.isEmpty())
            picker->grab().save(dir + "/supplier_picker_till" + tag + ".png");
        QVERIFY(picker->width() <= size.width());
        // Climbs from the card to the scroll area's content widget, then its viewport, then the
        // scroll area. Another container around the cards would break this chain; the cast then
        // gives null and the check after it fails.
        auto* pickerList = picker->cards().at(0)->parentWidget()->parentWidget()->parentWidget();
        auto* pickerScroll = qobject_cast<QScrollArea*>(pickerList);
        QVERIFY(pickerScroll);
        QCOMPARE(pickerScroll->horizontalScrollBar()->maximum(), 0);
        for (QWidget* card : picker->cards()) {
            auto* phone = card->findChild<QWidget*>("supplierPickerPhone");
            // Measured against the picker and not the window, because a phone number could lie
            // outside the dialog and still be inside the window behind it.
            const QRect r(phone->mapTo(picker, QPoint(0, 0)), phone->size());
            QVERIFY(picker->rect().contains(r));
        }
        QVERIFY(cutButWhole(picker->cards().at(0)->findChild<QLabel*>("supplierPickerName"), longName));
        QVERIFY(cutButWhole(picker->cards().at(1)->findChild<QLabel*>("supplierPickerName"), oneWord));
        QTest::keyClick(picker, Qt::Key_Escape);
        // Waits until the coroutine has written its result. It holds a reference to the local
        // variable picked, which must not go out of scope first.
        QVERIFY(settle([&] { return picked.has_value(); }));
    }

    // The back office stored the new supplier, then its answer was lost (a gateway's 504): the list
    // behind is read again, and Save pressed again goes under the same key, so one supplier is held.
    void aSupplierWhoseAnswerWasLostIsStoredOnce()
    {
        auto* screen = openList();
        LostFirstAnswer office;
        const StandInServer::Handler keyed = office.handler();
        f.server->on("POST", "/api/suppliers", [this, keyed, &office](const RecordedRequest& r) {
            // Comparing the count before and after tells whether this request really stored a
            // supplier. The first POST takes it from 0 to 1, so id 41 is added to the list. The
            // repeat under the same key leaves it at 1, so nothing is added and the list keeps one
            // card.
            const int before = office.stored;
            const StandInAnswer answer = keyed(r);
            if (office.stored != before) {
                QJsonObject created = r.jsonObject();
                created.insert("id", 40 + office.stored);
                suppliers.append(created);
            }
            return answer;
        });
        QPointer<SupplierEditorSheet> sheet = openEditor(screen, std::nullopt);
        QVERIFY(sheet);
        QTest::keyClicks(sheet->nameField(), "CV Baru");
        sheet->saveButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Failed to create supplier"); }));
        // The save was reported as failed, yet the list must be loaded again, and that shows the
        // supplier the back office did store.
        QVERIFY(settle([&] { return screen->cards().size() == 1; }));
        // The sheet stays open with its button enabled, so the user can press Save again without
        // typing anything anew.
        QVERIFY(!ModalBottomSheet::of(sheet)->isFinished());
        QVERIFY(sheet->saveButton()->isEnabled());
        sheet->saveButton()->click();
        // The null check comes first because the sheet may be deleted on closing, and of() would
        // then be given a null pointer.
        QVERIFY(settle([&] { return !sheet || ModalBottomSheet::of(sheet)->isFinished(); }));
        const auto posts = f.server->requestsTo("POST", "/api/suppliers");
        QCOMPARE(posts.size(), 2);
        // Without this check, two requests that both lacked the header would pass the comparison
        // after it.
        QVERIFY(!posts.at(0).header("Idempotency-Key").isEmpty());
        QCOMPARE(posts.at(1).header("Idempotency-Key"), posts.at(0).header("Idempotency-Key"));
        QCOMPARE(office.stored, 1);
        QVERIFY(settle([&] { return screen->cards().size() == 1; }));
    }

    void editingKeepsTheActiveFlagAndAFailureKeepsTheSheet()
    {
        // An inactive supplier on purpose: new ones default to active, so a save that forgot the
        // stored flag would send true.
        suppliers = {QJsonObject{{"id", 5}, {"name", "UD Lama"}, {"is_active", false}}};
        auto* screen = openList();
        f.server->on("PUT", "/api/suppliers/5", StandInAnswer::error(422, "Nama sudah dipakai"));
        SupplierEditorSheet* sheet = openEditor(screen, Supplier::fromJson(suppliers.first().toObject()).value());
        QVERIFY(sheet);
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("UD Lama"));
        // This supplier has no contact name, and an absent value shows as an empty field.
        QCOMPARE(sheet->contactField()->text(), QString());
        sheet->nameField()->setText(QStringLiteral("UD Baru"));
        sheet->saveButton()->click();
        // The server's own words reach the snack bar, since a 422 with a message needs no fallback
        // text. The sheet must then keep the typed name, so only the clash has to be corrected.
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Nama sudah dipakai"); }));
        QVERIFY(sheet->saveButton()->isEnabled());
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("UD Baru"));
        QVERIFY(!ModalBottomSheet::of(sheet)->isFinished());
        const QJsonObject body = f.server->requestsTo("PUT", "/api/suppliers/5").first().jsonObject();
        QCOMPARE(body.value("is_active"), QJsonValue(false));
        QVERIFY(!body.contains("id"));
        sheet->closeButton()->click();
    }

    // Head office gives the supplier a new phone while the sheet is open; the till changes the
    // contact name, or the phone too, or the suppliers cannot be read at save time.
    void editGoesOverHeadOfficesSupplier_data()
    {
        QTest::addColumn<QString>("phone");      // typed here ("" leaves it)
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<int>("answer");         // to the clash question: 1 save mine, 0 cancel, -1 none asked
        QTest::addColumn<QJsonObject>("sent");   // the PUT's body; empty: none sent
        // The merged supplier expected when both sides changed different fields: the phone 0899
        // from head office and the contact Sari typed here.
        QJsonObject kept{{"name", "PT Maju"}, {"contact_name", "Sari"}, {"phone", "0899"}, {"email", "a@b.test"},
                         {"address", "Jl. Raya 1"}, {"is_active", true}};
        // The sheet was opened with phone 0812 and still holds it, so only head office changed it
        // and 0899 is taken without a question.
        QTest::newRow("phone there, contact here: both kept") << "" << 200 << -1 << kept;
        QJsonObject mine = kept;
        mine.insert("phone", "0877");
        // Opened with 0812, changed to 0899 there and to 0877 here: both sides differ from the
        // start, so the user is asked, and confirming sends 0877.
        QTest::newRow("phone on both sides, mine when asked") << "0877" << 200 << 1 << mine;
        QTest::newRow("phone on both sides, cancelled") << "0877" << 200 << 0 << QJsonObject{};
        QTest::newRow("suppliers read fails with 500: nothing sent") << "" << 500 << -1 << QJsonObject{};
    }
    void editGoesOverHeadOfficesSupplier()
    {
        QFETCH(QString, phone);
        QFETCH(int, readStatus);
        QFETCH(int, answer);
        QFETCH(QJsonObject, sent);
        suppliers = {supplierJson(1, "PT Maju")};
        auto* screen = openList();
        f.server->on("PUT", "/api/suppliers/1", [](const RecordedRequest& r) {
            QJsonObject saved = r.jsonObject();
            saved.insert("id", 1);
            return StandInAnswer{200, saved};
        });
        // Opened before the store changes, so the sheet starts from the old phone 0812. Only then
        // can the save tell who changed what.
        QPointer<SupplierEditorSheet> sheet = openEditor(screen, Supplier::fromJson(suppliers.first().toObject()).value());
        QVERIFY(sheet);
        QJsonObject theirs = supplierJson(1, "PT Maju");
        theirs.insert("phone", "0899");
        suppliers = {theirs};
        // Replaced only after the list has loaded, so the read that fails is the one made while
        // saving.
        if (readStatus != 200)
            f.server->on("GET", "/api/suppliers", StandInAnswer::error(readStatus, "Server sibuk"));
        sheet->contactField()->setText(QStringLiteral("Sari"));
        if (!phone.isEmpty())
            sheet->findChild<QLineEdit*>("supplierPhoneField")->setText(phone);
        sheet->saveButton()->click();
        if (answer >= 0) {
            QVERIFY(settle([] { return modalDialog() != nullptr; }));
            // The question has to show head office's value, so the user knows what would be
            // overwritten.
            QVERIFY(modalDialog()->findChild<QLabel*>("confirmMessage")->text().contains("0899"));
            modalDialog()->findChild<QPushButton*>(answer ? "confirmButton" : "cancelButton")->click();
        }
        if (sent.isEmpty()) {
            // The button is disabled while a save runs, so its being enabled again marks the end
            // of the attempt. Only then does the absence of a PUT mean anything.
            QVERIFY(settle([&] { return sheet && sheet->saveButton()->isEnabled(); }));
            QVERIFY(f.server->requestsTo("PUT", "/api/suppliers/1").isEmpty());
            if (readStatus != 200)
                QVERIFY2(f.snack().contains("Server sibuk"), qPrintable(f.snack()));
            sheet->closeButton()->click();
            return;
        }
        QVERIFY(settle([&] { return !f.server->requestsTo("PUT", "/api/suppliers/1").isEmpty(); }));
        // The whole body is compared, so a field lost or taken from the wrong side in the merge
        // fails here.
        QCOMPARE(f.server->requestsTo("PUT", "/api/suppliers/1").first().jsonObject(), sent);
    }

    void deleteAsksOnceAndReportsRefusals()
    {
        suppliers = {supplierJson(1, "PT Maju"), supplierJson(2, "CV Dua")};
        auto* screen = openList();
        // Supplier 1 is refused as still in use. A delete of any other id removes index 1, which
        // is CV Dua in this test.
        f.server->on("DELETE", "/api/suppliers/{id}", [this](const RecordedRequest& r) {
            if (r.param("id") == QLatin1String("1"))
                return StandInAnswer::error(409, "Pemasok masih dipakai");
            suppliers.removeAt(1);
            return StandInAnswer{200, QJsonObject{}};
        });
        QPushButton* del = screen->cards().at(1)->findChild<QPushButton*>("supplierDelete");
        del->click();
        del->click();  // a second press while the question is open asks nothing more
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        QVERIFY(modalDialog()->findChild<QLabel*>("confirmMessage")->text().contains("CV Dua"));
        // Escape must count as a no: the question closes and no DELETE goes out.
        QTest::keyClick(modalDialog(), Qt::Key_Escape);
        // If the second press had opened another question, a modal dialog would still be there and
        // this wait would fail.
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
        QVERIFY(f.server->requestsTo("DELETE", "/api/suppliers/{id}").isEmpty());
        screen->cards().at(0)->findChild<QPushButton*>("supplierDelete")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        modalDialog()->findChild<QPushButton*>("confirmButton")->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Pemasok masih dipakai"); }));
        // A refused delete leaves both cards in place.
        QCOMPARE(screen->cards().size(), 2);
        screen->cards().at(1)->findChild<QPushButton*>("supplierDelete")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        modalDialog()->findChild<QPushButton*>("confirmButton")->click();
        QVERIFY(settle([&] { return screen->cards().size() == 1; }));
        // Two requests from three questions: the refused one and the accepted one; the one left
        // with Escape sent nothing.
        QCOMPARE(f.server->requestsTo("DELETE", "/api/suppliers/{id}").size(), 2);
    }

    // The back office deleted the supplier, then its answer was lost (a gateway's 504): the failure
    // is said and the list read again no longer shows it, so no second delete is offered.
    void aDeleteWhoseAnswerWasLostShowsTheListAsItStands()
    {
        suppliers = {supplierJson(1, "PT Maju"), supplierJson(2, "CV Dua")};
        auto* screen = openList();
        // Removes the supplier before answering 504, so the server's state and its answer
        // disagree. The HTML body has no message, hence the fixed failure text later on.
        f.server->on("DELETE", "/api/suppliers/{id}", [this](const RecordedRequest&) {
            suppliers.removeAt(1);
            return StandInAnswer::raw(504, "<html>Gateway Time-out</html>", "text/html");
        });
        // Counted before the delete, so that exactly one further load can be expected after the
        // failure.
        const int loads = f.server->requestsTo("GET", "/api/suppliers").size();
        screen->cards().at(1)->findChild<QPushButton*>("supplierDelete")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        modalDialog()->findChild<QPushButton*>("confirmButton")->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Failed to delete supplier"); }));
        QVERIFY(settle([&] { return f.server->requestsTo("GET", "/api/suppliers").size() == loads + 1; }));
        QVERIFY(settle([&] { return screen->cards().size() == 1; }));
        QCOMPARE(f.server->requestsTo("DELETE", "/api/suppliers/{id}").size(), 1);
    }

    void pickerShowsOnlyTheLatestSearch()
    {
        suppliers = {supplierJson(1, "Abadi"), supplierJson(2, "Abc Jaya"), QJsonObject{{"id", 3}, {"name", "Lain"}}};
        f.signIn();
        // A copy for the handler, which filters this fixed list and does not look at the suppliers
        // member.
        const QJsonArray all = suppliers;
        // The first request (no search) answers last.
        f.server->on("GET", "/api/suppliers", [this, all](const RecordedRequest& r) {
            const QString search = r.queryValue("search");
            // Requests without a search are held and the others are answered at once, which puts
            // the answers in a different order from the requests.
            if (search.isEmpty())
                return StandInAnswer::held(StandInAnswer{200, all});
            QJsonArray out;
            for (const QJsonValue& s : all)
                if (s.toObject().value("name").toString().startsWith(search))
                    out.append(s);
            return StandInAnswer{200, out};
        });
        std::optional<std::optional<Supplier>> picked;
        auto* picker = openPicker(picked);
        QVERIFY(picker);
        // The search field has the focus on opening, so a user can type straight away.
        QCOMPARE(picker->focusWidget(), picker->searchField());
        QVERIFY(settle([&] { return f.server->heldCount() == 1; }));
        QTest::keyClicks(picker->searchField(), "Ab");
        // Unlike the list screen, the picker searches on each key: one load on opening, then "A",
        // then "Ab", three in all.
        QVERIFY(settle([&] { return f.server->requestsTo("GET", "/api/suppliers").size() == 3; }));
        const auto requests = f.server->requestsTo("GET", "/api/suppliers");
        QVERIFY(requests[0].query.isEmpty());
        QCOMPARE(requests[1].queryValue("search"), QStringLiteral("A"));
        QCOMPARE(requests[2].queryValue("search"), QStringLiteral("Ab"));
        QVERIFY(settle([&] { return picker->view() == SupplierPicker::View::List; }));
        // "Abadi" and "Abc Jaya" both start with "Ab". The unfiltered list has 3 suppliers, so a
        // count of 2 tells the two answers apart.
        QCOMPARE(picker->cards().size(), 2);
        f.server->releaseHeld();
        // answersReceived() also counts answers that are dropped. Waiting for 3 makes sure the
        // late one has really come in; without that, the card count could be checked too early and
        // prove nothing.
        QVERIFY(settle([&] { return picker->answersReceived() == 3; }));
        QCOMPARE(picker->cards().size(), 2);  // the late answer of the first call is dropped
        saveScreenshot(f.host->window, "supplier_picker");
        // A card without contact and phone shows its name alone; choosing closes with it.
        // Clearing the field asks again without a query.
        picker->searchField()->setText(QString());
        QVERIFY(settle([&] { return f.server->heldCount() == 1; }));
        QVERIFY(f.server->requestsTo("GET", "/api/suppliers").last().query.isEmpty());
        f.server->releaseHeld();
        // The count goes from 2 to 3 only when the unfiltered answer is shown, so this answer was
        // accepted although it had been held like the first.
        QVERIFY(settle([&] { return picker->cards().size() == 3; }));
        QVERIFY(!picker->cards().at(2)->findChild<QWidget*>("supplierPickerContact"));
        QVERIFY(!picker->cards().at(2)->findChild<QWidget*>("supplierPickerPhone"));
        QTest::mouseClick(picker->cards().at(2), Qt::LeftButton);
        QVERIFY(settle([&] { return picked.has_value(); }));
        // The outer optional says the picker has closed, the inner one that a supplier was chosen.
        QVERIFY(picked->has_value());
        QCOMPARE((*picked)->name(), QStringLiteral("Lain"));
    }

    void pickerEmptyErrorAndClose()
    {
        f.signIn();
        f.server->on("GET", "/api/suppliers", StandInAnswer{200, QJsonArray{}});
        std::optional<std::optional<Supplier>> picked;
        auto* picker = openPicker(picked);
        QVERIFY(settle([&] { return picker->view() == SupplierPicker::View::Empty; }));
        f.server->on("GET", "/api/suppliers", StandInAnswer::raw(500, "<html/>", "text/html"));
        // A single blank is a search of its own and is sent untrimmed.
        QTest::keyClicks(picker->searchField(), " ");
        QVERIFY(settle([&] { return picker->view() == SupplierPicker::View::Error; }));
        QCOMPARE(picker->errorText(), QStringLiteral("Failed to fetch suppliers"));
        QCOMPARE(f.server->requestsTo("GET", "/api/suppliers").last().queryValue("search"), QStringLiteral(" "));
        f.server->on("GET", "/api/suppliers", StandInAnswer{200, QJsonArray{supplierJson(1, "X")}});
        picker->retryButton()->click();
        QVERIFY(settle([&] { return picker->view() == SupplierPicker::View::List; }));
        // Retry repeats the search that failed, blank included, and does not fall back to the full
        // list.
        QCOMPARE(f.server->requestsTo("GET", "/api/suppliers").last().queryValue("search"), QStringLiteral(" "));
        QTest::keyClick(picker, Qt::Key_Escape);
        QVERIFY(settle([&] { return picked.has_value(); }));
        // Closed without a choice: the outer optional is set while the inner one stays empty.
        QVERIFY(!picked->has_value());
    }

    void theStockHubOpensThePurchasingScreens()
    {
        f.signIn();
        const std::pair<InventoryHubLink, const char*> links[] = {
            {InventoryHubLink::Suppliers, "SupplierListScreen"},
            {InventoryHubLink::PurchaseReceipt, "PurchaseReceiptScreen"}};
        for (const auto& [link, className] : links) {
            const InventoryHubScreenFactory factory = inventoryHubScreen(link);
            // Checked before the call, as a link without a screen would give an empty factory. The
            // class name doubles as the failure message, showing which link is at fault.
            QVERIFY2(factory, className);
            // The page is created without a parent, so the unique_ptr deletes it at the end of
            // each round, before cleanup() tears down the container it was built from.
            std::unique_ptr<QWidget> page(factory(*f.container));
            // Compares the text of the names. It relies on Q_OBJECT in each screen class, since
            // without it the meta object would report the base class.
            QCOMPARE(page->metaObject()->className(), className);
        }
    }

    void withoutATokenTheListSaysSo()
    {
        f.signOut();
        auto* screen = openList();
        QCOMPARE(screen->view(), SupplierListScreen::View::Error);
        QCOMPARE(screen->errorText(), QStringLiteral("No token found"));
        QVERIFY(f.server->requests().isEmpty());
    }
};

QTEST_MAIN(TestSupplierScreens)
#include "tst_supplier_screens.moc"
