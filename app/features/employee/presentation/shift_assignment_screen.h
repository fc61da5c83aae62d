#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/providers/provider_container.h"
#include "features/auth/models/user.h"
#include "features/employee/models/hr_records.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

// Every employee with the work shift of one chosen day; assigns one shift, batch-assigns,
// imports and exports the month's schedules.
class ShiftAssignmentScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShiftAssignmentScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~ShiftAssignmentScreen() override;

    // Whether the signed-in role may set the shift of `employee`.
    static bool mayAssign(const std::optional<User>& signedIn, const User& employee);
    // The month's schedules as workbook rows, header first.
    static QList<QList<QString>> exportRows(const QList<EmployeeSchedule>& schedules);

    bool isLoading() const { return m_loading; }
    const QDate& selectedDate() const { return m_date; }
    const QList<User>& employees() const { return m_employees; }
    const QList<WorkShift>& shifts() const { return m_shifts; }
    const QHash<qint64, EmployeeSchedule>& schedules() const { return m_schedules; }
    const QString& scheduleError() const { return m_scheduleError; }

    QCoro::Task<> _loadData();
    QCoro::Task<> setDate(QDate date);
    QCoro::Task<> _pickDate();
    QCoro::Task<> _assignShift(User employee);
    QCoro::Task<> _exportSchedules();
    QCoro::Task<> _importSchedules();
    QCoro::Task<> _showBatchAssignmentModal();

Q_SIGNALS:
    // A load has ended; one overtaken by a newer load applies nothing.
    void loaded();
    void exported(const QString& path);
    // The shift sheet is open (tests pick in it).
    void sheetOpened(QWidget* sheet);

private:
    void rebuild();

    ProviderContainer& m_container;
    bool m_loading = true;
    int m_loadGeneration = 0;
    QDate m_date;
    QList<User> m_employees;
    QList<WorkShift> m_shifts;
    QHash<qint64, EmployeeSchedule> m_schedules;
    QString m_scheduleError;

    QStackedWidget* m_body = nullptr;
    QLabel* m_dateLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_usersLabel = nullptr;
    QLabel* m_shiftsLabel = nullptr;     // work shifts the last load could not read
    QLabel* m_schedulesLabel = nullptr;  // the day's assignments it could not read
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rows = nullptr;
};
