#pragma once

#include "core/widgets/placeholder_screen.h"

class ProviderContainer;

class LoginScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit LoginScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    ProviderContainer& m_container;
};
