#include "features/product/presentation/screens/price_change_history_screen.h"

#include "features/product/presentation/catalogue_texts.h"

PriceChangeHistoryScreen::PriceChangeHistoryScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(catText("catPriceHistory"), parent), m_container(container)
{
    setObjectName(QStringLiteral("PriceChangeHistoryScreen"));
    setWindowTitle(catText("catPriceHistory"));
}
