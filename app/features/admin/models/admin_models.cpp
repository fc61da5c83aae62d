/*
 * Turns the answers of the admin endpoints into value types, and blog posts and company expenses
 * back into request bodies. Each fromJson pulls its fields through a JsonReader and asks ok()
 * before handing the record out, so a misread field becomes an error text instead of a half-filled
 * record. Errors travel upward as text, and the outer levels put the key and index in front of the
 * inner message. Blog posts and daily revenue points are read strictly, one bad item failing the
 * list, while stores go through a more tolerant reader. Dates missing from posts and expenses are
 * filled from the application clock.
 */
#include "features/admin/models/admin_models.h"

#include <QJsonArray>

#include "core/utils/clock.h"
#include "features/auth/models/json_reader.h"

using auth::detail::JsonReader;

namespace {

// A list of objects read one by one; the first bad item fails the list.
template <class T>
Result<QList<T>> adminReadList(const QJsonValue& value, const char* key)
{
    // A missing key arrives as an undefined value, which is not an array, so it fails here as
    // well. A caller whose list is optional must test for that first, as AdminStats does.
    if (!value.isArray())
        return Err(QStringLiteral("Invalid \"%1\": expected an array").arg(QLatin1String(key)));
    QList<T> out;
    const QJsonArray items = value.toArray();
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject())
            return Err(QStringLiteral("Invalid \"%1\"[%2]: expected an object").arg(QLatin1String(key)).arg(i));
        Result<T> item = T::fromJson(items.at(i).toObject());
        // The index counts from zero: a bad third post gives In "data"[2]: and then the post's own
        // error. That error is filled in last, so a percent sign followed by a digit inside it is
        // not taken for a placeholder.
        if (!item)
            return Err(QStringLiteral("In \"%1\"[%2]: %3").arg(QLatin1String(key)).arg(i).arg(item.error()));
        out.append(std::move(*item));
    }
    return out;
}

} // namespace

Result<StoreResponse> StoreResponse::fromJson(const QJsonObject& json)
{
    Result<RecordList<auth::Store>> stores = readRecordAnswer<auth::Store>(json.value(QLatin1String("data")), QStringLiteral("Admin stores"));
    // One unreadable store does not fail the page. When the answer as a whole is refused, the
    // helper's own text is replaced by this fixed one.
    if (!stores)
        return Err(QStringLiteral("Invalid \"data\": expected an array"));
    const QJsonValue meta = json.value(QLatin1String("metadata"));
    // The object itself is required, but its fields are not: an empty "metadata" gives a total of
    // 0 and a limit of 20.
    if (!meta.isObject())
        return Err(QStringLiteral("Invalid \"metadata\": expected an object"));
    const QJsonObject metaObject = meta.toObject();
    JsonReader r(metaObject);
    StoreResponse out;
    out.data = std::move(*stores);
    out.total = int(r.integerOr("total", 0));
    (void)r.optionalInteger("page");
    out.limit = int(r.integerOr("limit", 20));
    if (!r.ok())
        return Err(QStringLiteral("In \"metadata\": %1").arg(r.error()));
    return out;
}

Result<DailyRevenue> DailyRevenue::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    DailyRevenue out;
    out.date = r.textOr("date", QString());
    out.amount = r.number("amount");
    if (!r.ok())
        return Err(r.error());
    return out;
}

Result<AdminStats> AdminStats::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    AdminStats out;
    out.totalStores = r.integerOr("total_stores", 0);
    out.activeStores = r.integerOr("active_stores", 0);
    out.suspendedStores = r.integerOr("suspended_stores", 0);
    out.totalRevenue = r.number("total_revenue");
    out.totalPending = r.number("total_pending");
    if (!r.ok())
        return Err(r.error());
    const QJsonValue daily = json.value(QLatin1String("daily_revenue"));
    // Absent or null leaves the list empty. Any other value that is not an array of readable
    // points fails the whole of the figures.
    if (!daily.isNull() && !daily.isUndefined()) {
        Result<QList<DailyRevenue>> points = adminReadList<DailyRevenue>(daily, "daily_revenue");
        if (!points)
            return Err(points.error());
        out.dailyRevenue = std::move(*points);
    }
    return out;
}

Result<BlogPost> BlogPost::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    // The values are gathered in a plain Fields first because BlogPost has no setters; it is built
    // once, after the checks.
    Fields f;
    f.id = r.integerOr("id", 0);
    f.title = r.textOr("title", QString());
    f.slug = r.textOr("slug", QString());
    f.content = r.textOr("content", QString());
    f.summary = r.textOr("summary", QString());
    f.featuredImage = r.optionalText("featured_image");
    f.isPublished = r.flag("is_published", false);
    f.publishedAt = r.dateTime("published_at");
    // A time with a zone designator is held in UTC, one without it in local time.
    if (f.publishedAt && f.publishedAt->timeSpec() != Qt::LocalTime)
        f.publishedAt = f.publishedAt->toUTC();
    // The nested object has a reader of its own, whose errors the outer reader cannot see. They
    // must be handed over with failNested, since the check at the end asks the outer reader alone.
    if (const std::optional<QJsonObject> author = r.optionalObject("author")) {
        JsonReader a(*author);
        f.authorName = a.optionalText("full_name");
        if (!a.ok())
            r.failNested("author", a.error());
    }
    const std::optional<QDateTime> created = r.dateTime("created_at");
    // Follows the same zone rule as the publication time, with the current time when the server
    // sent none.
    f.createdAt = !created ? appClock().now() : created->timeSpec() == Qt::LocalTime ? *created : created->toUTC();
    if (!r.ok())
        return Err(r.error());
    return BlogPost(std::move(f));
}

QString blogDateTimeText(const QDateTime& time)
{
    // Noon on 2025-03-01 at offset +02:00 is turned to UTC and written 2025-03-01T10:00:00.000Z.
    // Noon in local time is written 2025-03-01T12:00:00.000 with no suffix, which fromJson reads
    // back as local time.
    const bool utc = time.timeSpec() == Qt::UTC || time.timeSpec() == Qt::OffsetFromUTC;
    const QDateTime t = utc ? time.toUTC() : time;
    QString text = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (utc)
        text += QLatin1Char('Z');
    return text;
}

QJsonObject BlogPost::toJson() const
{
    // QJsonObject keeps keys sorted; the key order of the wire form is not significant.
    QJsonObject json;
    // Id 0 stands for a post not stored yet, so the body of a new post carries no "id" at all.
    if (f_.id != 0)
        json.insert(QStringLiteral("id"), f_.id);
    json.insert(QStringLiteral("title"), f_.title);
    json.insert(QStringLiteral("slug"), f_.slug);
    json.insert(QStringLiteral("content"), f_.content);
    json.insert(QStringLiteral("summary"), f_.summary);
    // An unset picture or publication time is sent as an explicit null, not left out, so the key
    // is there to compare when an edit is merged.
    json.insert(QStringLiteral("featured_image"), f_.featuredImage ? QJsonValue(*f_.featuredImage) : QJsonValue());
    json.insert(QStringLiteral("is_published"), f_.isPublished);
    json.insert(QStringLiteral("published_at"),
                f_.publishedAt ? QJsonValue(blogDateTimeText(*f_.publishedAt)) : QJsonValue());
    return json;
}

BlogPost BlogPost::copyWith(bool isPublished, std::optional<QDateTime> publishedAt) const
{
    // Both values are replaced, not merged: passing no time clears the one the post had.
    Fields f = f_;
    f.isPublished = isPublished;
    f.publishedAt = std::move(publishedAt);
    return BlogPost(std::move(f));
}

Result<BlogResponse> BlogResponse::fromJson(const QJsonObject& json)
{
    Result<QList<BlogPost>> posts = adminReadList<BlogPost>(json.value(QLatin1String("data")), "data");
    if (!posts)
        return Err(posts.error());
    // As with the stores, the object must be there while its fields have defaults: total 0, page
    // 1, limit 20.
    const QJsonValue meta = json.value(QLatin1String("meta"));
    if (!meta.isObject())
        return Err(QStringLiteral("Invalid \"meta\": expected an object"));
    const QJsonObject metaObject = meta.toObject();
    JsonReader r(metaObject);
    BlogResponse out;
    out.data = std::move(*posts);
    out.total = int(r.integerOr("total", 0));
    out.page = int(r.integerOr("page", 1));
    out.limit = int(r.integerOr("limit", 20));
    if (!r.ok())
        return Err(QStringLiteral("In \"meta\": %1").arg(r.error()));
    return out;
}

Result<MonthlyTaxReport> MonthlyTaxReport::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    MonthlyTaxReport out;
    out.id = r.integerOr("id", 0);
    out.period = r.textOr("period", QString());
    out.totalRevenue = r.number("total_revenue");
    out.taxRate = r.number("tax_rate");
    out.taxAmount = r.number("tax_amount");
    out.status = r.textOr("status", QStringLiteral("pending"));
    out.note = r.optionalText("note");
    if (!r.ok())
        return Err(r.error());
    return out;
}

Result<AnnualTaxReport> AnnualTaxReport::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    AnnualTaxReport out;
    out.year = r.textOr("year", QString());
    out.totalRevenue = r.number("total_revenue");
    out.totalExpenses = r.number("total_expenses");
    out.taxRate = r.number("tax_rate");
    out.taxAmount = r.number("tax_amount");
    out.period = r.textOr("period", QString());
    if (!r.ok())
        return Err(r.error());
    return out;
}

Result<TaxPreview> TaxPreview::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    TaxPreview out;
    out.period = r.textOr("period", QString());
    out.totalRevenue = r.number("total_revenue");
    out.totalExpenses = r.number("total_expenses");
    out.taxRate = r.number("tax_rate");
    out.taxAmount = r.number("tax_amount");
    out.status = r.textOr("status", QStringLiteral("pending"));
    if (!r.ok())
        return Err(r.error());
    return out;
}


Result<CompanyExpense> CompanyExpense::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    CompanyExpense out;
    out.id = r.integerOr("id", 0);
    out.shortDescription = r.textOr("short_description", QString());
    out.description = r.optionalText("description");
    out.amount = r.number("amount");
    out.category = r.textOr("category", QString());
    // Unlike a post's times, these keep the zone they were read with. That matters for toJson,
    // which takes the calendar day from the date as it stands.
    const std::optional<QDateTime> date = r.dateTime("date");
    out.date = date ? *date : appClock().now();
    out.proofUrl = r.optionalText("proof_url");
    const std::optional<QDateTime> created = r.dateTime("created_at");
    out.createdAt = created ? *created : appClock().now();
    if (!r.ok())
        return Err(r.error());
    return out;
}

QJsonObject CompanyExpense::toJson() const
{
    QJsonObject json;
    if (id != 0)
        json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("short_description"), shortDescription);
    // An absent description or proof address is left out of the body, not sent as null as a post's
    // picture is.
    if (description)
        json.insert(QStringLiteral("description"), *description);
    json.insert(QStringLiteral("amount"), amount);
    json.insert(QStringLiteral("category"), category);
    // Month and day are padded to two digits: year 2025, month 3, day 1 gives 2025-03-01. The time
    // of day is dropped.
    const QDate day = date.date();
    json.insert(QStringLiteral("date"), QStringLiteral("%1-%2-%3")
                                            .arg(day.year())
                                            .arg(day.month(), 2, 10, QLatin1Char('0'))
                                            .arg(day.day(), 2, 10, QLatin1Char('0')));
    if (proofUrl)
        json.insert(QStringLiteral("proof_url"), *proofUrl);
    return json;
}

const QStringList& CompanyExpense::categories()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const QStringList keys{QStringLiteral("operational"), QStringLiteral("marketing"), QStringLiteral("hosting"),
                                  QStringLiteral("equipment"),   QStringLiteral("salary"),    QStringLiteral("other")};
    return keys;
}
