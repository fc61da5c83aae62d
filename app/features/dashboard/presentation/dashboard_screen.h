#pragma once

#include "core/widgets/placeholder_screen.h"

class ProviderContainer;

class DashboardScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit DashboardScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    ProviderContainer& m_container;
};
