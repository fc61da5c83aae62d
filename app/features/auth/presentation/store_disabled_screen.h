#pragma once

#include "core/widgets/placeholder_screen.h"

class ProviderContainer;

class StoreDisabledScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit StoreDisabledScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    ProviderContainer& m_container;
};
