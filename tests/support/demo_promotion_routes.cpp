// Demo routes of the promotions: the list with its create and update, the cashier's list for a
// subtotal and the code check.
#include "support/demo_back_office.h"
#include "support/demo_store_data.h"
#include "support/stand_in_server.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// Serves the promotion endpoints of the demo back office from one JSON state area, filled with two
// sample promotions on first use. The routes and the two demo_data functions at the end read the
// list through demoPromotions, which hands out a copy, so a change counts only once the array is
// put back under "items". Create and update both shape their record with demoPromotionFromBody.
// The code check tests the date window first and the usage limit second, and countPromotionUse
// raises the count that this limit is compared with.
const QString kPromotionArea = QStringLiteral("promotions");

// Seeding hangs on the "items" key, so it happens once per area, and a caller must come through
// here before it reads next_id or next_rule_id. Those counters start just past the sample ids.
QJsonArray demoPromotions(DemoBackOffice& demo)
{
    QJsonObject& area = demo.state(kPromotionArea);
    if (!area.contains(QStringLiteral("items"))) {
        // The dates are relative to the day of the run, so the samples are always current: run on
        // 15 March, they last from 8 March to 14 April.
        const QDate today = QDate::currentDate();
        const QString start = today.addDays(-7).toString(Qt::ISODate);
        const QString end = today.addDays(30).toString(Qt::ISODate);
        const int storeId = demo.store().value(QStringLiteral("id")).toInt(1);
        // The first sample carries no code and no usage limit. The second has both, with 12 of 100
        // uses spent, so 88 remain.
        QJsonArray items{
            QJsonObject{{"id", 1}, {"store_id", storeId}, {"name", "Diskon Akhir Pekan"},
                        {"description", "10% untuk belanja di atas Rp 100.000"}, {"type", "percentage"},
                        {"value", 10}, {"min_subtotal", 100000}, {"max_discount", 25000}, {"start_date", start},
                        {"end_date", end}, {"is_active", true}, {"priority", 1}, {"rules", QJsonArray{}}},
            QJsonObject{{"id", 2}, {"store_id", storeId}, {"name", "Kode HEMAT15"},
                        {"description", "Potongan Rp 15.000 dengan kode"}, {"type", "fixed_amount"},
                        {"value", 15000}, {"min_subtotal", 50000}, {"code", "HEMAT15"}, {"usage_limit", 100},
                        {"usage_count", 12}, {"start_date", start}, {"end_date", end}, {"is_active", true},
                        {"rules", QJsonArray{}}},
        };
        area.insert(QStringLiteral("items"), items);
        area.insert(QStringLiteral("next_id"), 3);
        area.insert(QStringLiteral("next_rule_id"), 1);
    }
    return area.value(QStringLiteral("items")).toArray();
}

// Both end days count as inside the window. A missing is_active means active, while a missing or
// unreadable date makes the promotion inapplicable. Cutting to ten characters lets a full
// timestamp pass as its date.
bool demoPromotionApplicable(const QJsonObject& p)
{
    const QDate today = QDate::currentDate();
    const QDate start = QDate::fromString(p.value("start_date").toString().left(10), Qt::ISODate);
    const QDate end = QDate::fromString(p.value("end_date").toString().left(10), Qt::ISODate);
    return p.value("is_active").toBool(true) && start.isValid() && end.isValid() && start <= today && today <= end;
}

// The body of a create or update as the stored promotion; rules get ids of their own.
QJsonObject demoPromotionFromBody(DemoBackOffice& demo, const QJsonObject& body, int id)
{
    QJsonObject& area = demo.state(kPromotionArea);
    QJsonObject p = body;
    p.insert("id", id);
    p.insert("store_id", demo.store().value(QStringLiteral("id")).toInt(1));
    // Whatever count the body brings is dropped. The update route puts the stored count back
    // afterwards.
    p.insert("usage_count", 0);
    QJsonArray rules;
    // Rules are numbered afresh on each call, on update too: with the counter at 1, two rules
    // become 1 and 2 and the counter is saved as 3.
    int nextRule = area.value("next_rule_id").toInt(1);
    for (const QJsonValue& r : body.value("rules").toArray()) {
        QJsonObject rule = r.toObject();
        rule.insert("id", nextRule++);
        rule.insert("promotion_id", id);
        rules.append(rule);
    }
    area.insert("next_rule_id", nextRule);
    p.insert("rules", rules);
    return p;
}

} // namespace

static const DemoBackOffice::Registration promotionRoutes([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    // The handlers keep this pointer and run later, so the back office has to outlive them.
    DemoBackOffice* office = &demo;

    server->on("GET", "/api/promotions", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        return StandInAnswer{200, demoPromotions(*office)};
    });

    server->on("GET", "/api/promotions/active", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonArray out;
        for (const QJsonValue& v : demoPromotions(*office))
            if (demoPromotionApplicable(v.toObject()))
                out.append(v);
        return StandInAnswer{200, out};
    });

    server->on("GET", "/api/promotions/validate-code", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QString code = request.queryValue(QStringLiteral("code"));
        for (const QJsonValue& v : demoPromotions(*office)) {
            const QJsonObject p = v.toObject();
            // A promotion without a code reads as an empty string here, so an empty query would
            // match the first sample if it were not ruled out. The comparison is exact, including
            // case.
            if (!code.isEmpty() && p.value("code").toString() == code) {
                if (!demoPromotionApplicable(p))
                    return StandInAnswer::error(400, QStringLiteral("Promo code is expired"));
                if (!demo_data::promotionUsable(*office, p.value("id").toInteger()))
                    return StandInAnswer::error(400, QStringLiteral("Promo code usage limit reached"));
                return StandInAnswer{200, p};
            }
        }
        return StandInAnswer::error(404, QStringLiteral("Invalid promo code"));
    });

    server->on("POST", "/api/promotions", office->once([office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QJsonObject body = request.jsonObject();
        if (body.value("name").toString().trimmed().isEmpty())
            return StandInAnswer::error(422, QStringLiteral("name is required"));
        // Fetched before next_id is read, because this call seeds the counter. Otherwise the
        // fallback of 1 would collide with a sample.
        QJsonArray items = demoPromotions(*office);
        QJsonObject& area = office->state(kPromotionArea);
        const int id = area.value("next_id").toInt(1);
        area.insert("next_id", id + 1);
        const QJsonObject created = demoPromotionFromBody(*office, body, id);
        items.append(created);
        area.insert("items", items);
        return StandInAnswer{201, created};
    }));

    server->on("PUT", "/api/promotions/{id}", office->once([office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonArray items = demoPromotions(*office);
        const int id = request.param("id").toInt();
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).toObject().value("id").toInt() != id)
                continue;
            // A key the editor leaves out (a field its type does not show) keeps what was stored.
            QJsonObject merged = items.at(i).toObject();
            const QJsonObject body = request.jsonObject();
            // The merge is by top-level key: a "rules" array in the body replaces the stored one
            // as a whole.
            for (auto key = body.begin(); key != body.end(); ++key)
                merged.insert(key.key(), key.value());
            QJsonObject updated = demoPromotionFromBody(*office, merged, id);
            // demoPromotionFromBody has just set the count to 0. Without this line, editing the
            // second sample would lose its 12 uses.
            updated.insert("usage_count", items.at(i).toObject().value("usage_count"));
            items.replace(i, updated);
            office->state(kPromotionArea).insert("items", items);
            return StandInAnswer{200, updated};
        }
        return StandInAnswer::error(404, QStringLiteral("Promotion not found"));
    }));
});

// A limit that is absent, zero or negative means unlimited. With a limit of 100, the use that
// finds the count at 99 still passes and the next is refused. An unknown id counts as usable.
bool demo_data::promotionUsable(DemoBackOffice& demo, qint64 id)
{
    for (const QJsonValue& v : demoPromotions(demo)) {
        const QJsonObject p = v.toObject();
        if (p.value("id").toInteger() == id)
            return p.value("usage_limit").toInt() <= 0 || p.value("usage_count").toInt() < p.value("usage_limit").toInt();
    }
    return true;
}

// Adds one use without looking at the limit, so promotionUsable has to be asked beforehand. An
// unknown id changes nothing, and a missing count starts from 0.
void demo_data::countPromotionUse(DemoBackOffice& demo, qint64 id)
{
    QJsonArray items = demoPromotions(demo);
    for (qsizetype i = 0; i < items.size(); ++i) {
        QJsonObject p = items.at(i).toObject();
        if (p.value("id").toInteger() != id)
            continue;
        p.insert("usage_count", p.value("usage_count").toInt() + 1);
        items.replace(i, p);
        demo.state(kPromotionArea).insert("items", items);
        return;
    }
}
