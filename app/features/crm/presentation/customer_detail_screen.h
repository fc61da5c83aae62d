#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/network/repeat_key.h"
#include "features/crm/models/customer.h"

class ElidedLabel;
class ProviderContainer;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;

// One customer's profile: balance and points, top-up and points adjustment, and the deposit and
// point histories. What it shows comes from the shared list (falling back to the customer it
// was opened with) and the per-customer history providers.
class CustomerDetailScreen : public QWidget {
    Q_OBJECT
public:
    CustomerDetailScreen(ProviderContainer& container, Customer customer, QWidget* parent = nullptr);

    const Customer& customer() const { return m_customer; }
    // The customer as shown: the shared list's record with this id, else the newest record this
    // screen learnt after its own top-up or points adjustment, else the one opened.
    Customer shownCustomer() const;

    QLabel* balanceLabel() const { return m_balance; }
    QLabel* pointsLabel() const { return m_points; }
    QWidget* pointsCard() const { return m_pointsCard; }
    ElidedLabel* nameLabel() const { return m_name; }
    ElidedLabel* levelPill() const { return m_level; }
    QTabWidget* tabs() const { return m_tabs; }
    QListWidget* depositList() const { return m_depositList; }
    QListWidget* pointList() const { return m_pointList; }
    QPushButton* topUpButton() const { return m_topUp; }
    QPushButton* adjustPointsButton() const { return m_adjust; }

    QCoro::Task<void> _showTopUpDialog();
    QCoro::Task<void> _showAdjustPointsDialog();

Q_SIGNALS:
    void sheetOpened(QWidget* sheet);

private:
    // After a top-up or adjustment: the record it returned, or none when the figures are to be
    // read again (the list may not hold this customer, e.g. one from a later page).
    void customerChanged(std::optional<Customer> returned);
    void rereadIfMissing();
    QCoro::Task<void> reread();
    void syncProfile();
    void syncDeposits();
    void syncPoints();
    bool membershipEnabled() const;

    ProviderContainer& m_container;
    Customer m_customer;
    std::optional<Customer> m_latest;
    bool m_rereadPending = false;
    int m_rereadGeneration = 0;
    QLabel* m_avatar = nullptr;
    ElidedLabel* m_name = nullptr;
    QLabel* m_phone = nullptr;
    ElidedLabel* m_level = nullptr;
    QLabel* m_balance = nullptr;
    QLabel* m_points = nullptr;
    QWidget* m_pointsCard = nullptr;
    QPushButton* m_topUp = nullptr;
    QPushButton* m_adjust = nullptr;
    QTabWidget* m_tabs = nullptr;
    QStackedWidget* m_depositStack = nullptr;
    QListWidget* m_depositList = nullptr;
    QLabel* m_depositMessage = nullptr;
    QWidget* m_pointsTab = nullptr;
    QStackedWidget* m_pointStack = nullptr;
    QListWidget* m_pointList = nullptr;
    QLabel* m_pointMessage = nullptr;
};

// The top-up sheet: amount (grouped as typed) and note; "Konfirmasi Top Up" sends one request
// and waits for it.
class TopUpSheet : public QWidget {
    Q_OBJECT
public:
    TopUpSheet(ProviderContainer& container, qint64 customerId, QWidget* parent = nullptr);
    QLineEdit* amountField() const { return m_amount; }
    QLineEdit* noteField() const { return m_note; }
    QPushButton* confirmButton() const { return m_confirm; }
    QCoro::Task<void> confirm();
    // Told when the balance may have moved: the customer sent back, or none. Also called when the
    // sheet was closed before the answer.
    std::function<void(std::optional<Customer>)> onCustomerChanged;

private:
    ProviderContainer& m_container;
    qint64 m_customerId;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_note = nullptr;
    QPushButton* m_confirm = nullptr;
    bool m_busy = false;
    RepeatKey m_key;
};

// The adjust-points sheet: type (earn or spend), points and note; "Simpan Perubahan" sends one
// request and waits for it.
class AdjustPointsSheet : public QWidget {
    Q_OBJECT
public:
    AdjustPointsSheet(ProviderContainer& container, qint64 customerId, QWidget* parent = nullptr);
    QComboBox* typeBox() const { return m_type; }
    QLineEdit* pointsField() const { return m_points; }
    QLineEdit* noteField() const { return m_note; }
    QPushButton* saveButton() const { return m_save; }
    QCoro::Task<void> save();
    // Told when the points may have moved (always with none). Also called when the sheet was
    // closed before the answer.
    std::function<void(std::optional<Customer>)> onCustomerChanged;

private:
    ProviderContainer& m_container;
    qint64 m_customerId;
    QComboBox* m_type = nullptr;
    QLineEdit* m_points = nullptr;
    QLineEdit* m_note = nullptr;
    QPushButton* m_save = nullptr;
    bool m_busy = false;
    RepeatKey m_key;
};
