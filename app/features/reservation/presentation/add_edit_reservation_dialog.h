#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "core/database/app_database.g.h"
#include "core/utils/result.h"

class FormField;
class ProviderContainer;
class QComboBox;
class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

// Enters a new reservation or changes one: guest, contact, guests, day and time, status, note.
// Saving starts the write and closes at once; the list shows it once stored. A write the server
// turns down is reported in the message bar.
class AddEditReservationDialog : public QDialog {
    Q_OBJECT
public:
    // branchId: the branch a new reservation is taken for (an edited one keeps its own).
    AddEditReservationDialog(ProviderContainer& container, std::optional<Reservation> reservation,
                             QDateTime selectedDate, qint64 branchId, QWidget* parent = nullptr);

    // Validates and saves; the dialog stays open when a field fails or nobody is signed in.
    void _saveReservation();

    // The status that would be saved (an unknown word of the server until another is picked).
    QString chosenStatus() const { return m_status; }
    // The reservation time the fields give (local, whole minutes).
    QDateTime reservationTime() const;

    FormField* nameField() const { return m_nameController; }
    FormField* contactField() const { return m_contactController; }
    FormField* guestsField() const { return m_paxController; }
    QPlainTextEdit* noteEdit() const { return m_noteController; }
    QDateEdit* dateEdit() const { return m_selectedDate; }
    QTimeEdit* timeEdit() const { return m_selectedTime; }
    QComboBox* statusBox() const { return m_statusBox; }

private:
    ProviderContainer& m_container;
    std::optional<Reservation> m_reservation;
    qint64 m_branchId;
    QString m_status;
    std::optional<qint64> m_tableId;

    FormField* m_nameController = nullptr;
    FormField* m_contactController = nullptr;
    FormField* m_paxController = nullptr;
    QPlainTextEdit* m_noteController = nullptr;
    QDateEdit* m_selectedDate = nullptr;
    QTimeEdit* m_selectedTime = nullptr;
    QComboBox* m_statusBox = nullptr;
    QPushButton* m_saveButton = nullptr;
};

// Starts a reservation write without waiting; a failure it reports shows in the message bar.
void startReservationWrite(QCoro::Task<VoidResult> write);
