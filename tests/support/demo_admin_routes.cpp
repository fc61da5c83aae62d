// Demo routes of the platform administrator: the store list with suspension and activation, the
// platform statistics and the blog. Access rests on the bearer token of a "super_admin" account;
// the "code" query parameter that the store list carries is ignored. State lives in the "admin"
// area; the demo store itself is the first store of the list.
#include "support/demo_back_office.h"
#include "support/stand_in_server.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace {

// Dealt out in turn by `i % 3` in adminArea, whatever the store is called: "Kopi Senja" gets
// "retail", "Laundry Bersih" gets "food_court". A change in the number of entries needs a change
// of that divisor too.
const char* const kTypes[] = {"retail", "food_court", "laundry"};
const char* const kNames[] = {"Kopi Senja", "Laundry Bersih", "Pujasera Rasa", "Toko Sembako Jaya", "Bakso Pak Kumis",
                              "Warung Nusantara", "Apotek Sehat", "Roti Hangat", "Sate Madura 99", "Butik Anggun",
                              "Mie Ayam Bangka", "Kedai Teh Manis", "Toko Buku Pintar", "Es Campur Segar",
                              "Bengkel Motor Maju", "Salon Cantik", "Martabak Bandung", "Cuci Kilat",
                              "Ayam Geprek Mantap", "Toko Elektronik Terang", "Nasi Padang Sederhana",
                              "Kopi Kenangan Pagi", "Food Court Plaza", "Toko Kue Manis"};

// Returns a reference into the demo's state and fills it on the first call, when "stores" is not
// there yet. Inserts through the reference therefore last across requests, while the arrays read
// out of it are copies that must be inserted again after a change.
QJsonObject& adminArea(DemoBackOffice& demo)
{
    QJsonObject& area = demo.state(QStringLiteral("admin"));
    if (!area.contains(QStringLiteral("stores"))) {
        QJsonArray stores;
        // The 24 names take ids 2 to 25. The status route compares an id with the demo store's own
        // first, so a listed store that shared that id could not be reached there.
        int id = 2;
        int i = 0;
        for (const char* name : kNames) {
            // With i = 3, "Toko Sembako Jaya" becomes id 5, owner 103, type "retail" and inactive.
            // The test `i % 7 != 3` suspends i = 3, 10 and 17, that is ids 5, 12 and 19, and
            // leaves 21 stores active.
            stores.append(QJsonObject{{"id", id++},
                                      {"name", QString::fromUtf8(name)},
                                      {"owner_id", 100 + i},
                                      {"system_type", QString::fromLatin1(kTypes[i % 3])},
                                      {"is_active", i % 7 != 3}});
            ++i;
        }
        area.insert(QStringLiteral("stores"), stores);
        // One published post and one draft, so that both states can be shown. The draft has a null
        // "published_at" and an empty summary.
        area.insert(QStringLiteral("posts"),
                    QJsonArray{QJsonObject{{"id", 1},
                                           {"title", "Tips Mengelola Stok Toko"},
                                           {"slug", "tips-mengelola-stok-toko"},
                                           {"content", "# Stok rapi\n\nCatat setiap **barang masuk** dan keluar."},
                                           {"summary", "Lima kebiasaan kecil agar stok tidak selisih."},
                                           {"featured_image", QJsonValue()},
                                           {"is_published", true},
                                           {"published_at", "2026-01-10T02:00:00Z"},
                                           {"author", QJsonObject{{"full_name", "Admin Platform"}}},
                                           {"created_at", "2026-01-09T08:00:00Z"}},
                               QJsonObject{{"id", 2},
                                           {"title", "Menerima Pembayaran QRIS"},
                                           {"slug", "menerima-pembayaran-qris"},
                                           {"content", "Aktifkan pembayaran digital dari menu **Pembayaran**."},
                                           {"summary", ""},
                                           {"featured_image", QJsonValue()},
                                           {"is_published", false},
                                           {"published_at", QJsonValue()},
                                           {"author", QJsonObject{{"full_name", "Admin Platform"}}},
                                           {"created_at", "2026-02-01T08:00:00Z"}}});
        // The counter must start above the ids seeded here, or a new post would share an id with
        // an old one and the id lookups would stop at whichever comes first.
        area.insert(QStringLiteral("next_post_id"), 3);
    }
    return area;
}

// Every store the administrator sees: the demo store first.
QJsonArray allStores(DemoBackOffice& demo)
{
    QJsonArray out;
    // The demo store is kept outside the admin area, so its row is built afresh at every call and
    // shows the latest setStore. A store without an "is_active" flag counts as active.
    const QJsonObject own = demo.store();
    out.append(QJsonObject{{"id", own.value("id")},
                           {"name", own.value("name")},
                           {"owner_id", own.value("owner_id")},
                           {"system_type", own.value("system_type")},
                           {"is_active", own.value("is_active").toBool(true)}});
    // The rows are copied into the result. Changing the returned array does not change the state,
    // which is why the status route writes to the area itself.
    for (const QJsonValue& s : adminArea(demo).value(QStringLiteral("stores")).toArray())
        out.append(s);
    return out;
}

// Each route below calls this before it does anything else. An empty result means go on; otherwise
// the handler returns the answer held here: 401 when no account belongs to the request, 403 when
// there is one with another role.
std::optional<StandInAnswer> refuse(DemoBackOffice& demo, const RecordedRequest& request)
{
    const auto account = demo.accountFor(request);
    if (!account)
        return StandInAnswer::error(401, "Unauthorized");
    if (account->role != QLatin1String("super_admin"))
        return StandInAnswer::error(403, "Forbidden");
    return std::nullopt;
}

// Reads a paging number from a query text. Empty text, "abc", "0", "-3" and a number too large for
// int all give the fallback, so page and limit are at least 1 and the start index computed from
// them cannot be negative.
int positiveOr(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

// UTC in ISO form with milliseconds, ending in "Z" like the seeded timestamps, which carry no
// milliseconds.
QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// The annual tax report as the back office composes it: one A4 page.
QByteArray taxReportPdf(const QString& year, double revenue, double expenses, double tax)
{
    // Collects the PDF in memory. The inner block is there for its end: painter and writer are
    // destroyed in that order, which completes the document, and only then are the bytes read.
    // Reading them inside the block would give an unfinished PDF.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(QStringLiteral("Tax Report %1").arg(year));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(14);
        painter.setFont(font);
        // Indonesian number format with the symbol "Rp" and no decimals, so thousands are grouped
        // with dots.
        const QLocale id(QLocale::Indonesian, QLocale::Indonesia);
        const QStringList lines{QStringLiteral("Laporan Pajak Tahunan %1").arg(year),
                                QStringLiteral("Penjualan Kotor: %1").arg(id.toCurrencyString(revenue, "Rp", 0)),
                                QStringLiteral("Total Pengeluaran: %1").arg(id.toCurrencyString(expenses, "Rp", 0)),
                                QStringLiteral("Pajak Final: %1").arg(id.toCurrencyString(tax, "Rp", 0))};
        // Positions are in the writer's device units, by default 1200 to the inch, not in points.
        // The four lines have their baselines at 600, 1100, 1600 and 2100.
        int y = 600;
        for (const QString& line : lines) {
            painter.drawText(400, y, line);
            y += 500;
        }
    }
    return buffer.data();
}

// Seeds the expenses separately from stores and posts, on first use, and returns the whole admin
// area by value. Callers take "expenses" out of it; a change to the returned object would be lost,
// so the routes that write go through adminArea.
QJsonObject expensesOf(DemoBackOffice& demo)
{
    QJsonObject& area = adminArea(demo);
    if (!area.contains(QStringLiteral("expenses"))) {
        area.insert(QStringLiteral("expenses"),
                    QJsonArray{QJsonObject{{"id", 1}, {"short_description", "Sewa server"}, {"description", QJsonValue()},
                                           {"amount", 1500000}, {"category", "hosting"}, {"date", "2026-01-05T00:00:00Z"},
                                           {"proof_url", QJsonValue()}, {"created_at", "2026-01-05T03:00:00Z"}},
                               QJsonObject{{"id", 2}, {"short_description", "Iklan media sosial"}, {"description", QJsonValue()},
                                           {"amount", 750000}, {"category", "marketing"}, {"date", "2026-01-12T00:00:00Z"},
                                           {"proof_url", QJsonValue()}, {"created_at", "2026-01-12T03:00:00Z"}}});
        // Follows the seeded ids 1 and 2, and newExpense counts on from here.
        area.insert(QStringLiteral("next_expense_id"), 3);
    }
    return area;
}

// The expenses of a year ("yyyy") or of a month ("yyyy-MM").
double expensesOfYear(DemoBackOffice& demo, const QString& year)
{
    // Stored dates begin with "yyyy-MM-dd", so one prefix test serves both lengths. With the
    // seeded rows, "2026" and "2026-01" both give 1500000 + 750000 = 2250000, and "2025" gives 0.
    // An empty prefix matches all rows.
    double total = 0;
    for (const QJsonValue& e : expensesOf(demo).value("expenses").toArray())
        if (e.toObject().value("date").toString().startsWith(year))
            total += e.toObject().value("amount").toDouble();
    return total;
}

// A new expense from a request row; none without a description or an amount.
std::optional<QJsonObject> newExpense(DemoBackOffice& demo, const QJsonObject& row)
{
    // The description must hold more than blanks and the amount must be a JSON number: 15000
    // passes, the text "15000" does not. The test comes before the counter is touched, so a
    // refused row uses up no id.
    if (row.value("short_description").toString().trimmed().isEmpty() || !row.value("amount").isDouble())
        return std::nullopt;
    QJsonObject& area = adminArea(demo);
    // The counter is moved on in the stored area at once, so several rows of one bulk request get
    // different ids. Adding the row to the list is left to the caller.
    const int id = area.value("next_expense_id").toInt();
    area.insert("next_expense_id", id + 1);
    // Today's local date stands in when "date" is missing or is not a string.
    const QString date = row.value("date").toString(QDate::currentDate().toString(Qt::ISODate));
    // The time of day is cut off: "2026-03-05T14:30:00Z" is stored as "2026-03-05T00:00:00Z", in
    // the shape of the seeded dates that expensesOfYear matches by prefix. An optional field
    // missing from the row, such as "proof_url", stays out of the object, because Qt drops
    // undefined values.
    return QJsonObject{{"id", id},
                       {"short_description", row.value("short_description")},
                       {"description", row.value("description")},
                       {"amount", row.value("amount")},
                       {"category", row.value("category").toString(QStringLiteral("operational"))},
                       {"date", date.left(10) + QStringLiteral("T00:00:00Z")},
                       {"proof_url", row.value("proof_url")},
                       {"created_at", nowText()}};
}

// Built during static initialization, which hands the lambda over to the back office; nothing in
// this file calls it by name. Run on a demo, the lambda adds the administrator account and then
// all routes. The admin data is not created here but by the first request that needs it.
const DemoBackOffice::Registration registration([](DemoBackOffice& demo) {
    // The role text must equal the one refuse compares with, otherwise this account would get 403
    // from all the routes below.
    demo.addAccount(DemoBackOffice::Account{90, "admin", "admin123", "super_admin", "Admin Platform",
                                            "admin@quorvel.test", std::nullopt, {}});
    // The handlers run long after this lambda has returned, so they capture the pointer by value.
    // The back office must outlive the handlers.
    DemoBackOffice* d = &demo;
    StandInServer* server = demo.server();

    server->on("GET", "/api/admin/stores", [d](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        const int page = positiveOr(request.queryValue("page"), 1);
        const int limit = positiveOr(request.queryValue("limit"), 20);
        // An empty search keeps all stores. Otherwise the text may stand anywhere in the name, in
        // any case: "kopi" finds both "Kopi Senja" and "Kopi Kenangan Pagi".
        const QString search = request.queryValue("search");
        QJsonArray found;
        for (const QJsonValue& s : allStores(*d))
            if (search.isEmpty() || s.toObject().value("name").toString().contains(search, Qt::CaseInsensitive))
                found.append(s);
        QJsonArray rows;
        // The product is computed in qsizetype so that a large page and limit do not overflow int.
        // With 25 stores, page 2 at limit 20 starts at index 20 and gives 5 rows; a page past the
        // end gives an empty list, not an error.
        for (qsizetype i = qsizetype(page - 1) * limit; i < found.size() && rows.size() < limit; ++i)
            rows.append(found.at(i));
        // "total" counts all matches before paging, so a client can work out the number of pages.
        // The paging object is called "metadata" here but "meta" in the blog list.
        return StandInAnswer{
            200, QJsonObject{{"data", rows},
                             {"metadata", QJsonObject{{"total", found.size()}, {"page", page}, {"limit", limit}}}}};
    });

    server->on("PUT", "/api/admin/stores/{id}/status", [d](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        // A missing flag, or the text "true", is answered with 400. This is tested before the
        // store is looked up, so a bad flag gives 400 for an unknown id as well.
        const QJsonValue flag = request.jsonObject().value("is_active");
        if (!flag.isBool())
            return StandInAnswer::error(400, "is_active must be a boolean");
        const qint64 id = request.param("id").toLongLong();
        // The demo store is tried first because it is not in the "stores" array; its change has to
        // go back through setStore, from where allStores and the statistics read it.
        QJsonObject own = d->store();
        if (own.value("id").toInteger() == id) {
            own.insert("is_active", flag.toBool());
            d->setStore(own);
            return StandInAnswer{200, QJsonObject{{"message", "Store status updated"}}};
        }
        QJsonObject& area = adminArea(*d);
        // A copy: the changed store must be put back into the array and the array back into the
        // area, or the new status would be gone after this answer.
        QJsonArray stores = area.value("stores").toArray();
        for (qsizetype i = 0; i < stores.size(); ++i) {
            QJsonObject s = stores.at(i).toObject();
            if (s.value("id").toInteger() != id)
                continue;
            s.insert("is_active", flag.toBool());
            stores.replace(i, s);
            area.insert("stores", stores);
            return StandInAnswer{200, QJsonObject{{"message", "Store status updated"}}};
        }
        return StandInAnswer::error(404, "Store not found");
    });

    server->on("GET", "/api/admin/stats", [d](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        // Counts over the same list as the store route, so a suspension shows here at once. With
        // the seeded stores and an active demo store that is 22 active and 3 suspended out of 25.
        int active = 0;
        const QJsonArray stores = allStores(*d);
        for (const QJsonValue& s : stores)
            active += s.toObject().value("is_active").toBool(true) ? 1 : 0;
        QJsonArray daily;
        const QDate today = QDate::currentDate();
        // Fixed amounts, one for each turn of the loop below. The dates move with the clock,
        // oldest first: i = 0 is six days ago and i = 6 is today, with 3900000.
        const double amounts[] = {1250000, 2400000, 1800000, 3100000, 2750000, 4200000, 3900000};
        for (int i = 0; i < 7; ++i)
            daily.append(QJsonObject{{"date", today.addDays(i - 6).toString(Qt::ISODate)}, {"amount", amounts[i]}});
        return StandInAnswer{200, QJsonObject{{"total_stores", stores.size()},
                                              {"active_stores", active},
                                              {"suspended_stores", stores.size() - active},
                                              {"total_revenue", 2500000000.0},
                                              {"total_pending", 1240000},
                                              {"daily_revenue", daily}}};
    });

    server->on("GET", "/api/admin/blog", [d](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        const int page = positiveOr(request.queryValue("page"), 1);
        const int limit = positiveOr(request.queryValue("limit"), 20);
        // The search looks at titles only, and drafts are listed along with published posts.
        // "qris" finds the seeded draft.
        const QString search = request.queryValue("search");
        QJsonArray found;
        for (const QJsonValue& p : adminArea(*d).value("posts").toArray())
            if (search.isEmpty() || p.toObject().value("title").toString().contains(search, Qt::CaseInsensitive))
                found.append(p);
        QJsonArray rows;
        // Same paging as in the store list: skip the earlier pages, then take rows until the limit
        // or the end of the matches.
        for (qsizetype i = qsizetype(page - 1) * limit; i < found.size() && rows.size() < limit; ++i)
            rows.append(found.at(i));
        return StandInAnswer{
            200, QJsonObject{{"data", rows}, {"meta", QJsonObject{{"total", found.size()}, {"page", page}, {"limit", limit}}}}};
    });

    // A post as stored from a request body; the author is the signed-in administrator.
    auto postFrom = [d](const RecordedRequest& request, qint64 id, const QString& createdAt) {
        // Starts from an empty object and copies just the keys named below, so an "id" or "author"
        // sent by the client has no effect. A key missing from the body is missing from the post
        // too; on an update the old value is not kept.
        const QJsonObject body = request.jsonObject();
        QJsonObject post;
        for (const char* key : {"title", "slug", "content", "summary", "featured_image", "is_published", "published_at"})
            post.insert(QLatin1String(key), body.value(QLatin1String(key)));
        post.insert("id", id);
        // The account is dereferenced without a test, so this helper may be called only after
        // refuse has let the request through, as both callers do.
        post.insert("author", QJsonObject{{"full_name", d->accountFor(request)->fullName}});
        post.insert("created_at", createdAt);
        return post;
    };

    server->on("POST", "/api/admin/blog", [d, postFrom](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        // The required fields are checked ahead of the idempotency key, so a repeat with an
        // incomplete body gets 400 and not the earlier post.
        const QJsonObject body = request.jsonObject();
        if (body.value("title").toString().isEmpty() || body.value("slug").toString().isEmpty()
            || body.value("content").toString().isEmpty())
            return StandInAnswer::error(400, "Title, slug and content are required");
        QJsonObject& area = adminArea(*d);
        // A repeat under the same Idempotency-Key gets the first post back and makes no second.
        const QString key = request.header("Idempotency-Key");
        // Maps each Idempotency-Key to the id of the post it created, not to the post itself. A
        // repeat thus returns the post as it stands now, with later edits.
        QJsonObject byKey = area.value("posts_by_key").toObject();
        // If the remembered post has since been deleted, the loop finds nothing and control falls
        // through: a new post is created and the key is pointed at its id further down.
        if (!key.isEmpty() && byKey.contains(key)) {
            for (const QJsonValue& p : area.value("posts").toArray())
                if (p.toObject().value("id").toInteger() == byKey.value(key).toInteger())
                    return StandInAnswer{201, QJsonObject{{"data", p}}};
        }
        const int id = area.value("next_post_id").toInt();
        area.insert("next_post_id", id + 1);
        const QJsonObject post = postFrom(request, id, nowText());
        QJsonArray posts = area.value("posts").toArray();
        // Newest first, so the new post heads the first page of the list.
        posts.prepend(post);
        area.insert("posts", posts);
        // Requests without a key are not recorded, so sending one twice makes two posts.
        if (!key.isEmpty()) {
            byKey.insert(key, id);
            area.insert("posts_by_key", byKey);
        }
        return StandInAnswer{201, QJsonObject{{"data", post}}};
    });

    server->on("PUT", "/api/admin/blog/{id}", [d, postFrom](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        QJsonObject& area = adminArea(*d);
        QJsonArray posts = area.value("posts").toArray();
        const qint64 id = request.param("id").toLongLong();
        for (qsizetype i = 0; i < posts.size(); ++i) {
            const QJsonObject old = posts.at(i).toObject();
            if (old.value("id").toInteger() != id)
                continue;
            // The update replaces the whole post. Only the id and "created_at" carry over from the
            // old one; the author becomes the administrator who sent the request.
            const QJsonObject post = postFrom(request, id, old.value("created_at").toString());
            posts.replace(i, post);
            area.insert("posts", posts);
            return StandInAnswer{200, QJsonObject{{"data", post}}};
        }
        return StandInAnswer::error(404, "Post not found");
    });

    server->on("DELETE", "/api/admin/blog/{id}", [d](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        QJsonObject& area = adminArea(*d);
        QJsonArray posts = area.value("posts").toArray();
        const qint64 id = request.param("id").toLongLong();
        for (qsizetype i = 0; i < posts.size(); ++i) {
            if (posts.at(i).toObject().value("id").toInteger() != id)
                continue;
            // "next_post_id" stays as it is, so the id of a deleted post is not given out again.
            // Its entry in "posts_by_key" stays too, which is the case the create route falls
            // through on.
            posts.removeAt(i);
            area.insert("posts", posts);
            return StandInAnswer{200, QJsonObject{{"message", "Post deleted"}}};
        }
        return StandInAnswer::error(404, "Post not found");
    });

    server->on("POST", "/api/admin/system/migrate-s3", [d](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        // Only an acknowledgement: no work is started and nothing is noted in the state, so
        // repeats get the same answer.
        return StandInAnswer{202, QJsonObject{{"message", "Migration started"}}};
    });

    // The platform takes 0.5 % of each month's sales as its final tax.
    server->on("GET", "/api/admin/tax-reports/monthly", [d](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        QJsonArray months;
        const QDate today = QDate::currentDate();
        // Counts back from last month (i = 1) to six months ago; the current month is left to the
        // preview route. addMonths shortens the day where needed, 31 March less one month being
        // the last day of February, so no month is skipped or doubled.
        for (int i = 1; i <= 6; ++i) {
            const QDate month = today.addMonths(-i);
            // For i = 1 this gives 192500000 and a tax of 962500, for i = 6 it gives 255000000 and
            // 1275000. "tax_rate" is in percent, hence 0.5 there and the factor 0.005 here.
            const double revenue = 180000000 + 12500000.0 * i;
            months.append(QJsonObject{{"id", i}, {"period", month.toString("yyyy-MM")}, {"total_revenue", revenue},
                                      {"tax_rate", 0.5}, {"tax_amount", revenue * 0.005}, {"status", "paid"}});
        }
        return StandInAnswer{200, QJsonObject{{"data", months}}};
    });
    server->on("GET", "/api/admin/tax-reports/annual", [d](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        const QString year = request.queryValue("year");
        // Varies the revenue by the last digit of the year: 2026 gives 2150000000 + 6 * 10000000 =
        // 2210000000 and a tax of 11050000. A year that is not a number counts as 0. The tax is
        // taken on revenue; expenses are reported but not deducted.
        const double revenue = 2150000000.0 + (year.toInt() % 10) * 10000000.0;
        return StandInAnswer{200, QJsonObject{{"year", year}, {"total_revenue", revenue},
                                              {"total_expenses", expensesOfYear(*d, year)}, {"tax_rate", 0.5},
                                              {"tax_amount", revenue * 0.005}, {"period", year}}};
    });
    server->on("GET", "/api/admin/tax-reports/preview", [d](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        const double revenue = 195000000;
        // The current period's expenses as the platform entered them.
        const QString period = QDate::currentDate().toString("yyyy-MM");
        // The tax is 195000000 * 0.005 = 975000. Unlike the fixed revenue, the expenses follow
        // what is stored for the current month.
        return StandInAnswer{200, QJsonObject{{"period", period}, {"total_revenue", revenue},
                                              {"total_expenses", expensesOfYear(*d, period)}, {"tax_rate", 0.5},
                                              {"tax_amount", revenue * 0.005}, {"status", "pending"}}};
    });
    server->on("GET", "/api/admin/tax-reports/export", [d](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        const QString year = request.queryValue("year");
        // Must stay the same formula as in the annual route, or the exported PDF would disagree
        // with the figures shown for that year.
        const double revenue = 2150000000.0 + (year.toInt() % 10) * 10000000.0;
        return StandInAnswer::raw(200, taxReportPdf(year, revenue, expensesOfYear(*d, year), revenue * 0.005),
                                  "application/pdf");
    });

    server->on("GET", "/api/admin/expenses", [d](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        // Going through expensesOf makes sure the seeded rows exist even when this is the first
        // request.
        return StandInAnswer{200, QJsonObject{{"data", expensesOf(*d).value("expenses")}}};
    });
    server->on("POST", "/api/admin/expenses", d->once([d](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        const auto expense = newExpense(*d, request.jsonObject());
        if (!expense)
            return StandInAnswer::error(400, "short_description and amount are required");
        QJsonObject& area = adminArea(*d);
        QJsonArray expenses = area.value("expenses").toArray();
        // Puts the new expense first, ahead of the older ones; the array is a copy and is stored
        // again right after.
        expenses.prepend(*expense);
        area.insert("expenses", expenses);
        return StandInAnswer{201, QJsonObject{{"data", *expense}}};
    }));
    server->on("POST", "/api/admin/expenses/bulk", d->once([d](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        if (!request.json.isArray())
            return StandInAnswer::error(400, "Expected a list of expenses");
        // Called for its side effect alone: it seeds the list and the id counter before newExpense
        // reads that counter. The returned copy is dropped.
        expensesOf(*d);
        QJsonArray errors;
        int ok = 0;
        const QJsonArray rows = request.json.toArray();
        // Rows are handled one by one, and a bad row does not undo the good ones. The answer is
        // 200 even if all rows fail, so the client has to look at "error_count".
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // An entry that is not an object turns into an empty one here and is reported like a
            // row without a description.
            const auto expense = newExpense(*d, rows.at(i).toObject());
            if (!expense) {
                // The numbering starts at 2: the first entry of the list, i = 0, is reported as
                // "Row 2".
                errors.append(QStringLiteral("Row %1: short_description and a numeric amount are required").arg(i + 2));
                continue;
            }
            QJsonObject& area = adminArea(*d);
            // Read again for each row so that it holds the rows added before. As each goes to the
            // front, a request with A and then B leaves B ahead of A.
            QJsonArray expenses = area.value("expenses").toArray();
            expenses.prepend(*expense);
            area.insert("expenses", expenses);
            ++ok;
        }
        return StandInAnswer{200, QJsonObject{{"success_count", ok}, {"error_count", errors.size()}, {"errors", errors}}};
    }));
    server->on("DELETE", "/api/admin/expenses/{id}", d->once([d](const RecordedRequest& request) {
        if (auto refused = refuse(*d, request))
            return *refused;
        // Seeds the list if need be, so that expenses 1 and 2 can be deleted before anything has
        // listed them.
        expensesOf(*d);
        QJsonObject& area = adminArea(*d);
        QJsonArray expenses = area.value("expenses").toArray();
        for (qsizetype i = 0; i < expenses.size(); ++i) {
            // Compared as text, so an id such as "abc" or "01" matches no expense and ends in 404
            // instead of being turned into a number first.
            if (QString::number(expenses.at(i).toObject().value("id").toInteger()) != request.param("id"))
                continue;
            expenses.removeAt(i);
            area.insert("expenses", expenses);
            return StandInAnswer{200, QJsonObject{{"message", "Expense deleted"}}};
        }
        return StandInAnswer::error(404, "Expense not found");
    }));
});

} // namespace
