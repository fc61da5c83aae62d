#pragma once

#include "core/widgets/placeholder_screen.h"

class ProviderContainer;

// Placeholder until membership levels land; its owner replaces this class in place.
class MembershipLevelScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit MembershipLevelScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    ProviderContainer& m_container;
};
