#pragma once

#include <QDate>
#include <QList>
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
class QPushButton;

// The new swap request sheet: the day and the colleague of the same branch.
class ShiftChangeForm : public QWidget {
    Q_OBJECT
public:
    explicit ShiftChangeForm(ProviderContainer& container, QWidget* parent = nullptr);

    const QDate& date() const { return m_date; }
    const QList<User>& colleagues() const { return m_colleagues; }
    void setDate(const QDate& date);
    void chooseColleague(qint64 id);

    QCoro::Task<> _loadColleagues();
    QCoro::Task<> _submit();
    QCoro::Task<> _pickDate();

Q_SIGNALS:
    void colleaguesLoaded();
    // A send failed in a way the back office may still have taken it.
    void mayHaveBeenSent();

private:
    // The signed-in user's open request (pending or accepted) for the chosen day and colleague.
    bool isAlreadyAsked(const QList<ShiftChangeRequest>& requests) const;
    void refresh();

    ProviderContainer& m_container;
    // A repeat of the same request after a lost answer goes under the same key.
    RepeatKey m_key;
    QDate m_date;
    std::optional<qint64> m_chosen;
    QList<User> m_colleagues;
    bool m_submitting = false;

    QPushButton* m_dateButton = nullptr;
    QComboBox* m_colleagueBox = nullptr;
    QLabel* m_colleaguesNote = nullptr;
    QPushButton* m_submit = nullptr;
};

// Shift swap requests: the colleague asked accepts or rejects; an owner or HR user approves an
// accepted swap, never one they asked for themselves.
class ShiftChangeScreen : public RequestCardScreen<ShiftChangeRequest> {
    Q_OBJECT
public:
    explicit ShiftChangeScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // The target answers a pending request.
    static bool mayAnswer(const std::optional<User>& signedIn, const ShiftChangeRequest& request);
    // An owner or HR user approves an accepted request they did not make.
    static bool mayApprove(const std::optional<User>& signedIn, const ShiftChangeRequest& request);


    QCoro::Task<> _loadData();
    QCoro::Task<> _showAddRequestSheet();
    QCoro::Task<> _handleStatus(ShiftChangeRequest request, QString status);

Q_SIGNALS:
    void sheetOpened(ShiftChangeForm* form);

private:
    void fillCard(const request_card::Card& card, const ShiftChangeRequest& request, const std::optional<User>& signedIn) override;
    void reload() override { _loadData(); }
    void add() override { _showAddRequestSheet(); }
};
