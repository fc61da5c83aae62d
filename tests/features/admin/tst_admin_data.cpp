// The platform administrator's data: requests and answers of the store list, statistics, status
// changes and blog, the failure rule, the blog list state, the session-bound caches and the pure
// rules behind the screens.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "core/network/http_client.h"
#include "features/admin/data/admin_repository.h"
#include "features/admin/presentation/admin_blog_screen.h"
#include "features/admin/presentation/admin_format.h"
#include "features/admin/providers/admin_providers.h"
#include "support/demo_back_office.h"
#include "support/sync_test_fixture.h"

namespace {

// Each row holds just the id, name and active flag. storeListQuery expects such a short row to be
// read without an error, so a new mandatory store field would break the tests that use this
// helper.
QJsonObject storeJson(int id, const QString& name, bool active = true)
{
    return QJsonObject{{"id", id}, {"name", name}, {"is_active", active}};
}

// Title and slug are derived from the id, so id 21 gives "Post 21" and "post-21", and tests can
// recognise a row by its id alone. The creation time is fixed, independent of the fixture's clock.
QJsonObject postJson(int id, bool published = false)
{
    return QJsonObject{{"id", id},
                       {"title", QStringLiteral("Post %1").arg(id)},
                       {"slug", QStringLiteral("post-%1").arg(id)},
                       {"content", "Isi"},
                       {"is_published", published},
                       {"created_at", "2026-01-05T03:00:00Z"}};
}

// One page of `count` posts starting at `firstId`, with the total the server reports.
QJsonObject blogPage(int firstId, int count, int total, int page)
{
    // The total and page are passed through unchecked against the rows, which lets a test report a
    // total that differs from what it sends. The limit always reads 20, even on a short last page,
    // and a count of 0 gives an empty "data" array.
    QJsonArray rows;
    // Rows at even offsets are published, so the first one on a page always is, whatever its id.
    for (int i = 0; i < count; ++i)
        rows.append(postJson(firstId + i, i % 2 == 0));
    return QJsonObject{{"data", rows}, {"meta", QJsonObject{{"total", total}, {"page", page}, {"limit", 20}}}};
}

} // namespace

class TestAdminData : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;

    // Looked up in the container on each call instead of being kept, because init() replaces the
    // fixture and its container for every test.
    AdminRepository& repo() { return *f->container->read(adminRepositoryProvider); }
    // Adds the "/api" prefix, so callers pass the path without it, while answers registered
    // through on() must spell it out. Callers that take last() on the result rely on at least one
    // matching request having been sent.
    QList<RecordedRequest> requests(const QString& method, const QString& path)
    {
        return f->server->requestsTo(method, QStringLiteral("/api") + path);
    }
    // Sets both halves of a session. The token is what the requests carry as "Bearer tok"; the
    // user's id 90 matters to cachesDroppedOnSignOut(), which tells a profile update from a change
    // of user by that id.
    void signInAdmin()
    {
        setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 90, .username = QStringLiteral("admin"), .role = QStringLiteral("super_admin")})));
    }

private Q_SLOTS:
    void init()
    {
        // The order matters: the container must exist before the session can be put into it. If
        // the server does not start, QVERIFY leaves init() before the sign-in and Qt Test skips
        // the test function.
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        signInAdmin();
    }
    void cleanup()
    {
        // The fixture is stopped while its objects still exist, and only then destroyed.
        f->stop();
        f.reset();
    }

    // The store list's query: code first, then page and limit, search only when not empty and
    // sent with its blanks; the bearer token goes along.
    void storeListQuery_data()
    {
        // The search column separates a null QString from an empty one: storeListQuery() turns
        // null into "no search given" and passes "" on as a search text. Both must produce the
        // same query.
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("expected");
        QTest::newRow("defaults") << 1 << 20 << QString() << "code=super_admin&page=1&limit=20";
        QTest::newRow("empty search") << 1 << 20 << QString("") << "code=super_admin&page=1&limit=20";
        // Each blank must arrive as %20, so " ab " becomes %20ab%20; trimming the text or encoding
        // blanks as a plus sign would fail this row.
        QTest::newRow("blanks kept") << 3 << 20 << QString(" ab ") << "code=super_admin&page=3&limit=20&search=%20ab%20";
        QTest::newRow("security filter") << 1 << 100 << QString() << "code=super_admin&page=1&limit=100";
    }
    void storeListQuery()
    {
        QFETCH(int, page);
        QFETCH(int, limit);
        QFETCH(QString, search);
        QFETCH(QString, expected);
        // The answer echoes the row's page and limit, so the limit check below proves that the
        // value was read from "metadata": the last row expects 100, not the default 20.
        f->server->on("GET", "/api/admin/stores",
                      StandInAnswer{200, QJsonObject{{"data", QJsonArray{storeJson(7, "Kopi")}},
                                                     {"metadata", QJsonObject{{"total", 41}, {"page", page}, {"limit", limit}}}}});
        // QString("") is empty but not null, so it reaches the repository as an optional holding
        // an empty text, and the repository itself has to leave it out.
        const auto response = await(repo().getStores(page, limit, search.isNull() ? std::nullopt : std::optional(search)));
        QVERIFY_OK(response);
        QCOMPARE(response->data.size(), 1);
        QCOMPARE(response->data.first().id(), 7);
        QCOMPARE(response->total, 41);
        QCOMPARE(response->limit, limit);
        const RecordedRequest sent = requests("GET", "/admin/stores").last();
        // Comparing the whole encoded string pins the order of the parameters as well as their
        // values. A decoded comparison would hide how the blanks were sent.
        QCOMPARE(sent.query.toString(QUrl::FullyEncoded), expected);
        QCOMPARE(sent.header("Authorization"), QStringLiteral("Bearer tok"));
    }

    // Reading answers: the defaults of an empty "metadata" and the failures of a bad one, and the
    // failure rule for answers outside 2xx.
    void storeListAnswers_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<QString>("error");  // empty: success with total 0 and limit 20
        // An empty "metadata" object is accepted and filled with defaults, whereas a missing one
        // is an error, as the next row shows.
        QTest::newRow("empty metadata") << StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}, {"metadata", QJsonObject{}}}}
                                        << QString();
        QTest::newRow("no metadata") << StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}}}
                                     << "Invalid \"metadata\": expected an object";
        QTest::newRow("no data") << StandInAnswer{200, QJsonObject{{"metadata", QJsonObject{}}}}
                                 << "Invalid \"data\": expected an array";
        // The page arrives as the text "1". It is not converted, and the message names the
        // enclosing object first and then the field.
        QTest::newRow("page of another kind")
            << StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}, {"metadata", QJsonObject{{"page", "1"}}}}}
            << "In \"metadata\": Invalid \"page\": expected an integer or null, got a text";
        // When the body has a text under "error", that text becomes the message unchanged.
        QTest::newRow("server's error") << StandInAnswer::error(404, "Toko tidak ditemukan") << "Toko tidak ditemukan";
        QTest::newRow("empty 500") << StandInAnswer::raw(500, QByteArray()) << "The server answered with status 500";
        // The "error" value is a number, so it cannot serve as a message and the rule falls back
        // to the status, just as it does for an empty body.
        QTest::newRow("error of another kind") << StandInAnswer{422, QJsonObject{{"error", 12}}}
                                               << "The server answered with status 422";
    }
    void storeListAnswers()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(QString, error);
        f->server->on("GET", "/api/admin/stores", answer);
        const auto response = await(repo().getStores());
        // An empty expected error marks the success case, so a row for a failure must always give
        // its message.
        if (error.isEmpty()) {
            QVERIFY_OK(response);
            QCOMPARE(response->total, 0);
            QCOMPARE(response->limit, 20);
        } else {
            QVERIFY(!response);
            QCOMPARE(response.error(), error);
        }
    }

    // A failure that carries neither an answer nor a message is "Unknown error".
    void failureWithoutAnswerOrMessage()
    {
        // The rule is called directly on a hand-built error, without a request. The second half
        // shows that a message, once present, is returned as it stands.
        HttpError error;
        error.kind = HttpError::Kind::Unknown;
        QCOMPARE(AdminRepository::_handleError(error), QStringLiteral("Unknown error"));
        error.kind = HttpError::Kind::ConnectionError;
        error.message = QStringLiteral("Connection refused");
        QCOMPARE(AdminRepository::_handleError(error), QStringLiteral("Connection refused"));
    }

    void statistics()
    {
        // "suspended_stores" and "daily_revenue" are left out on purpose: the checks below expect
        // 0 and an empty list for them, not a failure.
        f->server->on("GET", "/api/admin/stats",
                      StandInAnswer{200, QJsonObject{{"total_stores", 12}, {"active_stores", 10}, {"total_revenue", 1500000}}});
        auto stats = await(repo().getStats());
        QVERIFY_OK(stats);
        QCOMPARE(stats->totalStores, 12);
        QCOMPARE(stats->suspendedStores, 0);
        QCOMPARE(stats->totalRevenue, 1500000.0);
        QVERIFY(stats->dailyRevenue.isEmpty());

        // Registering the same route again replaces the earlier answer. The store count 3.5 is not
        // a whole number, so reading must fail instead of rounding, and the error has to name the
        // field.
        f->server->on("GET", "/api/admin/stats",
                      StandInAnswer{200, QJsonObject{{"active_stores", 3.5},
                                                     {"daily_revenue", QJsonArray{QJsonObject{{"date", "2024-02-06"}}}}}});
        stats = await(repo().getStats());
        QVERIFY(!stats);
        QVERIFY2(stats.error().contains("active_stores"), qPrintable(stats.error()));

        // A day may lack its amount or its date. The first entry then counts as 0.0 and the second
        // has an empty date; neither is dropped, so the list keeps both.
        f->server->on("GET", "/api/admin/stats",
                      StandInAnswer{200, QJsonObject{{"daily_revenue", QJsonArray{QJsonObject{{"date", "2024-02-06"}},
                                                                                  QJsonObject{{"amount", 2.5}}}}}});
        stats = await(repo().getStats());
        QVERIFY_OK(stats);
        QCOMPARE(stats->dailyRevenue.size(), 2);
        QCOMPARE(stats->dailyRevenue[0].amount, 0.0);
        QCOMPARE(stats->dailyRevenue[1].date, QString());
    }

    void storeStatusChange()
    {
        // The {id} placeholder stands for any store here, while the recorded request is looked up
        // under its real path with 7 in it.
        f->server->on("PUT", "/api/admin/stores/{id}/status", StandInAnswer{200, QJsonObject{}});
        QVERIFY_OK(await(repo().toggleStoreStatus(7, false)));
        const RecordedRequest sent = requests("PUT", "/admin/stores/7/status").last();
        // The whole body is compared, so an additional key sent along would fail the test too.
        QCOMPARE(sent.jsonObject(), (QJsonObject{{"is_active", false}}));
        QVERIFY_OK(await(repo().toggleStoreStatus(7, true)));
        QCOMPARE(requests("PUT", "/admin/stores/7/status").last().jsonObject(), (QJsonObject{{"is_active", true}}));
    }

    // The fixed "code" grants nothing: without a signed-in token nothing goes out at all.
    void nothingSentWithoutSession()
    {
        f->signOut();
        // The route is given an answer so that a request that did slip out would reach the server
        // and be recorded, making the empty request list below meaningful.
        f->server->on("GET", "/api/admin/stores", StandInAnswer{200, QJsonObject{}});
        const auto response = await(repo().getStores());
        QVERIFY(!response);
        QVERIFY(f->server->requests().isEmpty());
        QVERIFY(!await(repo().toggleStoreStatus(7, false)));
        QVERIFY(f->server->requests().isEmpty());
    }

    // The demo back office answers the administrator by the token's account, not by "code".
    void demoRoutesCheckTheAccount()
    {
        f->server->enableDemoData();
        // Posts the credentials through the HTTP client and returns the token, or an empty text
        // when the request fails. It does not change the session: the caller has to store the
        // token in authTokenProvider itself.
        auto login = [this](const QString& user, const QString& password) {
            RequestOptions options;
            options.method = QStringLiteral("POST");
            options.path = QStringLiteral("/auth/login");
            options.data = QJsonObject{{"username", user}, {"password", password}};
            const HttpResult r = await(f->container->read(dioProvider)->request(options));
            return r ? r->data.toObject().value("token").toString() : QString();
        };
        const QString owner = login("owner", "owner123");
        QVERIFY(!owner.isEmpty());
        // From here on the repository acts as the shop owner. Its call has the same form as the
        // administrator's, so the refusal can only come from the account behind the token.
        setState(*f->container, authTokenProvider, std::optional<QString>(owner));
        auto refused = await(repo().getStores());
        QVERIFY(!refused);
        QCOMPARE(refused.error(), QStringLiteral("Forbidden"));

        const QString admin = login("admin", "admin123");
        setState(*f->container, authTokenProvider, std::optional<QString>(admin));
        // Page 2 at 20 per page holds the remainder of the 25 demo stores: 25 - 20 = 5.
        auto page = await(repo().getStores(2, 20));
        QVERIFY_OK(page);
        QCOMPARE(page->total, 25);
        QCOMPARE(page->data.size(), 5);
        // The current status is read first and then inverted, so the test does not depend on how
        // the demo store starts out. Reading the page again proves that the change was kept by the
        // back office and not just acknowledged.
        const qint64 id = page->data.first().id();
        const bool wasActive = page->data.first().isActive();
        QVERIFY_OK(await(repo().toggleStoreStatus(id, !wasActive)));
        page = await(repo().getStores(2, 20));
        QCOMPARE(page->data.first().isActive(), !wasActive);
        const auto stats = await(repo().getStats());
        QVERIFY_OK(stats);
        QCOMPARE(stats->totalStores, 25);
        QCOMPARE(stats->dailyRevenue.size(), 7);

        // Tax figures, the exported PDF (read back by poppler), expenses and their bulk import.
        QVERIFY_OK(await(repo().triggerMigration()));
        const auto annual = await(repo().getAnnualTaxReport(QStringLiteral("2025")));
        QVERIFY_OK(annual);
        QCOMPARE(annual->year, QStringLiteral("2025"));
        // The tax is 0.5 percent of the revenue, so 1,000,000 would give 5,000. QCOMPARE allows
        // for the tiny rounding differences of doubles.
        QCOMPARE(annual->taxAmount, annual->totalRevenue * 0.005);
        QCOMPARE(await(repo().getMonthlyTaxReports())->size(), 6);
        QVERIFY_OK(await(repo().getTaxPreview()));
        // The export is requested through the HTTP client because the test needs the raw bytes of
        // the body, first for the "%PDF-" signature and then for a file.
        RequestOptions exportRequest;
        exportRequest.path = QStringLiteral("/admin/tax-reports/export");
        exportRequest.query.addQueryItem(QStringLiteral("year"), QStringLiteral("2025"));
        const HttpResult pdf = await(f->container->read(dioProvider)->request(exportRequest));
        QVERIFY(pdf && pdf->body.startsWith("%PDF-"));
        // The directory and the report in it are deleted when this object goes out of scope, so it
        // must outlive the pdftotext run.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("report.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf->body);
        // Closing flushes the buffered bytes; otherwise pdftotext could read an incomplete file.
        file.close();
        QProcess pdftotext;
        // Needs the pdftotext program on the machine's search path. The "-" sends the extracted
        // text to standard output, and if the program cannot start or takes longer than 30
        // seconds, the wait below returns false and the test fails.
        pdftotext.start(QStringLiteral("pdftotext"), {file.fileName(), QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(30000));
        QVERIFY(pdftotext.readAllStandardOutput().contains("Laporan Pajak Tahunan 2025"));

        // One valid row and one whose amount is the text "abc": the bad row is counted as an error
        // without rejecting the good one, giving 1 success and 1 error.
        const auto imported = await(repo().bulkImportExpenses(
            QJsonArray{QJsonObject{{"short_description", "Domain"}, {"amount", 150000.0}, {"date", "2025-02-01"}},
                       QJsonObject{{"short_description", "Tanpa jumlah"}, {"amount", "abc"}}}));
        QVERIFY_OK(imported);
        QCOMPARE(imported->value("success_count").toInt(), 1);
        QCOMPARE(imported->value("error_count").toInt(), 1);
        auto expenses = await(repo().getExpenses());
        QVERIFY_OK(expenses);
        // The imported expense is one of the 3 and comes first, so deleting the first entry leaves
        // 2. The imported row named no category, hence the check for the default "operational".
        QCOMPARE(expenses->size(), 3);
        QCOMPARE(expenses->first().shortDescription, QStringLiteral("Domain"));
        QCOMPARE(expenses->first().category, QStringLiteral("operational"));
        QVERIFY_OK(await(repo().deleteExpense(expenses->first().id)));
        QCOMPARE(await(repo().getExpenses())->size(), 2);

        // A new post sent again under its key is stored once.
        BlogPost::Fields fields;
        // The same word goes into all three fields, so the search at the end finds the post by it.
        fields.title = fields.slug = fields.content = QStringLiteral("kopi");
        // Both calls below share this one object and so the same key. Creating a second write with
        // another key would be a separate post.
        const KeyedWrite write{QStringLiteral("post-key-1")};
        const auto first = await(repo().createBlogPost(BlogPost(fields), write));
        const auto again = await(repo().createBlogPost(BlogPost(fields), write));
        QVERIFY_OK(first);
        QVERIFY_OK(again);
        // The repeated call succeeds and hands back the post stored the first time. The total of 1
        // confirms that no second copy exists.
        QCOMPARE(again->id(), first->id());
        QCOMPARE(await(repo().getBlogPosts(1, QStringLiteral("kopi")))->total, 1);
    }

    // A blog post's JSON both ways.
    void blogPostJson()
    {
        // The post read next has no "created_at", and the fallback is the container's clock, so
        // the clock is set to make the result predictable.
        f->clock->setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
        auto read = BlogPost::fromJson(QJsonObject{{"id", 4}, {"title", "T"}, {"published_at", "2024-05-01T10:00:00Z"},
                                                   {"author", QJsonObject{{"full_name", "Ani"}}}});
        QVERIFY_OK(read);
        QCOMPARE(read->createdAt(), f->clock->now());
        QCOMPARE(read->authorName(), std::optional<QString>("Ani"));
        // Writing is narrower than reading: the author and the creation time are accepted from the
        // server but not sent back, while an unset image is sent as an explicit null. Times are
        // written with milliseconds, so "10:00:00Z" becomes "10:00:00.000Z".
        QJsonObject json = read->toJson();
        QCOMPARE(json.value("id").toInteger(), 4);
        QCOMPARE(json.value("published_at").toString(), QStringLiteral("2024-05-01T10:00:00.000Z"));
        QVERIFY(json.value("featured_image").isNull());
        QVERIFY(!json.contains("author") && !json.contains("created_at"));

        // A new post carries no id; a time taken from the device's clock goes without a zone.
        const BlogPost fresh = BlogPost().copyWith(true, QDateTime(QDate(2026, 3, 1), QTime(9, 30, 5, 120)));
        json = fresh.toJson();
        QVERIFY(!json.contains("id"));
        QCOMPARE(json.value("published_at").toString(), QStringLiteral("2026-03-01T09:30:05.120"));
        QCOMPARE(json.value("is_published").toBool(), true);

        // An offset is held in UTC; null gives no publication time.
        read = BlogPost::fromJson(QJsonObject{{"published_at", "2024-05-01T17:00:00+07:00"}});
        QCOMPARE(blogDateTimeText(*read->publishedAt()), QStringLiteral("2024-05-01T10:00:00.000Z"));
        // A default QJsonValue is null. An explicit null is accepted here and has to survive being
        // written again as null.
        read = BlogPost::fromJson(QJsonObject{{"published_at", QJsonValue()}});
        QVERIFY(!read->publishedAt());
        QVERIFY(read->toJson().value("published_at").isNull());

        // One field of the wrong kind in each object: an id as text, a title as number, an
        // unreadable date and an author that is not an object. Each must be refused on its own,
        // not replaced by a default.
        for (const QJsonObject& bad : {QJsonObject{{"id", "4"}}, QJsonObject{{"title", 3}},
                                       QJsonObject{{"created_at", "kemarin"}}, QJsonObject{{"author", "Ani"}}})
            QVERIFY(!BlogPost::fromJson(bad));
    }

    void blogOperations()
    {
        f->server->on("GET", "/api/admin/blog", StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}, {"meta", QJsonObject{}}}});
        // Page 2 is asked for, yet the result says page 1: the page is taken from the answer's
        // "meta", and with that empty the default applies.
        auto page = await(repo().getBlogPosts(2, QString()));
        QVERIFY_OK(page);
        QCOMPARE(page->total, 0);
        QCOMPARE(page->page, 1);
        QCOMPARE(requests("GET", "/admin/blog").last().query.toString(), QStringLiteral("page=2&limit=20"));
        // Two blanks are not an empty search, so they are sent untrimmed.
        QVERIFY_OK(await(repo().getBlogPosts(1, QStringLiteral("  "))));
        QCOMPARE(requests("GET", "/admin/blog").last().queryValue("search"), QStringLiteral("  "));
        // Without "meta" the answer is refused, while the empty object above was accepted.
        f->server->on("GET", "/api/admin/blog", StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}}});
        QVERIFY(!await(repo().getBlogPosts(1, QString())));

        f->server->on("POST", "/api/admin/blog", StandInAnswer{201, QJsonObject{{"data", postJson(9)}}});
        f->server->on("PUT", "/api/admin/blog/{id}", StandInAnswer{200, QJsonObject{{"data", postJson(5)}}});
        f->server->on("DELETE", "/api/admin/blog/{id}", StandInAnswer{200, QJsonObject{}});
        BlogPost::Fields fields;
        fields.title = QStringLiteral("Kopi & Teh");
        const auto created = await(repo().createBlogPost(BlogPost(fields)));
        QVERIFY_OK(created);
        QCOMPARE(created->id(), 9);
        // The fields have no id yet, and the body must lack the key entirely. Once an id is set
        // below, the update sends it in the body as well as in the path.
        QVERIFY(!requests("POST", "/admin/blog").last().jsonObject().contains("id"));
        fields.id = 5;
        QVERIFY_OK(await(repo().updateBlogPost(5, BlogPost(fields))));
        QCOMPARE(requests("PUT", "/admin/blog/5").last().jsonObject().value("id").toInteger(), 5);
        // Stored without the post sent back (an empty 2xx, a bare message): the post as sent.
        for (const StandInAnswer& bare : {StandInAnswer{204}, StandInAnswer{200, QJsonObject{{"message", "ok"}}}}) {
            // Replaces the answer for the same route in each round, so both kinds of bare success
            // go through the same checks.
            f->server->on("PUT", "/api/admin/blog/{id}", bare);
            const auto updated = await(repo().updateBlogPost(5, BlogPost(fields)));
            QVERIFY_OK(updated);
            QCOMPARE(updated->id(), 5);
            QCOMPARE(updated->title(), fields.title);
        }
        QVERIFY_OK(await(repo().deleteBlogPost(5)));
        QCOMPARE(requests("DELETE", "/admin/blog/5").size(), 1);
    }

    // The upload names the part after the file alone, whatever separator the path uses.
    void uploadSendsBaseName()
    {
        QTemporaryDir dir;
        // Where a backslash is an ordinary character in file names, as on Linux, this is a single
        // file named "img\cover.png". Taking the name after the last slash would leave the "img\"
        // part in the upload, which the checks below rule out.
        const QString windowsStyle = dir.filePath(QStringLiteral("img\\cover.png"));
        QFile file(windowsStyle);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png-bytes");
        file.close();
        f->server->on("POST", "/api/upload", StandInAnswer{200, QJsonObject{{"url", "https://cdn.test/cover.png"}}});
        const auto url = await(repo().uploadImage(windowsStyle));
        QVERIFY_OK(url);
        QCOMPARE(*url, QStringLiteral("https://cdn.test/cover.png"));
        const QByteArray body = requests("POST", "/upload").last().body;
        QVERIFY(body.contains("name=\"image\"; filename=\"cover.png\""));
        QVERIFY(!body.contains("img\\"));

        // A success status is not enough: without a "url" in the answer the upload counts as
        // failed, and so does a file that does not exist.
        f->server->on("POST", "/api/upload", StandInAnswer{200, QJsonObject{{"path", "x"}}});
        QVERIFY(!await(repo().uploadImage(windowsStyle)));
        QVERIFY(!await(repo().uploadImage(dir.filePath("missing.png"))));
    }

    // The blog list: next pages append until the total is reached; a failed page keeps the list.
    void blogListPaging()
    {
        // Pages start at 1, so 0 means that no page fails. The answer function captures both
        // variables by reference, which lets the test change the server's behaviour between calls
        // without registering the route again.
        int failPage = 0;
        int total = 21;
        f->server->on("GET", "/api/admin/blog", [&](const RecordedRequest& r) {
            const int page = r.queryValue("page").toInt();
            if (page == failPage)
                return StandInAnswer::error(500, "Sibuk");
            // With a total of 21, page 1 starts at id 1 with min(20, 21) = 20 rows, and page 2
            // starts at id 21 with min(20, 1) = 1 row. The reported total grows with the page, 21
            // + 2 - 1 = 22 on page 2, so the test can tell which page's total was kept.
            const int first = (page - 1) * 20 + 1;
            return StandInAnswer{200, blogPage(first, std::min(20, total - first + 1), total + page - 1, page)};
        });
        // Reading the provider is enough to start the first load; the test only waits until the
        // state holds a value.
        BlogPostsNotifier& list = f->container->read(blogPostsProvider);
        QTRY_VERIFY(list.state().hasValue());
        QCOMPARE(list.state().value().data.size(), 20);

        failPage = 2;
        // The page number must stay at 1 after the failure. Were it advanced anyway, the next call
        // would ask for page 3 and skip id 21.
        QVERIFY(!await(list.loadMore()));
        QCOMPARE(list.state().value().data.size(), 20);
        QCOMPARE(list.page(), 1);
        failPage = 0;
        QVERIFY(await(list.loadMore()));
        QCOMPARE(list.page(), 2);
        const BlogResponse both = list.state().value();
        QCOMPARE(both.data.size(), 21);
        QCOMPARE(both.data.first().id(), 1);
        QCOMPARE(both.data.last().id(), 21);
        QCOMPARE(both.total, 22);  // the total of the page loaded last
        QCOMPARE(requests("GET", "/admin/blog").last().queryValue("page"), QStringLiteral("2"));

        // 20 of 20: the next page is not asked for.
        total = 20;
        // The total has to be lowered before the refresh, because the list judges whether more
        // pages exist by the total it last received. The refresh also replaces the 21 rows and
        // returns to page 1.
        await(list.refresh(QStringLiteral("kopi")));
        QCOMPARE(list.page(), 1);
        QCOMPARE(list.state().value().total, 20);
        // loadMore() returns false both for a failed page and when nothing is left, so the
        // unchanged request count is what proves that no request went out.
        const qsizetype before = requests("GET", "/admin/blog").size();
        QVERIFY(!await(list.loadMore()));
        QCOMPARE(requests("GET", "/admin/blog").size(), before);
        // A refresh without a text repeats the search in force.
        await(list.refresh());
        QCOMPARE(requests("GET", "/admin/blog").last().queryValue("search"), QStringLiteral("kopi"));
    }

    // Only the newest refresh sets the list: an older answer that arrives later is dropped.
    void blogListKeepsNewestSearch()
    {
        f->server->on("GET", "/api/admin/blog", [](const RecordedRequest& r) {
            // The search "a" is answered with id 1 but held back, and any other search gets id 50
            // at once. The id in the list therefore shows whose answer was applied.
            const bool slow = r.queryValue("search") == QLatin1String("a");
            const StandInAnswer answer{200, blogPage(slow ? 1 : 50, 1, 1, 1)};
            return slow ? StandInAnswer::held(answer) : answer;
        });
        BlogPostsNotifier& list = f->container->read(blogPostsProvider);
        QTRY_VERIFY(list.state().hasValue());
        // Left pending on purpose: waiting here would block, since the server holds the answer
        // until releaseHeld().
        auto older = list.refresh(QStringLiteral("a"));
        // Makes sure the older request has reached the server before the newer one starts;
        // otherwise the order of the two would be left to chance.
        QTRY_COMPARE(f->server->heldCount(), 1);
        await(list.refresh(QStringLiteral("ab")));
        f->server->releaseHeld();
        // Waits until the late answer has been dealt with. Checking straight after the release
        // could pass merely because it had not arrived yet.
        await(std::move(older));
        QCOMPARE(list.state().value().data.first().id(), 50);
    }

    // Signing out drops the administrator's kept pages, figures and blog list.
    void cachesDroppedOnSignOut()
    {
        f->server->on("GET", "/api/admin/stats", StandInAnswer{200, QJsonObject{{"total_stores", 4}}});
        f->server->on("GET", "/api/admin/stores",
                      StandInAnswer{200, QJsonObject{{"data", QJsonArray{storeJson(1, "A")}}, {"metadata", QJsonObject{}}}});
        f->server->on("GET", "/api/admin/blog", StandInAnswer{200, blogPage(1, 1, 1, 1)});
        // One member of the store list family: page 1 without a search. The same reference is read
        // before and after signing out.
        const auto& member = adminStoresProvider({1, QString()});
        QVERIFY(await(readFuture(*f->container, adminStatsProvider)).hasValue());
        QVERIFY(await(readFuture(*f->container, member)).hasValue());
        // Used only up to the sign-out. Afterwards the notifier is read from the container again,
        // since the old one belongs to the ended session.
        BlogPostsNotifier* before = &f->container->read(blogPostsProvider);
        QTRY_VERIFY(before->state().hasValue());

        f->signOut();
        // The same user returns with the same token, so the new requests below can only be due to
        // the sign-out, not to a different identity.
        signInAdmin();
        const qsizetype sent = f->server->requests().size();
        // Read again, each asks the server anew.
        QVERIFY(await(readFuture(*f->container, adminStatsProvider)).hasValue());
        QVERIFY(await(readFuture(*f->container, member)).hasValue());
        QTRY_VERIFY(f->container->read(blogPostsProvider).state().hasValue());
        // Exactly one request each for the statistics, the stores and the blog list. A cache that
        // had survived would make the count too low.
        QCOMPARE(f->server->requests().size(), sent + 3);

        // Another user signing in drops them too; the same user's profile update does not.
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 90, .username = QStringLiteral("admin2"), .role = QStringLiteral("super_admin")})));
        // Only the username changed and the id is still 90, so the statistics must be there at
        // once, without waiting for a load.
        QVERIFY(f->container->read(adminStatsProvider).hasValue());
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 91, .username = QStringLiteral("other"), .role = QStringLiteral("super_admin")})));
        // With id 91 the kept value is gone, and reading the provider starts a new load. This is
        // checked without waiting, because the loading state is brief.
        QVERIFY(f->container->read(adminStatsProvider).isLoading());
    }

    // Invalidating the family reaches every page and search that was kept.
    void familyInvalidation()
    {
        f->server->on("GET", "/api/admin/stores",
                      StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}, {"metadata", QJsonObject{}}}});
        // The keys differ in page or in search, so each one is a separate member of the family
        // with a request of its own.
        for (const AdminStoresKey& key : {AdminStoresKey{1, QString()}, AdminStoresKey{2, QString()}, AdminStoresKey{1, "a"}})
            QVERIFY(await(readFuture(*f->container, adminStoresProvider(key))).hasValue());
        adminStoresProvider.invalidateAll(*f->container);
        // Counted after the invalidation and before the second round. A member that was missed
        // would answer from its kept value and leave the count below sent + 3.
        const qsizetype sent = requests("GET", "/admin/stores").size();
        for (const AdminStoresKey& key : {AdminStoresKey{1, QString()}, AdminStoresKey{2, QString()}, AdminStoresKey{1, "a"}})
            QVERIFY(await(readFuture(*f->container, adminStoresProvider(key))).hasValue());
        QCOMPARE(requests("GET", "/admin/stores").size(), sent + 3);
    }

    void moneyFormat_data()
    {
        // Amounts from one million are shortened to one decimal, with "jt" and "M" in Indonesian
        // and "M" and "B" in English, so "M" means billions in one language and millions in the
        // other. The shortened form uses a decimal point in both, while whole amounts are grouped
        // with points or commas by language.
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("below a million") << 999999.0 << "id" << "Rp 999.999";
        QTest::newRow("one million") << 1000000.0 << "id" << "Rp 1.0jt";
        QTest::newRow("rounded tenth") << 1240000.0 << "id" << "Rp 1.2jt";
        QTest::newRow("billions") << 2.5e9 << "id" << "Rp 2.5M";
        // Negative amounts are written in full however large they are, with the sign before the
        // currency.
        QTest::newRow("negative") << -2500000.0 << "id" << "-Rp 2.500.000";
        QTest::newRow("not round") << 1500.5 << "id" << "Rp 1.501";
        // A half of a tenth goes up, also where its decimal is not held exactly (1.15, 1.45).
        QTest::newRow("half tenth up") << 1150000.0 << "id" << "Rp 1.2jt";
        QTest::newRow("half tenth up again") << 1450000.0 << "id" << "Rp 1.5jt";
        // This is 1.1499995 million and must go down. Rounding to whole units first would make it
        // 1,150,000 and then wrongly 1.2, so the amount may be rounded only once.
        QTest::newRow("just below half") << 1149999.5 << "id" << "Rp 1.1jt";
        QTest::newRow("half tenth of billions") << 1.15e9 << "id" << "Rp 1.2M";
        QTest::newRow("english half tenth") << 1150000.0 << "en" << "$ 1.2M";
        QTest::newRow("english below a million") << 999999.0 << "en" << "$ 999,999";
        QTest::newRow("english million") << 1000000.0 << "en" << "$ 1.0M";
        QTest::newRow("english billions") << 2.5e9 << "en" << "$ 2.5B";
    }
    void moneyFormat()
    {
        QFETCH(double, amount);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QCOMPARE(admin_format::formatCurrency(amount, language), expected);
    }

    // Page counts stay whole numbers between 1 and 999, a page size of 0 included.
    void pageCounts_data()
    {
        // The division rounds up, 45 / 20 = 2.25 giving 3, and the result is then kept in range:
        // an empty list still has 1 page, and 100000 / 20 = 5000 is cut to 999. A size of zero or
        // less gives 1 without dividing by it.
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pages");
        QTest::newRow("none") << 0 << 20 << 1;
        QTest::newRow("exactly one page") << 20 << 20 << 1;
        QTest::newRow("rounded up") << 45 << 20 << 3;
        QTest::newRow("capped") << 100000 << 20 << 999;
        QTest::newRow("size zero") << 45 << 0 << 1;
        QTest::newRow("size negative") << 45 << -5 << 1;
    }
    void pageCounts()
    {
        QFETCH(int, total);
        QFETCH(int, size);
        QFETCH(int, pages);
        QCOMPARE(admin_format::pageCount(total, size), pages);
    }

    void chartAndGridRules()
    {
        // The two widths pin the exact boundary: 800 still has 2 columns and 801 is the first with
        // 5.
        QCOMPARE(admin_format::statsColumns(800), 2);
        QCOMPARE(admin_format::statsColumns(801), 5);
        // With no revenue at all the chart's top is a fixed 100000, so the scale never collapses
        // to zero height. Otherwise it is the highest amount plus a fifth, 1000 * 1.2 = 1200, and
        // neither a negative day nor an unreadable date disturbs it.
        QCOMPARE(admin_format::revenueTop({DailyRevenue{"2024-02-06", 0}, DailyRevenue{"2024-02-07", 0}}), 100000.0);
        QCOMPARE(admin_format::revenueTop({DailyRevenue{"2024-02-06", -5}, DailyRevenue{"x", 1000}}), 1200.0);
        // 5 February 2024 was a Monday and the 10th a Saturday. A date that cannot be read gives
        // an empty label instead of an error.
        QCOMPARE(admin_format::weekdayLabel("2024-02-05"), QStringLiteral("Sen"));
        QCOMPARE(admin_format::weekdayLabel("2024-02-10"), QStringLiteral("Sab"));
        QCOMPARE(admin_format::weekdayLabel("kemarin"), QString());
        // The tooltip writes the amount in full, where formatCurrency() would shorten it to "Rp
        // 1.5jt".
        QCOMPARE(admin_format::revenueTooltip(DailyRevenue{"2024-02-06", 1500000}), QStringLiteral("6 Feb\nRp 1.500.000"));
        QCOMPARE(admin_format::systemTypeLabel("food_court"), QStringLiteral("FOOD COURT"));
    }

    void slugs_data()
    {
        // Letters are lowercased and a run of blanks and punctuation ends up as one hyphen, so ",
        // " and " & " each leave a single one, with none at either end of the slug.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("slug");
        QTest::newRow("punctuation") << "Hello,  World!" << "hello-world";
        QTest::newRow("ampersand") << "Kopi & Teh" << "kopi-teh";
        QTest::newRow("digits") << "2024: Tahun Baru" << "2024-tahun-baru";
        // Accented letters are removed, not replaced by their plain forms, and leave no hyphen
        // behind: "Café" becomes "caf".
        QTest::newRow("accents") << QString::fromUtf8("Café Crème") << "caf-crme";
        QTest::newRow("blanks around") << "  Resep Baru  " << "resep-baru";
        QTest::newRow("leading hyphen") << "-Promo" << "promo";
        // The slug can come out empty when the title has no usable character, so callers cannot
        // count on getting a text.
        QTest::newRow("only punctuation") << QString::fromUtf8("!!! 🎉") << "";
    }
    void slugs()
    {
        QFETCH(QString, title);
        QFETCH(QString, slug);
        // Called on the class itself, so the rule is tested without building the screen.
        QCOMPARE(AdminBlogScreen::_generateSlug(title), slug);
    }
};

// Provides main() and runs the private slots as tests. The moc include after it is needed because
// a class with Q_OBJECT is defined in a .cpp file, and its generated code has to be compiled along
// with it.
QTEST_MAIN(TestAdminData)
#include "tst_admin_data.moc"
