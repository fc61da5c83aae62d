#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/network/repeat_key.h"

class ProviderContainer;
class CustomerListModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QDialog;

// The back office's customer list: the shared customer list with a search, one page of 20 at a
// time as the list scrolls to its end; opens a customer's profile, adds customers, imports them
// from a workbook and exports every customer that matches the search.
class CustomerListScreen : public QWidget {
    Q_OBJECT
public:
    // Customers asked for per page of the export.
    static constexpr int kExportPageSize = 500;

    explicit CustomerListScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QToolButton* clearButton() const { return m_clear; }
    QListView* listView() const { return m_list; }
    CustomerListModel* model() const { return m_model; }
    QToolButton* exportButton() const { return m_exportButton; }
    QLabel* footerLabel() const { return m_footer; }
    QPushButton* retryButton() const { return m_retry; }

    QCoro::Task<void> _showAddCustomerDialog();
    QCoro::Task<void> _showImportDialog();
    QCoro::Task<void> _exportCustomers();
    // The pull-down refresh: page 1 with the field's text.
    QCoro::Task<void> refresh();

Q_SIGNALS:
    void dialogOpened(QWidget* dialog);
    // The export has written its file (or failed: empty path).
    void exportFinished(const QString& path);

private:
    void syncState();
    void openCustomer(int row);

    ProviderContainer& m_container;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_error = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_empty = nullptr;
    CustomerListModel* m_model = nullptr;
    QLabel* m_footer = nullptr;
    QPushButton* m_retry = nullptr;
    QToolButton* m_exportButton = nullptr;
    QLabel* m_exportProgress = nullptr;
    QLabel* m_unreadableLabel = nullptr;
    bool m_exporting = false;
};

// The add-customer sheet of the list screen: "Pelanggan Baru" with four fields and
// "Simpan Pelanggan", which waits for its one request.
class NewCustomerSheet : public QWidget {
    Q_OBJECT
public:
    explicit NewCustomerSheet(ProviderContainer& container, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* emailField() const { return m_email; }
    QLineEdit* addressField() const { return m_address; }
    QPushButton* saveButton() const { return m_save; }

    QCoro::Task<void> save();

private:
    ProviderContainer& m_container;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_address = nullptr;
    QPushButton* m_save = nullptr;
    bool m_saving = false;
    RepeatKey m_key;
};
