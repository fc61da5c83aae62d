#pragma once

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/database/app_database.g.h"
#include "core/providers/provider_container.h"
#include "features/branch/data/branch.h"
#include "features/reservation/providers/reservation_providers.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The reservations of one day of the user's branch, read from this device and refreshed from the
// server whenever the day is chosen; leads to the editor for a new or an existing reservation.
// Owners also delete. A user without a branch of their own picks the branch first.
class ReservationListScreen : public QWidget {
    Q_OBJECT
public:
    // What the body shows.
    enum class View { ChooseBranch, Loading, Error, Empty, List };

    explicit ReservationListScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~ReservationListScreen() override;

    View view() const;
    const QDateTime& selectedDate() const { return m_selectedDate; }
    // The branch listed: the user's own, else the one picked here.
    std::optional<qint64> branchId() const;
    // The rows on screen, earliest first.
    QList<Reservation> rows() const;

    // Makes `day` the selected day and asks the server for it.
    void pickDay(const QDate& day);
    // Lists `branchId` (for users without a branch of their own).
    void pickBranch(qint64 branchId);

    // Asks the server for the selected day of the branch; the answer flows in through the watch.
    void _fetchData();
    // Opens the editor for `reservation`, or for a new one on the selected day.
    QCoro::Task<> _showAddEditDialog(std::optional<Reservation> reservation = std::nullopt);
    // Asks for confirmation, then deletes (owners only).
    QCoro::Task<> _deleteReservation(qint64 id, QString clientId = {});
    QCoro::Task<> _changeDate();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> _loadBranches();
    void watchDay();
    void rebuild();
    void rebuildCards();
    void refreshHeader();
    bool isOwner() const;

    ProviderContainer& m_container;
    QDateTime m_selectedDate;
    std::optional<qint64> m_pickedBranch;
    std::optional<ReservationDay> m_watchedDay;
    int m_subscription = 0;
    std::optional<QList<Branch>> m_branches;
    QString m_branchError;
    bool m_narrow = false;

    QLabel* m_dateLabel = nullptr;
    QPushButton* m_changeDate = nullptr;
    QToolButton* m_changeDateIcon = nullptr;
    QWidget* m_branchRow = nullptr;
    QComboBox* m_branchBox = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_chooseLine = nullptr;
    QWidget* m_cardsHost = nullptr;
    QVBoxLayout* m_cards = nullptr;
    QPushButton* m_addButton = nullptr;
};

// The short guide to the reservation screens, in a bottom sheet over `context`'s window.
QCoro::Task<> showReservationGuide(QWidget* context);
