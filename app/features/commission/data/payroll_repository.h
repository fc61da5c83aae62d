#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "features/commission/models/commission_tier.h"
#include "features/commission/models/payroll.h"
#include "features/commission/models/salary_advance.h"

class HttpClient;

// The payroll, salary-advance and commission-tier paths of the back office's HR area, over the
// shared client (which adds the token). Keeps nothing between calls; every failure comes back as
// the error text to show.
class PayrollRepository {
public:
    static constexpr int kPayrollPageSize = 20;

    explicit PayrollRepository(std::shared_ptr<HttpClient> client);

    // GET /hr/payroll/summary?month=yyyy-MM&page=N&limit=20.
    QCoro::Task<Result<RecordList<Payroll>>> getPayrollSummary(QString month, int page);
    // POST /hr/payroll/generate {month, start_date, end_date}, all texts passed unchanged. `write`
    // carries the "Idempotency-Key" and notes a failure whose outcome is unknown.
    QCoro::Task<VoidResult> generatePayroll(QString month, QString startDate, QString endDate, KeyedWrite write = {});
    // POST /hr/payroll/{id}/pay. `write` carries the "Idempotency-Key" and notes a failure whose
    // outcome is unknown.
    QCoro::Task<VoidResult> payPayroll(qint64 id, KeyedWrite write = {});
    // DELETE /hr/payroll/{id}. `write` notes a failure whose outcome is unknown.
    QCoro::Task<VoidResult> deletePayroll(qint64 id, KeyedWrite write = {});

    // GET /hr/advances, with ?status= when status is not empty.
    QCoro::Task<Result<RecordList<SalaryAdvance>>> getAllAdvances(QString status);
    // POST /hr/advances {amount, reason}. `write` as for payPayroll.
    QCoro::Task<VoidResult> requestAdvance(double amount, QString reason, KeyedWrite write = {});
    // PUT /hr/advances/{id}/handle {action[, rejection_reason]}.
    // `write` notes a failure whose outcome is unknown.
    QCoro::Task<VoidResult> handleAdvance(qint64 id, QString action, std::optional<QString> rejectionReason,
                                          KeyedWrite write = {});

    // /hr/commissions/tiers. A create's `write` as for payPayroll.
    QCoro::Task<Result<RecordList<employee::CommissionTier>>> getCommissionTiers();
    QCoro::Task<Result<employee::CommissionTier>> createCommissionTier(employee::CommissionTier tier, KeyedWrite write = {});
    QCoro::Task<Result<employee::CommissionTier>> updateCommissionTier(qint64 id, employee::CommissionTier tier,
                                                                        KeyedWrite write = {});
    QCoro::Task<VoidResult> deleteCommissionTier(qint64 id, KeyedWrite write = {});

private:
    std::shared_ptr<HttpClient> m_client;
};

// One repository over the client of dioProvider, which it watches.
extern const Provider<std::shared_ptr<PayrollRepository>> payrollRepositoryProvider;
