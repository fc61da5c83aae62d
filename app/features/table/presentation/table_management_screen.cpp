#include "features/table/presentation/table_management_screen.h"

TableManagementScreen::TableManagementScreen(ProviderContainer& container, qint64 branchId, const QString& branchName,
                                             QWidget* parent)
    : PlaceholderScreen(branchName, parent), m_container(container), m_branchId(branchId), m_branchName(branchName)
{
    setObjectName(QStringLiteral("TableManagementScreen"));
}
