#pragma once

#include "core/widgets/placeholder_screen.h"

class ProviderContainer;

// Placeholder until this feature lands; its owner replaces this class in place.
class AdvanceRequestScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit AdvanceRequestScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    ProviderContainer& m_container;
};
