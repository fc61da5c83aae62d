#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

#include "core/providers/provider_container.h"
#include "features/auth/models/user.h"
#include "features/employee/models/hr_records.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// One work shift for many employees over a date range, in one request. Shown in a bottom sheet;
// closes it with true after a successful assignment.
class BatchAssignmentModal : public QWidget {
    Q_OBJECT
public:
    BatchAssignmentModal(ProviderContainer& container, QList<WorkShift> shifts, QList<User> employees,
                         QWidget* parent = nullptr);

    // The employees the search shows, in the given order.
    QList<User> visibleEmployees() const;
    const QList<qint64>& chosenIds() const { return m_chosen; }
    bool canSend() const;
    QSize sizeHint() const override;

    void setRange(std::optional<std::pair<QDate, QDate>> range);
    void setShift(int index);
    void setSearch(const QString& text);
    void setChosen(qint64 id, bool chosen);
    void toggleSelectAll();

    QCoro::Task<> _pickRange();
    QCoro::Task<> _send();

Q_SIGNALS:
    void assigned();
    // A send that failed; the back office may have written part of it all the same.
    void sendFailed();

private:
    void refresh();
    void rebuildList();

    ProviderContainer& m_container;
    QList<WorkShift> m_shifts;
    QList<User> m_employees;
    std::optional<std::pair<QDate, QDate>> m_range;
    std::optional<WorkShift> m_shift;
    QList<qint64> m_chosen;
    QString m_search;
    bool m_sending = false;

    QPushButton* m_rangeBox = nullptr;
    QComboBox* m_shiftBox = nullptr;
    QPushButton* m_selectAll = nullptr;
    QLineEdit* m_searchField = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_list = nullptr;
    QPushButton* m_send = nullptr;
    QToolButton* m_close = nullptr;
};
