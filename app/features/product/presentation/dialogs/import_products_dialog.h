#pragma once

#include "features/product/presentation/dialogs/tool_placeholder_dialog.h"

class ProviderContainer;

// Placeholder until the Excel import lands; its owner replaces this class in place.
class ImportProductsDialog : public ToolPlaceholderDialog {
    Q_OBJECT
public:
    explicit ImportProductsDialog(ProviderContainer& container, QWidget* parent = nullptr);
};
