#include "features/cart/presentation/cart_view_state.h"

#include <QWidget>

#include "features/cart/models/cart_item.h"
#include "features/crm/models/customer.h"

// The actions that end a sale. Until checkout lands they do nothing.

CartViewState::CartViewState(ProviderContainer& container, QWidget* panel)
    : QObject(panel), m_container(container), m_panel(panel)
{
}

CartViewState::~CartViewState()
{
    *m_alive = false;
}

QCoro::Task<void> CartViewState::checkout()
{
    co_return;
}

QCoro::Task<std::optional<double>> CartViewState::showCashInputDialog(double)
{
    co_return std::nullopt;
}

QCoro::Task<void> CartViewState::loadPaymentMethods()
{
    co_return;
}

QCoro::Task<void> CartViewState::showOrderSuccessDialog(QList<CartItem>, std::optional<double>,
                                                        std::optional<Customer>, QString,
                                                        QList<order::OrderPayment>, double, double)
{
    co_return;
}

QCoro::Task<void> CartViewState::showKioskOrderSearch()
{
    co_return;
}
