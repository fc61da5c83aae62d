#include "features/kitchen/presentation/kitchen_screen.h"

KitchenScreen::KitchenScreen(ProviderContainer& container, const Branch& branch, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Dapur"), parent), m_container(container), m_branch(branch)
{
    setObjectName(QStringLiteral("KitchenScreen"));
}
