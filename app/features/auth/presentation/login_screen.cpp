#include "features/auth/presentation/login_screen.h"

LoginScreen::LoginScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Login"), parent), m_container(container)
{
    setObjectName(QStringLiteral("LoginScreen"));
}
