#pragma once

#include "core/widgets/placeholder_screen.h"

class ProviderContainer;

// Placeholder until price changes land; their owner replaces this class in place.
class PriceChangeHistoryScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit PriceChangeHistoryScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    ProviderContainer& m_container;
};
