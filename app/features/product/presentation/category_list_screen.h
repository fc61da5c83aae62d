#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "features/branch/data/branch.h"
#include "features/product/models/category.h"

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SearchableDropdown;

// The store's product categories: listed by branch (owners filter), created with an optional
// parent, edited and deleted by the roles the permission rules allow. Works on the local copy
// while the server cannot be reached.
class CategoryListScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Unauthorized, Loading, Error, Empty, List };

    explicit CategoryListScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~CategoryListScreen() override;

    View view() const;
    const std::optional<QList<product::Category>>& categories() const { return m_categories; }
    bool isLoading() const { return m_loading; }
    const std::optional<Branch>& branchFilter() const { return m_branchFilter; }
    void setBranchFilter(std::optional<Branch> branch);
    // Whether the signed-in user may edit and delete `category`.
    bool mayEdit(const product::Category& category) const;
    QLineEdit* nameController() const { return m_nameController; }
    QLineEdit* descriptionController() const { return m_descriptionController; }
    SearchableDropdown* branchFilterDropdown() const { return m_filterDropdown; }

    QCoro::Task<> _loadCategories(bool quiet);
    QCoro::Task<> _refresh();
    QCoro::Task<> _showEditor(std::optional<product::Category> category);
    QCoro::Task<> _deleteCategory(qint64 id);

private:
    void rebuild();
    void rebuildCards();
    QString label() const;

    ProviderContainer& m_container;
    std::shared_ptr<const bool> m_alive;
    QLineEdit* m_nameController = nullptr;
    QLineEdit* m_descriptionController = nullptr;
    std::optional<Branch> m_branchFilter;
    QList<Branch> m_filterChoices;
    std::optional<QList<product::Category>> m_categories;
    bool m_loading = true;
    std::optional<QString> m_error;
    // An editor is opening or open: a second (a double click) would take its fields away.
    bool m_editorOpen = false;

    QStackedWidget* m_body = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_filterRow = nullptr;
    QLabel* m_filterLabel = nullptr;
    SearchableDropdown* m_filterDropdown = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QVBoxLayout* m_cards = nullptr;
    QWidget* m_cardsHost = nullptr;
    QLabel* m_refreshLabel = nullptr;
    QLabel* m_unreadable = nullptr;  // the categories the last load could not read
    QToolButton* m_refreshButton = nullptr;
    QPushButton* m_newButton = nullptr;
};
