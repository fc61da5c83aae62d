#pragma once

#include "core/widgets/placeholder_screen.h"

class ProviderContainer;

namespace reports {

// Placeholder until this feature lands; its owner replaces this class in place.
class ReportsScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit ReportsScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    ProviderContainer& m_container;
};

} // namespace reports
