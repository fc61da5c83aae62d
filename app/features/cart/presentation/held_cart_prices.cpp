/*
 * Rebuilds the lines of a held cart from the products and units the repository returns now, and
 * lists the price differences. Products are read one by one and units in a single call; then the
 * lines are rebuilt in their held order, each giving exactly one line in the result.
 */
#include "features/cart/presentation/held_cart_prices.h"

#include <QHash>

#include <cmath>

#include "core/utils/currency_formatter.h"
#include "features/product/data/product_repository.h"

QCoro::Task<HeldCartAtTodaysPrices> heldCartAtTodaysPrices(ProviderContainer& container, QList<CartItem> held)
{
    std::shared_ptr<ProductRepository> products = container.read(productRepositoryProvider);
    QList<qint64> ids;
    // Several lines may share a product; each id is read once.
    for (const CartItem& line : held)
        if (!ids.contains(line.product().id()))
            ids.append(line.product().id());
    QHash<qint64, product::Product> today;
    for (const qint64 id : std::as_const(ids)) {
        // The one product of this id: the first after the id before it.
        QCoro::Task<Result<ProductPage>> reading = products->getProductsPage(ProductFilter{}, id - 1, 1);
        // If product 7 is gone, the page after 6 may start with 8, hence the id check. A failed
        // read also leaves the id out, and its lines stay as held.
        const Result<ProductPage> page = co_await std::move(reading);
        if (page && !page->products.isEmpty() && page->products.first().id() == id)
            today.insert(id, page->products.first());
    }
    QCoro::Task<Result<QHash<qint64, QList<ProductUnit>>>> readingUnits = products->getProductUnitsFor(ids);
    const Result<QHash<qint64, QList<ProductUnit>>> units = co_await std::move(readingUnits);

    HeldCartAtTodaysPrices out;
    for (const CartItem& line : held) {
        // A product gone from the catalogue stays as it was held.
        if (!today.contains(line.product().id())) {
            out.lines.append(line);
            continue;
        }
        // The held unit remains when the units could not be read or its id is no longer among
        // them.
        std::optional<ProductUnit> unit = line.selectedUnit();
        if (unit && units) {
            for (const ProductUnit& u : units->value(line.product().id()))
                if (u.id() == unit->id())
                    unit = u;
        }
        // A typed price is the cashier's; a tier price follows the tiers again as the cart re-prices.
        const std::optional<double> typed = line.hasTypedPrice() ? line.overridePrice() : std::nullopt;
        const CartItem now(today.value(line.product().id()), line.quantity(), line.serialNumber(), line.batchNumber(),
                           unit, typed, line.note());
        // Compares without the tier price, so a quantity discount is not reported as a price
        // change.
        const CartItem heldAtList = line.isTierPrice() ? line.withoutOverridePrice() : line;
        // The tolerance absorbs floating-point noise.
        if (std::abs(now.unitPrice() - heldAtList.unitPrice()) > 0.005) {
            out.changed << QStringLiteral("%1 %2 → %3")
                               .arg(now.product().name(), CurrencyFormatter::format(heldAtList.unitPrice()),
                                    CurrencyFormatter::format(now.unitPrice()));
        }
        out.lines.append(now);
    }
    co_return out;
}
