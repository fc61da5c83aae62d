#include "features/crm/presentation/membership_level_screen.h"

MembershipLevelScreen::MembershipLevelScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Membership"), parent), m_container(container)
{
    setObjectName(QStringLiteral("MembershipLevelScreen"));
}
