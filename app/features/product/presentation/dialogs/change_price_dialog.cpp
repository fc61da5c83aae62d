#include "features/product/presentation/dialogs/change_price_dialog.h"

#include "features/product/presentation/catalogue_texts.h"

ChangePriceDialog::ChangePriceDialog(ProviderContainer& container, QList<product::Product> products, QWidget* parent)
    : ToolPlaceholderDialog(catText("catChangePrice"), parent), m_products(std::move(products))
{
    Q_UNUSED(container);
    setObjectName(QStringLiteral("ChangePriceDialog"));
}
