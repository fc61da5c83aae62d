#include "features/product/presentation/product_list_screen.h"

ProductListScreen::ProductListScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("POS"), parent), m_container(container)
{
    setObjectName(QStringLiteral("ProductListScreen"));
}
