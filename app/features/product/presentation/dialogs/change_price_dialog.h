#pragma once

#include <QList>

#include "features/product/models/product.h"
#include "features/product/presentation/dialogs/tool_placeholder_dialog.h"

class ProviderContainer;

// Placeholder until price changes land; their owner replaces this class in place. Accepted (the
// administration screen's "true") once a change was scheduled or applied.
class ChangePriceDialog : public ToolPlaceholderDialog {
    Q_OBJECT
public:
    ChangePriceDialog(ProviderContainer& container, QList<product::Product> products, QWidget* parent = nullptr);
    const QList<product::Product>& products() const { return m_products; }

private:
    QList<product::Product> m_products;
};
