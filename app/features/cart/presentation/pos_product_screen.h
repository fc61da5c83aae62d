#pragma once

#include <QWidget>

class ProviderContainer;
class ProductFiltersWidget;
class QHBoxLayout;
class QPushButton;

// The selling screen: until it lands here it shows the shared filter bar, the tenant and category
// chips and, for owners and managers, the way back to the product administration.
class PosProductScreen : public QWidget {
    Q_OBJECT
public:
    explicit PosProductScreen(ProviderContainer& container, QWidget* parent = nullptr);

    ProductFiltersWidget* filters() const { return m_filters; }
    QPushButton* backToManagementButton() const { return m_back; }

private:
    void rebuildChips();

    ProviderContainer& m_container;
    ProductFiltersWidget* m_filters = nullptr;
    QPushButton* m_back = nullptr;
    QWidget* m_chipsHost = nullptr;
    QHBoxLayout* m_chips = nullptr;
    bool m_expanded = false;
};
