#pragma once

#include <QDialog>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "core/network/repeat_key.h"

class ProviderContainer;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class CustomerListModel;

// The cashier's customer picker: lists the shared customer list with a search, sets
// selectedCustomerProvider to the tapped customer (or to none) and closes; can also create a
// customer and select it at once.
class CustomerSelectionSheet : public QWidget {
    Q_OBJECT
public:
    explicit CustomerSelectionSheet(ProviderContainer& container, QWidget* parent = nullptr);

    // Shows the sheet over the window of `parent` and waits until it closes.
    static QCoro::Task<void> show(ProviderContainer& container, QWidget* parent);

    QLineEdit* searchField() const { return m_search; }
    QListView* listView() const { return m_list; }
    CustomerListModel* model() const { return m_model; }
    QPushButton* noCustomerButton() const { return m_noCustomer; }

    // Opens the add dialog over the sheet.
    QCoro::Task<void> _showAddCustomerDialog();

Q_SIGNALS:
    // The add dialog has opened (tests drive it).
    void addDialogOpened(QDialog* dialog);

private:
    void syncState();
    void choose(int row);
    void close();

    ProviderContainer& m_container;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_error = nullptr;
    QListView* m_list = nullptr;
    CustomerListModel* m_model = nullptr;
    QPushButton* m_noCustomer = nullptr;
};

// "Tambah Pelanggan": four fields and "Simpan & Pilih", which creates the customer through the
// shared list and accepts the dialog with it selected. One press sends one request: the button
// waits for the answer.
class AddCustomerDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddCustomerDialog(ProviderContainer& container, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* emailField() const { return m_email; }
    QPlainTextEdit* addressField() const { return m_address; }
    QPushButton* saveButton() const { return m_save; }

    QCoro::Task<void> save();

private:
    ProviderContainer& m_container;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_email = nullptr;
    QPlainTextEdit* m_address = nullptr;
    QPushButton* m_save = nullptr;
    bool m_saving = false;
    RepeatKey m_key;
};
