#pragma once

#include <QPointF>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "features/branch/data/branch.h"
#include "features/branch/data/branch_repository.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// Opens the map picker over `from` at the given point (either may be missing) and resolves to the
// confirmed point (x = latitude, y = longitude), or nothing when the user went back.
using BranchLocationPicker =
    std::function<QCoro::Task<std::optional<QPointF>>(QWidget* from, std::optional<double> latitude,
                                                      std::optional<double> longitude)>;
extern const Provider<BranchLocationPicker> branchLocationPickerProvider;

// Creates a branch (a tenant in food courts) or edits one: contact data, PPN and service fee,
// shift and kitchen-display switches, the commission override in food courts and the attendance
// position. For an existing branch it also confirms the e-mail address and deletes the branch.
// Closes itself after a successful save or delete.
class AddEditBranchScreen : public QWidget {
    Q_OBJECT
public:
    AddEditBranchScreen(ProviderContainer& container, std::optional<Branch> branch, QWidget* parent = nullptr);
    ~AddEditBranchScreen() override;

    bool isBusy() const { return m_busy; }
    const std::optional<Branch>& branch() const { return m_branch; }

    // The operations behind the buttons; each runs to its end on its own.
    QCoro::Task<> _save();
    QCoro::Task<> _delete();
    QCoro::Task<> _verifyEmail();
    QCoro::Task<> _pickLocation();

private:
    struct Switches {
        bool ppn = false;
        bool pb1 = false;
        bool serviceFee = false;
        bool tableManagement = false;
        bool shift = false;
        bool kitchenDisplay = false;
        bool commissionOverride = false;
    };

    void build();
    BranchInput formInput() const;
    void fillFrom(const Branch& branch);
    QCoro::Task<> _reread();
    // The inputs that must hold a number (or nothing) when saving.
    QList<QLineEdit*> numberFields() const;
    void setBusy(bool busy);
    QString label() const;

    ProviderContainer& m_container;
    std::optional<Branch> m_branch;
    BranchInput m_opened;   // the form's values as they stood once filled from the branch
    Switches m_switches;
    bool m_busy = false;
    // A new branch's save, pressed again after a lost answer, goes under the same key.
    RepeatKey m_createKey;

    QLineEdit* _nameController = nullptr;
    QLineEdit* _addressController = nullptr;
    QLineEdit* _phoneController = nullptr;
    QLineEdit* _emailController = nullptr;
    QLineEdit* _ppnController = nullptr;
    QLineEdit* _pb1Controller = nullptr; // no control: carries the loaded rate back
    QLineEdit* _serviceFeeController = nullptr;
    QLineEdit* _commissionRateController = nullptr;
    QLineEdit* _latitudeController = nullptr;
    QLineEdit* _longitudeController = nullptr;
    QLineEdit* _attendanceRadiusController = nullptr;

    QPushButton* m_saveButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
};
