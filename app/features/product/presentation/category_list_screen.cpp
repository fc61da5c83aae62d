#include "features/product/presentation/category_list_screen.h"

CategoryListScreen::CategoryListScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Kelola Kategori"), parent), m_container(container)
{
    setObjectName(QStringLiteral("CategoryListScreen"));
}
