// Demo back office: the dashboard statistics and the finance reports, computed from the sales the
// demo holds (its checkout's transactions), and the payout e-mail of the commission report.

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <optional>

#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/stand_in_server.h"

namespace {

// One paid transaction flattened out of its sub-orders: paidSales sums the money fields over them
// and joins their item lines into one list, and the handlers below then only read it. Discounts
// are held as positive amounts, while the rounding carries its own sign.
struct Sale {
    QString transactionId;
    qint64 id = 0;
    QDateTime createdAt;
    QString createdText;
    QString status;
    QString orderType;
    double subtotal = 0;  // the lines before any discount, as the receipt's "Subtotal"
    double membershipDiscount = 0;
    double promotionDiscount = 0;
    double serviceFee = 0;
    double taxPb1 = 0;
    double taxPpn = 0;
    double rounding = 0;
    double total = 0;
    // The tax base: what the taxes were charged on, the subtotal less the member's discount (the
    // promotion comes off after the taxes).
    double dpp = 0;
    // Taken together with id from the same sub-order, so a transaction counts whole under one
    // branch even if it has several sub-orders.
    qint64 branchId = 0;
    QJsonArray items;
};

// Looks the branch up again on each call; a branch without a name string gives an empty text.
QString branchName(DemoBackOffice& demo, qint64 branchId)
{
    return demo.branchById(branchId).value("name").toString();
}

// Missing and unreadable dates both come back as nullopt, so callers treat a malformed range as no
// range. An offset or "Z" in the text decides the zone; text without one is read as local time.
std::optional<QDateTime> utcParam(const RecordedRequest& request, const QString& key)
{
    const QString text = request.queryValue(key);
    if (text.isEmpty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

// The paid sales of the request's range, newest first.
QList<Sale> paidSales(DemoBackOffice& demo, const RecordedRequest& request)
{
    // The range applies only when both ends parse; with one end missing, the test below lets every
    // paid sale through. Both ends are inclusive.
    const std::optional<QDateTime> from = utcParam(request, QStringLiteral("start_date"));
    const std::optional<QDateTime> to = utcParam(request, QStringLiteral("end_date"));
    QList<Sale> out;
    // The listing gets a blank request, so the caller's own query does not reach it; status and
    // range are filtered here instead.
    const QJsonArray all = demo_checkout::listTransactions(demo, RecordedRequest{});
    for (const QJsonValue& value : all) {
        const QJsonObject t = value.toObject();
        if (t.value("status").toString() != QLatin1String("paid"))
            continue;
        Sale s;
        s.transactionId = t.value("transaction_id").toString();
        s.createdText = t.value("created_at").toString();
        // The parsed time serves comparing, sorting and charting, while createdText goes into the
        // answers exactly as it was stored.
        s.createdAt = QDateTime::fromString(s.createdText, Qt::ISODateWithMs);
        if (from && to && (s.createdAt < *from || s.createdAt > *to))
            continue;
        s.status = t.value("status").toString();
        s.orderType = t.value("order_type").toString(QStringLiteral("take_away"));
        // The total is the transaction's own figure, not a sum over the sub-orders, which is why a
        // missing subtotal can be worked out from it further down.
        s.total = t.value("total_amount").toDouble();
        for (const QJsonValue& sub : t.value("sub_orders").toArray()) {
            const QJsonObject o = sub.toObject();
            // Zero stands for "not set yet": id and branch are taken from the sub-orders until one
            // gives a non-zero id, and later ones only add to the amounts.
            if (s.id == 0) {
                s.id = o.value("id").toInteger();
                s.branchId = o.value("branch_id").toInteger();
            }
            s.subtotal += o.value("subtotal").toDouble();
            s.membershipDiscount += o.value("membership_discount").toDouble();
            s.promotionDiscount += o.value("promotion_discount").toDouble();
            // The promotion is left out on purpose: a subtotal of 100000 with 10000 member's
            // discount and 5000 promotion gives a base of 90000, not 85000.
            s.dpp += o.value("subtotal").toDouble() - o.value("membership_discount").toDouble();
            s.serviceFee += o.value("service_fee").toDouble();
            s.taxPb1 += o.value("tax_pb1").toDouble();
            s.taxPpn += o.value("tax_ppn").toDouble();
            s.rounding += o.value("rounding_adjustment").toDouble();
            for (const QJsonValue& item : o.value("items").toArray())
                s.items.append(item);
        }
        // A sale kept without its subtotal: the one its other figures and total leave.
        if (s.subtotal == 0) {
            // Undoes the total step by step: 99000 charged, with a fee of 5000, PB1 of 9000, no
            // PPN or rounding, and discounts of 10000 and 5000, gives 99000 - 5000 - 9000 + 10000
            // + 5000 = 100000. The tax base must be set again as well, because the loop, finding
            // no subtotal, had left it at minus the member's discount (-10000); here it becomes
            // 90000.
            s.subtotal = s.total - s.serviceFee - s.taxPb1 - s.taxPpn - s.rounding + s.membershipDiscount + s.promotionDiscount;
            s.dpp = s.subtotal - s.membershipDiscount;
        }
        out.append(s);
    }
    // Callers depend on this order: the dashboard takes its recent orders from the front and walks
    // backwards for its chart, and the sales report cuts its pages from it.
    std::sort(out.begin(), out.end(), [](const Sale& a, const Sale& b) { return a.createdAt > b.createdAt; });
    return out;
}

// The sales a reader may see: every branch's, or a manager's own branch's only.
QList<Sale> inScope(QList<Sale> sales, const DemoBackOffice::FigureScope& scope)
{
    // Without a branch in the scope the list passes through whole. It is taken by value, so
    // filtering it leaves the caller's list alone.
    if (scope.branchId)
        sales.removeIf([&scope](const Sale& s) { return s.branchId != *scope.branchId; });
    return sales;
}

// One sale of the recap: its columns add up to its total (subtotal less the discounts, plus the
// fee, the taxes and the cash rounding).
QJsonObject saleRow(DemoBackOffice& demo, const Sale& s)
{
    // With the figures used above: 100000 - 10000 - 5000 + 5000 + 9000 = 99000. The rounding is
    // added with its sign.
    return QJsonObject{{"date", s.createdText},
                       {"transaction_id", s.transactionId},
                       {"branch_name", branchName(demo, s.branchId)},
                       {"order_type", s.orderType},
                       {"status", s.status},
                       {"subtotal", s.subtotal},
                       {"membership_discount", s.membershipDiscount},
                       {"promotion_discount", s.promotionDiscount},
                       {"service_fee", s.serviceFee},
                       {"tax_pb1", s.taxPb1},
                       {"tax_ppn", s.taxPpn},
                       {"rounding_adjustment", s.rounding},
                       {"total_amount", s.total}};
}

// One sale of the tax workbook, whose sheet heads the subtotal "Gross Sales (DPP)": there it is
// the tax base.
QJsonObject taxRow(DemoBackOffice& demo, const Sale& s)
{
    // Inserting under an existing key replaces its value, so only the subtotal differs from the
    // recap row. The member's discount is already out of it (90000 rather than 100000), so the
    // recap's column sum does not hold for this row.
    QJsonObject row = saleRow(demo, s);
    row.insert("subtotal", s.dpp);
    return row;
}

} // namespace

// Installs the report routes on the demo's server. The GET handlers share one course: ask
// figureScope who may see what, return its refusal unchanged, then read the paid sales afresh, cut
// them to the scope and add them up. They keep no totals between requests, so a sale made in the
// demo shows in the next report.
static const DemoBackOffice::Registration reg([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    // The handlers copy this pointer and run after this function has returned, so the demo must
    // outlive them.
    DemoBackOffice* office = &demo;

    server->on("GET", "/api/dashboard", [office](const RecordedRequest& request) {
        const DemoBackOffice::FigureScope scope = office->figureScope(request);
        if (scope.refused)
            return *scope.refused;
        // The role in the answer is read from this account without a test, which relies on
        // figureScope having refused a request that has no account.
        const auto account = office->accountFor(request);
        const QList<Sale> sales = inScope(paidSales(*office, request), scope);
        const std::optional<QDateTime> from = utcParam(request, QStringLiteral("start_date"));
        const std::optional<QDateTime> to = utcParam(request, QStringLiteral("end_date"));
        // Whole hours, rounded down: 00:00:00 to 23:59:59 is 86399 s, or 23 hours, and gives
        // hourly bars; seven such days give 167 hours and daily bars. Without a full range the
        // chart is hourly too.
        const bool daily = from && to && from->secsTo(*to) / 3600 > 24;
        double total = 0;
        QList<std::pair<QString, double>> bars;
        // Maps a day's label to its place in bars; the list keeps the order of the chart, which a
        // hash would not.
        QHash<QString, int> indexOf;
        // All 24 hours are laid out beforehand, so an hour without sales shows 0 and the hour
        // itself is the index into bars. Daily bars are added as sales turn up, so a day without
        // sales has no bar.
        if (!daily)
            for (int h = 0; h < 24; ++h)
                bars.append({QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')), 0.0});
        // A fixed locale keeps the month names in the labels the same whatever the machine's
        // language is.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        // The sales are newest first; walking from the back makes the daily bars come out oldest
        // first.
        for (auto it = sales.rbegin(); it != sales.rend(); ++it) {
            total += it->total;
            // Hour and day are the shop's, not UTC's: in a zone at UTC+7, a sale at 20:00 UTC
            // belongs to 03:00 of the next day.
            const QDateTime local = it->createdAt.toTimeZone(DemoBackOffice::shopZone());
            if (!daily) {
                bars[local.time().hour()].second += it->total;
                continue;
            }
            const QString label = english.toString(local.date(), QStringLiteral("dd MMM"));
            if (!indexOf.contains(label)) {
                // The size before the append is the index the new bar is about to get, so this has
                // to come before it.
                indexOf.insert(label, int(bars.size()));
                bars.append({label, 0.0});
            }
            bars[indexOf.value(label)].second += it->total;
        }
        QJsonArray chart;
        for (const auto& [label, value] : bars)
            chart.append(QJsonObject{{"label", label}, {"value", value}});
        QJsonArray recent;
        // The front of the list holds the newest sales; with fewer than five, all of them are
        // shown.
        for (qsizetype i = 0; i < sales.size() && i < 5; ++i)
            recent.append(QJsonObject{{"id", sales[i].id},
                                      {"total_amount", sales[i].total},
                                      {"status", sales[i].status},
                                      {"created_at", sales[i].createdText},
                                      {"order_type", sales[i].orderType},
                                      {"branch", QJsonObject{{"name", branchName(*office, sales[i].branchId)}}}});
        return StandInAnswer{200, QJsonObject{{"total_sales", total},
                                              {"transaction_count", sales.size()},
                                              {"recent_orders", recent},
                                              {"chart_data", chart},
                                              {"role", account->role}}};
    });

    server->on("GET", "/api/reports/sales", [office](const RecordedRequest& request) {
        const DemoBackOffice::FigureScope scope = office->figureScope(request);
        if (scope.refused)
            return *scope.refused;
        const QList<Sale> sales = inScope(paidSales(*office, request), scope);
        // A missing or non-numeric value reads as 0 and is raised to 1, so a request without a
        // limit gets one row per page. A limit of at least 1 also keeps the last_page division
        // below from dividing by zero.
        const int page = std::max(1, request.queryValue("page").toInt());
        const int limit = std::max(1, request.queryValue("limit").toInt());
        QJsonArray rows;
        double gross = 0, net = 0;
        // Goes through every sale, not just the page's, because the summary covers the whole
        // range.
        for (qsizetype i = 0; i < sales.size(); ++i) {
            // Gross: the rows' subtotals, fees and taxes before the discounts and the cash
            // rounding came off (so never below the tax base); net: what the sales charged.
            const Sale& s = sales[i];
            // For the sale of 99000 above: gross 100000 + 5000 + 9000 = 114000, net 99000.
            gross += s.subtotal + s.serviceFee + s.taxPb1 + s.taxPpn;
            net += s.total;
            // Page 2 with a limit of 10 takes indexes 10 to 19. The products are computed in
            // qsizetype so that large page numbers do not overflow an int. A page past the end
            // gives no rows, but the summary stays complete.
            if (i >= qsizetype(page - 1) * limit && i < qsizetype(page) * limit)
                rows.append(saleRow(*office, sales[i]));
        }
        const int total = int(sales.size());
        // last_page rounds up: 21 sales at 10 a page give (21 + 9) / 10 = 3. With no sales it is
        // 0.
        return StandInAnswer{200, QJsonObject{{"data", rows},
                                              {"meta", QJsonObject{{"current_page", page},
                                                                   {"last_page", (total + limit - 1) / limit},
                                                                   {"total", total},
                                                                   {"limit", limit}}},
                                              {"summary", QJsonObject{{"total_gross_sales", gross},
                                                                      {"total_net_sales", net},
                                                                      {"transaction_count", total}}}}};
    });

    server->on("GET", "/api/reports/tax", [office](const RecordedRequest& request) {
        const DemoBackOffice::FigureScope scope = office->figureScope(request);
        if (scope.refused)
            return *scope.refused;
        const QList<Sale> sales = inScope(paidSales(*office, request), scope);
        double dpp = 0, ppn = 0, pb1 = 0;
        QJsonArray transactions;
        // Keeps the branches in the order their sales first appear, since the hash has no order of
        // its own.
        QList<qint64> branches;
        QHash<qint64, QJsonObject> perBranch;
        for (const Sale& s : sales) {
            dpp += s.dpp;
            ppn += s.taxPpn;
            pb1 += s.taxPb1;
            transactions.append(taxRow(*office, s));
            if (!perBranch.contains(s.branchId)) {
                branches.append(s.branchId);
                // Starts with the name only; the totals are created by the first addition below,
                // where a missing value reads as 0.
                perBranch.insert(s.branchId, QJsonObject{{"branch_name", branchName(*office, s.branchId)}});
            }
            // Taken after the insert above, because inserting into the hash can invalidate
            // references into it.
            QJsonObject& row = perBranch[s.branchId];
            // total_net adds up the same tax base as total_dpp; fee and taxes stay in their own
            // totals. Two sales of a branch with bases of 90000 and 50000 give 140000 in both.
            for (const auto& [key, value] : {std::pair{"total_dpp", s.dpp}, std::pair{"total_ppn", s.taxPpn},
                                             std::pair{"total_pb1", s.taxPb1}, std::pair{"total_service", s.serviceFee},
                                             std::pair{"total_net", s.dpp}})
                row.insert(key, row.value(key).toDouble() + value);
        }
        QJsonArray details;
        for (qint64 id : branches)
            details.append(perBranch.value(id));
        // gross_sales here is the summed tax base, after the member's discount, and so not the
        // gross of the sales report.
        return StandInAnswer{200, QJsonObject{{"summary", QJsonObject{{"gross_sales", dpp},
                                                                      {"total_ppn", ppn},
                                                                      {"total_pb1", pb1},
                                                                      {"total_net", dpp}}},
                                              {"details", details},
                                              {"transactions", transactions}}};
    });

    server->on("GET", "/api/reports/commission", [office](const RecordedRequest& request) {
        const DemoBackOffice::FigureScope scope = office->figureScope(request);
        if (scope.refused)
            return *scope.refused;
        // Per branch, at the branch's own rate where it overrides the store's (enabled) one.
        const QJsonObject store = office->store();
        // Switching the commission off zeroes the store's rate only; a branch with an override
        // still earns at its own.
        const double storeRate = store.value("is_commission_enabled").toBool() ? store.value("commission_rate").toDouble() : 0;
        QList<qint64> order;
        QHash<qint64, QJsonObject> rows;
        for (const Sale& s : inScope(paidSales(*office, request), scope)) {
            const QJsonObject branch = office->branchById(s.branchId);
            // Rows are created by a branch's first sale, so a branch that sold nothing in the
            // range does not appear.
            if (!rows.contains(s.branchId)) {
                order.append(s.branchId);
                rows.insert(s.branchId, QJsonObject{{"branch_id", s.branchId},
                                                    {"branch_name", branch.value("name")},
                                                    {"branch_email", branch.value("email")},
                                                    {"total_gross_sales", 0.0},
                                                    {"total_commission", 0.0},
                                                    {"payout_amount", 0.0}});
            }
            // Rates are percentages of what the sale charged: 99000 at 10 gives 9900.
            const double rate =
                branch.value("is_commission_override").toBool() ? branch.value("commission_rate").toDouble() : storeRate;
            QJsonObject& row = rows[s.branchId];
            // Sums the charged totals, after discounts and with taxes, unlike the
            // total_gross_sales of the sales report.
            row.insert("total_gross_sales", row.value("total_gross_sales").toDouble() + s.total);
            row.insert("total_commission", row.value("total_commission").toDouble() + s.total * rate / 100);
            // The payout is the commission itself, nothing held back; the two sums have to be
            // changed together.
            row.insert("payout_amount", row.value("payout_amount").toDouble() + s.total * rate / 100);
        }
        QJsonArray data;
        for (qint64 id : order)
            data.append(rows.value(id));
        return StandInAnswer{200, QJsonObject{{"data", data}}};
    });

    server->on("GET", "/api/reports/product-sales", [office](const RecordedRequest& request) {
        const DemoBackOffice::FigureScope scope = office->figureScope(request);
        if (scope.refused)
            return *scope.refused;
        QList<QJsonObject> products;
        QHash<qint64, int> indexOf;
        for (const Sale& s : inScope(paidSales(*office, request), scope)) {
            // Revenue net of the sale's discounts, shared over its lines by their value.
            const double net = s.subtotal > 0 ? (s.subtotal - s.membershipDiscount - s.promotionDiscount) / s.subtotal : 1.0;
            for (const QJsonValue& value : s.items) {
                const QJsonObject item = value.toObject();
                const QJsonObject product = item.value("product").toObject();
                const qint64 id = item.value("product_id").toInteger();
                // Name and SKU come from the first line met, and thus from the newest sale holding
                // the product; later lines add only quantity and revenue.
                if (!indexOf.contains(id)) {
                    indexOf.insert(id, int(products.size()));
                    products.append(QJsonObject{{"product_id", id},
                                                {"product_name", product.value("name").toString(QStringLiteral("Produk"))},
                                                {"product_sku", product.value("sku")},
                                                {"total_quantity", 0.0},
                                                {"total_revenue", 0.0}});
                }
                // Fetched after the append, which may move the list's elements.
                QJsonObject& row = products[indexOf.value(id)];
                const double qty = item.value("quantity").toDouble();
                row.insert("total_quantity", row.value("total_quantity").toDouble() + qty);
                // Two pieces at 20000 under the factor 0.85 add 34000.
                row.insert("total_revenue", row.value("total_revenue").toDouble() + qty * item.value("price").toDouble() * net);
            }
        }
        QJsonArray data;
        // Each row is copied so the average can be added once the sums are complete: 34000 over 2
        // pieces is 17000, the price after discounts.
        for (QJsonObject row : products) {
            const double qty = row.value("total_quantity").toDouble();
            row.insert("average_price", qty > 0 ? row.value("total_revenue").toDouble() / qty : 0.0);
            data.append(row);
        }
        return StandInAnswer{200, QJsonObject{{"data", data}}};
    });

    server->on("POST", "/api/reports/payout-email", office->once([office](const RecordedRequest& request) {
        const DemoBackOffice::FigureScope scope = office->figureScope(request);
        if (scope.refused)
            return *scope.refused;
        const QString email = request.jsonObject().value("email").toString();
        // A reader bound to a branch may mail only for that branch; a body without branch_id reads
        // as 0 and so does not pass for another id. This comes before the address check, so such a
        // request gets 403 even with a bad address.
        if (scope.branchId && request.jsonObject().value("branch_id").toInteger() != *scope.branchId)
            return StandInAnswer::error(403, QStringLiteral("Anda tidak memiliki akses ke halaman ini"));
        if (!email.contains(QLatin1Char('@')))
            return StandInAnswer::error(400, QStringLiteral("A valid email is required"));
        // The mails sent, for a look at what a branch received.
        QJsonObject& sent = office->state(QStringLiteral("payout_emails"));
        QJsonArray mails = sent.value("sent").toArray();
        mails.append(request.jsonObject());
        // The array taken from the state is a copy, so it has to be put back or the new mail would
        // be lost. The whole request body is recorded; this handler itself only stores it.
        sent.insert("sent", mails);
        return StandInAnswer{200, QJsonObject{{"message", QStringLiteral("Payout email sent to ") + email}}};
    }));
});
