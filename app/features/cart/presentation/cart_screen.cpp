/*
 * Fills a widget titled "Keranjang" with a single CartView, without margins, and hands that view
 * an empty checkout callback.
 */
#include "features/cart/presentation/cart_screen.h"

#include <QVBoxLayout>

#include "features/cart/presentation/cart_view.h"

CartScreen::CartScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("CartScreen"));
    setWindowTitle(QStringLiteral("Keranjang"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new CartView(m_container, {}, this);
    layout->addWidget(m_view);
}
