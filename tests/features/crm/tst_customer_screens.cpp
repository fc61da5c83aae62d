// The customer screens against the stand-in back office: the cashier's picker and the cart's
// membership discount, the list with its pages and export, the detail screen's top-up and
// points, the membership levels screen and the customer import.

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPaintEngine>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <tuple>

#include "support/taken_answers.h"
#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "core/workbook/workbook_writer.h"
#include "features/auth/models/store.h"
#include "features/cart/data/cart_fees.h"
#include "features/crm/presentation/customer_detail_screen.h"
#include "features/crm/presentation/customer_list_model.h"
#include "features/crm/presentation/customer_list_screen.h"
#include "features/crm/presentation/customer_selection_sheet.h"
#include "features/crm/presentation/import_customers_dialog.h"
#include "features/crm/presentation/membership_level_screen.h"
#include "features/crm/providers/customer_providers.h"
#include "support/amount_inputs.h"
#include "support/file_pickers.h"
#include "support/python_workbook.h"
#include "support/screen_window.h"
#include "support/sync_test_fixture.h"
#include "support/till_sizes.h"

namespace {

// The signed-in owner of a retail store. The membership switch is what the detail screen goes by
// when it shows or leaves out the points card and tab.
User crmUser(bool membership)
{
    auth::StoreFields s;
    s.id = 1;
    s.name = QStringLiteral("Toko Maju");
    s.systemType = QStringLiteral("retail");
    s.isMembershipEnabled = membership;
    UserFields f;
    f.id = 5;
    f.username = QStringLiteral("owner");
    f.role = QStringLiteral("owner");
    f.storeId = 1;
    f.store = auth::Store(s);
    return User(f);
}

// Shared by the tests, which copy it before changing a field. It has no is_default, so it also
// stands for a level that relies on that default. Ten percent of a 200000 cart gives the 20000
// discount checked below.
const QJsonObject kGold{{"id", 2}, {"name", "Gold"}, {"min_points", 500}, {"discount_percent", 10}, {"hex_color", "#FFC107"}};

QString labelText(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// A paint device that notes each text drawn on it with the span it takes, so a test can see
// where a delegate put its texts.
class TextSpans : public QPaintDevice {
public:
    // Both edges are in the device's coordinates, so spans drawn under different painter
    // translations can be compared.
    struct Span {
        QString text;
        qreal left = 0;
        qreal right = 0;
    };
    // Nothing is painted on the image. It is there to answer metric() with a believable size,
    // depth and resolution.
    explicit TextSpans(QSize size) : m_image(size, QImage::Format_ARGB32) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const QList<Span>& spans() const { return m_engine.spans; }
    // The first match in drawing order, or nothing, so a text that was not drawn can be told from
    // one drawn at 0.
    std::optional<Span> find(const std::function<bool(const QString&)>& match) const
    {
        for (const Span& s : spans())
            if (match(s.text))
                return s;
        return std::nullopt;
    }

protected:
    // QPainter and the font code ask the device for its size and resolution. Passing the image's
    // own figures on makes text widths come out as they would on an ordinary image.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_image.width();
        case PdmHeight: return m_image.height();
        case PdmWidthMM: return m_image.widthMM();
        case PdmHeightMM: return m_image.heightMM();
        case PdmNumColors: return m_image.colorCount();
        case PdmDepth: return m_image.depth();
        case PdmDpiX: return m_image.logicalDpiX();
        case PdmDpiY: return m_image.logicalDpiY();
        case PdmPhysicalDpiX: return m_image.physicalDpiX();
        case PdmPhysicalDpiY: return m_image.physicalDpiY();
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 1;
        }
    }

private:
    // An engine that accepts painting but keeps just the texts. QPainter hands it the state
    // changes and primitives in drawing order, so the transform noted last is the one in force
    // when a text arrives.
    struct Engine : QPaintEngine {
        QList<Span> spans;
        QTransform transform;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            // The state is valid for this call alone, and the transform in it is meaningful when
            // its dirty flag is set, so a copy is kept for the texts that follow.
            if (state.state() & DirtyTransform)
                transform = state.transform();
        }
        // Icons, backgrounds and outlines are dropped; what matters here is where texts end and
        // begin.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            const QPointF at = transform.map(p);
            // The start point is mapped but the width is added as it is, which holds while the
            // painter is moved and not scaled.
            spans.append(Span{item.text(), at.x(), at.x() + item.width()});
        }
        // Inside a QPaintEngine this name is the engine's enumerator for custom types, not the
        // signed-in user's class.
        Type type() const override { return User; }
    };
    QImage m_image;
    // Mutable because paintEngine() is const in QPaintDevice yet must return a pointer the painter
    // can write through.
    mutable Engine m_engine;
};

} // namespace

class TestCustomerScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;
    std::unique_ptr<QWidget> window;
    // This and the messenger are filled in by openScreenWindow() in init() and are good until
    // cleanup() closes the window.
    Navigator* nav = nullptr;
    ScaffoldMessenger* messenger = nullptr;
    // One directory for the whole run, not one per test. Files from earlier tests stay in it, so
    // tests that write workbooks use their own file names.
    QTemporaryDir docs;
    QList<QJsonObject> customers;  // what the stand-in's /customers serves
    int failPageOnce = 0;          // a page that fails the first time it is asked for
    // The file the picker answers with. Tests set it after init() has already built the picker,
    // just before they call _pickFile().
    QString nextPick;
    // Paths handed to the file opener, so no outside program starts and a test can check what
    // would have been opened.
    QStringList opened;

    // The standard answer for GET /customers, registered by init(). It filters by name first and
    // pages the result afterwards, so page 2 of a search is the second part of the matches. A test
    // may register another handler in its place.
    void serveCustomers()
    {
        f->server->on("GET", "/api/customers", [this](const RecordedRequest& r) {
            const int page = r.queryValue("page").toInt();
            const int limit = r.queryValue("limit").toInt();
            if (page == failPageOnce) {
                // Cleared before the error goes out, so the retry of the same page succeeds.
                failPageOnce = 0;
                return StandInAnswer::error(502, QStringLiteral("Gateway sibuk"));
            }
            const QString search = r.queryValue("search");
            QJsonArray found;
            for (const QJsonObject& c : std::as_const(customers))
                if (search.isEmpty() || c.value("name").toString().contains(search, Qt::CaseInsensitive))
                    found.append(c);
            QJsonArray rows;
            // Page 2 with a limit of 20 starts at index 20. A page past the end gives an empty
            // array and not an error.
            for (qsizetype i = qsizetype(page - 1) * limit; i < found.size() && rows.size() < limit; ++i)
                rows.append(found.at(i));
            return StandInAnswer{200, QJsonObject{{"data", rows}}};
        });
    }
    // A full record as the back office sends it. The points are 12.5 on purpose: the screens show
    // whole points, so the rounding to 13 is visible. A null phone or level is passed as
    // QJsonValue().
    static QJsonObject customer(int id, const QString& name, double balance = 0, const QJsonValue& phone = "0812",
                                const QJsonValue& level = QJsonValue())
    {
        return QJsonObject{{"id", id},        {"name", name},         {"phone", phone},
                           {"balance", balance}, {"membership_points", 12.5}, {"membership_level", level},
                           {"email", QJsonValue()}, {"address", "Jl. Asia Afrika"}, {"membership_status", "active"},
                           {"created_at", "2026-01-05T03:00:00Z"}};
    }
    // Names and ids go together and balances climb by a thousand: addCustomers(29) gives ids 100
    // to 128 with 0 to 28000.
    void addCustomers(int count, int firstId = 100)
    {
        for (int i = 0; i < count; ++i)
            customers.append(customer(firstId + i, QStringLiteral("Pelanggan %1").arg(firstId + i), 1000 * i));
    }
    CustomerListNotifier& list() { return f->container->read(customerListProvider); }
    // In the order they arrived, and including requests by the export and the import, which the
    // tests tell apart by their limit.
    QList<RecordedRequest> gets() { return f->server->requestsTo("GET", "/api/customers"); }

    // Polls for a visible widget of that name. Visibility matters because a screen lower in the
    // navigator can hold widgets with the same names. The wait's own result is dropped, so a
    // timeout shows as a null return that callers have to check.
    template <class W>
    W* waitFor(const char* name)
    {
        W* found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (W* w : window->findChildren<W*>(QLatin1String(name)))
                if (w->isVisible())
                    found = w;
            return found != nullptr;
        });
        return found;
    }
    // Looks once, without waiting, and does not ask whether the widget is visible; null when there
    // is none.
    template <class W>
    W* child(QWidget* root, const char* name)
    {
        return root->findChild<W*>(QLatin1String(name));
    }
    // visualRect() is in viewport coordinates, so the click goes to the viewport. The row has to
    // be scrolled into view for it to hit.
    void clickRow(QAbstractItemView* view, int row)
    {
        const QRect r = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }
    void screenshot(const QString& name) { saveWindowShot(window.get(), name); }
    // False on a timeout. As reading the list starts its first load, this also serves to have page
    // 1 loaded before a screen is built.
    bool listSettled()
    {
        return QTest::qWaitFor([this] { return !list().state().isLoading() && !list().isLoadingMore(); });
    }

    // The level screen with no levels yet, and the dialog its "add the first" button opens.
    MembershipLevelDialog* openFirstLevelDialog(MembershipLevelScreen** opened = nullptr)
    {
        // The navigator takes the screen over. The button exists only while the levels are empty,
        // so a caller's GET handler must answer with an empty array at first.
        auto* screen = new MembershipLevelScreen(*f->container);
        nav->push(screen);
        if (opened)
            *opened = screen;
        auto* first = waitFor<QPushButton>("membershipLevelAddFirst");
        if (!first)
            return nullptr;
        // The spy is attached before the click because the signal comes during it; nothing waits
        // for it afterwards.
        QSignalSpy dialogs(screen, &MembershipLevelScreen::dialogOpened);
        first->click();
        return dialogs.isEmpty() ? nullptr : qobject_cast<MembershipLevelDialog*>(dialogs.last().first().value<QDialog*>());
    }

    // GET /customers answers from `customers`, matching the search on the name or the phone.
    void serveCustomersBySearch()
    {
        // Replaces the paging handler of init(). The phone has to match too, since after an
        // unclear answer the new customer is looked up by the data just sent. It ignores page and
        // limit, so it suits tests with a handful of customers.
        f->server->on("GET", "/api/customers", [this](const RecordedRequest& r) {
            const QString search = r.queryValue("search");
            QJsonArray rows;
            for (const QJsonObject& c : std::as_const(customers))
                if (c.value("name").toString().contains(search) || c.value("phone").toString().contains(search))
                    rows.append(c);
            return StandInAnswer{200, QJsonObject{{"data", rows}}};
        });
    }

    // With the picker sheet just shown: its add dialog, opened and filled in.
    bool openPickerAddFor(const QString& name, const QString& phone, QPointer<CustomerSelectionSheet>& sheet,
                          QPointer<AddCustomerDialog>& dialog)
    {
        // The sheet and the dialog are handed back as QPointers, because saving may delete them
        // while the caller is still asking about them. The list is allowed to settle first, so its
        // first load does not mix with what the add dialog sets off.
        sheet = waitFor<CustomerSelectionSheet>("CustomerSelectionSheet");
        if (!sheet || !listSettled())
            return false;
        QSignalSpy dialogs(sheet, &CustomerSelectionSheet::addDialogOpened);
        child<QToolButton>(sheet, "customerSheetAdd")->click();
        if (dialogs.isEmpty())
            return false;
        // The signal carries a plain QDialog, so the cast doubles as a check that the right dialog
        // opened.
        dialog = qobject_cast<AddCustomerDialog*>(dialogs.first().first().value<QDialog*>());
        if (!dialog)
            return false;
        QTest::keyClicks(dialog->nameField(), name);
        QTest::keyClicks(dialog->phoneField(), phone);
        return true;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(docs.isValid());
        // Exports and templates are written to the documents directory; without this they would
        // land in the user's own.
        setDocumentsDirectory(docs.path());
        f = std::make_unique<SyncFixture>();
        // The clock stands still because the export puts this number into its file name, which a
        // test compares in full.
        f->clock->setNow(QDateTime::fromMSecsSinceEpoch(1767225600000));
        const FileOpenPicker picker = pickerAnswering(nextPick);
        const FileOpener opener = openerNoting(opened);
        QVERIFY(f->start());
        // The fixture's container is rebuilt with the file pickers of this test.
        f->rebuildContainer({fileOpenPickerProvider.overrideWithValue(picker), fileOpenerProvider.overrideWithValue(opener)});
        // Token and user are set straight into the rebuilt container. They go in after the
        // rebuild, as values set on the earlier container would be gone with it.
        setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        setState(*f->container, currentUserProvider, std::optional<User>(crmUser(true)));
        // Qt Test uses one object for all test functions, so the members are put back by hand
        // between them.
        customers.clear();
        failPageOnce = 0;
        opened.clear();
        nextPick.clear();
        serveCustomers();

        // The window starts on an empty widget so that no screen sends requests before the test
        // has prepared its data. Tests about small sizes resize it later.
        QVERIFY(openScreenWindow(window, nav, messenger, QSize(1100, 760), new QWidget()));
    }
    // The window goes first: its screens were built on the fixture's container and must not
    // outlive it.
    void cleanup()
    {
        closeScreenWindow(window);
        f->stop();
        f.reset();
        setDocumentsDirectory(QString());
    }

    // Picking a customer selects them and the cart's membership discount follows their level;
    // "Tanpa Pelanggan (Umum)" takes it off again.
    void pickerSelectsAndDiscountFollows()
    {
        // Budi has a level and cents to round, Sari has neither phone nor level. Between them they
        // cover the picker's fallback texts and the case without a discount.
        customers = {customer(1, QStringLiteral("Budi"), 2500.6, "0811", kGold),
                     customer(2, QStringLiteral("Sari"), 0, QJsonValue())};
        // The task ends when the sheet closes, so it is kept and awaited after the click. Awaiting
        // it here would wait for a choice nobody makes.
        auto sheetTask = CustomerSelectionSheet::show(*f->container, window.get());
        auto* sheet = waitFor<CustomerSelectionSheet>("CustomerSelectionSheet");
        QVERIFY(sheet);
        QVERIFY(listSettled());
        QCOMPARE(sheet->model()->rowCount(), 2);
        // Balances are shown in whole rupiah with points between thousands: 2500.6 becomes "Rp
        // 2.501". A missing phone shows as "-" here, while the customer list writes a text for it.
        QCOMPARE(sheet->model()->index(0).data(CustomerListModel::BalanceTextRole).toString(), QStringLiteral("Rp 2.501"));
        QCOMPARE(sheet->model()->index(1).data(CustomerListModel::SubtitleRole).toString(), QStringLiteral("-"));
        QCOMPARE(readCartFees(*f->container, 200000).membershipDiscount, 0.0);
        screenshot(QStringLiteral("customer_picker"));

        clickRow(sheet->listView(), 0);
        await(std::move(sheetTask));
        QCOMPARE(f->container->read(selectedCustomerProvider)->name(), QStringLiteral("Budi"));
        // Gold's 10 percent of 200000 is 20000. The total is passed in, so the cart itself can
        // stay empty.
        QCOMPARE(readCartFees(*f->container, 200000).membershipDiscount, 20000.0);
        QCOMPARE(f->container->read(cartFeesProvider).membershipDiscount, 0.0);  // empty cart

        // A search typed in the sheet goes to the shared list at once.
        auto again = CustomerSelectionSheet::show(*f->container, window.get());
        sheet = waitFor<CustomerSelectionSheet>("CustomerSelectionSheet");
        QTest::keyClicks(sheet->searchField(), QStringLiteral("sa"));
        QVERIFY(listSettled());
        QCOMPARE(gets().last().queryValue("search"), QStringLiteral("sa"));
        QCOMPARE(sheet->model()->rowCount(), 1);
        sheet->noCustomerButton()->click();
        await(std::move(again));
        QVERIFY(!f->container->read(selectedCustomerProvider));
        QCOMPARE(readCartFees(*f->container, 200000).membershipDiscount, 0.0);
    }

    // "Simpan & Pilih": checks name and phone, posts once however often it is pressed, then
    // selects the created customer and closes both the dialog and the sheet.
    void pickerAddsAndSelectsOnce()
    {
        // The answer is held so that the further presses fall while the request is under way,
        // which is when a second customer could be made.
        f->server->on("POST", "/api/customers", [](const RecordedRequest& r) {
            QJsonObject c = r.jsonObject();
            c.insert("id", 31);
            c.insert("created_at", "2026-04-01T00:00:00Z");
            return StandInAnswer::held(StandInAnswer{201, c});
        });
        auto sheetTask = CustomerSelectionSheet::show(*f->container, window.get());
        auto* sheet = waitFor<CustomerSelectionSheet>("CustomerSelectionSheet");
        QVERIFY(sheet);
        QSignalSpy dialogs(sheet, &CustomerSelectionSheet::addDialogOpened);
        child<QToolButton>(sheet, "customerSheetAdd")->click();
        QCOMPARE(dialogs.size(), 1);
        auto* dialog = qobject_cast<AddCustomerDialog*>(dialogs.first().first().value<QDialog*>());
        QVERIFY(dialog);
        // With the name alone the save is refused and nothing is sent. A single space then passes
        // as a phone and is posted as it is, which the body check below confirms.
        QTest::keyClicks(dialog->nameField(), QStringLiteral("Rina"));
        dialog->saveButton()->click();
        QCOMPARE(messenger->currentText(), QStringLiteral("Nama dan Nomor Telepon wajib diisi"));
        QTest::keyClicks(dialog->phoneField(), QStringLiteral(" "));
        dialog->saveButton()->click();
        dialog->saveButton()->click();
        QVERIFY(QTest::qWaitFor([this] { return f->server->heldCount() == 1; }));
        // Space is the other way to press a button, so the guard against double saving must cover
        // the keyboard too. Events are processed afterwards to let a wrongly sent request show up
        // in the count.
        QTest::keyClick(dialog->saveButton(), Qt::Key_Space);
        QCoreApplication::processEvents();
        QCOMPARE(f->server->requestsTo("POST", "/api/customers").size(), 1);
        const QJsonObject body = f->server->requestsTo("POST", "/api/customers").first().jsonObject();
        QCOMPARE(body.value("phone").toString(), QStringLiteral(" "));
        // The fallback text would appear if these were null; fields left blank in this dialog go
        // out as empty strings.
        QCOMPARE(body.value("email").toString(QStringLiteral("<null>")), QString());
        QCOMPARE(body.value("address").toString(QStringLiteral("<null>")), QString());
        f->server->releaseHeld();
        await(std::move(sheetTask));
        QCOMPARE(f->container->read(selectedCustomerProvider)->id(), 31);
        // The search for dialogs comes first because the pointer may be dangling by now: when none
        // is left, the second half is not evaluated.
        QVERIFY(window->findChildren<AddCustomerDialog*>().isEmpty() || !dialog->isVisible());
        QCOMPARE(list().state().customers.last().name(), QStringLiteral("Rina"));
    }

    // The back office stored the new customer (2xx) without sending it back. Found by the name and
    // phone just sent, it is selected as usual; not found, the dialog still closes (no second
    // customer) and the cashier picks it from the list.
    void pickerAddTakenWithoutCustomer_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<bool>("listed");
        QTest::newRow("201 no body, found") << StandInAnswer{201} << true;
        QTest::newRow("200 without the keys, found") << StandInAnswer{200, QJsonObject{{"message", "Tersimpan"}}} << true;
        QTest::newRow("200 text, not found") << StandInAnswer::raw(200, "OK") << false;
    }
    void pickerAddTakenWithoutCustomer()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(bool, listed);
        // Same name, other phone: not the one just made.
        customers = {customer(7, QStringLiteral("Rina"), 0, "0899")};
        serveCustomersBySearch();
        // The answer is copied into the handler, while customers is changed through this. When
        // listed, the new record goes in with id 31 and the phone as typed, so it differs from the
        // other Rina by its phone.
        f->server->on("POST", "/api/customers", [this, answer, listed](const RecordedRequest& r) {
            if (listed)
                customers.append(customer(31, r.jsonObject().value("name").toString(), 0, r.jsonObject().value("phone")));
            return answer;
        });
        auto sheetTask = CustomerSelectionSheet::show(*f->container, window.get());
        QPointer<CustomerSelectionSheet> sheet;
        QPointer<AddCustomerDialog> dialog;
        QVERIFY(openPickerAddFor(QStringLiteral("Rina"), QStringLiteral("0812 555"), sheet, dialog));
        dialog->saveButton()->click();
        // The dialog may be hidden or already deleted; the QPointer makes both count as closed.
        QVERIFY(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }));
        QCOMPARE(f->server->requestsTo("POST", "/api/customers").size(), 1);
        if (listed) {
            // Finding the customer closes the sheet as well, so its task ends without another
            // click.
            await(std::move(sheetTask));
            QCOMPARE(f->container->read(selectedCustomerProvider)->id(), 31);
            QCOMPARE(list().state().customers.last().id(), 31);
        } else {
            QVERIFY(!f->container->read(selectedCustomerProvider));
            QCOMPARE(messenger->currentText(), QStringLiteral("Pelanggan tersimpan, silakan pilih dari daftar"));
            QVERIFY(sheet && sheet->isVisible());
            // Here the sheet stays open for the cashier to choose. It is closed by hand so that
            // its task is finished before cleanup() takes the window away.
            sheet->noCustomerButton()->click();
            await(std::move(sheetTask));
        }
    }

    // A new customer whose answer was lost (a gateway's 504): not stored, the error shows and the
    // dialog stays; stored, it is found by the name and phone just sent and selected, so a second
    // press makes no second customer with that phone. Both presses go under one "Idempotency-Key".
    void pickerAddLostAnswer()
    {
        customers = {customer(7, QStringLiteral("Rina"), 0, "0899")};
        serveCustomersBySearch();
        // Held by a shared pointer that the handler copies, so the count lives as long as the
        // handler does and not just as long as this function.
        auto posts = std::make_shared<int>(0);
        f->server->on("POST", "/api/customers", [this, posts](const RecordedRequest& r) {
            // The first is lost on the way; the second reaches the back office, its answer does not.
            if (++*posts == 2)
                customers.append(customer(31, r.jsonObject().value("name").toString(), 0, r.jsonObject().value("phone")));
            return StandInAnswer::error(504, QStringLiteral("Gateway Timeout"));
        });
        auto sheetTask = CustomerSelectionSheet::show(*f->container, window.get());
        QPointer<CustomerSelectionSheet> sheet;
        QPointer<AddCustomerDialog> dialog;
        QVERIFY(openPickerAddFor(QStringLiteral("Rina"), QStringLiteral("0812 555"), sheet, dialog));
        dialog->saveButton()->click();
        QVERIFY(QTest::qWaitFor([this] { return messenger->currentText() == QStringLiteral("Gateway Timeout"); }));
        // The save button is disabled while a save runs, lookup included. Once it is enabled again
        // the attempt is over and the checks that nobody was selected mean something.
        QVERIFY(QTest::qWaitFor([&] { return dialog->saveButton()->isEnabled(); }));
        QVERIFY(dialog->isVisible());
        QVERIFY(!f->container->read(selectedCustomerProvider));

        dialog->saveButton()->click();
        QVERIFY(QTest::qWaitFor([this] { return f->container->read(selectedCustomerProvider).has_value(); }));
        await(std::move(sheetTask));
        QCOMPARE(f->container->read(selectedCustomerProvider)->id(), 31);
        QCOMPARE(list().state().customers.last().id(), 31);
        const QList<RecordedRequest> sent = f->server->requestsTo("POST", "/api/customers");
        QCOMPARE(sent.size(), 2);
        // The same key lets a back office recognise the repeat. It must also not be empty, as two
        // missing headers would compare equal.
        QVERIFY(!sent[0].header("Idempotency-Key").isEmpty());
        QCOMPARE(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
    }

    // The list asks for page 1, then page 2 at the end of the view; a failed page is offered
    // again and asked for again; the search and its clear button start over from page 1.
    void listPagesRetryAndSearch()
    {
        // Thirty customers make one full page and a second of ten. Budi comes first, with no
        // phone, a fraction in his balance and a level, to check the card's texts.
        customers.append(customer(1, QStringLiteral("Budi Santoso"), 1500000.4, QJsonValue(), kGold));
        addCustomers(29);
        // Page 2 fails once, so the sequence of requests below is page 1, page 2 and page 2 again.
        failPageOnce = 2;
        auto* screen = new CustomerListScreen(*f->container);
        nav->push(screen);
        QVERIFY(listSettled());
        QCOMPARE(gets().first().query.toString(QUrl::FullyEncoded), QStringLiteral("search=&page=1&limit=20"));
        QCOMPARE(screen->model()->rowCount(), 20);
        const QModelIndex budi = screen->model()->index(0);
        QCOMPARE(budi.data(CustomerListModel::SubtitleRole).toString(), QStringLiteral("Tidak ada nomor"));
        // 1500000.4 rounds down to "Rp 1.500.000" and 12.5 points round up to 13.
        QCOMPARE(budi.data(CustomerListModel::BalanceTextRole).toString(), QStringLiteral("Rp 1.500.000"));
        QCOMPARE(budi.data(CustomerListModel::PointsTextRole).toString(), QStringLiteral("13 Poin"));
        QCOMPARE(budi.data(CustomerListModel::LevelNameRole).toString(), QStringLiteral("Gold"));
        screenshot(QStringLiteral("customer_list"));

        // Reaching the end of the view is what asks for the next page; no button is involved.
        screen->listView()->scrollToBottom();
        QVERIFY(QTest::qWaitFor([this] { return gets().size() == 2; }));
        QVERIFY(listSettled());
        // After the failure the footer offers a retry and the twenty rows stay. The retry brings
        // rows 21 to 30, and ten rows for a limit of 20 tell the list that it has reached the end.
        QVERIFY(QTest::qWaitFor([screen] { return screen->retryButton()->isVisible(); }));
        QVERIFY(screen->footerLabel()->text().startsWith(QStringLiteral("Gagal memuat")));
        QCOMPARE(screen->model()->rowCount(), 20);
        screen->retryButton()->click();
        QVERIFY(QTest::qWaitFor([screen] { return screen->model()->rowCount() == 30; }));
        QCOMPARE(gets().at(1).queryValue("page"), QStringLiteral("2"));
        QCOMPARE(gets().at(2).queryValue("page"), QStringLiteral("2"));
        QVERIFY(listSettled());
        QCOMPARE(screen->footerLabel()->text(), QStringLiteral("Tidak ada data lagi"));

        const int before = int(gets().size());
        QTest::keyClicks(screen->searchField(), QStringLiteral("bu"));
        QVERIFY(listSettled());
        // Two keys, two requests: the search is sent on each keystroke without a delay. "bu"
        // matches Budi Santoso alone.
        QCOMPARE(gets().size(), before + 2);
        QCOMPARE(gets().last().queryValue("search"), QStringLiteral("bu"));
        QCOMPARE(screen->model()->rowCount(), 1);
        QVERIFY(screen->clearButton()->isVisible());
        screen->clearButton()->click();
        QVERIFY(listSettled());
        QCOMPARE(gets().last().queryValue("search"), QString());
        // Clearing starts over, so there are 20 rows again and not the 30 that were loaded before
        // the search.
        QCOMPARE(screen->model()->rowCount(), 20);

        // A card opens the customer's profile.
        clickRow(screen->listView(), 0);
        QVERIFY(QTest::qWaitFor([this] { return qobject_cast<CustomerDetailScreen*>(nav->top()) != nullptr; }));
        QCOMPARE(qobject_cast<CustomerDetailScreen*>(nav->top())->customer().id(), 1);
    }

    // A customer that does not read is named above the list, the others are listed, and the
    // page still counts it: the next page is asked for.
    void listNamesUnreadableCustomer()
    {
        // Nineteen readable customers and the broken one fill page 1 exactly. If the list counted
        // just the rows it shows, 19 of 20 would look like a short last page and the five on page
        // 2 would never be asked for.
        addCustomers(19);
        QJsonObject broken = customer(7, QStringLiteral("Dewi Rusak"));
        // The balance is a required key, so taking it out makes the whole record unreadable.
        broken.remove("balance");
        customers.insert(3, broken);
        addCustomers(5, 200);
        auto* screen = new CustomerListScreen(*f->container);
        nav->push(screen);
        QVERIFY(listSettled());
        QCOMPARE(screen->model()->rowCount(), 19);
        auto* note = child<QLabel>(screen, "unreadableCustomers");
        QVERIFY(note->isVisible());
        // The item number counts from 0, matching the index the record was inserted at. The reason
        // after the colon is left open by comparing just the beginning.
        QVERIFY2(note->text().startsWith(
                     QStringLiteral("1 pelanggan tidak dapat dibaca dan tidak ditampilkan: item 3 (id 7, Dewi Rusak): ")),
                 qPrintable(note->text()));
        screen->listView()->scrollToBottom();
        QVERIFY(QTest::qWaitFor([screen] { return screen->model()->rowCount() == 24; }));
        // Page 2 holds no unreadable customer, but the note about page 1 must survive its arrival:
        // 19 + 5 rows are shown and one is still missing.
        QVERIFY(note->isVisible());
    }

    // "Simpan Pelanggan" checks name and phone, sends one request however often it is pressed,
    // appends the customer to the shared list and closes the sheet.
    void listAddsCustomerOnce()
    {
        customers = {customer(1, QStringLiteral("Budi"))};
        // Held as in the picker test, so that both presses meet the same running request.
        f->server->on("POST", "/api/customers", [](const RecordedRequest& r) {
            QJsonObject c = r.jsonObject();
            c.insert("id", 44);
            c.insert("created_at", "2026-04-01T00:00:00Z");
            return StandInAnswer::held(StandInAnswer{201, c});
        });
        auto* screen = new CustomerListScreen(*f->container);
        nav->push(screen);
        QVERIFY(listSettled());
        QSignalSpy sheets(screen, &CustomerListScreen::dialogOpened);
        window->findChild<QPushButton*>(QStringLiteral("customerNewButton"))->click();
        // The signal passes the sheet as a plain widget; the cast checks that it is the one for
        // new customers.
        auto* sheet = qobject_cast<NewCustomerSheet*>(sheets.last().first().value<QWidget*>());
        QVERIFY(sheet);
        QCOMPARE(sheet->nameField()->placeholderText(), QStringLiteral("Masukkan nama lengkap"));
        sheet->nameField()->setText(QStringLiteral("Wati"));
        sheet->saveButton()->click();
        QCOMPARE(messenger->currentText(), QStringLiteral("Nama dan Nomor Telepon wajib diisi"));
        sheet->phoneField()->setText(QStringLiteral("0857"));
        sheet->saveButton()->click();
        sheet->saveButton()->click();
        QVERIFY(QTest::qWaitFor([this] { return f->server->heldCount() == 1; }));
        QCoreApplication::processEvents();
        QCOMPARE(f->server->requestsTo("POST", "/api/customers").size(), 1);
        // The sheet is deleted some time after closing, so it is watched through a QPointer while
        // the answer comes in.
        QPointer<NewCustomerSheet> guard(sheet);
        f->server->releaseHeld();
        QVERIFY(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }));
        // The row appears without another GET handler being needed: the list appends the record
        // the POST sent back.
        QCOMPARE(screen->model()->rowCount(), 2);
        QCOMPARE(screen->model()->customerAt(1).id(), 44);
    }

    // The export takes every page of the search, not only those on screen, and openpyxl reads
    // the header and the values back.
    void exportsAllPages()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        // With the 1201 added below there are 1203 customers: Budi with a level, Sari with no
        // phone and a fraction, and enough others to need a third page of 500.
        customers.append(customer(1, QStringLiteral("Budi"), 250000, "0811", kGold));
        customers.append(customer(2, QStringLiteral("Sari"), 12.5, QJsonValue()));
        addCustomers(1201, 10);
        auto* screen = new CustomerListScreen(*f->container);
        nav->push(screen);
        QVERIFY(listSettled());
        QSignalSpy done(screen, &CustomerListScreen::exportFinished);
        // The button is disabled at once, inside the click, so a second press cannot start another
        // export before the first request is even out.
        screen->exportButton()->click();
        QVERIFY(!screen->exportButton()->isEnabled());
        screen->exportButton()->click();  // ignored while the first runs
        QVERIFY(done.wait(20000));
        const QString path = done.first().first().toString();
        // The number is the fixture clock's, which makes the name predictable. The same path has
        // to reach the opener and the message.
        QCOMPARE(path, docs.path() + QStringLiteral("/pelanggan_ekspor_1767225600000.xlsx"));
        QCOMPARE(opened, QStringList{path});
        QCOMPARE(messenger->currentText(), QStringLiteral("Pelanggan diekspor ke: ") + QDir::toNativeSeparators(path));
        // The screen's own load uses a limit of 20, so the limit of 500 singles out the export's
        // requests. 1203 customers take 500 + 500 + 203, that is three pages, and the short third
        // one ends it.
        QList<RecordedRequest> pages;
        for (const RecordedRequest& r : gets())
            if (r.queryValue("limit") == QLatin1String("500"))
                pages.append(r);
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages.last().queryValue("page"), QStringLiteral("3"));

        // A separate reader checks the file, so a mistake shared by this program's workbook writer
        // and reader would not go unnoticed. Empty cells are printed as nothing between the bars.
        const PythonRun run = runPython(QStringLiteral(R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["Sheet1"]
rows = list(ws.iter_rows(values_only=True))
print(wb.sheetnames)
print(len(rows))
for r in rows[:3]:
    print("|".join("" if v is None else str(v) for v in r))
print(type(rows[1][4]).__name__)
)PY"), {path});
        QVERIFY2(run.ok, run.err.constData());
        const QStringList lines = QString::fromUtf8(run.out).trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.at(0), QStringLiteral("['Sheet1']"));
        // One header row and 1203 customers.
        QCOMPARE(lines.at(1), QStringLiteral("1204"));
        QCOMPARE(lines.at(2), QStringLiteral("name|phone|email|address|balance|membership_points|membership_status"));
        // The level is not among the columns. The balance appears as 250000.0 because it is
        // written as text, which the last check confirms by the cell's type: unlike the card, the
        // export does not round.
        QCOMPARE(lines.at(3), QStringLiteral("Budi|0811||Jl. Asia Afrika|250000.0|12.5|active"));
        QCOMPARE(lines.at(4), QStringLiteral("Sari|||Jl. Asia Afrika|12.5|12.5|active"));
        QCOMPARE(lines.at(5), QStringLiteral("str"));
    }

    // Top-up: "50.000" posts 50000 once however often it is pressed, the history reloads and
    // the balance shows through the shared list; points: "2,5" is no number, 2.5 is sent and the
    // shared list starts over.
    void detailTopUpAndPoints()
    {
        customers = {customer(5, QStringLiteral("Dewi"), 1500000, "0813", kGold)};
        // The deposit history comes wrapped in "data", the point history below as a bare array.
        // The screen has to take both shapes.
        f->server->on("GET", "/api/customers/{id}/deposits", StandInAnswer{200, QJsonObject{{"data", QJsonArray{
            QJsonObject{{"id", 1}, {"type", "payment"}, {"amount", 20000.5}, {"balance_after", 1500000},
                        {"note", "beli"}, {"created_at", "2026-03-01T07:05:00Z"}}}}}});
        f->server->on("GET", "/api/customers/{id}/points", StandInAnswer{200, QJsonArray{
            QJsonObject{{"id", 3}, {"type", "earn"}, {"points", 12.5}, {"points_after", 12.5}, {"note", QJsonValue()},
                        {"created_at", "2026-03-01T07:05:00Z"}}}});
        // The stored customer is changed before the answer is held back, so the record sent back
        // and any later read of the list agree on the new balance.
        f->server->on("POST", "/api/customers/{id}/topup", [this](const RecordedRequest& r) {
            customers[0]["balance"] = 1500000 + r.jsonObject().value("amount").toDouble();
            return StandInAnswer::held(StandInAnswer{200, customers[0]});
        });
        f->server->on("POST", "/api/customers/{id}/adjust-points", StandInAnswer{200, QJsonObject{{"message", "ok"}}});
        // The shared list is loaded first so that it holds this customer; the new balance is then
        // expected to reach the screen through it.
        QVERIFY(listSettled());
        auto* screen = new CustomerDetailScreen(*f->container, Customer::fromJson(customers[0]).value());
        nav->push(screen);
        QCOMPARE(screen->balanceLabel()->text(), QStringLiteral("Rp 1.500.000"));
        QCOMPARE(screen->pointsLabel()->text(), QStringLiteral("13"));
        QCOMPARE(screen->levelPill()->text(), QStringLiteral("Gold"));
        QCOMPARE(screen->tabs()->count(), 2);
        QVERIFY(QTest::qWaitFor([screen] { return screen->depositList()->count() == 1; }));
        QWidget* row = screen->depositList()->itemWidget(screen->depositList()->item(0));
        QCOMPARE(labelText(row, "historyTitle"), QStringLiteral("PAYMENT"));
        // An amount in the history keeps its fraction, "Rp 20.000,5", where the customer cards
        // round to whole rupiah.
        QCOMPARE(labelText(row, "historyAmount"), QStringLiteral("Rp 20.000,5"));
        QCOMPARE(labelText(row, "historySmall"), QStringLiteral("Saldo: Rp 1.500.000"));
        QVERIFY(labelText(row, "historyDate").contains(QStringLiteral("Mar 2026")));
        QVERIFY(QTest::qWaitFor([screen] { return screen->pointList()->count() == 1; }));
        QWidget* pointRow = screen->pointList()->itemWidget(screen->pointList()->item(0));
        QCOMPARE(labelText(pointRow, "historyTitle"), QStringLiteral("Poin Masuk"));
        // An earned movement carries a plus sign, and 12.5 is rounded to 13 as on the points card.
        QCOMPARE(labelText(pointRow, "historyAmount"), QStringLiteral("+13 Poin"));
        screenshot(QStringLiteral("customer_detail"));

        QSignalSpy sheets(screen, &CustomerDetailScreen::sheetOpened);
        screen->topUpButton()->click();
        auto* topUp = qobject_cast<TopUpSheet*>(sheets.last().first().value<QWidget*>());
        QVERIFY(topUp);
        topUp->amountField()->setFocus();
        // Typed digit by digit, the field puts in the thousands point itself. The body further
        // down shows that the number is sent without it.
        QTest::keyClicks(topUp->amountField(), QStringLiteral("50000"));
        QCOMPARE(topUp->amountField()->text(), QStringLiteral("50.000"));
        screenshot(QStringLiteral("customer_topup"));
        // Both clicks come before the answer, and the events processed below give a second request
        // the time to appear.
        topUp->confirmButton()->click();
        topUp->confirmButton()->click();
        QVERIFY(QTest::qWaitFor([this] { return f->server->heldCount() == 1; }));
        QCoreApplication::processEvents();
        const QList<RecordedRequest> posts = f->server->requestsTo("POST", "/api/customers/{id}/topup");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().path, QStringLiteral("/api/customers/5/topup"));
        QCOMPARE(posts.first().jsonObject(), QJsonObject({{"amount", 50000.0}, {"note", ""}}));
        f->server->releaseHeld();
        QVERIFY(QTest::qWaitFor([this] { return messenger->currentText() == QStringLiteral("Saldo berhasil ditambahkan"); }));
        QCOMPARE(screen->balanceLabel()->text(), QStringLiteral("Rp 1.550.000"));
        // One read came when the screen opened, the second after the top-up, so the new movement
        // can be shown.
        QVERIFY(QTest::qWaitFor([this] { return f->server->requestsTo("GET", "/api/customers/{id}/deposits").size() == 2; }));

        screen->adjustPointsButton()->click();
        auto* adjust = qobject_cast<AdjustPointsSheet*>(sheets.last().first().value<QWidget*>());
        QVERIFY(adjust);
        // The second entry takes points away; the body below has "spend" as its type.
        adjust->typeBox()->setCurrentIndex(1);
        // Not a number of points: nothing is sent, and the sheet says why (infinity would reach
        // the back office as null; points are whole).
        for (const char* typed : {"2,5", "2.5", "inf", "nan", "-inf", "Infinity", "1e999", "0", "-5"}) {
            // The old message is taken down first, otherwise the text from the previous round
            // would satisfy the comparison. A fraction is refused with a comma and with a point
            // alike, and so are zero and a negative count.
            messenger->hideCurrentSnackBar();
            adjust->pointsField()->setText(QString::fromLatin1(typed));
            adjust->saveButton()->click();
            QCoreApplication::processEvents();
            QVERIFY2(f->server->requestsTo("POST", "/api/customers/{id}/adjust-points").isEmpty(), typed);
            QCOMPARE(messenger->currentText(), QStringLiteral("Jumlah Poin harus bilangan bulat lebih dari 0 (contoh: 1.500)"));
        }
        // Grouped as owners write it: fifteen hundred points, not one and a half.
        adjust->pointsField()->setText(QStringLiteral(" 1.500 "));
        // Counted before the save, because the reload may start as soon as the answer arrives.
        const int listGets = int(gets().size());
        adjust->saveButton()->click();
        QVERIFY(QTest::qWaitFor([this] { return messenger->currentText() == QStringLiteral("Poin berhasil disesuaikan"); }));
        QCOMPARE(f->server->requestsTo("POST", "/api/customers/{id}/adjust-points").first().jsonObject(),
                 QJsonObject({{"points", 1500}, {"type", "spend"}, {"note", ""}}));
        // The answer to an adjustment holds no customer, so the figures have to be read again: the
        // list from page 1 and the point history once more.
        QVERIFY(QTest::qWaitFor([&] { return int(gets().size()) == listGets + 1; }));
        QCOMPARE(gets().last().query.toString(QUrl::FullyEncoded), QStringLiteral("search=&page=1&limit=20"));
        QVERIFY(QTest::qWaitFor([this] { return f->server->requestsTo("GET", "/api/customers/{id}/points").size() == 2; }));
    }

    // A top-up the back office took (2xx) without sending the customer back is a success: no
    // error inviting a second press, the sheet closes, and the balance is read again.
    void detailTopUpTakenWithoutCustomer_data()
    {
        addTakenWithoutTheRecordRows(QJsonObject{{"message", "Top up berhasil"}});
    }
    void detailTopUpTakenWithoutCustomer()
    {
        // The answer column comes from a shared helper, which this test and the import test both
        // feed with the message they expect.
        QFETCH(StandInAnswer, answer);
        customers = {customer(5, QStringLiteral("Dewi"), 1500000, "0813")};
        f->server->on("GET", "/api/customers/{id}/deposits", StandInAnswer{200, QJsonObject{{"data", QJsonArray()}}});
        // The credit really happens; the answer just does not show it. A screen that took the
        // unreadable record for a failure would invite a second top-up.
        f->server->on("POST", "/api/customers/{id}/topup", [this, answer](const RecordedRequest& r) {
            customers[0]["balance"] = 1500000 + r.jsonObject().value("amount").toDouble();
            return answer;
        });
        QVERIFY(listSettled());
        auto* screen = new CustomerDetailScreen(*f->container, Customer::fromJson(customers[0]).value());
        nav->push(screen);
        // The first read of the deposits has to be in before the counts below, where the second
        // one must be the reload.
        QVERIFY(QTest::qWaitFor([this] { return f->server->requestsTo("GET", "/api/customers/{id}/deposits").size() == 1; }));
        const int listGets = int(gets().size());
        QSignalSpy sheets(screen, &CustomerDetailScreen::sheetOpened);
        screen->topUpButton()->click();
        QPointer<TopUpSheet> topUp = qobject_cast<TopUpSheet*>(sheets.last().first().value<QWidget*>());
        QVERIFY(topUp);
        // 1500000 + 25000 gives the "Rp 1.525.000" expected at the end, which can only come from
        // reading the customer again.
        QTest::keyClicks(topUp->amountField(), QStringLiteral("25000"));
        topUp->confirmButton()->click();
        QVERIFY(QTest::qWaitFor([this] { return messenger->currentText() == QStringLiteral("Saldo berhasil ditambahkan"); }));
        QVERIFY(QTest::qWaitFor([&] { return !topUp || !topUp->isVisible(); }));
        QCOMPARE(f->server->requestsTo("POST", "/api/customers/{id}/topup").size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return int(gets().size()) == listGets + 1; }));
        QVERIFY(QTest::qWaitFor([screen] { return screen->balanceLabel()->text() == QStringLiteral("Rp 1.525.000"); }));
        QVERIFY(QTest::qWaitFor([this] { return f->server->requestsTo("GET", "/api/customers/{id}/deposits").size() == 2; }));
    }

    // "Rp 1.500.000,00" tops up one and a half million, not 150 million: the top-up reads as
    // every amount does, and what it cannot read says why under the field and sends nothing.
    void detailTopUpReadsAsEveryAmount_data() { addAmountInputRows(); }
    void detailTopUpReadsAsEveryAmount()
    {
        // The rows are shared with the other amount fields. A negative amount marks a text to be
        // refused, and refusal then holds a part of the reason to be shown.
        QFETCH(QString, text);
        QFETCH(double, amount);
        QFETCH(QString, refusal);
        customers = {customer(5, QStringLiteral("Dewi"), 1500000, "0813")};
        f->server->on("GET", "/api/customers/{id}/deposits", StandInAnswer{200, QJsonObject{{"data", QJsonArray()}}});
        f->server->on("POST", "/api/customers/{id}/topup", StandInAnswer{200, QJsonObject{{"message", "Top up berhasil"}}});
        QVERIFY(listSettled());
        auto* screen = new CustomerDetailScreen(*f->container, Customer::fromJson(customers[0]).value());
        nav->push(screen);
        QSignalSpy sheets(screen, &CustomerDetailScreen::sheetOpened);
        screen->topUpButton()->click();
        QPointer<TopUpSheet> topUp = qobject_cast<TopUpSheet*>(sheets.last().first().value<QWidget*>());
        QVERIFY(topUp);
        // Typing passes through the field's formatting key by key and pasting hands it the whole
        // text at once, so the same text is tried both ways.
        enterAmount(topUp->amountField(), text, amountRowIsPasted());
        auto* reason = topUp->findChild<QLabel*>(QStringLiteral("amountRefusal"));
        QVERIFY(reason);
        topUp->confirmButton()->click();
        if (amount < 0) {
            QVERIFY(reason->isVisible());
            QVERIFY2(reason->text().contains(refusal), qPrintable(reason->text()));
            // Gives a request sent by mistake the chance to be recorded before the count is taken.
            QCoreApplication::processEvents();
            QVERIFY(f->server->requestsTo("POST", "/api/customers/{id}/topup").isEmpty());
            return;
        }
        // The label must be hidden for a readable amount, and the number that was posted is
        // compared, not the field's text.
        QVERIFY(!reason->isVisible());
        QVERIFY(QTest::qWaitFor([this] { return f->server->requestsTo("POST", "/api/customers/{id}/topup").size() == 1; }));
        QCOMPARE(f->server->requestsTo("POST", "/api/customers/{id}/topup").first().jsonObject().value("amount").toDouble(), amount);
    }

    // A top-up the back office credited but whose answer was lost (a gateway's 504): the error
    // shows, the sheet stays, the balance and the history are read again; pressing again sends
    // the same "Idempotency-Key", a changed amount a new one.
    void detailTopUpLostAnswer()
    {
        customers = {customer(5, QStringLiteral("Dewi"), 1500000, "0813")};
        f->server->on("GET", "/api/customers/{id}/deposits", StandInAnswer{200, QJsonObject{{"data", QJsonArray()}}});
        f->server->on("POST", "/api/customers/{id}/topup", [this](const RecordedRequest& r) {
            customers[0]["balance"] = customers[0].value("balance").toDouble() + r.jsonObject().value("amount").toDouble();
            return StandInAnswer::error(504, QStringLiteral("Gateway Timeout"));
        });
        QVERIFY(listSettled());
        auto* screen = new CustomerDetailScreen(*f->container, Customer::fromJson(customers[0]).value());
        nav->push(screen);
        QVERIFY(QTest::qWaitFor([this] { return f->server->requestsTo("GET", "/api/customers/{id}/deposits").size() == 1; }));
        QSignalSpy sheets(screen, &CustomerDetailScreen::sheetOpened);
        screen->topUpButton()->click();
        QPointer<TopUpSheet> topUp = qobject_cast<TopUpSheet*>(sheets.last().first().value<QWidget*>());
        QVERIFY(topUp);
        QTest::keyClicks(topUp->amountField(), QStringLiteral("25000"));
        topUp->confirmButton()->click();
        QVERIFY(QTest::qWaitFor([this] { return messenger->currentText() == QStringLiteral("Error: Gateway Timeout"); }));
        // The error alone would leave the old balance on screen. The new one shows that the
        // customer was read again after the failure, before anyone decides to press a second time.
        QVERIFY(QTest::qWaitFor([screen] { return screen->balanceLabel()->text() == QStringLiteral("Rp 1.525.000"); }));
        QVERIFY(QTest::qWaitFor([this] { return f->server->requestsTo("GET", "/api/customers/{id}/deposits").size() == 2; }));
        QVERIFY(topUp && topUp->isVisible());
        // The button comes back when the follow-up reads are done; a press before that would be
        // ignored.
        QVERIFY(QTest::qWaitFor([&] { return topUp->confirmButton()->isEnabled(); }));

        // Same amount, so it is the same top-up and keeps its key. With 30000 typed in instead it
        // is another one, and reusing the key could make a back office take it for a repeat of the
        // first.
        topUp->confirmButton()->click();
        QVERIFY(QTest::qWaitFor([this] { return f->server->requestsTo("POST", "/api/customers/{id}/topup").size() == 2; }));
        QVERIFY(QTest::qWaitFor([&] { return topUp->confirmButton()->isEnabled(); }));
        topUp->amountField()->clear();
        QTest::keyClicks(topUp->amountField(), QStringLiteral("30000"));
        topUp->confirmButton()->click();
        QVERIFY(QTest::qWaitFor([this] { return f->server->requestsTo("POST", "/api/customers/{id}/topup").size() == 3; }));
        const QList<RecordedRequest> posts = f->server->requestsTo("POST", "/api/customers/{id}/topup");
        // The empty check matters: without it two absent headers would pass as the same key.
        QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
        QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
        QCOMPARE(posts[2].jsonObject().value("amount").toDouble(), 30000.0);
        QVERIFY(posts[2].header("Idempotency-Key") != posts[0].header("Idempotency-Key"));
        QVERIFY(!posts[2].header("Idempotency-Key").isEmpty());
    }

    // After a top-up or a points adjustment the cards show the back office's figures, also for a
    // customer the shared list does not hold (a later page, or a search typed meanwhile):
    // the record sent back, else the customer looked up again.
    void detailShowsFiguresOfCustomerOffTheList_data()
    {
        QTest::addColumn<bool>("topUp");
        QTest::addColumn<StandInAnswer>("answer");  // an empty body: the customer is sent back
        QTest::addColumn<QString>("searchMeanwhile");
        const StandInAnswer taken{200, QJsonObject{{"message", "ok"}}};
        // "Pelanggan 10" matches ids 100 to 109, so the search drops customer 122 from the list
        // while their screen is open. The default answer tells the handler to send the record
        // back.
        QTest::newRow("top-up answered, list searched meanwhile") << true << StandInAnswer{} << QStringLiteral("Pelanggan 10");
        QTest::newRow("top-up taken without the customer") << true << taken << QString();
        QTest::newRow("top-up answer lost") << true << StandInAnswer::error(504, QStringLiteral("Gateway Timeout")) << QString();
        QTest::newRow("points adjusted") << false << taken << QString();
    }
    void detailShowsFiguresOfCustomerOffTheList()
    {
        QFETCH(bool, topUp);
        QFETCH(StandInAnswer, answer);
        QFETCH(QString, searchMeanwhile);
        // Ids 100 to 124, with the phone made from the id in four digits: index 22 is id 122 with
        // "08120122". No two share a phone, so a lookup by phone finds one customer.
        for (int i = 0; i < 25; ++i)
            customers.append(customer(100 + i, QStringLiteral("Pelanggan %1").arg(100 + i), 1000 * i,
                                      QStringLiteral("0812%1").arg(100 + i, 4, 10, QLatin1Char('0'))));
        // Index 22 lies on page 2, so a list that starts over from page 1 no longer holds this
        // customer.
        customers[22]["balance"] = 13337.5;
        // Pages of the list, matching the search on the name or the phone as the back office does.
        f->server->on("GET", "/api/customers", [this](const RecordedRequest& r) {
            // A request without a page reads as 0 and is treated as page 1, so the start index
            // cannot go negative.
            const int page = std::max(1, r.queryValue("page").toInt());
            const int limit = r.queryValue("limit").toInt();
            const QString search = r.queryValue("search");
            QJsonArray found;
            for (const QJsonObject& c : std::as_const(customers))
                if (c.value("name").toString().contains(search) || c.value("phone").toString().contains(search))
                    found.append(c);
            QJsonArray rows;
            for (qsizetype i = qsizetype(page - 1) * limit; i < found.size() && rows.size() < limit; ++i)
                rows.append(found.at(i));
            return StandInAnswer{200, QJsonObject{{"data", rows}}};
        });
        f->server->on("GET", "/api/customers/{id}/deposits", StandInAnswer{200, QJsonObject{{"data", QJsonArray()}}});
        f->server->on("GET", "/api/customers/{id}/points", StandInAnswer{200, QJsonArray()});
        f->server->on("POST", "/api/customers/{id}/topup", [this, answer](const RecordedRequest& r) {
            customers[22]["balance"] = customers[22].value("balance").toDouble() + r.jsonObject().value("amount").toDouble();
            // A default answer, with status 200 and no body, is replaced by the updated record.
            // Anything else goes out unchanged, though the credit has been made either way.
            return answer.json.isUndefined() && answer.status == 200 ? StandInAnswer{200, customers[22]} : answer;
        });
        f->server->on("POST", "/api/customers/{id}/adjust-points", [this, answer](const RecordedRequest& r) {
            // 12.5 + 7 = 19.5 points, which the card rounds to the 20 expected below.
            customers[22]["membership_points"] =
                customers[22].value("membership_points").toDouble() + r.jsonObject().value("points").toDouble();
            return answer;
        });
        QVERIFY(listSettled());
        // The second page is loaded so that the screen opens on a customer the list does hold at
        // that moment.
        await(list().loadMoreCustomers());
        QCOMPARE(list().state().customers.size(), 25);
        auto* screen = new CustomerDetailScreen(*f->container, Customer::fromJson(customers[22]).value());
        nav->push(screen);
        QCOMPARE(screen->balanceLabel()->text(), QStringLiteral("Rp 13.337,5"));
        // The search replaces the rows behind the open screen, as typing in the list would.
        if (!searchMeanwhile.isEmpty())
            await(list().fetchCustomers(true, searchMeanwhile));
        QSignalSpy sheets(screen, &CustomerDetailScreen::sheetOpened);
        if (topUp) {
            screen->topUpButton()->click();
            auto* sheet = qobject_cast<TopUpSheet*>(sheets.last().first().value<QWidget*>());
            QVERIFY(sheet);
            QTest::keyClicks(sheet->amountField(), QStringLiteral("12500"));
            sheet->confirmButton()->click();
            // 13337.5 + 12500 = 25837.5. The fraction stays visible on this card, so an old or
            // rounded figure would not pass.
            QVERIFY(QTest::qWaitFor([screen] { return screen->balanceLabel()->text() == QStringLiteral("Rp 25.837,5"); }));
        } else {
            screen->adjustPointsButton()->click();
            auto* sheet = qobject_cast<AdjustPointsSheet*>(sheets.last().first().value<QWidget*>());
            QVERIFY(sheet);
            sheet->pointsField()->setText(QStringLiteral("7"));
            sheet->saveButton()->click();
            QVERIFY(QTest::qWaitFor([screen] { return screen->pointsLabel()->text() == QStringLiteral("20"); }));
        }
        // Looking the customer up again must not be done by repeating the change.
        QCOMPARE(f->server->requestsTo("POST", topUp ? "/api/customers/{id}/topup" : "/api/customers/{id}/adjust-points").size(), 1);
    }

    // A long customer or level name is cut with "…" (the whole name in the tooltip) instead of
    // widening the page past a small window: the actions stay within reach.
    void longNamesFitSmallWindows_data() { addTillSizeRows(); }
    void longNamesFitSmallWindows()
    {
        QFETCH(QSize, size);
        // Resized before the screen is made. The later size checks would fail if a long name
        // pushed the window's minimum width beyond this.
        window->resize(size);
        const QString longName = QStringLiteral("Bapak Muhammad Abdurrahman Wahyudi Kusumanegara Prawiranegara "
                                                "Sastrowardoyo Hadiningrat Sosrodiningrat");
        QJsonObject level = kGold;
        level["name"] = longName;
        customers = {customer(5, longName, 13337.5, "+6281234567890", level)};
        f->server->on("GET", "/api/customers/{id}/deposits", StandInAnswer{200, QJsonObject{{"data", QJsonArray()}}});
        f->server->on("GET", "/api/customers/{id}/points", StandInAnswer{200, QJsonArray()});
        f->server->on("GET", "/api/membership/levels", StandInAnswer{200, QJsonArray{level}});
        QVERIFY(listSettled());
        // Both corners count: a button that is visible but partly outside the window is out of
        // reach. The position is mapped to the window, since the widgets sit in nested layouts and
        // scroll areas.
        const auto within = [this](QWidget* w) {
            const QRect r(w->mapTo(window.get(), QPoint(0, 0)), w->size());
            return w->isVisible() && window->rect().contains(r);
        };
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());

        auto* screen = new CustomerDetailScreen(*f->container, Customer::fromJson(customers[0]).value());
        nav->push(screen);
        // Cutting depends on the laid-out width, so it is waited for and not read right after the
        // push.
        QVERIFY(QTest::qWaitFor([screen] { return screen->nameLabel()->isElided(); }));
        QCOMPARE(window->size(), size);
        QVERIFY(screen->nameLabel()->text().endsWith(QStringLiteral("…")));
        // The name that is cut on screen stays readable in full from the tooltip, and the level's
        // badge keeps its whole text as well.
        QCOMPARE(screen->nameLabel()->toolTip(), longName);
        QCOMPARE(screen->levelPill()->fullText(), longName);
        QVERIFY(within(screen->topUpButton()));
        QVERIFY(within(screen->adjustPointsButton()));
        QCOMPARE(screen->balanceLabel()->text(), QStringLiteral("Rp 13.337,5"));
        QSignalSpy sheets(screen, &CustomerDetailScreen::sheetOpened);
        screen->topUpButton()->click();
        auto* topUp = qobject_cast<TopUpSheet*>(sheets.last().first().value<QWidget*>());
        QVERIFY(topUp);
        // Polled because the sheet may not be in its final place straight after the click.
        QVERIFY(QTest::qWaitFor([&] { return within(topUp->confirmButton()); }));
        QVERIFY(within(topUp->amountField()));
        screenshot(QStringLiteral("customer_detail_long_name") + suffix);
        // The sheet is closed so that the levels screen pushed next is not covered by it.
        ModalBottomSheet::of(topUp)->dismiss();

        auto* levels = new MembershipLevelScreen(*f->container);
        nav->push(levels);
        auto* remove = waitFor<QToolButton>("levelDelete");
        QVERIFY(remove);
        QCOMPARE(window->size(), size);
        QVERIFY(within(remove));
        auto* name = levels->findChild<ElidedLabel*>(QStringLiteral("levelName"));
        QVERIFY(name);
        QCOMPARE(name->accessibleName(), longName);
        // The narrowest window is the one where the name is required not to fit. At other widths
        // it may, and then there is no cut to check, so the accessible name above is what is
        // compared everywhere.
        if (size.width() == 800) {
            QVERIFY(name->isElided());
            QCOMPARE(name->toolTip(), longName);
        }
        screenshot(QStringLiteral("membership_levels_long_name") + suffix);
    }

    // Without membership: one tab, no points card, but "Atur Poin" stays.
    void detailWithoutMembership()
    {
        // Set before the screen is built, as its tabs depend on it. The name is lower case to show
        // that the avatar's letter is made a capital.
        setState(*f->container, currentUserProvider, std::optional<User>(crmUser(false)));
        // An object without "data" reads as an empty history, which leads to the message about no
        // deposits.
        f->server->on("GET", "/api/customers/{id}/deposits", StandInAnswer{200, QJsonObject{}});
        auto* screen = new CustomerDetailScreen(*f->container,
                                                Customer::fromJson(customer(6, QStringLiteral("eka"), 0, QJsonValue(), kGold)).value());
        nav->push(screen);
        QCOMPARE(screen->tabs()->count(), 1);
        QVERIFY(!screen->pointsCard()->isVisible());
        QVERIFY(screen->adjustPointsButton()->isVisible());
        // The level is still shown; it is the points that go away with membership.
        QVERIFY(screen->levelPill()->isVisible());
        QCOMPARE(labelText(screen, "customerAvatar"), QStringLiteral("E"));
        QVERIFY(QTest::qWaitFor([screen] { return labelText(screen, "depositMessage") == QStringLiteral("Belum ada riwayat deposit"); }));
        // Checked after the deposit message has appeared, so the screen has had time to send its
        // requests and the absent one is truly absent.
        QVERIFY(f->server->requestsTo("GET", "/api/customers/{id}/points").isEmpty());
    }

    // A long level name on a customer card is cut with "…" like the name beside it: its badge
    // stays clear of the balance at the till's sizes.
    void listCardLongLevelClearsBalance_data() { addTillSizeRows(); }
    void listCardLongLevelClearsBalance()
    {
        QFETCH(QSize, size);
        window->resize(size);
        const QString longLevel = QStringLiteral("Pelanggan Prioritas Platinum Seumur Hidup Cabang Utama Jakarta Selatan "
                                                 "dan Sekitarnya Termasuk Bekasi, Depok, Tangerang, Bogor dan Kepulauan Seribu");
        QJsonObject level = kGold;
        level["name"] = longLevel;
        // Three cases: a long level beside a short name, both of them long, and a short level that
        // must not be cut at all.
        customers = {customer(5, QStringLiteral("Dewi"), 13337.5, "0813", level),
                     customer(6, QStringLiteral("Bapak Muhammad Abdurrahman Wahyudi Kusumanegara Prawiranegara "
                                                "Sastrowardoyo Hadiningrat"),
                              13337.5, "0814", level),
                     customer(7, QStringLiteral("Sari"), 13337.5, "0815", kGold)};
        auto* screen = new CustomerListScreen(*f->container);
        nav->push(screen);
        QVERIFY(listSettled());
        QListView* view = screen->listView();
        QVERIFY(QTest::qWaitFor([view] { return view->isVisible() && view->model()->rowCount() == 3; }));
        QCOMPARE(window->size(), size);
        for (int row = 0; row < 3; ++row) {
            // The delegate is called directly with the option a view would give it: palette and
            // state from the viewport, the view's font and the row's own rectangle.
            QStyleOptionViewItem option;
            option.initFrom(view->viewport());
            option.font = view->font();
            option.rect = view->visualRect(view->model()->index(row, 0));
            TextSpans drawn(view->viewport()->size());
            {
                // The inner block ends the painter before the spans are read and before the device
                // it paints on goes away.
                QPainter painter(&drawn);
                view->itemDelegate()->paint(&painter, option, view->model()->index(row, 0));
            }
            // 13337.5 is shown in whole rupiah as "Rp 13.338", so the balance can be found by its
            // exact text.
            const auto balance = drawn.find([](const QString& t) { return t == QStringLiteral("Rp 13.338"); });
            QVERIFY(balance);
            const QString levelName = row == 2 ? QStringLiteral("Gold") : longLevel;
            // Accepts the whole level name or a cut one: without its last character, the "…", the
            // text must be how the level's name begins. That keeps a cut customer name on the same
            // card from being taken for the badge.
            const auto badge = drawn.find([&](const QString& t) {
                return t == levelName || (t.endsWith(QChar(0x2026)) && levelName.startsWith(t.chopped(1)));
            });
            QVERIFY2(badge, qPrintable(QString::number(row)));
            // The left edge of the balance is the limit. The numbers go into the message, since a
            // failure at one size is hard to place otherwise.
            QVERIFY2(badge->right < balance->left, qPrintable(QStringLiteral("row %1: badge ends at %2, balance starts at %3")
                                                                 .arg(row).arg(badge->right).arg(balance->left)));
            // Shortening the long names must not come at the price of cutting one that fits.
            if (row == 2)
                QCOMPARE(badge->text, levelName);
            else
                QVERIFY(badge->text.endsWith(QChar(0x2026)));
        }
        screenshot(QStringLiteral("customer_list_long_level_%1x%2").arg(size.width()).arg(size.height()));
    }

    // A new level posts "#6200EE"; a refused save keeps the dialog and says why; the list
    // reloads after a save.
    void levelsAddAndRefusal()
    {
        QJsonArray levels;
        // The handler reads the array through a reference, so what POST and DELETE do to it shows
        // at the next read of the list.
        f->server->on("GET", "/api/membership/levels", [&levels](const RecordedRequest&) { return StandInAnswer{200, levels}; });
        int posts = 0;
        f->server->on("POST", "/api/membership/levels", [&](const RecordedRequest& r) {
            // The first save is refused by the server, although the dialog's own checks have
            // passed, to see its message come through word for word.
            if (++posts == 1)
                return StandInAnswer::error(400, QStringLiteral("discount_percent must be between 0 and 100"));
            QJsonObject l = r.jsonObject();
            l.insert("id", 9);
            levels.append(l);
            return StandInAnswer{201, l};
        });
        MembershipLevelScreen* screen = nullptr;
        auto* dialog = openFirstLevelDialog(&screen);
        QVERIFY(dialog);
        QCOMPARE(dialog->minPointsField()->text(), QStringLiteral("0"));
        dialog->nameField()->setText(QStringLiteral("Gold"));
        // A discount in words is not sent; the dialog stays for another try.
        dialog->discountField()->setText(QStringLiteral("lima"));
        dialog->saveButton()->click();
        QCoreApplication::processEvents();
        QVERIFY(f->server->requestsTo("POST", "/api/membership/levels").isEmpty());
        QVERIFY(dialog->isVisible());
        // A discount outside 0–100 % is refused here, before anything is sent.
        for (const char* outside : {"150", "100.5", "-5"}) {
            // Refused above, just above and below the range; 100.5 shows that the limit is not
            // applied to a rounded value.
            dialog->discountField()->setText(QLatin1String(outside));
            dialog->saveButton()->click();
            QCoreApplication::processEvents();
            QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("Diskon harus antara 0 dan 100%"));
            QVERIFY(f->server->requestsTo("POST", "/api/membership/levels").isEmpty());
            QVERIFY(dialog->isVisible());
        }
        // "nan" and "inf" read as numbers but are none: they would go out as null.
        const QString notPoints = QStringLiteral("Minimal Poin harus bilangan bulat 0 atau lebih (contoh: 1.500)");
        const QString notNumbers = QStringLiteral("Minimal Poin dan Diskon harus berupa angka (contoh: 100 atau 7,5)");
        // The reason follows the field at fault: a discount that is not a number gets the general
        // text, points that are not whole get their own.
        for (const auto& [points, discount, why] : {std::tuple{"0", "nan", notNumbers}, std::tuple{"inf", "5", notPoints},
                                                    std::tuple{"NaN", "5", notPoints}}) {
            dialog->minPointsField()->setText(QLatin1String(points));
            dialog->discountField()->setText(QLatin1String(discount));
            dialog->saveButton()->click();
            QCoreApplication::processEvents();
            QCOMPARE(dialog->errorLabel()->text(), why);
            QVERIFY(f->server->requestsTo("POST", "/api/membership/levels").isEmpty());
            QVERIFY(dialog->isVisible());
        }

        // The point means different things in the two fields: "1.500" is fifteen hundred points,
        // "12.5" is twelve and a half percent. The body below shows 1500 and 12.5.
        dialog->minPointsField()->setText(QStringLiteral("1.500"));
        dialog->discountField()->setText(QStringLiteral("12.5"));
        dialog->saveButton()->click();
        QVERIFY(QTest::qWaitFor([dialog] { return dialog->errorLabel()->isVisible(); }));
        QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("discount_percent must be between 0 and 100"));
        QVERIFY(dialog->isVisible());

        // Attached before the click so that the closing cannot be missed. The dialog was left
        // filled in by the refusal, so pressing again is enough.
        QSignalSpy closed(dialog, &QDialog::finished);
        dialog->saveButton()->click();
        QVERIFY(closed.wait());
        const QJsonObject body = f->server->requestsTo("POST", "/api/membership/levels").last().jsonObject();
        // The dialog adds the default colour and is_default false, though neither was touched.
        QCOMPARE(body, QJsonObject({{"name", "Gold"}, {"min_points", 1500}, {"discount_percent", 12.5},
                                    {"is_default", false}, {"hex_color", "#6200EE"}}));
        auto* line = waitFor<QLabel>("levelLine");
        QVERIFY(line);
        QCOMPARE(line->text(), QStringLiteral("Min Poin: 1500 | Diskon: 12.5%"));
        screenshot(QStringLiteral("membership_levels"));

        // Deleting: a refusal keeps the confirmation and says why; a success closes it and the
        // emptied list shows its first-level button again.
        int deletes = 0;
        f->server->on("DELETE", "/api/membership/levels/{id}", [&](const RecordedRequest&) {
            if (++deletes == 1)
                return StandInAnswer::error(409, QStringLiteral("Level masih dipakai pelanggan"));
            levels = QJsonArray();
            return StandInAnswer{200, QJsonObject{{"message", "deleted"}}};
        });
        // A new spy on the same signal, so its last entry is the confirmation and not the level
        // dialog opened earlier.
        QSignalSpy dialogs(screen, &MembershipLevelScreen::dialogOpened);
        window->findChild<QToolButton*>(QStringLiteral("levelDelete"))->click();
        QVERIFY(!dialogs.isEmpty());
        auto* confirm = qobject_cast<QDialog*>(dialogs.last().first().value<QDialog*>());
        QVERIFY(confirm);
        QCOMPARE(confirm->windowTitle(), QStringLiteral("Hapus Level?"));
        auto* hapus = confirm->findChild<QPushButton*>(QStringLiteral("deleteLevelConfirm"));
        // The first press meets the 409. The same button works again afterwards, so the refusal
        // must not leave it disabled or the dialog closed.
        hapus->click();
        QVERIFY(QTest::qWaitFor([this] { return messenger->currentText() == QStringLiteral("Level masih dipakai pelanggan"); }));
        QVERIFY(confirm->isVisible());
        // The id in the path is the 9 that the POST handler gave out, so the screen works with the
        // reloaded level.
        QCOMPARE(f->server->requestsTo("DELETE", "/api/membership/levels/{id}").first().path,
                 QStringLiteral("/api/membership/levels/9"));
        QSignalSpy confirmClosed(confirm, &QDialog::finished);
        hapus->click();
        QVERIFY(confirmClosed.wait());
        // Its return shows that the list was read again after the deletion and came back empty.
        QVERIFY(waitFor<QPushButton>("membershipLevelAddFirst"));
    }

    // Points are whole and read as rupiah amounts do, typed or pasted: "1,500" is fifteen hundred
    // points, not one and a half; a fraction, a sign or a currency is refused before anything goes.
    void levelPointsReadAsWholeAmounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("points"); // -1: refused
        // Adds each case twice, the word after the comma telling amountRowIsPasted() which way to
        // enter the text.
        const auto row = [](const char* name, const char* text, double points) {
            for (const char* how : {", typed", ", pasted"})
                QTest::newRow(QByteArray(name).append(how).constData()) << QString::fromUtf8(text) << points;
        };
        // A separator followed by three digits groups thousands, whether it is a point or a comma.
        // In "1,5" or "99.6" it can only be a decimal sign, and points have no decimals.
        row("grouped with a point", "1.500", 1500);
        row("grouped with a comma", "1,500", 1500);
        row("millions, points", "1.000.000", 1000000);
        row("millions, commas", "1,000,000", 1000000);
        row("plain", "250", 250);
        row("zero", "0", 0);
        row("decimal comma", "1,5", -1);
        row("grouped with decimals", "1.250,5", -1);
        row("decimal point", "99.6", -1);
        row("negative", "-5", -1);
        row("rupiah", "Rp 1.500", -1);
        row("exponent", "1e3", -1);
    }
    void levelPointsReadAsWholeAmounts()
    {
        QFETCH(QString, text);
        QFETCH(double, points);
        QJsonArray levels;
        f->server->on("GET", "/api/membership/levels", [&levels](const RecordedRequest&) { return StandInAnswer{200, levels}; });
        f->server->on("POST", "/api/membership/levels", [&](const RecordedRequest& r) {
            QJsonObject l = r.jsonObject();
            l.insert("id", 9);
            levels.append(l);
            return StandInAnswer{201, l};
        });
        auto* dialog = openFirstLevelDialog();
        QVERIFY(dialog);
        dialog->nameField()->setText(QStringLiteral("Gold"));
        // The field leaves the text as it was entered, unlike the top-up's field, which regroups
        // while typing; reading it happens on save.
        enterAmount(dialog->minPointsField(), text, amountRowIsPasted());
        QCOMPARE(dialog->minPointsField()->text(), text);
        dialog->saveButton()->click();
        if (points < 0) {
            QCoreApplication::processEvents();
            QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("Minimal Poin harus bilangan bulat 0 atau lebih (contoh: 1.500)"));
            QVERIFY(dialog->isVisible());
            QVERIFY(f->server->requestsTo("POST", "/api/membership/levels").isEmpty());
            // The refused dialog is still open and is closed here, before the window is taken
            // down.
            dialog->reject();
            return;
        }
        QSignalSpy closed(dialog, &QDialog::finished);
        // The closing waits for the server's answer, so a spy attached after the click still sees
        // it. On a timeout the dialog's own error text explains the failure.
        QVERIFY2(closed.wait(), qPrintable(dialog->errorLabel()->text()));
        const auto posts = f->server->requestsTo("POST", "/api/membership/levels");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().jsonObject().value("min_points").toDouble(), points);
    }

    // A level the back office stored without sending it back readable: the dialog closes as
    // saved and the list shows the level, after one request.
    void levelSavedWithoutTheLevelBack_data()
    {
        // In both rows the status says stored while the body holds no level that could be read.
        QTest::addColumn<StandInAnswer>("answer");
        QTest::newRow("201 no body") << StandInAnswer{201};
        QTest::newRow("200 without the keys") << StandInAnswer{200, QJsonObject{{"message", "Level dibuat"}}};
    }
    void levelSavedWithoutTheLevelBack()
    {
        QFETCH(StandInAnswer, answer);
        QJsonArray levels;
        f->server->on("GET", "/api/membership/levels", [&levels](const RecordedRequest&) { return StandInAnswer{200, levels}; });
        // Keeps the level under id 9 and then sends the row's answer, so the list can learn of it
        // by reading the levels again.
        f->server->on("POST", "/api/membership/levels", [&](const RecordedRequest& r) {
            QJsonObject l = r.jsonObject();
            l.insert("id", 9);
            levels.append(l);
            return answer;
        });
        auto* dialog = openFirstLevelDialog();
        QVERIFY(dialog);
        dialog->nameField()->setText(QStringLiteral("Silver"));
        dialog->discountField()->setText(QStringLiteral("2.5"));
        QSignalSpy closed(dialog, &QDialog::finished);
        dialog->saveButton()->click();
        QVERIFY2(closed.wait(), qPrintable(dialog->errorLabel()->text()));
        // Accepted, not merely closed: whoever opened the dialog has to treat this as a save.
        QCOMPARE(closed.first().first().toInt(), int(QDialog::Accepted));
        QVERIFY(waitFor<QLabel>("levelLine"));
        QCOMPARE(f->server->requestsTo("POST", "/api/membership/levels").size(), 1);
    }

    // A level change the back office made but whose answer was lost (a gateway's 504): the error
    // shows, the list behind is read again and shows the change, and a second press of "Simpan"
    // goes under the same "Idempotency-Key", so the new level is not made twice.
    // Head office raises Gold's minimum and recolours it while the dialog is open; the owner
    // changes the discount, or the minimum too, or the levels cannot be read at save time.
    void levelEditGoesOverHeadOfficesLevel_data()
    {
        QTest::addColumn<QString>("minPoints");   // typed by the owner ("" leaves it)
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<int>("answer");          // to the clash question: 1 save mine, 0 cancel, -1 none asked
        QTest::addColumn<QJsonObject>("sent");    // the PUT's body; empty: none sent
        // The merge for a discount changed here: 12.5 from the owner, 1000 and "#000000" from head
        // office. In the clash row the typed 750 takes the place of the 1000, and the colour still
        // comes from head office.
        const QJsonObject kept{{"name", "Gold"}, {"min_points", 1000}, {"discount_percent", 12.5}, {"is_default", false},
                               {"hex_color", "#000000"}};
        QTest::newRow("minimum and colour there, discount here: both kept") << "" << 200 << -1 << kept;
        QJsonObject mine = kept;
        mine.insert("min_points", 750);
        QTest::newRow("minimum on both sides, mine when asked") << "750" << 200 << 1 << mine;
        QTest::newRow("minimum on both sides, cancelled") << "750" << 200 << 0 << QJsonObject{};
        // Without a fresh read the dialog cannot know what changed on the other side, so it must
        // not overwrite it.
        QTest::newRow("levels read fails with 500: nothing sent") << "" << 500 << -1 << QJsonObject{};
    }
    void levelEditGoesOverHeadOfficesLevel()
    {
        QFETCH(QString, minPoints);
        QFETCH(int, readStatus);
        QFETCH(int, answer);
        QFETCH(QJsonObject, sent);
        QJsonArray levels{kGold};
        int status = 200;
        // Both the array and the status are read by reference, so they can be changed after the
        // dialog has opened.
        f->server->on("GET", "/api/membership/levels", [&](const RecordedRequest&) {
            return status == 200 ? StandInAnswer{200, levels} : StandInAnswer::error(status, QStringLiteral("Server sibuk"));
        });
        f->server->on("PUT", "/api/membership/levels/{id}", [&](const RecordedRequest& r) {
            QJsonObject l = r.jsonObject();
            l.insert("id", 2);
            return StandInAnswer{200, l};
        });
        auto* screen = new MembershipLevelScreen(*f->container);
        nav->push(screen);
        QSignalSpy dialogs(screen, &MembershipLevelScreen::dialogOpened);
        auto* edit = waitFor<QToolButton>("levelEdit");
        QVERIFY(edit);
        edit->click();
        QVERIFY(!dialogs.isEmpty());
        QPointer<MembershipLevelDialog> dialog = qobject_cast<MembershipLevelDialog*>(dialogs.last().first().value<QDialog*>());
        QVERIFY(dialog);
        // From here on the server's level differs from the one the dialog was opened with: its
        // minimum goes from 500 to 1000 and its colour changes.
        QJsonObject theirs = kGold;
        theirs.insert("min_points", 1000);
        theirs.insert("hex_color", "#000000");
        levels = QJsonArray{theirs};
        status = readStatus;
        // A comma works as the decimal sign here, and a field the owner leaves alone is not typed
        // into, so it counts as unchanged.
        dialog->discountField()->setText(QStringLiteral("12,5"));
        if (!minPoints.isEmpty())
            dialog->minPointsField()->setText(minPoints);
        dialog->saveButton()->click();
        if (answer >= 0) {
            // The level dialog may itself be the active modal one, so the wait is for a different
            // dialog on top of it.
            QVERIFY(QTest::qWaitFor([&] {
                auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                return modal && modal != dialog;
            }));
            auto* question = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The question names head office's value, so the owner knows what would be replaced.
            QVERIFY(question->findChild<QLabel*>("confirmMessage")->text().contains("1000"));
            question->findChild<QPushButton*>(answer ? "confirmButton" : "cancelButton")->click();
        }
        if (sent.isEmpty()) {
            // An enabled save button marks the end of the attempt; only then does an empty list of
            // PUTs prove anything.
            QVERIFY(QTest::qWaitFor([&] { return dialog->saveButton()->isEnabled(); }));
            QVERIFY(dialog->isVisible());
            if (readStatus != 200)
                QVERIFY(dialog->errorLabel()->isVisible() && dialog->errorLabel()->text().contains("Server sibuk"));
            QVERIFY(f->server->requestsTo("PUT", "/api/membership/levels/{id}").isEmpty());
            dialog->reject();
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }));
        const auto puts = f->server->requestsTo("PUT", "/api/membership/levels/{id}");
        QCOMPARE(puts.size(), 1);
        // The whole body is compared: a PUT replaces the level, so a field left at its old value
        // would undo head office's change.
        QCOMPARE(puts.first().jsonObject(), sent);
    }

    void levelLostAnswer_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("add") << QStringLiteral("add");
        QTest::newRow("edit") << QStringLiteral("edit");
        QTest::newRow("delete") << QStringLiteral("delete");
    }
    void levelLostAnswer()
    {
        QFETCH(QString, change);
        QJsonArray levels;
        // Editing and deleting need a level to work on, adding starts from the empty list and its
        // first-level button.
        if (change != QLatin1String("add"))
            levels.append(kGold);
        f->server->on("GET", "/api/membership/levels", [&levels](const RecordedRequest&) { return StandInAnswer{200, levels}; });
        QHash<QString, QJsonObject> made;  // what each key made
        f->server->on("POST", "/api/membership/levels", [&](const RecordedRequest& r) {
            const QString key = r.header("Idempotency-Key");
            if (!key.isEmpty() && made.contains(key))
                return StandInAnswer{201, made.value(key)};
            QJsonObject l = r.jsonObject();
            l.insert("id", 9 + int(levels.size()));
            levels.append(l);
            made.insert(key, l);
            // The level is stored before the 504 goes out, as when a gateway gives up after the
            // back office has done its work.
            return made.size() == 1 ? StandInAnswer::error(504, QStringLiteral("Gateway Timeout")) : StandInAnswer{201, l};
        });
        int puts = 0;
        // A repeated PUT writes the same level over itself, so here it is the change that counts
        // and not the number of levels.
        f->server->on("PUT", "/api/membership/levels/{id}", [&](const RecordedRequest& r) {
            QJsonObject l = r.jsonObject();
            l.insert("id", 2);
            levels = QJsonArray{l};
            return ++puts == 1 ? StandInAnswer::error(504, QStringLiteral("Gateway Timeout")) : StandInAnswer{200, l};
        });
        // The deletion takes effect and its answer is lost every time, so the screen can find out
        // only by reading the list.
        f->server->on("DELETE", "/api/membership/levels/{id}", [&](const RecordedRequest&) {
            levels = QJsonArray();
            return StandInAnswer::error(504, QStringLiteral("Gateway Timeout"));
        });
        auto* screen = new MembershipLevelScreen(*f->container);
        nav->push(screen);
        QSignalSpy dialogs(screen, &MembershipLevelScreen::dialogOpened);
        const QString button = change == QLatin1String("add") ? QStringLiteral("membershipLevelAddFirst")
                                                              : change == QLatin1String("edit") ? QStringLiteral("levelEdit")
                                                                                                : QStringLiteral("levelDelete");
        QVERIFY(QTest::qWaitFor([&] {
            auto* b = window->findChild<QAbstractButton*>(button);
            return b && b->isVisible();
        }));
        window->findChild<QAbstractButton*>(button)->click();
        QVERIFY(!dialogs.isEmpty());
        // Taken after the dialog has opened, so the reads counted below are those caused by the
        // change itself.
        const int reads = int(f->server->requestsTo("GET", "/api/membership/levels").size());

        if (change == QLatin1String("delete")) {
            QPointer<QDialog> confirm = dialogs.last().first().value<QDialog*>();
            confirm->findChild<QPushButton*>(QStringLiteral("deleteLevelConfirm"))->click();
            // The error is shown, and still the list is read once more and turns out empty.
            QVERIFY(QTest::qWaitFor([this] { return messenger->currentText() == QStringLiteral("Gateway Timeout"); }));
            QVERIFY(QTest::qWaitFor([&] { return int(f->server->requestsTo("GET", "/api/membership/levels").size()) == reads + 1; }));
            QVERIFY(waitFor<QPushButton>("membershipLevelAddFirst"));
            return;
        }

        QPointer<MembershipLevelDialog> dialog = qobject_cast<MembershipLevelDialog*>(dialogs.last().first().value<QDialog*>());
        QVERIFY(dialog);
        dialog->nameField()->setText(QStringLiteral("Gold"));
        dialog->discountField()->setText(QStringLiteral("15"));
        dialog->saveButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return dialog->errorLabel()->isVisible(); }));
        QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("Gateway Timeout"));
        // Adding costs one read, the one after the failure. For an edit there is one more in
        // front, as the level is compared with the server's before the PUT.
        QVERIFY(dialog->isVisible());
        // An edit reads the level before it is sent, then the list is read again.
        const int afterSave = reads + (change == QLatin1String("edit") ? 2 : 1);
        QVERIFY(QTest::qWaitFor([&] { return int(f->server->requestsTo("GET", "/api/membership/levels").size()) == afterSave; }));
        // The list behind the dialog already shows the new discount. The minimum is 0 for the
        // added level, the dialog's default, and Gold's 500 for the edited one.
        QVERIFY(QTest::qWaitFor([&] {
            auto* line = window->findChild<QLabel*>(QStringLiteral("levelLine"));
            return line && line->isVisible() && line->text() == QStringLiteral("Min Poin: %1 | Diskon: 15.0%")
                                                                   .arg(change == QLatin1String("add") ? 0 : 500);
        }));

        QSignalSpy closed(dialog, &QDialog::finished);
        // The save button is enabled again once the failed attempt is over; pressing it sooner
        // would do nothing and the wait for the closing would time out.
        QVERIFY(QTest::qWaitFor([&] { return dialog->saveButton()->isEnabled(); }));
        dialog->saveButton()->click();
        QVERIFY(closed.wait());
        QCOMPARE(closed.first().first().toInt(), int(QDialog::Accepted));
        const QList<RecordedRequest> sent = f->server->requestsTo(change == QLatin1String("add") ? "POST" : "PUT",
                                                                  change == QLatin1String("add") ? "/api/membership/levels"
                                                                                                 : "/api/membership/levels/{id}");
        QCOMPARE(sent.size(), 2);
        QVERIFY(!sent[0].header("Idempotency-Key").isEmpty());
        QCOMPARE(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
        QCOMPARE(levels.size(), 1);
    }

    // A workbook of 150 rows: the first 100 go in one bulk request with their amounts read the
    // Indonesian way, the server's counts show, and the 50 left out are said.
    void importReadsAmountsAndSaysWhatWasLeftOut()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        const QString file = docs.filePath(QStringLiteral("pelanggan.xlsx"));
        // The headings carry spaces and capitals on purpose, to be matched as name and phone all
        // the same. The seven amounts try the ways people write money; the rows after them hold
        // their own index, and the second customer has an empty email.
        const PythonRun written = runPython(QStringLiteral(R"PY(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data"
ws.append([" Name ", "PHONE", "email", "balance", "membership_points"])
amounts = ["Rp 50.000", "1.000.000", "-500", 50000, "50000.0", "abc", "50,000"]
for i in range(150):
    bal = amounts[i] if i < len(amounts) else str(i)
    ws.append(["Pelanggan %d" % (i + 1), "0812%04d" % i, "" if i == 1 else "p%d@contoh.com" % i, bal, "10"])
wb.save(sys.argv[1])
)PY"), {file});
        QVERIFY2(written.ok, written.err.constData());
        // Canned counts, not worked out from the rows sent. The row numbers in the errors are
        // places in the request, counted from 1.
        f->server->on("POST", "/api/customers/bulk", StandInAnswer{200, QJsonObject{
            {"success_count", 97}, {"error_count", 2}, {"errors", QJsonArray{"Row 3: phone taken", "Row 9: bad email"}}}});

        ImportCustomersDialog dialog(*f->container);
        // The picker answers with the path set here, so _pickFile() runs without a file window.
        nextPick = file;
        await(dialog._pickFile());
        QVERIFY2(!dialog.error(), qPrintable(dialog.error().value_or(QString())));
        QCOMPARE(dialog.rows().size(), 100);
        QCOMPARE(dialog.rowsLeftOut(), 50);
        QCOMPARE(labelText(&dialog, "importPreviewHeading"), QStringLiteral("Pratinjau Pelanggan (100)"));
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("importButton"))->text(), QStringLiteral("Impor 100 Pelanggan"));
        QVERIFY(labelText(&dialog, "previewLeftOut").contains(QStringLiteral("50 baris lainnya dilewati")));

        await(dialog._import());
        const QList<RecordedRequest> bulk = f->server->requestsTo("POST", "/api/customers/bulk");
        QCOMPARE(bulk.size(), 1);
        const QJsonArray sent = bulk.first().json.toArray();
        // 100 rows less the two refused. Those were the third and the sixth, so the later ones
        // move up: sent.at(2) is Pelanggan 4 and sent.at(4) is Pelanggan 7.
        QCOMPARE(sent.size(), 98);  // "-500" is refused, "abc" is no amount
        QCOMPARE(sent.at(0).toObject().value("balance").toDouble(), 50000.0);
        QCOMPARE(sent.at(1).toObject().value("balance").toDouble(), 1000000.0);
        // An empty cell goes out as null, where the forms for a single customer send "".
        QVERIFY(sent.at(1).toObject().value("email").isNull());
        QCOMPARE(sent.at(2).toObject().value("balance").toDouble(), 50000.0);
        QCOMPARE(sent.at(3).toObject().value("balance").toDouble(), 50000.0);
        QCOMPARE(sent.at(4).toObject().value("name").toString(), QStringLiteral("Pelanggan 7"));
        QCOMPARE(sent.at(4).toObject().value("balance").toDouble(), 50000.0);  // "50,000": a comma before three digits groups thousands
        QCOMPARE(sent.at(0).toObject().value("membership_points").toDouble(), 10.0);
        QCOMPARE(dialog.successCount(), 97);
        // The two rows refused here and the two the server reports.
        QCOMPARE(dialog.failureCount(), 4);
        // The back office counts the rows it was sent; the user reads sheet rows (two refused above).
        QCOMPARE(dialog.messages().mid(2), (QStringList{QStringLiteral("Row 5: phone taken"), QStringLiteral("Row 12: bad email")}));
        // The rows refused before sending come first in the messages and carry sheet row, name,
        // column and the value found.
        QCOMPARE(dialog.messages().mid(0, 2), (QStringList{QStringLiteral("Baris 4 (Pelanggan 3): balance tidak boleh negatif (-500)"),
                                                          QStringLiteral("Baris 7 (Pelanggan 6): balance \"abc\" bukan angka")}));
        // After an import that went through, pressing again would send the same customers once
        // more.
        QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("importButton"))->isEnabled());
        // The list is not reloaded by an import: its only reads are of the customers already
        // there, to match them.
        for (const RecordedRequest& r : gets())
            QCOMPARE(r.queryValue("limit"), QStringLiteral("500"));
    }

    // An import the back office took (2xx) without counts: every customer sent counts as
    // imported and the import is not offered again.
    void importTakenWithoutCounts_data()
    {
        addTakenWithoutTheRecordRows(QJsonObject{{"message", "Import selesai"}});
    }
    void importTakenWithoutCounts()
    {
        QFETCH(StandInAnswer, answer);
        f->server->on("POST", "/api/customers/bulk", answer);
        WorkbookSheet sheet;
        sheet.name = QStringLiteral("Data");
        // Two columns are enough; the others may be missing from the sheet altogether.
        sheet.rows = {workbookTextRow({"name", "phone"}), workbookTextRow({"Budi", "0811"}), workbookTextRow({"Sari", "0812"})};
        nextPick = docs.filePath(QStringLiteral("dua.xlsx"));
        QVERIFY(writeWorkbook(nextPick, {sheet}));
        ImportCustomersDialog dialog(*f->container);
        await(dialog._pickFile());
        QCOMPARE(dialog.rows().size(), 2);
        await(dialog._import());
        // Without counts from the server, the number sent is the best figure there is, and none
        // are reported as failed.
        QCOMPARE(dialog.successCount(), 2);
        QCOMPARE(dialog.failureCount(), 0);
        QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("importButton"))->isEnabled());
        QCOMPARE(f->server->requestsTo("POST", "/api/customers/bulk").size(), 1);
    }

    // A workbook the export wrote imports back, and creates nobody twice: customers already there
    // (same phone, written another way too) and a phone the sheet repeats are skipped and said
    // so; importing the same file again creates no one; negative points are refused on their row.
    void exportImportsBackWithoutDuplicates()
    {
        // The one customer already there has a phone with a dash, so matching must look at the
        // digits and not the text.
        customers.append(customer(1, QStringLiteral("Budi"), 250000, "0811-1111"));
        auto* screen = new CustomerListScreen(*f->container);
        nav->push(screen);
        QVERIFY(listSettled());
        QSignalSpy done(screen, &CustomerListScreen::exportFinished);
        screen->exportButton()->click();
        QVERIFY(done.wait(20000));
        const QString exported = done.first().first().toString();
        QVERIFY(!exported.isEmpty());

        // The export read back, with new customers added below its rows.
        Result<Workbook> book = readWorkbook(exported);
        QVERIFY(book);
        WorkbookSheet sheet = book->sheets.first();
        // Below the heading and Budi these become sheet rows 3 to 6: negative points, a new
        // customer, that customer's phone with a space for the dash, and Budi's phone with 62 for
        // the leading 0. They end before the export's last column, the status.
        sheet.rows.append(workbookTextRow({"Sari", "+62 812 2222", "", "", "0", "-3"}));
        sheet.rows.append(workbookTextRow({"Ani", "0813-3333", "", "", "0", "5"}));
        sheet.rows.append(workbookTextRow({"Ani lagi", "0813 3333", "", "", "0", "0"}));
        sheet.rows.append(workbookTextRow({"Budi baru", "62811 1111", "", "", "0", "0"}));
        nextPick = docs.filePath(QStringLiteral("kembali.xlsx"));
        QVERIFY(writeWorkbook(nextPick, {sheet}));
        // The back office creates what it is sent, and lists it from then on.
        f->server->on("POST", "/api/customers/bulk", [this](const RecordedRequest& r) {
            // What is sent is added to the list the next GET serves, so the second round meets a
            // back office that already has Ani.
            for (const QJsonValue& v : r.json.toArray())
                customers.append(customer(int(customers.size()) + 1, v.toObject().value("name").toString(), 0,
                                          v.toObject().value("phone")));
            return StandInAnswer{200, QJsonObject{{"success_count", r.json.toArray().size()}, {"error_count", 0}}};
        });
        // A fresh dialog each time, as if the owner had chosen the same file again later.
        for (int round = 0; round < 2; ++round) {
            ImportCustomersDialog dialog(*f->container);
            await(dialog._pickFile());
            QVERIFY2(!dialog.error(), qPrintable(dialog.error().value_or(QString())));
            QCOMPARE(dialog.rows().size(), 5);
            await(dialog._import());
            const QList<RecordedRequest> bulk = f->server->requestsTo("POST", "/api/customers/bulk");
            // The count covers both rounds. In the second, the rows are refused or skipped one and
            // all, and an empty request is not sent.
            QCOMPARE(bulk.size(), 1);  // the second round sends nothing
            const QJsonArray sent = bulk.first().json.toArray();
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent.at(0).toObject().value("name").toString(), QStringLiteral("Ani"));
            // Skipped rows are neither successes nor failures: the one failure is Sari's negative
            // points, in both rounds.
            QCOMPARE(dialog.successCount(), round == 0 ? 1 : 0);
            QCOMPARE(dialog.failureCount(), 1);
            const QStringList said = dialog.messages();
            QCOMPARE(said.at(0), QStringLiteral("Baris 3 (Sari): membership_points tidak boleh negatif (-3)"));
            QVERIFY2(said.contains(QStringLiteral("Baris 2 (Budi): sudah ada (telepon 0811-1111, Budi), dilewati")), qPrintable(said.join('\n')));
            // The reason changes between rounds. At first row 5 repeats row 4 of the sheet; later
            // Ani is already in the back office, and that is what is reported.
            QVERIFY(said.contains(round == 0 ? QStringLiteral("Baris 5 (Ani lagi): telepon 0813 3333 sama dengan baris 4, dilewati")
                                             : QStringLiteral("Baris 5 (Ani lagi): sudah ada (telepon 0813 3333, Ani), dilewati")));
            QVERIFY(said.contains(QStringLiteral("Baris 6 (Budi baru): sudah ada (telepon 62811 1111, Budi), dilewati")));
            // The dialog is never shown here, so isVisible() would be false; isVisibleTo() asks
            // whether the label would appear with it.
            QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("importMessages"))->isVisibleTo(&dialog));
        }
        // Budi and Ani, after two imports of five rows each.
        QCOMPARE(customers.size(), 2);
    }

    void importTemplateReadsBack()
    {
        if (!openpyxlAvailable())
            QSKIP("python3-openpyxl is not installed");
        ImportCustomersDialog dialog(*f->container);
        // The spy counts the saved signal, so a template that failed to be written would show up
        // here before the file is looked at.
        QSignalSpy saved(&dialog, &ExcelImportDialog::templateSaved);
        await(dialog._downloadTemplate());
        QCOMPARE(saved.size(), 1);
        const QString path = docs.filePath(QStringLiteral("customer_import_template.xlsx"));
        QCOMPARE(opened, QStringList{path});
        // Joining the cells works only if each one is text, so this also checks that the
        // template's balances and points are written as text, with no empty cell.
        const PythonRun run = runPython(QStringLiteral(R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(wb.sheetnames)
for r in wb["Customers"].iter_rows(values_only=True):
    print("|".join(r))
)PY"), {path});
        QVERIFY2(run.ok, run.err.constData());
        const QStringList lines = QString::fromUtf8(run.out).trimmed().split(QLatin1Char('\n'));
        // The sheet names, the heading and two example customers. The heading lacks the export's
        // membership_status, which an import does not need.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QStringLiteral("['Customers']"));
        QCOMPARE(lines.at(1), QStringLiteral("name|phone|email|address|balance|membership_points"));
        QVERIFY(lines.at(2).contains(QStringLiteral("|08123456789|")));
        QVERIFY(lines.at(3).contains(QStringLiteral("|08987654321|")));

        // Imported as it is, the template sends its two customers.
        f->server->on("POST", "/api/customers/bulk", StandInAnswer{200, QJsonObject{{"success_count", 2}, {"error_count", 0}}});
        // The file just written is chosen as it is, to prove that the examples pass the import's
        // own checks.
        nextPick = path;
        await(dialog._pickFile());
        await(dialog._import());
        const QJsonArray sent = f->server->requestsTo("POST", "/api/customers/bulk").first().json.toArray();
        QCOMPARE(sent.size(), 2);
        // The phone keeps its leading 0, which a number cell would have lost, and the example
        // balance is read as 50000.
        QCOMPARE(sent.at(0).toObject().value("phone").toString(), QStringLiteral("08123456789"));
        QCOMPARE(sent.at(0).toObject().value("balance").toDouble(), 50000.0);
    }
};

// Creates the application object the widgets need and runs the slots as tests. The .moc include
// must follow in this file because the Q_OBJECT class has no header of its own.
QTEST_MAIN(TestCustomerScreens)
#include "tst_customer_screens.moc"
