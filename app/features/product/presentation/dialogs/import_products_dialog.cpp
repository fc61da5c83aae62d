#include "features/product/presentation/dialogs/import_products_dialog.h"

#include "features/product/presentation/catalogue_texts.h"

ImportProductsDialog::ImportProductsDialog(ProviderContainer& container, QWidget* parent)
    : ToolPlaceholderDialog(catText("catImportTitle"), parent)
{
    Q_UNUSED(container);
    setObjectName(QStringLiteral("ImportProductsDialog"));
}
