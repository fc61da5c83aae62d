/*
 * Holds the customer and membership level lists that the screens show, and carries out the writes
 * that change them. Work is done in coroutines that can outlive their notifier, so they copy a
 * shared alive flag, and the repository they call, before waiting and test the flag before
 * touching members again. A generation number, raised by each fresh fetch, makes late answers to
 * older fetches fall away. After a write the list is patched or fetched again, also when the
 * outcome is unknown, while the caller gets the result.
 */
#include "features/crm/providers/customer_providers.h"

#include "core/session/user_choices.h"
#include "features/crm/data/customer_repository.h"

// The sale's customer is the user's choice: it ends with the user and with a change of store.
const StateProvider<std::optional<Customer>> selectedCustomerProvider("selectedCustomerProvider", [](Ref& ref) {
    (void)ref.read(userChoicesProvider);
    return std::optional<Customer>();
});

// Nothing uses this variable by name; constructing it is its whole purpose, so it must not be
// removed as unused. It stands below the provider because objects in one source file are
// constructed in order.
static const UserChoice selectedCustomerChoice(selectedCustomerProvider);

// ---- CustomerListNotifier

CustomerListNotifier::CustomerListNotifier(std::shared_ptr<CustomerRepository> repository)
    : m_repository(std::move(repository))
{
}

// Coroutines still waiting hold their own share of the flag, so they can read it after the
// notifier is gone and stop there.
CustomerListNotifier::~CustomerListNotifier()
{
    *m_alive = false;
}

// The flag is not part of the list state, so the change is announced here. Setting the same value
// again announces nothing.
void CustomerListNotifier::setLoadingMore(bool loading)
{
    if (m_loadingMore == loading)
        return;
    m_loadingMore = loading;
    Q_EMIT changed();
}

// A refresh empties the list and asks for page 1 with the given search; otherwise the next page is
// appended and the search argument is ignored. m_page moves on only when a further page has
// arrived: at 2, page 3 is asked for, and if that fails m_page stays 2 and the next try asks for 3
// again.
QCoro::Task<void> CustomerListNotifier::fetchCustomers(bool isRefresh, std::optional<QString> search)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<CustomerRepository> repository = m_repository;
    int page = m_page + 1;
    if (isRefresh) {
        ++m_generation;
        m_page = 1;
        page = 1;
        m_hasMore = true;
        m_search = std::move(search);
        // An interrupted loadMoreCustomers() does not clear the flag once the generation has moved
        // on, so it has to be cleared here.
        m_loadingMore = false;
        setState(CustomerListState{});
    }
    // Read after the increment above, so a refresh carries its own new number and a further page
    // that of the list it extends. A page asked for under 4 is dropped if a refresh has made it 5
    // by the time it arrives.
    const int generation = m_generation;
    auto task = repository->getCustomers(kPageSize, m_search, page);
    Result<RecordList<Customer>> rows = co_await std::move(task);
    // A newer refresh has started meanwhile: its answer is the one to show.
    if (!*alive || generation != m_generation)
        co_return;
    // When a further page fails, the rows already loaded stay beside the error. A failed refresh
    // has none to keep.
    if (!rows) {
        CustomerListState next;
        next.kind = CustomerListState::Kind::Error;
        next.error = rows.error();
        if (!isRefresh) {
            next.customers = state().customers;
            next.unreadable = state().unreadable;
        }
        setState(std::move(next));
        co_return;
    }
    CustomerListState next;
    next.kind = CustomerListState::Kind::Data;
    if (!isRefresh) {
        next.customers = state().customers;
        next.unreadable = state().unreadable;
        m_page = page;
    }
    // A customer left out unread still counts towards a full page.
    m_hasMore = rows->size() + rows->unreadable.size() == kPageSize;
    // After a refresh this appends to an empty list. If the total is an exact multiple of the page
    // size, the last full page still promises more; the empty page after it adds nothing and ends
    // the paging.
    next.customers.append(*rows);
    next.unreadable.append(rows->unreadable);
    setState(std::move(next));
}

QCoro::Task<void> CustomerListNotifier::loadMoreCustomers()
{
    if (!canLoadMore())
        co_return;
    // After a failed first page there is nothing to follow: page 1 is asked for again.
    if (state().hasError() && state().customers.isEmpty()) {
        // The current search is passed along, because a refresh replaces m_search with what it is
        // given and the filter would be lost.
        auto refresh = fetchCustomers(true, m_search);
        co_await std::move(refresh);
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    // Remembered before the wait: if a refresh starts meanwhile, the loading flag belongs to the
    // new list and is left alone below.
    const int generation = m_generation;
    setLoadingMore(true);
    auto task = fetchCustomers(false);
    co_await std::move(task);
    if (*alive && generation == m_generation)
        setLoadingMore(false);
}

namespace {

// A customer the back office stored without sending it back, found by the name and phone just
// sent; the newest of equal ones. None when the search finds no such customer.
QCoro::Task<std::optional<Customer>> findCreatedCustomer(std::shared_ptr<CustomerRepository> repository, QString name,
                                                         QString phone)
{
    // Searches by phone, or by name when the phone is blank, and looks at one page of results
    // only.
    auto task = repository->getCustomers(CustomerListNotifier::kPageSize, phone.trimmed().isEmpty() ? name : phone);
    const Result<QList<Customer>> rows = co_await std::move(task);
    std::optional<Customer> found;
    if (!rows)
        co_return found;
    // The search may bring near matches, so name and phone must both be equal, a missing phone
    // counting as empty text. Of two equal ones with ids 12 and 15, 15 is taken.
    for (const Customer& c : *rows)
        if (c.name() == name && c.phone().value_or(QString()) == phone && (!found || c.id() > found->id()))
            found = c;
    co_return found;
}

} // namespace

// Ends in one of three ways: an error, the stored customer, or success without a record when the
// server took it but the lookup did not find it.
QCoro::Task<Result<std::optional<Customer>>> CustomerListNotifier::addCustomer(Customer customer, KeyedWrite write)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<CustomerRepository> repository = m_repository;
    // Copied now, as the customer is moved into the request and the lookup needs both afterwards.
    const QString name = customer.name();
    const QString phone = customer.phone().value_or(QString());
    auto task = repository->createCustomer(std::move(customer), write);
    const Result<std::optional<Customer>> answer = co_await std::move(task);
    // A plain refusal ends here with the list untouched. With an unknown outcome the lookup below
    // decides.
    if (!answer && !write.outcomeUnknown())
        co_return answer;
    std::optional<Customer> created = answer ? *answer : std::nullopt;
    if (!created) {
        // Taken without the record, or perhaps taken with the answer lost: found, it is the one
        // made here, and a second press would make the same customer twice.
        auto lookup = findCreatedCustomer(repository, name, phone);
        created = co_await std::move(lookup);
    }
    // Unknown and not found: the original error goes back to the caller.
    if (!answer && !created)
        co_return answer;
    if (*alive && created) {
        CustomerListState next;
        next.kind = CustomerListState::Kind::Data;
        next.customers = state().isLoading() ? QList<Customer>() : state().customers;
        next.customers.append(*created);
        setState(std::move(next));
    } else if (*alive) {
        // Stored but not found: the shown list would miss it.
        fetchCustomers(true, m_search);
    }
    // A customer found after a lost answer is returned as a success, so the error does not reach
    // the caller.
    co_return created;
}

QCoro::Task<Result<std::optional<Customer>>> CustomerListNotifier::topUp(qint64 customerId, QString note, double amount,
                                                                         KeyedWrite write)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<CustomerRepository> repository = m_repository;
    auto task = repository->topUpDeposit(customerId, std::move(note), amount, write);
    Result<std::optional<Customer>> updated = co_await std::move(task);
    // This refresh is waited for, unlike the one in the next branch, so the list has been asked
    // for again before the caller learns of the error.
    if (!updated && write.outcomeUnknown() && *alive) {
        // It may have been credited: a retry must be judged on the balance as it now stands.
        auto refresh = fetchCustomers(true, m_search);
        co_await std::move(refresh);
    } else if (updated && !*updated && *alive) {
        // Taken, but the new balance did not come back: the shown one would be stale.
        fetchCustomers(true, m_search);
    } else if (updated && *alive) {
        CustomerListState next = state();
        if (next.kind == CustomerListState::Kind::Loading)
            next.customers.clear();
        next.kind = CustomerListState::Kind::Data;
        next.error.clear();
        // The row is replaced in place, which keeps the order. A customer on a page not loaded yet
        // matches no row, and the list stays as it was.
        for (Customer& c : next.customers)
            if (c.id() == customerId)
                c = **updated;
        setState(std::move(next));
    }
    co_return updated;
}

const NotifierProvider<CustomerListNotifier> customerListProvider("customerListProvider", [](Ref& ref) {
    auto notifier = std::make_shared<CustomerListNotifier>(ref.read(customerRepositoryProvider));
    // The fetch is started but not waited for: the provider returns its notifier at once, and the
    // rows come later as a state change.
    notifier->fetchCustomers();
    return notifier;
});

// The customers of one store: another store's user starts from a fresh list.
static const UserChoice customerListChoice(customerListProvider);

// ---- Histories

namespace {

// Takes the repository by value, so the coroutine keeps it alive until the answer, long after the
// provider's lambda has returned.
QCoro::Task<Result<QList<CustomerDeposit>>> crmDepositHistory(std::shared_ptr<CustomerRepository> repository,
                                                              qint64 customerId)
{
    auto task = repository->getDepositHistory(customerId);
    co_return co_await std::move(task);
}

QCoro::Task<Result<QList<MembershipPointLog>>> crmPointHistory(std::shared_ptr<MembershipRepository> repository,
                                                               qint64 customerId)
{
    auto task = repository->getPointHistory(customerId);
    co_return co_await std::move(task);
}

} // namespace

// Keyed by customer id, so each customer has a history of their own.
const Family<FutureProvider<QList<CustomerDeposit>>, qint64> customerDepositHistoryProvider =
    makeFamily<FutureProvider<QList<CustomerDeposit>>, qint64>(
        "customerDepositHistoryProvider",
        [](Ref& ref, qint64 id) { return crmDepositHistory(ref.read(customerRepositoryProvider), id); });

const Family<FutureProvider<QList<MembershipPointLog>>, qint64> membershipPointHistoryProvider =
    makeFamily<FutureProvider<QList<MembershipPointLog>>, qint64>(
        "membershipPointHistoryProvider",
        [](Ref& ref, qint64 id) { return crmPointHistory(ref.read(membershipRepositoryProvider), id); });

// ---- MembershipLevelListNotifier

MembershipLevelListNotifier::MembershipLevelListNotifier(std::shared_ptr<MembershipRepository> repository)
    : m_repository(std::move(repository))
{
}

MembershipLevelListNotifier::~MembershipLevelListNotifier()
{
    *m_alive = false;
}

// Goes to loading first, which drops the levels shown so far, then to data or error. Of two
// overlapping calls only the later one sets the result.
QCoro::Task<void> MembershipLevelListNotifier::fetchLevels()
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<MembershipRepository> repository = m_repository;
    const int generation = ++m_generation;
    setState(AsyncValue<QList<MembershipLevel>>::loading());
    auto task = repository->getMembershipLevels();
    const Result<QList<MembershipLevel>> levels = co_await std::move(task);
    if (!*alive || generation != m_generation)
        co_return;
    setState(levels ? AsyncValue<QList<MembershipLevel>>::data(*levels)
                    : AsyncValue<QList<MembershipLevel>>::error(levels.error()));
}

// Fetches again after success and also after an unknown outcome, since the level may have been
// stored; a plain refusal leaves the list alone. The fetch is not waited for, so the caller has
// its answer before the new list is in.
QCoro::Task<Result<MembershipLevel>> MembershipLevelListNotifier::addLevel(MembershipLevel level, KeyedWrite write)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<MembershipRepository> repository = m_repository;
    auto task = repository->createLevel(std::move(level), write);
    Result<MembershipLevel> created = co_await std::move(task);
    if ((created || write.outcomeUnknown()) && *alive)
        fetchLevels();
    co_return created;
}

// Follows the same rule as addLevel(): the whole list is read again rather than one row patched.
QCoro::Task<Result<MembershipLevel>> MembershipLevelListNotifier::updateLevel(qint64 id, MembershipLevel level, KeyedWrite write)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<MembershipRepository> repository = m_repository;
    auto task = repository->updateLevel(id, std::move(level), write);
    Result<MembershipLevel> updated = co_await std::move(task);
    if ((updated || write.outcomeUnknown()) && *alive)
        fetchLevels();
    co_return updated;
}

// A lost answer also leads to a new fetch here, as the level may already be gone on the server.
QCoro::Task<VoidResult> MembershipLevelListNotifier::deleteLevel(qint64 id, KeyedWrite write)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<MembershipRepository> repository = m_repository;
    auto task = repository->deleteLevel(id, write);
    VoidResult deleted = co_await std::move(task);
    if ((deleted || write.outcomeUnknown()) && *alive)
        fetchLevels();
    co_return deleted;
}

const NotifierProvider<MembershipLevelListNotifier> membershipLevelListProvider("membershipLevelListProvider",
                                                                                [](Ref& ref) {
    auto notifier = std::make_shared<MembershipLevelListNotifier>(ref.read(membershipRepositoryProvider));
    notifier->fetchLevels();
    return notifier;
});

// As with the customers, this object works by being constructed, and it must stay below the
// provider it refers to.
static const UserChoice membershipLevelListChoice(membershipLevelListProvider);
