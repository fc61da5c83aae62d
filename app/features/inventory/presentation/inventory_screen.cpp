#include "features/inventory/presentation/inventory_screen.h"

InventoryScreen::InventoryScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Inventaris"), parent), m_container(container)
{
    setObjectName(QStringLiteral("InventoryScreen"));
}
