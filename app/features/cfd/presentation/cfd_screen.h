#pragma once

#include "core/widgets/placeholder_screen.h"

class ProviderContainer;

class CfdScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit CfdScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    ProviderContainer& m_container;
};
