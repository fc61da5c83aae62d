#pragma once

#include <QDate>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

#include "core/providers/provider_container.h"
#include "features/auth/models/user.h"
#include "features/employee/data/employee_repository.h"
#include "features/employee/models/hr_records.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;
class QWidget;

// Attendance records as cards, filtered by a date range, a status and (for some roles) one
// employee; owners, managers and HR also reach the attendance import from here.
class AttendanceHistoryScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Error, Empty, List };

    explicit AttendanceHistoryScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~AttendanceHistoryScreen() override;

    // The query of one load: a range becomes [first day 00:00, day after the last 00:00).
    static AttendanceQuery queryFor(const std::optional<std::pair<QDate, QDate>>& range,
                                    const std::optional<QString>& status, const std::optional<qint64>& userId);

    View view() const;
    const QList<Attendance>& records() const { return m_records; }
    const QList<User>& employees() const { return m_employees; }
    const QString& errorText() const { return m_error; }
    bool hasFilters() const { return m_range || m_statusFilter || m_userFilter; }

    // Filters as the sheet changes them; they take effect at the next load.
    void setDateRange(std::optional<std::pair<QDate, QDate>> range) { m_range = std::move(range); }
    void setStatusFilter(std::optional<QString> status) { m_statusFilter = std::move(status); }
    void setUserFilter(std::optional<qint64> userId) { m_userFilter = userId; }

    QCoro::Task<> _loadData();
    QCoro::Task<> _resetFilters();
    QCoro::Task<> _showFilterSheet();
    QCoro::Task<> _openImport();

Q_SIGNALS:
    // A load has ended; one overtaken by a newer load applies nothing.
    void loaded();

private:
    QCoro::Task<> _pickDateRange(QPointer<QPushButton> box);
    void rebuild();
    void rebuildFilters();
    void rebuildCards();
    QString roleWord() const;

    ProviderContainer& m_container;
    QList<Attendance> m_records;
    QList<User> m_employees;
    bool m_loading = true;
    int m_loadGeneration = 0;
    QString m_error;
    std::optional<std::pair<QDate, QDate>> m_range;
    std::optional<QString> m_statusFilter;
    std::optional<qint64> m_userFilter;

    QToolButton* m_filterButton = nullptr;
    QWidget* m_filterStrip = nullptr;
    QHBoxLayout* m_chips = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_usersLabel = nullptr;
    QLabel* m_recordsLabel = nullptr;  // attendance records the last load could not read
    QPushButton* m_clearFilters = nullptr;
    QWidget* m_cardsHost = nullptr;
    QVBoxLayout* m_cards = nullptr;
};
