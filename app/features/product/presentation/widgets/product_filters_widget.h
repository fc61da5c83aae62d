#pragma once

#include <QWidget>

class ProviderContainer;
class QLineEdit;
class QPropertyAnimation;
class QToolButton;
class QPushButton;
class QScrollArea;
class SearchableDropdown;

// The filter bar above the product lists: the search field and the filter button, and the panel
// with the branch choice (food courts only), the price bounds and the reset. Its fields write the
// shared filter cells; the embedding screen owns the panel flag and answers the toggle and reset.
class ProductFiltersWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 300;
    static constexpr int kFoodCourtPanelHeight = 210;
    static constexpr int kPanelHeight = 110;

    explicit ProductFiltersWidget(ProviderContainer& container, QWidget* parent = nullptr);

    QLineEdit* searchController() const { return m_search; }
    QLineEdit* minPriceController() const { return m_minPrice; }
    QLineEdit* maxPriceController() const { return m_maxPrice; }
    QToolButton* filterButton() const { return m_toggle; }
    QPushButton* resetButton() const { return m_reset; }
    SearchableDropdown* branchDropdown() const { return m_branch; }
    QScrollArea* panel() const { return m_panel; }

    // Opens or closes the panel (animated unless `animate` is false).
    void setExpanded(bool expanded, bool animate = true);
    bool isExpanded() const { return m_expanded; }
    // The open panel's height in this store.
    int openHeight() const;

    // What both embedding screens do on reset: the three fields empty, the cells cleared.
    void resetAll();

Q_SIGNALS:
    void toggleRequested();   // onToggle
    void resetRequested();    // onReset

private:
    void refreshStore();
    void refreshBranchChoice();
    void loadBranches();

    ProviderContainer& m_container;
    QLineEdit* m_search = nullptr;
    QLineEdit* m_minPrice = nullptr;
    QLineEdit* m_maxPrice = nullptr;
    QToolButton* m_toggle = nullptr;
    QPushButton* m_reset = nullptr;
    QWidget* m_branchRow = nullptr;
    SearchableDropdown* m_branch = nullptr;
    QScrollArea* m_panel = nullptr;
    QPropertyAnimation* m_animation = nullptr;
    bool m_expanded = false;
};
