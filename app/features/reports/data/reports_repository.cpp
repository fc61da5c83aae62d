/*
 * Produces sales, tax, commission and product sales reports for a period and sends payout e-mails.
 * With a token the server is asked first; sales, tax and commission can also be worked out from
 * the local orders table, while product sales and e-mails report an error instead. The providers
 * at the end take a text key, parse it back into dates and paging, and call the matching
 * repository method. They drop their figures when the user changes or the session ends. Local
 * answers carry an offline mark that the isOfflineAnswer overloads look for.
 */
#include "features/reports/data/reports_repository.h"

#include "core/session/store_scope.h"

#include <QDebug>
#include <QHash>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/repeat_key.h"
#include "features/auth/providers/auth_providers.h"
#include "features/reports/data/report_period.h"

namespace {

const QString kNotAuthenticated = QStringLiteral("Not authenticated");

RequestOptions rpBearer(const QString& token)
{
    RequestOptions options;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    return options;
}

// The period as the local selection and the server read it: a last day given as its 00:00
// covers that whole day.
std::optional<QDateTime> rpEnd(const std::optional<QDateTime>& end)
{
    if (!end)
        return std::nullopt;
    return report_period::endOfDayWhenMidnight(*end);
}

// Gives the text for the log: the request's own error when it failed, otherwise the caller's
// description of what was wrong with the answer's shape.
QString rpFailure(const HttpResult& answer, const QString& shape)
{
    if (!answer)
        return answer.error().toString();
    return shape;
}

// An empty part returns none and leaves ok untouched, so a caller has to rule out empty text
// before it reads ok as a verdict.
std::optional<int> rpInt(const QString& part, bool& ok)
{
    if (part.isEmpty())
        return std::nullopt;
    const int value = part.toInt(&ok);
    return value;
}

struct RpBranchRow {
    QString name;
    QJsonValue email;
    double taxPpn = 0;
    bool isPpnEnabled = false;
    double taxPb1 = 0;
    bool isPb1Enabled = false;
    double serviceFee = 0;
    bool isServiceFeeEnabled = false;
    bool isCommissionOverride = false;
    double commissionRate = 0;
};

// Reads the whole branches table into a hash by id, so the commission report can look up each
// group without another query. It runs in the caller's transaction and therefore sees the same
// state as the order sums.
Result<QHash<qint64, RpBranchRow>> rpBranches(database::Transaction& tx)
{
    auto rows = tx.select(QStringLiteral(
        "SELECT id, name, email, tax_ppn, is_ppn_enabled, tax_pb1, is_pb1_enabled, service_fee, "
        "is_service_fee_enabled, is_commission_override, commission_rate FROM branches"));
    if (!rows)
        return Err(rows.error());
    QHash<qint64, RpBranchRow> out;
    for (const database::QueryRow& r : *rows) {
        RpBranchRow b;
        b.name = r.value(QStringLiteral("name")).toText();
        const database::SqlValue email = r.value(QStringLiteral("email"));
        // A missing e-mail stays JSON null instead of turning into an empty string, so a reader of
        // the report can tell the two apart.
        b.email = email.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(email.toText());
        b.taxPpn = r.value(QStringLiteral("tax_ppn")).toDouble();
        b.isPpnEnabled = r.value(QStringLiteral("is_ppn_enabled")).toBool();
        b.taxPb1 = r.value(QStringLiteral("tax_pb1")).toDouble();
        b.isPb1Enabled = r.value(QStringLiteral("is_pb1_enabled")).toBool();
        b.serviceFee = r.value(QStringLiteral("service_fee")).toDouble();
        b.isServiceFeeEnabled = r.value(QStringLiteral("is_service_fee_enabled")).toBool();
        b.isCommissionOverride = r.value(QStringLiteral("is_commission_override")).toBool();
        b.commissionRate = r.value(QStringLiteral("commission_rate")).toDouble();
        out.insert(r.value(QStringLiteral("id")).toInt(), b);
    }
    return out;
}

} // namespace

// ---- Meta and keys

Result<Meta> Meta::fromJson(const QJsonObject& json)
{
    Meta meta;
    // A missing or null field is accepted and keeps the default of Meta. Anything else must be a
    // whole number that fits an int: 12 and 12.0 pass, while 12.5, "12" as text and 3000000000 are
    // refused with the field's name. The range test has to come before the cast, because
    // converting an out-of-range double to int is undefined.
    const auto read = [&json](const char* key, int& into) -> VoidResult {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return {};
        const double d = v.toDouble(std::nan(""));
        if (!v.isDouble() || std::isnan(d) || d != std::trunc(d) || std::abs(d) > 2147483647.0)
            return Err(QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(key)));
        into = int(d);
        return {};
    };
    // All four reads run, in this order, while the list is built; the loop then returns the first
    // error among them.
    for (auto r : {read("current_page", meta.currentPage), read("last_page", meta.lastPage), read("total", meta.total),
                   read("limit", meta.limit)})
        if (!r)
            return Err(r.error());
    return meta;
}

// Joins the two local times with a bar, for example
// "2026-01-01T00:00:00.000|2026-01-31T00:00:00.000". Equal periods give equal text, which is what
// lets the text serve as a provider key. parseReportKey depends on this order and separator.
QString reportKey(const QDateTime& start, const QDateTime& end)
{
    return report_period::localIso(start) + QLatin1Char('|') + report_period::localIso(end);
}

// Adds page and limit as third and fourth part, so each page of the same period has its own key;
// page 2 with 20 rows ends in "|2|20".
QString salesReportKey(const QDateTime& start, const QDateTime& end, int page, int limit)
{
    return reportKey(start, end) + QStringLiteral("|%1|%2").arg(page).arg(limit);
}

// Reverses reportKey and salesReportKey. Missing or empty parts keep the defaults of
// ReportKeyArgs, so the two-part key needs no special case and an empty date means no bound. A
// part that is present but unreadable fails the whole key, and parts after the fourth are ignored.
Result<ReportKeyArgs> parseReportKey(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char('|'));
    ReportKeyArgs args;
    const auto date = [&parts](int i, std::optional<QDateTime>& into) -> VoidResult {
        if (parts.size() <= i || parts[i].isEmpty())
            return {};
        into = report_period::parseLocalIso(parts[i]);
        if (!into)
            return Err(QStringLiteral("Invalid date in report key: ") + parts[i]);
        return {};
    };
    const auto number = [&parts](int i, int& into) -> VoidResult {
        if (parts.size() <= i || parts[i].isEmpty())
            return {};
        bool ok = false;
        const std::optional<int> v = rpInt(parts[i], ok);
        if (!ok)
            return Err(QStringLiteral("Invalid number in report key: ") + parts[i]);
        // The value is present here, since rpInt returns none only for an empty part and those
        // have already been passed over.
        into = *v;
        return {};
    };
    for (auto r : {date(0, args.start), date(1, args.end), number(2, args.page), number(3, args.limit)})
        if (!r)
            return Err(r.error());
    return args;
}

// ---- Repository

ReportsRepository::ReportsRepository(std::shared_ptr<HttpClient> client, ProviderContainer& container,
                                     std::shared_ptr<AppDatabase> database)
    : m_client(std::move(client)), m_container(container), m_database(std::move(database))
{
}

// Read from the container on every call, so a sign-in or sign-out takes effect on the next report
// without a new repository.
std::optional<QString> ReportsRepository::token() const
{
    return m_container.read(authTokenProvider);
}

// Builds the four statements of the local reports around one WHERE text and one parameter list, so
// they all count the same orders. TOTAL gives 0.0 where SUM would give NULL when no order matches.
// The results are read by column position, so a change to a column list must be matched where the
// rows are read.
ReportsLocalSql ReportsRepository::localSql(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end,
                                     std::optional<qint64> storeId)
{
    const report_period::PaidSelection paid = report_period::paidOrders(start, end, storeId);
    ReportsLocalSql sql;
    // The gross: what the rows' subtotals, fees and taxes add up to, before the discounts and the
    // cash rounding came off (never below the tax base, nor below what was charged).
    sql.summary = QStringLiteral("SELECT COUNT(*) AS n, TOTAL(total_amount) AS total, "
                                 "TOTAL(total_amount - rounding_adjustment + membership_discount + promotion_discount) "
                                 "AS gross FROM orders WHERE %1")
                      .arg(paid.where);
    // The id breaks ties between orders of the same second. Without it their order would be
    // undefined, and one could show up on two pages or on none. LIMIT and OFFSET are the last
    // placeholders, to be appended after the shared parameters.
    sql.page = QStringLiteral("SELECT id, total_amount, status, created_at, order_type, tax_ppn, tax_pb1, service_fee, "
                              "rounding_adjustment, promotion_discount, membership_discount FROM orders WHERE %1 "
                              "ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?")
                   .arg(paid.where);
    // One row per branch, listed by the lowest order id each has in the selection, which gives the
    // report a stable order.
    sql.perBranch = QStringLiteral("SELECT branch_id, COUNT(*) AS n, TOTAL(total_amount) AS total, MIN(id) AS first "
                                   "FROM orders WHERE %1 GROUP BY branch_id ORDER BY first")
                        .arg(paid.where);
    sql.charged = QStringLiteral("SELECT TOTAL(total_amount), TOTAL(tax_ppn), TOTAL(tax_pb1), TOTAL(service_fee), "
                                 "TOTAL(rounding_adjustment), TOTAL(promotion_discount) FROM orders WHERE %1")
                      .arg(paid.where);
    sql.params = paid.params;
    return sql;
}

// Without a token the local figures are returned straight away. With one, a failed request, an
// answer that is not an object or one that does not parse falls back to them, and the cause goes
// only to the debug log. The caller can tell by the page's offline mark.
QCoro::Task<Result<SalesPage>> ReportsRepository::getSalesReport(std::optional<QDateTime> startDate,
                                                                 std::optional<QDateTime> endDate, int page, int limit)
{
    const std::optional<QString> bearer = token();
    if (!bearer) {
        auto local = _getLocalSalesReport(startDate, endDate, page, limit);
        co_return co_await std::move(local);
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    // The end is widened for the server here, whereas the local method receives the raw date and
    // widens it itself, so both paths cover the same last day.
    report_period::addRange(query, startDate, rpEnd(endDate));
    auto request = m_client->get(QStringLiteral("/reports/sales"), query, rpBearer(*bearer));
    const HttpResult answer = co_await std::move(request);
    QString failure;
    // An answer that arrived but holds nothing is returned as an error and does not fall back to
    // local figures.
    if (answer && (answer->data.isNull() || answer->data.isUndefined()))
        co_return Err(QStringLiteral("No data found"));
    if (answer && answer->data.isObject()) {
        Result<SalesPage> parsed =
            SalesPage::fromJson(answer->data.toObject(), [](const QJsonValue& row) { return row.toObject(); });
        if (parsed)
            co_return parsed;
        failure = parsed.error();
    } else {
        failure = rpFailure(answer, QStringLiteral("the answer is not a JSON object"));
    }
    qDebug().noquote() << QStringLiteral("Sales Report API failed, falling back to local: ") + failure;
    auto local = _getLocalSalesReport(startDate, endDate, page, limit);
    co_return co_await std::move(local);
}

// Takes the server's object as it is, without checking its fields. A failed request or an answer
// of another shape leads to the local figures, which use the same top-level object form.
QCoro::Task<Result<QJsonObject>> ReportsRepository::getTaxReport(std::optional<QDateTime> startDate,
                                                                 std::optional<QDateTime> endDate)
{
    const std::optional<QString> bearer = token();
    if (!bearer) {
        auto local = _getLocalTaxReport(startDate, endDate);
        co_return co_await std::move(local);
    }
    QUrlQuery query;
    report_period::addRange(query, startDate, rpEnd(endDate));
    auto request = m_client->get(QStringLiteral("/reports/tax"), query, rpBearer(*bearer));
    const HttpResult answer = co_await std::move(request);
    if (answer && answer->data.isObject()) {
        QJsonObject report = answer->data.toObject();
        co_return report;
    }
    qDebug().noquote() << QStringLiteral("Tax Report API failed, falling back to local: ")
                              + rpFailure(answer, QStringLiteral("the answer is not a JSON object"));
    auto local = _getLocalTaxReport(startDate, endDate);
    co_return co_await std::move(local);
}

QCoro::Task<Result<QJsonArray>> ReportsRepository::getCommissionReport(std::optional<QDateTime> startDate,
                                                                       std::optional<QDateTime> endDate)
{
    const std::optional<QString> bearer = token();
    if (!bearer) {
        auto local = _getLocalCommissionReport(startDate, endDate);
        co_return co_await std::move(local);
    }
    QUrlQuery query;
    report_period::addRange(query, startDate, rpEnd(endDate));
    auto request = m_client->get(QStringLiteral("/reports/commission"), query, rpBearer(*bearer));
    const HttpResult answer = co_await std::move(request);
    // Describes a failed request or an answer that is not an object; it is replaced below when the
    // object is fine but its "data" is not a list.
    QString failure = rpFailure(answer, QStringLiteral("the answer is not a JSON object"));
    if (answer && answer->data.isObject()) {
        const QJsonValue data = answer->data.toObject().value(QStringLiteral("data"));
        // An object without "data" counts as a valid report with no rows, so it gives an empty
        // list and no fallback.
        if (data.isUndefined() || data.isNull())
            co_return QJsonArray();
        if (data.isArray()) {
            QJsonArray rows = data.toArray();
            co_return rows;
        }
        failure = QStringLiteral("\"data\" is not a list");
    }
    qDebug().noquote() << QStringLiteral("Commission Report API failed, falling back to local: ") + failure;
    auto local = _getLocalCommissionReport(startDate, endDate);
    co_return co_await std::move(local);
}

// Has no local counterpart: a missing token, a failed request and an answer of the wrong shape all
// come back as errors.
QCoro::Task<Result<QJsonObject>> ReportsRepository::getProductSalesReport(std::optional<QDateTime> startDate,
                                                                          std::optional<QDateTime> endDate)
{
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kNotAuthenticated);
    QUrlQuery query;
    report_period::addRange(query, startDate, rpEnd(endDate));
    auto request = m_client->get(QStringLiteral("/reports/product-sales"), query, rpBearer(*bearer));
    const HttpResult answer = co_await std::move(request);
    if (!answer)
        co_return Err(errorTextOf(answer.error(), QString()));
    if (!answer->data.isObject())
        co_return Err(QStringLiteral("The product sales answer is not a JSON object"));
    QJsonObject report = answer->data.toObject();
    co_return report;
}

QJsonObject ReportsRepository::payoutEmailBody(qint64 branchId, const QString& branchName, const QString& email,
                                               const QString& period, double amount)
{
    return QJsonObject{{QStringLiteral("branch_id"), branchId},
                       {QStringLiteral("branch_name"), branchName},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("amount"), amount},
                       {QStringLiteral("period"), period}};
}

// The caller supplies the repeat key and so decides which sends count as the same one; a retry
// after a lost answer should pass the same key again. The key has to be in the options before the
// post is made. Success with an empty string means the server accepted the request but sent no
// message text.
QCoro::Task<Result<QString>> ReportsRepository::sendPayoutEmail(qint64 branchId, QString branchName, QString email,
                                                                QString period, double amount, QString repeatKey)
{
    const std::optional<QString> bearer = token();
    if (!bearer)
        co_return Err(kNotAuthenticated);
    const QJsonValue payload(payoutEmailBody(branchId, branchName, email, period, amount));
    RequestOptions options = rpBearer(*bearer);
    setRepeatKey(options, repeatKey);
    auto request = m_client->post(QStringLiteral("/reports/payout-email"), payload, options);
    const HttpResult answer = co_await std::move(request);
    if (!answer)
        co_return Err(errorTextOf(answer.error(), QString()));
    // A 2xx means the e-mail went out: an answer without its message is no failure that invites
    // the owner to send the branch a second one.
    const QJsonValue message = answer->data.toObject().value(QStringLiteral("message"));
    co_return message.isString() ? message.toString() : QString();
}

// ---- Local figures: sums and counts in SQL, never every order in memory

QCoro::Task<Result<SalesPage>> ReportsRepository::_getLocalSalesReport(std::optional<QDateTime> start,
                                                                       std::optional<QDateTime> end, int page, int limit)
{
    // Both values are raised to at least 1. A limit of 0 would divide by zero in the page count,
    // SQLite reads a negative LIMIT as no limit, and page 0 would give a negative offset.
    const int size = std::max(1, limit);
    const int current = std::max(1, page);
    // The store scope is read before the work is handed to the database, and the work captures
    // copies only, so it needs neither the session nor the repository while it runs.
    const ReportsLocalSql sql = localSql(start, rpEnd(end), scopedStore(sessionStoreScope(m_container)));
    std::function<Result<SalesPage>(database::Transaction&)> work = [sql, size, current](database::Transaction& tx) -> Result<SalesPage> {
        auto summary = tx.select(sql.summary, sql.params);
        if (!summary)
            return Err(summary.error());
        // The page query needs the shared parameters first and then LIMIT and OFFSET, in that
        // order. Page 3 with 20 rows skips 40. The product is taken in 64 bits so that a large
        // page number does not overflow int.
        database::SqlParams pageParams = sql.params;
        pageParams.append(size);
        pageParams.append(qint64(size) * (current - 1));
        auto rows = tx.select(sql.page, pageParams);
        if (!rows)
            return Err(rows.error());
        // The three totals cover the whole period, not only the rows of this page.
        const qint64 total = summary->isEmpty() ? 0 : summary->first().value(0).toInt();
        const double charged = summary->isEmpty() ? 0 : summary->first().value(1).toDouble();
        const double gross = summary->isEmpty() ? 0 : summary->first().value(2).toDouble();
        SalesPage out;
        out.isOffline = true;
        for (const database::QueryRow& r : *rows) {
            const qint64 id = r.value(0).toInt();
            const double amount = r.value(1).toDouble();
            const double ppn = r.value(5).toDouble();
            const double pb1 = r.value(6).toDouble();
            const double fee = r.value(7).toDouble();
            const double rounding = r.value(8).toDouble();
            const double promotion = r.value(9).toDouble();
            const double membership = r.value(10).toDouble();
            // The row's columns as its receipt has them, so that they add up to its total: the
            // items before discounts, the two discounts, the fee, the taxes and the cash rounding.
            const double subtotal = amount - ppn - pb1 - fee - rounding + promotion + membership;
            // Worked through with a charge of 115, PPN 11, fee 5, rounding -1 and a promotion of
            // 10: the subtotal is 115 - 11 - 5 + 1 + 10 = 110, and 110 - 10 + 5 + 11 - 1 leads
            // back to 115. The same order adds 126 to the gross of the summary, which is 110 + 5 +
            // 11.
            out.data.append(QJsonObject{
                {QStringLiteral("id"), id},
                {QStringLiteral("total_amount"), amount},
                {QStringLiteral("status"), r.value(2).toText()},
                {QStringLiteral("date"), report_period::localIso(QDateTime::fromSecsSinceEpoch(r.value(3).toInt()))},
                {QStringLiteral("order_type"), r.value(4).toText()},
                {QStringLiteral("subtotal"), subtotal},
                {QStringLiteral("membership_discount"), membership},
                {QStringLiteral("promotion_discount"), promotion},
                {QStringLiteral("service_fee"), fee},
                {QStringLiteral("tax_pb1"), pb1},
                {QStringLiteral("tax_ppn"), ppn},
                {QStringLiteral("rounding_adjustment"), rounding},
                {QStringLiteral("transaction_id"), QStringLiteral("LOC-%1").arg(id)},
            });
        }
        out.meta.currentPage = current;
        // Rounds up: 41 orders at 20 a page give (41 + 19) / 20 = 3 pages, 40 give 2. With no
        // orders the last page is 0 while the current page is still 1.
        out.meta.lastPage = int((total + size - 1) / size);
        out.meta.total = int(total);
        out.meta.limit = size;
        // Net: what the sales charged, as the dashboard's total sales count them.
        out.summary = QJsonObject{{QStringLiteral("total_gross_sales"), gross},
                                  {QStringLiteral("total_net_sales"), charged},
                                  {QStringLiteral("transaction_count"), total}};
        return out;
    };
    auto task = m_database->run<SalesPage>(std::move(work));
    Result<SalesPage> result = co_await std::move(task);
    if (!result)
        co_return Err(QStringLiteral("Offline data error: ") + result.error());
    co_return result;
}

// Sums the taxes stored with the orders in a single query. The details and transactions lists are
// left empty, so offline only the summary carries figures.
QCoro::Task<Result<QJsonObject>> ReportsRepository::_getLocalTaxReport(std::optional<QDateTime> start,
                                                                       std::optional<QDateTime> end)
{
    const ReportsLocalSql sql = localSql(start, rpEnd(end), scopedStore(sessionStoreScope(m_container)));
    std::function<Result<QJsonObject>(database::Transaction&)> work = [sql](database::Transaction& tx) -> Result<QJsonObject> {
        // The taxes each sale was charged, as its receipt and the back office have them: rates
        // read back from the branch would miss the promotion discount (taxed before it), the cash
        // rounding, a food court's store rates and any rate changed since the sale.
        auto sums = tx.select(sql.charged, sql.params);
        if (!sums)
            return Err(sums.error());
        double gross = 0, ppn = 0, pb1 = 0;
        if (!sums->isEmpty()) {
            // Positions follow sql.charged: total, PPN, PB1, service fee, rounding, promotion
            // discount. A charge of 115 with PPN 11, fee 5, rounding -1 and promotion 10 gives a
            // base of 115 - 11 - 5 + 1 + 10 = 110. The membership discount is not added back, so
            // this base lies after it, unlike the gross of the sales report.
            const database::QueryRow& r = sums->first();
            ppn = r.value(1).toDouble();
            pb1 = r.value(2).toDouble();
            // The base the taxes were worked out on: the charge without taxes, service fee and
            // rounding, before the promotion discount.
            gross = r.value(0).toDouble() - ppn - pb1 - r.value(3).toDouble() - r.value(4).toDouble() + r.value(5).toDouble();
        }
        // gross_sales and total_net both hold the tax base. The is_offline field is what
        // isOfflineAnswer reads.
        return QJsonObject{
            {QStringLiteral("summary"), QJsonObject{{QStringLiteral("gross_sales"), gross},
                                                    {QStringLiteral("total_ppn"), ppn},
                                                    {QStringLiteral("total_pb1"), pb1},
                                                    {QStringLiteral("total_net"), gross}}},
            {QStringLiteral("details"), QJsonArray()},
            {QStringLiteral("transactions"), QJsonArray()},
            {QStringLiteral("is_offline"), true},
        };
    };
    auto task = m_database->run<QJsonObject>(std::move(work));
    Result<QJsonObject> result = co_await std::move(task);
    if (!result)
        co_return Err(QStringLiteral("Offline data error: ") + result.error());
    co_return result;
}

// Combines the order sums per branch with the branch and store rates, all read in one transaction
// so that they belong to the same state of the database.
QCoro::Task<Result<QJsonArray>> ReportsRepository::_getLocalCommissionReport(std::optional<QDateTime> start,
                                                                             std::optional<QDateTime> end)
{
    const std::optional<qint64> store = scopedStore(sessionStoreScope(m_container));
    const ReportsLocalSql sql = localSql(start, rpEnd(end), store);
    std::function<Result<QJsonArray>(database::Transaction&)> work = [sql, store](database::Transaction& tx) -> Result<QJsonArray> {
        auto groups = tx.select(sql.perBranch, sql.params);
        if (!groups)
            return Err(groups.error());
        auto branches = rpBranches(tx);
        if (!branches)
            return Err(branches.error());
        // The signed-in store's rates, not those of another store signed in here before.
        auto stores = store ? tx.select(QStringLiteral("SELECT commission_rate, is_commission_enabled FROM stores "
                                                       "WHERE id = ?"), {*store})
                            : tx.select(QStringLiteral("SELECT commission_rate, is_commission_enabled FROM stores "
                                                       "ORDER BY rowid LIMIT 1"));
        if (!stores)
            return Err(stores.error());
        // Without a store row the store's commission counts as switched off, which leaves only
        // branches with their own rate earning any.
        const bool storeEnabled = !stores->isEmpty() && stores->first().value(1).toBool();
        const double storeRate = stores->isEmpty() ? 0 : stores->first().value(0).toDouble();
        QJsonArray rows;
        for (const database::QueryRow& g : *groups) {
            const qint64 branchId = g.value(0).toInt();
            const auto branch = branches->constFind(branchId);
            // A group whose branch is not in the local table has neither name nor rate to show, so
            // it gets no row.
            if (branch == branches->constEnd())
                continue;
            // The branch's own rate wins, even when the store's commission is switched off;
            // otherwise the store's rate applies if enabled, else 0. Rates are percentages: 10 on
            // sales of 250000 gives a commission of 25000.
            const double rate = branch->isCommissionOverride ? branch->commissionRate : storeEnabled ? storeRate : 0;
            const double total = g.value(2).toDouble();
            const double commission = rate / 100.0 * total;
            // The offline mark sits on each row because a bare array has no other place for it.
            // The payout is the full commission.
            rows.append(QJsonObject{{QStringLiteral("branch_id"), branchId},
                                    {QStringLiteral("branch_name"), branch->name},
                                    {QStringLiteral("branch_email"), branch->email},
                                    {QStringLiteral("total_gross_sales"), total},
                                    {QStringLiteral("total_commission"), commission},
                                    {QStringLiteral("payout_amount"), commission},
                                    {QStringLiteral("is_offline"), true}});
        }
        return rows;
    };
    auto task = m_database->run<QJsonArray>(std::move(work));
    Result<QJsonArray> result = co_await std::move(task);
    if (!result)
        co_return Err(QStringLiteral("Offline data error: ") + result.error());
    co_return result;
}

// ---- Providers

const Provider<std::shared_ptr<ReportsRepository>> reportsRepositoryProvider(
    QStringLiteral("reportsRepositoryProvider"), [](Ref& ref) {
        return std::make_shared<ReportsRepository>(ref.read(dioProvider), ref.container(), ref.read(databaseProvider));
    });

namespace {

// Who the figures were fetched for.
std::optional<qint64> rpOwner(ProviderContainer& container)
{
    const std::optional<User>& user = container.read(currentUserProvider);
    if (!user)
        return std::nullopt;
    return user->id();
}

// Drops the member when another user signs in or the session ends, so nobody sees figures
// fetched for someone else.
void rpDropOnUserChange(Ref& ref, const ProviderBase& self)
{
    // The owner's id is noted when the figures are built. Comparing ids means a change to the same
    // user's other details keeps the figures, while another user or none drops them.
    ProviderContainer* container = &ref.container();
    const std::optional<qint64> owner = rpOwner(*container);
    const ProviderBase* member = &self;
    ref.listen(currentUserProvider, [container, owner, member] {
        if (rpOwner(*container) != owner)
            container->invalidate(*member);
    });
    // Only the loss of the token drops the figures; swapping one token for another leaves them in
    // place.
    ref.listen(authTokenProvider, [container, member] {
        if (!container->read(authTokenProvider))
            container->invalidate(*member);
    });
}

// Takes the repository, key and call by value, because the coroutine outlives the builder that
// starts it; the shared pointer keeps the repository alive until the report is done. A key that
// does not parse becomes an error result and no report is requested.
template <class T, class Call>
QCoro::Task<Result<T>> rpRun(std::shared_ptr<ReportsRepository> repository, QString key, Call call)
{
    Result<ReportKeyArgs> args = parseReportKey(key);
    if (!args)
        co_return Err(args.error());
    auto task = call(*repository, *args);
    co_return co_await std::move(task);
}

// Makes one provider per key. Whatever the call does, the member gets the same key parsing and the
// same dropping on a user change, so a new report only needs its own call.
template <class T, class Call>
Family<FutureProvider<T>, QString> rpFamily(const QString& name, Call call)
{
    return Family<FutureProvider<T>, QString>(name, [name, call](const QString& key) {
        // The builder has to pass its own provider to rpDropOnUserChange, but that provider does
        // not exist yet when the lambda is created. This shared slot is filled right after
        // construction, and the builder must not run before then, as it would dereference null.
        auto self = std::make_shared<const ProviderBase*>(nullptr);
        auto member = std::make_unique<FutureProvider<T>>(name, [self, key, call](Ref& ref) {
            rpDropOnUserChange(ref, **self);
            return rpRun<T>(ref.read(reportsRepositoryProvider), key, call);
        });
        *self = member.get();
        return member;
    });
}

} // namespace

// Expects keys from salesReportKey. It is the only family here that uses page and limit; the
// others read just the two dates.
const Family<FutureProvider<SalesPage>, QString> salesReportProvider = rpFamily<SalesPage>(
    QStringLiteral("salesReportProvider"), [](ReportsRepository& repository, const ReportKeyArgs& args) {
        return repository.getSalesReport(args.start, args.end, args.page, args.limit);
    });

const Family<FutureProvider<QJsonObject>, QString> taxReportProvider = rpFamily<QJsonObject>(
    QStringLiteral("taxReportProvider"),
    [](ReportsRepository& repository, const ReportKeyArgs& args) { return repository.getTaxReport(args.start, args.end); });

const Family<FutureProvider<QJsonArray>, QString> commissionReportProvider = rpFamily<QJsonArray>(
    QStringLiteral("commissionReportProvider"), [](ReportsRepository& repository, const ReportKeyArgs& args) {
        return repository.getCommissionReport(args.start, args.end);
    });

const Family<FutureProvider<QJsonObject>, QString> productSalesReportProvider = rpFamily<QJsonObject>(
    QStringLiteral("productSalesReportProvider"), [](ReportsRepository& repository, const ReportKeyArgs& args) {
        return repository.getProductSalesReport(args.start, args.end);
    });

bool isOfflineAnswer(const SalesPage& page)
{
    return page.isOffline;
}

// An object without the field, or with one that is not a boolean, counts as a server answer.
bool isOfflineAnswer(const QJsonObject& answer)
{
    return answer.value(QStringLiteral("is_offline")).toBool(false);
}

// One marked row is enough. An empty list has no row to carry the mark, so it reads as not offline
// even when it was worked out locally.
bool isOfflineAnswer(const QJsonArray& rows)
{
    for (const QJsonValue& row : rows)
        if (row.toObject().value(QStringLiteral("is_offline")).toBool(false))
            return true;
    return false;
}
