#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <set>

#include "core/providers/provider_container.h"
#include "core/utils/record_list.h"
#include "features/admin/models/admin_models.h"

class AdminRepository;

// Every cached value of the platform administrator belongs to the signed-in session: it is
// dropped on log-out and when another user signs in.

extern const Provider<std::shared_ptr<AdminRepository>> adminRepositoryProvider;

// One page of one store search.
struct AdminStoresKey {
    int page = 1;
    QString search;
    bool operator==(const AdminStoresKey&) const = default;
    bool operator<(const AdminStoresKey& other) const
    {
        return page != other.page ? page < other.page : search < other.search;
    }
};

// The store pages, one member per (page, search), each kept until invalidated. Invalidating the
// family invalidates every member that was created.
class AdminStoresFamily {
public:
    explicit AdminStoresFamily(QString name) : m_name(std::move(name)) {}
    const FutureProvider<StoreResponse>& operator()(const AdminStoresKey& key) const;
    void invalidateAll(ProviderContainer& container) const;

private:
    QString m_name;
    mutable std::map<AdminStoresKey, std::unique_ptr<FutureProvider<StoreResponse>>> m_members;
};

extern const AdminStoresFamily adminStoresProvider;
extern const FutureProvider<AdminStats> adminStatsProvider;

// The blog studio's list: the first page on creation, further pages appended, a search kept.
class BlogPostsNotifier : public StateNotifier<AsyncValue<BlogResponse>> {
    Q_OBJECT
public:
    explicit BlogPostsNotifier(std::shared_ptr<AdminRepository> repository);

    int page() const { return m_page; }
    const QString& search() const { return m_search; }

    // Page 1 again; a given search text becomes the current one. Never fails.
    QCoro::Task<> refresh(std::optional<QString> search = std::nullopt);
    // The next page appended; true when one was. Never fails.
    QCoro::Task<bool> loadMore();

private:
    std::shared_ptr<AdminRepository> m_repository;
    int m_page = 1;
    QString m_search;
    // Only the newest refresh sets the list; a next page asked for before it is dropped.
    int m_generation = 0;
    bool m_loadingMore = false;
};

extern const NotifierProvider<BlogPostsNotifier> blogPostsProvider;

// Drops a provider's value when the session ends or another user signs in.
void dropOnSessionChange(Ref& ref, const ProviderBase& self);

// The platform company's tax figures and expenses, kept until refreshed.
// The chosen tax year; the current local year at first read.
extern const StateProvider<QString> selectedYearProvider;
extern const FutureProvider<RecordList<MonthlyTaxReport>> monthlyReportsProvider;
// Fetched anew whenever the chosen year changes.
extern const FutureProvider<AnnualTaxReport> annualReportProvider;
extern const FutureProvider<TaxPreview> taxPreviewProvider;
extern const FutureProvider<RecordList<CompanyExpense>> expensesProvider;

// Where exported files go: the user's Downloads folder. Tests and the demo point it elsewhere.
extern const Provider<QString> downloadsFolderProvider;
