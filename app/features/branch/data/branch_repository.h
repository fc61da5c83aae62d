#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/session/store_scope.h"
#include "core/utils/result.h"
#include "features/branch/data/branch.h"

class AppDatabase;
class HttpClient;

// What create and update send: every field a caller can write. Build it with designated
// initialisers, or from a loaded branch with fromBranch() and change what the caller edits.
struct BranchInput {
    QString name{};
    QString address{};
    QString phone{};
    QString email{};
    double taxPpn = 0;
    bool isPpnEnabled = false;
    double taxPb1 = 0;
    bool isPb1Enabled = false;
    double serviceFee = 0;
    bool isServiceFeeEnabled = false;
    bool isTableManagementEnabled = false;
    bool isShiftEnabled = false;
    bool isKitchenDisplayEnabled = false;
    bool isCommissionOverride = false;
    double commissionRate = 0;
    // Only updateBranch sends these; a new branch always starts at 2000 by 20.
    double mapAreaSize = 2000;
    double mapGridSize = 20;
    double latitude = 0;
    double longitude = 0;
    double attendanceRadius = 0;

    // Every value as the branch holds it (absent texts become empty texts).
    static BranchInput fromBranch(const Branch& branch);
    // The values of a body toJson() wrote; a key missing keeps the default.
    static BranchInput fromJson(const QJsonObject& json);
    // The request body: the 20 keys in their fixed order (never id, store_id, is_email_verified).
    QJsonObject toJson() const;

    bool operator==(const BranchInput&) const = default;
};

// One branch list with where it came from. A load that fell back to the local copy is still a
// success; `serverUnreachable` tells screens that the back office gave no answer at all.
struct BranchListLoad {
    Result<QList<Branch>> branches;
    bool fromLocalCopy = false;
    bool serverUnreachable = false;
};

// The store's branches: read server first with the local table `branches` as the fallback copy;
// writes are online only and keep the local copy in step with the server's answer. Every call
// returns an error text instead of throwing; the fixed English beginnings name the operation.
class BranchRepository {
public:
    BranchRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> database);

    // The store whose branches the local copy answers with; without one, every store's.
    void setStoreScope(StoreScope scope) { m_storeScope = std::move(scope); }

    // GET /branches, copied into the local table; the local rows when that fails.
    QCoro::Task<Result<QList<Branch>>> getBranches();
    // The same load, also saying whether the local copy answered and why.
    QCoro::Task<BranchListLoad> loadBranches();

    // The branch as head office holds it now (GET /branches, never the local copy).
    QCoro::Task<Result<Branch>> getServerBranch(qint64 id);
    // POST /branches (map 2000 by 20 whatever `input` says); the created branch as answered.
    // A 2xx that names no branch is still a success (the branch as sent, id 0, not kept locally).
    // `write` carries the form's repeat key: a second press after a lost answer makes no second branch.
    QCoro::Task<Result<Branch>> createBranch(BranchInput input, KeyedWrite write = {});
    // PUT /branches/{id} with every field of `input`; the branch as the server now holds it, or
    // as sent when a 2xx names no branch.
    QCoro::Task<Result<Branch>> updateBranch(qint64 id, BranchInput input);
    // PUT /branches/{id} with only map_area_size and map_grid_size, so settings changed elsewhere
    // meanwhile (taxes, fees) are not written back from an old copy of the branch.
    QCoro::Task<Result<Branch>> updateMapSize(qint64 id, double mapAreaSize, double mapGridSize);
    // DELETE /branches/{id}, then the local row. `write` notes a failure that may have deleted it.
    QCoro::Task<Result<bool>> deleteBranch(qint64 id, KeyedWrite write = {});
    // POST /branches/verify-email {"token": code}; the local copy is not touched.
    QCoro::Task<Result<bool>> verifyEmail(QString code);

private:
    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<AppDatabase> m_db;
    StoreScope m_storeScope;
};

// The one BranchRepository of the app (reads dioProvider and databaseProvider).
extern const Provider<std::shared_ptr<BranchRepository>> branchRepositoryProvider;
