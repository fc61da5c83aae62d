#include <QtTest>

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "features/profile/data/security_repository.h"
#include "features/profile/models/security_event.h"
#include "features/profile/presentation/searchable_dropdown.h"
#include "features/profile/presentation/security_logs_screen.h"
#include "features/profile/screen_test_host.h"
#include "support/till_sizes.h"

namespace {

// Shared by the scripted answers and logRequests(), so both mean the same path.
const QString kLogs = QStringLiteral("/api/admin/security/logs");

// The defaults make a complete, readable row, from which tests remove or alter a key. username and
// details are QJsonValue so that a test can pass null as well as text. The timestamp ends in Z and
// is thus UTC, while the screen shows local time.
QJsonObject row(const QString& type, bool success = true, QJsonValue username = QStringLiteral("kasir"),
                QJsonValue details = QJsonValue::Null)
{
    return QJsonObject{{"event_type", type},
                       {"username", username},
                       {"user_id", 7},
                       {"ip_address", "10.0.0.5"},
                       {"success", success},
                       {"details", details},
                       {"timestamp", "2026-01-05T03:15:00Z"}};
}

// The number of rows and the reported total are independent, so page(19, 500) is a short page that
// claims many more and page(0, 20) an empty one past the end.
QJsonObject page(int rows, int total)
{
    QJsonArray data;
    for (int i = 0; i < rows; ++i)
        data.append(row(QStringLiteral("LOGIN")));
    return QJsonObject{{"data", data}, {"meta", QJsonObject{{"total", total}}}};
}

// The tests that use it care about the role, which decides the event types offered and whether the
// store and user filters are shown.
User userWithRole(const QString& role)
{
    return User({.id = 3, .username = QStringLiteral("someone"), .role = role});
}

// Local time with a time of day, half past ten and not midnight; the day picker test depends on
// that difference.
QDateTime openingTime()
{
    return QDateTime(QDate(2026, 1, 5), QTime(10, 30));
}

} // namespace

// init signs in a cashier. A test that needs another role signs in again before it pushes the
// screen, since the screen's choices follow the role.
class TestSecurityLogs : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenTestHost> host;

    QList<RecordedRequest> logRequests() { return host->server->requestsTo(QStringLiteral("GET"), kLogs); }
    // Needs at least one recorded log request, as last() must not be called on an empty list. The
    // text is compared as sent, so the order of the parameters counts too.
    QString lastQuery() { return logRequests().last().query.query(QUrl::FullyEncoded); }

    // Returns after the first page has been loaded, which is request number 1. The first settle()
    // of a calling test therefore waits for 2.
    SecurityLogsScreen* open(const QJsonObject& firstPage)
    {
        host->server->on(QStringLiteral("GET"), kLogs, StandInAnswer{200, firstPage});
        auto* screen = host->push(new SecurityLogsScreen(*host->container));
        // A wait that runs out is a failure here, not a silent start on a half-loaded screen.
        if (!QTest::qWaitFor([&] { return !logRequests().isEmpty() && !screen->isLoading(); }, 30000))
            QTest::qFail("the first page of the log did not load", __FILE__, __LINE__);
        // qFail records the failure but does not leave the function, so the screen is returned in
        // that case too.
        return screen;
    }
    // Waits for the next page request to be answered and applied.
    void settle(SecurityLogsScreen* screen, int requests)
    {
        // The number is the total since the test began, not an increase. It is awaited first
        // because isLoading() may still be false right after a click, and checking that alone
        // could pass too early. A failed wait leaves this helper, not the test that called it.
        QTRY_COMPARE(logRequests().size(), requests);
        QTRY_VERIFY(!screen->isLoading());
    }
    // Both the object name and the type T have to match; otherwise the result is null.
    template <class T>
    T* child(QObject* parent, const char* name)
    {
        return parent->findChild<T*>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    void init()
    {
        // The day in the expected queries and the upper limit of the day picker both come from
        // this clock.
        setAppClock(std::make_shared<FakeClock>(openingTime()));
        host = std::make_unique<ScreenTestHost>();
        QVERIFY(host->start());
        // A cashier gets no store or user filter, so by default the screen asks for the log and
        // not for those lists.
        host->signIn(userWithRole(QStringLiteral("cashier")));
    }
    void cleanup()
    {
        // The host goes before the clock, so its screens are gone when the clock is withdrawn.
        host.reset();
        setAppClock(nullptr);
    }

    // ---- rows and the repository

    void eventRowsAreReadStrictly_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("ok");
        // The rows below start from a complete one and change a single key, so the outcome can be
        // traced to that key.
        QJsonObject noSuccess = row(QStringLiteral("LOGIN"));
        noSuccess.remove(QStringLiteral("success"));
        QJsonObject textUserId = row(QStringLiteral("LOGIN"));
        // A number written as text is refused; it is not converted.
        textUserId.insert(QStringLiteral("user_id"), QStringLiteral("7"));
        QJsonObject badTime = row(QStringLiteral("LOGIN"));
        badTime.insert(QStringLiteral("timestamp"), QStringLiteral("yesterday"));
        // A blank in place of the T, six fractional digits and no zone mark, which still has to be
        // read.
        QJsonObject serverTime = row(QStringLiteral("LOGIN"));
        serverTime.insert(QStringLiteral("timestamp"), QStringLiteral("2026-01-05 03:15:00.123456"));
        QJsonObject noIp = row(QStringLiteral("LOGIN"));
        noIp.remove(QStringLiteral("ip_address"));
        QTest::newRow("complete") << row(QStringLiteral("LOGIN")) << true;
        QTest::newRow("microseconds and a blank separator") << serverTime << true;
        QTest::newRow("success missing") << noSuccess << false;
        QTest::newRow("user_id not an integer") << textUserId << false;
        QTest::newRow("timestamp not a date") << badTime << false;
        QTest::newRow("ip_address missing") << noIp << false;
    }
    void eventRowsAreReadStrictly()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, ok);
        const auto event = SecurityEvent::fromJson(json);
        // The time is checked only for rows that were read, because an empty optional has no
        // timestamp. Both accepted forms have to end up in local time, also the one that was sent
        // as UTC.
        QCOMPARE(event.has_value(), ok);
        if (ok)
            QCOMPARE(event->timestamp.timeSpec(), Qt::LocalTime);
    }

    void theRepositorySendsTheDayAndOnlyTheGivenFilters_data()
    {
        QTest::addColumn<QString>("eventType");
        QTest::addColumn<QString>("ip");
        // Zero means that the filter is left unset, for the store as for the user.
        QTest::addColumn<qint64>("storeId");
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<QString>("query");
        QTest::newRow("day only") << QString() << QString() << qint64(0) << qint64(0)
                                  << "date=2026-01-05&page=3&limit=20";
        // Differs from the row above in that the event type is set but empty, while the null
        // QString there leaves it unset. Both have to give the same query.
        QTest::newRow("empty event type") << "" << "" << qint64(0) << qint64(0) << "date=2026-01-05&page=3&limit=20";
        QTest::newRow("every filter") << "FAILED_LOGIN" << "10.0.0.5" << qint64(4) << qint64(9)
                                      << "date=2026-01-05&page=3&limit=20&event_type=FAILED_LOGIN&store_id=4&user_id=9"
                                         "&ip_address=10.0.0.5";
    }
    void theRepositorySendsTheDayAndOnlyTheGivenFilters()
    {
        QFETCH(QString, eventType);
        QFETCH(QString, ip);
        QFETCH(qint64, storeId);
        QFETCH(qint64, userId);
        QFETCH(QString, query);
        host->server->on(QStringLiteral("GET"), kLogs, StandInAnswer{200, page(2, 2)});
        SecurityLogQuery q;
        q.day = openingTime();
        // isNull and not isEmpty, so the empty event type reaches the repository as a value and
        // its handling is tested.
        if (!eventType.isNull())
            q.eventType = eventType;
        // Assigned in all rows, as an empty address already means no filter.
        q.ipAddress = ip;
        // Page 3 is asked for although the answer holds just two rows; the repository has to pass
        // the number on as given.
        q.page = 3;
        if (storeId)
            q.storeId = storeId;
        if (userId)
            q.userId = userId;
        auto repository = host->container->read(securityRepositoryProvider);
        const auto result = QCoro::waitFor(repository->getSecurityLogs(q));
        QVERIFY(result);
        QCOMPARE(result->data.size(), 2);
        QCOMPARE(result->total(), std::optional<qint64>(2));
        // An exact match, so a filter that was not given must not appear, not even with an empty
        // value.
        QCOMPARE(lastQuery(), query);
        // The header is added by the token interceptor on the shared client, from the token that
        // signIn stored.
        QCOMPARE(logRequests().last().header(QStringLiteral("Authorization")), QStringLiteral("Bearer access-1"));
    }

    void theRepositoryFailsAsAWhole_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        // Status 200, but with an object where the list belongs. A wrong shape has to fail the
        // call just as an error status does.
        QTest::newRow("rows not a list") << StandInAnswer{200, QJsonObject{{"data", QJsonObject{{"event_type", "LOGIN"}}}}};
        QTest::newRow("server error") << StandInAnswer::error(500, QStringLiteral("database down"));
    }
    void theRepositoryFailsAsAWhole()
    {
        QFETCH(StandInAnswer, answer);
        host->server->on(QStringLiteral("GET"), kLogs, answer);
        SecurityLogQuery q;
        q.day = openingTime();
        const auto result = QCoro::waitFor(host->container->read(securityRepositoryProvider)->getSecurityLogs(q));
        QVERIFY(!result);
        // The fixed beginning is compared because what follows depends on the cause.
        QVERIFY2(result.error().startsWith(QStringLiteral("Failed to fetch security logs: ")), qPrintable(result.error()));
    }

    // A row that does not read is named; the page's others are read.
    void aBadRowIsNamed()
    {
        QJsonObject bad = page(1, 1);
        QJsonArray rows = bad.value(QStringLiteral("data")).toArray();
        rows.append(QJsonObject{{"event_type", "LOGIN"}});
        // toArray() returned a copy, so the longer list has to be put back into the page.
        bad.insert(QStringLiteral("data"), rows);
        host->server->on(QStringLiteral("GET"), kLogs, StandInAnswer{200, bad});
        SecurityLogQuery q;
        q.day = openingTime();
        const auto result = QCoro::waitFor(host->container->read(securityRepositoryProvider)->getSecurityLogs(q));
        QVERIFY(result);
        // The list has two rows, a complete one at index 0 and the bad one at index 1. One is
        // read, and the message has to start with "item 1: ", counted from 0.
        QCOMPARE(result->data.size(), rows.size() - 1);
        QCOMPARE(result->unreadable.size(), 1);
        QVERIFY2(result->unreadable.first().startsWith(QStringLiteral("item %1: ").arg(rows.size() - 1)),
                 qPrintable(result->unreadable.first()));
    }

    void aMissingListIsAnEmptyPage()
    {
        // A null list counts as no rows, unlike an object in its place, which fails the call.
        host->server->on(QStringLiteral("GET"), kLogs, StandInAnswer{200, QJsonObject{{"data", QJsonValue::Null}}});
        SecurityLogQuery q;
        q.day = openingTime();
        const auto result = QCoro::waitFor(host->container->read(securityRepositoryProvider)->getSecurityLogs(q));
        QVERIFY(result);
        QVERIFY(result->data.isEmpty());
        // The answer has no meta either, so the total is unknown and not zero.
        QVERIFY(!result->total());
    }

    // ---- what each role is offered

    void eventTypesFollowTheRole_data()
    {
        // Holds the ids a role gets beyond the common ones. The lists are compared in order, so
        // the sequence matters.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("cashier") << "cashier" << QStringList{};
        QTest::newRow("kitchen") << "kitchen" << QStringList{"ORDER_CANCELLED", "INVENTORY_ADJUSTMENT"};
        QTest::newRow("manager") << "manager" << QStringList{"ORDER_CANCELLED", "INVENTORY_ADJUSTMENT"};
        QTest::newRow("finance") << "finance" << QStringList{"PAYOUT_REQUEST"};
        QTest::newRow("hr") << "hr" << QStringList{"HR_ACTION"};
        QTest::newRow("owner") << "owner"
                               << QStringList{"PAYOUT_REQUEST", "ORDER_CANCELLED", "INVENTORY_ADJUSTMENT", "HR_ACTION"};
        QTest::newRow("super_admin") << "super_admin"
                                     << QStringList{"PAYOUT_REQUEST", "ORDER_CANCELLED", "INVENTORY_ADJUSTMENT", "HR_ACTION"};
    }
    void eventTypesFollowTheRole()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, extra);
        // The empty id comes first and is the choice that filters nothing. With the six common
        // types that makes seven entries, the count expected for a cashier in the screen's
        // drop-down.
        QStringList expected{"", "LOGIN", "LOGOUT", "FAILED_LOGIN", "PASSWORD_CHANGE", "2FA_ENABLED", "2FA_DISABLED"};
        expected += extra;
        QStringList ids;
        for (const auto& type : SecurityLogsScreen::_getEventTypes(userWithRole(role)))
            ids << type.id;
        QCOMPARE(ids, expected);
    }

    void noUserNoEventTypes()
    {
        // Without a user even the common types and the empty entry are left out.
        QVERIFY(SecurityLogsScreen::_getEventTypes(std::nullopt).isEmpty());
    }

    void typeColours_data()
    {
        // Names a band of hues and not an exact colour, so a shade can change without breaking the
        // test.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("family");
        QTest::newRow("FAILED_LOGIN") << "FAILED_LOGIN" << "red";
        QTest::newRow("LOGIN") << "LOGIN" << "blue";
        QTest::newRow("LOGOUT") << "LOGOUT" << "orange";
        QTest::newRow("2FA_ENABLED") << "2FA_ENABLED" << "purple";
        QTest::newRow("PAYOUT_REQUEST") << "PAYOUT_REQUEST" << "green";
        QTest::newRow("PASSWORD_CHANGE") << "PASSWORD_CHANGE" << "grey";
        QTest::newRow("HR_ACTION") << "HR_ACTION" << "grey";
    }
    void typeColours()
    {
        QFETCH(QString, type);
        QFETCH(QString, family);
        const QColor c = SecurityLogsScreen::_getEventTypeColor(type);
        // Hue runs round a circle of 360 degrees, so red lies at both ends: 350 and 10 both count
        // as red, while 30 is orange. Saturation is tested first because hslHue() is -1 for a
        // grey, which would otherwise fall under 15 and pass as red.
        const int h = c.hslHue();
        QString got;
        if (c.hslSaturation() < 60)
            got = QStringLiteral("grey");
        else if (h < 15 || h > 345)
            got = QStringLiteral("red");
        else if (h < 45)
            got = QStringLiteral("orange");
        else if (h < 170)
            got = QStringLiteral("green");
        else if (h < 250)
            got = QStringLiteral("blue");
        else
            got = QStringLiteral("purple");
        QCOMPARE(got, family);
    }

    // ---- the screen

    void aCashierSeesTheDayWithoutAdministratorFilters()
    {
        auto* screen = open(page(3, 3));
        QCOMPARE(lastQuery(), QStringLiteral("date=2026-01-05&page=1&limit=20"));
        // The entry for all events and the six common types; a cashier has no extra ones.
        QCOMPARE(child<QComboBox>(screen, "eventTypeFilter")->count(), 7);
        QCOMPARE(child<QComboBox>(screen, "eventTypeFilter")->currentText(), QStringLiteral("Semua Event"));
        QVERIFY(!screen->isPlatformAdministrator());
        // isVisibleTo tells whether the filter would show once the screen does, so the result does
        // not depend on the window being on view.
        QVERIFY(!child<SearchableDropdown>(screen, "storeFilter")->isVisibleTo(screen));
        // Hiding the filters is not enough; the lists behind them must not be requested for this
        // role either.
        QVERIFY(host->server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/admin/stores")).isEmpty());
        QVERIFY(host->server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/users")).isEmpty());
        QCOMPARE(child<QLabel>(screen, "totalLabel")->text(), QStringLiteral("Menampilkan 3 event"));
        QCOMPARE(child<QLabel>(screen, "pageChip")->text(), QStringLiteral("Halaman 1"));
        QCOMPARE(child<QPushButton>(screen, "dayButton")->text(), QStringLiteral("5 Jan 2026"));
        // Page 1 has none before it, and three rows are fewer than the limit of 20, so neither
        // button is available.
        QVERIFY(!child<QToolButton>(screen, "previousPageButton")->isEnabled());
        QVERIFY(!child<QToolButton>(screen, "nextPageButton")->isEnabled());
        QCOMPARE(screen->findChildren<QFrame*>(QStringLiteral("logCard")).size(), 3);
        ScreenTestHost::screenshot(host->window.get(), QStringLiteral("security_logs"));
    }

    void thePlatformAdministratorAlsoFiltersByStoreAndUser()
    {
        // Replaces the cashier from init before the screen is created.
        host->signIn(userWithRole(QStringLiteral("super_admin")));
        QJsonObject store{{"id", 4}, {"name", "Toko Maju"}, {"owner_id", 1}};
        // A held answer waits until releaseHeld(), so the test can look at the screen while the
        // store and user lists are still outstanding.
        host->server->on(QStringLiteral("GET"), QStringLiteral("/api/admin/stores"),
                         StandInAnswer::held(StandInAnswer{200, QJsonObject{{"data", QJsonArray{store}}, {"metadata", QJsonObject{{"total", 1}}}}}));
        host->server->on(QStringLiteral("GET"), QStringLiteral("/api/users"),
                         StandInAnswer::held(StandInAnswer{200, QJsonArray{QJsonObject{{"id", 9}, {"username", "rina"}, {"role", "cashier"}}}}));
        host->server->on(QStringLiteral("GET"), kLogs, StandInAnswer{200, page(1, 1)});
        auto* screen = host->push(new SecurityLogsScreen(*host->container));
        // The first page goes out before the choices arrive, without store or user.
        QTRY_COMPARE(logRequests().size(), 1);
        // Both lists have been asked for and neither is answered, so the log query checked next
        // cannot depend on them.
        QTRY_COMPARE(host->server->heldCount(), 2);
        QCOMPARE(lastQuery(), QStringLiteral("date=2026-01-05&page=1&limit=20"));
        QVERIFY(screen->isPlatformAdministrator());
        const auto stores = host->server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/admin/stores"));
        QCOMPARE(stores.first().query.query(QUrl::FullyEncoded), QStringLiteral("code=super_admin&page=1&limit=100"));
        host->server->releaseHeld();
        auto* storeFilter = child<SearchableDropdown>(screen, "storeFilter");
        auto* userFilter = child<SearchableDropdown>(screen, "userFilter");
        // The entries can arrive only after the release, so they are waited for before a menu is
        // used.
        QTRY_COMPARE(storeFilter->items().size(), 1);
        QTRY_COMPARE(userFilter->items().size(), 1);
        QVERIFY(storeFilter->isVisible());
        QTRY_VERIFY(!screen->isLoading());

        // Searching the menu and picking reloads page 1 with the store.
        storeFilter->openMenu();
        QVERIFY(storeFilter->isMenuOpen());
        // The limit applies to the popup window around the list, hence window().
        QVERIFY(storeFilter->menuList()->window()->maximumHeight() <= 350);
        // The store's name has a capital letter here, so the search has to ignore case. Return
        // then picks the match.
        QTest::keyClicks(storeFilter->searchBox(), QStringLiteral("maju"));
        QTest::keyClick(storeFilter->searchBox(), Qt::Key_Return);
        settle(screen, 2);
        QCOMPARE(lastQuery(), QStringLiteral("date=2026-01-05&page=1&limit=20&store_id=4"));
        userFilter->choose(9);
        settle(screen, 3);
        QCOMPARE(lastQuery(), QStringLiteral("date=2026-01-05&page=1&limit=20&store_id=4&user_id=9"));
        // Clearing the store must leave the chosen user in the query.
        QTest::mouseClick(storeFilter->clearButton(), Qt::LeftButton);
        settle(screen, 4);
        QCOMPARE(lastQuery(), QStringLiteral("date=2026-01-05&page=1&limit=20&user_id=9"));
    }

    void failedChoicesLeaveTheirDropDownEmpty()
    {
        host->signIn(userWithRole(QStringLiteral("super_admin")));
        // The two lists fail in different ways, one by its status and the other by a body that is
        // not a list.
        host->server->on(QStringLiteral("GET"), QStringLiteral("/api/admin/stores"), StandInAnswer::error(500, QStringLiteral("no")));
        host->server->on(QStringLiteral("GET"), QStringLiteral("/api/users"), StandInAnswer{200, QJsonObject{{"not", "a list"}}});
        auto* screen = open(page(0, 0));
        QTRY_COMPARE(host->server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/users")).size(), 1);
        QTRY_COMPARE(host->server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/admin/stores")).size(), 1);
        // A recorded request may not have been handled by the screen yet, so pending events run
        // before the lists are checked.
        QCoreApplication::processEvents();
        QVERIFY(screen->stores().isEmpty());
        QVERIFY(screen->users().isEmpty());
        // A list that fails to load is passed over silently, while a failed log page shows a
        // message.
        QVERIFY(host->snackText().isEmpty());
    }

    void aFullPageAllowsGoingOnEvenWhenNothingFollows()
    {
        // Twenty rows are exactly the limit. The next button goes by that and not by the total,
        // which already says that nothing follows.
        auto* screen = open(page(20, 20));
        auto* next = child<QToolButton>(screen, "nextPageButton");
        auto* previous = child<QToolButton>(screen, "previousPageButton");
        QVERIFY(next->isEnabled());
        QVERIFY(!previous->isEnabled());
        // Page 2 will be empty. This answer stays in force, so the return to page 1 gets no rows
        // either and only its query is checked.
        host->server->on(QStringLiteral("GET"), kLogs, StandInAnswer{200, page(0, 20)});
        QTest::mouseClick(next, Qt::LeftButton);
        settle(screen, 2);
        QCOMPARE(lastQuery(), QStringLiteral("date=2026-01-05&page=2&limit=20"));
        QCOMPARE(child<QStackedWidget>(screen, "logStack")->currentWidget(), child<QWidget>(screen, "emptyView"));
        QVERIFY(child<QWidget>(screen, "emptyView")->isVisible());
        QCOMPARE(child<QLabel>(screen, "emptyTitle")->text(), QStringLiteral("Tidak ada log keamanan ditemukan"));
        QCOMPARE(child<QLabel>(screen, "pageChip")->text(), QStringLiteral("Halaman 2"));
        // On page 2 there is a way back, while zero rows, being fewer than 20, stop the way on.
        QVERIFY(previous->isEnabled());
        QVERIFY(!next->isEnabled());
        QTest::mouseClick(previous, Qt::LeftButton);
        settle(screen, 3);
        QCOMPARE(lastQuery(), QStringLiteral("date=2026-01-05&page=1&limit=20"));
    }

    void aShortPageStopsPagingWhateverTheTotal()
    {
        // One row short of the limit of 20 turns the next button off although the total claims
        // 500. The total is used just for the label.
        auto* screen = open(page(19, 500));
        QVERIFY(!child<QToolButton>(screen, "nextPageButton")->isEnabled());
        QCOMPARE(child<QLabel>(screen, "totalLabel")->text(), QStringLiteral("Menampilkan 500 event"));
    }

    void filtersReloadFromTheFirstPage()
    {
        auto* screen = open(page(20, 60));
        // Page 2 has to be reached first; otherwise page=1 in the later queries would prove
        // nothing.
        QTest::mouseClick(child<QToolButton>(screen, "nextPageButton"), Qt::LeftButton);
        settle(screen, 2);
        QCOMPARE(screen->page(), 2);

        auto* types = child<QComboBox>(screen, "eventTypeFilter");
        types->setCurrentIndex(types->findData(QStringLiteral("LOGIN")));
        // Setting the index in code does not emit activated, which Qt keeps for a choice made by
        // the user, so the test emits it itself.
        Q_EMIT types->activated(types->currentIndex());
        settle(screen, 3);
        QCOMPARE(lastQuery(), QStringLiteral("date=2026-01-05&page=1&limit=20&event_type=LOGIN"));
        // Index 0 is the entry with the empty id, so event_type has to vanish from the query.
        types->setCurrentIndex(0);
        Q_EMIT types->activated(0);
        settle(screen, 4);
        QCOMPARE(lastQuery(), QStringLiteral("date=2026-01-05&page=1&limit=20"));

        auto* ip = child<QLineEdit>(screen, "ipFilter");
        // Nothing but blanks, which have to be trimmed to nothing: Return reloads, yet the query
        // has no ip_address.
        QTest::keyClicks(ip, QStringLiteral("   "));
        QCOMPARE(logRequests().size(), 4);  // typing alone does not reload
        QTest::keyClick(ip, Qt::Key_Return);
        settle(screen, 5);
        QCOMPARE(lastQuery(), QStringLiteral("date=2026-01-05&page=1&limit=20"));
        // The outer blanks must not reach the query.
        ip->setText(QStringLiteral(" 10.0.0.5 "));
        QTest::mouseClick(child<QToolButton>(screen, "searchButton"), Qt::LeftButton);
        settle(screen, 6);
        QCOMPARE(lastQuery(), QStringLiteral("date=2026-01-05&page=1&limit=20&ip_address=10.0.0.5"));
    }

    void pickingADayReloadsOnlyWhenItDiffers()
    {
        auto* screen = open(page(1, 1));
        // The opening value carries the time of day, so today's midnight differs once.
        screen->pickDay(QDate(2026, 1, 5));
        settle(screen, 2);
        screen->pickDay(QDate(2026, 1, 5));
        // After the first pick the screen holds midnight of that day, so the same pick changes
        // nothing. Events are processed so that an unwanted request would be counted.
        QCoreApplication::processEvents();
        QCOMPARE(logRequests().size(), 2);
        screen->pickDay(QDate(2025, 12, 31));
        settle(screen, 3);
        QCOMPARE(lastQuery(), QStringLiteral("date=2025-12-31&page=1&limit=20"));
        // The month is written in its short Indonesian form.
        QCOMPARE(child<QPushButton>(screen, "dayButton")->text(), QStringLiteral("31 Des 2025"));
    }

    void theDayPickerIsBoundedAndCancellable()
    {
        auto* screen = open(page(1, 1));
        QTest::mouseClick(child<QPushButton>(screen, "dayButton"), Qt::LeftButton);
        QTRY_VERIFY(screen->findChild<QDialog*>(QStringLiteral("datePickerDialog")));
        auto* dialog = screen->findChild<QDialog*>(QStringLiteral("datePickerDialog"));
        auto* calendar = dialog->findChild<QCalendarWidget*>();
        QCOMPARE(calendar->minimumDate(), QDate(2020, 1, 1));
        // The last day allowed is the fake clock's today, so a later day cannot be chosen.
        QCOMPARE(calendar->maximumDate(), QDate(2026, 1, 5));
        QCOMPARE(calendar->selectedDate(), QDate(2026, 1, 5));
        QTest::keyClick(dialog, Qt::Key_Escape);
        // findChild also finds hidden dialogs, so this waits until the dialog has left the screen
        // and not merely closed.
        QTRY_VERIFY(!screen->findChild<QDialog*>(QStringLiteral("datePickerDialog")));
        // Still the one request from opening, so cancelling does not reload.
        QCOMPARE(logRequests().size(), 1);
    }

    void aFailedPageKeepsTheLastRows()
    {
        auto* screen = open(page(2, 2));
        // Replaces the good answer after the first page was shown, so only the reload fails.
        host->server->on(QStringLiteral("GET"), kLogs, StandInAnswer::error(500, QStringLiteral("database down")));
        QTest::mouseClick(child<QToolButton>(screen, "searchButton"), Qt::LeftButton);
        settle(screen, 2);
        // The screen's own words come first and then the repository's, which shows that the
        // message passed through both.
        QVERIFY2(host->snackText().startsWith(QStringLiteral("Gagal memuat log: Failed to fetch security logs: ")),
                 qPrintable(host->snackText()));
        // Rows and total remain those of the first page, so a failure does not empty the list.
        QCOMPARE(screen->rows().size(), 2);
        QCOMPARE(screen->total(), 2);
    }

    void offlineShowsTheFailureNotTheEmptyState()
    {
        host->server.reset();  // nothing answers on the back office's port any more
        // Pushed directly, because open() would use the server that was just destroyed.
        auto* screen = host->push(new SecurityLogsScreen(*host->container));
        // Both conditions are needed: isLoading() alone could be false before loading has begun.
        QTRY_VERIFY(!screen->isLoading() && !host->snackText().isEmpty());
        const QString offline = QStringLiteral("Tidak dapat terhubung ke server. Periksa koneksi internet Anda.");
        QCOMPARE(host->snackText(), QStringLiteral("Gagal memuat log: Failed to fetch security logs: ") + offline);
        auto* stack = child<QStackedWidget>(screen, "logStack");
        // With no earlier rows to keep, the failure has a view of its own, so it cannot be
        // mistaken for a day without events.
        QCOMPARE(stack->currentWidget(), child<QWidget>(screen, "errorView"));
        QVERIFY(!child<QWidget>(screen, "emptyView")->isVisible());
        QVERIFY(child<QLabel>(screen, "errorDetail")->text().endsWith(offline));
        ScreenTestHost::screenshot(host->window.get(), QStringLiteral("security_logs_offline"));
    }

    void cardsShowOutcomeTypeAndDetails()
    {
        // Type and outcome are crossed: a LOGIN that failed and a FAILED_LOGIN marked as success.
        // This shows that the icon follows the success flag while the chip follows the type.
        QJsonArray rows{row(QStringLiteral("LOGIN"), false, QJsonValue::Null, QStringLiteral("")),
                        row(QStringLiteral("FAILED_LOGIN"), true, QStringLiteral("rina"), QStringLiteral("Wrong password"))};
        auto* screen = open(QJsonObject{{"data", rows}, {"meta", QJsonObject{{"total", 2}}}});
        const auto cards = screen->findChildren<QFrame*>(QStringLiteral("logCard"));
        QCOMPARE(cards.size(), 2);
        // A failed sign-in: red warning icon, but the chip keeps the type's colour.
        QVERIFY(cards[0]->findChild<QLabel*>(QStringLiteral("failureIcon")));
        QCOMPARE(cards[0]->findChild<QLabel*>(QStringLiteral("eventChip"))->text(), QStringLiteral("LOGIN"));
        QVERIFY(cards[0]->findChild<QLabel*>(QStringLiteral("eventChip"))->styleSheet().contains(
            SecurityLogsScreen::_getEventTypeColor(QStringLiteral("LOGIN")).name()));
        // The username in this row is null, for which a fixed word is shown.
        QCOMPARE(cards[0]->findChild<QLabel*>(QStringLiteral("eventWho"))->text(), QStringLiteral("Unknown \u2022 10.0.0.5"));
        // The underscore of the type is shown as a blank.
        QCOMPARE(cards[1]->findChild<QLabel*>(QStringLiteral("eventChip"))->text(), QStringLiteral("FAILED LOGIN"));
        QVERIFY(cards[1]->findChild<QLabel*>(QStringLiteral("successIcon")));
        // The expected text goes through the same change to local time, so the test holds in
        // whatever time zone the machine uses.
        const QDateTime local = QDateTime(QDate(2026, 1, 5), QTime(3, 15), Qt::UTC).toLocalTime();
        QCOMPARE(cards[0]->findChild<QLabel*>(QStringLiteral("eventTime"))->text(), local.toString(QStringLiteral("HH:mm")));

        auto* details = cards[0]->findChild<QWidget*>(QStringLiteral("eventDetails"));
        // A card starts closed; its details show only after a click or a key press.
        QVERIFY(!details->isVisible());
        QTest::mouseClick(cards[0], Qt::LeftButton);
        QVERIFY(details->isVisible());
        QVERIFY(!cards[0]->findChild<QLabel*>(QStringLiteral("eventDetailsText")));  // empty details: time only
        QVERIFY(cards[0]->findChild<QLabel*>(QStringLiteral("eventFullTime"))->text().contains(QStringLiteral("2026")));
        // The second card is opened with the space bar, so the cards have to work without a mouse
        // as well.
        QTest::keyClick(cards[1], Qt::Key_Space);
        QCOMPARE(cards[1]->findChild<QLabel*>(QStringLiteral("eventDetailsText"))->text(), QStringLiteral("Wrong password"));
        ScreenTestHost::screenshot(host->window.get(), QStringLiteral("security_logs_cards"));
    }

    // The rows supply the window sizes, fetched as size in the test.
    void longNamesAndDevicesFitTheTill_data() { addTillSizeRows(); }
    // A long user name (many words or one) and a device text of one long word at the till's
    // sizes: the list never scrolls sideways and each card's time stays in view; a cut name is
    // whole in its tooltip and accessible name.
    void longNamesAndDevicesFitTheTill()
    {
        QFETCH(QSize, size);
        // The first name can be broken at its blanks, the second has none, so the two put
        // different strain on the layout.
        const QStringList names{QStringLiteral("Maria Fransiska Kusumawardhani Setiabudi Pranoto Cabang Pusat Jakarta Selatan Kebayoran Baru Pasar Minggu Pagi"),
                                QStringLiteral("kasir_shift_pagi_cabang_pusat_pasar_minggu_jakarta_selatan_01_kasir_shift_malam_cabang_pusat_pasar_minggu_jakarta_selatan_02_cadangan")};
        const QString device = QStringLiteral("Mozilla/5.0(X11;Linux_x86_64)AppleWebKit/537.36(KHTML,like_Gecko)Chrome/120.0.0.0_Safari/537.36");
        QJsonArray rows{row(QStringLiteral("LOGIN"), true, names.at(0), device),
                        row(QStringLiteral("FAILED_LOGIN"), false, names.at(1), device)};
        // Resized before the screen is opened, so the cards are built and laid out at this size
        // from the start.
        host->window->resize(size);
        auto* screen = open(QJsonObject{{"data", rows}, {"meta", QJsonObject{{"total", 2}}}});
        const auto cards = screen->findChildren<QFrame*>(QStringLiteral("logCard"));
        QCOMPARE(cards.size(), 2);
        // Opens each card, so that the long device text takes part in the layout too.
        for (QFrame* card : cards)
            QTest::keyClick(card, Qt::Key_Space);
        QCoreApplication::processEvents();
        ScreenTestHost::screenshot(host->window.get(), QStringLiteral("security_logs_long_%1x%2").arg(size.width()).arg(size.height()));
        auto* list = screen->findChild<QScrollArea*>(QStringLiteral("logList"));
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        for (int i = 0; i < 2; ++i) {
            auto* time = cards[i]->findChild<QLabel*>(QStringLiteral("eventTime"));
            // mapTo turns the label's corner into viewport coordinates. The whole rectangle has to
            // lie inside, so the time must be in view from top to bottom as well as from left to
            // right.
            QVERIFY(list->viewport()->rect().contains(QRect(time->mapTo(list->viewport(), QPoint(0, 0)), time->size())));
            auto* who = cards[i]->findChild<QLabel*>(QStringLiteral("eventWho"));
            const QString whole = names.at(i) + QStringLiteral(" \u2022 10.0.0.5");
            // Measures the text really set on the label, so a cut name has to fit without being
            // clipped when drawn.
            QVERIFY(who->fontMetrics().horizontalAdvance(who->text()) <= who->contentsRect().width());
            // Either form is accepted, since the whole name may fit at a wider size.
            QVERIFY2(who->text() == whole || cutButWhole(who, whole), qPrintable(who->text()));
            auto* details = cards[i]->findChild<QLabel*>(QStringLiteral("eventDetailsText"));
            QVERIFY(list->viewport()->rect().contains(QRect(details->mapTo(list->viewport(), QPoint(0, 0)), details->size())));
        }
    }

    void aDropDownCutsALongChoiceToItsWidth_data() { addTillSizeRows(); }
    // The shared drop-down in a small form at the till's sizes, one choice after another on the
    // same drop-down: a long branch or category name (many words or one) is cut with "…" and the
    // form never scrolls sideways; a short one shows as a plain field button would; the menu
    // keeps whole names.
    void aDropDownCutsALongChoiceToItsWidth()
    {
        QFETCH(QSize, size);
        const QString label = QStringLiteral("Cabang");
        // Ids 1 and 2 are long, with and without blanks, and 3 and 4 short. The last one has an
        // ampersand, which a button would otherwise take as the mark of a shortcut.
        const QList<std::pair<qint64, QString>> items{
            {1, QStringLiteral("Cabang Pusat Jakarta Selatan Kebayoran Baru Pasar Minggu Pagi Gudang Utama Lantai Dua Blok C Nomor 17")},
            {2, QStringLiteral("Kategori_minuman_dingin_dan_panas_khusus_cabang_pusat_jakarta_selatan_kebayoran_baru_pasar_minggu")},
            {3, QStringLiteral("Cabang Pusat")},
            {4, QStringLiteral("Makanan & Minuman")},
        };
        // The app's own theme is applied because its font and style sheet decide the widths
        // measured below.
        const AppThemeData theme = AppTheme::lightTheme();
        // Lives on the stack and owns the widgets created below through their parents, so they go
        // with it when the test ends.
        QWidget window;
        window.setStyleSheet(theme.styleSheet);
        window.setFont(theme.font);
        auto* root = new QVBoxLayout(&window);
        auto* scroll = new QScrollArea(&window);
        // The page then follows the width of the viewport, and a sideways scroll bar appears only
        // when the page's smallest width is greater than that.
        scroll->setWidgetResizable(true);
        root->addWidget(scroll);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->addWidget(new QLabel(label, page));
        auto* dropdown = new SearchableDropdown(label, QStringLiteral("Cari Cabang"), page);
        auto* row = new QHBoxLayout;  // a filter row: the choice beside a search field
        // Equal stretch for both fields, so the drop-down has to manage with its share of the row
        // whatever text it holds.
        row->addWidget(dropdown, 1);
        row->addWidget(new QLineEdit(page), 1);
        column->addLayout(row);
        auto* save = new QPushButton(QStringLiteral("Simpan"), page);
        column->addWidget(save, 0, Qt::AlignRight);
        auto* plain = new QPushButton(page);  // what a field button of a short text looks like
        AppTheme::markFieldButton(plain);
        // Hidden and in no layout, so it takes no room in the form and serves just for its size
        // hint.
        plain->hide();
        column->addStretch(1);
        scroll->setWidget(page);
        dropdown->setItems(items);
        window.resize(size);
        window.show();
        auto* button = dropdown->findChild<QPushButton*>(QStringLiteral("dropdownButton"));
        // True when the widget lies entirely within the visible part of the form.
        const auto inView = [&](QWidget* w) {
            return scroll->viewport()->rect().contains(QRect(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size()));
        };
        // The long choices come first, so a short one also shows that the cut text and the tooltip
        // of the one before are gone.
        for (const auto& [id, whole] : items) {
            dropdown->choose(id);
            QCoreApplication::processEvents();
            QVERIFY2(!scroll->horizontalScrollBar()->isVisible(), qPrintable(whole));
            QVERIFY(inView(dropdown));
            QVERIFY(inView(save));
            // The accessible name keeps the whole choice even when the button shows it cut.
            QCOMPARE(button->accessibleName(), label + QStringLiteral(": ") + whole);
            QString shown = button->text();
            // A doubled ampersand is drawn as a single one, so it is reduced before the width is
            // measured.
            shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
            QVERIFY(button->fontMetrics().horizontalAdvance(shown) <= button->width());
            // Separates the two long names from the short ones, which have 12 and 17 characters.
            if (whole.size() > 40) {
                QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
                QCOMPARE(button->toolTip(), whole);
            } else {
                QCOMPARE(button->text(), QString(whole).replace(QLatin1Char('&'), QStringLiteral("&&")));  // "&" shown, not a shortcut
                QVERIFY(button->toolTip().isEmpty());
                plain->setText(button->text());
                // A short choice must ask for just as much room as an ordinary field button with
                // the same text.
                QCOMPARE(button->sizeHint(), plain->sizeHint());
            }
        }
        // Returns to a long choice, so the picture and the opened menu show the hard case.
        dropdown->choose(1);
        QCoreApplication::processEvents();
        ScreenTestHost::screenshot(&window, QStringLiteral("dropdown_long_%1x%2").arg(size.width()).arg(size.height()));

        dropdown->openMenu();
        QVERIFY(dropdown->isMenuOpen());
        QCoreApplication::processEvents();
        QListWidget* list = dropdown->menuList();
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            // The tooltip has to hold the whole name. This also checks that the menu keeps the
            // order in which the items were given.
            QCOMPARE(item->toolTip(), items.at(i).second);
            // right() is the last pixel column inside the rectangle, so it has to be less than the
            // width and not equal to it.
            QVERIFY2(list->visualItemRect(item).right() < list->viewport()->width(),
                     qPrintable(QStringLiteral("%1 %2").arg(list->visualItemRect(item).right()).arg(list->viewport()->width())));
        }
        // Row 0 is the long name with blanks and row 2 a short one. The greater height shows that
        // the long name is wrapped over more lines.
        QVERIFY(list->visualItemRect(list->item(0)).height() > list->visualItemRect(list->item(2)).height());
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        ScreenTestHost::screenshot(list->window(), QStringLiteral("dropdown_menu_%1x%2").arg(size.width()).arg(size.height()));
        dropdown->choose(3);
    }
};

// The moc output is included below because the class with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestSecurityLogs)
#include "tst_security_logs.moc"
