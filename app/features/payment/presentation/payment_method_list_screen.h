#pragma once

#include "core/widgets/placeholder_screen.h"

class ProviderContainer;

// Placeholder until this feature lands; its owner replaces this class in place.
class PaymentMethodListScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit PaymentMethodListScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    ProviderContainer& m_container;
};
