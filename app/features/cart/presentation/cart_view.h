#pragma once

#include <QWidget>
#include <functional>

class CartViewState;
class ProviderContainer;

// The cart and payment panel of the till: beside the product grid on wide windows and alone on
// the cashier's Cart tab.
class CartView : public QWidget {
    Q_OBJECT
public:
    // `onCheckoutSuccess` runs after a successful sale; without it the panel leaves its route.
    explicit CartView(ProviderContainer& container, std::function<void()> onCheckoutSuccess = {},
                      QWidget* parent = nullptr);

    CartViewState* state() const { return m_state; }

private:
    ProviderContainer& m_container;
    CartViewState* m_state = nullptr;
};
