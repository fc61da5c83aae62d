#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/providers/provider_container.h"
#include "features/employee/models/hr_records.h"

class AppLocalizations;
class RequestListBody;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The store's work shifts: listed for everyone who reaches the screen, created and changed by
// owners and HR.
class WorkShiftManagementScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Empty, List };

    explicit WorkShiftManagementScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~WorkShiftManagementScreen() override;

    // "8 Jam 30 Menit": the length of a shift from "HH:mm" to "HH:mm", across midnight when the
    // end comes first; 0 when a time cannot be read.
    static int durationMinutes(const QString& start, const QString& end);
    static QString durationText(const QString& start, const QString& end);
    static QString durationText(const QString& start, const QString& end, const AppLocalizations& texts);

    View view() const;
    const QList<WorkShift>& shifts() const { return m_shifts; }
    bool canManageShifts() const;

    QCoro::Task<> _loadShifts(bool showLoading = true);
    QCoro::Task<> _addEditShift(std::optional<WorkShift> shift);

Q_SIGNALS:
    void loaded();
    // The editor dialog is open (tests fill it in).
    void editorOpened(QWidget* dialog);

private:
    void rebuild();

    ProviderContainer& m_container;
    bool m_loading = true;
    QList<WorkShift> m_shifts;

    RequestListBody* m_body = nullptr;
    QPushButton* m_firstShift = nullptr;
    QPushButton* m_addButton = nullptr;
};
