#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include "features/auth/models/store.h"
#include "features/payment/presentation/payment_method_list_screen.h"
#include "features/payment/presentation/payment_onboarding_screen.h"
#include "features/payment/gateway_test_fixture.h"
#include "support/till_sizes.h"

namespace {

// One record in the shape the list route answers with; store_id 1 is the id of the fixture's
// store.
QJsonObject method(int id, const QString& name, const QString& type, bool enabled = true)
{
    return QJsonObject{{"id", id}, {"store_id", 1}, {"name", name}, {"type", type}, {"is_enabled", enabled}};
}

// The cards on screen (a new card shows once the event loop has run).
QList<QWidget*> cards(QWidget* screen)
{
    QCoreApplication::processEvents();
    // A rebuild hides the old cards for deletion; a card it made is shown by a posted event of its
    // layout and reads hidden until then (the list may be rebuilt while the events above run).
    QList<QWidget*> out;
    // Qt marks a new child widget hidden without the explicit flag, while hide() sets both. Only
    // the two together mean an old card, so a new one not yet shown still counts.
    for (QWidget* w : screen->findChildren<QWidget*>("methodCard"))
        if (!(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            out.append(w);
    return out;
}

} // namespace

class TestPaymentMethodListScreen : public QObject {
    Q_OBJECT

    GatewayTestFixture f;
    // The server's side of the list. The routes read it when a request arrives, so a change here
    // reaches the screen only with its next load.
    QJsonArray methods;
    // init() does not set this back, so ids differ with the tests run before; the checks use names
    // and counts, not these ids.
    int nextId = 10;

    // Waits only for the end of loading. List, Empty, Error and NotAllowed all end the wait, so
    // the caller checks which one it got.
    PaymentMethodListScreen* open()
    {
        auto* screen = f.open<PaymentMethodListScreen>();
        settle([&] { return screen->view() != PaymentMethodListScreen::View::Loading; });
        return screen;
    }

private Q_SLOTS:
    void initTestCase() { applyAppTheme(); }
    void init()
    {
        // The fixture makes a new server for each test, so the routes can only be added after this
        // call.
        f.setUp();
        methods = {};
        f.server->on("GET", "/api/payment-methods", [this](const RecordedRequest&) { return StandInAnswer{200, methods}; });
        f.server->on("POST", "/api/payment-methods", [this](const RecordedRequest& request) {
            const QJsonObject body = request.jsonObject();
            if (body.value("name").toString().isEmpty())
                return StandInAnswer::error(400, "Nama metode wajib diisi");
            // is_enabled is not read from the body: a new record is switched on whatever the
            // editor showed.
            const QJsonObject created = method(nextId++, body.value("name").toString(), body.value("type").toString());
            methods.append(created);
            return StandInAnswer{201, created};
        });
        f.server->on("DELETE", "/api/payment-methods/{id}", [this](const RecordedRequest& request) {
            // The id in the path is text, so the number is compared as text. The loop ends at the
            // removal, before the shifted indexes matter, and an unknown id falls through to the
            // 409.
            for (qsizetype i = 0; i < methods.size(); ++i)
                if (QString::number(methods[i].toObject().value("id").toInt()) == request.param("id")) {
                    methods.removeAt(i);
                    return StandInAnswer{200, QJsonObject{}};
                }
            return StandInAnswer::error(409, "Metode sedang dipakai");
        });
    }
    void cleanup() { f.tearDown(); }

    // A method that does not read is named over the list; the others are listed. The line goes
    // once a load reads every method.
    void unreadableMethodIsNamedOverTheList()
    {
        QJsonObject broken = method(2, "Kartu", "card");
        // Text where a boolean belongs makes this one record unreadable; its id and name stay
        // readable for the message.
        broken.insert("is_enabled", "ya");
        methods = {method(1, "Tunai", "cash"), broken};
        auto* screen = open();
        QCOMPARE(screen->view(), PaymentMethodListScreen::View::List);
        QCOMPARE(cards(screen).size(), 1);
        auto* line = screen->findChild<QLabel*>("unreadableMethods");
        QVERIFY(line && line->isVisible());
        // Items are counted from 0 in the message: the broken record is second in the array, so it
        // is item 1, though its id is 2.
        QVERIFY2(line->text().startsWith(QStringLiteral("1 metode pembayaran tidak dapat dibaca dan tidak ditampilkan: item 1 (id 2, Kartu)")),
                 qPrintable(line->text()));
        QCOMPARE(line->accessibleName(), line->text());

        methods = {method(1, "Tunai", "cash"), method(2, "Kartu", "card")};
        screen->_loadMethods(true);
        QVERIFY(settle([&] { return cards(screen).size() == 2; }));
        // The pointer from before the reload is used again, so the screen has to keep this label
        // and hide it, not make a new one.
        QVERIFY(line->isHidden());
    }

    // The first save is refused for its empty name, the second one is stored, and the reload that
    // follows turns the view from Empty to List.
    void addingFromTheEmptyStatePostsAndReloads()
    {
        auto* screen = open();
        QCOMPARE(screen->view(), PaymentMethodListScreen::View::Empty);
        QCOMPARE(screen->emptyTitle(), QStringLiteral("Metode pembayaran tidak ditemukan"));
        auto* add = screen->findChild<QPushButton*>("emptyAddButton");
        QVERIFY(add->isVisible());
        add->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        auto* dialog = qobject_cast<PaymentMethodDialog*>(modalDialog());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Metode Pembayaran Baru"));
        QCOMPARE(dialog->selectedType(), QStringLiteral("cash"));
        QVERIFY(dialog->enabledSwitch()->isChecked());
        // A refused save stays open with the server's words, ready to try again.
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return !dialog->errorText().isEmpty(); }));
        QCOMPARE(dialog->errorText(), QStringLiteral("Nama metode wajib diisi"));
        QVERIFY(dialog->isVisible());
        QTest::keyClicks(dialog->nameField(), "QRIS Toko");
        dialog->typeTile("digital")->click();
        dialog->enabledSwitch()->setChecked(false);
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return screen->view() == PaymentMethodListScreen::View::List; }));
        const auto posts = f.server->requestsTo("POST", "/api/payment-methods");
        // The refused save and the accepted one. No third post means that each press sent one
        // request.
        QCOMPARE(posts.size(), 2);
        // The switch is not sent: a new method takes the server's state.
        QCOMPARE(posts.last().jsonObject(), (QJsonObject{{"name", "QRIS Toko"}, {"type", "digital"}}));
        QCOMPARE(cards(screen).size(), 1);
        QCOMPARE(cards(screen).first()->findChild<QLabel*>("methodType")->text(), QStringLiteral("DIGITAL"));
        saveScreenshot(f.host->window, "payment_methods_list");
    }

    // Two loads overlap. The first is held with an empty list and the second brings one card;
    // releasing the first must leave that card alone.
    void aLoadAnsweredLateNeverReplacesANewerOne()
    {
        auto* screen = open();
        QCOMPARE(screen->view(), PaymentMethodListScreen::View::Empty);
        // Starts at 0 because the route is replaced after open() has done its own load, so the
        // first refresh is number 1.
        int gets = 0;
        f.server->on("GET", "/api/payment-methods", [&](const RecordedRequest&) {
            // The first read is answered last, with the list as it stood when it was asked.
            return ++gets == 1 ? StandInAnswer::held(StandInAnswer{200, methods}) : StandInAnswer{200, methods};
        });
        auto* refresh = screen->window()->findChild<QToolButton*>("refreshButton");
        QVERIFY(refresh);
        refresh->click();
        // The first request must have reached the server before the record is added, or its held
        // answer would contain the new method and prove nothing.
        QVERIFY(settle([&] { return f.server->heldCount() == 1; }));
        methods.append(method(nextId++, "Kartu Debit", "card"));
        refresh->click();
        QVERIFY(settle([&] { return cards(screen).size() == 1; }));
        // Becomes null when the card is deleted, so a rebuild shows up even if the new cards look
        // the same.
        QPointer<QWidget> card = cards(screen).first();
        f.server->releaseHeld();
        // Handled, the late answer would rebuild the cards from its empty list; on loopback it
        // arrives within milliseconds, so two seconds of events would show it.
        QDeadlineTimer window(2000);
        // Ends early if the card is deleted; otherwise the full two seconds pass before the
        // checks.
        while (card && !window.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        QVERIFY(card);
        QCOMPARE(screen->view(), PaymentMethodListScreen::View::List);
        QCOMPARE(cards(screen).size(), 1);
    }

    // Both presses have to carry the same key. With a new key on the second press the route would
    // store a second record, and methods would hold 2 instead of 1.
    void aLostAnswerThenASecondPressMakesOneMethod()
    {
        // The back office stores the method, then its answer is lost; a repeat under a known key
        // gets the stored method back.
        QHash<QString, QJsonObject> byKey;
        bool loseAnswer = true;
        f.server->on("POST", "/api/payment-methods", [&](const RecordedRequest& request) {
            const QString key = request.header("Idempotency-Key");
            // A known key is answered before anything is stored, so a repeat adds nothing to
            // methods.
            if (!key.isEmpty() && byKey.contains(key))
                return StandInAnswer{201, byKey.value(key)};
            const QJsonObject body = request.jsonObject();
            const QJsonObject created = method(nextId++, body.value("name").toString(), body.value("type").toString());
            methods.append(created);
            // A request without a key is stored but not remembered, so sending it twice would make
            // two records.
            if (!key.isEmpty())
                byKey.insert(key, created);
            // True once, then false: the first post is stored and answered with 504, and later
            // ones get their real answer.
            if (std::exchange(loseAnswer, false))
                return StandInAnswer::error(504, "Gateway Timeout");
            return StandInAnswer{201, created};
        });
        auto* screen = open();
        screen->findChild<QPushButton*>("emptyAddButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        auto* dialog = qobject_cast<PaymentMethodDialog*>(modalDialog());
        QVERIFY(dialog);
        QTest::keyClicks(dialog->nameField(), "QRIS Toko");
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return !dialog->errorText().isEmpty(); }));
        QVERIFY(dialog->isVisible());
        // Perhaps made: the list is read again behind the open editor.
        QVERIFY(settle([&] { return cards(screen).size() == 1; }));
        dialog->saveButton()->click();
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
        // One read from open(), one after the lost answer and one after the successful save. More
        // are allowed, fewer mean that a reload was left out.
        QVERIFY(settle([&] { return f.server->requestsTo("GET", "/api/payment-methods").size() >= 3; }));
        QVERIFY(settle([&] { return screen->view() == PaymentMethodListScreen::View::List; }));
        const auto posts = f.server->requestsTo("POST", "/api/payment-methods");
        QCOMPARE(posts.size(), 2);
        QVERIFY(!posts.first().header("Idempotency-Key").isEmpty());
        QCOMPARE(posts.last().header("Idempotency-Key"), posts.first().header("Idempotency-Key"));
        QCOMPARE(methods.size(), 1);
        QVERIFY(settle([&] { return cards(screen).size() == 1; }));
    }

    void longNamesFitTheTill_data() { addTillSizeRows(); }
    // A long name is cut with "…" when it does not fit (whole in the tooltip and the accessible
    // name); the list never scrolls sideways and each card's buttons stay in view.
    void longNamesFitTheTill()
    {
        // Each row gives one window size, so the whole test runs again for each size.
        QFETCH(QSize, size);
        // The first name has spaces where a line could break; the second is a single long word
        // with no such place.
        const QStringList names{QStringLiteral("Transfer Bank Mandiri Rekening Giro Cabang Pusat Untuk Pembayaran Supplier"),
                                QStringLiteral("QRISDOMPETDIGITALSEMUAPENYEDIAGOPAYOVODANALINKAJASHOPEEPAY")};
        methods = {method(1, names.at(0), "card"), method(2, names.at(1), "digital")};
        // Ids 3 to 25 add 23 short names to the two long ones, which gives the 25 cards counted
        // below.
        for (int id = 3; id <= 25; ++id)
            methods.append(method(id, QStringLiteral("Metode %1").arg(id), "cash"));
        // Replaced before open(), which pushes the screen into whatever host is set. The new
        // window is built before the old one is destroyed.
        f.host = std::make_unique<SettingsTestHost>(size);
        auto* screen = open();
        QCOMPARE(cards(screen).size(), 25);
        saveScreenshot(f.host->window, QStringLiteral("payment_methods_long_%1x%2").arg(size.width()).arg(size.height()));
        auto* scroll = screen->findChild<QScrollArea*>("listView");
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QWidget* viewport = scroll->viewport();
        for (int i = 0; i < 2; ++i) {
            QWidget* card = cards(screen).at(i);
            auto* name = card->findChild<QLabel*>("methodName");
            // Measures the text as shown, with any "…" included, against the room inside the
            // label.
            QVERIFY2(name->fontMetrics().horizontalAdvance(name->text()) <= name->contentsRect().width(),
                     qPrintable(name->text()));
            // At a size where the whole name fits, neither the "…" nor the tooltip is required.
            // The accessible name is checked in both cases.
            if (name->text() != names.at(i)) {
                QVERIFY2(name->text().endsWith(QChar(0x2026)), qPrintable(name->text()));
                QCOMPARE(name->toolTip(), names.at(i));
            }
            QCOMPARE(name->accessibleName(), names.at(i));
            for (const char* button : {"editButton", "deleteButton"}) {
                auto* b = card->findChild<QToolButton*>(button);
                // The button's rectangle in the viewport's coordinates. The whole of it must lie
                // inside, so a button cut at the edge fails too.
                const QRect shown(b->mapTo(viewport, QPoint(0, 0)), b->size());
                QVERIFY2(viewport->rect().contains(shown), button);
            }
        }
        QVERIFY(screen->findChild<QPushButton*>("addMethodButton")->isVisible());
    }

    void filterShowsItsOwnEmptyTitle()
    {
        // One cash, one unknown type and one switched-off card, but nothing digital: the digital
        // filter finds none and the card filter finds one.
        methods = {method(1, "Tunai", "cash"), method(2, "Saldo Member", "deposit"), method(3, "EDC BCA", "card", false)};
        auto* screen = open();
        QCOMPARE(cards(screen).size(), 3);
        // An unknown type is listed under All only, its type in capitals.
        QCOMPARE(cards(screen).at(1)->findChild<QLabel*>("methodType")->text(), QStringLiteral("DEPOSIT"));
        QCOMPARE(cards(screen).at(2)->findChild<QLabel*>("methodBadge")->text(), QStringLiteral("TIDAK AKTIF"));
        screen->findChild<QPushButton*>("filter_digital")->click();
        // Read straight after the click without settle(), so the filter has to work on the methods
        // already loaded.
        QCOMPARE(screen->view(), PaymentMethodListScreen::View::Empty);
        QCOMPARE(screen->emptyTitle(), QStringLiteral("DIGITAL tidak ditemukan"));
        // The add button belongs to a list that is empty as a whole, not to one emptied by a
        // filter.
        QVERIFY(!screen->findChild<QPushButton*>("emptyAddButton")->isVisible());
        screen->findChild<QPushButton*>("filter_card")->click();
        QCOMPARE(cards(screen).size(), 1);
        // The filter holds across a reload.
        screen->_loadMethods(true);
        // One read from open() and one from this reload; a filter click that asked the server
        // would make it more than 2.
        QVERIFY(settle([&] { return f.server->requestsTo("GET", "/api/payment-methods").size() == 2; }));
        QCOMPARE(screen->filter(), QStringLiteral("card"));
        QCOMPARE(screen->shownMethods().size(), 1);
    }

    // Switched off and renamed, then opened again within the second the list takes to come back:
    // the second edit starts from the save, so its save does not put the old name and switch back.
    // A deleted card goes at once too.
    void secondEditBeforeTheReloadStartsFromTheSave()
    {
        methods = {method(1, "Tunai", "cash"), method(2, "GoPay", "digital")};
        // The reload after the save is slow; the save's own read of the method is not.
        auto holdReload = std::make_shared<bool>(false);
        // The list with the old name and switch, kept to serve as the outdated answer to the
        // reload.
        const QJsonArray before = methods;
        f.server->on("PUT", "/api/payment-methods/{id}", [this, holdReload](const RecordedRequest& request) {
            // The body has only name, type and is_enabled, so the id and store are added to make a
            // full record before it replaces the old one.
            QJsonObject saved = request.jsonObject();
            saved.insert("id", request.param("id").toInt());
            saved.insert("store_id", 1);
            for (qsizetype i = 0; i < methods.size(); ++i)
                if (methods[i].toObject().value("id").toInt() == saved.value("id").toInt())
                    methods[i] = saved;
            *holdReload = true;
            return StandInAnswer{200, saved};
        });
        auto* screen = open();
        // Set after open(), so the first load is answered at once. After a save, the next read is
        // held.
        f.server->on("GET", "/api/payment-methods", [this, holdReload, before](const RecordedRequest&) {
            if (!*holdReload)
                return StandInAnswer{200, methods};
            *holdReload = false;
            // The flag was cleared first, so each save holds back one read and the reads after it
            // are answered normally.
            return StandInAnswer::held(StandInAnswer{200, before});
        });
        cards(screen).at(0)->findChild<QToolButton*>("editButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        auto* dialog = qobject_cast<PaymentMethodDialog*>(modalDialog());
        QVERIFY(dialog);
        dialog->nameField()->setText("Tunai Laci Kasir Dua");
        dialog->enabledSwitch()->setChecked(false);
        dialog->saveButton()->click();
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
        // The load in open(), the save's own read before the PUT, and the reload now held. From
        // here the screen has no fresh list from the server.
        QVERIFY(settle([&] { return f.server->requestsTo("GET", "/api/payment-methods").size() == 3; }));

        cards(screen).at(0)->findChild<QToolButton*>("editButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        dialog = qobject_cast<PaymentMethodDialog*>(modalDialog());
        QVERIFY(dialog);
        // The reload is still unanswered, so the new name can only come from what the screen kept
        // of the save.
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("Tunai Laci Kasir Dua"));
        QVERIFY(!dialog->enabledSwitch()->isChecked());
        dialog->saveButton()->click();
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
        const auto puts = f.server->requestsTo("PUT", "/api/payment-methods/{id}");
        QCOMPARE(puts.size(), 2);
        // Had the editor started from the old record, this second body would say "Tunai" with
        // is_enabled true and undo the first save.
        QCOMPARE(puts.last().jsonObject(),
                 (QJsonObject{{"name", "Tunai Laci Kasir Dua"}, {"type", "cash"}, {"is_enabled", false}}));

        cards(screen).at(1)->findChild<QToolButton*>("deleteButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        modalDialog()->findChild<QPushButton*>("confirmButton")->click();
        QVERIFY(settle([&] { return f.server->requestsTo("DELETE", "/api/payment-methods/{id}").size() == 1; }));
        QVERIFY(settle([&] { return cards(screen).size() == 1; }));
        QCOMPARE(cards(screen).first()->accessibleName(), QStringLiteral("Tunai Laci Kasir Dua"));
        // The held answers still carry the old list, so they are let go only after the last check.
        f.server->releaseHeld();
    }

    // Head office changes the method while the dialog is open; the user changes another field, the
    // same field, or head office cannot be read at save time.
    void editGoesOverHeadOfficesMethod_data()
    {
        QTest::addColumn<QJsonObject>("theirs");     // the method at head office once the dialog is open
        QTest::addColumn<int>("readStatus");         // the answer to the save's read (200: the list)
        QTest::addColumn<int>("answer");             // to the clash question: 1 save mine, 0 cancel, -1 none asked
        QTest::addColumn<QJsonObject>("sent");       // the PUT's body; empty: none sent
        // The editor opens on "QRIS", switched on. Each of these differs from that in one field:
        // off in the switch, renamed in the name.
        const QJsonObject off = method(1, "QRIS", "digital", false);
        const QJsonObject renamed = method(1, "QRIS Mandiri", "digital", true);
        // Opened as QRIS and on; head office switched it off, the user typed QRIS BCA. Each field
        // changed on one side only, so the PUT has QRIS BCA and false, and no question is asked.
        QTest::newRow("switched off there, renamed here: both kept")
            << off << 200 << -1 << QJsonObject{{"name", "QRIS BCA"}, {"type", "digital"}, {"is_enabled", false}};
        // Both sides changed the name, so the user is asked. Answering 1 sends QRIS BCA; the
        // switch was changed by neither and stays true.
        QTest::newRow("renamed on both sides, mine kept when asked")
            << renamed << 200 << 1 << QJsonObject{{"name", "QRIS BCA"}, {"type", "digital"}, {"is_enabled", true}};
        QTest::newRow("renamed on both sides, cancelled") << renamed << 200 << 0 << QJsonObject{};
        // Without head office's record there is nothing to compare with, so the save has to stop
        // before the PUT.
        QTest::newRow("read fails with 500: nothing sent") << off << 500 << -1 << QJsonObject{};
        QTest::newRow("read fails with 503: nothing sent") << off << 503 << -1 << QJsonObject{};
    }
    // Three versions meet in the save: the record the editor opened with, head office's present
    // one, and the user's fields.
    void editGoesOverHeadOfficesMethod()
    {
        QFETCH(QJsonObject, theirs);
        QFETCH(int, readStatus);
        QFETCH(int, answer);
        QFETCH(QJsonObject, sent);
        methods = {method(1, "QRIS", "digital", true)};
        f.server->on("PUT", "/api/payment-methods/{id}", [](const RecordedRequest& request) {
            QJsonObject saved = request.jsonObject();
            saved.insert("id", 1);
            saved.insert("store_id", 1);
            return StandInAnswer{200, saved};
        });
        auto* screen = open();
        cards(screen).at(0)->findChild<QToolButton*>("editButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        auto* dialog = qobject_cast<PaymentMethodDialog*>(modalDialog());
        QVERIFY(dialog);
        // Changed only now, when the editor already holds the old record; the save's own read is
        // the first to see it.
        methods = {theirs};
        // Replaced after the first load, so the failure hits only the read made by the save.
        if (readStatus != 200)
            f.server->on("GET", "/api/payment-methods", StandInAnswer::error(readStatus, "Server sibuk"));
        dialog->nameField()->setText("QRIS BCA");
        dialog->saveButton()->click();
        if (answer >= 0) {
            // The question is a second modal dialog over the editor, so waiting for just any modal
            // dialog would find the editor itself.
            QVERIFY(settle([&] { return modalDialog() && modalDialog() != dialog; }));
            QVERIFY(modalDialog()->findChild<QLabel*>("confirmMessage")->text().contains("QRIS Mandiri"));
            modalDialog()->findChild<QPushButton*>(answer ? "confirmButton" : "cancelButton")->click();
        }
        // For a cancelled question or a failed read, the editor stays open with a reason and no
        // PUT goes out.
        if (sent.isEmpty()) {
            QVERIFY(settle([&] { return !dialog->errorText().isEmpty(); }));
            QVERIFY(dialog->isVisible());
            if (readStatus != 200)
                QVERIFY2(dialog->errorText().contains("Server sibuk"), qPrintable(dialog->errorText()));
            QVERIFY(f.server->requestsTo("PUT", "/api/payment-methods/{id}").isEmpty());
            // Closes the editor here, as no save will, so that it is not left open when cleanup()
            // takes the window down.
            dialog->reject();
            return;
        }
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
        const auto puts = f.server->requestsTo("PUT", "/api/payment-methods/{id}");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().jsonObject(), sent);
    }

    void deleteAsksFirstAndShowsARefusal()
    {
        methods = {method(1, "Tunai", "cash"), method(2, "GoPay", "digital")};
        auto* screen = open();
        // Cancelled: nothing is sent.
        cards(screen).at(1)->findChild<QToolButton*>("deleteButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        QVERIFY(modalDialog()->findChild<QLabel*>("confirmMessage")->text().contains("GoPay"));
        modalDialog()->findChild<QPushButton*>("cancelButton")->click();
        QVERIFY(settle([] { return modalDialog() == nullptr; }));
        QVERIFY(f.server->requestsTo("DELETE", "/api/payment-methods/{id}").isEmpty());
        // Confirmed: DELETE, then the list without it.
        cards(screen).at(1)->findChild<QToolButton*>("deleteButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        modalDialog()->findChild<QPushButton*>("confirmButton")->click();
        // methods() may hold nothing before a load has succeeded, so it is tested before its size
        // is read.
        QVERIFY(settle([&] { return screen->methods() && screen->methods()->size() == 1; }));
        // The second card is GoPay with id 2; the path shows that its own id was sent, not its
        // place in the list.
        QCOMPARE(f.server->requestsTo("DELETE", "/api/payment-methods/{id}").first().path, QStringLiteral("/api/payment-methods/2"));
        // Refused by the server: its words are shown, with a retry.
        methods.append(method(99, "Ghost", "card"));
        screen->_loadMethods(true);
        QVERIFY(settle([&] { return screen->methods()->size() == 2; }));
        // The route from init() would find id 99 and delete it, so a fixed refusal takes its
        // place.
        f.server->on("DELETE", "/api/payment-methods/{id}", StandInAnswer::error(409, "Metode sedang dipakai"));
        cards(screen).at(1)->findChild<QToolButton*>("deleteButton")->click();
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        modalDialog()->findChild<QPushButton*>("confirmButton")->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Metode sedang dipakai"); }));
        // The snack bar's action button is the retry.
        QVERIFY(f.host->messenger->currentSnackBar()->actionButton());
    }

    void failedLoadShowsTheErrorWithARetry()
    {
        f.server->on("GET", "/api/payment-methods", StandInAnswer::error(500, "Database sedang pemeliharaan"));
        auto* screen = open();
        QCOMPARE(screen->view(), PaymentMethodListScreen::View::Error);
        QVERIFY(f.snack().startsWith(QStringLiteral("Kesalahan: Database sedang pemeliharaan")));
        methods = {method(1, "Tunai", "cash")};
        // The fixed error would answer the retry as well, so the normal route is put back before
        // the press.
        f.server->on("GET", "/api/payment-methods", [this](const RecordedRequest&) { return StandInAnswer{200, methods}; });
        screen->findChild<QPushButton*>("retryButton")->click();
        QVERIFY(settle([&] { return screen->view() == PaymentMethodListScreen::View::List; }));
    }

    // In the "live" row is_xendit_active is absent and counts as on. "switched off" differs from
    // it only by false there: the status text stays "Aktif", while tone and title change.
    void bannerFaces_data()
    {
        QTest::addColumn<QJsonObject>("gateway");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");
        QTest::newRow("none") << QJsonObject{} << int(GatewayBannerFace::Tone::Inactive) << "Aktifkan Pembayaran Online" << "";
        QTest::newRow("live") << QJsonObject{{"xendit_account_id", "a"}, {"xendit_account_status", "LIVE"}}
                              << int(GatewayBannerFace::Tone::Live) << "Pembayaran Digital Aktif" << "Aktif";
        QTest::newRow("waiting") << QJsonObject{{"xendit_account_id", "a"}, {"xendit_account_status", "REGISTERED"}}
                                 << int(GatewayBannerFace::Tone::Pending) << "Menunggu Verifikasi" << "Menunggu verifikasi";
        QTest::newRow("switched off")
            << QJsonObject{{"xendit_account_id", "a"}, {"xendit_account_status", "LIVE"}, {"is_xendit_active", false}}
            << int(GatewayBannerFace::Tone::Pending) << "Pembayaran Online Nonaktif" << "Aktif";
    }
    void bannerFaces()
    {
        QFETCH(QJsonObject, gateway);
        QFETCH(int, tone);
        QFETCH(QString, title);
        QFETCH(QString, status);
        // A store with only id and name; the row's gateway fields go on top, so the "none" row
        // tests a store without any of them.
        QJsonObject json{{"id", 1}, {"name", "S"}};
        for (auto it = gateway.begin(); it != gateway.end(); ++it)
            json.insert(it.key(), it.value());
        const GatewayBannerFace face = gatewayBannerFace(auth::Store::fromJson(json).value());
        QCOMPARE(int(face.tone), tone);
        QCOMPARE(face.title, title);
        // A face without a status and one with an empty status compare the same here.
        QCOMPARE(face.status.value_or(QString()), status);
    }

    // The gateway screen, with payouts and the payout account, is the owner's only.
    void onlyTheOwnerReachesTheGatewayScreen()
    {
        // Set before open(), which signs the user in from this field.
        f.role = QStringLiteral("manager");
        auto* screen = open();
        QCOMPARE(screen->view(), PaymentMethodListScreen::View::Empty);
        QTest::mouseClick(screen->banner(), Qt::LeftButton);
        // Called directly as well as through the banner, so the role has to be checked in the
        // method too, not just in the click.
        screen->openGatewayScreen();
        QCoreApplication::processEvents();
        QCOMPARE(f.host->nav->top(), screen);
        f.role = QStringLiteral("owner");
        // Signs in again while the screen stays open: the same screen must go by the present user
        // at the click, not by the one it was opened with.
        f.signIn();
        QTest::mouseClick(screen->banner(), Qt::LeftButton);
        QVERIFY(settle([&] { return qobject_cast<PaymentOnboardingScreen*>(f.host->nav->top()) != nullptr; }));
    }

    // A cashier gets the NotAllowed view without a single read of the list, so the role is checked
    // before loading.
    void otherRolesAreTurnedAway()
    {
        // setUp() leaves role as it is, so a test placed after this one has to set the role it
        // needs.
        f.role = QStringLiteral("cashier");
        auto* screen = open();
        QCOMPARE(screen->view(), PaymentMethodListScreen::View::NotAllowed);
        QVERIFY(f.server->requestsTo("GET", "/api/payment-methods").isEmpty());
    }
};

// Qt Test calls init() and cleanup() around each data row, so every row starts with a new server,
// container and window.
QTEST_MAIN(TestPaymentMethodListScreen)
#include "tst_payment_method_list_screen.moc"
