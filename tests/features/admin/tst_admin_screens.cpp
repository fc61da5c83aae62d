// The platform administrator's screens against the stand-in back office: the dashboard with its
// figures, store list, pager, search and status switch; the store details; the blog studio.

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/admin/presentation/admin_blog_screen.h"
#include "features/admin/presentation/admin_dashboard_screen.h"
#include "features/admin/presentation/store_details_screen.h"
#include "features/admin/providers/admin_providers.h"
#include "features/profile/presentation/image_picker.h"
#include "support/screen_window.h"
#include "support/till_sizes.h"
#include "support/sync_test_fixture.h"

namespace {

QJsonObject storeJson(int id, const QString& name, bool active = true, const QString& type = QStringLiteral("retail"))
{
    return QJsonObject{{"id", id}, {"name", name}, {"is_active", active}, {"system_type", type}};
}

// Builds a post as the server holds it. Id 1 gets an empty summary so that the card's placeholder
// text can be tested; other ids get "Ringkasan" plus their id. A draft carries a null
// "published_at". The creation time is late on 9 January UTC while the publishing time falls on
// the 10th, so the date on a card tells which of the two it was taken from.
QJsonObject postJson(int id, const QString& title, bool published)
{
    return QJsonObject{{"id", id},
                       {"title", title},
                       {"slug", QStringLiteral("slug-%1").arg(id)},
                       {"content", "# Judul\n\nIsi **tebal**."},
                       {"summary", id == 1 ? QString() : QStringLiteral("Ringkasan %1").arg(id)},
                       {"is_published", published},
                       {"published_at", published ? QJsonValue("2026-01-10T02:00:00Z") : QJsonValue()},
                       {"created_at", "2026-01-09T23:30:00Z"}};
}

} // namespace

class TestAdminScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;
    // Holds the screens under test. They are built on the fixture's container, so cleanup() closes
    // the window before it stops the fixture.
    std::unique_ptr<QWidget> window;
    // Set by openScreenWindow() in init() and not deleted here. The same goes for messenger; both
    // belong to the current test's window and must not be used after cleanup().
    Navigator* nav = nullptr;
    ScaffoldMessenger* messenger = nullptr;
    // The server's store table. Order matters: a page is a slice by position, so the first 20
    // matching entries make page 1 at a limit of 20.
    QList<QJsonObject> stores;
    // A total to report in place of the real count. Below 0 means no override, because 0 is itself
    // a case under test: an answer whose total reads as 0.
    int storesTotalOverride = -1;
    // A page size to report in place of the requested one, with -1 for none. It changes the
    // metadata alone; the rows are still cut by the limit the screen asked for.
    int storesLimitOverride = -1;
    QList<QJsonObject> posts;
    QTemporaryDir dir;
    QString nextPick;

    // Takes the path without the "/api" prefix, while the server->on() calls need it written out.
    // The result lists the recorded requests in the order they are compared and counted by the
    // tests.
    QList<RecordedRequest> requests(const QString& method, const QString& path)
    {
        return f->server->requestsTo(method, QStringLiteral("/api") + path);
    }
    // Registers the default answers. A test that needs another one registers the same method and
    // path again later, which replaces the default from then on; the recorded requests stay.
    void serve()
    {
        // Fixed figures, independent of the stores list. The large amounts check the short money
        // form: 2.5e9 must show as "Rp 2.5M" and 1240000, rounded to one decimal, as "Rp 1.2jt".
        f->server->on("GET", "/api/admin/stats",
                      StandInAnswer{200, QJsonObject{{"total_stores", 25}, {"active_stores", 22}, {"suspended_stores", 3},
                                                     {"total_revenue", 2.5e9}, {"total_pending", 1240000},
                                                     {"daily_revenue", QJsonArray{QJsonObject{{"date", "2024-02-05"}, {"amount", 1500000}},
                                                                                  QJsonObject{{"date", "2024-02-06"}, {"amount", 2500000}},
                                                                                  QJsonObject{{"date", "2024-02-07"}, {"amount", 1800000}}}}}});
        // Filters by name first and pages afterwards, so the total counts the matches and not the
        // rows sent.
        f->server->on("GET", "/api/admin/stores", [this](const RecordedRequest& r) {
            const int page = r.queryValue("page").toInt();
            const int limit = r.queryValue("limit").toInt();
            const QString search = r.queryValue("search");
            QJsonArray found;
            for (const QJsonObject& s : std::as_const(stores))
                if (search.isEmpty() || s.value("name").toString().contains(search, Qt::CaseInsensitive))
                    found.append(s);
            QJsonArray rows;
            // Pages count from 1: page 3 at a limit of 20 starts at index 40, and with 45 matches
            // it yields the five rows 40 to 44. A page past the end gives an empty list. A page of
            // 0 would start at a negative index, so callers must ask from 1.
            for (qsizetype i = qsizetype(page - 1) * limit; i < found.size() && rows.size() < limit; ++i)
                rows.append(found.at(i));
            // The test is >= 0 and not > 0, so that an override of 0 takes effect.
            const int total = storesTotalOverride >= 0 ? storesTotalOverride : int(found.size());
            const int size = storesLimitOverride >= 0 ? storesLimitOverride : limit;
            return StandInAnswer{200, QJsonObject{{"data", rows}, {"metadata", QJsonObject{{"total", total}, {"page", page}, {"limit", size}}}}};
        });
        // Writes the flag into the server's own list, so the next list request shows it. Ids are
        // compared as text because the path parameter is text. An id that matches no store changes
        // nothing and is still answered with 200.
        f->server->on("PUT", "/api/admin/stores/{id}/status", [this](const RecordedRequest& r) {
            for (QJsonObject& s : stores)
                if (QString::number(s.value("id").toInteger()) == r.param("id"))
                    s.insert("is_active", r.jsonObject().value("is_active"));
            return StandInAnswer{200, QJsonObject{{"message", "ok"}}};
        });
        // Works like the store list but with a fixed page size of 20, and it sends its paging data
        // under "meta" where the store list uses "metadata".
        f->server->on("GET", "/api/admin/blog", [this](const RecordedRequest& r) {
            const int page = r.queryValue("page").toInt();
            const QString search = r.queryValue("search");
            QJsonArray found;
            for (const QJsonObject& p : std::as_const(posts))
                if (search.isEmpty() || p.value("title").toString().contains(search, Qt::CaseInsensitive))
                    found.append(p);
            QJsonArray rows;
            for (qsizetype i = qsizetype(page - 1) * 20; i < found.size() && rows.size() < 20; ++i)
                rows.append(found.at(i));
            return StandInAnswer{200, QJsonObject{{"data", rows}, {"meta", QJsonObject{{"total", found.size()}, {"page", page}, {"limit", 20}}}}};
        });
        // Echoes the post with an id but does not add it to posts, so the list a screen reads
        // after saving is unchanged. Tests that need the server to keep the post register their
        // own handler.
        f->server->on("POST", "/api/admin/blog", [](const RecordedRequest& r) {
            QJsonObject post = r.jsonObject();
            post.insert("id", 77);
            return StandInAnswer{201, QJsonObject{{"data", post}}};
        });
        // Echoes the body and leaves posts untouched: after an edit, the list still shows the old
        // version. The deletion below likewise removes nothing.
        f->server->on("PUT", "/api/admin/blog/{id}", [](const RecordedRequest& r) {
            return StandInAnswer{200, QJsonObject{{"data", r.jsonObject()}}};
        });
        f->server->on("DELETE", "/api/admin/blog/{id}", StandInAnswer{200, QJsonObject{}});
        f->server->on("POST", "/api/upload", StandInAnswer{200, QJsonObject{{"url", "https://cdn.test/cover.jpg"}}});
    }
    // Appends stores named "Toko 01", "Toko 02" and so on, with ids from 1. The padding keeps
    // names in the same order as ids. Multiples of five are suspended, so stores 5, 10 and 15 are
    // inactive. Ids restart at 1 on each call, so clear the list before calling it a second time.
    void addStores(int count)
    {
        for (int i = 1; i <= count; ++i)
            stores.append(storeJson(i, QStringLiteral("Toko %1").arg(i, 2, 10, QLatin1Char('0')), i % 5 != 0));
    }
    // Finds a descendant at any depth by type and object name, or null when there is none. Tests
    // rely on the null to check that something is gone. Where several widgets share a name, such
    // as "storeSwitch", pass the card as root to reach the right one.
    template <class W>
    W* child(QWidget* root, const char* name)
    {
        return root->findChild<W*>(QLatin1String(name));
    }
    // The confirmation dialog on screen; answers it.
    bool answerConfirm(QWidget* root, bool yes)
    {
        // Assigned inside the wait below, so that after success it points at the very dialog that
        // was seen on screen.
        QDialog* dialog = nullptr;
        // The dialog may open a turn of the event loop after the click, hence the wait. Checking
        // visibility matters as well: a closed dialog can still exist as a child until it is
        // deleted, and must not be taken for the new one. On timeout the function returns false
        // and the caller's QVERIFY fails.
        if (!QTest::qWaitFor([&] {
                dialog = root->findChild<QDialog*>(QStringLiteral("confirmDialog"));
                return dialog && dialog->isVisible();
            }))
            return false;
        child<QPushButton>(dialog, yes ? "confirmButton" : "cancelButton")->click();
        return true;
    }
    // Names on the shown cards, in the order findChildren() returns them. Long names may come back
    // cut, since this reads the label's text.
    QStringList cardNames(AdminDashboardScreen* screen)
    {
        QStringList names;
        // A label whose parent is hidden is skipped, so a card taken off the page but not yet
        // deleted does not count. isHidden() looks at the parent's own flag, so the result does
        // not depend on the window being on screen.
        for (QLabel* label : child<QWidget>(screen, "storesHost")->findChildren<QLabel*>(QStringLiteral("storeName")))
            if (!label->parentWidget()->isHidden())
                names.append(label->text());
        return names;
    }
    // Waits in two steps: first until the provider holds a value for the page and search the
    // screen stands on, then until the pager is visible, which shows that the widgets caught up.
    // The key is read again at each poll, so a page change during the wait is followed. Returns
    // false on timeout.
    bool storesSettled(AdminDashboardScreen* screen)
    {
        return QTest::qWaitFor([&] { return f->container->read(adminStoresProvider(screen->storesKey())).hasValue(); })
            && QTest::qWaitFor([&] { return screen->pageLabel()->isVisible(); });
    }
    void screenshot(const QString& name) { saveWindowShot(window.get(), name); }
    // Builds the dashboard on the current container, so init() must have run. Fill stores before
    // calling it, because the first page is requested on opening.
    AdminDashboardScreen* openDashboard()
    {
        auto* screen = new AdminDashboardScreen(*f->container);
        nav->setHome(screen);
        return screen;
    }

private Q_SLOTS:
    // The order counts: the fixture runs before serve() registers answers on its server, and the
    // picker override and the sign-in are in place before a screen is built.
    void init()
    {
        QVERIFY(dir.isValid());
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        // Stands in for the file dialog, which a test could not operate. An empty nextPick becomes
        // an empty optional, the same as a dialog closed without a choice.
        const ImagePicker picker = [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            const QString file = nextPick;
            co_return file.isEmpty() ? std::optional<QString>() : std::optional<QString>(file);
        };
        f->rebuildContainer({imagePickerProvider.overrideWithValue(picker)});
        f->signIn(QStringLiteral("super_admin"), std::nullopt);
        // The test object lives through the whole run, so data and overrides left by the previous
        // test are put back by hand before the answers are registered.
        stores.clear();
        posts.clear();
        storesTotalOverride = -1;
        storesLimitOverride = -1;
        nextPick.clear();
        serve();

        // A wide window by default, giving the dashboard room for its full grid; tests about
        // narrow layouts resize it themselves.
        QVERIFY(openScreenWindow(window, nav, messenger, QSize(1280, 860), nullptr));
    }
    void cleanup()
    {
        // The window goes first because its screens refer to the fixture's container and may have
        // requests under way; stopping the fixture under them would leave them with dangling
        // references.
        closeScreenWindow(window);
        f->stop();
        f.reset();
    }

    // First the store page and the figures; the figures' short money; the grid's columns.
    void dashboardLoads()
    {
        // With 25 stores and a page size of 20 there are two pages, which the pager checks below
        // depend on.
        addStores(25);
        auto* screen = openDashboard();
        QVERIFY(storesSettled(screen));
        // A snapshot of what was sent up to the first settled page. The two opening requests may
        // arrive in either order, so they are sorted before the comparison.
        const QList<RecordedRequest> sent = f->server->requests();
        // Guards the loop below: with fewer than two requests, mid(0, 2) would be short and the
        // comparison would fail with a less telling message.
        QVERIFY(sent.size() >= 2);
        QStringList first;
        for (const RecordedRequest& r : sent.mid(0, 2))
            first.append(r.path + (r.query.isEmpty() ? QString() : QLatin1Char('?') + r.query.toString()));
        first.sort();
        // Fixes the exact query text, including the order of its parameters and the signed-in
        // code, so a renamed or reordered parameter fails here.
        QCOMPARE(first, (QStringList{"/api/admin/stats", "/api/admin/stores?code=super_admin&page=1&limit=20"}));
        QTRY_VERIFY(child<QWidget>(screen, "statsGrid"));
        QStringList values;
        for (QLabel* label : child<QWidget>(screen, "statsGrid")->findChildren<QLabel*>(QStringLiteral("statsValue")))
            values.append(label->text());
        // The values follow the order of the cards in the grid: total, active and suspended
        // stores, then revenue and pending money.
        QCOMPARE(values, (QStringList{"25", "22", "3", "Rp 2.5M", "Rp 1.2jt"}));
        QVERIFY(child<QWidget>(screen, "revenueChart"));
        QCOMPARE(cardNames(screen).size(), 20);
        QCOMPARE(screen->pageLabel()->text(), QStringLiteral("Halaman 1 dari 2"));
        QVERIFY(!screen->previousButton()->isEnabled());
        QVERIFY(screen->nextButton()->isEnabled());
        // Store 5 is suspended, being a multiple of five, so its card must carry the tag.
        QVERIFY(child<QLabel>(child<QWidget>(screen, "StoreCard_5"), "statusTag"));
        screenshot(QStringLiteral("admin_dashboard"));

        // At 760 px the grid has to shrink with the window. The relayout happens later in the
        // event loop, so the width is polled rather than read once.
        window->resize(760, 860);
        QTRY_COMPARE(child<QWidget>(screen, "statsGrid")->width() > 800, false);
    }

    // One run of the test below for each size row that addTillSizeRows() adds.
    void longTextsFitTheTill_data() { addTillSizeRows(); }
    // Long store names and post texts (many words, or one long word) at the till's sizes: nothing
    // scrolls sideways, each switch and action stays in view, a cut name is whole in its tooltip
    // and accessible name.
    void longTextsFitTheTill()
    {
        QFETCH(QSize, size);
        // One name can wrap between words; the other has no break point at all, which is the
        // harder case for a layout, because a label may claim its full width as a minimum.
        const QStringList names{
            QStringLiteral("Toko Sembako dan Kelontong Sumber Rejeki Makmur Jaya Abadi Cabang Pasar Minggu Jakarta Selatan"),
            QStringLiteral("TOKOSEMBAKOKELONTONGSUMBERREJEKIMAKMURJAYAABADICABANGPASARMINGGUJAKARTA")};
        // A suspended store with a name that has room keeps it whole.
        const QString roomy = QStringLiteral("Toko Sumber Rejeki Makmur Jaya");
        // The single-word name is on a suspended store, so its card must also fit the suspended
        // state beside the name.
        stores = {storeJson(1, names.at(0)), storeJson(2, names.at(1), false), storeJson(3, roomy, false)};
        // Doubles the unbreakable word for title and summary. Id 2 is used, and the summary is
        // then replaced by the long one.
        QJsonObject post = postJson(2, names.at(1) + names.at(1), true);
        post.insert("summary", names.at(1) + names.at(1));
        posts = {post};
        window->resize(size);
        auto* screen = openDashboard();
        QVERIFY(storesSettled(screen));
        QTRY_VERIFY(child<QWidget>(screen, "StoreCard_2"));
        // Lets pending layout work run, so that the picture and the geometry checks below see
        // final positions.
        QCoreApplication::processEvents();
        screenshot(QStringLiteral("admin_dashboard_long_%1x%2").arg(size.width()).arg(size.height()));
        auto* scroll = screen->findChild<QScrollArea*>();
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        // True when the whole widget lies within the area. The widget's corner is mapped into the
        // area's coordinates first, so the two may be nested at any depth, but the area must be an
        // ancestor of the widget.
        const auto inView = [](QWidget* w, QWidget* area) {
            return area->rect().contains(QRect(w->mapTo(area, QPoint(0, 0)), w->size()));
        };
        for (int id : {1, 2}) {
            QWidget* card = child<QWidget>(screen, QStringLiteral("StoreCard_%1").arg(id).toLatin1().constData());
            // Below the fold is fine; scrolled to, the switch must be wholly in view.
            scroll->ensureWidgetVisible(card, 0, 0);
            // Scrolling moves the contents; the events are run before positions are measured.
            QCoreApplication::processEvents();
            QVERIFY2(inView(child<QCheckBox>(card, "storeSwitch"), scroll->viewport()), qPrintable(names.at(id - 1)));
            auto* name = child<QLabel>(card, "storeName");
            // Measures the text as it is set on the label. A name that was merely clipped while
            // painting would be wider than the label and fail here.
            QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) <= name->contentsRect().width());
            // Either the name is unchanged, or it was shortened and cutButWhole() must accept it
            // against the full name.
            QVERIFY2(name->text() == names.at(id - 1) || cutButWhole(name, names.at(id - 1)), qPrintable(name->text()));
        }
        QCOMPARE(child<QLabel>(child<QWidget>(screen, "StoreCard_3"), "storeName")->text(), roomy);

        // Opens the details directly, without a click, since the card may lie outside the view at
        // small sizes. stores.at(1) is the store with the single long word.
        screen->openStore(auth::Store::fromJson(stores.at(1)).value());
        StoreDetailsScreen* details = nullptr;
        // The macro evaluates its expression again on each try, so details is looked up afresh
        // until the screen exists and is visible.
        QTRY_VERIFY((details = window->findChild<StoreDetailsScreen*>()) && details->isVisible());
        QCoreApplication::processEvents();
        screenshot(QStringLiteral("admin_store_details_long_%1x%2").arg(size.width()).arg(size.height()));
        QVERIFY(details->width() <= size.width());
        QVERIFY(inView(child<QToolButton>(details, "toggleStatus"), details));
        auto* detailsName = child<QLabel>(details, "storeName");
        QVERIFY(inView(detailsName, details));
        // The details page breaks the name into lines itself, so each line is measured on its own.
        const QStringList detailsLines = detailsName->text().split(QLatin1Char('\n'));
        QVERIFY(detailsLines.size() <= 2);
        for (const QString& line : detailsLines)
            QVERIFY(detailsName->fontMetrics().horizontalAdvance(line) <= detailsName->contentsRect().width());
        // The lines are joined with nothing between them, which gives back the name exactly when a
        // single word was split. A name broken at a space would need the space put back.
        QVERIFY2(detailsLines.join(QString()) == names.at(1) || cutButWhole(detailsName, names.at(1)),
                 qPrintable(detailsName->text()));

        auto* blog = new AdminBlogScreen(*f->container);
        nav->push(blog);
        QTRY_VERIFY(child<QWidget>(blog, "PostCard_2"));
        QCoreApplication::processEvents();
        screenshot(QStringLiteral("admin_blog_long_%1x%2").arg(size.width()).arg(size.height()));
        // The checks look at the list's own viewport: the delete button sits at risk of being
        // pushed out by the long title.
        auto* list = child<QScrollArea>(blog, "blogListArea");
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        QVERIFY(inView(child<QToolButton>(child<QWidget>(blog, "PostCard_2"), "deletePost"), list->viewport()));
    }

    // The pager: a full last page does not offer a next page; a page size of 0 stays one page;
    // previous leads back; a kept page is shown again without a request.
    void pager()
    {
        // Exactly one full page: 20 rows and a total of 20. A pager judging by the row count alone
        // would offer an empty page 2.
        addStores(20);
        auto* screen = openDashboard();
        QVERIFY(storesSettled(screen));
        QCOMPARE(screen->pageLabel()->text(), QStringLiteral("Halaman 1 dari 1"));
        QVERIFY(!screen->nextButton()->isEnabled());

        // Cleared first because addStores() starts again from id 1. The screen learns of the new
        // list through the refresh below; 45 stores at 20 a page make 3 pages.
        stores.clear();
        addStores(45);
        screen->_refresh();
        QVERIFY(storesSettled(screen));
        QCOMPARE(screen->pageLabel()->text(), QStringLiteral("Halaman 1 dari 3"));
        screen->nextButton()->click();
        QVERIFY(storesSettled(screen));
        QCOMPARE(screen->page(), 2);
        QCOMPARE(cardNames(screen).first(), QStringLiteral("Toko 21"));
        QVERIFY(screen->previousButton()->isEnabled());
        // Counted before going back, so that an equal count afterwards proves page 1 came from the
        // kept result.
        const qsizetype sent = requests("GET", "/admin/stores").size();
        screen->previousButton()->click();
        QVERIFY(storesSettled(screen));
        QCOMPARE(cardNames(screen).first(), QStringLiteral("Toko 01"));
        QCOMPARE(requests("GET", "/admin/stores").size(), sent);

        // The server reports a page size of 0 with a total of 45. The page count must not be
        // worked out by dividing by it.
        storesLimitOverride = 0;
        screen->_refresh();
        QVERIFY(storesSettled(screen));
        QCOMPARE(screen->pageLabel()->text(), QStringLiteral("Halaman 1 dari 1"));
        QVERIFY(!screen->nextButton()->isEnabled());

        // An answer without a total (read as 0): a full page still leads to the stores past it.
        storesLimitOverride = -1;
        // Total 0 with 20 rows: the label can name no more than one page, yet next stays enabled
        // because the page is full. Compare the start of the test, where a stated total of 20
        // closes the pager on an equally full page.
        storesTotalOverride = 0;
        screen->_refresh();
        QVERIFY(storesSettled(screen));
        QCOMPARE(screen->pageLabel()->text(), QStringLiteral("Halaman 1 dari 1"));
        QVERIFY(screen->nextButton()->isEnabled());
        screen->nextButton()->click();
        QVERIFY(storesSettled(screen));
        QCOMPARE(cardNames(screen).first(), QStringLiteral("Toko 21"));
        screen->nextButton()->click();
        QVERIFY(storesSettled(screen));
        QCOMPARE(cardNames(screen).first(), QStringLiteral("Toko 41"));
        // The third page holds stores 41 to 45. Five rows are fewer than 20, and with no total to
        // go by, the short page is what ends the paging.
        QCOMPARE(cardNames(screen).size(), 5);
        QVERIFY(!screen->nextButton()->isEnabled());
    }

    // A store that does not read is named over the cards; it still takes its place on the page, so
    // a full page without a total leads on.
    void unreadableStoreIsNamedAndKeepsItsPlace()
    {
        addStores(45);
        // Index 2 is store 3. A text where the tax field is read as something else makes this one
        // store fail to parse, while the rest of the answer stays good.
        stores[2].insert("tax_ppn", "11%");
        storesTotalOverride = 0;
        auto* screen = openDashboard();
        QVERIFY(storesSettled(screen));
        // The server sent 20 rows and one of them is dropped. Counting the 19 cards would make the
        // page look short and would shut off the 25 stores after it, hence the check on the next
        // button below.
        QCOMPARE(cardNames(screen).size(), 19);
        QVERIFY(!cardNames(screen).contains(QStringLiteral("Toko 03")));
        auto* line = child<QLabel>(screen, "unreadableStores");
        QVERIFY(line && line->isVisible());
        // "item 2" is the position in the answer, counted from 0, next to the id and name. The
        // start alone is compared, so further text may follow.
        QVERIFY2(line->text().startsWith(QStringLiteral("1 toko tidak dapat dibaca dan tidak ditampilkan: item 2 (id 3, Toko 03)")),
                 qPrintable(line->text()));
        QVERIFY(screen->nextButton()->isEnabled());
        screen->nextButton()->click();
        QVERIFY(storesSettled(screen));
        QCOMPARE(cardNames(screen).first(), QStringLiteral("Toko 21"));
        // The rows of page 2 can be read, so the notice has to be gone, not just emptied.
        QVERIFY(!child<QLabel>(screen, "unreadableStores"));
    }

    // Typing loads one member per text; going back to a text shows its kept result.
    void search()
    {
        addStores(3);
        // The one name that contains "ab", in "Abadi", matched regardless of case. The "Toko"
        // names contain no "a" and drop out at the first letter.
        stores.append(storeJson(40, QStringLiteral("Kopi Abadi")));
        auto* screen = openDashboard();
        QVERIFY(storesSettled(screen));
        // Two keystrokes make two searches, "a" and then "ab"; with the empty one from opening,
        // that is the list of three compared below.
        QTest::keyClicks(screen->searchField(), QStringLiteral("ab"));
        QVERIFY(storesSettled(screen));
        QCOMPARE(screen->storesKey(), (AdminStoresKey{1, "ab"}));
        QCOMPARE(cardNames(screen), QStringList{"Kopi Abadi"});
        QStringList searches;
        for (const RecordedRequest& r : requests("GET", "/admin/stores"))
            searches.append(r.queryValue("search"));
        QCOMPARE(searches, (QStringList{"", "a", "ab"}));
        // The text is "a" again, whose result is kept, so the request count stays at three.
        QTest::keyClick(screen->searchField(), Qt::Key_Backspace);
        QVERIFY(storesSettled(screen));
        QCOMPARE(requests("GET", "/admin/stores").size(), 3);
        // The letters join the "a" still in the field, so the search is for "azzz", which matches
        // no store.
        QTest::keyClicks(screen->searchField(), QStringLiteral("zzz"));
        QVERIFY(storesSettled(screen));
        QVERIFY(child<QLabel>(screen, "noStores")->isVisible());
    }

    // The switch asks first; cancelling sends nothing, confirming sends the new flag and reloads
    // the list; a refusal shows the server's text and keeps the switch as it was.
    void storeSwitch()
    {
        // Nine stores are enough to have store 7 active, so the switch starts on.
        addStores(9);
        auto* screen = openDashboard();
        QVERIFY(storesSettled(screen));
        QCheckBox* toggle = child<QCheckBox>(child<QWidget>(screen, "StoreCard_7"), "storeSwitch");
        QVERIFY(toggle->isChecked());
        toggle->click();
        QVERIFY(toggle->isChecked());  // it does not flip ahead of the server
        QVERIFY(answerConfirm(screen, false));
        QVERIFY(requests("PUT", "/admin/stores/7/status").isEmpty());

        // Taken after the cancelled attempt, so the later differences count the confirmed change
        // alone.
        const qsizetype loads = requests("GET", "/admin/stores").size();
        // The spy is set up before the click, since a signal sent earlier would be missed. It
        // serves the refused attempt further down as well.
        QSignalSpy done(screen, &AdminDashboardScreen::storeToggleFinished);
        toggle->click();
        QVERIFY(answerConfirm(screen, true));
        QVERIFY(done.wait());
        QCOMPARE(requests("PUT", "/admin/stores/7/status").last().jsonObject(), (QJsonObject{{"is_active", false}}));
        QVERIFY(storesSettled(screen));
        // One reload of the list and none of the figures: the stats count is still the single
        // request from opening.
        QCOMPARE(requests("GET", "/admin/stores").size(), loads + 1);
        QCOMPARE(requests("GET", "/admin/stats").size(), 1);
        // Looked up again because the reload may have replaced the cards; the toggle pointer from
        // before must not be used past this point.
        auto* card = child<QWidget>(screen, "StoreCard_7");
        QVERIFY(!child<QCheckBox>(card, "storeSwitch")->isChecked());
        QVERIFY(child<QLabel>(card, "statusTag"));

        // From here the server refuses. The list is not read again, so the load count is the same
        // at the end of the test.
        f->server->on("PUT", "/api/admin/stores/{id}/status", StandInAnswer::error(403, "Forbidden"));
        child<QCheckBox>(card, "storeSwitch")->click();
        QVERIFY(answerConfirm(screen, true));
        QVERIFY(done.wait());
        QCOMPARE(messenger->currentText(), QStringLiteral("Forbidden"));
        QCOMPARE(messenger->currentSnackBar()->kind(), SnackBarKind::Error);
        QCOMPARE(requests("GET", "/admin/stores").size(), loads + 1);
    }

    // The details page turns the store without asking, and the dashboard's list reloads.
    void storeDetails()
    {
        stores = {storeJson(3, QStringLiteral("Pujasera Rasa"), true, QStringLiteral("food_court"))};
        auto* dashboard = openDashboard();
        QVERIFY(storesSettled(dashboard));
        // The click lands in the middle of the card, clear of the switch, and so opens the
        // details.
        QTest::mouseClick(child<QWidget>(dashboard, "StoreCard_3"), Qt::LeftButton);
        StoreDetailsScreen* details = nullptr;
        QTRY_VERIFY((details = qobject_cast<StoreDetailsScreen*>(nav->top())));
        // The type is shown in capitals with the underscore as a space: "food_court" becomes "FOOD
        // COURT".
        QCOMPARE(details->typeChip()->text(), QStringLiteral("FOOD COURT"));
        QCOMPARE(details->toggleButton()->toolTip(), QStringLiteral("Tangguhkan"));
        screenshot(QStringLiteral("admin_store_details"));

        const qsizetype loads = requests("GET", "/admin/stores").size();
        QSignalSpy done(details, &StoreDetailsScreen::toggleFinished);
        // No confirmation is answered here. The busy state and the hidden button are checked
        // before the event loop runs again, so they must be set within the click itself; this is
        // what keeps a second tap from sending another request.
        details->toggleButton()->click();
        QVERIFY(details->isBusy());
        QVERIFY(!details->toggleButton()->isVisible());
        QVERIFY(done.wait());
        QCOMPARE(requests("PUT", "/admin/stores/3/status").last().jsonObject(), (QJsonObject{{"is_active", false}}));
        QVERIFY(!details->store().isActive());
        QCOMPARE(details->toggleButton()->toolTip(), QStringLiteral("Aktifkan"));
        // The card's "suspended" property is the opposite of the store's active flag and must
        // follow the change.
        QVERIFY(details->heroCard()->property("suspended").toBool());
        nav->pop();
        // Back on the dashboard, the list must have been loaded exactly once more, and the card
        // must show the new state without a refresh by hand.
        QVERIFY(storesSettled(dashboard));
        QCOMPARE(requests("GET", "/admin/stores").size(), loads + 1);
        QVERIFY(!child<QCheckBox>(child<QWidget>(dashboard, "StoreCard_3"), "storeSwitch")->isChecked());

        // A store sent without a system type shows RETAIL.
        auth::StoreFields bare;
        // Fields filled by hand, with the system type left unset, so the fallback label is what
        // shows.
        bare.id = 8;
        bare.name = QStringLiteral("Tanpa Jenis");
        // A local object that is not handed to the navigator. It is destroyed at the end of the
        // test function, before cleanup() stops the fixture.
        StoreDetailsScreen plain(*f->container, auth::Store(bare));
        QCOMPARE(plain.typeChip()->text(), QStringLiteral("RETAIL"));
    }

    // The server turned the store but its answer was lost (a gateway's 504): the failure is said,
    // and the list is read again so the switch shows what the server holds, from the dashboard
    // and from the details page alike; a refusal reads nothing again.
    void storeToggleLostAnswer()
    {
        stores = {storeJson(3, QStringLiteral("Pujasera Rasa")), storeJson(4, QStringLiteral("Kopi Senja"))};
        // Applies the change and then answers 504, so the server's state and the answer disagree
        // on purpose.
        f->server->on("PUT", "/api/admin/stores/{id}/status", [this](const RecordedRequest& r) {
            for (QJsonObject& s : stores)
                if (QString::number(s.value("id").toInteger()) == r.param("id"))
                    s.insert("is_active", r.jsonObject().value("is_active"));
            return StandInAnswer::error(504, QStringLiteral("Gateway Timeout"));
        });
        auto* screen = openDashboard();
        QVERIFY(storesSettled(screen));
        // The dashboard's own list loads (the details page may look its store up by name).
        const auto listLoads = [this] {
            // Counts requests with an empty search, leaving out lookups by name.
            qsizetype n = 0;
            for (const RecordedRequest& r : requests("GET", "/admin/stores"))
                n += r.queryValue("search").isEmpty() ? 1 : 0;
            return n;
        };
        const qsizetype loads = listLoads();
        QSignalSpy done(screen, &AdminDashboardScreen::storeToggleFinished);
        child<QCheckBox>(child<QWidget>(screen, "StoreCard_3"), "storeSwitch")->click();
        QVERIFY(answerConfirm(screen, true));
        QVERIFY(done.wait());
        // The flag is the second argument of this signal; on the details page's signal, used
        // further down, it is the first.
        QVERIFY(!done.last().at(1).toBool());
        QCOMPARE(messenger->currentText(), QStringLiteral("Gateway Timeout"));
        // Polled because the reload may go out after the finished signal.
        QTRY_COMPARE(listLoads(), loads + 1);
        QVERIFY(storesSettled(screen));
        QTRY_VERIFY(!child<QCheckBox>(child<QWidget>(screen, "StoreCard_3"), "storeSwitch")->isChecked());

        QTest::mouseClick(child<QWidget>(screen, "StoreCard_4"), Qt::LeftButton);
        StoreDetailsScreen* details = nullptr;
        QTRY_VERIFY((details = qobject_cast<StoreDetailsScreen*>(nav->top())));
        QCOMPARE(details->store().id(), 4);
        QSignalSpy turned(details, &StoreDetailsScreen::toggleFinished);
        details->toggleButton()->click();
        QVERIFY(turned.wait());
        QVERIFY(!turned.last().first().toBool());
        // The button was hidden while the request ran; it must return after a failure too, or the
        // page could not be used again.
        QVERIFY(details->toggleButton()->isVisible());
        nav->pop();
        QVERIFY(storesSettled(screen));
        QTRY_VERIFY(!child<QCheckBox>(child<QWidget>(screen, "StoreCard_4"), "storeSwitch")->isChecked());
        // Two loads over the baseline: one from the dashboard's lost answer, one from the details
        // page's.
        QCOMPARE(listLoads(), loads + 2);

        f->server->on("PUT", "/api/admin/stores/{id}/status", StandInAnswer::error(403, "Forbidden"));
        child<QCheckBox>(child<QWidget>(screen, "StoreCard_4"), "storeSwitch")->click();
        QVERIFY(answerConfirm(screen, true));
        QVERIFY(done.wait());
        // After a clear refusal the server's state is known to be unchanged, so the count stays at
        // two.
        QCOMPARE(listLoads(), loads + 2);
    }

    void detailsLostAnswer_data()
    {
        // Both outcomes look the same to the client, a 504; what differs is whether the server
        // applied the change first.
        QTest::addColumn<bool>("serverActed");
        QTest::newRow("server turned it") << true;
        QTest::newRow("server did not") << false;
    }
    // A 504 on the details page: the failure is said, and the card shows what the server holds,
    // so the next tap asks for the other state; a store whose name holds this one's is left alone.
    void detailsLostAnswer()
    {
        QFETCH(bool, serverActed);
        // A search for this store's name finds others before and after it.
        stores = {storeJson(33, QStringLiteral("Pujasera Rasa Dua")), storeJson(3, QStringLiteral("Pujasera Rasa"), false),
                  storeJson(34, QStringLiteral("Pujasera Rasa Tiga"))};
        // Applies the requested flag to the matching store. Both status handlers below copy this
        // function, the first calling it just in the "server turned it" row.
        const auto turn = [this](const RecordedRequest& r) {
            for (QJsonObject& s : stores)
                if (QString::number(s.value("id").toInteger()) == r.param("id"))
                    s.insert("is_active", r.jsonObject().value("is_active"));
        };
        f->server->on("PUT", "/api/admin/stores/{id}/status", [turn, serverActed](const RecordedRequest& r) {
            if (serverActed)
                turn(r);
            return StandInAnswer::error(504, QStringLiteral("Gateway Timeout"));
        });
        auto* dashboard = openDashboard();
        QVERIFY(storesSettled(dashboard));
        QTest::mouseClick(child<QWidget>(dashboard, "StoreCard_3"), Qt::LeftButton);
        StoreDetailsScreen* details = nullptr;
        QTRY_VERIFY((details = qobject_cast<StoreDetailsScreen*>(nav->top())));
        QSignalSpy turned(details, &StoreDetailsScreen::toggleFinished);
        // The store starts suspended, so this tap asks for active.
        details->toggleButton()->click();
        QVERIFY(turned.wait());
        QVERIFY(!turned.last().first().toBool());
        QCOMPARE(messenger->currentText(), QStringLiteral("Gateway Timeout"));
        // Shows that the page read the server again and did not guess: the store is active if the
        // server acted and still suspended if it did not. The card and the button's tooltip must
        // agree with that.
        QCOMPARE(details->store().isActive(), serverActed);
        QCOMPARE(details->heroCard()->property("suspended").toBool(), !serverActed);
        QCOMPARE(details->toggleButton()->toolTip(), serverActed ? QStringLiteral("Tangguhkan") : QStringLiteral("Aktifkan"));
        QVERIFY(details->toggleButton()->isVisible());

        f->server->on("PUT", "/api/admin/stores/{id}/status", [turn](const RecordedRequest& r) {
            turn(r);
            return StandInAnswer{200, QJsonObject{{"message", "ok"}}};
        });
        details->toggleButton()->click();
        QVERIFY(turned.wait());
        QVERIFY(turned.last().first().toBool());
        // The second tap asks for the opposite of what the server holds. If it acted, the store is
        // active and the tap sends false; if not, the tap sends true once more.
        QCOMPARE(requests("PUT", "/admin/stores/3/status").last().jsonObject(), (QJsonObject{{"is_active", !serverActed}}));
        QCOMPARE(details->store().isActive(), !serverActed);
        // Stores 33 and 34 contain this store's name and turn up in the same search, so a lookup
        // by name must still pick the entry by id.
        QVERIFY(requests("PUT", "/admin/stores/33/status").isEmpty());
        QVERIFY(requests("PUT", "/admin/stores/34/status").isEmpty());
    }

    // Head office writes a summary for the post while the editor is open; the admin changes the
    // content, or the posts cannot be read at save time.
    void blogEditGoesOverTheServersPost_data()
    {
        // The status the post list answers with at save time, when the editor reads the server's
        // current post before sending its own.
        QTest::addColumn<int>("readStatus");
        QTest::newRow("summary there, content here: both kept") << 200;
        QTest::newRow("posts read fails with 500: nothing sent") << 500;
    }
    void blogEditGoesOverTheServersPost()
    {
        QFETCH(int, readStatus);
        posts = {postJson(1, QStringLiteral("Tips Stok"), true)};
        auto* studio = new AdminBlogScreen(*f->container);
        nav->setHome(studio);
        QTRY_VERIFY(child<QWidget>(studio, "PostCard_1"));
        child<QToolButton>(child<QWidget>(studio, "PostCard_1"), "editPost")->click();
        // Changed after the editor was opened. The editor's copy still has the empty summary of
        // post 1, so sending that copy whole would wipe the new text.
        posts[0].insert("summary", QStringLiteral("Ringkasan dari kantor pusat"));
        // Replaced once the list is on screen, so the failing read is the one made by the save.
        if (readStatus != 200)
            f->server->on("GET", "/api/admin/blog", StandInAnswer::error(readStatus, QStringLiteral("Server sibuk")));
        studio->contentField()->setPlainText(QStringLiteral("Isi baru."));
        QSignalSpy saved(studio, &AdminBlogScreen::saveFinished);
        studio->saveButton()->click();
        QVERIFY(saved.wait());
        const QList<RecordedRequest> puts = requests("PUT", "/admin/blog/1");
        // Without the server's current post the changes cannot be merged, so no PUT may go out,
        // and the editor stays open to keep what was typed.
        if (readStatus != 200) {
            QVERIFY(!saved.last().first().toBool());
            QVERIFY(puts.isEmpty());
            QVERIFY(studio->isEditorOpen());
            QVERIFY2(messenger->currentText().contains("Server sibuk"), qPrintable(messenger->currentText()));
            return;
        }
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().jsonObject().value("content").toString(), QStringLiteral("Isi baru."));
        // The summary was not touched in the editor, so the server's value is sent back, while the
        // content is the one typed here.
        QCOMPARE(puts.first().jsonObject().value("summary").toString(), QStringLiteral("Ringkasan dari kantor pusat"));
    }

    // A new post whose answer was lost is sent again under the same key (the server holds it
    // once), and the list is read again; a post stored with an empty 2xx is saved; a deletion
    // whose answer was lost reads the list again too.
    void blogWriteLostOrEmptyAnswer()
    {
        posts = {postJson(1, QStringLiteral("Tips Stok"), true)};
        // Shared ownership lets the handler keep the list for as long as it stays registered,
        // which can be longer than this function runs.
        auto keys = std::make_shared<QStringList>();
        f->server->on("POST", "/api/admin/blog", [this, keys](const RecordedRequest& r) {
            const QString key = r.header("Idempotency-Key");
            // Stores a post the first time a key is seen; a repeat of the key adds nothing. A
            // request without a key is stored anew each time, so a missing key shows up as an
            // extra post. Either way the answer is 504.
            if (key.isEmpty() || !keys->contains(key)) {
                // The new id comes from the list's length: with one post present it is 81, clear
                // of the ids used by postJson() in the tests.
                posts.append(postJson(int(80 + posts.size()), r.jsonObject().value("title").toString(), false));
                keys->append(key);
            }
            return StandInAnswer::error(504, QStringLiteral("Gateway Timeout"));
        });
        auto* studio = new AdminBlogScreen(*f->container);
        nav->setHome(studio);
        QTRY_COMPARE(studio->totalStat()->text(), QStringLiteral("1"));
        QSignalSpy saved(studio, &AdminBlogScreen::saveFinished);
        studio->newPostButton()->click();
        QTest::keyClicks(studio->titleField(), QStringLiteral("Kopi Pagi"));
        studio->contentField()->setPlainText(QStringLiteral("Isi."));
        // The baseline for the list reads that follow each failed save.
        const qsizetype loads = requests("GET", "/admin/blog").size();
        for (int press = 1; press <= 2; ++press) {
            // The clock moves on by a second between the presses, so a key built from the time of
            // saving would differ and store the post twice.
            f->clock->setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 30, press)));
            studio->saveButton()->click();
            QVERIFY(saved.wait());
            QVERIFY(!saved.last().first().toBool());
            QVERIFY(studio->isEditorOpen());
            QCOMPARE(messenger->currentText(), QStringLiteral("Gagal menyimpan: Gateway Timeout"));
        }
        const QList<RecordedRequest> sent = requests("POST", "/admin/blog");
        QCOMPARE(sent.size(), 2);
        QVERIFY(!sent[0].header("Idempotency-Key").isEmpty());
        QCOMPARE(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
        // The first post plus one new one, although the save was sent twice.
        QCOMPARE(posts.size(), 2);
        QTRY_COMPARE(requests("GET", "/admin/blog").size(), loads + 2);
        QTRY_COMPARE(studio->totalStat()->text(), QStringLiteral("2"));

        // Another opening of the editor is another post, under another key; an empty 201 saved it.
        f->server->on("POST", "/api/admin/blog", StandInAnswer{201, QJsonValue(QJsonValue::Undefined)});
        child<QToolButton>(studio, "closeEditor")->click();
        // Title and content are the same as before on purpose: the key must belong to this opening
        // of the editor, not to the text, or the server would take a second post for a repeat.
        studio->newPostButton()->click();
        QTest::keyClicks(studio->titleField(), QStringLiteral("Kopi Pagi"));
        studio->contentField()->setPlainText(QStringLiteral("Isi."));
        studio->saveButton()->click();
        QVERIFY(saved.wait());
        QVERIFY(saved.last().first().toBool());
        QVERIFY(!studio->isEditorOpen());
        QCOMPARE(messenger->currentText(), QStringLiteral("Post berhasil disimpan"));
        QVERIFY(requests("POST", "/admin/blog").last().header("Idempotency-Key") != sent[0].header("Idempotency-Key"));

        f->server->on("DELETE", "/api/admin/blog/{id}", [this](const RecordedRequest& r) {
            // Deletes the post on the server before the 504 goes out, so the screen can learn of
            // it by reading the list again.
            posts.removeIf([&](const QJsonObject& p) { return QString::number(p.value("id").toInteger()) == r.param("id"); });
            return StandInAnswer::error(504, QStringLiteral("Gateway Timeout"));
        });
        QTRY_VERIFY(child<QWidget>(studio, "PostCard_1"));
        QSignalSpy deleted(studio, &AdminBlogScreen::deleteFinished);
        child<QToolButton>(child<QWidget>(studio, "PostCard_1"), "deletePost")->click();
        QVERIFY(answerConfirm(studio, true));
        QVERIFY(deleted.wait());
        QCOMPARE(messenger->currentText(), QStringLiteral("Gagal menghapus: Gateway Timeout"));
        // Two posts were held, since the empty 201 stored none, and one was deleted.
        QTRY_COMPARE(studio->totalStat()->text(), QStringLiteral("1"));
        // The old card may linger as a hidden child until it is deleted, so either gone or hidden
        // is accepted.
        QTRY_VERIFY(!child<QWidget>(studio, "PostCard_1") || !child<QWidget>(studio, "PostCard_1")->isVisible());
    }

    // The studio: counters, a new post's slug and body, the required fields, an edited post's
    // update, the published switch and a deletion.
    void blogStudio()
    {
        posts = {postJson(1, QStringLiteral("Tips Stok"), true), postJson(2, QStringLiteral("QRIS"), false),
                 postJson(3, QStringLiteral("Promo"), false)};
        auto* dashboard = openDashboard();
        child<QToolButton>(dashboard, "blogStudioAction")->click();
        AdminBlogScreen* studio = nullptr;
        QTRY_VERIFY((studio = qobject_cast<AdminBlogScreen*>(nav->top())));
        QTRY_COMPARE(studio->totalStat()->text(), QStringLiteral("3"));
        QCOMPARE(studio->publishedStat()->text(), QStringLiteral("1"));
        QCOMPARE(studio->draftStat()->text(), QStringLiteral("2"));
        auto* card = child<QWidget>(studio, "PostCard_1");
        // Post 1 has an empty summary, so the placeholder appears.
        QCOMPARE(child<QLabel>(card, "postSummary")->text(), QStringLiteral("Tidak ada ringkasan"));
        // The creation date, not the publishing date of the 10th. Created at 23:30 UTC, the post
        // would move to the 10th if the time were converted to a zone ahead of UTC, as in
        // Indonesia.
        QCOMPARE(child<QLabel>(card, "postDate")->text(), QStringLiteral("09 Jan 26"));
        QCOMPARE(studio->footerLabel()->text(), QStringLiteral("Tidak ada post lagi"));
        screenshot(QStringLiteral("admin_blog_studio"));

        // A new post: missing fields first, then the slug follows the title.
        f->clock->setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
        studio->newPostButton()->click();
        QVERIFY(studio->isEditorOpen());
        // The check for required fields runs within the click, so the message is there without
        // waiting and no request is sent.
        studio->saveButton()->click();
        QCOMPARE(messenger->currentText(), QStringLiteral("Judul, Slug, dan Konten wajib diisi"));
        QVERIFY(requests("POST", "/admin/blog").isEmpty());
        // The space, the ampersand and the next space fold into a single hyphen: "Kopi & Teh"
        // becomes "kopi-teh".
        QTest::keyClicks(studio->titleField(), QStringLiteral("Kopi & Teh"));
        QCOMPARE(studio->slugField()->text(), QStringLiteral("kopi-teh"));
        studio->contentField()->setPlainText(QStringLiteral("## Seduh\n\nAir **90°C**."));
        studio->previewToggle()->click();
        QVERIFY(studio->isPreview());
        QVERIFY(studio->previewView()->toPlainText().contains(QStringLiteral("Seduh")));
        screenshot(QStringLiteral("admin_blog_editor"));
        QSignalSpy saved(studio, &AdminBlogScreen::saveFinished);
        studio->saveButton()->click();
        QVERIFY(saved.wait());
        QVERIFY(saved.last().first().toBool());
        QJsonObject body = requests("POST", "/admin/blog").last().jsonObject();
        // A new post has no id of its own to send; the update further down does carry one.
        QVERIFY(!body.contains("id"));
        QCOMPARE(body.value("slug").toString(), QStringLiteral("kopi-teh"));
        QCOMPARE(body.value("is_published").toBool(), false);
        // The time comes from the test clock and is written without a zone. It is sent for this
        // draft too, so "published_at" does not mean that the post is public; "is_published" tells
        // that.
        QCOMPARE(body.value("published_at").toString(), QStringLiteral("2026-03-01T09:30:00.000"));
        QVERIFY(body.value("featured_image").isNull());
        QVERIFY(!studio->isEditorOpen());
        QCOMPARE(messenger->currentText(), QStringLiteral("Post berhasil disimpan"));

        // Editing: a typed slug gives way to the next title change; unpublishing stamps the time.
        QTRY_VERIFY(child<QWidget>(studio, "PostCard_1"));
        child<QToolButton>(child<QWidget>(studio, "PostCard_1"), "editPost")->click();
        QCOMPARE(studio->slugField()->text(), QStringLiteral("slug-1"));
        // Replaces the slug by hand. The next keystroke in the title works it out again: "Tips
        // Stok!" loses its mark and gives "tips-stok".
        studio->slugField()->setText(QStringLiteral("tangan"));
        QTest::keyClicks(studio->titleField(), QStringLiteral("!"));
        QCOMPARE(studio->slugField()->text(), QStringLiteral("tips-stok"));
        QVERIFY(studio->publishSwitch()->isChecked());
        // A new day on the clock, so that the time stamped on unpublishing cannot be mistaken for
        // the post's earlier publishing date.
        f->clock->setNow(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        studio->publishSwitch()->click();
        QVERIFY(!studio->publishSwitch()->isChecked());
        studio->saveButton()->click();
        QVERIFY(saved.wait());
        body = requests("PUT", "/admin/blog/1").last().jsonObject();
        QCOMPARE(body.value("id").toInteger(), 1);
        QCOMPARE(body.value("is_published").toBool(), false);
        QCOMPARE(body.value("published_at").toString(), QStringLiteral("2026-03-02T08:00:00.000"));

        // Deleting asks first; afterwards the list is page 1 without the search typed before.
        QTest::keyClicks(studio->searchField(), QStringLiteral("Q"));
        // "Q" is found in "QRIS" alone, so card 2 stays and card 3 must go.
        QTRY_VERIFY(child<QWidget>(studio, "PostCard_2") && !child<QWidget>(studio, "PostCard_3"));
        QSignalSpy deleted(studio, &AdminBlogScreen::deleteFinished);
        child<QToolButton>(child<QWidget>(studio, "PostCard_2"), "deletePost")->click();
        QVERIFY(answerConfirm(studio, false));
        QVERIFY(requests("DELETE", "/admin/blog/2").isEmpty());
        // Asks again after the cancelled attempt; the count of one below shows that cancelling
        // sent nothing.
        child<QToolButton>(child<QWidget>(studio, "PostCard_2"), "deletePost")->click();
        QVERIFY(answerConfirm(studio, true));
        QVERIFY(deleted.wait());
        QCOMPARE(requests("DELETE", "/admin/blog/2").size(), 1);
        QCOMPARE(messenger->currentText(), QStringLiteral("Post dihapus"));
        QVERIFY(studio->searchField()->text().isEmpty());
        // The reload goes out after the search field was cleared; otherwise the last list request
        // would still carry "Q".
        QTRY_COMPARE(requests("GET", "/admin/blog").last().queryValue("search"), QString());
    }

    // The picture goes up shrunk, under the file's own name; the address becomes the post's.
    void blogPictureUpload()
    {
        // Wider than the 1920 px the upload is shrunk to, so scaling must take place. The file is
        // a PNG, which also tests the change to JPEG.
        QImage picture(2400, 1200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString path = dir.filePath(QStringLiteral("cover.png"));
        QVERIFY(picture.save(path));
        auto* studio = new AdminBlogScreen(*f->container);
        nav->setHome(studio);
        studio->newPostButton()->click();
        QCOMPARE(studio->imageButton()->text(), QStringLiteral("UNGGAH GAMBAR"));
        QSignalSpy uploaded(studio, &AdminBlogScreen::uploadFinished);
        // First a pick without a choice: the button must not leave the screen in its uploading
        // state.
        nextPick.clear();
        studio->imageButton()->click();
        QVERIFY(!studio->isUploading());
        nextPick = path;
        studio->imageButton()->click();
        // Scaling and encoding a 2400 px picture takes seconds under the sanitizers on a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 1, 30000);
        QCOMPARE(studio->featuredImage(), QStringLiteral("https://cdn.test/cover.jpg"));
        QCOMPARE(studio->imageButton()->text(), QStringLiteral("GANTI GAMBAR"));
        const QByteArray body = requests("POST", "/upload").last().body;
        // The file's own base name is kept, with a suffix and the new extension: "cover.png" goes
        // up as "cover_optimized.jpg".
        QVERIFY(body.contains("filename=\"cover_optimized.jpg\""));
        // Skips the part's headers, which end at the first blank line; the 4 is the length of that
        // break. It relies on the picture being the first part of the form. What follows the
        // picture in the body is left on, past the end of the JPEG data.
        const qsizetype start = body.indexOf("\r\n\r\n") + 4;
        QImage sent;
        QVERIFY(sent.loadFromData(body.mid(start)));
        // From 2400 down to 1920 px wide.
        QCOMPARE(sent.width(), 1920);

        // The picker still returns the same path, so this click uploads again and is refused. The
        // address from the first upload must survive the failure.
        f->server->on("POST", "/api/upload", StandInAnswer::error(413, "Berkas terlalu besar"));
        studio->imageButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 2, 30000);
        QCOMPARE(messenger->currentText(), QStringLiteral("Gagal mengunggah gambar: Berkas terlalu besar"));
        QCOMPARE(studio->featuredImage(), QStringLiteral("https://cdn.test/cover.jpg"));
    }
};

// Supplies main() with an application object, which widgets need. The generated moc source is
// included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestAdminScreens)
#include "tst_admin_screens.moc"
