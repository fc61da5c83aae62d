#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QClipboard>
#include <QtTest>

#include "features/commission/payroll_fixture.h"
#include "features/commission/data/commission_repository.h"
#include "features/commission/presentation/commission_settings_screen.h"

namespace {

// One tier in the form the back office lists it; the rate is in percent, so 2.5 means 2.5%.
QJsonObject tier(int id, const QString& name, double minSales, double rate)
{
    return QJsonObject{{"id", id}, {"name", name}, {"min_sales", minSales}, {"commission_percentage", rate}};
}

} // namespace

// The members are shared by the tests of the run. init() empties the tiers and sets the default
// routes again, which also undoes the routes a test has replaced.
class TestCommissionSettingsScreen : public QObject {
    Q_OBJECT

    PayrollFixture f;
    QJsonArray tiers;
    // Starts above the ids 1 and 2 that the tests give out by hand, so a created tier does not
    // share one with them. init() does not set it back, so no test may count on a certain new id.
    int nextId = 10;

    // Waits for the first read to end, in whichever view: list, empty or error. Tiers and routes
    // have to be in place before the call.
    CommissionSettingsScreen* open()
    {
        auto* screen = f.open<CommissionSettingsScreen>();
        settle([&] { return screen->view() != CommissionSettingsScreen::View::Loading; });
        return screen;
    }

    // Gives null if no dialog came up or if it is another kind, so a caller that uses the result
    // straight away relies on the form having opened.
    AddEditTierDialog* openAdd(CommissionSettingsScreen* screen)
    {
        screen->addButton()->click();
        settle([] { return modalDialog() != nullptr; });
        return qobject_cast<AddEditTierDialog*>(modalDialog());
    }

    // setText() does not raise textEdited, so this is not the same as typing. Where typing or
    // pasting matters, the test sends keys or uses the clipboard.
    static void fill(AddEditTierDialog* dialog, const QString& name, const QString& rate, const QString& goal)
    {
        dialog->nameField()->setText(name);
        dialog->rateField()->setText(rate);
        dialog->goalField()->setText(goal);
    }

    QList<RecordedRequest> posts() const { return f.server->requestsTo("POST", "/api/hr/commissions/tiers"); }

private Q_SLOTS:
    void initTestCase() { applyAppTheme(); }
    void init()
    {
        f.setUp();
        tiers = {};
        // Reads the array when the request arrives, so tiers changed after the screen opened come
        // with the next read.
        f.server->on("GET", "/api/hr/commissions/tiers", [this](const RecordedRequest&) { return StandInAnswer{200, tiers}; });
        // Answers as a back office would: what was sent plus a new id. The tier is also stored, so
        // a later list read includes it.
        f.server->on("POST", "/api/hr/commissions/tiers", [this](const RecordedRequest& request) {
            QJsonObject created = request.jsonObject();
            created.insert("id", nextId++);
            tiers.append(created);
            return StandInAnswer{201, created};
        });
    }
    void cleanup() { f.tearDown(); }

    // A tier that does not read still applies on the back office: the others are listed and it
    // is named over them; a list of only such tiers is no empty list.
    void anUnreadableTierIsNamed()
    {
        // The second tier has a text where the minimum sales should be a number and has no rate at
        // all.
        tiers = QJsonArray{tier(1, "Silver", 5000000, 2), QJsonObject{{"id", 2}, {"name", "Bronze"}, {"min_sales", "1jt"}}};
        auto* screen = open();
        QCOMPARE(screen->view(), CommissionSettingsScreen::View::List);
        QCOMPARE(screen->tierCards().size(), 1);
        auto* note = screen->findChild<QLabel*>("unreadableTiers");
        QVERIFY(note);
        // The first 1 is the number of tiers left out. The one in "item 1" is a position counted
        // from 0: Bronze is second in the answer.
        QVERIFY2(note->text().startsWith(QStringLiteral("1 tingkat komisi tidak dapat dibaca dan tidak ditampilkan: item 1 (id 2, Bronze): ")),
                 qPrintable(note->text()));
        tiers = QJsonArray{QJsonObject{{"id", 2}, {"name", "Bronze"}, {"min_sales", "1jt"}}};
        // Makes the tiers be read again while the screen stays open. The answer now holds nothing
        // but the broken tier, and the view must still be the list with its note, not the empty
        // view.
        f.container->invalidate(commissionTiersProvider);
        QVERIFY(settle([&] { return screen->view() == CommissionSettingsScreen::View::List && screen->tierCards().isEmpty(); }));
        QVERIFY(screen->tierCards().isEmpty());
        QVERIFY(screen->findChild<QLabel*>("unreadableTiers"));
    }

    // A long tier name is cut, its whole text the tooltip: edit and delete stay in an 800 px window.
    void aLongTierNameKeepsTheButtonsIn800Pixels()
    {
        const QString name = QStringLiteral("Tingkat Emas Paling Tinggi Sekali Untuk Penjualan Terbaik Sepanjang Masa "
                                            "Di Cabang Utama");
        tiers = QJsonArray{tier(1, name, 13337.5, 2.45)};
        // Set before opening, so the card is laid out for 800 pixels from the start.
        f.host->window.resize(800, 600);
        auto* screen = open();
        // Lets the layout settle before positions are measured.
        QCoreApplication::processEvents();
        QWidget* card = screen->tierCards().at(0);
        auto* remove = card->findChild<QToolButton*>("deleteTierButton");
        // The delete button's right edge, mapped into the window, must not lie beyond pixel 800.
        QVERIFY(remove->mapTo(&f.host->window, QPoint(remove->width(), 0)).x() <= 800);
        QCOMPARE(card->findChild<QLabel*>("tierName")->toolTip(), name);
        // Rounding for display: 2.45 shows as 2.5% and 13337.5 as Rp 13.338.
        QCOMPARE(card->findChild<QLabel*>("tierRate")->text(), QStringLiteral("2.5%"));
        QCOMPARE(card->findChild<QLabel*>("tierMinSales")->text(), QStringLiteral("Min. Penjualan: Rp 13.338"));
    }

    void emptyListThenAddingGold()
    {
        auto* screen = open();
        QCOMPARE(screen->view(), CommissionSettingsScreen::View::Empty);
        // The heading belongs to a list with tiers; it has to be absent here and present once Gold
        // is stored.
        QVERIFY(!screen->findChild<QLabel*>("activeTiersHeading"));
        AddEditTierDialog* dialog = openAdd(screen);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Tambah Tingkatan"));
        // A new tier starts with a goal of 0, so an owner who wants no minimum can leave the field
        // alone.
        QCOMPARE(dialog->goalField()->text(), QStringLiteral("0"));
        fill(dialog, "Gold", "5", "1000000");
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return screen->tierCards().size() == 1; }));
        QCOMPARE(posts().size(), 1);
        // Compared as bytes: goal and rate go out with a decimal point, as 1000000.0 and 5.0, even
        // when they are whole, and the keys keep this order.
        QCOMPARE(posts().first().body,
                 QByteArray("{\"name\":\"Gold\",\"min_sales\":1000000.0,\"commission_percentage\":5.0}"));
        QVERIFY(!modalDialog());
        QWidget* card = screen->tierCards().first();
        QCOMPARE(card->findChild<QLabel*>("tierRate")->text(), QStringLiteral("5.0%"));
        QCOMPARE(card->findChild<QLabel*>("tierMinSales")->text(), QStringLiteral("Min. Penjualan: Rp 1.000.000"));
        QVERIFY(screen->findChild<QLabel*>("activeTiersHeading"));
    }

    void formChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("goal");
        // The last three columns are the messages expected under the fields; an empty one means
        // that the field must show no error.
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("rateError");
        QTest::addColumn<QString>("goalError");
        // All three fields report at once; the check does not stop at the first.
        QTest::newRow("all empty") << "" << "" << "" << "Wajib diisi" << "Wajib diisi" << "Wajib diisi";
        QTest::newRow("rate not a number") << "A" << "lima" << "0" << "" << "Tidak Valid" << "";
        // The last group has two digits, so the dots cannot be thousands, and the text is refused
        // instead of being read as 100.000 or 1.000.
        QTest::newRow("goal not a number") << "A" << "5" << "1.000.00" << "" << ""
                                           << "Bukan jumlah: tulis misalnya 25.000 atau 25.000,50";
        QTest::newRow("negative rate") << "A" << "-1" << "0" << "" << "Harus antara 0 dan 100" << "";
        // Just above the range. The end itself, 100, is accepted in a test further down.
        QTest::newRow("rate above 100") << "A" << "100.5" << "0" << "" << "Harus antara 0 dan 100" << "";
        QTest::newRow("negative goal") << "A" << "5" << "-10" << "" << "" << "Jumlah tidak boleh negatif";
    }
    void formChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, rate);
        QFETCH(QString, goal);
        QFETCH(QString, nameError);
        QFETCH(QString, rateError);
        QFETCH(QString, goalError);
        auto* screen = open();
        AddEditTierDialog* dialog = openAdd(screen);
        fill(dialog, name, rate, goal);
        dialog->saveButton()->click();
        // Gives a request that was wrongly sent time to go out before the check that there is
        // none.
        QTest::qWait(0);
        QCOMPARE(dialog->errorOf(dialog->nameField()), nameError);
        QCOMPARE(dialog->errorOf(dialog->rateField()), rateError);
        QCOMPARE(dialog->errorOf(dialog->goalField()), goalError);
        QVERIFY(dialog->isVisible());
        QVERIFY(posts().isEmpty());
    }

    // A sales goal is rupiah and reads through the shared amount reading, typed or pasted: dots
    // (or commas) between groups of three digits are thousands, a comma starts the fraction. A
    // stored goal left as the editor shows it is sent back as stored.
    void goalReadsAsEveryAmount_data()
    {
        QTest::addColumn<double>("stored");  // below 0: a new tier
        QTest::addColumn<QString>("typed");  // empty: the goal field left as shown
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<double>("sent");    // below 0: refused, nothing sent
        const QList<std::tuple<const char*, const char*, double>> amounts{
            {"five hundred thousand", "500.000", 500000.0},
            {"one and a half thousand", "1.500", 1500.0},
            {"grouped the English way", "25,000", 25000.0},
            {"with the currency", "Rp 1.500.000", 1500000.0},
            {"grouped with a fraction", "2.500.000,5", 2500000.5},
            {"comma fraction", "13337,5", 13337.5},
            {"point fraction is no amount", "12.5", -1.0},
            {"past fifteen digits", "9.999.999.999.999.999", -1.0},
        };
        // Each amount gives two rows, as in "comma fraction, typed" and "comma fraction, pasted",
        // both with the same expected result. A stored value of -1 marks them as new tiers.
        for (const auto& [name, text, value] : amounts)
            for (const bool paste : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name), paste ? "pasted" : "typed")))
                    << -1.0 << QString::fromUtf8(text) << paste << value;
        // 1.125 is shown as "Rp 1". Reading the goal back from that text would save 1, so an
        // untouched field has to send the stored number.
        QTest::newRow("stored goal left as shown") << 1.125 << "" << false << 1.125;
        QTest::newRow("stored goal retyped") << 1.125 << "750.000" << false << 750000.0;
    }
    void goalReadsAsEveryAmount()
    {
        QFETCH(double, stored);
        QFETCH(QString, typed);
        QFETCH(bool, pasted);
        QFETCH(double, sent);
        if (stored >= 0) {
            tiers = {tier(1, "Perak", stored, 2)};
            // Echoes the body back, which is enough here because the checks look at the request
            // and not at the list afterwards.
            f.server->on("PUT", "/api/hr/commissions/tiers/{id}", [](const RecordedRequest& request) {
                return StandInAnswer{200, request.jsonObject()};
            });
        }
        auto* screen = open();
        AddEditTierDialog* dialog = nullptr;
        if (stored >= 0) {
            screen->tierCards().first()->findChild<QToolButton*>("editTierButton")->click();
            settle([] { return modalDialog() != nullptr; });
            dialog = qobject_cast<AddEditTierDialog*>(modalDialog());
            QCOMPARE(dialog->goalField()->text(), QStringLiteral("Rp 1"));
            // A comma works as the decimal sign in the rate as well: both branches type "2,5" and
            // expect 2.5 to be sent.
            dialog->rateField()->setText(QStringLiteral("2,5"));
        } else {
            dialog = openAdd(screen);
            fill(dialog, "Perak", "2,5", QString());
        }
        if (!typed.isEmpty()) {
            QLineEdit* goal = dialog->goalField();
            // Clears what the field starts with, or the new text would be added to "Rp 1".
            goal->clear();
            goal->setFocus();
            // Pasted text arrives as one edit, while typed text passes through every stage on the
            // way, such as "1", "1." and "1.5" for "1.500". Both have to end at the same amount.
            if (pasted) {
                QApplication::clipboard()->setText(typed);
                goal->paste();
            } else {
                QTest::keyClicks(goal, typed);
            }
        }
        dialog->saveButton()->click();
        // An edit goes out as a PUT to the tier's own path and a new tier as a POST, so the same
        // checks below serve both.
        const char* method = stored >= 0 ? "PUT" : "POST";
        const char* path = stored >= 0 ? "/api/hr/commissions/tiers/{id}" : "/api/hr/commissions/tiers";
        // A refused goal leaves an error on its field, and no request goes out.
        if (sent < 0) {
            QTest::qWait(0);
            QVERIFY(!dialog->errorOf(dialog->goalField()).isEmpty());
            QVERIFY(f.server->requestsTo(method, path).isEmpty());
            return;
        }
        QVERIFY(settle([&] { return f.server->requestsTo(method, path).size() == 1; }));
        const QJsonObject body = f.server->requestsTo(method, path).first().jsonObject();
        QCOMPARE(body.value("min_sales").toDouble(), sent);
        QCOMPARE(body.value("commission_percentage").toDouble(), 2.5);
    }

    // Head office renames the tier while the editor is open; the owner changes the rate, or the
    // name too, or the tiers cannot be read at save time.
    void editGoesOverHeadOfficesTier_data()
    {
        QTest::addColumn<QString>("name");      // typed here ("" leaves it)
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<int>("answer");        // to the clash question: 1 save mine, 0 cancel, -1 none asked
        QTest::addColumn<QString>("sentName");  // empty: nothing sent
        // The owner left the name alone, so the name now stored wins, and the new rate is added to
        // it. Sending the form as it was opened would put "Gold" back over "Emas".
        QTest::newRow("renamed there, rate here: both kept") << "" << 200 << -1 << "Emas";
        // The name was changed on both sides to different values, so neither can win without
        // asking.
        QTest::newRow("renamed on both sides, mine when asked") << "Platinum" << 200 << 1 << "Platinum";
        QTest::newRow("renamed on both sides, cancelled") << "Platinum" << 200 << 0 << "";
        // Without a fresh read there is no telling what was changed elsewhere, so the edit is not
        // sent blind.
        QTest::newRow("tiers read fails with 500: nothing sent") << "" << 500 << -1 << "";
    }
    void editGoesOverHeadOfficesTier()
    {
        QFETCH(QString, name);
        QFETCH(int, readStatus);
        QFETCH(int, answer);
        QFETCH(QString, sentName);
        tiers = {tier(2, "Gold", 1000000, 5)};
        f.server->on("PUT", "/api/hr/commissions/tiers/{id}", [](const RecordedRequest& request) {
            QJsonObject stored = request.jsonObject();
            stored.insert("id", 2);
            return StandInAnswer{200, stored};
        });
        auto* screen = open();
        screen->tierCards().first()->findChild<QToolButton*>("editTierButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        // A guarded pointer, because the form may be destroyed when it closes; it then turns null
        // instead of dangling, and the wait below tests it first.
        QPointer<AddEditTierDialog> dialog = qobject_cast<AddEditTierDialog*>(modalDialog());
        // Renames the tier after the form has opened with "Gold". The list on screen is not told,
        // so the new name can come just from a read at save time.
        tiers = {tier(2, "Emas", 1000000, 5)};
        // Replaced after the screen has loaded, so it is the read at save time that fails and not
        // the first one.
        if (readStatus != 200)
            f.server->on("GET", "/api/hr/commissions/tiers", StandInAnswer::error(readStatus, "Server sibuk"));
        dialog->rateField()->setText(QStringLiteral("7,5"));
        if (!name.isEmpty())
            dialog->nameField()->setText(name);
        dialog->saveButton()->click();
        if (answer >= 0) {
            // The question comes up over the form, so the wait is for a modal dialog that is not
            // the form itself.
            QVERIFY(settle([&] { return modalDialog() && modalDialog() != dialog; }));
            // The question has to name the value stored by the other side, so the owner knows what
            // saving would replace.
            QVERIFY(modalDialog()->findChild<QLabel*>("confirmMessage")->text().contains("Emas"));
            modalDialog()->findChild<QPushButton*>(answer ? "confirmButton" : "cancelButton")->click();
        }
        const auto puts = [&] { return f.server->requestsTo("PUT", "/api/hr/commissions/tiers/{id}"); };
        if (sentName.isEmpty()) {
            // The button being enabled again marks the end of the attempt; after that, no PUT can
            // still be on its way from it.
            QVERIFY(settle([&] { return dialog && dialog->saveButton()->isEnabled(); }));
            QVERIFY(puts().isEmpty());
            if (readStatus != 200)
                QVERIFY(settle([&] { return f.snack().startsWith("Tidak disimpan"); }));
            // The form stays open after a cancelled or failed save, so it is closed here to leave
            // no dialog behind.
            dialog->reject();
            return;
        }
        QVERIFY(settle([&] { return puts().size() == 1; }));
        QCOMPARE(puts().first().jsonObject().value("name").toString(), sentName);
        // The rate typed as 7,5 is sent in both cases that save, whichever name was kept.
        QCOMPARE(puts().first().jsonObject().value("commission_percentage").toDouble(), 7.5);
    }

    void boundsAndBlankNamesPass()
    {
        auto* screen = open();
        AddEditTierDialog* dialog = openAdd(screen);
        // Both ends of the ranges are allowed: a rate of 100 and a goal of 0. A name of spaces
        // counts as filled in and is sent with its spaces, unlike an empty one.
        fill(dialog, "   ", "100", "0");
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return posts().size() == 1; }));
        QCOMPARE(posts().first().jsonObject().value("name").toString(), QStringLiteral("   "));
        QCOMPARE(posts().first().jsonObject().value("commission_percentage").toDouble(), 100.0);
    }

    void listEditAndDelete()
    {
        tiers = {tier(1, "Silver", 5000000, 2.46), tier(2, "Gold", 1000000, 5)};
        int deletes = 0;
        // Stores what was sent. The id comes from the path because the body has none, and the
        // fixed index fits because Gold, second in the list, is the one tier edited here.
        f.server->on("PUT", "/api/hr/commissions/tiers/{id}", [this](const RecordedRequest& request) {
            QJsonObject stored = request.jsonObject();
            stored.insert("id", request.param("id").toInt());
            tiers[1] = stored;
            return StandInAnswer{200, stored};
        });
        // The first delete is refused. The second removes Silver and holds its answer, which
        // leaves time for another press while it is awaited.
        f.server->on("DELETE", "/api/hr/commissions/tiers/{id}", [this, &deletes](const RecordedRequest&) {
            if (++deletes == 1)
                return StandInAnswer::error(409, "Tingkatan dipakai payroll");
            tiers.removeAt(0);
            return StandInAnswer::held(StandInAnswer{200, QJsonObject{}});
        });
        auto* screen = open();
        QList<QWidget*> cards = screen->tierCards();
        QCOMPARE(cards.size(), 2);
        // The server's order, the rate rounded to one decimal.
        QCOMPARE(cards[0]->findChild<QLabel*>("tierName")->text(), QStringLiteral("Silver"));
        QCOMPARE(cards[0]->findChild<QLabel*>("tierRate")->text(), QStringLiteral("2.5%"));
        saveScreenshot(f.host->window, "commission_tiers");

        // Edit starts from the stored numbers and sends the id only in the path.
        cards[1]->findChild<QToolButton*>("editTierButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        auto* dialog = qobject_cast<AddEditTierDialog*>(modalDialog());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit Tingkatan"));
        // The form shows the rate with a decimal point, though it also takes a comma, as the next
        // input does.
        QCOMPARE(dialog->rateField()->text(), QStringLiteral("5.0"));
        QCOMPARE(dialog->goalField()->text(), QStringLiteral("Rp 1.000.000"));
        dialog->rateField()->setText(QStringLiteral("7,5"));
        dialog->saveButton()->click();
        // The count is 2 before the save as well, so it would be true at once; the changed rate is
        // what shows that the list was read again.
        QVERIFY(settle([&] { return screen->tierCards().size() == 2
                                    && screen->tierCards().at(1)->findChild<QLabel*>("tierRate")->text() == "7.5%"; }));
        const RecordedRequest put = f.server->requestsTo("PUT", "/api/hr/commissions/tiers/{id}").first();
        QCOMPARE(put.path, QStringLiteral("/api/hr/commissions/tiers/2"));
        // The untouched name and goal go out with the new rate: a save sends the whole tier, not
        // just what was changed.
        QCOMPARE(put.body, QByteArray("{\"name\":\"Gold\",\"min_sales\":1000000.0,\"commission_percentage\":7.5}"));

        // A refused delete stays open with the server's words; the next press deletes once.
        screen->tierCards().at(0)->findChild<QToolButton*>("deleteTierButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        auto* confirm = qobject_cast<DeleteTierDialog*>(modalDialog());
        QCOMPARE(confirm->findChild<QLabel*>("confirmMessage")->text(),
                 QStringLiteral("Apakah Anda yakin ingin menghapus tingkatan komisi ini?"));
        confirm->deleteButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Tingkatan dipakai payroll"); }));
        QCOMPARE(f.snackBar()->kind(), SnackBarKind::Error);
        QVERIFY(confirm->isVisible());
        confirm->deleteButton()->click();
        QVERIFY(settle([&] { return f.server->heldCount() == 1; }));
        // Pressed while the second delete is still waiting. Three presses lead to two requests,
        // the refused one and the one that deletes.
        confirm->deleteButton()->click();
        f.server->releaseHeld();
        QVERIFY(settle([&] { return screen->tierCards().size() == 1; }));
        QCOMPARE(deletes, 2);
        QVERIFY(!modalDialog());
    }

    // An edit or a delete whose answer is lost after the back office acted: the error is said and
    // the list shows the tiers as they now stand. The delete question closes rather than offer a
    // second delete the back office would refuse; the edit form stays, its repeat harmless.
    void aWriteWhoseAnswerIsLostShowsTheTiersAsTheyStand_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("edit") << false;
        QTest::newRow("delete") << true;
    }
    void aWriteWhoseAnswerIsLostShowsTheTiersAsTheyStand()
    {
        QFETCH(bool, deleting);
        tiers = QJsonArray{tier(1, "Silver", 500000, 2.5), tier(2, "Gold", 1337.5, 4.25)};
        int writes = 0;
        // Changes the store first and then answers 504, so the screen is told of a failure
        // although the write took effect. One handler serves both routes and tells them apart by
        // the method.
        const auto acted = [this, &writes](const RecordedRequest& request) {
            ++writes;
            for (qsizetype i = 0; i < tiers.size(); ++i) {
                if (tiers.at(i).toObject().value("id").toInt() != request.param("id").toInt())
                    continue;
                if (request.method == "DELETE") {
                    tiers.removeAt(i);
                } else {
                    QJsonObject stored = request.jsonObject();
                    stored.insert("id", request.param("id").toInt());
                    tiers[i] = stored;
                }
                // Needed after a removal, which moves the later tiers down by one; ids are unique
                // here, so there is nothing left to look for.
                break;
            }
            return StandInAnswer::error(504, "Gateway Timeout");
        };
        f.server->on("DELETE", "/api/hr/commissions/tiers/{id}", acted);
        f.server->on("PUT", "/api/hr/commissions/tiers/{id}", acted);
        auto* screen = open();
        QCOMPARE(screen->tierCards().size(), 2);
        // Takes the second card, Gold. A delete must leave Silver, and an edit must take Gold from
        // 4.25 to 6.8.
        screen->tierCards().at(1)->findChild<QToolButton*>(deleting ? "deleteTierButton" : "editTierButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        if (deleting) {
            qobject_cast<DeleteTierDialog*>(modalDialog())->deleteButton()->click();
        } else {
            auto* dialog = qobject_cast<AddEditTierDialog*>(modalDialog());
            dialog->rateField()->setText(QStringLiteral("6,8"));
            dialog->saveButton()->click();
        }
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Gateway Timeout"); }));
        QCOMPARE(f.snackBar()->kind(), SnackBarKind::Error);
        if (deleting) {
            QVERIFY(settle([&] { return screen->tierCards().size() == 1; }));
            QVERIFY(!modalDialog());
            QCOMPARE(screen->tierCards().at(0)->findChild<QLabel*>("tierName")->text(), QStringLiteral("Silver"));
        } else {
            // An edit leaves the number of cards as it was, so the wait is for the new rate on the
            // second card.
            QVERIFY(settle([&] {
                return screen->tierCards().size() == 2
                       && screen->tierCards().at(1)->findChild<QLabel*>("tierRate")->text() == QStringLiteral("6.8%");
            }));
            QVERIFY(modalDialog());
        }
        // The write went out once; the screen reads again after the failure but does not repeat
        // the write by itself.
        QCOMPARE(writes, 1);
    }

    void saveIsSentOnceAndRefusalsKeepTheForm()
    {
        // The refusal is held, so there is a moment in which the save is still open.
        f.server->on("POST", "/api/hr/commissions/tiers", StandInAnswer::held(StandInAnswer::error(400, "Nama sudah dipakai")));
        auto* screen = open();
        AddEditTierDialog* dialog = openAdd(screen);
        fill(dialog, "Gold", "5", "0");
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return f.server->heldCount() == 1; }));
        // Calls the save directly, past the button. The method must notice the save under way by
        // itself and send nothing more.
        dialog->_save();
        QTest::qWait(0);
        QCOMPARE(posts().size(), 1);
        f.server->releaseHeld();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Nama sudah dipakai"); }));
        // After a refusal the form has to be as it was: open, filled in and ready for another
        // press.
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("Gold"));
        QVERIFY(dialog->saveButton()->isEnabled());
    }

    // The back office stores the tier but its answer is lost (a gateway's 504): the list is read
    // again and shows it, and a second press goes under the same key, so one tier is stored.
    void lostAnswerThenSecondPressStoresOneTier()
    {
        // Tiers already created, by key, as a back office keeps them to recognise repeats. Shared
        // pointers keep this and the flag alive for as long as the server holds the handler.
        auto stored = std::make_shared<QHash<QString, QJsonObject>>();
        auto loseAnswer = std::make_shared<bool>(true);
        f.server->on("POST", "/api/hr/commissions/tiers", [this, stored, loseAnswer](const RecordedRequest& request) {
            const QString key = request.header("Idempotency-Key");
            // A known key creates nothing. A request without a key creates a tier each time, so a
            // form that sent none would end with two.
            if (key.isEmpty() || !stored->contains(key)) {
                QJsonObject created = request.jsonObject();
                created.insert("id", nextId++);
                tiers.append(created);
                if (!key.isEmpty())
                    stored->insert(key, created);
            }
            // Decided after the tier is stored, so the first press does create Gold and just its
            // answer is lost.
            if (*loseAnswer)
                return StandInAnswer::error(504, "Gateway Timeout");
            return StandInAnswer{201, stored->value(key)};
        });
        auto* screen = open();
        AddEditTierDialog* dialog = openAdd(screen);
        fill(dialog, "Gold", "5", "1000000");
        dialog->saveButton()->click();
        // Both conditions matter: the card proves that the list was read again after the failure,
        // and the enabled button that a second press will be taken.
        QVERIFY(settle([&] { return screen->tierCards().size() == 1 && dialog->saveButton()->isEnabled(); }));
        QVERIFY(dialog->isVisible());
        *loseAnswer = false;
        dialog->saveButton()->click();
        QVERIFY(settle([] { return !modalDialog(); }));
        // Three reads: on opening, after the lost answer, and after the save that went through.
        // Waiting for the third makes sure the card count below is taken from the latest list.
        QVERIFY(settle([&] {
            return f.server->requestsTo("GET", "/api/hr/commissions/tiers").size() == 3
                && screen->view() == CommissionSettingsScreen::View::List;
        }));
        QCOMPARE(tiers.size(), 1);
        QCOMPARE(screen->tierCards().size(), 1);
        // Two requests and one stored tier: the repeat did reach the server and was recognised
        // there by its key.
        QCOMPARE(posts().size(), 2);
        QVERIFY(!posts().at(0).header("Idempotency-Key").isEmpty());
        QCOMPARE(posts().at(1).header("Idempotency-Key"), posts().at(0).header("Idempotency-Key"));
    }

    void failedLoadShowsTheError()
    {
        // The status is 200, but the body is an object where a bare array of tiers is expected. It
        // has to end in the error view and not pass for an empty list.
        f.server->on("GET", "/api/hr/commissions/tiers", StandInAnswer{200, QJsonObject{{"tiers", QJsonArray{}}}});
        auto* screen = open();
        QCOMPARE(screen->view(), CommissionSettingsScreen::View::Error);
        QVERIFY(screen->errorText().startsWith("Error: Failed to fetch commission tiers: "));
        // A failed read does not take the add button away.
        QVERIFY(screen->addButton()->isVisible());
        // The guide opens from the header.
        screen->findChild<QToolButton*>("guideButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        QCOMPARE(modalDialog()->findChild<QLabel*>("sectionTitle")->text(), QStringLiteral("BAGAIMANA CARA KERJANYA"));
        QCOMPARE(modalDialog()->findChildren<QWidget*>("guideStep").size(), 3);
        modalDialog()->findChild<QPushButton*>("gotItButton")->click();
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
    }
};

// Supplies main() and the application object for the widgets. The generated code is included below
// because the Q_OBJECT class is declared in this .cpp file and not in a header.
QTEST_MAIN(TestCommissionSettingsScreen)
#include "tst_commission_settings_screen.moc"
