#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/utils/record_list.h"
#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "features/crm/models/customer.h"

class CustomerRepository;
class MembershipRepository;

// The customer of the current sale; none at start and after a completed sale.
extern const StateProvider<std::optional<Customer>> selectedCustomerProvider;

// The shared customer list: loading, its rows, or an error. A failed further page keeps the rows
// already shown beside its error, so the list stays and that page can be asked for again.
struct CustomerListState {
    enum class Kind { Loading, Data, Error };
    Kind kind = Kind::Loading;
    QList<Customer> customers;
    UnreadableRecords unreadable;  // customers of the loaded pages that could not be read
    QString error;

    bool isLoading() const { return kind == Kind::Loading; }
    bool hasError() const { return kind == Kind::Error; }
};

// Pages of 20 customers with a search. The picker, the list screen and the detail screen share
// it. A newer refresh outranks an older one: answers of an earlier search or of a page asked
// before it are dropped. One further page loads at a time, and the page counter moves only when
// its page has arrived.
class CustomerListNotifier : public StateNotifier<CustomerListState> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit CustomerListNotifier(std::shared_ptr<CustomerRepository> repository);
    ~CustomerListNotifier() override;

    // Refresh: page 1 with `search` (none drops an earlier search). Else the page after the last
    // one loaded, with the current search. Completes when the state is set.
    QCoro::Task<void> fetchCustomers(bool isRefresh = true, std::optional<QString> search = std::nullopt);
    // The next page when one may exist and nothing is loading; after a failed first page, that
    // page again.
    QCoro::Task<void> loadMoreCustomers();
    // Creates the customer on the server and appends it to the list. When the back office took it
    // without sending it back, it is looked up by the name and phone just sent; none when that
    // finds nothing (the list is then read again). So it is after a failure whose outcome is
    // unknown: found, it was stored and counts as created; not found, the error stands.
    QCoro::Task<Result<std::optional<Customer>>> addCustomer(Customer customer, KeyedWrite write = {});
    // Tops up the deposit and puts the returned customer in place of every row with that id; when
    // the back office took it without returning the customer, the list is read again instead; so
    // it is after a failure whose outcome is unknown, before this completes.
    QCoro::Task<Result<std::optional<Customer>>> topUp(qint64 customerId, QString note, double amount,
                                                       KeyedWrite write = {});

    int currentPage() const { return m_page; }
    bool hasMore() const { return m_hasMore; }
    bool isLoadingMore() const { return m_loadingMore; }
    const std::optional<QString>& currentSearch() const { return m_search; }
    bool canLoadMore() const { return m_hasMore && !m_loadingMore && !state().isLoading(); }

private:
    void setLoadingMore(bool loading);

    std::shared_ptr<CustomerRepository> m_repository;
    int m_page = 1;
    bool m_hasMore = true;
    bool m_loadingMore = false;
    std::optional<QString> m_search;
    int m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const NotifierProvider<CustomerListNotifier> customerListProvider;

// One customer's deposit movements and point movements, fetched once and kept until invalidated.
extern const Family<FutureProvider<QList<CustomerDeposit>>, qint64> customerDepositHistoryProvider;
extern const Family<FutureProvider<QList<MembershipPointLog>>, qint64> membershipPointHistoryProvider;

// The store's membership levels in the server's order.
class MembershipLevelListNotifier : public StateNotifier<AsyncValue<QList<MembershipLevel>>> {
    Q_OBJECT
public:
    explicit MembershipLevelListNotifier(std::shared_ptr<MembershipRepository> repository);
    ~MembershipLevelListNotifier() override;

    QCoro::Task<void> fetchLevels();
    // On success the list reloads (not awaited); so it does after a failure whose outcome is
    // unknown, as the change may have been made.
    QCoro::Task<Result<MembershipLevel>> addLevel(MembershipLevel level, KeyedWrite write = {});
    QCoro::Task<Result<MembershipLevel>> updateLevel(qint64 id, MembershipLevel level, KeyedWrite write = {});
    QCoro::Task<VoidResult> deleteLevel(qint64 id, KeyedWrite write = {});

private:
    std::shared_ptr<MembershipRepository> m_repository;
    int m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const NotifierProvider<MembershipLevelListNotifier> membershipLevelListProvider;
