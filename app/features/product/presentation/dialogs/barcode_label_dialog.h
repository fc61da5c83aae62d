#pragma once

#include <QDialog>
#include <QVariantMap>

#include <functional>

#include "features/product/models/product.h"

class ProviderContainer;
class QLabel;
class QPushButton;

// How many labels to print and how many side by side. Accepted with labelRequest() holding
// "quantity" and "columns"; its texts are English in both languages.
class BarcodeLabelDialog : public QDialog {
    Q_OBJECT
public:
    BarcodeLabelDialog(ProviderContainer& container, product::Product product, QWidget* parent = nullptr);

    const product::Product& product() const { return m_product; }
    int quantity() const { return m_quantity; }
    int columns() const { return m_columns; }
    // {"quantity": n, "columns": n}, what "Print Now" returns
    QVariantMap labelRequest() const;

    QString totalPagesText() const;
    QString layoutText() const;

    // One counter line; `onChanged` gets the wanted value (value - 1 or value + 1) and clamps it.
    QWidget* _buildCounterRow(const QString& title, const QString& subtitle, int value,
                              std::function<void(int)> onChanged, const char* objectName);

private:
    void refresh();

    product::Product m_product;
    int m_quantity = 1;
    int m_columns = 1;
    QLabel* m_quantityValue = nullptr;
    QLabel* m_columnsValue = nullptr;
    QLabel* m_pagesValue = nullptr;
    QLabel* m_layoutValue = nullptr;
};
