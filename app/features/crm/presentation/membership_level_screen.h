#pragma once

#include <QDialog>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/network/repeat_key.h"
#include "features/crm/models/customer.h"

class ProviderContainer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QStackedWidget;

// The store's membership levels: listed as cards, added, edited and deleted on the server.
class MembershipLevelScreen : public QWidget {
    Q_OBJECT
public:
    explicit MembershipLevelScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // Opens the add (no level) or edit dialog; completes when it has closed.
    QCoro::Task<void> _showAddEditLevelDialog(std::optional<MembershipLevel> level = std::nullopt);
    QCoro::Task<void> confirmDelete(MembershipLevel level);

Q_SIGNALS:
    void dialogOpened(QDialog* dialog);

private:
    void rebuild();
    QWidget* buildCard(const MembershipLevel& level);

    ProviderContainer& m_container;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_cards = nullptr;
    QVBoxLayout* m_cardColumn = nullptr;
};

// "Tambah Level Membership" / "Ubah Level Membership". Saving sends one request and waits for
// it; a refused save keeps the dialog and says why.
class MembershipLevelDialog : public QDialog {
    Q_OBJECT
public:
    MembershipLevelDialog(ProviderContainer& container, std::optional<MembershipLevel> level, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* minPointsField() const { return m_minPoints; }
    QLineEdit* discountField() const { return m_discount; }
    QCheckBox* defaultBox() const { return m_default; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* errorLabel() const { return m_error; }

    QCoro::Task<void> save();

private:
    ProviderContainer& m_container;
    std::optional<MembershipLevel> m_level;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_minPoints = nullptr;
    QLineEdit* m_discount = nullptr;
    QCheckBox* m_default = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
    bool m_saving = false;
    RepeatKey m_key;
};

// Reads a level's colour text "#RRGGBB" as an opaque colour; the default violet when it does not read.
QColor membershipLevelColor(const QString& hexColor);
