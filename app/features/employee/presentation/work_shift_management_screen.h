#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "features/employee/models/hr_records.h"
#include "features/employee/presentation/request_screen.h"

class AppLocalizations;
class QPushButton;

// The store's work shifts: listed for everyone who reaches the screen, created and changed by
// owners and HR.
class WorkShiftManagementScreen : public RequestScreen {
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
    // The editor dialog is open (tests fill it in).
    void editorOpened(QWidget* dialog);

private:
    void rebuild() override;
    int cardCount() const override { return int(m_shifts.size()); }
    QWidget* newCard(int index, const std::optional<User>& signedIn) override;
    void reload() override { _loadShifts(false); }
    void add() override { _addEditShift(std::nullopt); }

    QList<WorkShift> m_shifts;
    // A new shift sent again after a lost answer goes under the same key; a made one starts anew.
    RepeatKey m_createKey;

    QPushButton* m_firstShift = nullptr;
};
