#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "features/auth/models/store.h"
#include "features/auth/models/user.h"
#include "features/profile/models/security_event.h"

class ProviderContainer;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SearchableDropdown;

// The security log of one day, 20 rows a page, with event-type and IP filters; the platform
// administrator also filters by store and user. Its texts are Indonesian in both languages.
class SecurityLogsScreen : public QWidget {
    Q_OBJECT
public:
    struct EventTypeOption {
        QString id;     // sent as event_type; empty: all
        QString label;
    };

    explicit SecurityLogsScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~SecurityLogsScreen() override;

    // The event types offered to a user (none without one).
    static QList<EventTypeOption> _getEventTypes(const std::optional<User>& user);
    static QColor _getEventTypeColor(const QString& eventType);

    QDateTime selectedDay() const { return m_selectedDay; }
    std::optional<QString> eventTypeFilter() const { return m_eventType; }
    int page() const { return m_page; }
    qint64 total() const { return m_total; }
    bool isLoading() const { return m_loading; }
    const QList<SecurityEvent>& rows() const { return m_rows; }
    bool isPlatformAdministrator() const { return m_isPlatformAdministrator; }
    const QList<auth::Store>& stores() const { return m_stores; }
    const QList<User>& users() const { return m_users; }

    // Takes a picked day as the date picker would hand it over (midnight of that day).
    void pickDay(const QDate& day);

private:
    QCoro::Task<> _fetchLogs();
    QCoro::Task<> _checkRoleAndFetchFilters();
    QCoro::Task<> _fetchStores();
    QCoro::Task<> _fetchUsers();
    QCoro::Task<> _selectDate();
    void reloadFromFirstPage();
    void refreshEventTypes();
    void refreshDayButton();
    void refreshList();
    void refreshPagination();
    QWidget* _buildLogCard(const SecurityEvent& event, QWidget* parent);

    ProviderContainer& m_container;

    QDateTime m_selectedDay;
    std::optional<QString> m_eventType;
    int m_page = 1;
    qint64 m_total = 0;
    bool m_loading = false;
    QList<SecurityEvent> m_rows;
    QString m_loadError; // of the last page request; shown in place of the empty list
    QLabel* m_errorDetail = nullptr;
    bool m_isPlatformAdministrator = false;
    std::optional<auth::Store> m_selectedStore;
    std::optional<User> m_selectedUser;
    QList<auth::Store> m_stores;
    QList<User> m_users;

    QPushButton* m_dayButton = nullptr;
    QComboBox* m_eventTypes = nullptr;
    QWidget* m_adminRow = nullptr;
    SearchableDropdown* m_storeDropdown = nullptr;
    SearchableDropdown* m_userDropdown = nullptr;
    QLabel* m_unreadableUsers = nullptr;
    QLabel* m_unreadableRows = nullptr;  // users the filter could not read, or why it has none
    QLineEdit* m_ipInput = nullptr;
    QToolButton* m_searchButton = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QWidget* m_listContent = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLabel* m_totalLabel = nullptr;
    QToolButton* m_previousButton = nullptr;
    QLabel* m_pageChip = nullptr;
    QToolButton* m_nextButton = nullptr;
};
