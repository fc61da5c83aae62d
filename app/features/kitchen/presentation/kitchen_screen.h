#pragma once

#include "core/widgets/placeholder_screen.h"
#include "features/branch/data/branch.h"

class ProviderContainer;

// Placeholder until this feature lands; its owner replaces this class in place.
class KitchenScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    KitchenScreen(ProviderContainer& container, const Branch& branch, QWidget* parent = nullptr);

private:
    ProviderContainer& m_container;
    Branch m_branch;
};
