#pragma once

#include <QWidget>

class ProviderContainer;
class QVBoxLayout;

// The "POS" destination: owners and managers get the product administration or the selling
// screen by the view mode; everyone else the selling screen.
class ProductListScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProductListScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // The screen shown now (ProductManagementScreen or PosProductScreen).
    QWidget* current() const { return m_current; }

private:
    void rebuild();

    ProviderContainer& m_container;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_current = nullptr;
    int m_shown = -1;
};
