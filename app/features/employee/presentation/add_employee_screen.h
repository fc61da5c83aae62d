#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/network/repeat_key.h"
#include "core/platform/connectivity.h"
#include "core/providers/provider_container.h"
#include "features/auth/models/user.h"
#include "features/branch/data/branch.h"

class FormField;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

// Creates a staff account, or edits one: sign-in data and employment detail in one form.
class AddEmployeeScreen : public QWidget {
    Q_OBJECT
public:
    AddEmployeeScreen(ProviderContainer& container, std::optional<User> user, QWidget* parent = nullptr);
    ~AddEmployeeScreen() override;

    // The role words a signed-in role may give, in the choice's order. `chosen` keeps the manager
    // and owner items for a manager while one of them is the chosen word.
    static QStringList offeredRoles(const QString& signedInRole, const QString& chosen = QString());
    // The role words the signed-in role may give to a new account (nothing kept by a choice).
    static QStringList assignableRoles(const QString& signedInRole) { return offeredRoles(signedInRole); }

    bool isEditMode() const { return m_user.has_value(); }
    bool isBusy() const { return m_busy; }
    bool isOffline() const { return m_offline; }
    const QString& role() const { return m_role; }
    const std::optional<Branch>& branch() const { return m_branch; }
    const std::optional<QDate>& joinDate() const { return m_joinDate; }
    void setJoinDate(std::optional<QDate> date);
    void setBranch(std::optional<Branch> branch);

    QCoro::Task<> _save();
    QCoro::Task<> _pickJoinDate();

Q_SIGNALS:
    void saved();

private:
    QCoro::Task<> _checkConnectivity();
    QCoro::Task<> loadBranches();
    void setOffline(const QList<ConnectionKind>& kinds);
    void refreshRoles();
    void refreshBranch();
    void refreshButton();
    bool signedInIsManager() const;

    ProviderContainer& m_container;
    std::optional<User> m_user;
    // A new account sent again after a lost answer goes under the same key.
    RepeatKey m_createKey;
    QString m_role = QStringLiteral("cashier");
    std::optional<Branch> m_branch;
    QList<Branch> m_branchChoices;
    std::optional<QDate> m_joinDate;
    bool m_busy = false;
    bool m_offline = false;
    bool m_fillingRoles = false;
    bool m_loadingBranches = false;
    std::optional<QList<ConnectionKind>> m_lastKinds;

    FormField* m_fullName = nullptr;
    FormField* m_username = nullptr;
    FormField* m_password = nullptr;
    FormField* m_position = nullptr;
    FormField* m_salary = nullptr;
    // The salary text the editor opened with, for an account that has a detail.
    QString m_shownSalary;
    FormField* m_identity = nullptr;
    FormField* m_bankName = nullptr;
    FormField* m_bankAccount = nullptr;
    FormField* m_bankHolder = nullptr;
    QComboBox* m_roleBox = nullptr;
    QComboBox* m_branchBox = nullptr;
    QToolButton* m_clearBranch = nullptr;
    QPushButton* m_joinDateButton = nullptr;
    QPushButton* m_saveButton = nullptr;
};
