#include "features/cart/presentation/cart_screen.h"

CartScreen::CartScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Keranjang"), parent), m_container(container)
{
    setObjectName(QStringLiteral("CartScreen"));
}
