#include "features/promotion/presentation/promotion_list_screen.h"

PromotionListScreen::PromotionListScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Promosi"), parent), m_container(container)
{
    setObjectName(QStringLiteral("PromotionListScreen"));
}
