/*
 * Holds the product screen choice, starting at management, and spells a mode as text; a value
 * other than pos reads as management.
 */
#include "features/product/providers/product_view_mode_provider.h"

QString toString(ProductViewMode mode)
{
    return mode == ProductViewMode::pos ? QStringLiteral("ProductViewMode.pos")
                                        : QStringLiteral("ProductViewMode.management");
}

const StateProvider<ProductViewMode> productViewModeProvider(QStringLiteral("productViewModeProvider"),
                                                             ProductViewMode::management);
