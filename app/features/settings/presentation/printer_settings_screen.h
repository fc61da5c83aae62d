#pragma once

#include "core/widgets/placeholder_screen.h"

class ProviderContainer;

// Placeholder until the receipt printer settings land; their owner replaces this class in place.
class PrinterSettingsScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit PrinterSettingsScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    ProviderContainer& m_container;
};
