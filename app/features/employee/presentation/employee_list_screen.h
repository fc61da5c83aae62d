#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/utils/record_list.h"
#include "core/platform/connectivity.h"
#include "core/providers/provider_container.h"
#include "core/workbook/workbook.h"
#include "features/auth/models/user.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The staff hub: every account the back office lists, with the account editor, the workbook
// import, deletion and the workbook export.
class EmployeeListScreen : public QWidget {
    Q_OBJECT
public:
    // What the body shows.
    enum class View { Offline, Loading, Failed, Empty, List };

    explicit EmployeeListScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~EmployeeListScreen() override;

    View view() const;
    bool isOffline() const { return m_offline; }
    const QList<User>& users() const { return m_users; }
    const QString& errorText() const { return m_error; }
    // Accounts of the last load that could not be read (named, not listed).
    const UnreadableRecords& unreadableUsers() const { return m_unreadable; }
    static QString unreadableUsersText(const UnreadableRecords& unreadable);

    // Who may do what on a card, by the signed-in user's role word (compared exactly).
    static bool mayEdit(const std::optional<User>& signedIn, const User& card);
    static bool mayDelete(const std::optional<User>& signedIn, const User& card);
    // Badge label and colour of a role word (compared without regard to case).
    static QString roleLabel(const QString& role);
    static QRgb roleColor(const QString& role);
    // The staff list as workbook rows, header first: the staff import's columns.
    static QList<WorkbookRow> exportRows(const QList<User>& users);

    QCoro::Task<> _refreshUsers();
    QCoro::Task<> _deleteUser(User user);
    QCoro::Task<> _exportEmployees();
    QCoro::Task<> _openEditor(std::optional<User> user);
    QCoro::Task<> _openImport();

Q_SIGNALS:
    void usersLoaded();
    void exported(const QString& path);

private:
    QCoro::Task<> _checkConnectivity();
    void setOffline(const QList<ConnectionKind>& kinds);
    void rebuild();
    void rebuildCards();

    ProviderContainer& m_container;
    QList<User> m_users;
    bool m_loading = true;
    QString m_error;
    UnreadableRecords m_unreadable;
    bool m_offline = false;
    int m_fetch = 0;

    QStackedWidget* m_body = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_unreadableLabel = nullptr;
    QWidget* m_cardsHost = nullptr;
    QVBoxLayout* m_cards = nullptr;
    QPushButton* m_addButton = nullptr;
};
