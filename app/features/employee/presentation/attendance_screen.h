/*
 * Declares a widget that records attendance in two steps, a photo and then a submission. An
 * optional open attendance decides whether the next submission is a check-in or a check-out, and
 * status() tells whether that attendance has been looked up yet. The three actions are coroutines
 * that share this state with the accessors.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "features/employee/models/hr_records.h"

class QLabel;
class QPushButton;
class TimerHandle;

// Photo check-in and check-out of the signed-in user, with a running clock.
class AttendanceScreen : public QWidget {
    Q_OBJECT
public:
    // Whether the user's open attendance is known yet.
    enum class Status { Checking, Known, Failed };

    explicit AttendanceScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~AttendanceScreen() override;

    Status status() const { return m_status; }
    const std::optional<Attendance>& openAttendance() const { return m_open; }
    const std::optional<QString>& photo() const { return m_photo; }
    bool isBusy() const { return m_busy; }
    // Also true while the check is running or has failed and m_open is empty, so read status()
    // before trusting the answer.
    bool isCheckIn() const { return !m_open.has_value(); }

    // Without `announce`, a failed check shows on the status line only.
    QCoro::Task<> _checkStatus(bool announce = true);
    QCoro::Task<> _takePhoto();
    QCoro::Task<> _submitAttendance();

Q_SIGNALS:
    void statusChecked();
    void submitted();

private:
    void tick();
    void refresh();

    ProviderContainer& m_container;
    Status m_status = Status::Checking;
    QString m_statusError;
    std::optional<Attendance> m_open;
    std::optional<QString> m_photo;
    bool m_busy = false;
    // Shared ownership works with the forward declaration of TimerHandle above.
    std::shared_ptr<TimerHandle> m_timer;

    QLabel* m_time = nullptr;
    QLabel* m_date = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_statusLine = nullptr;
    QPushButton* m_retryStatus = nullptr;
    QLabel* m_frame = nullptr;
    QPushButton* m_openCamera = nullptr;
    QPushButton* m_retake = nullptr;
    QPushButton* m_submit = nullptr;
};
