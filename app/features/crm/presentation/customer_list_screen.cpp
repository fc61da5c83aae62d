#include "features/crm/presentation/customer_list_screen.h"

CustomerListScreen::CustomerListScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("CRM & Pelanggan"), parent), m_container(container)
{
    setObjectName(QStringLiteral("CustomerListScreen"));
}
