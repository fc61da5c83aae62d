#pragma once

// The catalogue's app-wide filter values and the lists computed from them. The administration
// screen and the selling screen bind the same cells, so a filter set on one is in force on the
// other. None is released when its screens close; they keep their values for the program's run.

#include <QList>
#include <QString>

#include <optional>

#include "core/providers/provider_container.h"
#include "features/branch/data/branch.h"
#include "features/product/models/category.h"
#include "features/product/models/product.h"
#include "features/product/models/product_rows.h"

struct ProductFilter;

extern const StateProvider<QString> productSearchProvider;
extern const StateProvider<std::optional<Branch>> productBranchFilterProvider;
extern const StateProvider<std::optional<double>> productMinPriceProvider;
extern const StateProvider<std::optional<double>> productMaxPriceProvider;
// The selling screen's category chips; the catalogue screens neither read nor reset it.
extern const StateProvider<std::optional<qint64>> selectedCategoryIdProvider;

// The local catalogue under the four filters above (an error gives an empty list).
extern const FutureProvider<product::ProductRows> productListProvider;
// The categories of the filter branch, server first (an error gives an empty list).
extern const FutureProvider<QList<product::Category>> categoryListProvider;
// The store's branches (an error gives an empty list); read once and kept.
extern const FutureProvider<QList<Branch>> branchListProvider;

// The filter values as the catalogue query takes them.
ProductFilter currentProductFilter(ProviderContainer& container);

// What the reset of the filter bar does to the cells: search empty, no branch and no price
// bounds. The selected category stays.
void resetProductFilters(ProviderContainer& container);

// A price bound as typed, by the shared amount reading ("10.000" and "10,000" are ten thousand);
// any other text ("5rb", letters, a negative or too large amount, nothing) is no bound.
std::optional<double> parsePriceBound(const QString& text);
