#include "features/cart/presentation/cart_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "features/cart/presentation/cart_view_state.h"

// Until the panel lands it only names itself.
CartView::CartView(ProviderContainer& container, std::function<void()> onCheckoutSuccess, QWidget* parent)
    : QWidget(parent), m_container(container), m_state(new CartViewState(container, this))
{
    setObjectName(QStringLiteral("CartView"));
    m_state->onCheckoutSuccess = std::move(onCheckoutSuccess);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Keranjang"), this));
}
