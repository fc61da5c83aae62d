/*
 * Fetches and saves promotions over HTTP and keeps a copy of them in two database tables, which
 * answers when the server does not. A full list from the server replaces the copy and a saved
 * promotion replaces its own rows, while the list of active promotions and a code check store
 * nothing. A mark taken before a request leaves is stored with the rows, and later tells the usage
 * check which of this till's sales to add to the stored count. Code checks that find a valid
 * promotion, online or offline, end in that usage check.
 */
#include "features/promotion/data/promotion_repository.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrlQuery>

#include "core/database/app_database.h"
#include "features/order/data/unsent_sales.h"
#include "core/network/http_client.h"
#include "core/network/http_error_text.h"
#include "core/network/network_providers.h"
#include "core/utils/clock.h"
#include "features/branch/presentation/decimal_text.h"

using promotion::Promotion;
using promotion::PromotionRule;

const Provider<std::shared_ptr<PromotionRepository>> promotionRepositoryProvider(
    QStringLiteral("promotionRepositoryProvider"), [](Ref& ref) {
        auto repository = std::make_shared<PromotionRepository>(ref.read(dioProvider), ref.read(databaseProvider));
        // Both setters run before the repository is handed out: without a store scope the local
        // copy would answer with every store's promotions, and without the unsent sales a code's
        // limit would be checked against the server's count alone.
        repository->setStoreScope(sessionStoreScope(ref.container()));
        repository->setUnsentSales(ref.read(unsentSalesProvider));
        return repository;
    });

namespace {

// The three texts that end in a colon are prefixes, completed with the cause of the failure; the
// two about promo codes are returned whole, so a refused code does not carry the underlying error.
const QString kPromoLocalFailed = QStringLiteral("Failed to fetch local promotions: ");
const QString kPromoCreateFailed = QStringLiteral("Failed to create promotion: ");
const QString kPromoUpdateFailed = QStringLiteral("Failed to update promotion: ");
const QString kPromoCodeExpired = QStringLiteral("Promo code is expired");
const QString kPromoCodeInvalid = QStringLiteral("Invalid or expired promo code");

// One bad element fails the whole list, so a caller never gets, or stores, a partial one: with
// three promotions of which the second does not parse, the result is the error of the second. An
// empty array is a valid, empty list.
Result<QList<Promotion>> promotionsFromAnswer(const HttpResponse& response)
{
    if (!response.data.isArray())
        return Err(QStringLiteral("the answer is not a list of promotions"));
    QList<Promotion> out;
    const QJsonArray items = response.data.toArray();
    out.reserve(items.size());
    for (const QJsonValue& item : items) {
        if (!item.isObject())
            return Err(QStringLiteral("the answer holds something other than a promotion"));
        Result<Promotion> p = Promotion::fromJson(item.toObject());
        if (!p)
            return Err(p.error());
        out.append(std::move(*p));
    }
    return out;
}

Result<Promotion> promotionFromAnswer(const HttpResponse& response)
{
    if (!response.data.isObject())
        return Err(QStringLiteral("the answer is not a promotion"));
    return Promotion::fromJson(response.data.toObject());
}

// The promotion a 2xx answer to a save stored. The back office has it whatever the body holds:
// an empty or unreadable body gives the promotion as sent, not an error whose editor invites a
// second save (a second promotion).
Promotion savedPromotion(const HttpResponse& response, const PromotionInput& sent, qint64 id)
{
    if (Result<Promotion> p = promotionFromAnswer(response))
        return *p;
    // The sent form is turned back into a promotion through the same parser as an answer. That
    // parser demands a numeric id and store_id, so both are put in here; the id is the caller's,
    // which is 0 for a creation.
    QJsonObject json = sent.toJson();
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("store_id"), 0);
    // The rules as sent carry no ids of their own yet; they still belong to this promotion.
    QJsonArray rules;
    // PromotionRule::fromJson demands id and promotion_id in every rule, or the promotion would
    // not parse. The 0 marks a rule without a server id; _cacheSavedPromotion leaves such an id
    // out of the row.
    for (const QJsonValue& rule : json.value(QStringLiteral("rules")).toArray()) {
        QJsonObject o = rule.toObject();
        o.insert(QStringLiteral("id"), 0);
        o.insert(QStringLiteral("promotion_id"), id);
        rules.append(o);
    }
    json.insert(QStringLiteral("rules"), rules);
    if (Result<Promotion> p = Promotion::fromJson(json))
        return *p;
    // Last resort when even the sent form does not parse: the fields set here are filled, the
    // others keep their defaults.
    Promotion p;
    p.id = id;
    p.name = sent.name;
    p.type = sent.type;
    p.value = sent.value.value_or(0);
    return p;
}

// No answer at all, or a back office that could not serve the request: the copy may stand in.
// An answer of the server's own (a refusal, a 4xx) may not.
bool promoServerUnavailable(const HttpError& error)
{
    // A 503 or a lost connection lets the local copy decide, while a 404 or a 422 counts as the
    // server's own decision.
    return error.isOffline() || error.statusCode() >= 500;
}

// Maps the promotion's own columns. The rules go to their own table through promoRuleCompanion,
// and copyMark stays unset here, so a caller that stores the row has to set it: _validateOffline
// reads a missing mark as 0.
PromotionsCompanion promoCompanion(const Promotion& p)
{
    return PromotionsCompanion{
        .id = p.id,
        .storeId = p.storeId,
        .branchId = p.branchId,
        .name = p.name,
        .description = p.description,
        .type = p.type,
        .value = p.value,
        .minSubtotal = p.minSubtotal,
        .maxDiscount = p.maxDiscount,
        .code = p.code,
        .usageLimit = p.usageLimit,
        .usageCount = p.usageCount,
        .memberOnly = p.memberOnly,
        .startDate = p.startDate,
        .endDate = p.endDate,
        .startTime = p.startTime,
        .endTime = p.endTime,
        .daysOfWeek = p.daysOfWeek,
        .isActive = p.isActive,
        .priority = p.priority,
        .maxApplications = p.maxApplications,
    };
}

// The rule under the promotion whose "rules" it arrived in, whatever its own promotion_id says.
PromotionRulesCompanion promoRuleCompanion(const PromotionRule& r, qint64 promotionId)
{
    // readLocalPromotions finds rules by the promotionId column, so a differing promotion_id from
    // the answer would leave the rule attached to another promotion or to none.
    return PromotionRulesCompanion{
        .id = r.id,
        .promotionId = promotionId,
        .productId = r.productId,
        .categoryId = r.categoryId,
        .minQty = r.minQty,
        .isTrigger = r.isTrigger,
        .rewardType = r.rewardType,
        .rewardValue = r.rewardValue,
        .rewardProductId = r.rewardProductId,
    };
}

// The row holds ids alone for product and category, so the nested objects a server answer can
// bring are not set on a rule read from the copy.
PromotionRule promoRuleFromRow(const database::PromotionRule& row)
{
    PromotionRule r;
    r.id = row.id();
    r.promotionId = row.promotionId();
    r.productId = row.productId();
    r.categoryId = row.categoryId();
    r.minQty = row.minQty();
    r.isTrigger = row.isTrigger();
    r.rewardType = row.rewardType();
    r.rewardValue = row.rewardValue();
    r.rewardProductId = row.rewardProductId();
    return r;
}

// Takes the rules by value and moves them in; they come from a second query, already grouped by
// readLocalPromotions.
Promotion promoFromRow(const database::Promotion& row, QList<PromotionRule> rules)
{
    Promotion p;
    p.id = row.id();
    p.storeId = row.storeId();
    p.branchId = row.branchId();
    p.name = row.name();
    p.description = row.description();
    p.type = row.type();
    p.value = row.value();
    p.minSubtotal = row.minSubtotal();
    p.maxDiscount = row.maxDiscount();
    p.code = row.code();
    p.usageLimit = row.usageLimit();
    p.usageCount = row.usageCount();
    p.memberOnly = row.memberOnly();
    p.startDate = row.startDate();
    p.endDate = row.endDate();
    p.startTime = row.startTime();
    p.endTime = row.endTime();
    p.daysOfWeek = row.daysOfWeek();
    p.isActive = row.isActive();
    p.priority = row.priority();
    p.maxApplications = row.maxApplications();
    p.rules = std::move(rules);
    return p;
}

// The promotion rows with their rules, read in one job on the worker.
Result<QList<Promotion>> readLocalPromotions(database::Transaction& tx, const database::PromotionsTable& promotions,
                                   const database::PromotionRulesTable& rules, const database::Expr& where)
{
    auto select = tx.select(promotions);
    select.where(where).orderBy(promotions.id.asc());
    const Result<QList<database::Promotion>> rows = tx.get(select);
    if (!rows)
        return Err(rows.error());
    // The rules are fetched with one query for all promotions found and then grouped. With the
    // promotions 3 and 7 and the rules 10 (of 7), 11 (of 3) and 12 (of 7), byPromotion holds 11
    // under 3 and 10, 12 under 7; each group is in ascending id because the query is sorted.
    QList<qint64> ids;
    ids.reserve(rows->size());
    for (const database::Promotion& row : *rows)
        ids.append(row.id());
    QHash<qint64, QList<PromotionRule>> byPromotion;
    // With no promotion found there is nothing to match, and the rule query is skipped.
    if (!ids.isEmpty()) {
        auto ruleSelect = tx.select(rules);
        ruleSelect.where(rules.promotionId.isIn(ids)).orderBy(rules.id.asc());
        const Result<QList<database::PromotionRule>> ruleRows = tx.get(ruleSelect);
        if (!ruleRows)
            return Err(ruleRows.error());
        for (const database::PromotionRule& row : *ruleRows)
            byPromotion[row.promotionId()].append(promoRuleFromRow(row));
    }
    QList<Promotion> out;
    out.reserve(rows->size());
    // value() gives an empty list for a promotion without rules, and out keeps the order of the
    // promotion query.
    for (const database::Promotion& row : *rows)
        out.append(promoFromRow(row, byPromotion.value(row.id())));
    return out;
}

} // namespace

PromotionRepository::PromotionRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> database)
    : m_client(std::move(client)), m_db(std::move(database))
{
}

QString PromotionRepository::subtotalText(double subtotal)
{
    // Plain notation: 'g' writes a round 100000 as "1e+05".
    return decimalTextWithPoint(subtotal);
}

QCoro::Task<Result<QList<Promotion>>> PromotionRepository::getPromotions()
{
    // Taken before the request leaves, since a sale made while it is under way may be missing from
    // the counts in the answer. _cachePromotions stamps it on the rows.
    const qint64 copyMark = UnsentSales::mark();
    QCoro::Task<HttpResult> request = m_client->get(QStringLiteral("/promotions"));
    const HttpResult answer = co_await request;
    // The server list is returned once it is stored. An HTTP error of any status, an unreadable
    // list and a failed write to the copy all fall through to the local read below.
    if (answer) {
        Result<QList<Promotion>> list = promotionsFromAnswer(*answer);
        if (list) {
            QCoro::Task<VoidResult> caching = _cachePromotions(*list, copyMark);
            const VoidResult cached = co_await caching;
            if (cached)
                co_return list;
            qWarning("Promotions: the server list could not be stored: %s", qPrintable(cached.error()));
        } else {
            qWarning("Promotions: the server list could not be read: %s", qPrintable(list.error()));
        }
    }
    // The empty filter checks neither subtotal nor validity, so the copy is narrowed by store
    // alone.
    QCoro::Task<Result<QList<Promotion>>> local = _getLocalPromotions(LocalFilter{});
    co_return co_await std::move(local);
}

QCoro::Task<Result<QList<Promotion>>> PromotionRepository::getActivePromotions(double subtotal)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subtotal"), subtotalText(subtotal));
    QCoro::Task<HttpResult> request = m_client->get(QStringLiteral("/promotions/active"), query);
    const HttpResult answer = co_await request;
    // The server's choice is passed on as it came and not cached: it is a selection, and
    // _cachePromotions would replace the whole copy with it. An unreadable list falls through to
    // the local copy just like an HTTP error.
    if (answer) {
        Result<QList<Promotion>> list = promotionsFromAnswer(*answer);
        if (list)
            co_return list;
    }
    LocalFilter filter;
    filter.subtotal = subtotal;
    filter.applicableOnly = true;
    QCoro::Task<Result<QList<Promotion>>> local = _getLocalPromotions(filter);
    co_return co_await std::move(local);
}

QCoro::Task<Result<Promotion>> PromotionRepository::validatePromoCode(QString code)
{
    QUrlQuery query;
    // QUrlQuery leaves a plus sign as it is, and a server that decodes form data reads it as a
    // space, so the code A+B is sent as A%2BB. The replacement works on a copy; _validateOffline
    // below still gets the code as typed.
    query.addQueryItem(QStringLiteral("code"), QString(code).replace(QLatin1Char('+'), QStringLiteral("%2B")));
    const qint64 copyMark = UnsentSales::mark();
    QCoro::Task<HttpResult> request = m_client->get(QStringLiteral("/promotions/validate-code"), query);
    const HttpResult answer = co_await request;
    if (answer) {
        Result<Promotion> p = promotionFromAnswer(*answer);
        // An answer that arrived but does not read as a promotion refuses the code; the local copy
        // is not asked.
        if (!p)
            co_return Err(kPromoCodeInvalid);
        // The back office counts the uses it had booked when it answered; this till's sales it
        // had not come on top.
        QCoro::Task<Result<Promotion>> counting = _withinUsageLimit(std::move(*p), copyMark);
        co_return co_await std::move(counting);
    }
    // A refusal by the server is final: falling back after a 4xx would let an outdated copy accept
    // a code the server has turned down.
    if (!promoServerUnavailable(answer.error()))
        co_return Err(kPromoCodeInvalid);
    QCoro::Task<Result<Promotion>> offline = _validateOffline(std::move(code));
    co_return co_await std::move(offline);
}

QCoro::Task<Result<Promotion>> PromotionRepository::createPromotion(PromotionInput input, KeyedWrite write)
{
    const QJsonValue body(input.toJson());
    const qint64 copyMark = UnsentSales::mark();
    QCoro::Task<HttpResult> request = m_client->post(QStringLiteral("/promotions"), body, write.options());
    const HttpResult answer = co_await request;
    if (!answer) {
        // The failure is noted on the keyed write before it becomes text, because the returned
        // error carries the text alone.
        write.noteFailure(answer.error());
        co_return Err(prefixedHttpErrorText(kPromoCreateFailed, answer.error()));
    }
    // The 0 is the id used when the answer's body cannot be read, as the real one is then unknown.
    Promotion saved = savedPromotion(*answer, input, 0);
    // Without a server id there is no key to store the row under, so the promotion stays out of
    // the copy until the next full list. A failed write to the copy is logged and not returned:
    // the server has the promotion, and an error would invite a second save.
    if (saved.id > 0) {
        QCoro::Task<VoidResult> caching = _cacheSavedPromotion(saved, copyMark);
        const VoidResult cached = co_await std::move(caching);
        if (!cached)
            qWarning("Promotions: the created promotion could not be stored: %s", qPrintable(cached.error()));
    }
    co_return saved;
}

// Reads the whole list and picks one entry. Unlike getPromotions it does not fall back to the
// copy, since an edit laid over an old record could undo newer changes.
QCoro::Task<Result<Promotion>> PromotionRepository::getServerPromotion(qint64 id)
{
    QCoro::Task<HttpResult> request = m_client->get(QStringLiteral("/promotions"));
    const HttpResult answer = co_await request;
    if (!answer)
        co_return Err(prefixedHttpErrorText(kPromoUpdateFailed, answer.error()));
    if (!answer->data.isArray())
        co_return Err(kPromoUpdateFailed + QStringLiteral("the answer is not a list of promotions"));
    // Only this promotion is read: another that does not read says nothing of it.
    for (const QJsonValue& item : answer->data.toArray()) {
        // toObject() of something that is not an object is empty, and a missing or non-numeric id
        // reads as -1, so such entries are passed over. The comparison is between doubles, as JSON
        // numbers are: 12 and 12.0 both match 12.
        const QJsonObject o = item.toObject();
        if (o.value(QLatin1String("id")).toDouble(-1) != double(id))
            continue;
        co_return Promotion::fromJson(o);
    }
    co_return Err(kPromoUpdateFailed + QStringLiteral("the promotion is no longer there"));
}

QCoro::Task<Result<Promotion>> PromotionRepository::updatePromotion(qint64 id, PromotionInput input, KeyedWrite write)
{
    const QJsonValue body(input.toJson());
    const qint64 copyMark = UnsentSales::mark();
    QCoro::Task<HttpResult> request = m_client->put(QStringLiteral("/promotions/%1").arg(id), body, write.options());
    const HttpResult answer = co_await request;
    if (!answer) {
        write.noteFailure(answer.error());
        co_return Err(prefixedHttpErrorText(kPromoUpdateFailed, answer.error()));
    }
    // Here the id is known beforehand, so even an unreadable answer gives a promotion that can be
    // stored under it.
    Promotion saved = savedPromotion(*answer, input, id);
    // The back office has the change: a list served from the copy must not bring back the old
    // promotion, whose next edit would undo this one.
    if (saved.id > 0) {
        QCoro::Task<VoidResult> caching = _cacheSavedPromotion(saved, copyMark);
        const VoidResult cached = co_await std::move(caching);
        if (!cached)
            qWarning("Promotions: the updated promotion could not be stored: %s", qPrintable(cached.error()));
    }
    co_return saved;
}

// Swaps the rows of one promotion and leaves the others alone. The deletion and the inserts share
// a transaction, so an error in a later step also undoes the removal of the old rules.
QCoro::Task<VoidResult> PromotionRepository::_cacheSavedPromotion(Promotion saved, qint64 copyMark)
{
    PromotionsCompanion row = promoCompanion(saved);
    // The mark belongs to the save's own request, so this row can carry a newer one than its
    // neighbours from the last full list.
    row.copyMark = copyMark;
    QList<PromotionRulesCompanion> ruleRows;
    for (const PromotionRule& r : std::as_const(saved.rules)) {
        PromotionRulesCompanion ruleRow = promoRuleCompanion(r, saved.id);
        // A rule the answer gave no id (a save answered without its body) takes a local one.
        if (r.id <= 0)
            ruleRow.id = decltype(ruleRow.id)::absent();
        ruleRows.append(std::move(ruleRow));
    }
    const database::PromotionsTable* table = &m_db->promotions();
    const database::PromotionRulesTable* ruleTable = &m_db->promotionRules();
    const qint64 promotionId = saved.id;
    QCoro::Task<VoidResult> writing = m_db->transaction(
        [table, ruleTable, promotionId, row = std::move(row), ruleRows = std::move(ruleRows)](database::Transaction& tx) -> VoidResult {
            // Old rules go first, as replacing by id would leave behind a rule that the saved
            // version no longer has. If the copy holds rules 1 and 2 and the save brings 1 alone,
            // 2 is removed here.
            if (auto r = tx.deleteWhere(*ruleTable, ruleTable->promotionId.eq(promotionId)); !r)
                return Err(r.error());
            // Replacing serves both callers: a created promotion normally has no row yet, an
            // updated one normally has.
            if (auto r = tx.insert(*table, row, database::InsertMode::InsertOrReplace); !r)
                return Err(r.error());
            for (const PromotionRulesCompanion& ruleRow : ruleRows)
                if (auto r = tx.insert(*ruleTable, ruleRow, database::InsertMode::InsertOrReplace); !r)
                    return Err(r.error());
            return {};
        });
    co_return co_await std::move(writing);
}

// Not a coroutine but an ordinary function that hands back the transaction's task. Its parameters
// may be gone when the task runs, so the lambda owns rows and ruleRows by move. The table pointers
// lead into m_db, which has to outlive the task.
QCoro::Task<VoidResult> PromotionRepository::_cachePromotions(QList<Promotion> promotions, qint64 copyMark)
{
    QList<PromotionsCompanion> rows;
    QList<PromotionRulesCompanion> ruleRows;
    rows.reserve(promotions.size());
    for (const Promotion& p : std::as_const(promotions)) {
        rows.append(promoCompanion(p));
        rows.last().copyMark = copyMark;
        for (const PromotionRule& r : p.rules)
            ruleRows.append(promoRuleCompanion(r, p.id));
    }
    const database::PromotionsTable* table = &m_db->promotions();
    const database::PromotionRulesTable* ruleTable = &m_db->promotionRules();
    // Plain inserts: a repeated id fails the whole transaction and the old copy stays.
    return m_db->transaction([table, ruleTable, rows = std::move(rows),
                              ruleRows = std::move(ruleRows)](database::Transaction& tx) -> VoidResult {
        // Both tables are emptied first so that promotions and rules the server has dropped
        // disappear; an empty server list therefore leaves an empty copy.
        if (auto r = tx.deleteAll(*table); !r)
            return Err(r.error());
        if (auto r = tx.deleteAll(*ruleTable); !r)
            return Err(r.error());
        for (const PromotionsCompanion& row : rows)
            if (auto r = tx.insert(*table, row); !r)
                return Err(r.error());
        for (const PromotionRulesCompanion& row : ruleRows)
            if (auto r = tx.insert(*ruleTable, row); !r)
                return Err(r.error());
        return {};
    });
}

QCoro::Task<Result<QList<Promotion>>> PromotionRepository::_getLocalPromotions(LocalFilter filter)
{
    const database::PromotionsTable* table = &m_db->promotions();
    const database::PromotionRulesTable* ruleTable = &m_db->promotionRules();
    // The copy may still hold the promotions of the store signed in before: never offered here.
    const std::optional<qint64> store = scopedStore(m_storeScope);
    // A default Expr sets no condition, so without a store in scope the query takes every row.
    const database::Expr where = store ? table->storeId.eq(*store) : database::Expr();
    QCoro::Task<Result<QList<Promotion>>> reading =
        m_db->run<QList<Promotion>>([table, ruleTable, where](database::Transaction& tx) {
            return readLocalPromotions(tx, *table, *ruleTable, where);
        });
    Result<QList<Promotion>> list = co_await std::move(reading);
    if (!list)
        co_return Err(kPromoLocalFailed + list.error());
    // A subtotal a hair short of a minimum in binary meets it, as in the cart.
    if (filter.subtotal)
        list->removeIf([&filter](const Promotion& p) { return !promotion::reachesMinimum(*filter.subtotal, p.minSubtotal); });
    // One time is read for the whole list, so that two promotions are not judged by different
    // instants. isValidAt covers the active flag as well as the dates.
    if (filter.applicableOnly) {
        const QDateTime now = appClock().now();
        list->removeIf([&now](const Promotion& p) { return p.hasCode() || !p.isValidAt(now); });
    }
    co_return list;
}

QCoro::Task<Result<Promotion>> PromotionRepository::_validateOffline(QString code)
{
    const database::PromotionsTable* table = &m_db->promotions();
    const database::PromotionRulesTable* ruleTable = &m_db->promotionRules();
    const std::optional<qint64> store = scopedStore(m_storeScope);
    // Limited to the store in scope, because another store's promotion left in the copy may carry
    // the same code and would make the match ambiguous.
    const database::Expr where = store ? table->code.eq(code) && table->storeId.eq(*store) : table->code.eq(code);
    QCoro::Task<Result<QList<Promotion>>> reading =
        m_db->run<QList<Promotion>>([table, ruleTable, where](database::Transaction& tx) {
            return readLocalPromotions(tx, *table, *ruleTable, where);
        });
    const Result<QList<Promotion>> found = co_await std::move(reading);
    // Unknown, unreadable or carried by more than one promotion: not a code the till can trust.
    if (!found || found->size() != 1)
        co_return Err(kPromoCodeInvalid);
    const Promotion p = found->first();
    // isValidAt is also false for a switched-off promotion and for one that has not started, so
    // those get the expired text too.
    if (!p.isValidAt(appClock().now()))
        co_return Err(kPromoCodeExpired);
    // The uses the copy holds are those booked when it was taken.
    QCoro::Task<Result<QList<database::QueryRow>>> readingMark =
        m_db->select(QStringLiteral("SELECT ifnull(\"copy_mark\", 0) FROM \"promotions\" WHERE \"id\" = ?"), {p.id});
    const auto copied = co_await std::move(readingMark);
    if (!copied)
        co_return Err(kPromoCodeInvalid);
    // A null mark and a row that is no longer there both give 0.
    const qint64 copyMark = copied->isEmpty() ? 0 : copied->first().value(0).toInt();
    QCoro::Task<Result<Promotion>> counting = _withinUsageLimit(p, copyMark);
    co_return co_await std::move(counting);
}

QCoro::Task<Result<Promotion>> PromotionRepository::_withinUsageLimit(Promotion p, qint64 copyMark)
{
    // Used up: the back office's count plus this till's uses not yet uploaded reach the limit. The
    // back office refuses such a code, and the till says what it says then.
    if (p.usageLimit <= 0)
        co_return p;
    // Example: with a limit of 100 and a count of 97, two unsent uses make 99 and the code passes;
    // three make 100 and it is refused. A limit of 0 or less means no limit and has returned
    // above.
    qint64 uses = p.usageCount;
    if (m_unsent) {
        QCoro::Task<Result<int>> counting = m_unsent->promotionUses(p.id, copyMark);
        const Result<int> unsent = co_await std::move(counting);
        // When the unsent uses cannot be counted the code is refused, because accepting it could
        // go past the limit.
        if (!unsent)
            co_return Err(kPromoCodeInvalid);
        uses += *unsent;
    }
    if (uses >= p.usageLimit)
        co_return Err(kPromoCodeInvalid);
    co_return p;
}
