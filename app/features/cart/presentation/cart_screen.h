#pragma once

#include <QWidget>

class CartView;
class ProviderContainer;

// The cashier's Cart tab on narrow windows: the cart panel alone, without a checkout callback.
class CartScreen : public QWidget {
    Q_OBJECT
public:
    explicit CartScreen(ProviderContainer& container, QWidget* parent = nullptr);

    CartView* cartView() const { return m_view; }

private:
    ProviderContainer& m_container;
    CartView* m_view = nullptr;
};
