#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The cash-received dialog of a cash sale: the amount due, the cash typed (grouped as rupiah
// while typing) and the change or the amount still missing. Confirm only once the cash covers
// the amount due.
class CashInputDialog : public QDialog {
    Q_OBJECT
public:
    // No till takes more cash than the amount due plus a few of the largest note: more is a
    // slip of the keys (or a barcode), never money handed over.
    static constexpr double kLargestNote = 100000;
    static constexpr int kNotesOverDue = 5;
    static double maxCashFor(double amountDue) { return amountDue + kNotesOverDue * kLargestNote; }

    explicit CashInputDialog(double amountDue, QWidget* parent = nullptr);

    double amountDue() const { return m_due; }
    // The typed cash: every "," and "." removed, read as a number; 0 when that fails.
    double cashReceived() const;
    QString statusText() const;

    QLineEdit* cashField() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void refresh();
    void confirm();

    double m_due;
    QLineEdit* m_field = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};
