#include "features/reports/presentation/reports_screen.h"

namespace reports {

ReportsScreen::ReportsScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Laporan"), parent), m_container(container)
{
    setObjectName(QStringLiteral("ReportsScreen"));
}

} // namespace reports
