#pragma once

#include "core/widgets/placeholder_screen.h"

class ProviderContainer;

// The production page (materials, production orders, recipes).
class ProductionScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit ProductionScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    ProviderContainer& m_container;
};
