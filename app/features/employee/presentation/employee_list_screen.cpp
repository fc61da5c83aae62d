#include "features/employee/presentation/employee_list_screen.h"

EmployeeListScreen::EmployeeListScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Kelola Karyawan"), parent), m_container(container)
{
    setObjectName(QStringLiteral("EmployeeListScreen"));
}
