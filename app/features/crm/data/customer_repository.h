#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "core/workbook/bulk_import_result.h"
#include "features/crm/models/customer.h"

class HttpClient;
struct HttpError;

// The store's customers and their deposits on the back office, through the shared client (which
// adds the signed-in user's token). Failures come back as the server's "error" text, else the
// client's own words; nothing is kept locally.
class CustomerRepository {
public:
    explicit CustomerRepository(std::shared_ptr<HttpClient> client);

    // GET /customers?search=&page=&limit=: the answer's "data" list (none: empty). No search is
    // sent as an empty one. The search is percent-encoded as a query value.
    // A customer that does not read is left out and named in `unreadable`.
    QCoro::Task<Result<RecordList<Customer>>> getCustomers(int limit, std::optional<QString> search, int page = 1);
    // Every page of getCustomers for `search`, `pageSize` at a time; `progress` is told the number
    // read so far. Stops at a page the back office sent already (one that ignores the page).
    QCoro::Task<Result<QList<Customer>>> getAllCustomers(int pageSize, std::optional<QString> search,
                                                          std::function<void(qsizetype)> progress = {});
    // POST /customers with Customer::toJson; the created customer, or none when the back office
    // took it (a 2xx) but its answer carries no customer that reads. `write` carries the
    // "Idempotency-Key" and notes a failure whose outcome is unknown.
    QCoro::Task<Result<std::optional<Customer>>> createCustomer(Customer customer, KeyedWrite write = {});
    // POST /customers/bulk with the customers' toJson objects in order. A 2xx without counts that
    // read counts every customer sent as imported.
    QCoro::Task<Result<BulkImportResult>> bulkImportCustomers(QList<Customer> customers, KeyedWrite write = {});
    // GET /customers/{id}/deposits: the answer's "data" list.
    QCoro::Task<Result<QList<CustomerDeposit>>> getDepositHistory(qint64 customerId);
    // POST /customers/{id}/topup {"amount", "note"}: the customer after the top-up; none when the
    // back office took it (a 2xx) but its answer carries no customer that reads. `write` carries
    // the "Idempotency-Key" and notes a failure whose outcome is unknown.
    QCoro::Task<Result<std::optional<Customer>>> topUpDeposit(qint64 customerId, QString note, double amount,
                                                              KeyedWrite write = {});

private:
    // The server's "error" (or "message") when the answer carries one, else the client's
    // sentence for the failure; passed on unchanged.
    static QString _handleError(const HttpError& error);
    std::shared_ptr<HttpClient> m_client;
};

// Membership points and levels on the back office.
class MembershipRepository {
public:
    explicit MembershipRepository(std::shared_ptr<HttpClient> client);

    // GET /customers/{id}/points: the answer is the array itself.
    QCoro::Task<Result<QList<MembershipPointLog>>> getPointHistory(qint64 customerId);
    // POST /customers/{id}/adjust-points {"points", "type", "note"}; the answer is not read.
    // `write` carries the "Idempotency-Key" and notes a failure whose outcome is unknown.
    QCoro::Task<VoidResult> adjustPoints(qint64 customerId, QString type, QString note, double points,
                                         KeyedWrite write = {});
    QCoro::Task<Result<QList<MembershipLevel>>> getMembershipLevels();
    // POST/PUT a level. Any 2xx is a save: a body that does not read as a level gives the level
    // as sent. `write` carries the "Idempotency-Key" and notes a failure whose outcome is unknown.
    QCoro::Task<Result<MembershipLevel>> createLevel(MembershipLevel level, KeyedWrite write = {});
    QCoro::Task<Result<MembershipLevel>> updateLevel(qint64 id, MembershipLevel level, KeyedWrite write = {});
    QCoro::Task<VoidResult> deleteLevel(qint64 id, KeyedWrite write = {});

private:
    // The server's "error" (or "message") when the answer carries one, else the client's
    // sentence for the failure; passed on unchanged.
    static QString _handleError(const HttpError& error);
    std::shared_ptr<HttpClient> m_client;
};

extern const Provider<std::shared_ptr<CustomerRepository>> customerRepositoryProvider;
extern const Provider<std::shared_ptr<MembershipRepository>> membershipRepositoryProvider;
