#pragma once

#include "core/widgets/placeholder_screen.h"

class ProviderContainer;

class ForceSyncScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit ForceSyncScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    ProviderContainer& m_container;
};
