#pragma once

#include <QList>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/network/repeat_key.h"
#include "features/purchasing/models/supplier.h"
#include "features/purchasing/presentation/purchasing_widgets.h"

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The store's suppliers: a search submitted with Enter, one card per supplier, an editor sheet
// for adding and changing, and deletion after a question. Every load asks the back office again.
class SupplierListScreen : public QWidget {
    Q_OBJECT
public:
    using View = purchasing_ui::ListPage::View;

    explicit SupplierListScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    View view() const { return m_page->view(); }
    QString errorText() const;
    QList<QWidget*> cards() const { return m_page->cards(); }
    const QList<Supplier>& suppliers() const { return m_suppliers; }

    // Loads the list with the search field's text; only the latest load is shown.
    QCoro::Task<void> reload();
    QCoro::Task<void> _showSupplierEditor(std::optional<Supplier> supplier = std::nullopt);
    QCoro::Task<void> _deleteSupplier(Supplier supplier);

Q_SIGNALS:
    void loaded();
    void sheetOpened(QWidget* content);

private:
    QWidget* buildCard(const Supplier& supplier);

    ProviderContainer& m_container;
    QLineEdit* m_search = nullptr;
    purchasing_ui::ListPage* m_page = nullptr;
    QList<Supplier> m_suppliers;
    QSet<qint64> m_deleting;
};

// The add/edit sheet: five fields, Save validated on press and sent once.
class SupplierEditorSheet : public QWidget {
    Q_OBJECT
public:
    SupplierEditorSheet(ProviderContainer& container, std::optional<Supplier> supplier,
                        std::function<void()> onSaved, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_nameController; }
    QLineEdit* contactField() const { return m_contactController; }
    QLineEdit* phoneField() const { return m_phoneController; }
    QLineEdit* emailField() const { return m_emailController; }
    QLineEdit* addressField() const { return m_addressController; }
    QLabel* nameError() const { return m_nameError; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* closeButton() const { return m_close; }
    bool isSaving() const { return m_saving; }

    QCoro::Task<void> _save();

private:
    ProviderContainer& m_container;
    std::optional<Supplier> m_supplier;
    std::function<void()> m_onSaved;
    QLineEdit* m_nameController = nullptr;
    QLineEdit* m_contactController = nullptr;
    QLineEdit* m_phoneController = nullptr;
    QLineEdit* m_emailController = nullptr;
    QLineEdit* m_addressController = nullptr;
    QLabel* m_nameError = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
    bool m_saving = false;
    // Save pressed again after a lost answer sends the same supplier under the same key.
    RepeatKey m_key;
};
