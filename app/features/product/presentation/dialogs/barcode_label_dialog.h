#pragma once

#include "features/product/models/product.h"
#include "features/product/presentation/dialogs/tool_placeholder_dialog.h"

class ProviderContainer;

// Placeholder until barcode labels land; their owner replaces this class in place.
class BarcodeLabelDialog : public ToolPlaceholderDialog {
    Q_OBJECT
public:
    BarcodeLabelDialog(ProviderContainer& container, product::Product product, QWidget* parent = nullptr);
    const product::Product& product() const { return m_product; }

private:
    product::Product m_product;
};
