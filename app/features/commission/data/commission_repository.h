#pragma once

#include <QList>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "features/commission/models/commission_tier.h"

class PayrollRepository;

// The store's commission tiers; forwards one to one to the HR client.
class CommissionRepository {
public:
    explicit CommissionRepository(std::shared_ptr<PayrollRepository> repository);

    // The tiers that read; the others named in `unreadable`.
    QCoro::Task<Result<RecordList<employee::CommissionTier>>> getTiers();
    QCoro::Task<Result<employee::CommissionTier>> createTier(employee::CommissionTier tier, KeyedWrite write = {});
    QCoro::Task<Result<employee::CommissionTier>> updateTier(qint64 id, employee::CommissionTier tier,
                                                             KeyedWrite write = {});
    QCoro::Task<VoidResult> deleteTier(qint64 id, KeyedWrite write = {});

private:
    std::shared_ptr<PayrollRepository> m_repository;
};

// Rebuilt whenever the HR client is.
extern const Provider<std::shared_ptr<CommissionRepository>> commissionRepositoryProvider;
// The tier list; fetched when first watched, again when invalidated, dropped when the signed-in
// user changes.
extern const FutureProvider<RecordList<employee::CommissionTier>> commissionTiersProvider;
