#include "features/product/presentation/dialogs/barcode_label_dialog.h"

#include "features/product/presentation/catalogue_texts.h"

BarcodeLabelDialog::BarcodeLabelDialog(ProviderContainer& container, product::Product product, QWidget* parent)
    : ToolPlaceholderDialog(catText("catLabelsTitle"), parent), m_product(std::move(product))
{
    Q_UNUSED(container);
    setObjectName(QStringLiteral("BarcodeLabelDialog"));
}
