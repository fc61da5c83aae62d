#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "core/network/repeat_key.h"

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The employee's salary advance request: an amount (quick amounts or typed) and a reason. Amounts
// above half of the base salary are refused before anything is sent.
class AdvanceRequestScreen : public QWidget {
    Q_OBJECT
public:
    static const QList<qint64> kQuickAmounts;

    explicit AdvanceRequestScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // A whole amount as the field shows it: digits grouped by "." in threes.
    static QString _formatCurrency(qint64 amount);
    // "Rp 100 rb", "Rp 1 Jt" (no-break space before the unit, and a blank before "Jt").
    static QString quickAmountLabel(qint64 amount);

    void _onQuickAmountSelected(qint64 amount);
    QCoro::Task<> _submit();

    QLineEdit* amountField() const { return m_amount; }
    QPlainTextEdit* reasonField() const { return m_reason; }
    QPushButton* submitButton() const { return m_submit; }
    QString amountError() const;
    bool isSubmitting() const { return m_submitting; }

private:
    void setSubmitting(bool submitting);
    void showError(const QString& text);
    QCoro::Task<> _showSuccessDialog();

    ProviderContainer& m_container;
    QLineEdit* m_amount = nullptr;
    QLabel* m_amountError = nullptr;
    QPlainTextEdit* m_reason = nullptr;
    QPushButton* m_submit = nullptr;
    bool m_submitting = false;
    RepeatKey m_key;
};
