#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/session/store_scope.h"
#include "core/utils/result.h"
#include "features/promotion/models/promotion.h"
#include "features/promotion/models/promotion_input.h"

class UnsentSales;
class AppDatabase;
class HttpClient;

// The promotions of the store: the back office first, with a local copy in the tables
// promotions and promotion_rules so that the till can list, choose and check promotions while
// the server cannot be reached. Every operation answers an error text instead of throwing; the
// texts are fixed English ones that name the operation.
class PromotionRepository {
public:
    PromotionRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> database);

    // The store whose promotions the local copy answers with; without one, every store's.
    void setStoreScope(StoreScope scope) { m_storeScope = std::move(scope); }
    // This till's uses the back office's count does not include yet, which the code check adds.
    void setUnsentSales(std::shared_ptr<UnsentSales> unsent) { m_unsent = std::move(unsent); }

    // GET /promotions, in server order, and the local copy replaced by it; the local copy (all
    // of it, by ascending id) when the server list cannot be had or stored.
    QCoro::Task<Result<QList<promotion::Promotion>>> getPromotions();
    // GET /promotions/active?subtotal=…; nothing is stored. When the server cannot answer, the
    // local copy's promotions that the till could apply now: active, within their dates, without
    // a code and with a minimum of at most `subtotal`.
    QCoro::Task<Result<QList<promotion::Promotion>>> getActivePromotions(double subtotal);
    // GET /promotions/validate-code?code=… with the code as typed. The server's refusal stands;
    // only when the server cannot be reached does the local copy decide. Either way a code whose
    // uses, with this till's sales not yet uploaded, reach its limit is refused.
    QCoro::Task<Result<promotion::Promotion>> validatePromoCode(QString code);
    // POST /promotions; the created promotion.
    // `write` carries the key a repeat of the same promotion goes under.
    QCoro::Task<Result<promotion::Promotion>> createPromotion(PromotionInput input, KeyedWrite write = {});
    // Head office's record of one promotion now (from GET /promotions, nothing stored): what an
    // edit is laid over. Fails when the server cannot be asked or no longer holds it.
    QCoro::Task<Result<promotion::Promotion>> getServerPromotion(qint64 id);
    // PUT /promotions/{id}; the updated promotion.
    // `write` notes a failure after which the back office may have stored the change.
    QCoro::Task<Result<promotion::Promotion>> updatePromotion(qint64 id, PromotionInput input, KeyedWrite write = {});

    // The subtotal as the query carries it: the shortest text of the number, with a fractional
    // part ("50000.0", "12500.5").
    static QString subtotalText(double subtotal);

private:
    // Replaces the whole local copy in one transaction; a failed insert keeps the old copy.
    // copyMark: taken as the request that brought them left (UnsentSales::mark).
    QCoro::Task<VoidResult> _cachePromotions(QList<promotion::Promotion> promotions, qint64 copyMark);
    // Puts a promotion the back office saved into the local copy (its row and its rules), so that a
    // list read from the copy before the next good server read does not offer the old one again.
    QCoro::Task<VoidResult> _cacheSavedPromotion(promotion::Promotion saved, qint64 copyMark);
    struct LocalFilter {
        std::optional<double> subtotal{};
        bool applicableOnly = false;  // active, valid now, without a code
    };
    QCoro::Task<Result<QList<promotion::Promotion>>> _getLocalPromotions(LocalFilter filter);
    QCoro::Task<Result<promotion::Promotion>> _validateOffline(QString code);
    // The promotion, or the refusal when its count (as of copyMark) plus this till's uses that
    // count does not include reach its limit.
    QCoro::Task<Result<promotion::Promotion>> _withinUsageLimit(promotion::Promotion p, qint64 copyMark);

    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<AppDatabase> m_db;
    StoreScope m_storeScope;
    std::shared_ptr<UnsentSales> m_unsent;
};

// The one PromotionRepository of the app (reads dioProvider and databaseProvider).
extern const Provider<std::shared_ptr<PromotionRepository>> promotionRepositoryProvider;
