/*
 * Creates the administrator's repository and the providers that fetch statistics, store pages,
 * blog posts, tax figures and expenses through it. The fetching providers share one pattern:
 * register for removal on a session change, read the repository, then await one call whose result
 * becomes the value. Store pages get a provider per key on demand, while blog posts live in a
 * notifier with its own paging state. The annual report also watches the chosen year and so is
 * fetched again when it changes.
 */
#include "features/admin/providers/admin_providers.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

#include "core/session/user_choices.h"
#include "core/utils/clock.h"

#include "core/network/network_providers.h"
#include "features/admin/data/admin_repository.h"
#include "features/auth/providers/auth_providers.h"

namespace {

// No signed-in user gives an empty value, which compares unequal to any id; signing out therefore
// counts as a change of user.
std::optional<qint64> adminSessionUserId(ProviderContainer& container)
{
    const std::optional<User>& user = container.read(currentUserProvider);
    if (!user)
        return std::nullopt;
    return user->id();
}

} // namespace

// The listeners keep plain pointers, so the container and the provider passed as self must outlive
// them.
void dropOnSessionChange(Ref& ref, const ProviderBase& self)
{
    ProviderContainer* container = &ref.container();
    const ProviderBase* key = &self;
    // The user for whom the value is being built. Comparing ids keeps the value when the same
    // user's record is merely updated.
    const std::optional<qint64> owner = adminSessionUserId(*container);
    // Only the loss of the token drops the value; a renewed token leaves it in place.
    ref.listen(authTokenProvider, [container, key] {
        if (!container->read(authTokenProvider))
            container->invalidate(*key);
    });
    ref.listen(currentUserProvider, [container, key, owner] {
        if (adminSessionUserId(*container) != owner)
            container->invalidate(*key);
    });
}

const Provider<std::shared_ptr<AdminRepository>> adminRepositoryProvider(
    QStringLiteral("adminRepositoryProvider"), [](Ref& ref) {
        ProviderContainer* container = &ref.container();
        // The token is read each time the check is called, not once at creation, so a later log-in
        // or log-out is noticed. A missing and an empty token both give false.
        return std::make_shared<AdminRepository>(ref.read(dioProvider), [container] {
            const std::optional<QString>& token = container->read(authTokenProvider);
            return token && !token->isEmpty();
        });
    });

const FutureProvider<StoreResponse>& AdminStoresFamily::operator()(const AdminStoresKey& key) const
{
    auto it = m_members.find(key);
    if (it == m_members.end()) {
        const AdminStoresFamily* family = this;
        auto member = std::make_unique<FutureProvider<StoreResponse>>(
            m_name, [family, key](Ref& ref) -> QCoro::Task<Result<StoreResponse>> {
                // The member cannot capture itself while it is being made, so it finds itself in
                // the map by its key.
                dropOnSessionChange(ref, (*family)(key));
                std::shared_ptr<AdminRepository> repository = ref.read(adminRepositoryProvider);
                auto task = repository->getStores(key.page, 20, key.search);
                co_return co_await std::move(task);
            });
        // The map owns the member through a unique_ptr, so its address stays the same as more
        // pages are added; callers and session listeners hold on to that address.
        it = m_members.emplace(key, std::move(member)).first;
    }
    return *it->second;
}

void AdminStoresFamily::invalidateAll(ProviderContainer& container) const
{
    // Members stay in the map and only their values are invalidated, so references handed out
    // earlier remain usable.
    for (const auto& [key, member] : m_members)
        container.invalidate(*member);
}

const AdminStoresFamily adminStoresProvider(QStringLiteral("adminStoresProvider"));

const FutureProvider<AdminStats> adminStatsProvider(
    QStringLiteral("adminStatsProvider"), [](Ref& ref) -> QCoro::Task<Result<AdminStats>> {
        dropOnSessionChange(ref, adminStatsProvider);
        std::shared_ptr<AdminRepository> repository = ref.read(adminRepositoryProvider);
        auto task = repository->getStats();
        co_return co_await std::move(task);
    });

BlogPostsNotifier::BlogPostsNotifier(std::shared_ptr<AdminRepository> repository)
    : StateNotifier(AsyncValue<BlogResponse>::loading()), m_repository(std::move(repository))
{
    refresh();
}

QCoro::Task<> BlogPostsNotifier::refresh(std::optional<QString> search)
{
    QPointer<BlogPostsNotifier> self(this);
    m_page = 1;
    // No argument keeps the current search, while an empty text replaces it.
    if (search)
        m_search = *search;
    // If refresh 1 is still waiting when refresh 2 starts, the counter is 2 and the answer to 1 is
    // dropped, even if it arrives last.
    const int generation = ++m_generation;
    setState(AsyncValue<BlogResponse>::loading());
    std::shared_ptr<AdminRepository> repository = m_repository;
    auto task = repository->getBlogPosts(1, m_search);
    const Result<BlogResponse> answer = co_await std::move(task);
    if (!self || generation != m_generation)
        co_return;
    setState(answer ? AsyncValue<BlogResponse>::data(*answer) : AsyncValue<BlogResponse>::error(answer.error()));
}

QCoro::Task<bool> BlogPostsNotifier::loadMore()
{
    // Needs a loaded list to append to, and lets one page request run at a time.
    if (!state().hasValue() || m_loadingMore)
        co_return false;
    const BlogResponse current = state().value();
    // With 45 of 45 posts held, no request is made.
    if (current.data.size() >= current.total)
        co_return false;
    QPointer<BlogPostsNotifier> self(this);
    // Remembered but not raised: loading a page does not cancel a refresh, but a refresh cancels
    // the page.
    const int generation = m_generation;
    m_loadingMore = true;
    std::shared_ptr<AdminRepository> repository = m_repository;
    auto task = repository->getBlogPosts(m_page + 1, m_search);
    const Result<BlogResponse> answer = co_await std::move(task);
    if (!self)
        co_return false;
    // Cleared before the generation test; otherwise a page overtaken by a refresh would block
    // later ones for good.
    m_loadingMore = false;
    if (!answer || generation != m_generation)
        co_return false;
    // Advanced only on success, so after a failed page 2 the next call asks for page 2 again.
    ++m_page;
    // Starts from the newer answer to take over its total, then puts the posts already held in
    // front.
    BlogResponse merged = *answer;
    merged.data = current.data + answer->data;
    setState(AsyncValue<BlogResponse>::data(std::move(merged)));
    co_return true;
}

const NotifierProvider<BlogPostsNotifier> blogPostsProvider(
    QStringLiteral("blogPostsProvider"), [](Ref& ref) {
        dropOnSessionChange(ref, blogPostsProvider);
        return std::make_shared<BlogPostsNotifier>(ref.read(adminRepositoryProvider));
    });

const StateProvider<QString> selectedYearProvider(
    QStringLiteral("selectedYearProvider"), [](Ref&) { return QString::number(appClock().now().date().year()); });
static const UserChoice selectedYearChoice(selectedYearProvider);

const FutureProvider<RecordList<MonthlyTaxReport>> monthlyReportsProvider(
    QStringLiteral("monthlyReportsProvider"), [](Ref& ref) -> QCoro::Task<Result<RecordList<MonthlyTaxReport>>> {
        dropOnSessionChange(ref, monthlyReportsProvider);
        std::shared_ptr<AdminRepository> repository = ref.read(adminRepositoryProvider);
        auto task = repository->getMonthlyTaxReports();
        co_return co_await std::move(task);
    });

const FutureProvider<AnnualTaxReport> annualReportProvider(
    QStringLiteral("annualReportProvider"), [](Ref& ref) -> QCoro::Task<Result<AnnualTaxReport>> {
        dropOnSessionChange(ref, annualReportProvider);
        const QString year = ref.watch(selectedYearProvider);
        std::shared_ptr<AdminRepository> repository = ref.read(adminRepositoryProvider);
        auto task = repository->getAnnualTaxReport(year);
        co_return co_await std::move(task);
    });

const FutureProvider<TaxPreview> taxPreviewProvider(
    QStringLiteral("taxPreviewProvider"), [](Ref& ref) -> QCoro::Task<Result<TaxPreview>> {
        dropOnSessionChange(ref, taxPreviewProvider);
        std::shared_ptr<AdminRepository> repository = ref.read(adminRepositoryProvider);
        auto task = repository->getTaxPreview();
        co_return co_await std::move(task);
    });

const FutureProvider<RecordList<CompanyExpense>> expensesProvider(
    QStringLiteral("expensesProvider"), [](Ref& ref) -> QCoro::Task<Result<RecordList<CompanyExpense>>> {
        dropOnSessionChange(ref, expensesProvider);
        std::shared_ptr<AdminRepository> repository = ref.read(adminRepositoryProvider);
        auto task = repository->getExpenses();
        co_return co_await std::move(task);
    });

// The first non-empty source wins: the override, then the profile folder, then the platform's
// location. The path is only composed here; the folder is not created.
const Provider<QString> downloadsFolderProvider(QStringLiteral("downloadsFolderProvider"), [](Ref&) {
    const QString overridden = qEnvironmentVariable("QUORVEL_DOWNLOADS_DIR");
    if (!overridden.isEmpty())
        return overridden;
    // The user's profile folder on Windows; elsewhere the platform's downloads location.
    const QString profile = qEnvironmentVariable("USERPROFILE");
    if (!profile.isEmpty())
        return QDir(profile).filePath(QStringLiteral("Downloads"));
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // If the platform names no location, "Downloads" under the home folder is used.
    return downloads.isEmpty() ? QDir::home().filePath(QStringLiteral("Downloads")) : downloads;
});
