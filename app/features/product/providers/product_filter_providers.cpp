/*
 * Keeps the product filters in shared cells and computes the product, category and branch lists.
 * The product list watches search, branch and both price bounds, the category list watches the
 * branch alone, and the branch list watches no cell. Each list awaits its repository and turns a
 * failure into an empty list. The cells and the lists are all registered as user choices as well.
 */
#include "features/product/providers/product_filter_providers.h"

#include "core/session/user_choices.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "features/branch/data/branch_repository.h"
#include "features/product/data/category_repository.h"
#include "features/product/data/product_repository.h"

// The four filter cells start with the values that resetProductFilters writes back, so a new
// filter needs its empty value in both places.
const StateProvider<QString> productSearchProvider(QStringLiteral("productSearchProvider"), QString());
const StateProvider<std::optional<Branch>> productBranchFilterProvider(QStringLiteral("productBranchFilterProvider"),
                                                                       std::optional<Branch>());
const StateProvider<std::optional<double>> productMinPriceProvider(QStringLiteral("productMinPriceProvider"),
                                                                   std::optional<double>());
const StateProvider<std::optional<double>> productMaxPriceProvider(QStringLiteral("productMaxPriceProvider"),
                                                                   std::optional<double>());
const StateProvider<std::optional<qint64>> selectedCategoryIdProvider(QStringLiteral("selectedCategoryIdProvider"),
                                                                      std::optional<qint64>());

// The list's filters are the user's, and the branch and category belong to one store.
static const UserChoice productSearchChoice(productSearchProvider);
// Static objects in one source file are built from top to bottom, so each choice has to stand
// below the provider it is given.
static const UserChoice productBranchFilterChoice(productBranchFilterProvider);
static const UserChoice productMinPriceChoice(productMinPriceProvider);
static const UserChoice productMaxPriceChoice(productMaxPriceProvider);
static const UserChoice selectedCategoryIdChoice(selectedCategoryIdProvider);

namespace {

// The parameters are taken by value because the coroutine outlives the call that starts it: its
// frame then owns the filter and keeps the repository alive across the wait.
QCoro::Task<Result<product::ProductRows>> loadProductList(std::shared_ptr<ProductRepository> repository,
                                                         ProductFilter filter)
{
    auto task = repository->getProducts(filter);
    auto products = co_await std::move(task);
    // A failure becomes an ordinary value without rows, so whoever reads the list cannot tell it
    // from a search that found nothing.
    co_return products ? std::move(*products) : product::ProductRows();
}

// No branchId means that no branch is chosen in the filter.
QCoro::Task<Result<QList<product::Category>>> loadCategoryList(std::shared_ptr<CategoryRepository> repository,
                                                              std::optional<qint64> branchId)
{
    auto task = repository->getCategories(branchId);
    auto categories = co_await std::move(task);
    co_return categories ? std::move(*categories) : QList<product::Category>();
}

QCoro::Task<Result<QList<Branch>>> loadBranchList(std::shared_ptr<BranchRepository> repository)
{
    auto task = repository->getBranches();
    auto branches = co_await std::move(task);
    co_return branches ? std::move(*branches) : QList<Branch>();
}

// The one place where cell values become a filter. The list provider and currentProductFilter both
// use it, so they cannot drift apart. Only the branch's id is carried over, and the selected
// category is no part of it.
ProductFilter productFilterOf(const QString& search, const std::optional<Branch>& branch, std::optional<double> minPrice,
                       std::optional<double> maxPrice)
{
    ProductFilter filter;
    filter.search = search;
    if (branch)
        filter.branchId = branch->id();
    filter.minPrice = minPrice;
    filter.maxPrice = maxPrice;
    return filter;
}

} // namespace

const FutureProvider<product::ProductRows> productListProvider(
    QStringLiteral("productListProvider"), [](Ref& ref) {
        // The four values are taken before the coroutine starts, so one load works with one
        // consistent set even if a cell changes while it waits.
        const QString search = ref.watch(productSearchProvider);
        const std::optional<Branch> branch = ref.watch(productBranchFilterProvider);
        const std::optional<double> minPrice = ref.watch(productMinPriceProvider);
        const std::optional<double> maxPrice = ref.watch(productMaxPriceProvider);
        return loadProductList(ref.read(productRepositoryProvider), productFilterOf(search, branch, minPrice, maxPrice));
    });

const FutureProvider<QList<product::Category>> categoryListProvider(
    QStringLiteral("categoryListProvider"), [](Ref& ref) {
        // Only the branch matters here; typing in the search field does not load the categories
        // again.
        const std::optional<Branch> branch = ref.watch(productBranchFilterProvider);
        return loadCategoryList(ref.read(categoryRepositoryProvider),
                                branch ? std::optional<qint64>(branch->id()) : std::nullopt);
    });

const FutureProvider<QList<Branch>> branchListProvider(QStringLiteral("branchListProvider"), [](Ref& ref) {
    return loadBranchList(ref.read(branchRepositoryProvider));
});

// Lists read for one store: the next store's user reads them afresh.
static const UserChoice productListChoice(productListProvider);
static const UserChoice categoryListChoice(categoryListProvider);
static const UserChoice branchListChoice(branchListProvider);

// Reads the cells once, without watching them: the result is a snapshot that later changes do not
// reach.
ProductFilter currentProductFilter(ProviderContainer& container)
{
    return productFilterOf(container.read(productSearchProvider), container.read(productBranchFilterProvider),
                    container.read(productMinPriceProvider), container.read(productMaxPriceProvider));
}

void resetProductFilters(ProviderContainer& container)
{
    // These are four separate writes, so code that reacts to the first can still read the old
    // branch and price bounds.
    setState(container, productSearchProvider, QString());
    setState(container, productBranchFilterProvider, std::optional<Branch>());
    setState(container, productMinPriceProvider, std::optional<double>());
    setState(container, productMaxPriceProvider, std::optional<double>());
}

std::optional<double> parsePriceBound(const QString& text)
{
    // Only a whole amount bounds the list: "5rb" is not one, and keeping its digits would
    // silently bound the list at Rp 5.
    return AmountInputFormatter::read(text);
}
