#pragma once

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "features/auth/models/user.h"
#include "features/employee/models/hr_records.h"
#include "features/employee/presentation/request_screen.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The new leave request sheet: type, start and end day, reason.
class LeaveRequestForm : public QWidget {
    Q_OBJECT
public:
    explicit LeaveRequestForm(ProviderContainer& container, QWidget* parent = nullptr);

    const QString& type() const { return m_type; }
    const QDate& startDate() const { return m_start; }
    const QDate& endDate() const { return m_end; }
    void setType(const QString& type);
    void setDates(const QDate& start, const QDate& end);
    void setReason(const QString& reason);

    QCoro::Task<> _submit();
    QCoro::Task<> _pickDate(bool start);

Q_SIGNALS:
    void submitted();
    // A send failed in a way the back office may still have taken it.
    void mayHaveBeenSent();

private:
    void refresh();

    ProviderContainer& m_container;
    // A repeat of the same request after a lost answer goes under the same key.
    RepeatKey m_key;
    QString m_type = QStringLiteral("cuti");
    QDate m_start;
    QDate m_end;
    bool m_submitting = false;

    QComboBox* m_typeBox = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_endButton = nullptr;
    QPlainTextEdit* m_reason = nullptr;
    QLabel* m_reasonError = nullptr;
    QLabel* m_dateError = nullptr;
    QPushButton* m_submit = nullptr;
};

// Leave and permit requests: everyone files them; owners, HR and managers decide pending ones,
// never their own.
class LeavePermitScreen : public RequestCardScreen<LeaveRequest> {
    Q_OBJECT
public:
    explicit LeavePermitScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // Whether the signed-in user may approve or reject `request`.
    static bool mayDecide(const std::optional<User>& signedIn, const LeaveRequest& request);

    bool isDeciding(qint64 id) const { return m_busy.contains(id); }

    QCoro::Task<> _loadData();
    QCoro::Task<> _showAddRequestSheet();
    // `reason` stands in for the rejection dialog's answer when given.
    QCoro::Task<> _handleStatus(LeaveRequest request, QString status, std::optional<QString> reason = std::nullopt);
    QCoro::Task<std::optional<QString>> _showRejectionDialog();

Q_SIGNALS:
    void sheetOpened(LeaveRequestForm* form);
    void decided();

private:
    void fillCard(const request_card::Card& card, const LeaveRequest& request, const std::optional<User>& signedIn) override;
    void reload() override { _loadData(); }
    void add() override { _showAddRequestSheet(); }
};
