#include "features/accounting/presentation/accounting_screen.h"

AccountingScreen::AccountingScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Akuntansi"), parent), m_container(container)
{
    setObjectName(QStringLiteral("AccountingScreen"));
}
